/* Weak stand-ins for the hot-plug callbacks and services of subsystems
 * that are not built yet.  Each is replaced, without an edit here, by
 * the real definition when its subsystem lands; then its stand-in goes. */
#include <tarel/compiler.h>

#include "cpuhp_callbacks.h"

extern "C" {
/* Temporary: the per-CPU steps of perf events, replaced when perf events land. */
__weak int perf_event_init_cpu(unsigned int cpu)
{
	return 0;
}

__weak int perf_event_exit_cpu(unsigned int cpu)
{
	return 0;
}

/* Temporary: the per-CPU steps of relay channels, replaced when relay channels land. */
__weak int relay_prepare_cpu(unsigned int cpu)
{
	return 0;
}

/* Temporary: the per-CPU steps of the lockup detector, replaced when the lockup detector lands. */
__weak int lockup_detector_online_cpu(unsigned int cpu)
{
	return 0;
}

__weak int lockup_detector_offline_cpu(unsigned int cpu)
{
	return 0;
}

/* Temporary: memory hot-plug: every node with processors is online at boot; replaced when it lands. */
__weak int try_online_node(int nid)
{
	return 0;
}

/* Temporary: the lockup detector; replaced when it lands. */
__weak void lockup_detector_cleanup(void)
{
}

/* Temporary: cpusets: no hot-plug work to wait for; replaced when it lands. */
__weak void cpuset_wait_for_hotplug(void)
{
}

}
