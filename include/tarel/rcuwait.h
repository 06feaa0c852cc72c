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

/* Sleeps uninterruptibly until condition holds; the condition is
 * evaluated after the sleep state is set, so a wake-up after the change
 * cannot be lost. */
#define rcuwait_wait_event(w, condition)                                         \
	({                                                                       \
		rcu_assign_pointer((w)->task, current);                          \
		for (;;) {                                                       \
			set_current_state(TASK_UNINTERRUPTIBLE);                 \
			if (condition)                                           \
				break;                                           \
			schedule();                                              \
		}                                                                \
		finish_rcuwait(w);                                               \
		0;                                                               \
	})

#endif
