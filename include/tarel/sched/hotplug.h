/* The scheduler's steps of CPU hot-plug, run by the hot-plug state
 * machine; each returns 0 or a negative errno. */
#ifndef _TAREL_SCHED_HOTPLUG_H
#define _TAREL_SCHED_HOTPLUG_H

extern "C" {
/* On the new CPU, interrupts off. */
int sched_cpu_starting(unsigned int cpu);
int sched_cpu_activate(unsigned int cpu);
/* -EBUSY while deadline tasks need the CPU's bandwidth. */
int sched_cpu_deactivate(unsigned int cpu);
/* On the dying CPU inside stop-machine: every task moved away. */
int sched_cpu_dying(unsigned int cpu);
/* The dying CPU's idle task gives up a borrowed address space. */
void idle_task_exit(void);
}

#endif
