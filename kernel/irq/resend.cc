/* Replaying an edge event that arrived while its line was off.  There is
 * no software replay: a controller that cannot retrigger a line loses the
 * event. */

#include "internals.h"

/* Descriptor lock held (irq_startup with resend). */
extern "C" void check_irq_resend(struct irq_desc *desc)
{
	/* A level line asserts again by itself. */
	if (irq_settings_is_level(desc)) {
		desc->istate &= ~IRQS_PENDING;
		return;
	}
	if (desc->istate & IRQS_REPLAY)
		return;
	if (desc->istate & IRQS_PENDING) {
		struct irq_chip *chip = desc->irq_data.chip;

		desc->istate &= ~IRQS_PENDING;
		desc->istate |= IRQS_REPLAY;
		if (chip->irq_retrigger)
			chip->irq_retrigger(&desc->irq_data);
	}
}
