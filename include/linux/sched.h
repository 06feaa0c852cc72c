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
#include <asm/page_64_types.h>

#define TASK_COMM_LEN 16

struct task_struct {
	/* Lowest address of the task's kernel stack (THREAD_SIZE bytes). */
	void *stack;
	/* migrate_disable() nesting depth of this task. */
	int migration_disabled;
	pid_t pid;
	char comm[TASK_COMM_LEN];
};

#define STACK_END_MAGIC 0x57AC6E9D

union thread_union {
	unsigned long stack[THREAD_SIZE / sizeof(long)];
};

extern "C" {
extern struct task_struct init_task;
extern union thread_union init_thread_union;
void set_task_stack_end_magic(struct task_struct *tsk);
}

static inline unsigned long *end_of_stack(const struct task_struct *task)
{
	return (unsigned long *)task->stack;
}

#endif
