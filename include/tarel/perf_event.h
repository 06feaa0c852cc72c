/* Performance events: the settings other subsystems consult. */
#ifndef _TAREL_PERF_EVENT_H
#define _TAREL_PERF_EVENT_H

extern "C" {
/* The sysctl "perf_event_paranoid": the lower, the more unprivileged users
 * may observe (1 or below also lets them see kernel addresses). */
extern int sysctl_perf_event_paranoid;
}

#endif
