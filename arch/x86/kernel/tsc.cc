/* The time-stamp counter as the raw scheduler clock. */
#include <tarel/sched/clock.h>

/* Temporary: the counter's calibration and its conversion to nanoseconds
 * come with time keeping; until then the raw clock stands at 0. */
extern "C" u64 sched_clock(void)
{
	return 0;
}
