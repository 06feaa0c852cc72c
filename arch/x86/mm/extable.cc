/* Exception-table fix-ups: what happens when a kernel instruction that is
 * listed in an exception table faults.  The entry's handler repairs the
 * register frame, and execution resumes at the entry's continuation
 * instead of oopsing.
 *
 * The handlers touch only the faulting context's frame (and, for the
 * FPU and segment fix-ups, this processor's registers), so they may run in
 * any context.  Each is exported for module tables. */

#include <asm/cpufeature.h>
#include <asm/extable.h>
#include <asm/fpu/internal.h>
#include <asm/kdebug.h>
#include <asm/processor-flags.h>
#include <asm/segment.h>
#include <asm/special_insns.h>
#include <tarel/bug.h>
#include <tarel/export.h>
#include <tarel/extable.h>
#include <tarel/init.h>
#include <tarel/printk.h>
#include <tarel/sched.h>

extern "C" void refcount_error_report(struct pt_regs *regs, const char *err);

extern "C" {

bool ex_handler_default(const struct exception_table_entry *fixup, struct pt_regs *regs,
			int trapnr)
{
	regs->ip = ex_fixup_addr(fixup);
	return true;
}
EXPORT_SYMBOL(ex_handler_default);

/* The continuation learns which fault it was. */
bool ex_handler_fault(const struct exception_table_entry *fixup, struct pt_regs *regs,
		      int trapnr)
{
	regs->ip = ex_fixup_addr(fixup);
	regs->ax = trapnr;
	return true;
}
EXPORT_SYMBOL_GPL(ex_handler_fault);

/* A failed access of a get_user_ex/put_user_ex batch: the batch goes on,
 * and its end reads the error from the thread. */
bool ex_handler_ext(const struct exception_table_entry *fixup, struct pt_regs *regs,
		    int trapnr)
{
	current->thread.uaccess_err = 1;
	regs->ip = ex_fixup_addr(fixup);
	return true;
}
EXPORT_SYMBOL(ex_handler_ext);

/*
 * A reference count's checked increment or decrement went wrong (the
 * instruction after it trapped with the flags of the operation): saturate
 * the counter whose address is in %rcx so it can never be freed early,
 * and report unless it was only a decrement of an already saturated
 * counter (SF alone).
 */
bool ex_handler_refcount(const struct exception_table_entry *fixup, struct pt_regs *regs,
			 int trapnr)
{
	/* REFCOUNT_SATURATED: the middle of the negative range. */
	*(int *)regs->cx = -1073741824;

	if (regs->flags & (X86_EFLAGS_OF | X86_EFLAGS_ZF)) {
		bool zero = regs->flags & X86_EFLAGS_ZF;

		refcount_error_report(regs, zero ? "hit zero" : "overflow");
	} else if ((regs->flags & X86_EFLAGS_SF) == 0) {
		refcount_error_report(regs, "unexpected saturation");
	}

	regs->ip = ex_fixup_addr(fixup);
	return true;
}
EXPORT_SYMBOL(ex_handler_refcount);

/* A bad user FS selector: load a null one instead. */
bool ex_handler_clear_fs(const struct exception_table_entry *fixup, struct pt_regs *regs,
			 int trapnr)
{
	/* On processors that keep the base when a null selector is loaded,
	 * load the user data selector first to reset it. */
	if (boot_cpu_has(X86_BUG_NULL_SEG))
		__asm__ __volatile__("movl %0, %%fs" : : "r"(__USER_DS));
	__asm__ __volatile__("movl %0, %%fs" : : "r"(0));
	return ex_handler_default(fixup, regs, trapnr);
}
EXPORT_SYMBOL(ex_handler_clear_fs);

/* Restoring a (user-supplied) FPU image faulted: reset the registers
 * rather than leave them half loaded. */
bool ex_handler_fprestore(const struct exception_table_entry *fixup, struct pt_regs *regs,
			  int trapnr)
{
	regs->ip = ex_fixup_addr(fixup);

	WARN_ONCE(1, "Bad FPU state detected at %pB, reinitializing FPU registers.",
		  (void *)regs->ip);

	/* The init image itself cannot fault. */
	copy_kernel_to_fpregs(&init_fpstate);
	return true;
}
EXPORT_SYMBOL_GPL(ex_handler_fprestore);

/* An RDMSR of a register that does not exist: report the first one of
 * the boot with its stack, and read 0. */
bool ex_handler_rdmsr_unsafe(const struct exception_table_entry *fixup,
			     struct pt_regs *regs, int trapnr)
{
	if (pr_warn_once("unchecked MSR access error: RDMSR from 0x%x at rIP: 0x%lx (%pF)\n",
			 (unsigned int)regs->cx, regs->ip, (void *)regs->ip))
		show_stack_regs(regs);

	regs->ip = ex_fixup_addr(fixup);
	regs->ax = 0;
	regs->dx = 0;
	return true;
}
EXPORT_SYMBOL(ex_handler_rdmsr_unsafe);

/* A WRMSR of a register that does not exist: the same, the write is
 * skipped. */
bool ex_handler_wrmsr_unsafe(const struct exception_table_entry *fixup,
			     struct pt_regs *regs, int trapnr)
{
	if (pr_warn_once("unchecked MSR access error: WRMSR to 0x%x (tried to write 0x%08x%08x) at rIP: 0x%lx (%pF)\n",
			 (unsigned int)regs->cx, (unsigned int)regs->dx, (unsigned int)regs->ax,
			 regs->ip, (void *)regs->ip))
		show_stack_regs(regs);

	regs->ip = ex_fixup_addr(fixup);
	return true;
}
EXPORT_SYMBOL(ex_handler_wrmsr_unsafe);

bool ex_has_fault_handler(unsigned long ip)
{
	const struct exception_table_entry *e = search_exception_tables(ip);

	if (!e)
		return false;
	return ex_fixup_handler(e) == ex_handler_fault;
}

int fixup_exception(struct pt_regs *regs, int trapnr)
{
	const struct exception_table_entry *e = search_exception_tables(regs->ip);

	if (!e)
		return 0;
	return ex_fixup_handler(e)(e, regs, trapnr);
}

/* Any exception before the final trap table exists ends here. */
void __init early_fixup_exception(struct pt_regs *regs, int trapnr)
{
	/* Ignore early NMIs. */
	if (trapnr == X86_TRAP_NMI)
		return;

	/* Nested too deep: even reporting keeps faulting. */
	if (early_recursion_flag > 2)
		goto halt_loop;

	/* A Xen paravirtual guest's kernel runs at another privilege level,
	 * but no such guest boots this far yet: kernel code means CS 0x10. */
	if (regs->cs != __KERNEL_CS)
		goto fail;

	if (fixup_exception(regs, trapnr))
		return;
	if (fixup_bug(regs, trapnr))
		return;

fail:
	early_printk("PANIC: early exception 0x%02x IP %lx:%lx error %lx cr2 0x%lx\n",
		     (unsigned int)trapnr, regs->cs, regs->ip, regs->orig_ax, read_cr2());
	show_regs(regs);

halt_loop:
	while (true)
		halt();
}

} /* extern "C" */
