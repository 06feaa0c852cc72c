/* irq_work: callbacks queued from any context, NMI included, and run on
 * the same processor from interrupt context.
 *
 * A work is claimed by setting PENDING|BUSY in one atomic step, so it is
 * never on a list twice; it is pushed on a per-CPU list with a lock-free
 * compare-and-exchange, which an NMI may interrupt and repeat safely.
 * Running a list clears PENDING before the callback (so the callback may
 * queue its own work again) and BUSY after it.
 *
 * The self-interrupt that runs ordinary works and the timer tick that runs
 * lazy works do not exist yet: until interrupts are set up, queued works
 * wait here, and the interrupt code calls irq_work_run() / irq_work_tick()
 * once it lands. */
#include <tarel/irq_work.h>
#include <tarel/irqflags.h>
#include <tarel/percpu-defs.h>
#include <tarel/smp.h>

extern "C" {

static DEFINE_PER_CPU(struct irq_work *, raised_list);
static DEFINE_PER_CPU(struct irq_work *, lazy_list);

static bool irq_work_claim(struct irq_work *work)
{
	unsigned long flags = __atomic_load_n(&work->flags, __ATOMIC_RELAXED) & ~IRQ_WORK_PENDING;

	for (;;) {
		unsigned long nflags = flags | IRQ_WORK_CLAIMED;

		if (__atomic_compare_exchange_n(&work->flags, &flags, nflags, false,
						__ATOMIC_SEQ_CST, __ATOMIC_RELAXED))
			return true;
		if (flags & IRQ_WORK_PENDING)
			return false;
	}
}

static void irq_work_push(struct irq_work **head, struct irq_work *work)
{
	struct irq_work *first = __atomic_load_n(head, __ATOMIC_RELAXED);

	do {
		work->next = first;
	} while (!__atomic_compare_exchange_n(head, &first, work, false, __ATOMIC_RELEASE,
					      __ATOMIC_RELAXED));
}

bool irq_work_queue(struct irq_work *work)
{
	if (!irq_work_claim(work))
		return false;

	int cpu = raw_smp_processor_id();
	if (work->flags & IRQ_WORK_LAZY)
		irq_work_push(per_cpu_ptr(&lazy_list, cpu), work);
	else
		irq_work_push(per_cpu_ptr(&raised_list, cpu), work);
	return true;
}

/* Queues the work on cpu unless it is already pending; returns whether it
 * was queued.  Temporary: the interrupt that makes another processor run
 * its list comes with the cross-processor calls; until then a work queued
 * on another processor waits for that processor's next run of its
 * list. */
bool irq_work_queue_on(struct irq_work *work, int cpu)
{
	if (cpu == raw_smp_processor_id())
		return irq_work_queue(work);
	if (!irq_work_claim(work))
		return false;
	irq_work_push(per_cpu_ptr(&raised_list, cpu), work);
	return true;
}

static void irq_work_run_list(struct irq_work **head)
{
	struct irq_work *work = __atomic_exchange_n(head, nullptr, __ATOMIC_ACQUIRE);

	while (work) {
		struct irq_work *next = work->next;
		unsigned long flags = __atomic_load_n(&work->flags, __ATOMIC_RELAXED) &
				      ~IRQ_WORK_PENDING;

		/* From here on the work may be queued again, also by its own
		 * callback. */
		__atomic_exchange_n(&work->flags, flags, __ATOMIC_SEQ_CST);
		work->func(work);
		unsigned long busy = flags;
		__atomic_compare_exchange_n(&work->flags, &busy, flags & ~IRQ_WORK_BUSY, false,
					    __ATOMIC_SEQ_CST, __ATOMIC_RELAXED);
		work = next;
	}
}

void irq_work_run(void)
{
	unsigned long flags;

	local_irq_save(flags);
	irq_work_run_list(this_cpu_ptr(&raised_list));
	irq_work_run_list(this_cpu_ptr(&lazy_list));
	local_irq_restore(flags);
}

void irq_work_tick(void)
{
	unsigned long flags;

	local_irq_save(flags);
	irq_work_run_list(this_cpu_ptr(&lazy_list));
	local_irq_restore(flags);
}

} /* extern "C" */
