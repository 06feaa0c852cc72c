/* Interrupt domains: the mapping of hardware interrupt numbers to lines. */

#include <tarel/irq.h>

/* Temporary: until the vector domain lands (local APIC and vectors issue)
 * activating a line only records it; the domain hierarchy assigns vectors
 * here then. */
extern "C" int irq_domain_activate_irq(struct irq_data *irq_data, bool reserve)
{
	irqd_set(irq_data, IRQD_ACTIVATED);
	return 0;
}

extern "C" void irq_domain_deactivate_irq(struct irq_data *irq_data)
{
	irqd_clear(irq_data, IRQD_ACTIVATED);
}
