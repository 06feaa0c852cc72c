/* Hot-plug callbacks and services of other subsystems that the state
 * table and the walks call.  Where a subsystem does not provide one yet,
 * cpuhp_callbacks.cc has a weak stand-in that its real definition
 * replaces. */
#ifndef _KERNEL_CPUHP_CALLBACKS_H
#define _KERNEL_CPUHP_CALLBACKS_H

extern "C" {
int perf_event_init_cpu(unsigned int cpu);
int perf_event_exit_cpu(unsigned int cpu);
int random_prepare_cpu(unsigned int cpu);
int random_online_cpu(unsigned int cpu);
int workqueue_prepare_cpu(unsigned int cpu);
int workqueue_online_cpu(unsigned int cpu);
int workqueue_offline_cpu(unsigned int cpu);
int relay_prepare_cpu(unsigned int cpu);
int rcutree_prepare_cpu(unsigned int cpu);
int rcutree_dead_cpu(unsigned int cpu);
int rcutree_dying_cpu(unsigned int cpu);
int rcutree_online_cpu(unsigned int cpu);
int rcutree_offline_cpu(unsigned int cpu);
int timers_prepare_cpu(unsigned int cpu);
int timers_dead_cpu(unsigned int cpu);
int sched_cpu_starting(unsigned int cpu);
int sched_cpu_dying(unsigned int cpu);
int sched_cpu_activate(unsigned int cpu);
int sched_cpu_deactivate(unsigned int cpu);
int irq_affinity_online_cpu(unsigned int cpu);
int lockup_detector_online_cpu(unsigned int cpu);
int lockup_detector_offline_cpu(unsigned int cpu);
int hrtimers_prepare_cpu(unsigned int cpu);
int hrtimers_dead_cpu(unsigned int cpu);

void rcu_cpu_starting(unsigned int cpu);
void rcu_report_dead(unsigned int cpu);
void rcutree_migrate_callbacks(int cpu);
void hotplug_cpu__broadcast_tick_pull(int cpu);
void tick_cleanup_dead_cpu(int cpu);
void tick_handover_do_timer(void);
int try_online_node(int nid);
void lockup_detector_cleanup(void);
void cpuset_wait_for_hotplug(void);
/* Tasks that disabled migration on cpu (the scheduler's count). */
int cpu_nr_pinned(int cpu);
}

#endif
