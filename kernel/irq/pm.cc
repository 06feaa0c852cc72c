/* Suspend accounting of a line's actions and the wake-up check of the flow
 * handlers.  Called under the descriptor lock. */

#include <tarel/bug.h>
#include <tarel/suspend.h>

#include "internals.h"

extern "C" {

bool irq_pm_check_wakeup(struct irq_desc *desc)
{
	if (!irqd_is_set(&desc->irq_data, IRQD_WAKEUP_ARMED))
		return false;
	irqd_clear(&desc->irq_data, IRQD_WAKEUP_ARMED);
	desc->istate |= IRQS_SUSPENDED | IRQS_PENDING;
	desc->depth++;
	irq_disable(desc);
	pm_system_irq_wakeup(irq_desc_get_irq(desc));
	return true;
}

/* All actions of a line must agree on forced resume; the no-suspend users
 * may share only with actions that cope with a conditional suspend. */
void irq_pm_install_action(struct irq_desc *desc, struct irqaction *action)
{
	desc->nr_actions++;
	if (action->flags & IRQR_FORCE_RESUME)
		desc->force_resume_depth++;
	WARN_ON_ONCE(desc->force_resume_depth && desc->force_resume_depth != desc->nr_actions);

	if (action->flags & IRQR_NO_SUSPEND)
		desc->no_suspend_depth++;
	else if (action->flags & IRQR_COND_SUSPEND)
		desc->cond_suspend_depth++;
	WARN_ON_ONCE(desc->no_suspend_depth &&
		     (desc->no_suspend_depth + desc->cond_suspend_depth) != desc->nr_actions);
}

void irq_pm_remove_action(struct irq_desc *desc, struct irqaction *action)
{
	desc->nr_actions--;
	if (action->flags & IRQR_FORCE_RESUME)
		desc->force_resume_depth--;
	if (action->flags & IRQR_NO_SUSPEND)
		desc->no_suspend_depth--;
	else if (action->flags & IRQR_COND_SUSPEND)
		desc->cond_suspend_depth--;
}

} /* extern "C" */
