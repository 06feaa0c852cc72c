/* Performance events: the settings other subsystems consult. */
#ifndef _TAREL_PERF_EVENT_H
#define _TAREL_PERF_EVENT_H

extern "C" {
/* The sysctl "perf_event_paranoid": the lower, the more unprivileged users
 * may observe (1 or below also lets them see kernel addresses). */
extern int sysctl_perf_event_paranoid;
}

extern "C" {
/* Stop and restart the calling task's own counters (prctl). */
int perf_event_task_disable(void);
int perf_event_task_enable(void);
}

#endif
