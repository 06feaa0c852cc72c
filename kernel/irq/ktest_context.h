/* What the in-kernel suites of interrupts and soft interrupts share: a
 * simulated hard interrupt, and a bounded wait that gives the processor
 * away. */
#ifndef _KERNEL_IRQ_KTEST_CONTEXT_H
#define _KERNEL_IRQ_KTEST_CONTEXT_H

#include <tarel/interrupt.h>
#include <tarel/irqflags.h>
#include <tarel/preempt.h>
#include <tarel/sched.h>

extern "C" void preempt_schedule_irq(void);

namespace ktest_irq {

/* Runs work as an interrupt would: interrupts off, irq_enter, the work,
 * irq_exit, then the preemption check of an interrupt return. */
template <typename F> void in_hard_interrupt(F work)
{
	local_irq_disable();
	irq_enter();
	work();
	irq_exit();
	if (!preempt_count() && need_resched())
		preempt_schedule_irq();
	local_irq_enable();
}

/* Gives the processor away until cond holds, at most a bounded time. */
template <typename F> bool wait_until(F cond)
{
	for (int i = 0; i < 100000; i++) {
		if (cond())
			return true;
		yield();
	}
	return cond();
}

} // namespace ktest_irq

#endif
