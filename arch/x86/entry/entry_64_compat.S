/* The entries of 32-bit system calls: SYSENTER, 32-bit SYSCALL and
 * int $0x80.
 *
 * Each zero-extends %eax and builds the same frame as the 64-bit entry on
 * the task stack (ax = -ENOSYS, orig_ax = the number).  The fast
 * instructions lose or skip the caller's return address: their
 * dispatcher (do_fast_syscall_32) returns to the landing pad of the
 * program's 32-bit vDSO, and says whether SYSRETL may take the way back;
 * otherwise, and always for int $0x80, the way back is IRET.  The fast
 * entries clear %r8-%r15 (a 32-bit program has none); int $0x80 keeps
 * them for a 64-bit caller. */

#include <asm/asm.h>
#include <asm/processor-flags.h>
#include <asm/segment.h>
#include <asm/smap.h>
#include "calling.h"

#define ENOSYS 38

/*
 * The frame from di to r15, under orig_ax: ax = -ENOSYS, cx from the
 * register named (the 32-bit SYSCALL's second argument is in %ebp).
 * %rbx, %rbp and r8-r15 are zeroed once saved, so that a program's values
 * cannot steer speculation in the handler.  The fast entries save r8-r15
 * as zero (a 32-bit program has none) and %rbp as it came (the
 * dispatcher puts the sixth argument in its place); int $0x80 keeps
 * r8-r15 for a 64-bit caller (keep_high=1).
 */
.macro PUSH_ZEROED reg, reg32, keep
	.if \keep
	pushq	\reg
	.else
	pushq	$0
	.endif
	xorl	\reg32, \reg32
.endm

.macro PUSH_COMPAT_REGS di=%rdi cx=%rcx keep_high=0
	pushq	\di			/* di */
	pushq	%rsi			/* si */
	pushq	%rdx			/* dx */
	pushq	\cx			/* cx */
	pushq	$-ENOSYS		/* ax */
	PUSH_ZEROED %r8, %r8d, \keep_high
	PUSH_ZEROED %r9, %r9d, \keep_high
	PUSH_ZEROED %r10, %r10d, \keep_high
	PUSH_ZEROED %r11, %r11d, \keep_high
	PUSH_ZEROED %rbx, %ebx, 1
	PUSH_ZEROED %rbp, %ebp, 1
	PUSH_ZEROED %r12, %r12d, \keep_high
	PUSH_ZEROED %r13, %r13d, \keep_high
	PUSH_ZEROED %r14, %r14d, \keep_high
	PUSH_ZEROED %r15, %r15d, \keep_high
.endm

	.section ".entry.text", "ax"
	.code64

/*
 * SYSENTER: the vDSO stub passes its stack pointer in %ebp (the sixth
 * argument stays on the user stack).  SYSENTER masks no flags: NT, AC or
 * TF set by the caller are cleared for the kernel (the frame keeps them).
 * Interrupts are off.
 */
	.globl entry_SYSENTER_compat
	.type entry_SYSENTER_compat, @function
	.p2align 4
entry_SYSENTER_compat:
	UNWIND_HINT_EMPTY
	swapgs
	movq	CPU_TSS_SP1, %rsp
	movl	%eax, %eax

	pushq	$__USER_DS		/* ss */
	pushq	%rbp			/* sp: the stub's stack pointer */
	pushfq				/* flags, with IF on as the caller had */
	orl	$X86_EFLAGS_IF, (%rsp)
	pushq	$__USER32_CS		/* cs */
	pushq	$0			/* ip: the dispatcher sets the landing pad */
	pushq	%rax			/* orig_ax */
	PUSH_COMPAT_REGS
	UNWIND_HINT_REGS
	cld

	testl	$(X86_EFLAGS_NT | X86_EFLAGS_AC | X86_EFLAGS_TF), EFLAGS(%rsp)
	jnz	.Lsysenter_fix_flags
.Lsysenter_flags_fixed:
	movq	%rsp, %rdi
	call	do_fast_syscall_32
	testl	%eax, %eax
	jz	swapgs_restore_regs_and_return_to_usermode
	jmp	sysret32_from_system_call

.Lsysenter_fix_flags:
	pushq	$X86_EFLAGS_FIXED
	popfq
	jmp	.Lsysenter_flags_fixed
	.globl __end_entry_SYSENTER_compat
__end_entry_SYSENTER_compat:
	.size entry_SYSENTER_compat, . - entry_SYSENTER_compat

/*
 * 32-bit SYSCALL (CSTAR): %ecx is lost to the return address, so the vDSO
 * stub passes the second argument in %ebp.  The flags are masked as for
 * the 64-bit SYSCALL; interrupts are off.
 */
	.globl entry_SYSCALL_compat
	.type entry_SYSCALL_compat, @function
	.p2align 4
entry_SYSCALL_compat:
	UNWIND_HINT_EMPTY
	swapgs
	movl	%esp, %r8d		/* the user stack pointer */
	movq	CPU_TSS_SP1, %rsp

	pushq	$__USER_DS		/* ss */
	pushq	%r8			/* sp */
	pushq	%r11			/* flags */
	pushq	$__USER32_CS		/* cs */
	pushq	%rcx			/* ip */
	.globl entry_SYSCALL_compat_after_hwframe
entry_SYSCALL_compat_after_hwframe:
	movl	%eax, %eax
	pushq	%rax			/* orig_ax */
	PUSH_COMPAT_REGS cx=%rbp
	UNWIND_HINT_REGS

	movq	%rsp, %rdi
	call	do_fast_syscall_32
	testl	%eax, %eax
	jz	swapgs_restore_regs_and_return_to_usermode

/*
 * SYSRETL to the landing pad: %ecx = ip and %r11 = flags for the
 * instruction; the 32-bit registers come back from the frame, the high
 * ones are cleared.
 */
	.globl sysret32_from_system_call
sysret32_from_system_call:
	movq	RBX(%rsp), %rbx
	movq	RBP(%rsp), %rbp
	movq	EFLAGS(%rsp), %r11
	movq	RIP(%rsp), %rcx
	addq	$RAX, %rsp		/* past r15..r8 */
	popq	%rax
	popq	%rdx			/* cx: SYSRETL takes %rcx */
	popq	%rdx
	popq	%rsi
	popq	%rdi
	movq	RSP-ORIG_RAX(%rsp), %rsp
	UNWIND_HINT_EMPTY
	xorl	%r8d, %r8d
	xorl	%r9d, %r9d
	xorl	%r10d, %r10d
	swapgs
	sysretl
	.size entry_SYSCALL_compat, . - entry_SYSCALL_compat

/*
 * int $0x80 (gate 0x80, reachable from user mode only): the processor
 * switched to the entry stack; the frame moves to the task stack.
 */
	.globl entry_INT80_compat
	.type entry_INT80_compat, @function
	.p2align 4
entry_INT80_compat:
	UNWIND_HINT_IRET_REGS
	ASM_CLAC
	swapgs
	movl	%eax, %eax
	pushq	%rax			/* orig_ax */
	pushq	%rdi			/* di */
	movq	%rsp, %rdi
	movq	CPU_TSS_SP1, %rsp
	pushq	6*8(%rdi)		/* ss */
	pushq	5*8(%rdi)		/* sp */
	pushq	4*8(%rdi)		/* flags */
	pushq	3*8(%rdi)		/* cs */
	pushq	2*8(%rdi)		/* ip */
	pushq	1*8(%rdi)		/* orig_ax */
	PUSH_COMPAT_REGS keep_high=1, di=(%rdi)
	UNWIND_HINT_REGS
	cld

	movq	%rsp, %rdi
	call	do_int80_syscall_32
	jmp	swapgs_restore_regs_and_return_to_usermode
	.size entry_INT80_compat, . - entry_INT80_compat

	.section .note.GNU-stack, "", @progbits
