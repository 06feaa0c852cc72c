/* Interrupt lines following CPUs that go away and come back.
 *
 * The outgoing CPU moves every line it serves elsewhere (with interrupts
 * off, under each descriptor's lock); a managed line whose CPUs are all
 * gone is shut down instead and started again by the CPU-online step
 * when one of its CPUs returns. */

#include <tarel/cpumask.h>
#include <tarel/interrupt.h>
#include <tarel/irq.h>
#include <tarel/irqdesc.h>
#include <tarel/printk.h>
#include <tarel/ratelimit.h>
#include <tarel/smp.h>
#include <tarel/spinlock.h>

#include "internals.h"

/* The architecture finishes a vector move still in progress. */
extern "C" void irq_force_complete_move(struct irq_desc *desc);

/* Whether the line must leave cpu. */
static bool irq_needs_fixup(struct irq_data *d, unsigned int cpu)
{
	const struct cpumask *m = irq_data_get_effective_affinity_mask(d);

	if (cpumask_empty(m))
		m = irq_data_get_affinity_mask(d);
	if (cpumask_any_but(m, cpu) < (int)nr_cpu_ids &&
	    cpumask_any_and(m, cpu_online_mask) >= nr_cpu_ids) {
		/* The mask holds other CPUs, all of them offline. */
		pr_warn("Eff. affinity %*pbl of IRQ %u contains only offline CPUs after offlining CPU %u\n",
			(int)nr_cpu_ids, cpumask_bits(m), d->irq, cpu);
		return true;
	}
	return cpumask_test_cpu((int)cpu, m);
}

static DEFINE_RATELIMIT_STATE(migrate_rs, 1250, 10);

/* Descriptor lock held; whether the line was broken (sent anywhere). */
static bool migrate_one_irq(struct irq_desc *desc)
{
	struct irq_data *d = irq_desc_get_irq_data(desc);
	struct irq_chip *chip = d->chip;
	unsigned int cpu = smp_processor_id();
	bool maskchip = false, brokeaff = false;
	const struct cpumask *affinity;

	if (!chip || !chip->irq_set_affinity) {
		pr_debug("IRQ %u: Unable to migrate away\n", d->irq);
		return false;
	}

	if (irqd_is_set(d, IRQD_PER_CPU) || !irqd_is_started(d) || !irq_needs_fixup(d, cpu)) {
		/* Drops a pending move whose only target was this CPU. */
		irq_fixup_move_pending(desc, false);
		return false;
	}

	irq_force_complete_move(desc);

	if (irq_fixup_move_pending(desc, true))
		affinity = desc->pending_mask;
	else
		affinity = irq_data_get_affinity_mask(d);

	maskchip = !irqd_is_set(d, IRQD_MOVE_PCNTXT) && !irqd_irq_masked(d) && chip->irq_mask;
	if (maskchip)
		chip->irq_mask(d);

	if (cpumask_any_and(affinity, cpu_online_mask) >= nr_cpu_ids) {
		/* A managed line keeps its CPUs: it waits for one to return. */
		if (irqd_affinity_is_managed(d)) {
			irqd_set(d, IRQD_MANAGED_SHUTDOWN);
			irq_shutdown_and_deactivate(desc);
			return false;
		}
		affinity = cpu_online_mask;
		brokeaff = true;
	}

	int err = irq_do_set_affinity(d, affinity, false);
	if (err) {
		if (__ratelimit(&migrate_rs))
			pr_warn("IRQ%u: set affinity failed(%d).\n", d->irq, err);
		brokeaff = false;
	}

	if (maskchip)
		chip->irq_unmask(d);
	return brokeaff;
}

/* On the outgoing CPU, interrupts off. */
extern "C" void irq_migrate_all_off_this_cpu(void)
{
	for (unsigned int irq = irq_get_next_irq(0); irq < (unsigned int)nr_irqs;
	     irq = irq_get_next_irq(irq + 1)) {
		struct irq_desc *desc = irq_to_desc(irq);
		bool affinity_broken;

		if (!desc)
			continue;
		raw_spin_lock(&desc->lock);
		affinity_broken = migrate_one_irq(desc);
		raw_spin_unlock(&desc->lock);

		if (affinity_broken && __ratelimit(&migrate_rs))
			pr_warn("IRQ %u: no longer affine to CPU%u\n", irq, smp_processor_id());
	}
}

static void irq_restore_affinity_of_irq(struct irq_desc *desc, unsigned int cpu)
{
	struct irq_data *data = irq_desc_get_irq_data(desc);
	const struct cpumask *affinity = irq_data_get_affinity_mask(data);

	if (!irqd_affinity_is_managed(data) || !desc->action || !data->chip ||
	    !cpumask_test_cpu((int)cpu, affinity))
		return;

	if (irqd_is_set(data, IRQD_MANAGED_SHUTDOWN)) {
		irq_startup(desc, true, false);
		return;
	}
	/* The line may use the returning CPU again. */
	if (!irqd_is_set(data, IRQD_SINGLE_TARGET))
		irq_set_affinity_locked(data, affinity, false);
}

/* The CPU-online step "irq/affinity:online". */
extern "C" int irq_affinity_online_cpu(unsigned int cpu)
{
	irq_lock_sparse();
	for (unsigned int irq = irq_get_next_irq(0); irq < (unsigned int)nr_irqs;
	     irq = irq_get_next_irq(irq + 1)) {
		struct irq_desc *desc = irq_to_desc(irq);

		if (!desc)
			continue;
		scoped_guard<raw_spinlock_t, irqsave> g(&desc->lock);
		irq_restore_affinity_of_irq(desc, cpu);
	}
	irq_unlock_sparse();
	return 0;
}
