/* The raw clocks of a host test process: values the test sets, so that
 * time stamps are known.  The scheduler clock built on them is the
 * kernel's own (kernel/sched/clock.cc); until a test starts it, it reads
 * the raw clock unchanged.  Tests of the scheduler clock read global time
 * from tarel_host_gtod_ns through their own ktime_get. */
#include <tarel/sched/clock.h>
#include <tarel/timekeeping.h>

extern "C" {
u64 tarel_host_clock_ns;
u64 tarel_host_gtod_ns;

u64 sched_clock(void)
{
	return tarel_host_clock_ns;
}
}
