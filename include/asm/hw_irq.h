/* What an interrupt allocation is asked for: the source kind and, for an
 * I/O APIC pin, its node, trigger and polarity. */
#ifndef _ASM_X86_HW_IRQ_H
#define _ASM_X86_HW_IRQ_H

#include <tarel/types.h>

enum irq_alloc_type {
	X86_IRQ_ALLOC_TYPE_IOAPIC = 1,
	X86_IRQ_ALLOC_TYPE_HPET,
	X86_IRQ_ALLOC_TYPE_MSI,
	X86_IRQ_ALLOC_TYPE_MSIX,
};

struct irq_alloc_info {
	enum irq_alloc_type type;
	u32 flags;
	int ioapic_node;
	u32 ioapic_trigger : 1;
	u32 ioapic_polarity : 1;
	u32 ioapic_valid : 1;
};

extern "C" {
/* Clears info and fills it for an I/O APIC pin. */
void ioapic_set_alloc_attr(struct irq_alloc_info *info, int node, int trigger, int polarity);

/* What the interrupt core asks of the architecture: how many legacy
 * descriptors to preallocate (may also set nr_irqs), its own start-up
 * after the descriptors exist, the lowest number handed out dynamically,
 * and the report of an event on a line nobody set up. */
int arch_probe_nr_irqs(void);
int arch_early_irq_init(void);
unsigned int arch_dynirq_lower_bound(unsigned int from);
void ack_bad_irq(unsigned int irq);
/* Raises the irq_work self-interrupt on this processor. */
void arch_irq_work_raise(void);
/* Whether that self-interrupt exists (a local APIC): without it the tick
 * runs the hard-interrupt items. */
bool arch_irq_work_has_interrupt(void);
}

#endif
