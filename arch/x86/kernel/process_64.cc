/* Register dumps of the 64-bit kernel. */

#include <asm/extable.h>
#include <asm/special_insns.h>
#include <linux/printk.h>

/* Temporary register dump through the early console: the oops reporter
 * replaces it with the full dump and call trace.  The early console is the
 * one output that works wherever this is called from today (an early
 * exception). */
extern "C" void show_regs(struct pt_regs *regs)
{
	early_printk("RIP: %04lx:%016lx RSP: %016lx EFLAGS: %08lx\n", regs->cs, regs->ip,
		     regs->sp, regs->flags);
	early_printk("RAX: %016lx RBX: %016lx RCX: %016lx\n", regs->ax, regs->bx, regs->cx);
	early_printk("RDX: %016lx RSI: %016lx RDI: %016lx\n", regs->dx, regs->si, regs->di);
	early_printk("RBP: %016lx R08: %016lx R09: %016lx\n", regs->bp, regs->r8, regs->r9);
	early_printk("R10: %016lx R11: %016lx R12: %016lx\n", regs->r10, regs->r11, regs->r12);
	early_printk("R13: %016lx R14: %016lx R15: %016lx\n", regs->r13, regs->r14, regs->r15);
	early_printk("CR2: %016lx CR3: %016lx CR4: %016lx\n", read_cr2(), __read_cr3(),
		     __read_cr4());
}
