/* irq_work: callbacks queued from any context, NMI included, and run on
 * the queueing processor a little later.
 *
 * An item is claimed by setting PENDING|BUSY in one compare-and-exchange,
 * so it is never on a list twice, and pushed on a per-CPU lock-free list.
 * Running a list takes it whole, clears PENDING before the callback (so
 * the callback may queue its own item again) and BUSY after it unless the
 * item was claimed meanwhile.
 *
 * In this configuration only items marked for hard-interrupt context (and
 * not lazy) go on raised_list, run from the self-interrupt; every other
 * item waits on lazy_list for the timer soft interrupt, in ktimersoftd. */
#include <asm/hw_irq.h>
#include <asm/smp.h>
#include <tarel/bug.h>
#include <tarel/cpumask.h>
#include <tarel/export.h>
#include <tarel/interrupt.h>
#include <tarel/irq_work.h>
#include <tarel/irqflags.h>
#include <tarel/llist.h>
#include <tarel/percpu-defs.h>
#include <tarel/preempt.h>
#include <tarel/smp.h>
#include <tarel/spinlock.h>
#include <tarel/tick.h>

extern "C" {

static DEFINE_PER_CPU(struct llist_head, raised_list);
static DEFINE_PER_CPU(struct llist_head, lazy_list);

static bool irq_work_claim(struct irq_work *work)
{
	unsigned long flags = __atomic_load_n(&work->flags, __ATOMIC_RELAXED) & ~IRQWORK_PENDING;

	for (;;) {
		unsigned long nflags = flags | IRQWORK_CLAIMED;

		if (__atomic_compare_exchange_n(&work->flags, &flags, nflags, false,
						__ATOMIC_SEQ_CST, __ATOMIC_RELAXED))
			return true;
		/* Already queued: it runs once for both. */
		if (flags & IRQWORK_PENDING)
			return false;
		cpu_relax();
	}
}

static struct llist_head *irq_work_list(struct irq_work *work, int cpu)
{
	if ((work->flags & (IRQWORK_LAZY | IRQWORK_HARDIRQ)) == IRQWORK_HARDIRQ)
		return per_cpu_ptr(&raised_list, cpu);
	return per_cpu_ptr(&lazy_list, cpu);
}

void __irq_work_queue_local(struct irq_work *work, struct llist_head *list)
{
	/* Only the push that finds the list empty asks for an interrupt; a
	 * lazy item waits for the tick unless the tick is stopped. */
	if (llist_add(&work->llnode, list) &&
	    (!(work->flags & IRQWORK_LAZY) || tick_nohz_tick_stopped()))
		arch_irq_work_raise();
}

bool irq_work_queue(struct irq_work *work)
{
	if (!irq_work_claim(work))
		return false;
	preempt_disable();
	__irq_work_queue_local(work, irq_work_list(work, (int)smp_processor_id()));
	preempt_enable();
	return true;
}
EXPORT_SYMBOL_GPL(irq_work_queue);

bool irq_work_queue_on(struct irq_work *work, int cpu)
{
	WARN_ON_ONCE(!cpu_online(cpu));
	if (!irq_work_claim(work))
		return false;
	preempt_disable();
	if (cpu == (int)smp_processor_id()) {
		__irq_work_queue_local(work, irq_work_list(work, cpu));
	} else {
		/* Sending the interrupt is not safe from NMI. */
		WARN_ON_ONCE(in_nmi());
		/* That processor's call-function interrupt runs its list. */
		if (llist_add(&work->llnode, irq_work_list(work, cpu)))
			smp_ops.send_call_func_single_ipi(cpu);
	}
	preempt_enable();
	return true;
}
EXPORT_SYMBOL_GPL(irq_work_queue_on);

bool irq_work_needs_cpu(void)
{
	if (llist_empty(this_cpu_ptr(&raised_list)) && llist_empty(this_cpu_ptr(&lazy_list)))
		return false;
	WARN_ON_ONCE(!cpu_online(smp_processor_id()));
	return true;
}

static void irq_work_run_list(struct llist_head *list)
{
	struct llist_node *llnode;

	if (llist_empty(list))
		return;
	llnode = llist_del_all(list);
	while (llnode) {
		struct irq_work *work = llist_entry(llnode, struct irq_work, llnode);
		unsigned long flags;

		llnode = llist_next(llnode);
		/* From here on it may be claimed again, by its own callback
		 * too; then it stays busy for the next run. */
		flags = __atomic_load_n(&work->flags, __ATOMIC_RELAXED) & ~IRQWORK_PENDING;
		__atomic_exchange_n(&work->flags, flags, __ATOMIC_SEQ_CST);
		work->func(work);
		unsigned long busy = flags;
		__atomic_compare_exchange_n(&work->flags, &busy, flags & ~IRQWORK_BUSY, false,
					    __ATOMIC_SEQ_CST, __ATOMIC_RELAXED);
	}
}

/* Hard-interrupt context: the raised items; lazy ones go to the timer soft
 * interrupt. */
void irq_work_run(void)
{
	irq_work_run_list(this_cpu_ptr(&raised_list));
	if (!llist_empty(this_cpu_ptr(&lazy_list)))
		raise_softirq(TIMER_SOFTIRQ);
}
EXPORT_SYMBOL_GPL(irq_work_run);

/* From the tick: only needed where no self-interrupt could have run the
 * raised items. */
void irq_work_tick(void)
{
	struct llist_head *raised = this_cpu_ptr(&raised_list);

	if (!llist_empty(raised) && !arch_irq_work_has_interrupt())
		irq_work_run_list(raised);
}

/* From the timer soft interrupt. */
void irq_work_tick_soft(void)
{
	irq_work_run_list(this_cpu_ptr(&lazy_list));
}

void irq_work_sync(struct irq_work *work)
{
	while (__atomic_load_n(&work->flags, __ATOMIC_ACQUIRE) & IRQWORK_BUSY)
		cpu_relax();
}
EXPORT_SYMBOL_GPL(irq_work_sync);

} /* extern "C" */
