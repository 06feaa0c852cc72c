/* Affinity changes that wait for a line's next interrupt.
 *
 * Some controllers can only be reprogrammed while the line is masked and
 * an event is being handled: a change for them is left pending
 * (IRQD_SETAFFINITY_PENDING with pending_mask) and carried out here, from
 * the acknowledgement of the next event, under the descriptor lock. */

#include <tarel/bug.h>
#include <tarel/cpumask.h>
#include <tarel/interrupt.h>
#include <tarel/irq.h>
#include <tarel/irqdesc.h>
#include <tarel/printk.h>

#include "internals.h"

extern "C" {

/* Whether a usable move is still pending; drops one whose CPUs all went
 * offline, and clears the mark when force_clear. */
bool irq_fixup_move_pending(struct irq_desc *desc, bool force_clear)
{
	struct irq_data *data = irq_desc_get_irq_data(desc);

	if (!irqd_is_set(data, IRQD_SETAFFINITY_PENDING))
		return false;
	if (!cpumask_intersects(desc->pending_mask, cpu_online_mask)) {
		irqd_clear(data, IRQD_SETAFFINITY_PENDING);
		return false;
	}
	if (force_clear)
		irqd_clear(data, IRQD_SETAFFINITY_PENDING);
	return true;
}

/* Descriptor lock held, line masked by the caller. */
void irq_move_masked_irq(struct irq_data *idata)
{
	struct irq_desc *desc = irq_to_desc(idata->irq);
	struct irq_data *data = &desc->irq_data;
	struct irq_chip *chip = data->chip;

	if (!irqd_is_set(data, IRQD_SETAFFINITY_PENDING))
		return;
	irqd_clear(data, IRQD_SETAFFINITY_PENDING);

	if (WARN_ON(irqd_is_set(data, IRQD_PER_CPU)))
		return;
	if (cpumask_empty(desc->pending_mask) || !chip || !chip->irq_set_affinity)
		return;

	if (cpumask_intersects(desc->pending_mask, cpu_online_mask)) {
		int ret = irq_do_set_affinity(data, desc->pending_mask, false);

		/* Still busy: try again at the next event. */
		if (ret == -EBUSY) {
			irqd_set(data, IRQD_SETAFFINITY_PENDING);
			return;
		}
	}
	cpumask_clear(desc->pending_mask);
}

void __irq_move_irq(struct irq_data *idata)
{
	/* The outermost level carries the line's state. */
	struct irq_data *data = irq_get_irq_data(idata->irq);

	if (!data || irqd_irq_disabled(data))
		return;

	bool masked = irqd_irq_masked(data);
	if (!masked && idata->chip->irq_mask)
		idata->chip->irq_mask(idata);
	irq_move_masked_irq(idata);
	if (!masked && idata->chip->irq_unmask)
		idata->chip->irq_unmask(idata);
}

/* From a chip's acknowledgement. */
void irq_move_irq(struct irq_data *data)
{
	if (irqd_is_set(data, IRQD_SETAFFINITY_PENDING))
		__irq_move_irq(data);
}

} /* extern "C" */
