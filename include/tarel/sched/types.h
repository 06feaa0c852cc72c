/* The legacy scheduling parameters and the policy calls that take them. */
#ifndef _TAREL_SCHED_TYPES_H
#define _TAREL_SCHED_TYPES_H

struct task_struct;

struct sched_param {
	int sched_priority;
};

extern "C" {
int sched_setscheduler(struct task_struct *p, int policy, const struct sched_param *param);
int sched_setscheduler_nocheck(struct task_struct *p, int policy, const struct sched_param *param);
}

#endif
