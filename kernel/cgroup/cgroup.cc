/* Control groups. */

#include <tarel/start_kernel.h>

/* Temporary: the early set-up of the root control group comes with
 * control groups; until then there is nothing to set up. */
extern "C" int cgroup_init_early(void)
{
	return 0;
}

#include <tarel/errno.h>
#include <tarel/start_kernel.h>

/* Temporary: Control groups come with their subsystem. */
extern "C" int cgroup_init(void)
{
	return 0;
}
