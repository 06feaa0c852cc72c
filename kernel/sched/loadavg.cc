/* The load averages: the 1, 5 and 15 minute averages of runnable and
 * uninterruptible tasks, in fixed point with 11 fraction bits.
 *
 * Temporary: folding the run queues' counts into the averages at the
 * tick comes with load balancing; until then they stay 0. */
#include <tarel/sched.h>

extern "C" {

unsigned long avenrun[3];

/* Each average plus offset, shifted left by shift. */
void get_avenrun(unsigned long *loads, unsigned long offset, int shift)
{
	for (int i = 0; i < 3; i++)
		loads[i] = (avenrun[i] + offset) << shift;
}

} /* extern "C" */

/* Temporary: the tick's calls change nothing until the load average is
 * folded at the tick (load balancing). */
extern "C" void calc_global_load(unsigned long ticks)
{
}
