/* The scheduler clock.
 *
 * No clock source is set up yet, so time stands at 0: log records carry a
 * zero time stamp until the time-keeping subsystem provides the clock and
 * replaces these. */
#include <tarel/sched/clock.h>
#include <tarel/smp.h>

extern "C" {

u64 sched_clock(void)
{
	return 0;
}

u64 sched_clock_cpu(int cpu)
{
	return sched_clock();
}

u64 local_clock(void)
{
	return sched_clock_cpu(raw_smp_processor_id());
}

} /* extern "C" */

#include <tarel/errno.h>
#include <tarel/start_kernel.h>

/* Temporary: The scheduler clock's start-up comes with time keeping. */
extern "C" void sched_clock_init(void)
{
}
