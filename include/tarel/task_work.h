/* Work a task runs on itself before it returns to user space. */
#ifndef _TAREL_TASK_WORK_H
#define _TAREL_TASK_WORK_H

#include <tarel/types.h>

struct task_struct;

typedef void (*task_work_func_t)(struct callback_head *);

static inline void init_task_work(struct callback_head *twork, task_work_func_t func)
{
	twork->func = func;
}

extern "C" {
/* 0 once queued, -ESRCH when the task no longer runs its work. */
int task_work_add(struct task_struct *task, struct callback_head *twork, bool notify);
/* Runs the current task's queued work (on the way back to user mode). */
void task_work_run(void);
}

#endif
