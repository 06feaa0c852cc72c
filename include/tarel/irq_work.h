/* Deferred work that runs on the queueing processor from interrupt
 * context: the self-interrupt for ordinary works, the next timer tick for
 * lazy ones. */
#ifndef _TAREL_IRQ_WORK_H
#define _TAREL_IRQ_WORK_H

#include <tarel/types.h>

#define IRQ_WORK_PENDING 1UL
#define IRQ_WORK_BUSY 2UL
#define IRQ_WORK_FLAGS 3UL
#define IRQ_WORK_CLAIMED 3UL /* pending and busy */
#define IRQ_WORK_LAZY 4UL /* runs from the tick, no self-interrupt */
#define IRQ_WORK_HARD_IRQ 8UL /* runs in hard-interrupt context even where
			       * other works are moved to a thread */

struct irq_work {
	unsigned long flags;
	struct irq_work *next; /* link in this processor's pending list */
	void (*func)(struct irq_work *work);
};

#define IRQ_WORK_INIT_FLAGS(fn, fl) { (fl), nullptr, (fn) }

static inline void init_irq_work(struct irq_work *work, void (*func)(struct irq_work *))
{
	work->flags = 0;
	work->next = nullptr;
	work->func = func;
}

extern "C" {
/* Queues the work on this processor unless it is already pending; returns
 * whether it was queued.  Safe from any context, NMI included. */
bool irq_work_queue(struct irq_work *work);
/* The same on another processor. */
bool irq_work_queue_on(struct irq_work *work, int cpu);
/* Runs this processor's pending works (interrupt context). */
void irq_work_run(void);
/* The tick's share: the lazy works. */
void irq_work_tick(void);
}

#endif
