/* The kernel profiler. */

#include <tarel/errno.h>
#include <tarel/start_kernel.h>

/* Temporary: The profiler comes with performance events. */
extern "C" int profile_init(void)
{
	return 0;
}
