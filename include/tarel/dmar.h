/* The remapping units' own interrupts (faults and page requests). */
#ifndef _TAREL_DMAR_H
#define _TAREL_DMAR_H

struct irq_data;
struct msi_msg;

extern "C" {
/* An interrupt for unit id in the "DMAR-MSI" domain; arg is its handler
 * data.  The number, or negative. */
int dmar_alloc_hwirq(int id, int node, void *arg);
void dmar_free_hwirq(int irq);
/* The unit's fault-event registers: mask bit and message. */
void dmar_msi_mask(struct irq_data *data);
void dmar_msi_unmask(struct irq_data *data);
void dmar_msi_write_msg(struct irq_data *data, struct msi_msg *msg);
}

#endif
