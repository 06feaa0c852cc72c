/* The kernel profiler. */

#include <tarel/errno.h>
#include <tarel/start_kernel.h>

/* Temporary: The profiler comes with performance events. */
extern "C" int profile_init(void)
{
	return 0;
}

/* Temporary: profiling hits come with performance events. */
extern "C" void profile_hits(int type, void *ip, unsigned int nr_hits)
{
}

/* Temporary: the tick's profiling sample comes with performance events. */
extern "C" void profile_tick(int type)
{
}
