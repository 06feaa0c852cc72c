/* Deferred callbacks queued from any context, NMI included, and run a
 * little later on a chosen processor: items marked IRQWORK_HARDIRQ (and not
 * lazy) from the self-interrupt with interrupts off, all others from the
 * timer soft interrupt in ktimersoftd. */
#ifndef _TAREL_IRQ_WORK_H
#define _TAREL_IRQ_WORK_H

#include <tarel/llist.h>
#include <tarel/types.h>

#define IRQWORK_PENDING 1UL /* queued, not yet started */
#define IRQWORK_BUSY 2UL    /* queued or running */
#define IRQWORK_LAZY 4UL    /* no interrupt needed: the next tick will do */
#define IRQWORK_HARDIRQ 8UL /* must run in hard-interrupt context */
#define IRQWORK_CLAIMED (IRQWORK_PENDING | IRQWORK_BUSY)

struct irq_work {
	unsigned long flags;
	struct llist_node llnode;
	void (*func)(struct irq_work *work);
};

#define IRQ_WORK_INIT_FLAGS(fn, fl) { (fl), { nullptr }, (fn) }

static inline void init_irq_work(struct irq_work *work, void (*func)(struct irq_work *))
{
	work->flags = 0;
	work->llnode.next = nullptr;
	work->func = func;
}

extern "C" {
/* Queues on this processor unless already pending; returns whether it was
 * queued.  Safe from any context, NMI included. */
bool irq_work_queue(struct irq_work *work);
bool irq_work_queue_on(struct irq_work *work, int cpu);
void __irq_work_queue_local(struct irq_work *work, struct llist_head *list);
/* Hard-interrupt context: runs the raised items, hands lazy ones on. */
void irq_work_run(void);
/* From the tick and from the timer soft interrupt. */
void irq_work_tick(void);
void irq_work_tick_soft(void);
bool irq_work_needs_cpu(void);
/* Waits, spinning, until the item is neither queued nor running. */
void irq_work_sync(struct irq_work *work);
}

#endif
