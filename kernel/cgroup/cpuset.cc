/* Cpusets. */

#include <tarel/errno.h>
#include <tarel/start_kernel.h>

/* Temporary: Cpusets come with control groups. */
extern "C" int cpuset_init(void)
{
	return 0;
}

/* Temporary: Cpusets come with control groups. */
extern "C" void cpuset_init_smp(void)
{
}
