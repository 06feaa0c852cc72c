/* Taint flags.
 *
 * Minimal for now: the taint word and add_taint, which parameter parsing
 * needs for unsafe parameters.  Panic, oops and warning handling, the taint
 * table and the switch-off of lock debugging for LOCKDEP_NOW_UNRELIABLE
 * join this file with their subsystem. */
#include <linux/panic.h>

extern "C" {

unsigned long tainted_mask;

void add_taint(unsigned int flag, enum lockdep_ok lockdep_ok)
{
	/* Bits are only ever set; an out-of-range flag records nothing. */
	if (flag >= sizeof(tainted_mask) * 8)
		return;
	__atomic_fetch_or(&tainted_mask, 1UL << flag, __ATOMIC_RELAXED);
}

}

/* Warnings and panic.  Temporary forms until panic, oops and warning
 * handling land: a warning prints its text; panic prints its message,
 * flushes the consoles and stops this processor for ever.  Host tests
 * bring their own (tests/host/support), which record instead of stopping. */
#ifndef TAREL_HOSTED
#include <linux/bug.h>
#include <linux/console.h>
#include <linux/printk.h>
#include <linux/sprintf.h>
#include <linux/stdarg.h>
#include <asm/irqflags.h>

extern "C" {

void __warn_printk(const char *fmt, ...)
{
	va_list args;

	va_start(args, fmt);
	vprintk(fmt, args);
	va_end(args);
}

void panic(const char *fmt, ...)
{
	static char buf[1024];
	va_list args;

	arch_local_irq_disable();
	va_start(args, fmt);
	vscnprintf(buf, sizeof(buf), fmt, args);
	va_end(args);
	printk(KERN_EMERG "Kernel panic - not syncing: %s\n", buf);
	console_flush_on_panic();
	for (;;)
		__asm__ __volatile__("hlt");
}

}
#endif /* !TAREL_HOSTED */
