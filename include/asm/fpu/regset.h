/* The FPU register sets of debuggers and core dumps: the 32-bit i387
 * view, the FXSAVE image and the standard-format XSAVE image. */
#ifndef _ASM_X86_FPU_REGSET_H
#define _ASM_X86_FPU_REGSET_H

#include <tarel/regset.h>

struct pt_regs;
struct user_i387_ia32_struct;

extern "C" {
user_regset_active_fn regset_fpregs_active, regset_xregset_fpregs_active;
user_regset_get_fn fpregs_get, xfpregs_get, xstateregs_get;
user_regset_set_fn fpregs_set, xfpregs_set, xstateregs_set;
int dump_fpu(struct pt_regs *regs, struct user_i387_ia32_struct *ufpu);
}

#endif
