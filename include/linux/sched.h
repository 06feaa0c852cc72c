/* Tasks.
 *
 * Only the fields that code outside the scheduler reads so far are here;
 * the scheduler and process management add the rest of the task when they
 * land.  Until then the boot task, init_task, is the only task. */
#ifndef _LINUX_SCHED_H
#define _LINUX_SCHED_H

#include <asm/current.h>
#include <linux/preempt.h>
#include <linux/types.h>

#define TASK_COMM_LEN 16

struct task_struct {
	/* migrate_disable() nesting depth of this task. */
	int migration_disabled;
	pid_t pid;
	char comm[TASK_COMM_LEN];
};

extern "C" struct task_struct init_task;

#endif
