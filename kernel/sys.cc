/* Process attributes: resource limits. */
#include <tarel/sched/signal.h>

/* Temporary: the limits live in each thread group's signal record, which
 * comes with the process code; until then every task has the initial
 * limits of those the scheduler reads: no nice or real-time priority
 * ceiling to raise past (0) and no real-time CPU-time limit. */
static unsigned long initial_rlimit(unsigned int limit)
{
	switch (limit) {
	case RLIMIT_NICE:
	case RLIMIT_RTPRIO:
		return 0;
	default:
		return RLIM_INFINITY;
	}
}

extern "C" unsigned long task_rlimit(const struct task_struct *task, unsigned int limit)
{
	return initial_rlimit(limit);
}

extern "C" unsigned long task_rlimit_max(const struct task_struct *task, unsigned int limit)
{
	return initial_rlimit(limit);
}
