/* The counted changes of the preemption count.
 *
 * Every preempt_disable and lock operation goes through these, so a count
 * that is about to overflow its eight bits, or that would go below zero,
 * is caught where it happens: the change is refused (for an underflow)
 * and the first such fault is reported, after which lock debugging is off
 * and nothing more is said. */
#include <tarel/bug.h>
#include <tarel/debug_locks.h>
#include <tarel/export.h>
#include <tarel/printk.h>
#include <tarel/sched.h>

#define DEBUG_LOCKS_WARN_ON(c)                                                   \
	({                                                                       \
		bool __ret = (c);                                                \
		if (unlikely(__ret) && debug_locks_off() && !debug_locks_silent) \
			WARN(1, "DEBUG_LOCKS_WARN_ON(%s)", #c);                  \
		__ret;                                                           \
	})

/* The address a preemption level was taken at, 0 for the lock functions
 * (their callers are what matter). */
static inline unsigned long preempt_disable_ip_of(unsigned long ip)
{
	return in_lock_functions(ip) ? 0 : ip;
}

extern "C" void preempt_count_add(int val)
{
	__preempt_count_add(val);
	if (!oops_in_progress)
		DEBUG_LOCKS_WARN_ON((preempt_count() & PREEMPT_MASK) >= PREEMPT_MASK - 10);
	if (preempt_count() == val)
		current->preempt_disable_ip =
			preempt_disable_ip_of((unsigned long)__builtin_return_address(0));
}
EXPORT_SYMBOL(preempt_count_add);

extern "C" void preempt_count_sub(int val)
{
	if (!oops_in_progress) {
		if (DEBUG_LOCKS_WARN_ON(val > preempt_count()))
			return;
		if (DEBUG_LOCKS_WARN_ON((val < PREEMPT_MASK) && !(preempt_count() & PREEMPT_MASK)))
			return;
	}
	__preempt_count_sub(val);
}
EXPORT_SYMBOL(preempt_count_sub);
