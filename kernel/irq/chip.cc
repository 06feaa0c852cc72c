/* Flow handlers and chip-level control of interrupt lines.
 *
 * A flow handler runs in hard-interrupt context with interrupts off, takes
 * the descriptor's raw lock (the per-CPU ones excepted), speaks to the
 * controller in the order the trigger type needs, and runs the handler
 * chain.  Nearly every primary handler only wakes a thread here; oneshot
 * lines stay masked until the last thread of the event has finished.
 *
 * The line state steps below (startup, shutdown, enable, disable, mask,
 * trigger) are called with the descriptor lock held. */

#include <trace/events/irq.h>
#include <tarel/bug.h>
#include <tarel/kernel.h>
#include <tarel/cpumask.h>
#include <tarel/errno.h>
#include <tarel/export.h>
#include <tarel/irqflags.h>
#include <tarel/printk.h>
#include <tarel/msi.h>
#include <tarel/smp.h>

#include "internals.h"

extern "C" {

/* ---- Line set-up ---- */

int irq_set_chip(unsigned int irq, struct irq_chip *chip)
{
	unsigned long flags;
	struct irq_desc *desc = irq_get_desc_lock(irq, &flags, 0);

	if (!desc)
		return -EINVAL;
	desc->irq_data.chip = chip ? chip : &no_irq_chip;
	irq_put_desc_unlock(desc, flags);
	return 0;
}
EXPORT_SYMBOL(irq_set_chip);

int irq_set_irq_type(unsigned int irq, unsigned int type)
{
	unsigned long flags;
	struct irq_desc *desc = irq_get_desc_buslock(irq, &flags, IRQ_GET_DESC_CHECK_GLOBAL);
	int ret;

	if (!desc)
		return -EINVAL;
	ret = __irq_set_trigger(desc, type);
	irq_put_desc_busunlock(desc, flags);
	return ret;
}
EXPORT_SYMBOL(irq_set_irq_type);

int irq_set_handler_data(unsigned int irq, void *data)
{
	unsigned long flags;
	struct irq_desc *desc = irq_get_desc_lock(irq, &flags, 0);

	if (!desc)
		return -EINVAL;
	desc->irq_common_data.handler_data = data;
	irq_put_desc_unlock(desc, flags);
	return 0;
}
EXPORT_SYMBOL(irq_set_handler_data);

int irq_set_chip_data(unsigned int irq, void *data)
{
	unsigned long flags;
	struct irq_desc *desc = irq_get_desc_lock(irq, &flags, 0);

	if (!desc)
		return -EINVAL;
	desc->irq_data.chip_data = data;
	irq_put_desc_unlock(desc, flags);
	return 0;
}
EXPORT_SYMBOL(irq_set_chip_data);

int irq_set_msi_desc_off(unsigned int irq_base, unsigned int irq_offset, struct msi_desc *entry)
{
	unsigned long flags;
	struct irq_desc *desc =
		irq_get_desc_lock(irq_base + irq_offset, &flags, IRQ_GET_DESC_CHECK_GLOBAL);

	if (!desc)
		return -EINVAL;
	desc->irq_common_data.msi_desc = entry;
	if (entry && !irq_offset)
		entry->irq = irq_base;
	irq_put_desc_unlock(desc, flags);
	return 0;
}

int irq_set_msi_desc(unsigned int irq, struct msi_desc *entry)
{
	return irq_set_msi_desc_off(irq, 0, entry);
}

struct irq_data *irq_get_irq_data(unsigned int irq)
{
	struct irq_desc *desc = irq_to_desc(irq);

	return desc ? &desc->irq_data : nullptr;
}
EXPORT_SYMBOL_GPL(irq_get_irq_data);

/* ---- Masking steps ---- */

void mask_irq(struct irq_desc *desc)
{
	struct irq_chip *chip = desc->irq_data.chip;

	if (irqd_irq_masked(&desc->irq_data))
		return;
	if (chip->irq_mask) {
		chip->irq_mask(&desc->irq_data);
		irq_state_set_masked(desc);
	}
}

void unmask_irq(struct irq_desc *desc)
{
	struct irq_chip *chip = desc->irq_data.chip;

	if (!irqd_irq_masked(&desc->irq_data))
		return;
	if (chip->irq_unmask) {
		chip->irq_unmask(&desc->irq_data);
		irqd_clear(&desc->irq_data, IRQD_IRQ_MASKED);
	}
}

void unmask_threaded_irq(struct irq_desc *desc)
{
	struct irq_chip *chip = desc->irq_data.chip;

	if (chip->flags & IRQCHIP_EOI_THREADED)
		chip->irq_eoi(&desc->irq_data);
	unmask_irq(desc);
}

static void mask_ack_irq(struct irq_desc *desc)
{
	struct irq_chip *chip = desc->irq_data.chip;

	if (chip->irq_mask_ack) {
		chip->irq_mask_ack(&desc->irq_data);
		irq_state_set_masked(desc);
	} else {
		mask_irq(desc);
		if (chip->irq_ack)
			chip->irq_ack(&desc->irq_data);
	}
}

/* ---- Line state steps ---- */

int __irq_startup(struct irq_desc *desc)
{
	struct irq_data *d = &desc->irq_data;
	struct irq_chip *chip = d->chip;
	int ret = 0;

	WARN_ON_ONCE(!irqd_is_activated(d));
	if (chip->irq_startup) {
		ret = (int)chip->irq_startup(d);
		irqd_clear(d, IRQD_IRQ_DISABLED | IRQD_IRQ_MASKED);
	} else {
		irq_enable(desc);
	}
	irqd_set(d, IRQD_IRQ_STARTED);
	return ret;
}

/* A managed line starts only when a processor of its mask is online; the
 * hot-plug code starts it later otherwise. */
static bool managed_startup(struct irq_desc *desc, bool force)
{
	struct irq_data *d = &desc->irq_data;
	const struct cpumask *aff = irq_data_get_affinity_mask(d);

	irqd_clear(d, IRQD_MANAGED_SHUTDOWN);
	if (!cpumask_intersects(aff, cpu_online_mask) || WARN_ON(irq_domain_activate_irq(d, false))) {
		WARN_ON_ONCE(force);
		irqd_set(d, IRQD_MANAGED_SHUTDOWN);
		return false;
	}
	irq_do_set_affinity(d, aff, false);
	return true;
}

int irq_startup(struct irq_desc *desc, bool resend, bool force)
{
	struct irq_data *d = &desc->irq_data;
	int ret = 0;

	desc->depth = 0;
	if (irqd_is_started(d)) {
		irq_enable(desc);
	} else if (irqd_affinity_is_managed(d)) {
		if (!managed_startup(desc, force))
			return 0;
		ret = __irq_startup(desc);
	} else if (d->chip->flags & IRQCHIP_AFFINITY_PRE_STARTUP) {
		irq_setup_affinity(desc);
		ret = __irq_startup(desc);
	} else {
		ret = __irq_startup(desc);
		irq_setup_affinity(desc);
	}
	if (resend)
		check_irq_resend(desc);
	return ret;
}

int irq_activate(struct irq_desc *desc)
{
	struct irq_data *d = &desc->irq_data;

	if (irqd_affinity_is_managed(d))
		return 0;
	return irq_domain_activate_irq(d, false);
}

int irq_activate_and_startup(struct irq_desc *desc, bool resend)
{
	if (WARN_ON(irq_activate(desc)))
		return 0;
	return irq_startup(desc, resend, true);
}

void irq_shutdown(struct irq_desc *desc)
{
	struct irq_data *d = &desc->irq_data;

	if (!irqd_is_started(d))
		return;
	desc->depth = 1;
	if (d->chip->irq_shutdown) {
		d->chip->irq_shutdown(d);
		irqd_set(d, IRQD_IRQ_DISABLED | IRQD_IRQ_MASKED);
	} else {
		__irq_disable(desc, true);
	}
	irqd_clear(d, IRQD_IRQ_STARTED);
}

void irq_shutdown_and_deactivate(struct irq_desc *desc)
{
	irq_shutdown(desc);
	irq_domain_deactivate_irq(&desc->irq_data);
}

void irq_enable(struct irq_desc *desc)
{
	struct irq_data *d = &desc->irq_data;

	if (!irqd_irq_disabled(d)) {
		unmask_irq(desc);
		return;
	}
	irqd_clear(d, IRQD_IRQ_DISABLED);
	if (d->chip->irq_enable) {
		d->chip->irq_enable(d);
		irqd_clear(d, IRQD_IRQ_MASKED);
	} else {
		unmask_irq(desc);
	}
}

void __irq_disable(struct irq_desc *desc, bool mask)
{
	struct irq_data *d = &desc->irq_data;

	if (irqd_irq_disabled(d)) {
		if (mask)
			mask_irq(desc);
		return;
	}
	irq_state_set_disabled(desc);
	if (d->chip->irq_disable) {
		d->chip->irq_disable(d);
		irq_state_set_masked(desc);
	} else if (mask) {
		mask_irq(desc);
	}
}

/* Lazy by default: the line stays unmasked until an event arrives, and
 * the flow handler masks it then. */
void irq_disable(struct irq_desc *desc)
{
	__irq_disable(desc, irq_settings_has(desc, IRQ_DISABLE_UNLAZY));
}

void irq_percpu_enable(struct irq_desc *desc, unsigned int cpu)
{
	struct irq_chip *chip = desc->irq_data.chip;

	if (chip->irq_enable)
		chip->irq_enable(&desc->irq_data);
	else
		chip->irq_unmask(&desc->irq_data);
	cpumask_set_cpu(cpu, desc->percpu_enabled);
}

void irq_percpu_disable(struct irq_desc *desc, unsigned int cpu)
{
	struct irq_chip *chip = desc->irq_data.chip;

	if (chip->irq_disable)
		chip->irq_disable(&desc->irq_data);
	else
		chip->irq_mask(&desc->irq_data);
	cpumask_clear_cpu(cpu, desc->percpu_enabled);
}

int __irq_set_trigger(struct irq_desc *desc, unsigned long flags)
{
	struct irq_data *d = &desc->irq_data;
	struct irq_chip *chip = d->chip;
	bool unmask = false;
	int ret;

	if (!chip || !chip->irq_set_type) {
		pr_debug("genirq: No set_type function for IRQ %d (%s)\n", (int)d->irq,
			 chip && chip->name ? chip->name : "unknown");
		return 0;
	}

	if (chip->flags & IRQCHIP_SET_TYPE_MASKED) {
		if (!irqd_irq_masked(d))
			mask_irq(desc);
		if (!irqd_irq_disabled(d))
			unmask = true;
	}

	flags &= IRQ_TYPE_SENSE_MASK;
	ret = chip->irq_set_type(d, (unsigned int)flags);

	switch (ret) {
	case IRQ_SET_MASK_OK:
	case IRQ_SET_MASK_OK_DONE:
		irqd_clear(d, IRQD_TRIGGER_MASK);
		irqd_set(d, (unsigned int)flags);
		fallthrough;
	case IRQ_SET_MASK_OK_NOCOPY:
		flags = irqd_get_trigger_type(d);
		irq_settings_set_trigger_mask(desc, (unsigned int)flags);
		irqd_clear(d, IRQD_LEVEL);
		irq_settings_clr(desc, IRQ_LEVEL);
		if (flags & IRQ_TYPE_LEVEL_MASK) {
			irq_settings_set(desc, IRQ_LEVEL);
			irqd_set(d, IRQD_LEVEL);
		}
		ret = 0;
		break;
	default:
		pr_err("genirq: Setting trigger mode %lu for irq %u failed (%pF)\n", flags, d->irq,
		       chip->irq_set_type);
	}

	/* Also after a refused type: the line must not stay masked for good. */
	if (unmask)
		unmask_irq(desc);
	return ret;
}

/* ---- Flow handlers ---- */

bool irq_may_run(struct irq_desc *desc)
{
	unsigned int mask = IRQD_IRQ_INPROGRESS | IRQD_WAKEUP_ARMED;

	if (!irqd_is_set(&desc->irq_data, mask))
		return true;
	if (irq_pm_check_wakeup(desc))
		return false;
	if (!(desc->istate & IRQS_POLL_INPROGRESS))
		return false;
	return irq_wait_for_poll(desc);
}

/* An event the line cannot take now: no handler, or disabled. */
static bool irq_refused(struct irq_desc *desc)
{
	return !desc->action || irqd_irq_disabled(&desc->irq_data);
}

void handle_simple_irq(struct irq_desc *desc)
{
	raw_spin_lock(&desc->lock);
	if (!irq_may_run(desc))
		goto out_unlock;
	desc->istate &= ~(IRQS_REPLAY | IRQS_WAITING);
	if (unlikely(irq_refused(desc))) {
		desc->istate |= IRQS_PENDING;
		goto out_unlock;
	}
	kstat_incr_irqs_this_cpu(desc);
	handle_irq_event(desc);
out_unlock:
	raw_spin_unlock(&desc->lock);
}
EXPORT_SYMBOL_GPL(handle_simple_irq);

void handle_untracked_irq(struct irq_desc *desc)
{
	raw_spin_lock(&desc->lock);
	if (!irq_may_run(desc))
		goto out_unlock;
	desc->istate &= ~(IRQS_REPLAY | IRQS_WAITING);
	if (unlikely(irq_refused(desc))) {
		desc->istate |= IRQS_PENDING;
		goto out_unlock;
	}
	desc->istate &= ~IRQS_PENDING;
	irqd_set(&desc->irq_data, IRQD_IRQ_INPROGRESS);
	raw_spin_unlock(&desc->lock);

	__handle_irq_event_percpu(desc);

	raw_spin_lock(&desc->lock);
	irqd_clear(&desc->irq_data, IRQD_IRQ_INPROGRESS);
out_unlock:
	raw_spin_unlock(&desc->lock);
}
EXPORT_SYMBOL_GPL(handle_untracked_irq);

/* A level line stays masked while a oneshot thread of the event runs. */
static void cond_unmask_irq(struct irq_desc *desc)
{
	if (!irqd_irq_disabled(&desc->irq_data) && irqd_irq_masked(&desc->irq_data) &&
	    !desc->threads_oneshot)
		unmask_irq(desc);
}

void handle_level_irq(struct irq_desc *desc)
{
	raw_spin_lock(&desc->lock);
	mask_ack_irq(desc);
	if (!irq_may_run(desc))
		goto out_unlock;
	desc->istate &= ~(IRQS_REPLAY | IRQS_WAITING);
	if (unlikely(irq_refused(desc))) {
		desc->istate |= IRQS_PENDING;
		goto out_unlock;
	}
	kstat_incr_irqs_this_cpu(desc);
	handle_irq_event(desc);
	cond_unmask_irq(desc);
out_unlock:
	raw_spin_unlock(&desc->lock);
}
EXPORT_SYMBOL_GPL(handle_level_irq);

static void cond_unmask_eoi_irq(struct irq_desc *desc, struct irq_chip *chip)
{
	if (!(desc->istate & IRQS_ONESHOT)) {
		chip->irq_eoi(&desc->irq_data);
		return;
	}
	if (!irqd_irq_disabled(&desc->irq_data) && irqd_irq_masked(&desc->irq_data) &&
	    !desc->threads_oneshot) {
		chip->irq_eoi(&desc->irq_data);
		unmask_irq(desc);
	} else if (!(chip->flags & IRQCHIP_EOI_THREADED)) {
		chip->irq_eoi(&desc->irq_data);
	}
}

void handle_fasteoi_irq(struct irq_desc *desc)
{
	struct irq_chip *chip = desc->irq_data.chip;

	raw_spin_lock(&desc->lock);
	if (!irq_may_run(desc))
		goto out;
	desc->istate &= ~(IRQS_REPLAY | IRQS_WAITING);
	if (unlikely(irq_refused(desc))) {
		desc->istate |= IRQS_PENDING;
		mask_irq(desc);
		goto out;
	}
	kstat_incr_irqs_this_cpu(desc);
	if (desc->istate & IRQS_ONESHOT)
		mask_irq(desc);
	handle_irq_event(desc);
	cond_unmask_eoi_irq(desc, chip);
	raw_spin_unlock(&desc->lock);
	return;
out:
	if (!(chip->flags & IRQCHIP_EOI_IF_HANDLED))
		chip->irq_eoi(&desc->irq_data);
	raw_spin_unlock(&desc->lock);
}
EXPORT_SYMBOL_GPL(handle_fasteoi_irq);

/* An event that arrives while the chain runs (here or on another
 * processor) is recorded as pending and the running chain loops once
 * more, so no edge is lost. */
void handle_edge_irq(struct irq_desc *desc)
{
	raw_spin_lock(&desc->lock);
	desc->istate &= ~(IRQS_REPLAY | IRQS_WAITING);

	if (!irq_may_run(desc) || irq_refused(desc)) {
		desc->istate |= IRQS_PENDING;
		mask_ack_irq(desc);
		goto out_unlock;
	}
	kstat_incr_irqs_this_cpu(desc);
	desc->irq_data.chip->irq_ack(&desc->irq_data);

	do {
		if (unlikely(!desc->action)) {
			mask_irq(desc);
			goto out_unlock;
		}
		/* The line was masked when the other event arrived: the
		 * chain runs again for it, so the line may fire again. */
		if (unlikely(desc->istate & IRQS_PENDING)) {
			if (!irqd_irq_disabled(&desc->irq_data) && irqd_irq_masked(&desc->irq_data))
				unmask_irq(desc);
		}
		handle_irq_event(desc);
	} while ((desc->istate & IRQS_PENDING) && !irqd_irq_disabled(&desc->irq_data));

out_unlock:
	raw_spin_unlock(&desc->lock);
}
EXPORT_SYMBOL(handle_edge_irq);

/* Per-CPU lines: no lock, each processor touches only its own state. */
void handle_percpu_irq(struct irq_desc *desc)
{
	struct irq_chip *chip = desc->irq_data.chip;

	__kstat_incr_irqs_this_cpu(desc);
	if (chip->irq_ack)
		chip->irq_ack(&desc->irq_data);
	handle_irq_event_percpu(desc);
	if (chip->irq_eoi)
		chip->irq_eoi(&desc->irq_data);
}

void handle_percpu_devid_irq(struct irq_desc *desc)
{
	struct irq_chip *chip = desc->irq_data.chip;
	struct irqaction *action = desc->action;
	unsigned int irq = irq_desc_get_irq(desc);

	__kstat_incr_irqs_this_cpu(desc);
	if (chip->irq_ack)
		chip->irq_ack(&desc->irq_data);

	if (likely(action)) {
		irqreturn_t res;

		trace_irq_handler_entry((int)irq, action);
		res = action->handler((int)irq, raw_cpu_ptr((char *)action->percpu_dev_id));
		trace_irq_handler_exit((int)irq, action, res);
	} else {
		unsigned int cpu = smp_processor_id();
		bool enabled = cpumask_test_cpu((int)cpu, desc->percpu_enabled);

		if (enabled)
			irq_percpu_disable(desc, cpu);
		pr_err_once("Spurious%s percpu IRQ%u on CPU%u\n", enabled ? " and unmasked" : "",
			    irq, cpu);
	}

	if (chip->irq_eoi)
		chip->irq_eoi(&desc->irq_data);
}

/* Called by a parent's handler thread for a child line; the child's
 * thread functions may sleep. */
void handle_nested_irq(unsigned int irq)
{
	struct irq_desc *desc = irq_to_desc(irq);
	irqreturn_t action_ret = IRQ_NONE;

	raw_spin_lock_irq(&desc->lock);
	desc->istate &= ~(IRQS_REPLAY | IRQS_WAITING);
	if (unlikely(irq_refused(desc))) {
		desc->istate |= IRQS_PENDING;
		goto out_unlock;
	}
	kstat_incr_irqs_this_cpu(desc);
	irqd_set(&desc->irq_data, IRQD_IRQ_INPROGRESS);
	raw_spin_unlock_irq(&desc->lock);

	for (struct irqaction *action = desc->action; action; action = action->next)
		action_ret = (irqreturn_t)(action_ret | action->thread_fn((int)action->irq,
									 action->dev_id));
	if (!noirqdebug)
		note_interrupt(desc, action_ret);

	raw_spin_lock_irq(&desc->lock);
	irqd_clear(&desc->irq_data, IRQD_IRQ_INPROGRESS);
out_unlock:
	raw_spin_unlock_irq(&desc->lock);
}
EXPORT_SYMBOL_GPL(handle_nested_irq);

/* ---- Installing a flow handler ---- */

static void __irq_do_set_handler(struct irq_desc *desc, irq_flow_handler_t handle,
				 int is_chained, const char *name)
{
	if (!handle) {
		handle = handle_bad_irq;
	} else {
		struct irq_data *irq_data = &desc->irq_data;

		/* The outermost level with a real controller handles it. */
		while (irq_data) {
			if (irq_data->chip != &no_irq_chip)
				break;
			if (WARN_ON(is_chained))
				return;
			irq_data = irq_data->parent_data;
		}
		if (WARN_ON(!irq_data || irq_data->chip == &no_irq_chip))
			return;
	}

	if (handle == handle_bad_irq) {
		if (desc->irq_data.chip != &no_irq_chip)
			mask_ack_irq(desc);
		irq_state_set_disabled(desc);
		if (is_chained)
			desc->action = nullptr;
		desc->depth = 1;
	}
	desc->handle_irq = handle;
	desc->name = name;

	if (handle != handle_bad_irq && is_chained) {
		unsigned int type = irqd_get_trigger_type(&desc->irq_data);

		/* The chip's set_type may install another flow handler. */
		if (type != IRQ_TYPE_NONE) {
			__irq_set_trigger(desc, type);
			desc->handle_irq = handle;
		}
		irq_settings_set(desc, IRQ_NOPROBE | IRQ_NOREQUEST | IRQ_NOTHREAD);
		desc->action = &chained_action;
		irq_activate_and_startup(desc, true);
	}
}

void __irq_set_handler(unsigned int irq, irq_flow_handler_t handle, int is_chained,
		       const char *name)
{
	unsigned long flags;
	struct irq_desc *desc = irq_get_desc_buslock(irq, &flags, 0);

	if (!desc)
		return;
	__irq_do_set_handler(desc, handle, is_chained, name);
	irq_put_desc_busunlock(desc, flags);
}
EXPORT_SYMBOL_GPL(__irq_set_handler);

void irq_set_chained_handler_and_data(unsigned int irq, irq_flow_handler_t handle, void *data)
{
	unsigned long flags;
	struct irq_desc *desc = irq_get_desc_buslock(irq, &flags, 0);

	if (!desc)
		return;
	desc->irq_common_data.handler_data = data;
	__irq_do_set_handler(desc, handle, 1, nullptr);
	irq_put_desc_busunlock(desc, flags);
}
EXPORT_SYMBOL_GPL(irq_set_chained_handler_and_data);

void irq_set_chip_and_handler_name(unsigned int irq, struct irq_chip *chip,
				   irq_flow_handler_t handle, const char *name)
{
	irq_set_chip(irq, chip);
	__irq_set_handler(irq, handle, 0, name);
}
EXPORT_SYMBOL_GPL(irq_set_chip_and_handler_name);

void irq_modify_status(unsigned int irq, unsigned long clr, unsigned long set)
{
	unsigned long flags;
	struct irq_desc *desc = irq_get_desc_lock(irq, &flags, 0);
	struct irq_data *d;
	unsigned int trigger, tmp;

	if (!desc)
		return;
	d = &desc->irq_data;

	/* Enabled already: the flag only takes effect at the next request. */
	WARN_ON_ONCE(!desc->depth && (set & IRQ_NOAUTOEN));

	desc->status_use_accessors &= ~(unsigned int)(clr & _IRQF_MODIFY_MASK);
	desc->status_use_accessors |= (unsigned int)(set & _IRQF_MODIFY_MASK);

	trigger = irqd_get_trigger_type(d);
	irqd_clear(d, IRQD_NO_BALANCING | IRQD_PER_CPU | IRQD_TRIGGER_MASK | IRQD_LEVEL |
			      IRQD_MOVE_PCNTXT);
	if (irq_settings_has(desc, IRQ_NO_BALANCING))
		irqd_set(d, IRQD_NO_BALANCING);
	if (irq_settings_has(desc, IRQ_PER_CPU))
		irqd_set(d, IRQD_PER_CPU);
	if (irq_settings_has(desc, IRQ_MOVE_PCNTXT))
		irqd_set(d, IRQD_MOVE_PCNTXT);
	if (irq_settings_is_level(desc))
		irqd_set(d, IRQD_LEVEL);
	tmp = irq_settings_get_trigger_mask(desc);
	if (tmp != IRQ_TYPE_NONE)
		trigger = tmp;
	irqd_set(d, trigger);

	irq_put_desc_unlock(desc, flags);
}
EXPORT_SYMBOL_GPL(irq_modify_status);

/* ---- Processor hot-plug ---- */

static void irq_cpu_onoffline(bool online)
{
	for (unsigned int irq = irq_get_next_irq(0); irq < (unsigned int)nr_irqs;
	     irq = irq_get_next_irq(irq + 1)) {
		struct irq_desc *desc = irq_to_desc(irq);
		unsigned long flags;

		if (!desc)
			continue;
		raw_spin_lock_irqsave(&desc->lock, flags);
		struct irq_chip *chip = desc->irq_data.chip;
		void (*op)(struct irq_data *) =
			chip ? (online ? chip->irq_cpu_online : chip->irq_cpu_offline) : nullptr;
		if (op && (!(chip->flags & IRQCHIP_ONOFFLINE_ENABLED) ||
			   !irqd_irq_disabled(&desc->irq_data)))
			op(&desc->irq_data);
		raw_spin_unlock_irqrestore(&desc->lock, flags);
	}
}

void irq_cpu_online(void)
{
	irq_cpu_onoffline(true);
}

void irq_cpu_offline(void)
{
	irq_cpu_onoffline(false);
}

/* ---- Hierarchy: forwarding to the parent level ---- */

void irq_chip_enable_parent(struct irq_data *data)
{
	data = data->parent_data;
	if (data->chip->irq_enable)
		data->chip->irq_enable(data);
	else
		data->chip->irq_unmask(data);
}

void irq_chip_disable_parent(struct irq_data *data)
{
	data = data->parent_data;
	if (data->chip->irq_disable)
		data->chip->irq_disable(data);
	else
		data->chip->irq_mask(data);
}

void irq_chip_ack_parent(struct irq_data *data)
{
	data = data->parent_data;
	data->chip->irq_ack(data);
}

void irq_chip_mask_parent(struct irq_data *data)
{
	data = data->parent_data;
	data->chip->irq_mask(data);
}

void irq_chip_unmask_parent(struct irq_data *data)
{
	data = data->parent_data;
	data->chip->irq_unmask(data);
}

void irq_chip_eoi_parent(struct irq_data *data)
{
	data = data->parent_data;
	data->chip->irq_eoi(data);
}

int irq_chip_set_affinity_parent(struct irq_data *data, const struct cpumask *dest, bool force)
{
	data = data->parent_data;
	return data->chip->irq_set_affinity ? data->chip->irq_set_affinity(data, dest, force)
					    : -ENOSYS;
}

int irq_chip_set_type_parent(struct irq_data *data, unsigned int type)
{
	data = data->parent_data;
	return data->chip->irq_set_type ? data->chip->irq_set_type(data, type) : -ENOSYS;
}

int irq_chip_set_vcpu_affinity_parent(struct irq_data *data, void *vcpu_info)
{
	data = data->parent_data;
	return data->chip->irq_set_vcpu_affinity ? data->chip->irq_set_vcpu_affinity(data, vcpu_info)
						 : -ENOSYS;
}

int irq_chip_set_wake_parent(struct irq_data *data, unsigned int on)
{
	data = data->parent_data;
	if (data->chip->flags & IRQCHIP_SKIP_SET_WAKE)
		return 0;
	return data->chip->irq_set_wake ? data->chip->irq_set_wake(data, on) : -ENOSYS;
}

int irq_chip_retrigger_hierarchy(struct irq_data *data)
{
	for (data = data->parent_data; data; data = data->parent_data)
		if (data->chip && data->chip->irq_retrigger)
			return data->chip->irq_retrigger(data);
	return 0;
}

int irq_chip_compose_msi_msg(struct irq_data *data, struct msi_msg *msg)
{
	struct irq_data *pos = nullptr;

	for (; data; data = data->parent_data)
		if (data->chip && data->chip->irq_compose_msi_msg)
			pos = data;
	if (!pos)
		return -ENOSYS;
	pos->chip->irq_compose_msi_msg(pos, msg);
	return 0;
}

/* Temporary: runtime power management of a controller's device comes with
 * the device model; no chip has a parent device until then. */
int irq_chip_pm_get(struct irq_data *data)
{
	return 0;
}

int irq_chip_pm_put(struct irq_data *data)
{
	return 0;
}

} /* extern "C" */
