/* Host stand-ins of the vector domain (arch/x86/kernel/apic/vector.cc),
 * in a unit of their own: a test that links the real domain defines every
 * one of these, so this member of the library is never pulled in beside
 * it.  No legacy lines to preallocate, and no vector domain: a test's
 * fake root level keeps its irq_cfg as chip data, and nothing moves. */
#include <asm/hw_irq.h>
#include <tarel/irq.h>
#include <tarel/string.h>

extern "C" {
int arch_probe_nr_irqs(void)
{
	return 0;
}

int arch_early_irq_init(void)
{
	return 0;
}

void lapic_assign_system_vectors(void)
{
}

void lapic_assign_legacy_vector(unsigned int isairq, bool replace)
{
}

void lapic_update_legacy_vectors(void)
{
}

struct irq_domain *x86_vector_domain;

struct irq_cfg *irqd_cfg(struct irq_data *irqd)
{
	if (!irqd)
		return nullptr;
	while (irqd->parent_data)
		irqd = irqd->parent_data;
	return (struct irq_cfg *)irqd->chip_data;
}

struct irq_cfg *irq_cfg(unsigned int irq)
{
	return irqd_cfg(irq_get_irq_data(irq));
}

void lock_vector_lock(void)
{
}

void unlock_vector_lock(void)
{
}

void irq_complete_move(struct irq_cfg *cfg)
{
}

void irq_force_complete_move(struct irq_desc *desc)
{
}

void init_irq_alloc_info(struct irq_alloc_info *info, const struct cpumask *mask)
{
	memset(info, 0, sizeof(*info));
	info->mask = mask;
}

void copy_irq_alloc_info(struct irq_alloc_info *dst, struct irq_alloc_info *src)
{
	if (src)
		*dst = *src;
	else
		memset(dst, 0, sizeof(*dst));
}
}
