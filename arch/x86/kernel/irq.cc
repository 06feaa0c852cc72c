/* The report of unexpected events.
 *
 * Temporary: the interrupt dispatch code that counts most of the
 * statistics (irq_stat) and prints them in /proc/interrupts comes with the
 * interrupt vectors. */

#include <asm/hardirq.h>
#include <asm/hw_irq.h>
#include <tarel/jiffies.h>
#include <tarel/printk.h>
#include <tarel/ratelimit.h>

/* Temporary: only logs until the local APIC lands (local APIC and vectors
 * issue), which also counts the event and acknowledges it at the APIC. */
extern "C" void ack_bad_irq(unsigned int irq)
{
	static DEFINE_RATELIMIT_STATE(rs, 5 * HZ, 10);

	if (__ratelimit(&rs))
		pr_err("unexpected IRQ trap at vector %02x\n", irq);
}
