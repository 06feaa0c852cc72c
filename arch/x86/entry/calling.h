/* Shared pieces of the entry code: the pt_regs frame offsets, building and
 * tearing down the frame, and the task-state-segment offsets the stubs
 * read.  Assembly only. */
#ifndef _ENTRY_CALLING_H
#define _ENTRY_CALLING_H

#include <asm/ptrace.h>

/* pt_regs offsets (struct pt_regs in asm/ptrace.h, checked there). */
#define R15 0 * 8
#define R14 1 * 8
#define R13 2 * 8
#define R12 3 * 8
#define RBP 4 * 8
#define RBX 5 * 8
#define R11 6 * 8
#define R10 7 * 8
#define R9 8 * 8
#define R8 9 * 8
#define RAX 10 * 8
#define RCX 11 * 8
#define RDX 12 * 8
#define RSI 13 * 8
#define RDI 14 * 8
#define ORIG_RAX 15 * 8
#define RIP 16 * 8
#define CS 17 * 8
#define EFLAGS 18 * 8
#define RSP 19 * 8
#define SS 20 * 8

/* The thread information at the start of task_struct (asm/thread_info.h,
 * checked in arch/x86/kernel/process_64.cc). */
#define TI_flags 0
#define TI_preempt_lazy_count 12
#define TIF_NEED_RESCHED_LAZY_BIT 18
/* The preemption count word with a count of 0 and no normal reschedule
 * pending (asm/preempt.h). */
#define PREEMPT_NEED_RESCHED_BIT31 0x80000000
/* The bit of X86_FEATURE_RSB_CTXSW in its capability word. */
#define RSB_CTXSW_BIT 19

/* Offsets in the hardware task-state segment (struct x86_hw_tss, checked
 * in arch/x86/kernel/cpu/common.cc).  IST slot n (1..7) is at
 * TSS_ist + (n - 1) * 8. */
#define TSS_sp0 4
#define TSS_sp1 12
#define TSS_ist 36

/* Per-CPU variables: PER_CPU_VAR(var) is this processor's copy, through
 * the kernel GS base (so only after the entry's SWAPGS).  Where the
 * per-CPU areas are not GS-relative yet, per-CPU variables are plain
 * variables of the image and PER_CPU_VAR names them directly. */
#if __has_include(<asm/percpu.h>)
#include <asm/percpu.h>
#endif
#ifndef PER_CPU_VAR
#define PER_CPU_VAR(var) var
#endif

/* The top of this processor's task stack (TSS sp1) and its entry stack
 * (TSS sp0). */
#define CPU_TSS_SP0 PER_CPU_VAR(cpu_tss_rw) + TSS_sp0
#define CPU_TSS_SP1 PER_CPU_VAR(cpu_tss_rw) + TSS_sp1
#define CPU_TSS_IST(n) PER_CPU_VAR(cpu_tss_rw) + TSS_ist + ((n) - 1) * 8

/* Exception stack sizes (IST 1 double fault, 2 NMI, 3 debug, 4 machine
 * check). */
#define EXCEPTION_STKSZ 8192
#define DEBUG_STKSZ 16384
/* The interrupt stack of each processor. */
#define IRQ_STACK_SIZE 16384

/* Annotations for the unwinder's table generator: where the register frame
 * is at each point of the hand-written entry code. */
#include <asm/unwind_hints.h>

/* Completes the frame below orig_ax.  With save_ret=1 the caller's return
 * address sits where di belongs (a stub pushed orig_ax, then called the
 * routine that uses this): it moves to the top of the finished frame.
 * Every general register but %rax, %rdi and %rsi is zeroed, so that user
 * values cannot steer speculation in the handler. */
.macro PUSH_AND_CLEAR_REGS rdx=%rdx rax=%rax save_ret=0
	.if \save_ret
	pushq	%rsi			/* pt_regs->si */
	movq	8(%rsp), %rsi		/* the return address */
	movq	%rdi, 8(%rsp)		/* pt_regs->di, over the return address */
	.else
	pushq	%rdi			/* pt_regs->di */
	pushq	%rsi			/* pt_regs->si */
	.endif
	pushq	\rdx			/* pt_regs->dx */
	xorl	%edx, %edx
	pushq	%rcx			/* pt_regs->cx */
	xorl	%ecx, %ecx
	pushq	\rax			/* pt_regs->ax */
	pushq	%r8			/* pt_regs->r8 */
	xorl	%r8d, %r8d
	pushq	%r9			/* pt_regs->r9 */
	xorl	%r9d, %r9d
	pushq	%r10			/* pt_regs->r10 */
	xorl	%r10d, %r10d
	pushq	%r11			/* pt_regs->r11 */
	xorl	%r11d, %r11d
	pushq	%rbx			/* pt_regs->bx */
	xorl	%ebx, %ebx
	pushq	%rbp			/* pt_regs->bp */
	xorl	%ebp, %ebp
	pushq	%r12			/* pt_regs->r12 */
	xorl	%r12d, %r12d
	pushq	%r13			/* pt_regs->r13 */
	xorl	%r13d, %r13d
	pushq	%r14			/* pt_regs->r14 */
	xorl	%r14d, %r14d
	pushq	%r15			/* pt_regs->r15 */
	xorl	%r15d, %r15d
	.if \save_ret
	pushq	%rsi			/* the return address, on top */
	.endif
.endm

/* Restores the registers of the frame at %rsp, leaving %rsp at orig_ax
 * (or at di with pop_rdi=0). */
.macro POP_REGS pop_rdi=1
	popq	%r15
	popq	%r14
	popq	%r13
	popq	%r12
	popq	%rbp
	popq	%rbx
	popq	%r11
	popq	%r10
	popq	%r9
	popq	%r8
	popq	%rax
	popq	%rcx
	popq	%rdx
	popq	%rsi
	.if \pop_rdi
	popq	%rdi
	.endif
.endm

#endif
