/* The fake processor's FPU registers for host tests of the FPU code
 * (support/fake_fpu.cc): kernel code reaches them through the hosted
 * forms of the save and restore instructions. */
#ifndef TAREL_HOST_FAKE_FPU_H
#define TAREL_HOST_FAKE_FPU_H

#include <asm/fpu/types.h>

extern "C" {
/* Registers at their reset values, XCR0 0, CR0 with EM and TS set. */
void fake_fpu_reset(void);
/* The live registers, in the standard XSAVE layout. */
union fpregs_state *fake_fpu_regs(void);
u64 fake_fpu_xcr0(void);
/* Which components read as changed from their init state. */
void fake_fpu_set_inuse(u64 mask);
/* The instructions' user forms fault on [lo, hi). */
void fake_fpu_fault_user_range(const void *lo, const void *hi);
unsigned int fake_fpu_saves(void);
unsigned int fake_fpu_restores(void);
}

#endif
