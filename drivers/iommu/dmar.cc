/* The remapping units' fault-event interrupt. */

#include <tarel/dmar.h>

/* Temporary: the units' fault-event registers come with the IOMMU
 * drivers; until then no unit asks for an interrupt, so these are never
 * reached. */
extern "C" {
void dmar_msi_mask(struct irq_data *data)
{
}

void dmar_msi_unmask(struct irq_data *data)
{
}

void dmar_msi_write_msg(struct irq_data *data, struct msi_msg *msg)
{
}
}
