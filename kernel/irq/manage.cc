/* Requesting and freeing interrupt handlers, handler threads, and the
 * enable, disable, wake-up and controller-state operations of lines.
 *
 * Lock order: the descriptor's request_mutex (sleeping), then the chip's
 * bus lock (may sleep), then the descriptor's raw lock with interrupts off.
 * The flow handler walks the action list without the lock only while the
 * line is marked in progress, so removal waits for that mark to go before
 * it frees anything.
 *
 * Every handler that may be threaded is forced into a thread: its primary
 * becomes irq_default_primary_handler, which only wakes the thread
 * "irq/<n>-<name>" (FIFO 50); the line stays masked (oneshot) until every
 * thread of the event has finished. */

#include <tarel/interrupt.h>
#include <tarel/kref.h>
#include <tarel/workqueue.h>
#include <asm/topology.h>
#include <tarel/irq.h>
#include <tarel/bitops.h>
#include <tarel/bug.h>
#include <tarel/cpumask.h>
#include <tarel/errno.h>
#include <tarel/export.h>
#include <tarel/irqflags.h>
#include <tarel/kthread.h>
#include <tarel/module.h>
#include <tarel/printk.h>
#include <tarel/sched.h>
#include <tarel/sched/task.h>
#include <tarel/sched/types.h>
#include <tarel/slab.h>
#include <tarel/smp.h>
#include <tarel/wait.h>

#include "internals.h"
#include "proc.h"

extern "C" {

void chip_bus_lock(struct irq_desc *desc)
{
	struct irq_chip *chip = desc->irq_data.chip;

	if (unlikely(chip->irq_bus_lock))
		chip->irq_bus_lock(&desc->irq_data);
}

void chip_bus_sync_unlock(struct irq_desc *desc)
{
	struct irq_chip *chip = desc->irq_data.chip;

	if (unlikely(chip->irq_bus_sync_unlock))
		chip->irq_bus_sync_unlock(&desc->irq_data);
}

/* ---- Waiting for handlers ---- */

static bool irq_chip_reports_active(struct irq_desc *desc)
{
	bool active = false;

	__irq_get_irqchip_state(&desc->irq_data, IRQCHIP_STATE_ACTIVE, &active);
	return active;
}

void __synchronize_hardirq(struct irq_desc *desc, bool sync_chip)
{
	bool inprogress;

	do {
		unsigned long flags;

		/* A hard handler never sleeps, so this ends. */
		while (irqd_irq_inprogress(&desc->irq_data))
			cpu_relax();

		raw_spin_lock_irqsave(&desc->lock, flags);
		inprogress = irqd_irq_inprogress(&desc->irq_data);
		if (!inprogress && sync_chip)
			inprogress = irq_chip_reports_active(desc);
		raw_spin_unlock_irqrestore(&desc->lock, flags);
	} while (inprogress);
}

bool synchronize_hardirq(unsigned int irq)
{
	struct irq_desc *desc = irq_to_desc(irq);

	if (desc) {
		__synchronize_hardirq(desc, false);
		return !atomic_read(&desc->threads_active);
	}
	return true;
}
EXPORT_SYMBOL(synchronize_hardirq);

/* May sleep; never from the line's own handler. */
void synchronize_irq(unsigned int irq)
{
	struct irq_desc *desc = irq_to_desc(irq);

	if (desc) {
		__synchronize_hardirq(desc, true);
		wait_event(desc->wait_for_threads, !atomic_read(&desc->threads_active));
	}
}
EXPORT_SYMBOL(synchronize_irq);

/* ---- Affinity ---- */

/* The scratch mask of irq_setup_affinity, shared by all lines. */
static DEFINE_RAW_SPINLOCK(mask_lock);
static struct cpumask setup_mask;

static bool irqd_can_balance(struct irq_data *data)
{
	return !irqd_is_set(data, IRQD_PER_CPU | IRQD_NO_BALANCING);
}

static bool irq_can_move_pcntxt(struct irq_data *data)
{
	return irqd_is_set(data, IRQD_MOVE_PCNTXT);
}

static bool irq_move_pending(struct irq_data *data)
{
	return irqd_is_set(data, IRQD_SETAFFINITY_PENDING);
}

static bool __irq_can_set_affinity(struct irq_desc *desc)
{
	if (!desc || !irqd_can_balance(&desc->irq_data) || !desc->irq_data.chip ||
	    !desc->irq_data.chip->irq_set_affinity)
		return false;
	return true;
}

extern "C" {

bool irq_can_set_affinity(unsigned int irq)
{
	return __irq_can_set_affinity(irq_to_desc(irq));
}

bool irq_can_set_affinity_usr(unsigned int irq)
{
	struct irq_desc *desc = irq_to_desc(irq);

	return __irq_can_set_affinity(desc) && !irqd_affinity_is_managed(&desc->irq_data);
}

/* Every threaded handler takes the new affinity the next time it runs. */
void irq_set_thread_affinity(struct irq_desc *desc)
{
	for (struct irqaction *action = desc->action; action; action = action->next)
		if (action->thread)
			set_bit(IRQTF_AFFINITY, &action->thread_flags);
}

/* Descriptor lock held. */
int irq_do_set_affinity(struct irq_data *data, const struct cpumask *mask, bool force)
{
	struct irq_desc *desc = irq_to_desc(data->irq);
	struct irq_chip *chip = data->chip;

	if (!chip || !chip->irq_set_affinity)
		return -EINVAL;

	int ret = chip->irq_set_affinity(data, mask, force);
	switch (ret) {
	case IRQ_SET_MASK_OK:
	case IRQ_SET_MASK_OK_DONE:
		cpumask_copy(irq_data_get_affinity_mask(data), mask);
		fallthrough;
	case IRQ_SET_MASK_OK_NOCOPY:
		if (cpumask_empty(irq_data_get_effective_affinity_mask(data)))
			pr_warn_once("genirq: irq_chip %s did not update eff. affinity mask of irq %u\n",
				     chip->name, data->irq);
		if (desc)
			irq_set_thread_affinity(desc);
		ret = 0;
	}
	return ret;
}

} /* extern "C" */

/* Records the change for the line's next event. */
static void irq_set_move_pending(struct irq_desc *desc, const struct cpumask *mask)
{
	irqd_set(&desc->irq_data, IRQD_SETAFFINITY_PENDING);
	cpumask_copy(desc->pending_mask, mask);
}

static void irq_affinity_notify_release_ref(struct irq_affinity_notify *notify)
{
	kref_put(&notify->kref, notify->release);
}

extern "C" {

/* Descriptor lock held. */
int irq_set_affinity_locked(struct irq_data *data, const struct cpumask *mask, bool force)
{
	struct irq_chip *chip = data->chip;
	struct irq_desc *desc = irq_to_desc(data->irq);
	int ret = 0;

	if (!chip || !chip->irq_set_affinity || !desc)
		return -EINVAL;

	/* The chip takes the mask when the line is activated. */
	if (irqd_is_set(data, IRQD_AFFINITY_ON_ACTIVATE) && !irqd_is_activated(data)) {
		cpumask_copy(irq_data_get_affinity_mask(data), mask);
		cpumask_copy(irq_data_get_effective_affinity_mask(data), mask);
		irqd_set(data, IRQD_AFFINITY_SET);
		return 0;
	}

	if (irq_can_move_pcntxt(data) && !irq_move_pending(data)) {
		ret = irq_do_set_affinity(data, mask, force);
		if (ret == -EBUSY && !force) {
			irq_set_move_pending(desc, mask);
			ret = 0;
		}
	} else {
		irq_set_move_pending(desc, mask);
	}

	if (desc->affinity_notify) {
		kref_get(&desc->affinity_notify->kref);
		if (!schedule_work(&desc->affinity_notify->work))
			irq_affinity_notify_release_ref(desc->affinity_notify);
	}
	irqd_set(data, IRQD_AFFINITY_SET);
	return ret;
}

int __irq_set_affinity(unsigned int irq, const struct cpumask *mask, bool force)
{
	struct irq_desc *desc = irq_to_desc(irq);

	if (!desc)
		return -EINVAL;
	scoped_guard<raw_spinlock_t, irqsave> g(&desc->lock);
	return irq_set_affinity_locked(irq_desc_get_irq_data(desc), mask, force);
}
EXPORT_SYMBOL_GPL(__irq_set_affinity);

int irq_set_affinity_hint(unsigned int irq, const struct cpumask *m)
{
	unsigned long flags;
	struct irq_desc *desc = irq_get_desc_lock(irq, &flags, IRQ_GET_DESC_CHECK_GLOBAL);

	if (!desc)
		return -EINVAL;
	desc->affinity_hint = m;
	irq_put_desc_unlock(desc, flags);
	/* What applying the hint gave is not the caller's concern. */
	if (m)
		(void)__irq_set_affinity(irq, m, false);
	return 0;
}
EXPORT_SYMBOL_GPL(irq_set_affinity_hint);

/* Chooses the start-up affinity of an unmanaged line; descriptor lock
 * held. */
int irq_setup_affinity(struct irq_desc *desc)
{
	struct irq_data *data = irq_desc_get_irq_data(desc);
	int node = (int)data->common->node;

	if (!__irq_can_set_affinity(desc))
		return 0;

	scoped_guard<raw_spinlock_t, irqsave> g(&mask_lock);
	const struct cpumask *set = &irq_default_affinity;
	if (irqd_affinity_is_managed(data) || irqd_is_set(data, IRQD_AFFINITY_SET)) {
		if (cpumask_intersects(irq_data_get_affinity_mask(data), cpu_online_mask))
			set = irq_data_get_affinity_mask(data);
		else
			irqd_clear(data, IRQD_AFFINITY_SET);
	}

	cpumask_and(&setup_mask, cpu_online_mask, set);
	if (cpumask_empty(&setup_mask))
		cpumask_copy(&setup_mask, cpu_online_mask);
	if (node != NUMA_NO_NODE && node >= 0 && (unsigned int)node < nr_node_ids) {
		const struct cpumask *nodemask = cpumask_of_node(node);

		if (cpumask_intersects(&setup_mask, nodemask))
			cpumask_and(&setup_mask, &setup_mask, nodemask);
	}
	return irq_do_set_affinity(data, &setup_mask, false);
}

} /* extern "C" */

/* The notifier's work: the new mask, outside the descriptor lock. */
static void irq_affinity_notify(struct work_struct *work)
{
	struct irq_affinity_notify *notify = container_of(work, struct irq_affinity_notify, work);
	struct irq_desc *desc = irq_to_desc(notify->irq);
	cpumask_var_t cpumask;

	if (!desc || !alloc_cpumask_var(&cpumask, GFP_KERNEL))
		goto out;

	{
		scoped_guard<raw_spinlock_t, irqsave> g(&desc->lock);
		if (irq_move_pending(&desc->irq_data))
			cpumask_copy(cpumask, desc->pending_mask);
		else
			cpumask_copy(cpumask, irq_data_get_affinity_mask(&desc->irq_data));
	}
	notify->notify(notify, cpumask);
	free_cpumask_var(cpumask);
out:
	irq_affinity_notify_release_ref(notify);
}

/* May sleep. */
extern "C" int irq_set_affinity_notifier(unsigned int irq, struct irq_affinity_notify *notify)
{
	struct irq_desc *desc = irq_to_desc(irq);
	struct irq_affinity_notify *old_notify;

	if (!desc || irq_settings_is_per_cpu_devid(desc))
		return -EINVAL;

	if (notify) {
		notify->irq = irq;
		kref_init(&notify->kref);
		INIT_WORK(&notify->work, irq_affinity_notify);
	}

	{
		scoped_guard<raw_spinlock_t, irqsave> g(&desc->lock);
		old_notify = desc->affinity_notify;
		desc->affinity_notify = notify;
	}

	if (old_notify) {
		/* A cancelled pending work drops the reference it held. */
		if (cancel_work_sync(&old_notify->work))
			irq_affinity_notify_release_ref(old_notify);
		irq_affinity_notify_release_ref(old_notify);
	}
	return 0;
}
EXPORT_SYMBOL_GPL(irq_set_affinity_notifier);

/* ---- Handler threads ---- */

static irqreturn_t irq_default_primary_handler(int irq, void *dev_id)
{
	return IRQ_WAKE_THREAD;
}

static irqreturn_t irq_nested_primary_handler(int irq, void *dev_id)
{
	WARN(1, "Primary handler called for nested irq %d\n", irq);
	return IRQ_NONE;
}

static irqreturn_t irq_forced_secondary_handler(int irq, void *dev_id)
{
	WARN(1, "Secondary action handler called for irq %d\n", irq);
	return IRQ_NONE;
}

/* Sleeps until the primary hands the thread work; false when the thread
 * is to stop and has nothing left to run. */
static bool irq_wait_for_interrupt(struct irqaction *action)
{
	for (;;) {
		set_current_state(TASK_INTERRUPTIBLE);
		if (kthread_should_stop()) {
			/* Run the last event before leaving. */
			if (test_and_clear_bit(IRQTF_RUNTHREAD, &action->thread_flags)) {
				__set_current_state(TASK_RUNNING);
				return true;
			}
			__set_current_state(TASK_RUNNING);
			return false;
		}
		if (test_and_clear_bit(IRQTF_RUNTHREAD, &action->thread_flags)) {
			__set_current_state(TASK_RUNNING);
			return true;
		}
		schedule();
	}
}

/* The last thread of an event unmasks a oneshot line.  The hard handler of
 * a new event may be setting bits right now on another processor: wait
 * until the line is no longer in progress before touching the mask. */
static void irq_finalize_oneshot(struct irq_desc *desc, struct irqaction *action)
{
	if (!(desc->istate & IRQS_ONESHOT) || action->handler == irq_forced_secondary_handler)
		return;
again:
	chip_bus_lock(desc);
	raw_spin_lock_irq(&desc->lock);

	if (unlikely(irqd_irq_inprogress(&desc->irq_data))) {
		raw_spin_unlock_irq(&desc->lock);
		chip_bus_sync_unlock(desc);
		cpu_relax();
		goto again;
	}

	/* Woken again meanwhile: the bit belongs to the next run. */
	if (test_bit(IRQTF_RUNTHREAD, &action->thread_flags))
		goto out_unlock;

	desc->threads_oneshot &= ~action->thread_mask;
	if (!desc->threads_oneshot && !irqd_irq_disabled(&desc->irq_data) &&
	    irqd_irq_masked(&desc->irq_data))
		unmask_threaded_irq(desc);

out_unlock:
	raw_spin_unlock_irq(&desc->lock);
	chip_bus_sync_unlock(desc);
}

static void irq_thread_check_affinity(struct irq_desc *desc, struct irqaction *action)
{
	cpumask_var_t mask;

	if (!test_and_clear_bit(IRQTF_AFFINITY, &action->thread_flags))
		return;
	raw_spin_lock_irq(&desc->lock);
	cpumask_copy(mask, irq_data_get_effective_affinity_mask(&desc->irq_data));
	raw_spin_unlock_irq(&desc->lock);
	/* A line nobody placed yet leaves the thread where it is. */
	if (!cpumask_empty(mask))
		set_cpus_allowed_ptr(current, mask);
}

static irqreturn_t irq_thread_fn(struct irq_desc *desc, struct irqaction *action)
{
	irqreturn_t ret = action->thread_fn((int)action->irq, action->dev_id);

	if (ret == IRQ_HANDLED)
		atomic_inc(&desc->threads_handled);
	irq_finalize_oneshot(desc, action);
	return ret;
}

/* A forced thread runs inside a bottom-half section, so soft interrupts
 * its handler raises run here when it leaves. */
static irqreturn_t irq_forced_thread_fn(struct irq_desc *desc, struct irqaction *action)
{
	irqreturn_t ret;

	local_bh_disable();
	ret = irq_thread_fn(desc, action);
	if (irq_settings_has(desc, IRQ_NO_SOFTIRQ_CALL))
		_local_bh_enable();
	else
		local_bh_enable();
	return ret;
}

void wake_threads_waitq(struct irq_desc *desc)
{
	if (atomic_dec_and_test(&desc->threads_active))
		wake_up_all(&desc->wait_for_threads);
}

static void irq_wake_secondary(struct irq_desc *desc, struct irqaction *action)
{
	struct irqaction *secondary = action->secondary;

	if (WARN_ON_ONCE(!secondary))
		return;
	raw_spin_lock_irq(&desc->lock);
	__irq_wake_thread(desc, secondary);
	raw_spin_unlock_irq(&desc->lock);
}

/* Temporary: a handler thread that dies without being stopped should run
 * irq_thread_dtor from an exit hook; exit hooks (task work) come with the
 * process issues, and a thread here only ends through kthread_stop. */
int irq_thread(void *data)
{
	struct irqaction *action = (struct irqaction *)data;
	struct irq_desc *desc = irq_to_desc(action->irq);
	irqreturn_t (*handler_fn)(struct irq_desc *desc, struct irqaction *action);

	set_bit(IRQTF_READY, &action->thread_flags);
	wake_up_all(&desc->wait_for_threads);

	if (test_bit(IRQTF_FORCED_THREAD, &action->thread_flags))
		handler_fn = irq_forced_thread_fn;
	else
		handler_fn = irq_thread_fn;

	irq_thread_check_affinity(desc, action);
	while (irq_wait_for_interrupt(action)) {
		irq_thread_check_affinity(desc, action);
		if (handler_fn(desc, action) == IRQ_WAKE_THREAD)
			irq_wake_secondary(desc, action);
		wake_threads_waitq(desc);
	}
	return 0;
}

int setup_irq_thread(struct irqaction *new_action, unsigned int irq, bool secondary)
{
	struct task_struct *t;
	struct sched_param param = { .sched_priority = 50 };

	if (!secondary) {
		t = kthread_create(irq_thread, new_action, "irq/%d-%s", irq, new_action->name);
	} else {
		t = kthread_create(irq_thread, new_action, "irq/%d-s-%s", irq, new_action->name);
		param.sched_priority -= 1;
	}
	if (IS_ERR(t))
		return (int)PTR_ERR(t);

	(void)sched_setscheduler_nocheck(t, SCHED_FIFO, &param);

	new_action->thread = get_task_struct(t);
	set_bit(IRQTF_AFFINITY, &new_action->thread_flags);
	return 0;
}

void wake_up_and_wait_for_irq_thread_ready(struct irq_desc *desc,
						  struct irqaction *action)
{
	if (!action || !action->thread)
		return;
	wake_up_process(action->thread);
	wait_event(desc->wait_for_threads, test_bit(IRQTF_READY, &action->thread_flags));
}

static void irq_stop_thread(struct irqaction *action)
{
	struct task_struct *t = action ? action->thread : nullptr;

	if (t) {
		kthread_stop(t);
		put_task_struct(t);
		action->thread = nullptr;
	}
}

static int irq_setup_forced_threading(struct irqaction *new_action)
{
	if (new_action->flags & (IRQR_NO_THREAD | IRQR_PERCPU | IRQR_ONESHOT))
		return 0;
	/* Already only a thread with the default primary. */
	if (new_action->handler == irq_default_primary_handler)
		return 0;

	new_action->flags |= IRQR_ONESHOT;

	/* Both halves given: the driver's thread function gets a secondary
	 * action of its own, run after the forced primary. */
	if (new_action->handler && new_action->thread_fn) {
		struct irqaction *secondary =
			(struct irqaction *)kzalloc(sizeof(*secondary), GFP_KERNEL);

		if (!secondary)
			return -ENOMEM;
		secondary->handler = irq_forced_secondary_handler;
		secondary->thread_fn = new_action->thread_fn;
		secondary->dev_id = new_action->dev_id;
		secondary->irq = new_action->irq;
		secondary->name = new_action->name;
		new_action->secondary = secondary;
	}
	set_bit(IRQTF_FORCED_THREAD, &new_action->thread_flags);
	new_action->thread_fn = new_action->handler;
	new_action->handler = irq_default_primary_handler;
	return 0;
}

static int irq_request_resources(struct irq_desc *desc)
{
	struct irq_chip *c = desc->irq_data.chip;

	return c->irq_request_resources ? c->irq_request_resources(&desc->irq_data) : 0;
}

static void irq_release_resources(struct irq_desc *desc)
{
	struct irq_chip *c = desc->irq_data.chip;

	if (c->irq_release_resources)
		c->irq_release_resources(&desc->irq_data);
}

/* ---- Installing an action ---- */

int __setup_irq(unsigned int irq, struct irq_desc *desc, struct irqaction *new_action)
{
	struct irqaction *old, **old_ptr;
	unsigned long flags, thread_mask = 0;
	int ret, nested, shared = 0;

	if (!desc)
		return -EINVAL;
	if (desc->irq_data.chip == &no_irq_chip)
		return -ENOSYS;
	if (!try_module_get(desc->owner))
		return -ENODEV;

	new_action->irq = irq;
	if (!(new_action->flags & IRQR_TRIGGER_MASK))
		new_action->flags |= irqd_get_trigger_type(&desc->irq_data);

	nested = irq_settings_is_nested_thread(desc);
	if (nested) {
		if (!new_action->thread_fn) {
			ret = -EINVAL;
			goto out_mput;
		}
		new_action->handler = irq_nested_primary_handler;
	} else if (irq_settings_can_thread(desc)) {
		ret = irq_setup_forced_threading(new_action);
		if (ret)
			goto out_mput;
	}

	if (new_action->thread_fn && !nested) {
		ret = setup_irq_thread(new_action, irq, false);
		if (ret)
			goto out_mput;
		if (new_action->secondary) {
			ret = setup_irq_thread(new_action->secondary, irq, true);
			if (ret)
				goto out_thread;
		}
	}

	if (desc->irq_data.chip->flags & IRQCHIP_ONESHOT_SAFE)
		new_action->flags &= ~IRQR_ONESHOT;

	mutex_lock(&desc->request_mutex);
	chip_bus_lock(desc);

	if (!desc->action) {
		ret = irq_request_resources(desc);
		if (ret) {
			pr_err("genirq: Failed to request resources for %s (irq %d) on irqchip %s\n",
			       new_action->name, irq, desc->irq_data.chip->name);
			goto out_bus_unlock;
		}
	}

	raw_spin_lock_irqsave(&desc->lock, flags);
	old_ptr = &desc->action;
	old = *old_ptr;
	if (old) {
		unsigned int oldtype;

		/* The line's type: the one recorded before, else this one. */
		if (irqd_is_set(&desc->irq_data, IRQD_DEFAULT_TRIGGER_SET)) {
			oldtype = irqd_get_trigger_type(&desc->irq_data);
		} else {
			oldtype = new_action->flags & IRQR_TRIGGER_MASK;
			irqd_set_trigger_type(&desc->irq_data, oldtype);
		}

		if (!((old->flags & new_action->flags) & IRQR_SHARED) ||
		    (oldtype != (new_action->flags & IRQR_TRIGGER_MASK)) ||
		    ((old->flags ^ new_action->flags) & IRQR_ONESHOT))
			goto mismatch;
		if ((old->flags & IRQR_PERCPU) != (new_action->flags & IRQR_PERCPU))
			goto mismatch;

		do {
			thread_mask |= old->thread_mask;
			old_ptr = &old->next;
			old = *old_ptr;
		} while (old);
		shared = 1;
	}

	if (new_action->flags & IRQR_ONESHOT) {
		if (thread_mask == ~0UL) {
			ret = -EBUSY;
			goto out_unlock;
		}
		new_action->thread_mask = 1UL << ffz(thread_mask);
	} else if (new_action->handler == irq_default_primary_handler &&
		   !(desc->irq_data.chip->flags & IRQCHIP_ONESHOT_SAFE)) {
		/* Without oneshot a level line would fire again at once and
		 * never let the thread run. */
		pr_err("genirq: Threaded irq requested with handler=NULL and !ONESHOT for irq %d\n",
		       irq);
		ret = -EINVAL;
		goto out_unlock;
	}

	if (!shared) {
		if (new_action->flags & IRQR_TRIGGER_MASK) {
			ret = __irq_set_trigger(desc, new_action->flags & IRQR_TRIGGER_MASK);
			if (ret)
				goto out_unlock;
		}
		ret = irq_activate(desc);
		if (ret)
			goto out_unlock;

		desc->istate &= ~(IRQS_AUTODETECT | IRQS_SPURIOUS_DISABLED | IRQS_ONESHOT |
				  IRQS_WAITING);
		irqd_clear(&desc->irq_data, IRQD_IRQ_INPROGRESS);

		if (new_action->flags & IRQR_PERCPU) {
			irqd_set(&desc->irq_data, IRQD_PER_CPU);
			irq_settings_set(desc, IRQ_PER_CPU);
		}
		if (new_action->flags & IRQR_ONESHOT)
			desc->istate |= IRQS_ONESHOT;
		if (new_action->flags & IRQR_NOBALANCING) {
			irq_settings_set(desc, IRQ_NO_BALANCING);
			irqd_set(&desc->irq_data, IRQD_NO_BALANCING);
		}
		if (new_action->flags & IRQR_NO_SOFTIRQ_CALL)
			irq_settings_set(desc, IRQ_NO_SOFTIRQ_CALL);

		if (irq_settings_can_autoenable(desc)) {
			irq_startup(desc, true, false);
		} else {
			/* Shared lines should not ask for a manual enable. */
			WARN_ON_ONCE(new_action->flags & IRQR_SHARED);
			desc->depth = 1;
		}
	}

	*old_ptr = new_action;
	irq_pm_install_action(desc, new_action);
	desc->irq_count = 0;
	desc->irqs_unhandled = 0;

	/* Another user of a line disabled as spurious gets it another
	 * chance. */
	if (shared && (desc->istate & IRQS_SPURIOUS_DISABLED)) {
		desc->istate &= ~IRQS_SPURIOUS_DISABLED;
		__enable_irq(desc);
	}

	raw_spin_unlock_irqrestore(&desc->lock, flags);
	chip_bus_sync_unlock(desc);
	mutex_unlock(&desc->request_mutex);

	wake_up_and_wait_for_irq_thread_ready(desc, new_action);
	wake_up_and_wait_for_irq_thread_ready(desc, new_action->secondary);

	register_irq_proc(irq, desc);
	new_action->dir = nullptr;
	register_handler_proc(irq, new_action);
	return 0;

mismatch:
	if (!(new_action->flags & IRQR_PROBE_SHARED))
		pr_err("genirq: Flags mismatch irq %d. %08x (%s) vs. %08x (%s)\n", irq,
		       new_action->flags, new_action->name, old->flags, old->name);
	ret = -EBUSY;
out_unlock:
	raw_spin_unlock_irqrestore(&desc->lock, flags);
	if (!desc->action)
		irq_release_resources(desc);
out_bus_unlock:
	chip_bus_sync_unlock(desc);
	mutex_unlock(&desc->request_mutex);
out_thread:
	irq_stop_thread(new_action);
	irq_stop_thread(new_action->secondary);
out_mput:
	module_put(desc->owner);
	return ret;
}

int setup_irq(unsigned int irq, struct irqaction *act)
{
	struct irq_desc *desc = irq_to_desc(irq);
	int retval;

	if (!desc || WARN_ON(irq_settings_is_per_cpu_devid(desc)))
		return -EINVAL;
	retval = irq_chip_pm_get(&desc->irq_data);
	if (retval < 0)
		return retval;
	retval = __setup_irq(irq, desc, act);
	if (retval)
		irq_chip_pm_put(&desc->irq_data);
	return retval;
}
EXPORT_SYMBOL_GPL(setup_irq);

/* ---- Removing an action ---- */

struct irqaction *__free_irq(struct irq_desc *desc, void *dev_id)
{
	unsigned int irq = desc->irq_data.irq;
	struct irqaction *action, **action_ptr;
	unsigned long flags;

	WARN(in_interrupt(), "Trying to free IRQ %d from IRQ context!\n", irq);

	mutex_lock(&desc->request_mutex);
	chip_bus_lock(desc);
	raw_spin_lock_irqsave(&desc->lock, flags);

	action_ptr = &desc->action;
	for (;;) {
		action = *action_ptr;
		if (!action) {
			WARN(1, "Trying to free already-free IRQ %d\n", irq);
			raw_spin_unlock_irqrestore(&desc->lock, flags);
			chip_bus_sync_unlock(desc);
			mutex_unlock(&desc->request_mutex);
			return nullptr;
		}
		if (action->dev_id == dev_id)
			break;
		action_ptr = &action->next;
	}

	*action_ptr = action->next;
	irq_pm_remove_action(desc, action);

	if (!desc->action) {
		irq_settings_clr(desc, IRQ_DISABLE_UNLAZY);
		irq_shutdown(desc);
	}
	if (WARN_ON_ONCE(desc->affinity_hint))
		desc->affinity_hint = nullptr;

	/* A handler thread may need the bus lock for its oneshot step. */
	raw_spin_unlock_irqrestore(&desc->lock, flags);
	chip_bus_sync_unlock(desc);

	unregister_handler_proc(irq, action);

	/* The flow handler may still walk the old list on another
	 * processor. */
	__synchronize_hardirq(desc, true);

	/* request_mutex is still held: no new action can get the oneshot bit
	 * a finishing thread clears. */
	irq_stop_thread(action);
	irq_stop_thread(action->secondary);

	if (!desc->action) {
		chip_bus_lock(desc);
		raw_spin_lock_irqsave(&desc->lock, flags);
		irq_domain_deactivate_irq(&desc->irq_data);
		raw_spin_unlock_irqrestore(&desc->lock, flags);
		irq_release_resources(desc);
		chip_bus_sync_unlock(desc);
	}

	mutex_unlock(&desc->request_mutex);
	irq_chip_pm_put(&desc->irq_data);
	module_put(desc->owner);
	kfree(action->secondary);
	return action;
}

void remove_irq(unsigned int irq, struct irqaction *act)
{
	struct irq_desc *desc = irq_to_desc(irq);

	if (desc && !WARN_ON(irq_settings_is_per_cpu_devid(desc)))
		__free_irq(desc, act->dev_id);
}
EXPORT_SYMBOL_GPL(remove_irq);

const void *free_irq(unsigned int irq, void *dev_id)
{
	struct irq_desc *desc = irq_to_desc(irq);
	struct irqaction *action;
	const char *devname;

	if (!desc || WARN_ON(irq_settings_is_per_cpu_devid(desc)))
		return nullptr;
	if (WARN_ON(desc->affinity_notify))
		desc->affinity_notify = nullptr;

	action = __free_irq(desc, dev_id);
	if (!action)
		return nullptr;
	devname = action->name;
	kfree(action);
	return devname;
}
EXPORT_SYMBOL(free_irq);

/* ---- Requesting ---- */

int request_threaded_irq(unsigned int irq, irq_handler_t handler, irq_handler_t thread_fn,
			 unsigned long irqflags, const char *devname, void *dev_id)
{
	struct irqaction *action;
	struct irq_desc *desc;
	int retval;

	if (irq == IRQ_NOTCONNECTED)
		return -ENOTCONN;

	/* A shared line finds its action again by dev_id; a conditional
	 * suspend only means something next to a no-suspend user. */
	if (((irqflags & IRQR_SHARED) && !dev_id) ||
	    (!(irqflags & IRQR_SHARED) && (irqflags & IRQR_COND_SUSPEND)) ||
	    ((irqflags & IRQR_NO_SUSPEND) && (irqflags & IRQR_COND_SUSPEND)))
		return -EINVAL;

	desc = irq_to_desc(irq);
	if (!desc)
		return -EINVAL;
	if (!irq_settings_can_request(desc) || WARN_ON(irq_settings_is_per_cpu_devid(desc)))
		return -EINVAL;

	if (!handler) {
		if (!thread_fn)
			return -EINVAL;
		handler = irq_default_primary_handler;
	}

	action = (struct irqaction *)kzalloc(sizeof(struct irqaction), GFP_KERNEL);
	if (!action)
		return -ENOMEM;
	action->handler = handler;
	action->thread_fn = thread_fn;
	action->flags = (unsigned int)irqflags;
	action->name = devname;
	action->dev_id = dev_id;

	retval = irq_chip_pm_get(&desc->irq_data);
	if (retval < 0) {
		kfree(action);
		return retval;
	}

	retval = __setup_irq(irq, desc, action);
	if (retval) {
		irq_chip_pm_put(&desc->irq_data);
		kfree(action->secondary);
		kfree(action);
	}
	return retval;
}
EXPORT_SYMBOL(request_threaded_irq);

int request_any_context_irq(unsigned int irq, irq_handler_t handler, unsigned long flags,
			    const char *name, void *dev_id)
{
	struct irq_desc *desc;
	int ret;

	if (irq == IRQ_NOTCONNECTED)
		return -ENOTCONN;
	desc = irq_to_desc(irq);
	if (!desc)
		return -EINVAL;
	if (irq_settings_is_nested_thread(desc)) {
		ret = request_threaded_irq(irq, nullptr, handler, flags, name, dev_id);
		return !ret ? IRQC_IS_NESTED : ret;
	}
	ret = request_irq(irq, handler, flags, name, dev_id);
	return !ret ? IRQC_IS_HARDIRQ : ret;
}
EXPORT_SYMBOL_GPL(request_any_context_irq);

int can_request_irq(unsigned int irq, unsigned long irqflags)
{
	unsigned long flags;
	struct irq_desc *desc = irq_get_desc_lock(irq, &flags, 0);
	int canrequest = 0;

	if (!desc)
		return 0;
	if (irq_settings_can_request(desc)) {
		if (!desc->action || (irqflags & desc->action->flags & IRQR_SHARED))
			canrequest = 1;
	}
	irq_put_desc_unlock(desc, flags);
	return canrequest;
}

void irq_wake_thread(unsigned int irq, void *dev_id)
{
	struct irq_desc *desc = irq_to_desc(irq);
	unsigned long flags;

	if (!desc || WARN_ON(irq_settings_is_per_cpu_devid(desc)))
		return;
	raw_spin_lock_irqsave(&desc->lock, flags);
	for (struct irqaction *action = desc->action; action; action = action->next) {
		if (action->dev_id == dev_id) {
			if (action->thread)
				__irq_wake_thread(desc, action);
			break;
		}
	}
	raw_spin_unlock_irqrestore(&desc->lock, flags);
}
EXPORT_SYMBOL_GPL(irq_wake_thread);

/* ---- Per-CPU-device-id lines ---- */

int setup_percpu_irq(unsigned int irq, struct irqaction *act)
{
	struct irq_desc *desc = irq_to_desc(irq);
	int retval;

	if (!desc || !irq_settings_is_per_cpu_devid(desc))
		return -EINVAL;
	retval = irq_chip_pm_get(&desc->irq_data);
	if (retval < 0)
		return retval;
	retval = __setup_irq(irq, desc, act);
	if (retval)
		irq_chip_pm_put(&desc->irq_data);
	return retval;
}

struct irqaction *__free_percpu_irq(unsigned int irq, void __percpu *dev_id)
{
	struct irq_desc *desc = irq_to_desc(irq);
	struct irqaction *action;
	unsigned long flags;

	WARN(in_interrupt(), "Trying to free IRQ %d from IRQ context!\n", irq);
	if (!desc)
		return nullptr;

	raw_spin_lock_irqsave(&desc->lock, flags);
	action = desc->action;
	if (!action || action->percpu_dev_id != dev_id) {
		WARN(1, "Trying to free already-free IRQ %d\n", irq);
		goto bad;
	}
	if (!cpumask_empty(desc->percpu_enabled)) {
		WARN(1, "percpu IRQ %d still enabled on CPU%d!\n", irq,
		     cpumask_first(desc->percpu_enabled));
		goto bad;
	}
	desc->action = nullptr;
	raw_spin_unlock_irqrestore(&desc->lock, flags);

	unregister_handler_proc(irq, action);
	irq_chip_pm_put(&desc->irq_data);
	module_put(desc->owner);
	return action;
bad:
	raw_spin_unlock_irqrestore(&desc->lock, flags);
	return nullptr;
}

void remove_percpu_irq(unsigned int irq, struct irqaction *act)
{
	struct irq_desc *desc = irq_to_desc(irq);

	if (desc && irq_settings_is_per_cpu_devid(desc))
		__free_percpu_irq(irq, act->percpu_dev_id);
}

void free_percpu_irq(unsigned int irq, void __percpu *dev_id)
{
	struct irq_desc *desc = irq_to_desc(irq);

	if (!desc || !irq_settings_is_per_cpu_devid(desc))
		return;
	chip_bus_lock(desc);
	kfree(__free_percpu_irq(irq, dev_id));
	chip_bus_sync_unlock(desc);
}
EXPORT_SYMBOL_GPL(free_percpu_irq);

int __request_percpu_irq(unsigned int irq, irq_handler_t handler, unsigned long flags,
			 const char *devname, void __percpu *dev_id)
{
	struct irqaction *action;
	struct irq_desc *desc;
	int retval;

	if (!dev_id)
		return -EINVAL;
	desc = irq_to_desc(irq);
	if (!desc || !irq_settings_can_request(desc) || !irq_settings_is_per_cpu_devid(desc))
		return -EINVAL;
	if (flags && flags != IRQR_TIMER_FLAGS)
		return -EINVAL;

	action = (struct irqaction *)kzalloc(sizeof(struct irqaction), GFP_KERNEL);
	if (!action)
		return -ENOMEM;
	action->handler = handler;
	action->flags = (unsigned int)flags | IRQR_PERCPU | IRQR_NO_SUSPEND;
	action->name = devname;
	action->percpu_dev_id = dev_id;

	retval = irq_chip_pm_get(&desc->irq_data);
	if (retval < 0) {
		kfree(action);
		return retval;
	}
	retval = __setup_irq(irq, desc, action);
	if (retval) {
		irq_chip_pm_put(&desc->irq_data);
		kfree(action);
	}
	return retval;
}
EXPORT_SYMBOL_GPL(__request_percpu_irq);

void enable_percpu_irq(unsigned int irq, unsigned int type)
{
	unsigned int cpu = smp_processor_id();
	unsigned long flags;
	struct irq_desc *desc = irq_get_desc_lock(irq, &flags, IRQ_GET_DESC_CHECK_PERCPU);

	if (!desc)
		return;
	type &= IRQ_TYPE_SENSE_MASK;
	if (type == IRQ_TYPE_NONE)
		type = irqd_get_trigger_type(&desc->irq_data);
	if (type != IRQ_TYPE_NONE) {
		int ret = __irq_set_trigger(desc, type);

		if (ret) {
			WARN(1, "failed to set type for IRQ%d\n", irq);
			goto out;
		}
	}
	irq_percpu_enable(desc, cpu);
out:
	irq_put_desc_unlock(desc, flags);
}
EXPORT_SYMBOL_GPL(enable_percpu_irq);

bool irq_percpu_is_enabled(unsigned int irq)
{
	unsigned int cpu = smp_processor_id();
	unsigned long flags;
	struct irq_desc *desc = irq_get_desc_lock(irq, &flags, IRQ_GET_DESC_CHECK_PERCPU);
	bool is_enabled;

	if (!desc)
		return false;
	is_enabled = cpumask_test_cpu((int)cpu, desc->percpu_enabled);
	irq_put_desc_unlock(desc, flags);
	return is_enabled;
}
EXPORT_SYMBOL_GPL(irq_percpu_is_enabled);

void disable_percpu_irq(unsigned int irq)
{
	unsigned int cpu = smp_processor_id();
	unsigned long flags;
	struct irq_desc *desc = irq_get_desc_lock(irq, &flags, IRQ_GET_DESC_CHECK_PERCPU);

	if (!desc)
		return;
	irq_percpu_disable(desc, cpu);
	irq_put_desc_unlock(desc, flags);
}
EXPORT_SYMBOL_GPL(disable_percpu_irq);

/* ---- Disabling and enabling: the depth nests ---- */

void __disable_irq(struct irq_desc *desc)
{
	if (!desc->depth++)
		irq_disable(desc);
}

static int __disable_irq_nosync(unsigned int irq)
{
	unsigned long flags;
	struct irq_desc *desc = irq_get_desc_buslock(irq, &flags, IRQ_GET_DESC_CHECK_GLOBAL);

	if (!desc)
		return -EINVAL;
	__disable_irq(desc);
	irq_put_desc_busunlock(desc, flags);
	return 0;
}

void disable_irq_nosync(unsigned int irq)
{
	__disable_irq_nosync(irq);
}
EXPORT_SYMBOL(disable_irq_nosync);

/* Waits for the hard handler and the threads of the line: may sleep, and
 * never from the line's own handler. */
void disable_irq(unsigned int irq)
{
	if (!__disable_irq_nosync(irq))
		synchronize_irq(irq);
}
EXPORT_SYMBOL(disable_irq);

bool disable_hardirq(unsigned int irq)
{
	if (!__disable_irq_nosync(irq))
		return synchronize_hardirq(irq);
	return false;
}
EXPORT_SYMBOL_GPL(disable_hardirq);

void __enable_irq(struct irq_desc *desc)
{
	switch (desc->depth) {
	case 0:
	err_out:
		WARN(1, "Unbalanced enable for IRQ %d\n", irq_desc_get_irq(desc));
		break;
	case 1:
		if (desc->istate & IRQS_SUSPENDED)
			goto err_out;
		/* Enabled lines are never probed. */
		irq_settings_set(desc, IRQ_NOPROBE);
		/* Starts a line requested without auto-enable, enables a
		 * started one, and replays what came while it was off. */
		irq_startup(desc, true, true);
		break;
	default:
		desc->depth--;
	}
}

void enable_irq(unsigned int irq)
{
	unsigned long flags;
	struct irq_desc *desc = irq_get_desc_buslock(irq, &flags, IRQ_GET_DESC_CHECK_GLOBAL);

	if (!desc)
		return;
	if (WARN(!desc->irq_data.chip, "enable_irq before setup/request_irq: irq %u\n",
		 irq))
		goto out;
	__enable_irq(desc);
out:
	irq_put_desc_busunlock(desc, flags);
}
EXPORT_SYMBOL(enable_irq);

/* ---- Wake-up ---- */

int set_irq_wake_real(unsigned int irq, unsigned int on)
{
	struct irq_desc *desc = irq_to_desc(irq);
	struct irq_chip *chip = desc->irq_data.chip;

	if (chip->flags & IRQCHIP_SKIP_SET_WAKE)
		return 0;
	if (chip->irq_set_wake)
		return chip->irq_set_wake(&desc->irq_data, on);
	return -ENXIO;
}

int irq_set_irq_wake(unsigned int irq, unsigned int on)
{
	unsigned long flags;
	struct irq_desc *desc = irq_get_desc_buslock(irq, &flags, IRQ_GET_DESC_CHECK_GLOBAL);
	int ret = 0;

	if (!desc)
		return -EINVAL;

	/* The chip is asked only on the first enable and the last disable. */
	if (on) {
		if (desc->wake_depth++ == 0) {
			ret = set_irq_wake_real(irq, on);
			if (ret)
				desc->wake_depth = 0;
			else
				irqd_set(&desc->irq_data, IRQD_WAKEUP_STATE);
		}
	} else {
		if (desc->wake_depth == 0) {
			WARN(1, "Unbalanced IRQ %d wake disable\n", irq);
		} else if (--desc->wake_depth == 0) {
			ret = set_irq_wake_real(irq, on);
			if (ret)
				desc->wake_depth = 1;
			else
				irqd_clear(&desc->irq_data, IRQD_WAKEUP_STATE);
		}
	}
	irq_put_desc_busunlock(desc, flags);
	return ret;
}
EXPORT_SYMBOL(irq_set_irq_wake);

/* ---- Controller state ---- */

int __irq_get_irqchip_state(struct irq_data *data, enum irqchip_irq_state which, bool *state)
{
	for (; data; data = data->parent_data) {
		struct irq_chip *chip = data->chip;

		if (chip && chip->irq_get_irqchip_state)
			return chip->irq_get_irqchip_state(data, which, state);
	}
	return -EINVAL;
}

int irq_get_irqchip_state(unsigned int irq, enum irqchip_irq_state which, bool *state)
{
	unsigned long flags;
	struct irq_desc *desc = irq_get_desc_buslock(irq, &flags, 0);
	int err;

	if (!desc)
		return -EINVAL;
	err = __irq_get_irqchip_state(&desc->irq_data, which, state);
	irq_put_desc_busunlock(desc, flags);
	return err;
}
EXPORT_SYMBOL_GPL(irq_get_irqchip_state);

int irq_set_irqchip_state(unsigned int irq, enum irqchip_irq_state which, bool val)
{
	unsigned long flags;
	struct irq_desc *desc = irq_get_desc_buslock(irq, &flags, 0);
	int err = -EINVAL;

	if (!desc)
		return -EINVAL;
	for (struct irq_data *data = &desc->irq_data; data; data = data->parent_data) {
		struct irq_chip *chip = data->chip;

		if (chip && chip->irq_set_irqchip_state) {
			err = chip->irq_set_irqchip_state(data, which, val);
			break;
		}
	}
	irq_put_desc_busunlock(desc, flags);
	return err;
}
EXPORT_SYMBOL_GPL(irq_set_irqchip_state);

int irq_set_vcpu_affinity(unsigned int irq, void *vcpu_info)
{
	unsigned long flags;
	struct irq_desc *desc = irq_get_desc_lock(irq, &flags, 0);
	int ret = -ENOSYS;

	if (!desc)
		return -EINVAL;
	for (struct irq_data *data = &desc->irq_data; data; data = data->parent_data) {
		struct irq_chip *chip = data->chip;

		if (chip && chip->irq_set_vcpu_affinity) {
			ret = chip->irq_set_vcpu_affinity(data, vcpu_info);
			break;
		}
	}
	irq_put_desc_unlock(desc, flags);
	return ret;
}
EXPORT_SYMBOL_GPL(irq_set_vcpu_affinity);

} /* extern "C" */
