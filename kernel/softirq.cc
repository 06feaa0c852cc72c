/* Soft interrupts. */

#include <tarel/bottom_half.h>
#include <tarel/bug.h>
#include <tarel/errno.h>
#include <tarel/export.h>
#include <tarel/preempt.h>
#include <tarel/sched.h>
#include <tarel/start_kernel.h>

/* Temporary: Early soft-interrupt state comes with soft interrupts. */
extern "C" void softirq_early_init(void)
{
}

/* Temporary: Soft-interrupt set-up comes with soft interrupts. */
extern "C" void softirq_init(void)
{
}

extern "C" {

/* Temporary: bottom-half sections only count the nesting and pin the
 * task; raising soft interrupts inside them, and running those at the
 * outermost end, come with soft interrupts (interrupt-core issue). */
void __local_bh_disable(void)
{
	if (current->softirq_nestcnt++ == 0)
		migrate_disable();
}
EXPORT_SYMBOL(__local_bh_disable);

int in_serving_softirq(void)
{
	return current->flags & PF_SERVING_SOFTIRQ;
}
EXPORT_SYMBOL(in_serving_softirq);

void _local_bh_enable(void)
{
	if (WARN_ON_ONCE(current->softirq_nestcnt == 0))
		return;
	if (--current->softirq_nestcnt == 0)
		migrate_enable();
}
EXPORT_SYMBOL(_local_bh_enable);

void __local_bh_enable(void)
{
	_local_bh_enable();
}
EXPORT_SYMBOL(__local_bh_enable);

} /* extern "C" */

#include <tarel/preempt.h>

/* Temporary: entering and leaving hard-interrupt context only counts the
 * nesting until the interrupt core brings the RCU, tick and soft-interrupt
 * work of these steps. */
extern "C" void irq_enter(void)
{
	preempt_count_add(HARDIRQ_OFFSET);
}

extern "C" void irq_exit(void)
{
	preempt_count_sub(HARDIRQ_OFFSET);
}

#include <tarel/interrupt.h>

static struct softirq_action softirq_vec[NR_SOFTIRQS];

/* Temporary: soft interrupts run once the interrupt core's threads exist;
 * until then the handler is only recorded and a raise does nothing. */
extern "C" void open_softirq(int nr, void (*action)(struct softirq_action *))
{
	softirq_vec[nr].action = action;
}

/* Temporary: see open_softirq. */
extern "C" void raise_softirq_irqoff(unsigned int nr)
{
}

/* Temporary: see open_softirq. */
extern "C" void raise_softirq(unsigned int nr)
{
}
