/* Kernel entry and exit paths of the 64-bit kernel: the 64-bit system-call
 * entry, the exception stubs, the NMI entry with its nesting protocol,
 * device and system interrupt entry, and the returns to kernel and user
 * mode (the 32-bit entries are in entry_64_compat.S).
 *
 * Every entry builds a struct pt_regs (arch/x86/entry/calling.h) and
 * calls its handler with (regs, error_code) or (regs).  Interrupts stay
 * disabled from the processor's gate until a handler enables them.
 *
 * Not here yet, each joining with its subsystem: the page-table-isolation
 * CR3 switches and the speculation-control MSR writes (the mitigation
 * selection patches them in), SMAP's CLAC (the alternatives patcher), the
 * ESPFIX return to 16-bit stacks (LDTs cannot be installed yet), and
 * preemption on the return to kernel code (the scheduler). */

#include <asm/msr-index.h>
#include <asm/processor-flags.h>
#include <asm/segment.h>
#include <asm/asm.h>
#include <asm/irq_vectors.h>
#include <asm/page_64_types.h>
#include "calling.h"

#define ENOSYS 38

	.section ".entry.text", "ax"
	.code64

/*
 * Exception stubs.
 *
 * idtentry sym do_sym has_error_code paranoid shift_ist create_gap
 *  - has_error_code: the processor pushed an error code; otherwise the
 *    stub pushes -1 in its place and hands the handler 0.
 *  - paranoid=1: from kernel mode the exception may have hit anywhere,
 *    even the entry code with the user GS base active, so paranoid_entry
 *    finds out what to switch; from user mode it is an ordinary exception
 *    on the task stack.  paranoid=2: paranoid from both modes.
 *  - shift_ist: while the handler runs, lower this IST slot by one
 *    exception-stack size, so a nested exception of the same kind gets a
 *    fresh stack instead of overwriting this frame.
 *  - create_gap: from kernel mode, move the frame six words down first,
 *    leaving room below the interrupted stack for a handler that emulates
 *    a CALL there.
 */
.macro idtentry sym do_sym has_error_code:req paranoid=0 shift_ist=-1 create_gap=0
	.globl \sym
	.type \sym, @function
	.p2align 4
\sym:
	UNWIND_HINT_IRET_REGS offset=\has_error_code*8

	.if \has_error_code == 0
	pushq	$-1			/* orig_ax: no error code */
	.endif

	.if \paranoid == 1
	testb	$3, CS-ORIG_RAX(%rsp)
	jnz	.Lfrom_usermode_switch_stack_\@
	.endif

	.if \create_gap == 1
	testb	$3, CS-ORIG_RAX(%rsp)
	jnz	.Lfrom_usermode_no_gap_\@
	.rept 6
	pushq	5*8(%rsp)
	.endr
	UNWIND_HINT_IRET_REGS offset=8
.Lfrom_usermode_no_gap_\@:
	.endif

	.if \paranoid
	call	paranoid_entry		/* %ebx: 1 = no SWAPGS on the way out */
	.else
	call	error_entry
	.endif
	UNWIND_HINT_REGS

	movq	%rsp, %rdi		/* pt_regs */
	.if \has_error_code
	movq	ORIG_RAX(%rsp), %rsi	/* the error code */
	movq	$-1, ORIG_RAX(%rsp)
	.else
	xorl	%esi, %esi
	.endif

	.if \shift_ist != -1
	subq	$EXCEPTION_STKSZ, CPU_TSS_IST(\shift_ist)
	.endif

	call	\do_sym

	.if \shift_ist != -1
	addq	$EXCEPTION_STKSZ, CPU_TSS_IST(\shift_ist)
	.endif

	.if \paranoid
	jmp	paranoid_exit
	.else
	jmp	error_exit
	.endif

	.if \paranoid == 1
	/* From user mode: an ordinary exception on the task stack. */
.Lfrom_usermode_switch_stack_\@:
	call	error_entry
	UNWIND_HINT_REGS
	movq	%rsp, %rdi
	.if \has_error_code
	movq	ORIG_RAX(%rsp), %rsi
	movq	$-1, ORIG_RAX(%rsp)
	.else
	xorl	%esi, %esi
	.endif
	call	\do_sym
	jmp	error_exit
	.endif
	.size \sym, . - \sym
.endm

idtentry divide_error			do_divide_error			has_error_code=0
idtentry overflow			do_overflow			has_error_code=0
idtentry bounds				do_bounds			has_error_code=0
idtentry invalid_op			do_invalid_op			has_error_code=0
idtentry device_not_available		do_device_not_available		has_error_code=0
idtentry double_fault			do_double_fault			has_error_code=1 paranoid=2
idtentry coprocessor_segment_overrun	do_coprocessor_segment_overrun	has_error_code=0
idtentry invalid_TSS			do_invalid_TSS			has_error_code=1
idtentry segment_not_present		do_segment_not_present		has_error_code=1
idtentry spurious_interrupt_bug		do_spurious_interrupt_bug	has_error_code=0
idtentry coprocessor_error		do_coprocessor_error		has_error_code=0
idtentry alignment_check		do_alignment_check		has_error_code=1
idtentry simd_coprocessor_error		do_simd_coprocessor_error	has_error_code=0
idtentry debug				do_debug			has_error_code=0 paranoid=1 shift_ist=3
idtentry int3				do_int3				has_error_code=0 create_gap=1
idtentry stack_segment			do_stack_segment		has_error_code=1
idtentry general_protection		do_general_protection		has_error_code=1
idtentry page_fault			do_page_fault			has_error_code=1
	/* The address-space code provides the handler; until it is linked
	 * the gate stays with the early handler (idt_setup_early_pf). */
	.weak do_page_fault
idtentry machine_check			do_mce				has_error_code=0 paranoid=1


/*
 * entry_SYSCALL_64: the 64-bit SYSCALL instruction's target (LSTAR).
 *
 * SYSCALL leaves the user rip in %rcx and the user flags in %r11, masks
 * the flags (TF, DF, IF, IOPL, NT and AC are clear: interrupts are off)
 * and switches neither stack nor GS base.  The frame is built on the task
 * stack with ax = -ENOSYS and orig_ax = the caller's number; every
 * register but %rax, %rdi and %rsi is cleared before the dispatcher, so
 * no user value reaches it in a register.
 *
 * The way back is SYSRET when the frame still describes the call's own
 * return (same ip as %rcx, canonical, 64-bit user code and data
 * selectors, flags as %r11, neither RF nor TF), otherwise IRET: a signal
 * frame or ptrace may have changed any of them, and SYSRET to a
 * non-canonical address would fault in kernel mode with the user stack.
 */
	.globl entry_SYSCALL_64
	.type entry_SYSCALL_64, @function
	.p2align 4
entry_SYSCALL_64:
	UNWIND_HINT_EMPTY
	swapgs
	movq	%rsp, PER_CPU_VAR(rsp_scratch)
	movq	CPU_TSS_SP1, %rsp

	/* The hardware frame SYSCALL does not build. */
	pushq	$__USER_DS			/* ss */
	pushq	PER_CPU_VAR(rsp_scratch)	/* sp */
	pushq	%r11				/* flags */
	pushq	$__USER_CS			/* cs */
	pushq	%rcx				/* ip */
	.globl entry_SYSCALL_64_after_hwframe
entry_SYSCALL_64_after_hwframe:
	pushq	%rax				/* orig_ax */
	PUSH_AND_CLEAR_REGS rax=$-ENOSYS
	UNWIND_HINT_REGS

	movq	%rax, %rdi
	movq	%rsp, %rsi
	call	do_syscall_64

	movq	RCX(%rsp), %rcx
	movq	RIP(%rsp), %r11
	cmpq	%rcx, %r11
	jne	swapgs_restore_regs_and_return_to_usermode
	/* Canonical: the top 17 bits equal (48-bit sign extension). */
	shlq	$(64 - (__VIRTUAL_MASK_SHIFT + 1)), %rcx
	sarq	$(64 - (__VIRTUAL_MASK_SHIFT + 1)), %rcx
	cmpq	%rcx, %r11
	jne	swapgs_restore_regs_and_return_to_usermode
	cmpq	$__USER_CS, CS(%rsp)
	jne	swapgs_restore_regs_and_return_to_usermode
	movq	R11(%rsp), %r11
	cmpq	%r11, EFLAGS(%rsp)
	jne	swapgs_restore_regs_and_return_to_usermode
	testq	$(X86_EFLAGS_RF | X86_EFLAGS_TF), %r11
	jnz	swapgs_restore_regs_and_return_to_usermode
	cmpq	$__USER_DS, SS(%rsp)
	jne	swapgs_restore_regs_and_return_to_usermode

	/*
	 * SYSRET: %rcx and %r11 come back from the frame (ip and flags).
	 * The user stack pointer and %rdi go over to the entry stack, so
	 * nothing of the task stack is needed after SWAPGS.
	 */
	POP_REGS pop_rdi=0
	movq	%rsp, %rdi		/* at di: di, orig_ax, ip, cs, flags, sp, ss */
	movq	CPU_TSS_SP0, %rsp
	UNWIND_HINT_EMPTY
	pushq	5*8(%rdi)		/* the user stack pointer */
	pushq	(%rdi)			/* di */
	popq	%rdi
	popq	%rsp
	jmp	native_usergs_sysret64
	.size entry_SYSCALL_64, . - entry_SYSCALL_64

/*
 * error_entry: completes the frame of an ordinary exception and makes the
 * kernel's GS base active.  From user mode the frame moves to the task
 * stack.  Called by the stubs, so the frame is one return address up.
 */
	.globl error_entry
	.type error_entry, @function
	.p2align 4
error_entry:
	UNWIND_HINT_FUNC
	cld
	PUSH_AND_CLEAR_REGS save_ret=1
	testb	$3, CS+8(%rsp)
	jz	.Lerror_kernelspace

	/* From user mode. */
	swapgs
.Lerror_entry_from_usermode_after_swapgs:
	/* Onto the task stack: sync_regs copies the frame, and this
	 * routine returns on the new stack. */
	popq	%r12			/* the return address */
	movq	%rsp, %rdi
	call	sync_regs
	movq	%rax, %rsp
	pushq	%r12
	ret

.Lerror_entry_done:
	ret

	/*
	 * From kernel mode the GS base is the kernel's, except in three
	 * places of the return to user mode, where the user's is already
	 * active: the IRETQ to user mode faulted (its saved ip, or that
	 * ip's low 32 bits, which some processors report when IRET to a
	 * 32-bit user mode faults), or the GS load in native_load_gs_index
	 * faulted.
	 */
.Lerror_kernelspace:
	leaq	native_irq_return_iret(%rip), %rcx
	cmpq	%rcx, RIP+8(%rsp)
	je	.Lerror_bad_iret
	movl	%ecx, %eax		/* zero-extended */
	cmpq	%rax, RIP+8(%rsp)
	je	.Lbstep_iret
	leaq	.Lgs_change(%rip), %rcx
	cmpq	%rcx, RIP+8(%rsp)
	jne	.Lerror_entry_done

	/* The fix-up of the GS load runs with the kernel GS base. */
	swapgs
	jmp	.Lerror_entry_done

.Lbstep_iret:
	/* Repair the truncated ip, then as a faulting IRETQ. */
	movq	%rcx, RIP+8(%rsp)
	/* fall through */

.Lerror_bad_iret:
	/*
	 * The IRETQ to user mode faulted: the fault belongs to the user
	 * task.  Rebuild the user frame the IRETQ was popping on the entry
	 * stack and continue as an exception from user mode.
	 */
	swapgs
	movq	%rsp, %rdi
	call	fixup_bad_iret
	movq	%rax, %rsp
	jmp	.Lerror_entry_from_usermode_after_swapgs
	.size error_entry, . - error_entry

/* error_exit: leave an ordinary exception, to user or kernel mode. */
	.globl error_exit
	.type error_exit, @function
error_exit:
	UNWIND_HINT_REGS
	cli
	testb	$3, CS(%rsp)
	jz	retint_kernel
	jmp	retint_user
	.size error_exit, . - error_exit

/*
 * paranoid_entry: completes the frame of an exception that may have hit
 * anywhere.  The GS base tells which one is active: a kernel address
 * (bit 63 set) means the kernel's.  Returns %ebx = 1 when no SWAPGS is
 * needed on the way out, 0 when this entry did one.
 */
	.globl paranoid_entry
	.type paranoid_entry, @function
	.p2align 4
paranoid_entry:
	UNWIND_HINT_FUNC
	cld
	PUSH_AND_CLEAR_REGS save_ret=1
	movl	$1, %ebx
	movl	$MSR_GS_BASE, %ecx
	rdmsr
	testl	%edx, %edx
	js	1f			/* negative: the kernel's */
	swapgs
	xorl	%ebx, %ebx
1:
	ret
	.size paranoid_entry, . - paranoid_entry

/* paranoid_exit: undo paranoid_entry's SWAPGS, then return.  Returns to
 * user mode too (a double fault from user mode): the frame holds
 * everything IRETQ needs. */
	.globl paranoid_exit
	.type paranoid_exit, @function
paranoid_exit:
	UNWIND_HINT_REGS
	cli
	testl	%ebx, %ebx
	jnz	restore_regs_and_return_to_kernel
	swapgs
	jmp	restore_regs_and_return_to_kernel
	.size paranoid_exit, . - paranoid_exit

/*
 * Device and system interrupts.
 *
 * interrupt_entry: called by every interrupt stub after it pushed
 * ~vector.  Completes the frame (on the task stack when the interrupt
 * came from user mode) and moves to this processor's interrupt stack
 * unless it is on it already; returns with the frame's address pushed on
 * the stack it switched to, for ret_from_intr.
 */
	.globl interrupt_entry
	.type interrupt_entry, @function
	.p2align 4
interrupt_entry:
	UNWIND_HINT_FUNC
	cld

	testb	$3, CS-ORIG_RAX+8(%rsp)
	jz	1f
	swapgs
	/*
	 * Move the return address, ~vector and the hardware frame to the
	 * task stack, %rdi with them.
	 */
	pushq	%rdi
	movq	%rsp, %rdi
	movq	CPU_TSS_SP1, %rsp
	pushq	7*8(%rdi)		/* ss */
	pushq	6*8(%rdi)		/* sp */
	pushq	5*8(%rdi)		/* flags */
	pushq	4*8(%rdi)		/* cs */
	pushq	3*8(%rdi)		/* ip */
	pushq	2*8(%rdi)		/* orig_ax */
	pushq	8(%rdi)			/* return address */
	movq	(%rdi), %rdi
1:
	PUSH_AND_CLEAR_REGS save_ret=1

	/*
	 * irq_count is -1 off the interrupt stack: only the interrupt that
	 * makes it 0 switches.  The interrupt stack's last word receives
	 * the frame address before the switch, so a walker that finds the
	 * stack claimed but not yet entered still finds the frame; the push
	 * below then stores the same value there.
	 */
	leaq	8(%rsp), %rdi		/* the frame, above the return address */
	incl	PER_CPU_VAR(irq_count)
	jnz	2f
	movq	%rdi, PER_CPU_VAR(irq_stack_union) + IRQ_STACK_SIZE - 8
	movq	PER_CPU_VAR(irq_stack_ptr), %rsp
2:
	pushq	%rdi			/* for ret_from_intr */
	pushq	-8(%rdi)		/* the return address */
	ret
	.size interrupt_entry, . - interrupt_entry

/* ret_from_intr: back to the frame's stack, then leave. */
	.globl ret_from_intr
	.type ret_from_intr, @function
ret_from_intr:
	cli
	/* Off the interrupt stack first, then give it up. */
	popq	%rsp
	UNWIND_HINT_REGS
	decl	PER_CPU_VAR(irq_count)
	testb	$3, CS(%rsp)
	jz	retint_kernel
	jmp	retint_user
	.size ret_from_intr, . - ret_from_intr

/*
 * Device interrupts: one 8-byte stub per vector from 0x20 to 0xeb, so a
 * stub's address follows from its vector.  Each pushes ~vector + 0x80,
 * which fits a signed byte (the short push); common_interrupt takes the
 * 0x80 off again, leaving ~vector (-256..-1) in orig_ax.
 */
	.p2align 3
	.globl irq_entries_start
irq_entries_start:
	vector = FIRST_EXTERNAL_VECTOR
	.rept (FIRST_SYSTEM_VECTOR - FIRST_EXTERNAL_VECTOR)
	UNWIND_HINT_IRET_REGS
	pushq	$(~vector + 0x80)
	jmp	common_interrupt
	.p2align 3
	vector = vector + 1
	.endr

/* The same for system vectors (0xec-0xff) that have no gate of their
 * own: they are reported as spurious. */
	.p2align 3
	.globl spurious_entries_start
spurious_entries_start:
	vector = FIRST_SYSTEM_VECTOR
	.rept (NR_VECTORS - FIRST_SYSTEM_VECTOR)
	UNWIND_HINT_IRET_REGS
	pushq	$(~vector + 0x80)
	jmp	common_spurious
	.p2align 3
	vector = vector + 1
	.endr

	.p2align 4
common_spurious:
	addq	$-0x80, (%rsp)
	call	interrupt_entry
	UNWIND_HINT_REGS base=ORC_REG_SP_INDIRECT
	call	smp_spurious_interrupt	/* %rdi: the frame */
	jmp	ret_from_intr

	.p2align 4
common_interrupt:
	addq	$-0x80, (%rsp)
	call	interrupt_entry
	UNWIND_HINT_REGS base=ORC_REG_SP_INDIRECT
	call	do_IRQ			/* %rdi: the frame */
	jmp	ret_from_intr

/* A system vector with its own gate and handler. */
.macro apicinterrupt num sym do_sym
	.globl \sym
	.type \sym, @function
	.p2align 4
\sym:
	UNWIND_HINT_IRET_REGS
	pushq	$~(\num)
	call	interrupt_entry
	UNWIND_HINT_REGS base=ORC_REG_SP_INDIRECT
	call	\do_sym		/* %rdi: the frame */
	jmp	ret_from_intr
	.size \sym, . - \sym
.endm

apicinterrupt IRQ_MOVE_CLEANUP_VECTOR	irq_move_cleanup_interrupt	smp_irq_move_cleanup_interrupt
apicinterrupt REBOOT_VECTOR		reboot_interrupt		smp_reboot_interrupt
apicinterrupt THRESHOLD_APIC_VECTOR	threshold_interrupt		smp_threshold_interrupt
apicinterrupt DEFERRED_ERROR_VECTOR	deferred_error_interrupt	smp_deferred_error_interrupt
apicinterrupt THERMAL_APIC_VECTOR	thermal_interrupt		smp_thermal_interrupt
apicinterrupt CALL_FUNCTION_SINGLE_VECTOR call_function_single_interrupt smp_call_function_single_interrupt
apicinterrupt CALL_FUNCTION_VECTOR	call_function_interrupt		smp_call_function_interrupt
apicinterrupt RESCHEDULE_VECTOR		reschedule_interrupt		smp_reschedule_interrupt
apicinterrupt LOCAL_TIMER_VECTOR	apic_timer_interrupt		smp_apic_timer_interrupt
apicinterrupt X86_PLATFORM_IPI_VECTOR	x86_platform_ipi		smp_x86_platform_ipi
apicinterrupt POSTED_INTR_VECTOR	qhv_posted_intr_ipi		smp_qhv_posted_intr_ipi
apicinterrupt POSTED_INTR_WAKEUP_VECTOR	qhv_posted_intr_wakeup_ipi	smp_qhv_posted_intr_wakeup_ipi
apicinterrupt POSTED_INTR_NESTED_VECTOR	qhv_posted_intr_nested_ipi	smp_qhv_posted_intr_nested_ipi
apicinterrupt IRQ_WORK_VECTOR		irq_work_interrupt		smp_irq_work_interrupt
apicinterrupt ERROR_APIC_VECTOR		error_interrupt			smp_error_interrupt
apicinterrupt SPURIOUS_APIC_VECTOR	spurious_interrupt		smp_spurious_interrupt

/* The frame is at %rsp; interrupts are disabled. */
	.globl retint_user
	.type retint_user, @function
retint_user:
	UNWIND_HINT_REGS
	movq	%rsp, %rdi
	call	prepare_exit_to_usermode

	/*
	 * The IRET path to user mode: the registers come back from the
	 * frame, then the hardware frame and %rdi move to the entry stack
	 * so that nothing of the task stack is needed after SWAPGS.
	 */
	.globl swapgs_restore_regs_and_return_to_usermode
swapgs_restore_regs_and_return_to_usermode:
	POP_REGS pop_rdi=0
	movq	%rsp, %rdi		/* at di: di, orig_ax, ip, cs, flags, sp, ss */
	movq	CPU_TSS_SP0, %rsp
	pushq	6*8(%rdi)		/* ss */
	pushq	5*8(%rdi)		/* sp */
	pushq	4*8(%rdi)		/* flags */
	pushq	3*8(%rdi)		/* cs */
	pushq	2*8(%rdi)		/* ip */
	pushq	(%rdi)			/* di */
	popq	%rdi
	swapgs
	jmp	native_iret
	.size retint_user, . - retint_user

	.globl retint_kernel
	.type retint_kernel, @function
retint_kernel:
	UNWIND_HINT_REGS
	/*
	 * Preemption on the way back to kernel code, if the interrupted code
	 * had interrupts on: the count word is 0 when the count is 0 and a
	 * reschedule is due (need-resched is kept inverted in bit 31); a
	 * lazy request counts only while nothing defers lazy preemption.
	 */
	btl	$9, EFLAGS(%rsp)
	jnc	restore_regs_and_return_to_kernel
.Lretint_preempt_check:
	cmpl	$0, PER_CPU_VAR(__preempt_count)
	jnz	.Lretint_lazy_check
	call	preempt_schedule_irq
	jmp	.Lretint_preempt_check
.Lretint_lazy_check:
	cmpl	$PREEMPT_NEED_RESCHED_BIT31, PER_CPU_VAR(__preempt_count)
	jne	restore_regs_and_return_to_kernel
	movq	PER_CPU_VAR(current_task), %rcx
	cmpl	$0, TI_preempt_lazy_count(%rcx)
	jne	restore_regs_and_return_to_kernel
	btq	$TIF_NEED_RESCHED_LAZY_BIT, TI_flags(%rcx)
	jnc	restore_regs_and_return_to_kernel
	call	preempt_schedule_irq
	jmp	.Lretint_preempt_check

	.globl restore_regs_and_return_to_kernel
restore_regs_and_return_to_kernel:
	POP_REGS
	addq	$8, %rsp		/* orig_ax */
	UNWIND_HINT_IRET_REGS
	/* fall through */

	.globl native_iret
native_iret:
	/*
	 * A stack segment from the LDT would need the ESPFIX return; no LDT
	 * can be installed yet, so every return is a plain IRETQ.  A fault
	 * of this IRETQ is recognised by its address (error_entry).
	 */
	.globl native_irq_return_iret
native_irq_return_iret:
	iretq
	.size retint_kernel, . - retint_kernel

/*
 * __switch_to_asm(prev, next): the stack switch of a context switch.
 * Saves prev's callee-saved registers and flags as its
 * inactive_task_frame, stores the stack pointer in prev->thread.sp, takes
 * next's and pops next's frame, then tail-calls __switch_to, which
 * returns prev on next's stack.  Interrupts are off.
 */
	.globl __switch_to_asm
	.type __switch_to_asm, @function
	.p2align 4
__switch_to_asm:
	UNWIND_HINT_FUNC
	pushq	%rbp
	pushq	%rbx
	pushq	%r12
	pushq	%r13
	pushq	%r14
	pushq	%r15
	pushfq

	movq	task_thread_sp_offset(%rip), %rax
	movq	%rsp, (%rdi,%rax)
	movq	(%rsi,%rax), %rsp

	movq	task_stack_canary_offset(%rip), %rax
	movq	(%rsi,%rax), %rbx
	movq	%rbx, PER_CPU_VAR(stack_canary)

	/*
	 * When selected against return-stack-buffer underflow attacks,
	 * fill the buffer with 32 harmless entries (returns into a pause
	 * loop), so that no return can consume one the previous task left.
	 */
	movq	rsb_ctxsw_word(%rip), %rax
	testl	$(1 << RSB_CTXSW_BIT), (%rax)
	jz	.Lswitch_no_rsb_fill
	movl	$16, %eax
.Lrsb_fill_loop:
	call	.Lrsb_fill_2
.Lrsb_trap_1:
	pause
	lfence
	jmp	.Lrsb_trap_1
.Lrsb_fill_2:
	call	.Lrsb_fill_3
.Lrsb_trap_2:
	pause
	lfence
	jmp	.Lrsb_trap_2
.Lrsb_fill_3:
	decl	%eax
	jnz	.Lrsb_fill_loop
	addq	$(32 * 8), %rsp
	lfence
.Lswitch_no_rsb_fill:

	popfq
	popq	%r15
	popq	%r14
	popq	%r13
	popq	%r12
	popq	%rbx
	popq	%rbp
	jmp	__switch_to
	.size __switch_to_asm, . - __switch_to_asm

/*
 * ret_from_fork: the first code of a new task, entered through its
 * switch frame with the previous task in %rax, and for a kernel thread
 * its function in %rbx and the argument in %r12.  Unwinding ends here.
 */
	.globl ret_from_fork
	.type ret_from_fork, @function
	.p2align 4
ret_from_fork:
	UNWIND_HINT_EMPTY
	movq	%rax, %rdi
	call	schedule_tail
	testq	%rbx, %rbx
	jz	1f
	movq	%r12, %rdi
	call	*%rbx
	/*
	 * A kernel-thread function that returns has loaded a program (the
	 * first one, or a helper's): the task leaves for user mode with the
	 * registers the loader put in the frame, and 0 in %rax.  A thread
	 * that loaded none has nothing to return to and ends there.
	 */
	movl	%eax, %edi
	call	kernel_thread_returned
	movq	$0, RAX(%rsp)
1:
	/* A user fork, or the above: the exit work, then IRET. */
	UNWIND_HINT_REGS
	movq	%rsp, %rdi
	call	syscall_return_slowpath
	jmp	swapgs_restore_regs_and_return_to_usermode
	.size ret_from_fork, . - ret_from_fork

/*
 * rewind_stack_and_make_dead(signr): the end of an oops that kills the
 * current task.  The oops may have hit with the stack nearly exhausted or
 * corrupt, so the task dies on a fresh stack just below the top of its
 * own, with one register frame of room reserved; the frame pointer is
 * cleared so that nothing unwinds back into the oopsing code.
 */
	.globl rewind_stack_and_make_dead
	.type rewind_stack_and_make_dead, @function
rewind_stack_and_make_dead:
	UNWIND_HINT_FUNC
	xorl	%ebp, %ebp
	movq	CPU_TSS_SP1, %rax
	leaq	-SIZEOF_PTREGS(%rax), %rsp
	UNWIND_HINT_FUNC sp_offset=SIZEOF_PTREGS
	call	make_task_dead		/* %edi: signr */
	ud2
	.size rewind_stack_and_make_dead, . - rewind_stack_and_make_dead

/* The native return of the SYSCALL path (the paravirtual usergs_sysret64
 * target): user GS base, then back to user mode. */
	.globl native_usergs_sysret64
	.type native_usergs_sysret64, @function
native_usergs_sysret64:
	UNWIND_HINT_EMPTY
	swapgs
	sysretq
	.size native_usergs_sysret64, . - native_usergs_sysret64

/*
 * native_load_gs_index(selector): loads the user GS selector.  The load
 * happens with the user GS base active (between two SWAPGS), so a fault
 * there must be told apart by error_entry, and its fix-up loads a null
 * selector instead.
 */
	.globl native_load_gs_index
	.type native_load_gs_index, @function
native_load_gs_index:
	pushfq
	cli
	swapgs
.Lgs_change:
	movl	%edi, %gs
	/* Processors with the "swapgs_fence" flaw need the fence; it costs
	 * little, and without the alternatives patcher it is always there. */
2:	mfence
	swapgs
	popfq
	ret
	.size native_load_gs_index, . - native_load_gs_index

	_ASM_EXTABLE(.Lgs_change, .Lbad_gs)
	.pushsection .fixup, "ax"
	/* Running with the kernel GS base (error_entry swapped). */
.Lbad_gs:
	swapgs
	/* Processors with the "null_seg" flaw keep the old base when a null
	 * selector is loaded: load the user data selector first. */
	movl	$__USER_DS, %eax
	movl	%eax, %gs
	xorl	%eax, %eax
	movl	%eax, %gs
	jmp	2b
	.popsection

/*
 * NMI.
 *
 * An NMI can arrive anywhere, also inside this code and inside another
 * NMI.  From kernel mode it runs on the NMI IST stack, where a nested NMI
 * would overwrite the hardware frame of the one it interrupts; so the
 * first NMI keeps two copies of its frame below a word of scratch space
 * and an "NMI executing" word:
 *
 *	hardware frame (5 words, at the top of the NMI stack)
 *	saved %rdx
 *	"NMI executing"
 *	"iret" frame (5 words): what the final IRETQ uses
 *	"outermost" frame (5 words): the original hardware frame
 *	pt_regs
 *
 * A nested NMI only rewrites the "iret" frame to return to repeat_nmi,
 * so the outer NMI runs do_nmi once more when it finishes; nothing else
 * on the stack is touched.
 */
	.globl nmi
	.type nmi, @function
	.p2align 4
nmi:
	UNWIND_HINT_IRET_REGS
	pushq	%rdx
	testb	$3, CS-RIP+8(%rsp)
	jz	.Lnmi_from_kernel

	/*
	 * From user mode the NMI cannot nest inside this stack's other
	 * NMI: run it on the task stack, as an ordinary entry.
	 */
	swapgs
	cld
	movq	%rsp, %rdx
	movq	CPU_TSS_SP1, %rsp
	pushq	5*8(%rdx)		/* ss */
	pushq	4*8(%rdx)		/* sp */
	pushq	3*8(%rdx)		/* flags */
	pushq	2*8(%rdx)		/* cs */
	pushq	1*8(%rdx)		/* ip */
	UNWIND_HINT_IRET_REGS
	pushq	$-1			/* orig_ax */
	PUSH_AND_CLEAR_REGS rdx=(%rdx)
	UNWIND_HINT_REGS
	movq	%rsp, %rdi
	movq	$-1, %rsi
	call	do_nmi
	jmp	swapgs_restore_regs_and_return_to_usermode

.Lnmi_from_kernel:
	/* Interrupted between repeat_nmi and end_repeat_nmi: the outer NMI
	 * is about to run do_nmi again anyway. */
	movq	$repeat_nmi, %rdx
	cmpq	8(%rsp), %rdx
	ja	1f
	movq	$end_repeat_nmi, %rdx
	cmpq	8(%rsp), %rdx
	ja	.Lnested_nmi_out
1:
	/* An outer NMI is running. */
	cmpl	$1, -8(%rsp)
	je	.Lnested_nmi

	/*
	 * Or it was between clearing "NMI executing" and its IRETQ: then
	 * the interrupted stack pointer is on this NMI stack, and the
	 * direction flag that it set just before is still set (nothing
	 * else runs here with DF set).
	 */
	lea	6*8(%rsp), %rdx		/* the top of the NMI stack */
	cmpq	%rdx, 4*8(%rsp)
	ja	.Lfirst_nmi		/* above it */
	subq	$EXCEPTION_STKSZ, %rdx
	cmpq	%rdx, 4*8(%rsp)
	jb	.Lfirst_nmi		/* below it */
	testb	$(X86_EFLAGS_DF >> 8), (3*8 + 1)(%rsp)
	jz	.Lfirst_nmi

.Lnested_nmi:
	/* Make the outer NMI's IRETQ land in repeat_nmi, on the stack
	 * below its "outermost" frame. */
	subq	$8, %rsp
	leaq	-10*8(%rsp), %rdx
	pushq	$__KERNEL_DS
	pushq	%rdx
	pushfq
	pushq	$__KERNEL_CS
	pushq	$repeat_nmi
	addq	$(6*8), %rsp

.Lnested_nmi_out:
	popq	%rdx
	/* Back to kernel code: this cannot fault. */
	iretq

.Lfirst_nmi:
	movq	(%rsp), %rdx
	pushq	$0			/* "NMI executing" */
	subq	$(5*8), %rsp		/* room for the "iret" frame */
	/* The "outermost" frame: a copy of the hardware frame. */
	.rept 5
	pushq	11*8(%rsp)
	.endr
	UNWIND_HINT_IRET_REGS

	/* Everything up to here is safe against a nested NMI. */
	.globl repeat_nmi
repeat_nmi:
	/*
	 * Entered once from first_nmi, and again through the "iret" frame
	 * for every NMI that nested.  Until end_repeat_nmi a nested NMI
	 * returns at once (see above): everything here is redone by the
	 * next pass anyway.
	 */
	movq	$1, 10*8(%rsp)		/* "NMI executing" */
	addq	$(10*8), %rsp
	.rept 5
	pushq	-6*8(%rsp)		/* "outermost" to "iret" */
	.endr
	subq	$(5*8), %rsp
	.globl end_repeat_nmi
end_repeat_nmi:

	/* From here a nested NMI may arrive at any point. */
	pushq	$-1			/* orig_ax */
	call	paranoid_entry
	UNWIND_HINT_REGS

	movq	%rsp, %rdi
	movq	$-1, %rsi
	call	do_nmi

	testl	%ebx, %ebx
	jnz	.Lnmi_restore
	swapgs
.Lnmi_restore:
	POP_REGS
	/* Skip orig_ax and the "outermost" frame: %rsp is at the "iret"
	 * frame. */
	addq	$6*8, %rsp

	/*
	 * Set DF first: from here to the IRETQ the "NMI executing" word is
	 * clear, and DF is how a nested NMI recognises this window.
	 */
	std
	movq	$0, 5*8(%rsp)		/* clear "NMI executing" */
	iretq
	.size nmi, . - nmi

	.section ".note.GNU-stack", "", @progbits
