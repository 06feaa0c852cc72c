/* rcuwait: one task waiting for a condition that others signal by waking
 * it.  The task pointer is read under RCU by the waker, so the task may
 * finish its wait and go away while a wake-up is on its way. */
#ifndef _TAREL_RCUWAIT_H
#define _TAREL_RCUWAIT_H

#include <tarel/rcupdate.h>
#include <tarel/sched.h>

struct rcuwait {
	struct task_struct __rcu *task;
};

#define __RCUWAIT_INITIALIZER(name) { .task = NULL }

static inline void rcuwait_init(struct rcuwait *w)
{
	w->task = NULL;
}

extern "C" {
/* Wakes the waiting task, if any; true when there was one. */
bool rcuwait_wake_up(struct rcuwait *w);
/* Ends the wait: nobody waits any more, and the task runs. */
void finish_rcuwait(struct rcuwait *w);
}

#endif
