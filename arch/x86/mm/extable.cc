/* Exception fix-ups. */

#include <asm/extable.h>
#include <asm/segment.h>
#include <asm/special_insns.h>
#include <linux/init.h>
#include <linux/printk.h>

/* Temporary: the exception tables and their search come with the trap
 * handlers; until then no faulting instruction has a fix-up. */
extern "C" int fixup_exception(struct pt_regs *regs, int trapnr)
{
	return 0;
}

/* Any exception before the final trap table exists ends here. */
extern "C" void __init early_fixup_exception(struct pt_regs *regs, int trapnr)
{
	/* Ignore early NMIs. */
	if (trapnr == X86_TRAP_NMI)
		return;

	/* Nested too deep: even reporting keeps faulting. */
	if (early_recursion_flag > 2)
		goto halt_loop;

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
