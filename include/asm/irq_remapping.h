/* Interrupt remapping as the interrupt domains see it: whether it is on,
 * and the remapping unit's domain an interrupt source should stack on. */
#ifndef _ASM_X86_IRQ_REMAPPING_H
#define _ASM_X86_IRQ_REMAPPING_H

struct irq_alloc_info;
struct irq_domain;

extern "C" {
/* Set once a remapping unit translates interrupts. */
extern int irq_remapping_enabled;
/* The remapping domain serving an I/O APIC or HPET block (by the
 * record's id), or null. */
struct irq_domain *irq_remapping_get_ir_irq_domain(struct irq_alloc_info *info);
/* The PCI MSI domain of the unit serving a device, or null. */
struct irq_domain *irq_remapping_get_irq_domain(struct irq_alloc_info *info);
}

#endif
