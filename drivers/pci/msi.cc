/* PCI MSI and MSI-X. */

#include <tarel/irqdomain.h>
#include <tarel/msi.h>

extern "C" {
/* Set by platforms whose hypervisor owns the devices' mask bits: the
 * interrupt code must not rely on them. */
int pci_msi_ignore_mask;

/* Temporary: the functions' mask bits, their message writes and their
 * hardware numbers come with the PCI core's MSI support; until then no
 * PCI function has MSI descriptors, so none of these is reached. */
void pci_msi_mask_irq(struct irq_data *data)
{
}

void pci_msi_unmask_irq(struct irq_data *data)
{
}

void pci_msi_domain_write_msg(struct irq_data *irq_data, struct msi_msg *msg)
{
}

unsigned long pci_msi_domain_calc_hwirq(struct msi_desc *desc)
{
	return 0;
}

/* Temporary: the PCI core's domain creation (its default domain and chip
 * operations) comes with PCI; until then the domain is a plain MSI domain
 * carrying the PCI MSI bus token. */
struct irq_domain *pci_msi_create_irq_domain(struct fwnode_handle *fwnode,
					     struct msi_domain_info *info,
					     struct irq_domain *parent)
{
	struct irq_domain *domain = msi_create_irq_domain(fwnode, info, parent);

	if (domain)
		irq_domain_update_bus_token(domain, DOMAIN_BUS_PCI_MSI);
	return domain;
}
}
