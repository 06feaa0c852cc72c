/* Preemption and context counting.
 *
 * The preemption count holds, from the low bits up: the preempt-disable
 * depth (8 bits), the soft-interrupt count (8 bits), the hard-interrupt
 * depth (4 bits) and the NMI flag (1 bit); bit 31 of the per-CPU word is
 * need-resched inverted (asm/preempt.h).
 *
 * Two reschedule requests exist: the normal need-resched flag, honoured
 * as soon as the count drops to 0, and the lazy one (set when one fair
 * task should give way to another), honoured only while the task's
 * preempt_lazy_count is 0 too.  Every decrement of the count and every
 * lock release tests both. */
#ifndef _TAREL_PREEMPT_H
#define _TAREL_PREEMPT_H

#include <asm/preempt.h>
#include <asm/thread_info.h>
#include <tarel/compiler.h>

#define PREEMPT_BITS 8
#define SOFTIRQ_BITS 8
#define HARDIRQ_BITS 4
#define NMI_BITS 1

#define PREEMPT_SHIFT 0
#define SOFTIRQ_SHIFT (PREEMPT_SHIFT + PREEMPT_BITS)
#define HARDIRQ_SHIFT (SOFTIRQ_SHIFT + SOFTIRQ_BITS)
#define NMI_SHIFT (HARDIRQ_SHIFT + HARDIRQ_BITS)

#define __IRQ_MASK(x) ((1UL << (x)) - 1)
#define PREEMPT_MASK (__IRQ_MASK(PREEMPT_BITS) << PREEMPT_SHIFT)
#define SOFTIRQ_MASK (__IRQ_MASK(SOFTIRQ_BITS) << SOFTIRQ_SHIFT)
#define HARDIRQ_MASK (__IRQ_MASK(HARDIRQ_BITS) << HARDIRQ_SHIFT)
#define NMI_MASK (__IRQ_MASK(NMI_BITS) << NMI_SHIFT)

#define PREEMPT_OFFSET (1UL << PREEMPT_SHIFT)
#define SOFTIRQ_OFFSET (1UL << SOFTIRQ_SHIFT)
#define HARDIRQ_OFFSET (1UL << HARDIRQ_SHIFT)
#define NMI_OFFSET (1UL << NMI_SHIFT)

/* The count a task holds inside a raw spin lock or preempt_disable(). */
#define PREEMPT_DISABLE_OFFSET PREEMPT_OFFSET
/* The count of a freshly switched-to task until finish_task_switch. */
#define INIT_PREEMPT_COUNT PREEMPT_OFFSET
#define FORK_PREEMPT_COUNT (2 * PREEMPT_DISABLE_OFFSET + PREEMPT_ENABLED)

#define hardirq_count() (preempt_count() & HARDIRQ_MASK)
#define softirq_count() (preempt_count() & SOFTIRQ_MASK)
#define irq_count() (preempt_count() & (HARDIRQ_MASK | SOFTIRQ_MASK | NMI_MASK))

#define in_irq() (hardirq_count())
#define in_softirq() (softirq_count())
#define in_interrupt() (irq_count())
#define in_nmi() (preempt_count() & NMI_MASK)
#define in_task() (!(preempt_count() & (NMI_MASK | HARDIRQ_MASK | SOFTIRQ_OFFSET)))
#define in_atomic() (preempt_count() != 0)

extern "C" {
/* The counted changes of every preemption-disable and lock operation:
 * they catch a count that overflows or goes negative, and remember where
 * preemption was last disabled (preempt_disable_ip). */
void preempt_count_add(int val);
void preempt_count_sub(int val);
/* Reschedules when a count decrement found a reschedule due. */
void preempt_schedule(void);
void preempt_schedule_notrace(void);
/* Keep the task on its processor while it stays preemptible. */
void migrate_disable(void);
void migrate_enable(void);
}

#define preempt_count_inc() preempt_count_add(1)
#define preempt_count_dec() preempt_count_sub(1)

struct task_struct;
DECLARE_PER_CPU(struct task_struct *, current_task);

static __always_inline struct thread_info *current_thread_info(void)
{
	/* thread_info is the first member of task_struct. */
	return (struct thread_info *)this_cpu_read(current_task);
}

/* Whether a reschedule is due at a count of 0: the normal flag (folded
 * into bit 31 of the count), or the lazy one outside lazy-deferring
 * sections. */
static __always_inline bool should_resched(int preempt_offset)
{
	struct thread_info *ti;

	if (unlikely(raw_preempt_count() == preempt_offset))
		return true;
	if (preempt_count() != preempt_offset)
		return false;
	ti = current_thread_info();
	return ti->preempt_lazy_count == 0 && test_ti_thread_flag(ti, TIF_NEED_RESCHED_LAZY);
}

#define preempt_disable()                                                        \
	do {                                                                     \
		preempt_count_inc();                                             \
		barrier();                                                       \
	} while (0)
#define sched_preempt_enable_no_resched()                                        \
	do {                                                                     \
		barrier();                                                       \
		preempt_count_dec();                                             \
	} while (0)
#define preempt_enable_no_resched() sched_preempt_enable_no_resched()
#define preempt_enable()                                                         \
	do {                                                                     \
		barrier();                                                       \
		preempt_count_dec();                                             \
		if (unlikely(should_resched(0)))                                 \
			preempt_schedule();                                      \
	} while (0)
#define preempt_check_resched()                                                  \
	do {                                                                     \
		if (should_resched(0))                                           \
			preempt_schedule();                                      \
	} while (0)

/* The notrace forms: the same without recording preempt_disable_ip. */
#define preempt_disable_notrace()                                                \
	do {                                                                     \
		__preempt_count_add(1);                                          \
		barrier();                                                       \
	} while (0)
#define preempt_enable_no_resched_notrace()                                      \
	do {                                                                     \
		barrier();                                                       \
		__preempt_count_sub(1);                                          \
	} while (0)
#define preempt_enable_notrace()                                                 \
	do {                                                                     \
		barrier();                                                       \
		__preempt_count_sub(1);                                          \
		if (unlikely(should_resched(0)))                                 \
			preempt_schedule_notrace();                              \
	} while (0)

#define preemptible() (preempt_count() == 0 && !irqs_disabled())

#endif
