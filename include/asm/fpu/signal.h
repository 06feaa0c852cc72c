/* The FPU block of signal frames: room on the user stack, the save at
 * delivery and the checked restore at sigreturn. */
#ifndef _ASM_X86_FPU_SIGNAL_H
#define _ASM_X86_FPU_SIGNAL_H

#include <tarel/compiler.h>
#include <tarel/types.h>

/* The 108-byte i387 view of 32-bit frames and debuggers. */
struct user_i387_ia32_struct {
	u32 cwd;
	u32 swd;
	u32 twd;
	u32 fip;
	u32 fcs;
	u32 foo;
	u32 fos;
	u32 st_space[20];
};

/* The legacy header that starts a 32-bit frame's FPU block. */
struct _fpstate_32_header {
	struct user_i387_ia32_struct env;
	u16 status;
	u16 magic; /* X86_FXSR_MAGIC: an FXSAVE or XSAVE image follows */
};

static_assert(sizeof(struct user_i387_ia32_struct) == 108, "i387 view");
static_assert(sizeof(struct _fpstate_32_header) == 112, "32-bit frame header");

struct task_struct;

extern "C" {
unsigned long fpu__alloc_mathframe(unsigned long sp, int ia32_frame, unsigned long *buf_fx,
				   unsigned long *size);
[[nodiscard]] int copy_fpstate_to_sigframe(void __user *buf, void __user *buf_fx, int size);
[[nodiscard]] int fpu__restore_sig(void __user *buf, int ia32_frame);

void convert_from_fxsr(struct user_i387_ia32_struct *env, struct task_struct *tsk);
void convert_to_fxsr(struct task_struct *tsk, const struct user_i387_ia32_struct *env);
}

#endif
