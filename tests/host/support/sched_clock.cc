/* The scheduler clock of a host test process: a value the test sets, so
 * that time stamps are known. */
#include <tarel/sched/clock.h>

extern "C" {
u64 tarel_host_clock_ns;

u64 sched_clock(void)
{
	return tarel_host_clock_ns;
}

u64 sched_clock_cpu(int cpu)
{
	return tarel_host_clock_ns;
}

u64 local_clock(void)
{
	return tarel_host_clock_ns;
}
}
