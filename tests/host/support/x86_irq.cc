/* Host stand-ins of the x86 interrupt layer (vector domain, dispatch and
 * start-up, which need the local APIC and are tested in the kernel): the
 * per-processor vector table, no legacy lines to
 * preallocate, no vector domain, no gates, and stray events that are only
 * reported. */
#include <asm/desc.h>
#include <asm/hardirq.h>
#include <asm/hw_irq.h>
#include <tarel/irq.h>
#include <tarel/atomic.h>
#include <tarel/bitmap.h>
#include <tarel/percpu.h>
#include <tarel/printk.h>
#include <tarel/string.h>

DEFINE_PER_CPU(vector_irq_t, vector_irq);
DEFINE_PER_CPU(struct pt_regs *, irq_regs);

extern "C" {
DECLARE_BITMAP(system_vectors, NR_VECTORS);
atomic_t irq_err_count;
atomic_t irq_mis_count;

int arch_probe_nr_irqs(void)
{
	return 0;
}

int arch_early_irq_init(void)
{
	return 0;
}

void ack_bad_irq(unsigned int irq)
{
	pr_err("unexpected IRQ trap at vector %02x\n", irq);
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

void init_ISA_irqs(void)
{
}

void native_init_IRQ(void)
{
}

/* No vector domain: a test's fake root level keeps its irq_cfg as chip
 * data. */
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

/* Nothing moves without a vector domain. */
void irq_complete_move(struct irq_cfg *cfg)
{
}

void unlock_vector_lock(void)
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

/* No vector domain: no interrupt ever moves. */
void irq_force_complete_move(struct irq_desc *desc)
{
}
}
