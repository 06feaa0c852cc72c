/* The context switch of x86: the frame a switched-out task leaves on its
 * stack, and the routines that switch. */
#ifndef _ASM_X86_SWITCH_TO_H
#define _ASM_X86_SWITCH_TO_H

#include <tarel/compiler.h>

struct task_struct;

/* What __switch_to_asm leaves on a switched-out task's stack, lowest
 * address first; thread.sp points at it. */
struct inactive_task_frame {
	unsigned long flags;
	unsigned long r15;
	unsigned long r14;
	unsigned long r13;
	unsigned long r12;
	unsigned long bx;
	unsigned long bp;
	unsigned long ret_addr;
};

extern "C" {
/* The stack switch of a context switch (arch/x86/entry/entry_64.S): saves
 * prev's callee-saved registers and stack pointer, loads next's and
 * tail-calls __switch_to, which returns prev on next's stack. */
struct task_struct *__switch_to_asm(struct task_struct *prev, struct task_struct *next);
struct task_struct *__switch_to(struct task_struct *prev, struct task_struct *next);
/* The first code of a new task (entry_64.S). */
void ret_from_fork(void);
/* A safe halt: interrupts enabled and halt in one step. */
void arch_cpu_idle(void);
void arch_cpu_idle_enter(void);
void arch_cpu_idle_exit(void);
void arch_cpu_idle_prepare(void);
__noreturn void arch_cpu_idle_dead(void);
}

#define switch_to(prev, next, last)                                              \
	do {                                                                     \
		((last) = __switch_to_asm((prev), (next)));                      \
	} while (0)

#endif
