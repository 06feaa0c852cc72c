/* Housekeeping processors. */

#include <tarel/errno.h>
#include <tarel/start_kernel.h>

/* Temporary: Housekeeping masks come with the scheduler. */
extern "C" void housekeeping_init(void)
{
}

#include <tarel/sched/isolation.h>

/* Temporary: no processor can be isolated before the load-balancing
 * issue brings the isolation options, so every kind of housekeeping runs
 * on all possible processors. */
extern "C" const struct cpumask *housekeeping_cpumask(enum hk_flags flags)
{
	return cpu_possible_mask;
}
