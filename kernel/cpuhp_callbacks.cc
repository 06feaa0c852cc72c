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

/* Temporary: the per-CPU steps of the random-number generator, replaced when it lands. */
__weak int random_prepare_cpu(unsigned int cpu)
{
	return 0;
}

__weak int random_online_cpu(unsigned int cpu)
{
	return 0;
}

/* Temporary: the per-CPU steps of workqueues, replaced when workqueues land. */
__weak int workqueue_prepare_cpu(unsigned int cpu)
{
	return 0;
}

__weak int workqueue_online_cpu(unsigned int cpu)
{
	return 0;
}

__weak int workqueue_offline_cpu(unsigned int cpu)
{
	return 0;
}

/* Temporary: the per-CPU steps of relay channels, replaced when relay channels land. */
__weak int relay_prepare_cpu(unsigned int cpu)
{
	return 0;
}

/* Temporary: the per-CPU steps of the RCU tree, replaced when the RCU tree lands. */
__weak int rcutree_prepare_cpu(unsigned int cpu)
{
	return 0;
}

__weak int rcutree_dead_cpu(unsigned int cpu)
{
	return 0;
}

__weak int rcutree_dying_cpu(unsigned int cpu)
{
	return 0;
}

__weak int rcutree_online_cpu(unsigned int cpu)
{
	return 0;
}

__weak int rcutree_offline_cpu(unsigned int cpu)
{
	return 0;
}

/* Temporary: the per-CPU steps of load balancing, replaced when load balancing lands. */
__weak int sched_cpu_starting(unsigned int cpu)
{
	return 0;
}

__weak int sched_cpu_dying(unsigned int cpu)
{
	return 0;
}

__weak int sched_cpu_activate(unsigned int cpu)
{
	return 0;
}

__weak int sched_cpu_deactivate(unsigned int cpu)
{
	return 0;
}

/* Temporary: the per-CPU steps of the I/O APIC and MSI affinity code, replaced when it lands. */
__weak int irq_affinity_online_cpu(unsigned int cpu)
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

/* Temporary: the RCU tree: a processor starting; replaced when it lands. */
__weak void rcu_cpu_starting(unsigned int cpu)
{
}

/* Temporary: the RCU tree: a processor that stopped; replaced when it lands. */
__weak void rcu_report_dead(unsigned int cpu)
{
}

/* Temporary: the RCU tree: moving a dead processor's callbacks; replaced when it lands. */
__weak void rcutree_migrate_callbacks(int cpu)
{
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
