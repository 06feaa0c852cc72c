/* Running a line's handler chain for one event and waking handler threads.
 *
 * The chain runs with the descriptor lock dropped while the line is marked
 * in progress (IRQD_IRQ_INPROGRESS); that mark keeps a second processor out
 * of the chain and lets removal wait for it. */

#include <asm/hw_irq.h>
#include <trace/events/irq.h>
#include <tarel/bug.h>
#include <tarel/export.h>
#include <tarel/bitops.h>
#include <tarel/irqflags.h>
#include <tarel/kallsyms.h>
#include <tarel/printk.h>
#include <tarel/random.h>
#include <tarel/ratelimit.h>
#include <tarel/sched.h>

#include "internals.h"

DEFINE_TRACE(irq_handler_entry);
DEFINE_TRACE(irq_handler_exit);

extern "C" {

static irqreturn_t bad_chained_irq(int irq, void *dev_id)
{
	WARN_ONCE(1, "Chained irq %d should not call an action\n", irq);
	return IRQ_NONE;
}

/* The placeholder action of lines that carry a chained flow handler. */
struct irqaction chained_action = {
	.handler = bad_chained_irq,
};

irqreturn_t no_action(int cpl, void *dev_id)
{
	return IRQ_NONE;
}

void print_irq_desc(unsigned int irq, struct irq_desc *desc)
{
	static DEFINE_RATELIMIT_STATE(ratelimit, 1250, 5);

	if (!__ratelimit(&ratelimit))
		return;
	printk("irq %d, desc: %p, depth: %d, count: %d, unhandled: %d\n", irq, desc, desc->depth,
	       desc->irq_count, desc->irqs_unhandled);
	printk("->handle_irq():  %p, %pS\n", desc->handle_irq, desc->handle_irq);
	printk("->irq_data.chip(): %p, %pS\n", desc->irq_data.chip, desc->irq_data.chip);
	printk("->action(): %p\n", desc->action);
	if (desc->action)
		printk("->action->handler(): %p, %pS\n", desc->action->handler,
		       desc->action->handler);

	static constexpr struct {
		unsigned int bit;
		bool settings; /* a settings bit, else a core state bit */
		const char *name;
	} bits[] = {
		{ IRQ_LEVEL, true, "IRQ_LEVEL" },
		{ IRQ_PER_CPU, true, "IRQ_PER_CPU" },
		{ IRQ_NOPROBE, true, "IRQ_NOPROBE" },
		{ IRQ_NOREQUEST, true, "IRQ_NOREQUEST" },
		{ IRQ_NOTHREAD, true, "IRQ_NOTHREAD" },
		{ IRQ_NOAUTOEN, true, "IRQ_NOAUTOEN" },
		{ IRQS_AUTODETECT, false, "IRQS_AUTODETECT" },
		{ IRQS_REPLAY, false, "IRQS_REPLAY" },
		{ IRQS_WAITING, false, "IRQS_WAITING" },
		{ IRQS_PENDING, false, "IRQS_PENDING" },
	};
	for (const auto &b : bits) {
		unsigned int word = b.settings ? desc->status_use_accessors : desc->istate;

		if (word & b.bit)
			printk("%14s set\n", b.name);
	}
}

/* A line without a working flow handler. */
void handle_bad_irq(struct irq_desc *desc)
{
	unsigned int irq = irq_desc_get_irq(desc);

	print_irq_desc(irq, desc);
	kstat_incr_irqs_this_cpu(desc);
	ack_bad_irq(irq);
}
EXPORT_SYMBOL_GPL(handle_bad_irq);

/* From hard-interrupt context: hands one event to the action's thread. */
void __irq_wake_thread(struct irq_desc *desc, struct irqaction *action)
{
	/* The action is being freed: its thread is on its way out. */
	if (action->thread->flags & PF_EXITING)
		return;
	/* Not yet run for the previous event: that run covers this one. */
	if (test_and_set_bit(IRQTF_RUNTHREAD, &action->thread_flags))
		return;

	/* In progress, so the thread's oneshot step cannot clear the mask
	 * under us (it waits for the mark to go). */
	desc->threads_oneshot |= action->thread_mask;
	atomic_inc(&desc->threads_active);
	wake_up_process(action->thread);
}

static void warn_no_thread(unsigned int irq, struct irqaction *action)
{
	if (test_and_set_bit(IRQTF_WARNED, &action->thread_flags))
		return;
	printk(KERN_WARNING "IRQ %d device %s returned IRQ_WAKE_THREAD but no thread function "
			    "available.",
	       irq, action->name);
}

irqreturn_t __handle_irq_event_percpu(struct irq_desc *desc)
{
	irqreturn_t retval = IRQ_NONE;
	unsigned int irq = desc->irq_data.irq;

	for (struct irqaction *action = desc->action; action; action = action->next) {
		irqreturn_t res;

		trace_irq_handler_entry((int)irq, action);
		res = action->handler((int)irq, action->dev_id);
		trace_irq_handler_exit((int)irq, action, res);

		if (WARN_ONCE(!irqs_disabled(), "irq %u handler %pF enabled interrupts\n", irq,
			      action->handler))
			local_irq_disable();

		if (res == IRQ_WAKE_THREAD) {
			if (unlikely(!action->thread_fn))
				warn_no_thread(irq, action);
			else
				__irq_wake_thread(desc, action);
		}
		retval = (irqreturn_t)(retval | res);
	}
	return retval;
}

irqreturn_t handle_irq_event_percpu(struct irq_desc *desc)
{
	irqreturn_t retval = __handle_irq_event_percpu(desc);

	add_interrupt_randomness((int)desc->irq_data.irq);
	if (!noirqdebug)
		note_interrupt(desc, retval);
	return retval;
}

/* Entered and left with the descriptor lock held. */
irqreturn_t handle_irq_event(struct irq_desc *desc)
{
	irqreturn_t ret;

	desc->istate &= ~IRQS_PENDING;
	irqd_set(&desc->irq_data, IRQD_IRQ_INPROGRESS);
	raw_spin_unlock(&desc->lock);

	ret = handle_irq_event_percpu(desc);

	raw_spin_lock(&desc->lock);
	irqd_clear(&desc->irq_data, IRQD_IRQ_INPROGRESS);
	return ret;
}

} /* extern "C" */
