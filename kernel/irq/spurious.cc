/* Spurious-interrupt detection: a line that keeps firing while nobody
 * claims its events is disabled after a window of 100,000 events with more
 * than 99,900 unhandled, and then polled every 100 ms.
 *
 * The per-line counters are written only by note_interrupt, which runs
 * while the line is marked in progress, so one processor at a time.  Lines
 * handled by handle_percpu_irq reach it without that mark, on several
 * processors at once: they are not judged at all.
 *
 * With forced threading the primary only wakes a thread, so an event's
 * verdict is known at the next event: it counts as handled exactly when
 * the line's threads handled something in between. */

#define MODULE_PARAM_PREFIX "spurious."

#include <tarel/atomic.h>
#include <tarel/bug.h>
#include <tarel/init.h>
#include <tarel/irqflags.h>
#include <tarel/jiffies.h>
#include <tarel/kernel.h>
#include <tarel/moduleparam.h>
#include <tarel/printk.h>
#include <tarel/smp.h>
#include <tarel/timer.h>

#include "internals.h"

/* The verdict window and its limit, and the longest gap (jiffies, 100 ms at
 * 250 Hz) between two unhandled events of one streak. */
#define SPURIOUS_WINDOW 100000U
#define SPURIOUS_LIMIT 99900U
#define POLL_SPURIOUS_IRQ_INTERVAL 25
#define SPURIOUS_DEFERRED 0x80000000U

extern "C" {

bool noirqdebug;
module_param(noirqdebug, bool, 0644);
static int irqfixup;
module_param(irqfixup, int, 0644);

static atomic_t irq_poll_active;
static int irq_poll_cpu;

/* Polls the lines disabled as spurious, every POLL_SPURIOUS_IRQ_INTERVAL
 * once the first was disabled. */
static struct timer_list poll_spurious_irq_timer = __TIMER_INITIALIZER(poll_spurious_irqs, 0);

bool try_one_irq(struct irq_desc *desc, bool force)
{
	irqreturn_t ret = IRQ_NONE;
	struct irqaction *action;

	raw_spin_lock(&desc->lock);

	if (irq_settings_has(desc, IRQ_PER_CPU | IRQ_NESTED_THREAD | IRQ_IS_POLLED))
		goto out;
	if (irqd_irq_disabled(&desc->irq_data) && !force)
		goto out;
	/* Only shared lines that are not timers may be polled. */
	action = desc->action;
	if (!action || (action->flags & (IRQR_SHARED | IRQR_TIMER)) != IRQR_SHARED)
		goto out;

	/* Running on another processor: it repeats its chain. */
	if (irqd_irq_inprogress(&desc->irq_data)) {
		desc->istate |= IRQS_PENDING;
		goto out;
	}

	desc->istate |= IRQS_POLL_INPROGRESS;
	do {
		if (handle_irq_event(desc) == IRQ_HANDLED)
			ret = IRQ_HANDLED;
		action = desc->action;
	} while ((desc->istate & IRQS_PENDING) && action);
	desc->istate &= ~IRQS_POLL_INPROGRESS;
out:
	raw_spin_unlock(&desc->lock);
	return ret == IRQ_HANDLED;
}

/* The handlers of every other line, in case the event was misrouted. */
static bool misrouted_irq(unsigned int irq)
{
	bool ok = false;

	if (atomic_inc_return(&irq_poll_active) != 1)
		goto out;
	irq_poll_cpu = (int)smp_processor_id();
	for (unsigned int i = irq_get_next_irq(1); i < (unsigned int)nr_irqs;
	     i = irq_get_next_irq(i + 1)) {
		struct irq_desc *desc = irq_to_desc(i);

		if (!desc || i == irq)
			continue;
		if (try_one_irq(desc, false))
			ok = true;
	}
out:
	atomic_dec(&irq_poll_active);
	return ok;
}

void poll_spurious_irqs(struct timer_list *unused)
{
	if (atomic_inc_return(&irq_poll_active) != 1)
		goto out;
	irq_poll_cpu = (int)smp_processor_id();

	for (unsigned int i = irq_get_next_irq(1); i < (unsigned int)nr_irqs;
	     i = irq_get_next_irq(i + 1)) {
		struct irq_desc *desc = irq_to_desc(i);
		unsigned long flags;

		if (!desc || !(READ_ONCE(desc->istate) & IRQS_SPURIOUS_DISABLED))
			continue;
		local_irq_save(flags);
		try_one_irq(desc, true);
		local_irq_restore(flags);
	}
out:
	atomic_dec(&irq_poll_active);
	mod_timer(&poll_spurious_irq_timer, jiffies + POLL_SPURIOUS_IRQ_INTERVAL);
}

/* Descriptor lock held; the line is being polled on another processor. */
bool irq_wait_for_poll(struct irq_desc *desc)
{
	if (WARN_ONCE(irq_poll_cpu == (int)smp_processor_id(),
		      "irq poll in progress on cpu %d for irq %d\n", (int)smp_processor_id(),
		      desc->irq_data.irq))
		return false;

	do {
		raw_spin_unlock(&desc->lock);
		while (irqd_irq_inprogress(&desc->irq_data))
			cpu_relax();
		raw_spin_lock(&desc->lock);
	} while (irqd_irq_inprogress(&desc->irq_data));

	return !irqd_irq_disabled(&desc->irq_data) && desc->action;
}

static bool bad_action_ret(irqreturn_t action_ret)
{
	return (unsigned int)action_ret > (IRQ_HANDLED | IRQ_WAKE_THREAD);
}

static void __report_bad_irq(struct irq_desc *desc, irqreturn_t action_ret)
{
	unsigned int irq = irq_desc_get_irq(desc);
	unsigned long flags;

	if (bad_action_ret(action_ret))
		printk(KERN_ERR "irq event %d: bogus return value %x\n", irq, action_ret);
	else
		printk(KERN_ERR "irq %d: nobody cared (try booting with the \"irqpoll\" option)\n",
		       irq);
	dump_stack();
	printk(KERN_ERR "handlers:\n");

	raw_spin_lock_irqsave(&desc->lock, flags);
	for (struct irqaction *action = desc->action; action; action = action->next) {
		printk(KERN_ERR "[<%p>] %pf", action->handler, action->handler);
		if (action->thread_fn)
			printk(KERN_CONT " threaded [<%p>] %pf", action->thread_fn,
			       action->thread_fn);
		printk(KERN_CONT "\n");
	}
	raw_spin_unlock_irqrestore(&desc->lock, flags);
}

static void report_bad_irq(struct irq_desc *desc, irqreturn_t action_ret)
{
	static int count = 100;

	if (count > 0) {
		count--;
		__report_bad_irq(desc, action_ret);
	}
}

/* Called after the handler chain, without the descriptor lock. */
void note_interrupt(struct irq_desc *desc, irqreturn_t action_ret)
{
	unsigned int irq;

	if ((desc->istate & IRQS_POLL_INPROGRESS) || irq_settings_is_polled(desc))
		return;
	/* Not serialised between processors: see the head of this file. */
	if (irq_settings_has(desc, IRQ_PER_CPU))
		return;

	if (bad_action_ret(action_ret)) {
		report_bad_irq(desc, action_ret);
		return;
	}

	if (action_ret & IRQ_WAKE_THREAD) {
		if (action_ret == IRQ_WAKE_THREAD) {
			int handled;

			/* The verdict on this event waits for the next one. */
			if (!(desc->threads_handled_last & SPURIOUS_DEFERRED)) {
				desc->threads_handled_last |= SPURIOUS_DEFERRED;
				return;
			}
			handled = (int)((unsigned int)atomic_read(&desc->threads_handled) |
					SPURIOUS_DEFERRED);
			if (handled != desc->threads_handled_last) {
				action_ret = IRQ_HANDLED;
				desc->threads_handled_last = handled;
			} else {
				action_ret = IRQ_NONE;
			}
		} else {
			/* A primary claimed it. */
			desc->threads_handled_last &= ~SPURIOUS_DEFERRED;
			action_ret = IRQ_HANDLED;
		}
	}

	irq = irq_desc_get_irq(desc);
	if (unlikely(action_ret == IRQ_NONE)) {
		/* Only a streak of close events counts. */
		if (time_after(jiffies, desc->last_unhandled + POLL_SPURIOUS_IRQ_INTERVAL))
			desc->irqs_unhandled = 1;
		else
			desc->irqs_unhandled++;
		desc->last_unhandled = jiffies;
	}

	if (unlikely(irqfixup)) {
		bool search = action_ret == IRQ_NONE;

		if (!search && irqfixup >= 2) {
			struct irqaction *action = READ_ONCE(desc->action);

			search = irq == 0 || (action && (action->flags & IRQR_IRQPOLL));
		}
		if (search && misrouted_irq(irq) && action_ret == IRQ_NONE)
			desc->irqs_unhandled -= 1;
	}

	if (likely(++desc->irq_count < SPURIOUS_WINDOW))
		return;

	desc->irq_count = 0;
	if (unlikely(desc->irqs_unhandled > SPURIOUS_LIMIT)) {
		__report_bad_irq(desc, action_ret);
		printk(KERN_EMERG "Disabling IRQ #%d\n", irq);
		desc->istate |= IRQS_SPURIOUS_DISABLED;
		desc->depth++;
		irq_disable(desc);
		mod_timer(&poll_spurious_irq_timer, jiffies + POLL_SPURIOUS_IRQ_INTERVAL);
	}
	desc->irqs_unhandled = 0;
}

static int __init noirqdebug_setup(char *str)
{
	noirqdebug = true;
	printk(KERN_INFO "IRQ lockup detection disabled\n");
	return 1;
}
__setup("noirqdebug", noirqdebug_setup);

static int __init irqfixup_setup(char *str)
{
	printk(KERN_WARNING "irqfixup boot option not supported w/ CONFIG_PREEMPT_RT_BASE\n");
	return 1;
}
__setup("irqfixup", irqfixup_setup);

static int __init irqpoll_setup(char *str)
{
	printk(KERN_WARNING "irqpoll boot option not supported w/ CONFIG_PREEMPT_RT_BASE\n");
	return 1;
}
__setup("irqpoll", irqpoll_setup);

} /* extern "C" */
