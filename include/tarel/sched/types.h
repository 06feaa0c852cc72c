/* The scheduling parameters of the policy calls: the legacy priority
 * record (sched_attr is in attr.h). */
#ifndef _TAREL_SCHED_TYPES_H
#define _TAREL_SCHED_TYPES_H

#include <tarel/sched/attr.h>
#include <tarel/types.h>

struct cpumask;
struct task_struct;
struct timespec64;

struct sched_param {
	int sched_priority;
};

extern "C" {
/* The legacy policy changes, with and without (_nocheck) the caller's
 * permission checks; 0 or a negative error.  May sleep. */
int sched_setscheduler(struct task_struct *p, int policy, const struct sched_param *param);
int sched_setscheduler_nocheck(struct task_struct *p, int policy, const struct sched_param *param);
/* The affinity calls and the round-robin slice; pid 0 is the caller.
 * May sleep. */
long sched_setaffinity(pid_t pid, const struct cpumask *new_mask);
long sched_getaffinity(pid_t pid, struct cpumask *mask);
int sched_rr_get_interval(pid_t pid, struct timespec64 *t);
}

#endif
