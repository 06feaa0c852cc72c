/* Interrupt remapping. */

#include <asm/irq_remapping.h>
#include <tarel/types.h>

/* Temporary: the remapping units come with the IOMMU drivers; until then
 * remapping is never on and no unit offers a domain, so every interrupt
 * source stacks on the vector domain. */
extern "C" {
int irq_remapping_enabled;

struct irq_domain *irq_remapping_get_ir_irq_domain(struct irq_alloc_info *info)
{
	return nullptr;
}

struct irq_domain *irq_remapping_get_irq_domain(struct irq_alloc_info *info)
{
	return nullptr;
}
}
