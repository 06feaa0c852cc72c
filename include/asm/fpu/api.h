/* Kernel code that uses FPU or SIMD registers does so inside a section:
 * kernel_fpu_begin saves the current task's registers (or disowns them)
 * and keeps preemption off until kernel_fpu_end loads them back. */
#ifndef _ASM_X86_FPU_API_H
#define _ASM_X86_FPU_API_H

extern "C" {
void kernel_fpu_begin(void);
void kernel_fpu_end(void);
void __kernel_fpu_begin(void);
void __kernel_fpu_end(void);
/* Inside a section: yields where a reschedule is due. */
void kernel_fpu_resched(void);
/* Whether an interrupt handler may open a section here. */
bool irq_fpu_usable(void);
void kernel_fpu_disable(void);
void kernel_fpu_enable(void);
}

#endif
