/* CPU time of tasks: sampled user and system ticks, and their split of the
 * precise run time as reported to user space. */
#ifndef _TAREL_SCHED_CPUTIME_H
#define _TAREL_SCHED_CPUTIME_H

#include <tarel/spinlock_types_raw.h>
#include <tarel/types.h>

struct task_struct;

/* The last split reported for a task or group; never goes backwards. */
struct prev_cputime {
	u64 utime;
	u64 stime;
	raw_spinlock_t lock;
};

struct task_cputime {
	u64 utime;
	u64 stime;
	unsigned long long sum_exec_runtime;
};

extern "C" {
void prev_cputime_init(struct prev_cputime *prev);
/* Splits curr's run time in the ratio of its sampled user and system
 * time, keeping both parts at least their last reported values. */
void cputime_adjust(struct task_cputime *curr, struct prev_cputime *prev, u64 *ut, u64 *st);
void task_cputime_adjusted(struct task_struct *p, u64 *ut, u64 *st);
}

#endif
