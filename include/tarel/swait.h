/* Simple wait queues: a raw lock and a list of tasks, no wake functions.
 * Usable from any context, hard interrupts included: the lock spins with
 * interrupts off, every waiter is woken by the plain task wake-up, and
 * waiters are woken one at a time in arrival order (all waits are
 * exclusive).  Completions and the RCU threads sleep on them. */
#ifndef _TAREL_SWAIT_H
#define _TAREL_SWAIT_H

#include <tarel/errno.h>
#include <tarel/list.h>
#include <tarel/sched.h>
#include <tarel/sched/signal.h>
#include <tarel/spinlock.h>

struct swait_queue_head {
	raw_spinlock_t lock;
	struct list_head task_list;
};

struct swait_queue {
	struct task_struct *task;
	/* Empty (self-linked) while not queued. */
	struct list_head task_list;
};

#define __SWAITQUEUE_INITIALIZER(name) { current, { &(name).task_list, &(name).task_list } }
#define DECLARE_SWAITQUEUE(name) struct swait_queue name = __SWAITQUEUE_INITIALIZER(name)

#define __SWAIT_QUEUE_HEAD_INITIALIZER(name)                                     \
	{ __RAW_SPIN_LOCK_INITIALIZER(name.lock), { &(name).task_list, &(name).task_list } }
#define DECLARE_SWAIT_QUEUE_HEAD(name) struct swait_queue_head name = __SWAIT_QUEUE_HEAD_INITIALIZER(name)

extern "C" {
void __init_swait_queue_head(struct swait_queue_head *q, const char *name,
			     struct lock_class_key *key);
/* Lock held by the caller. */
void __prepare_to_swait(struct swait_queue_head *q, struct swait_queue *wait);
void __finish_swait(struct swait_queue_head *q, struct swait_queue *wait);
void prepare_to_swait_exclusive(struct swait_queue_head *q, struct swait_queue *wait, int state);
[[nodiscard]] long prepare_to_swait_event(struct swait_queue_head *q, struct swait_queue *wait,
					  int state);
void finish_swait(struct swait_queue_head *q, struct swait_queue *wait);
/* Wakes the first waiter. */
void swake_up_one(struct swait_queue_head *q);
void swake_up_locked(struct swait_queue_head *q);
/* Wakes every waiter; interrupts must be enabled. */
void swake_up_all(struct swait_queue_head *q);
void swake_up_all_locked(struct swait_queue_head *q);
}

#define init_swait_queue_head(q)                                                 \
	do {                                                                     \
		static struct lock_class_key __key;                              \
		__init_swait_queue_head((q), #q, &__key);                        \
	} while (0)

static inline int swait_active(struct swait_queue_head *wq)
{
	return !list_empty(&wq->task_list);
}

static inline bool swq_has_sleeper(struct swait_queue_head *wq)
{
	smp_mb();
	return swait_active(wq);
}

#define ___swait_event(wq, condition, state, ret, cmd)                           \
	({                                                                       \
		__label__ __out;                                                 \
		struct swait_queue __wait;                                       \
		long __ret = ret;                                                \
                                                                                 \
		__wait.task = current;                                           \
		INIT_LIST_HEAD(&__wait.task_list);                               \
		for (;;) {                                                       \
			long __int = prepare_to_swait_event(&wq, &__wait, state); \
                                                                                 \
			if (condition)                                           \
				break;                                           \
			if ((state) != TASK_UNINTERRUPTIBLE && __int) {          \
				__ret = __int;                                   \
				goto __out;                                      \
			}                                                        \
			cmd;                                                     \
		}                                                                \
		finish_swait(&wq, &__wait);                                      \
	__out:                                                                   \
		__ret;                                                           \
	})

#define swait_event_exclusive(wq, condition)                                     \
	do {                                                                     \
		if (condition)                                                   \
			break;                                                   \
		(void)___swait_event(wq, condition, TASK_UNINTERRUPTIBLE, 0, schedule()); \
	} while (0)

#define swait_event_interruptible_exclusive(wq, condition)                       \
	({                                                                       \
		int __ret = 0;                                                   \
		if (!(condition))                                                \
			__ret = (int)___swait_event(wq, condition, TASK_INTERRUPTIBLE, 0, \
						    schedule());                 \
		__ret;                                                           \
	})

/* Uninterruptibly for at most timeout jiffies: 0 when it ran out with
 * the condition false, else the time left (at least 1). */
#define swait_event_timeout_exclusive(wq, condition, timeout)                    \
	({                                                                       \
		long __ret = timeout;                                            \
		if (!___wait_cond_timeout(condition))                            \
			__ret = ___swait_event(wq, ___wait_cond_timeout(condition), \
					       TASK_UNINTERRUPTIBLE, timeout,     \
					       __ret = schedule_timeout(__ret)); \
		__ret;                                                           \
	})

/* Sleeps without counting in the load average (TASK_IDLE). */
#define swait_event_idle_exclusive(wq, condition)                                \
	do {                                                                     \
		if (condition)                                                   \
			break;                                                   \
		(void)___swait_event(wq, condition, TASK_IDLE, 0, schedule());   \
	} while (0)

/* The same for at most timeout jiffies: 0 when it ran out with the
 * condition false, else the time left (at least 1). */
#define swait_event_idle_timeout_exclusive(wq, condition, timeout)               \
	({                                                                       \
		long __ret = timeout;                                            \
		if (!___wait_cond_timeout(condition))                            \
			__ret = ___swait_event(wq, ___wait_cond_timeout(condition), \
					       TASK_IDLE, timeout,                \
					       __ret = schedule_timeout(__ret)); \
		__ret;                                                           \
	})

#endif
