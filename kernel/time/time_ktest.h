/* Helpers of the time suites (tick, tick_smp, timers). */
#ifndef KERNEL_TIME_TIME_KTEST_H
#define KERNEL_TIME_TIME_KTEST_H

#include <tarel/compiler.h>
#include <tarel/sched.h>
#include <tarel/timekeeping.h>

namespace time_ktest {

/* Busy by the clock for ns: the tick keeps running here. */
inline void busy_for(s64 ns)
{
	ktime_t end = ktime_get() + ns;

	while (ktime_get() < end)
		cpu_relax();
}

/* Waits, a tick at a time, until *flag is set or ms pass; whether it was. */
inline bool wait_flag(const bool *flag, unsigned int ms)
{
	ktime_t end = ktime_get() + (ktime_t)ms * NSEC_PER_MSEC;

	while (!READ_ONCE(*flag)) {
		if (ktime_get() > end)
			return false;
		schedule_timeout_uninterruptible(1);
	}
	return true;
}

} // namespace time_ktest

#endif
