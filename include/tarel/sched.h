/* Tasks.
 *
 * Only the fields that code outside the scheduler reads so far are here;
 * the scheduler and process management add the rest of the task when they
 * land.  Until then the boot task, init_task, is the only task. */
#ifndef _TAREL_SCHED_H
#define _TAREL_SCHED_H

#include <asm/barrier.h>
#include <asm/current.h>
#include <tarel/preempt.h>
#include <tarel/types.h>
#include <asm/page_64_types.h>

#define TASK_COMM_LEN 16

struct task_struct {
	/* Lowest address of the task's kernel stack (THREAD_SIZE bytes). */
	void *stack;
	/* The stack-protector canary of this task. */
	unsigned long stack_canary;
	/* migrate_disable() nesting depth of this task. */
	int migration_disabled;
	/* How many processors the task may run on (1: bound to one). */
	int nr_cpus_allowed;
	pid_t pid;
	char comm[TASK_COMM_LEN];
	/* TASK_RUNNING, or the kind of sleep the task is going into. */
	long state;
};

/* Task states; the sleeping ones are in wait.h. */
#define TASK_RUNNING 0x0000

/* A sleeper sets its state before re-checking its wake-up condition; the
 * full barrier orders the two, so a waker that sets the condition and then
 * wakes the task cannot be missed. */
#define __set_current_state(state_value) WRITE_ONCE(current->state, (state_value))
#define set_current_state(state_value) smp_store_mb(current->state, (state_value))

#define STACK_END_MAGIC 0x57AC6E9D

union thread_union {
	unsigned long stack[THREAD_SIZE / sizeof(long)];
};

extern "C" {
extern struct task_struct init_task;
extern union thread_union init_thread_union;
void set_task_stack_end_magic(struct task_struct *tsk);
/* Gives up the processor; a task whose state is not TASK_RUNNING sleeps
 * until woken. */
void schedule(void);
/* Makes a sleeping task runnable; 1 if it was sleeping. */
int wake_up_process(struct task_struct *p);
}

static inline unsigned long *end_of_stack(const struct task_struct *task)
{
	return (unsigned long *)task->stack;
}

#endif
