/* Performance events. */

#include <tarel/compiler.h>
#include <tarel/errno.h>
#include <tarel/perf_event.h>
#include <tarel/start_kernel.h>

extern "C" {
int sysctl_perf_event_paranoid __read_mostly = 3;
}

/* Temporary: Performance events come with their subsystem. */
extern "C" void perf_event_init(void)
{
}

/* Temporary: no task has performance events until they land, so there is
 * nothing to disable or enable. */
extern "C" int perf_event_task_disable(void)
{
	return 0;
}

extern "C" int perf_event_task_enable(void)
{
	return 0;
}
