/* The preemption count of the running processor.
 *
 * Bit 31 of the per-CPU word holds need-resched inverted: it is set while
 * no reschedule is pending and cleared when one is requested, so a word
 * of exactly 0 means "preemptible and a reschedule is due" in a single
 * test.  preempt_count() is the count proper, with bit 31 masked off. */
#ifndef _ASM_X86_PREEMPT_H
#define _ASM_X86_PREEMPT_H

#include <tarel/percpu-defs.h>

DECLARE_PER_CPU(int, __preempt_count);

#define PREEMPT_NEED_RESCHED 0x80000000U
/* A count of 0 with no reschedule pending. */
#define PREEMPT_ENABLED ((int)PREEMPT_NEED_RESCHED)

/* The whole word, bit 31 included. */
static __always_inline int raw_preempt_count(void)
{
	return this_cpu_read(__preempt_count);
}

static __always_inline int preempt_count(void)
{
	return (int)((unsigned int)raw_preempt_count() & ~PREEMPT_NEED_RESCHED);
}

/* Sets the count proper; the reschedule bit is kept as it is. */
static __always_inline void preempt_count_set(int pc)
{
	unsigned int old = (unsigned int)raw_preempt_count();

	this_cpu_write(__preempt_count,
		       (int)((old & PREEMPT_NEED_RESCHED) | ((unsigned int)pc & ~PREEMPT_NEED_RESCHED)));
}

/* The whole word, for the idle set-up of a processor. */
static __always_inline void raw_preempt_count_set(int pc)
{
	this_cpu_write(__preempt_count, pc);
}

static __always_inline void __preempt_count_add(int val)
{
	this_cpu_add(__preempt_count, val);
}

static __always_inline void __preempt_count_sub(int val)
{
	this_cpu_add(__preempt_count, -val);
}

#ifdef TAREL_HOSTED
static __always_inline void set_preempt_need_resched(void)
{
	this_cpu_write(__preempt_count, (int)((unsigned int)raw_preempt_count() & ~PREEMPT_NEED_RESCHED));
}
static __always_inline void clear_preempt_need_resched(void)
{
	this_cpu_write(__preempt_count, (int)((unsigned int)raw_preempt_count() | PREEMPT_NEED_RESCHED));
}
#else
/* One instruction each, so an interrupt on this processor cannot split
 * the update. */
static __always_inline void set_preempt_need_resched(void)
{
	__asm__ __volatile__("andl %1, %%gs:%0"
			     : "+m"(__preempt_count)
			     : "i"(~PREEMPT_NEED_RESCHED)
			     : "memory");
}
static __always_inline void clear_preempt_need_resched(void)
{
	__asm__ __volatile__("orl %1, %%gs:%0"
			     : "+m"(__preempt_count)
			     : "i"(PREEMPT_NEED_RESCHED)
			     : "memory");
}
#endif

static __always_inline bool test_preempt_need_resched(void)
{
	return !((unsigned int)raw_preempt_count() & PREEMPT_NEED_RESCHED);
}

#endif
