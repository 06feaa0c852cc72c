/* The kernel profiler. */

#include <linux/errno.h>
#include <linux/start_kernel.h>

/* Temporary: The profiler comes with performance events. */
extern "C" int profile_init(void)
{
	return 0;
}
