/* The trap handlers behind the exception stubs.
 *
 * For each processor exception a handler decides between an
 * exception-table fix-up, a WARN site that continues, a kernel oops (die)
 * and a signal to the user task.  They share their conventions: the die
 * chain hears of the trap first and may consume it; interrupts are
 * enabled only if the interrupted code had them enabled, and disabled
 * again before returning to the entry code.
 *
 * User mode does not exist yet: signals and the task state they record
 * (trap number, error code, debug status) arrive with processes.  Until
 * then a trap from user mode cannot happen; should one arrive it is
 * handled as the kernel bug it would be (user_trap below). */

#include <asm/asm.h>
#include <asm/bug.h>
#include <asm/desc.h>
#include <asm/extable.h>
#include <asm/processor.h>
#include <asm/processor-flags.h>
#include <asm/special_insns.h>
#include <asm/text-patching.h>
#include <asm/traps.h>
#include <tarel/bug.h>
#include <tarel/init.h>
#include <tarel/irqflags.h>
#include <tarel/jump_label.h>
#include <tarel/kdebug.h>
#include <tarel/kernel.h>
#include <tarel/panic.h>
#include <tarel/preempt.h>
#include <tarel/printk.h>
#include <tarel/rcupdate.h>
#include <tarel/sched.h>
#include <tarel/smp.h>
#include <tarel/uaccess.h>

/* Signal numbers passed along the die chain. */
enum {
	SIGILL = 4,
	SIGTRAP = 5,
	SIGBUS = 7,
	SIGFPE = 8,
	SIGSEGV = 11,
};


static __always_inline unsigned long current_stack_pointer(void)
{
	unsigned long sp;

	__asm__ __volatile__("mov %%rsp, %0" : "=r"(sp));
	return sp;
}

/* Debug registers. */
static inline unsigned long read_dr6(void)
{
	unsigned long val;

	__asm__ __volatile__("mov %%db6, %0" : "=r"(val));
	return val;
}

static inline void write_dr6(unsigned long val)
{
	__asm__ __volatile__("mov %0, %%db6" : : "r"(val));
}

static inline void cond_local_irq_enable(struct pt_regs *regs)
{
	if (regs->flags & X86_EFLAGS_IF)
		local_irq_enable();
}

static inline void cond_local_irq_disable(struct pt_regs *regs)
{
	if (regs->flags & X86_EFLAGS_IF)
		local_irq_disable();
}

/* A trap from user mode: see the head of this file. */
static void user_trap(const char *str, struct pt_regs *regs, long error_code)
{
	die(str, regs, error_code);
}

/* Reads two bytes of kernel memory that may not be mapped. */
static bool read_insn_word(unsigned long addr, u16 *word)
{
	u16 val = 0;
	int faulted = 0;

	__asm__ __volatile__("1: movw (%[addr]), %[val]\n"
			     "2:\n"
			     ".section .fixup,\"ax\"\n"
			     "3: movl $1, %[faulted]\n"
			     "   jmp 2b\n"
			     ".previous\n" _ASM_EXTABLE(1b, 3b)
			     : [val] "+r"(val), [faulted] "+r"(faulted)
			     : [addr] "r"(addr));
	*word = val;
	return !faulted;
}

extern "C" {

/* A WARN or BUG site is a UD2 (or UD0) in kernel space. */
int is_valid_bugaddr(unsigned long addr)
{
	u16 ud;

	if (addr < TASK_SIZE_MAX)
		return 0;
	if (!read_insn_word(addr, &ud))
		return 0;
	return ud == INSN_UD0 || ud == INSN_UD2;
}

/* Continues after the UD2 of a WARN site; 0 for anything else. */
int fixup_bug(struct pt_regs *regs, int trapnr)
{
	if (trapnr != X86_TRAP_UD)
		return 0;

	switch (report_bug(regs->ip, regs)) {
	case BUG_TRAP_TYPE_NONE:
	case BUG_TRAP_TYPE_BUG:
		break;
	case BUG_TRAP_TYPE_WARN:
		regs->ip += LEN_UD2;
		return 1;
	}
	return 0;
}

/*
 * The IST handlers (debug, double fault, machine check, kernel-mode
 * breakpoints) may have interrupted code with preemption and RCU in any
 * state: they run as atomic, NMI-like context, with RCU watching the CPU
 * even if it was idle.
 */
void ist_enter(struct pt_regs *regs)
{
	preempt_count_add(1);
	rcu_nmi_enter();
}

void ist_exit(struct pt_regs *regs)
{
	rcu_nmi_exit();
	preempt_count_sub(1);
}

/* Lets an IST handler that came from user mode sleep: only on the task
 * stack, and only from user mode (both are bugs otherwise). */
void ist_begin_non_atomic(struct pt_regs *regs)
{
	BUG_ON(!user_mode(regs));
	BUG_ON(current_top_of_stack() - current_stack_pointer() >= THREAD_SIZE);
	preempt_count_sub(1);
}

void ist_end_non_atomic(void)
{
	preempt_count_add(1);
}

} /* extern "C" */

static void do_trap(int trapnr, int signr, const char *str, struct pt_regs *regs,
		    long error_code)
{
	if (!user_mode(regs)) {
		if (fixup_exception(regs, trapnr))
			return;
		die(str, regs, error_code);
		/* A die notifier took the oops: the task would now get the
		 * signal, as for a user fault; signals come with processes. */
		return;
	}
	user_trap(str, regs, error_code);
}

static void do_error_trap(struct pt_regs *regs, long error_code, const char *str,
			  unsigned long trapnr, int signr)
{
	/* A WARN site continues after its UD2. */
	if (!user_mode(regs) && fixup_bug(regs, trapnr))
		return;

	if (notify_die(DIE_TRAP, str, regs, error_code, trapnr, signr) == NOTIFY_STOP)
		return;

	cond_local_irq_enable(regs);
	do_trap(trapnr, signr, str, regs, error_code);
	cond_local_irq_disable(regs);
}

#define DO_ERROR(trapnr, signr, str, name)                                       \
	extern "C" void do_##name(struct pt_regs *regs, long error_code)          \
	{                                                                        \
		do_error_trap(regs, error_code, str, trapnr, signr);             \
	}

DO_ERROR(X86_TRAP_DE, SIGFPE, "divide error", divide_error)
DO_ERROR(X86_TRAP_OF, SIGSEGV, "overflow", overflow)
DO_ERROR(X86_TRAP_UD, SIGILL, "invalid opcode", invalid_op)
DO_ERROR(X86_TRAP_OLD_MF, SIGFPE, "coprocessor segment overrun", coprocessor_segment_overrun)
DO_ERROR(X86_TRAP_TS, SIGSEGV, "invalid TSS", invalid_TSS)
DO_ERROR(X86_TRAP_NP, SIGBUS, "segment not present", segment_not_present)
DO_ERROR(X86_TRAP_SS, SIGBUS, "stack segment", stack_segment)
DO_ERROR(X86_TRAP_AC, SIGBUS, "alignment check", alignment_check)

extern "C" {

__noreturn void handle_stack_overflow(const char *message, struct pt_regs *regs,
				      unsigned long fault_address)
{
	printk(KERN_EMERG "BUG: stack guard page was hit at %p (stack is %p..%p)\n",
	       (void *)fault_address, current->stack,
	       (char *)current->stack + THREAD_SIZE - 1);
	die(message, regs, 0);

	/* Be absolutely certain we don't return. */
	panic("%s", message);
}

/*
 * A double fault is never recoverable but in one place: the IRETQ to a
 * 16-bit user stack through the ESPFIX stack, whose faults the processor
 * reports as double faults because they hit while on that stack.
 */
void do_double_fault(struct pt_regs *regs, long error_code)
{
	static const char str[] = "double fault";

	/* The interrupted stack is in the ESPFIX area (bits 63-39 of the
	 * stack pointer are -2) and the fault hit the return to user mode:
	 * turn it into the general-protection fault the IRETQ raised. */
	if (((long)regs->sp >> 39) == -2 && regs->cs == __KERNEL_CS &&
	    regs->ip == (unsigned long)native_irq_return_iret) {
		struct pt_regs *gpregs = (struct pt_regs *)this_cpu_read(cpu_tss_rw.x86_tss.sp0) - 1;

		/* The five words the IRETQ was popping become the
		 * hardware frame of a general-protection fault with error
		 * code 0; the processor then resumes in its stub. */
		__builtin_memmove(&gpregs->ip, (void *)regs->sp, 5 * 8);
		gpregs->orig_ax = 0;
		regs->ip = (unsigned long)general_protection;
		regs->sp = (unsigned long)&gpregs->orig_ax;
		return;
	}

	ist_enter(regs);
	notify_die(DIE_TRAP, str, regs, error_code, X86_TRAP_DF, SIGSEGV);

	/* A fault in the page below the task's stack: a stack overflow. */
	unsigned long cr2 = read_cr2();
	if ((unsigned long)current->stack - 1 - cr2 < PAGE_SIZE)
		handle_stack_overflow("kernel stack overflow (double-fault)", regs, cr2);

	/* df_debug */
	printk(KERN_EMERG "PANIC: double fault, error_code: 0x%lx\n", error_code);
	show_regs(regs);
	panic("Machine halted.");
}

/* Bound-range checks (BOUND, MPX) exist only in user code. */
void do_bounds(struct pt_regs *regs, long error_code)
{
	if (notify_die(DIE_TRAP, "bounds", regs, error_code, X86_TRAP_BR, SIGSEGV) ==
	    NOTIFY_STOP)
		return;
	cond_local_irq_enable(regs);

	if (!user_mode(regs))
		die("bounds", regs, error_code);
	else
		do_trap(X86_TRAP_BR, SIGSEGV, "bounds", regs, error_code);
	cond_local_irq_disable(regs);
}

/* From user mode, an instruction that UMIP forbids is emulated first
 * once UMIP emulation exists (it comes with user mode). */
void do_general_protection(struct pt_regs *regs, long error_code)
{
	static const char desc[] = "general protection fault";

	cond_local_irq_enable(regs);

	if (!user_mode(regs)) {
		if (fixup_exception(regs, X86_TRAP_GP))
			goto out;
		if (notify_die(DIE_GPF, desc, regs, error_code, X86_TRAP_GP, SIGSEGV) !=
		    NOTIFY_STOP)
			die(desc, regs, error_code);
		goto out;
	}

	user_trap(desc, regs, error_code);
out:
	cond_local_irq_disable(regs);
}

/*
 * Breakpoint (its gate is reachable from user mode).  A breakpoint that
 * guards an instruction being rewritten is claimed first, before the
 * IST bookkeeping: it only moves the saved instruction pointer.  Function
 * tracing and kprobes claim theirs here too once they exist; the entry
 * stub's gap below a kernel-mode frame is for them.
 */
void do_int3(struct pt_regs *regs, long error_code)
{
	if (poke_int3_handler(regs))
		return;

	ist_enter(regs);

	if (notify_die(DIE_INT3, "int3", regs, error_code, X86_TRAP_BP, SIGTRAP) ==
	    NOTIFY_STOP)
		goto exit;

	cond_local_irq_enable(regs);
	do_trap(X86_TRAP_BP, SIGTRAP, "int3", regs, error_code);
	cond_local_irq_disable(regs);
exit:
	ist_exit(regs);
}

/*
 * Debug trap: hardware breakpoints, single-step, INT1.  On the debug IST
 * stack from kernel mode; the stub lowers that stack while this runs, so
 * a breakpoint hit in here nests below this frame.
 */
void do_debug(struct pt_regs *regs, long error_code)
{
	unsigned long dr6;

	ist_enter(regs);

	dr6 = read_dr6();
	/* The processor never clears DR6: clear it so the next trap's bits
	 * are its own. */
	write_dr6(0);
	dr6 &= DR6_KEPT_BITS;

	/*
	 * A user who set TF and then executed SYSENTER traps in the kernel
	 * at the SYSENTER entry: not the kernel's step, and nothing for the
	 * user either.
	 */
	if (!user_mode(regs) && (dr6 & DR_STEP) &&
	    regs->ip >= (unsigned long)entry_SYSENTER_compat &&
	    regs->ip < (unsigned long)__end_entry_SYSENTER_compat) {
		dr6 &= ~DR_STEP;
		if (!dr6)
			goto exit;
	}

	if (notify_die(DIE_DEBUG, "debug", regs, (long)&dr6, error_code, SIGTRAP) == NOTIFY_STOP)
		goto exit;

	/* Interrupts may come on: a nested debug trap must not take this
	 * stack as its own (is_debug_stack). */
	this_cpu_inc(debug_stack_usage);
	cond_local_irq_enable(regs);

	if (!user_mode(regs) && (dr6 & DR_STEP)) {
		/* Single-stepping into kernel code (a user's TF surviving a
		 * system-call entry): stop stepping here. */
		WARN_ON_ONCE(1);
		dr6 &= ~DR_STEP;
		regs->flags &= ~X86_EFLAGS_TF;
	}

	if (user_mode(regs))
		user_trap("debug", regs, error_code);

	cond_local_irq_disable(regs);
	this_cpu_dec(debug_stack_usage);
exit:
	ist_exit(regs);
}

static const char *math_error_str(int trapnr)
{
	return trapnr == X86_TRAP_MF ? "fpu exception" : "simd exception";
}

void math_error(struct pt_regs *regs, int error_code, int trapnr)
{
	const char *str = math_error_str(trapnr);

	cond_local_irq_enable(regs);

	if (!user_mode(regs)) {
		if (fixup_exception(regs, trapnr))
			goto out;
		if (notify_die(DIE_TRAP, str, regs, error_code, trapnr, SIGFPE) != NOTIFY_STOP)
			die(str, regs, error_code);
		goto out;
	}

	user_trap(str, regs, error_code);
out:
	cond_local_irq_disable(regs);
}

void do_coprocessor_error(struct pt_regs *regs, long error_code)
{
	math_error(regs, error_code, X86_TRAP_MF);
}

void do_simd_coprocessor_error(struct pt_regs *regs, long error_code)
{
	math_error(regs, error_code, X86_TRAP_XF);
}

void do_spurious_interrupt_bug(struct pt_regs *regs, long error_code)
{
	cond_local_irq_enable(regs);
	cond_local_irq_disable(regs);
}

/* The FPU state is always loaded, so CR0.TS is never set on purpose. */
void do_device_not_available(struct pt_regs *regs, long error_code)
{
	unsigned long cr0 = native_read_cr0();

	if (WARN(cr0 & X86_CR0_TS, "CR0.TS was set")) {
		native_write_cr0(cr0 & ~X86_CR0_TS);
		return;
	}
	die("unexpected #NM exception", regs, error_code);
}

/* Temporary: machine checks are handled by the machine-check code once
 * it is built; until then one is reported and the system goes on (as
 * with machine checks disabled). */
__weak void do_mce(struct pt_regs *regs, long error_code)
{
	printk(KERN_ERR "CPU#%d: Unexpected int18 (Machine Check)\n", smp_processor_id());
}

/* Temporary: ending a task comes with processes (exit replaces this).
 * Until then the only task is the boot task, which is also this
 * processor's idle task: it cannot die (rewind_stack_and_make_dead ends
 * here after an oops). */
__weak __noreturn void make_task_dead(int signr)
{
	panic("Attempted to kill the idle task!");
}

/* Where an exception from user mode moves its frame: the top of the task
 * stack (unless it is there already). */
struct pt_regs *sync_regs(struct pt_regs *eregs)
{
	struct pt_regs *regs = (struct pt_regs *)current_top_of_stack() - 1;

	if (regs != eregs)
		*regs = *eregs;
	return regs;
}

/* What error_entry passes: its return address, then the frame. */
struct bad_iret_stack {
	void *error_entry_ret;
	struct pt_regs regs;
};

/*
 * The IRETQ to user mode faulted.  The fault belongs to the user task, so
 * build, at the top of the entry stack, the frame of an exception from
 * user mode at the place IRETQ was returning to: the five words it was
 * popping (at the faulting frame's sp), and the rest from the faulting
 * frame.
 */
struct bad_iret_stack *fixup_bad_iret(struct bad_iret_stack *s)
{
	struct bad_iret_stack *new_stack =
		(struct bad_iret_stack *)this_cpu_read(cpu_tss_rw.x86_tss.sp0) - 1;

	__builtin_memmove(&new_stack->regs.ip, (void *)s->regs.sp, 5 * 8);
	__builtin_memmove(new_stack, s, __builtin_offsetof(struct bad_iret_stack, regs.ip));
	BUG_ON(!user_mode(&new_stack->regs));
	return new_stack;
}

/*
 * The page-fault and reschedule-IPI entries take their tracing branch only
 * while a probe is registered on one of their trace points; each key
 * counts the registrations of both of its points.
 */
DEFINE_STATIC_KEY_FALSE(trace_pagefault_key);
DEFINE_STATIC_KEY_FALSE(trace_resched_ipi_key);

int trace_pagefault_reg(void)
{
	static_branch_inc(&trace_pagefault_key);
	return 0;
}

void trace_pagefault_unreg(void)
{
	static_branch_dec(&trace_pagefault_key);
}

int trace_resched_ipi_reg(void)
{
	static_branch_inc(&trace_resched_ipi_key);
	return 0;
}

void trace_resched_ipi_unreg(void)
{
	static_branch_dec(&trace_resched_ipi_key);
}

/*
 * The final trap table.  Until the CPU entry areas exist, the IDT stays at
 * idt_table (not its read-only alias at 0xfffffe0000000000), and the TSS
 * and exception stacks are the boot processor's static ones
 * (arch/x86/kernel/cpu/common.cc).  The debug and breakpoint gates of
 * early start-up come from idt_setup_early_traps, the page-fault gate
 * from idt_setup_early_pf (architecture set-up).
 */
void __init trap_init(void)
{
	idt_setup_traps();

	/* Loads the IDT and the TSS with its IST stacks. */
	cpu_init();

	idt_setup_ist_traps();
	idt_setup_debugidt_traps();
}

} /* extern "C" */
