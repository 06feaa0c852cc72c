/* Wait queues: a lock and a list of sleeping tasks' entries. */
#ifndef _TAREL_WAIT_H
#define _TAREL_WAIT_H

#include <tarel/list.h>
#include <tarel/sched.h>
#include <tarel/spinlock.h>

struct wait_queue_head {
	spinlock_t lock;
	struct list_head head;
};
typedef struct wait_queue_head wait_queue_head_t;

#define __WAIT_QUEUE_HEAD_INITIALIZER(name)                                      \
	{ __SPIN_LOCK_INITIALIZER(name.lock), { &(name).head, &(name).head } }
#define DECLARE_WAIT_QUEUE_HEAD(name) struct wait_queue_head name = __WAIT_QUEUE_HEAD_INITIALIZER(name)

static inline void init_waitqueue_head(struct wait_queue_head *wq_head)
{
	spin_lock_init(&wq_head->lock);
	INIT_LIST_HEAD(&wq_head->head);
}

/* Whether anybody waits; without the lock, so only a hint unless the
 * caller orders it against the waiter's own check. */
static inline bool waitqueue_active(struct wait_queue_head *wq_head)
{
	return !list_empty(&wq_head->head);
}

extern "C" void __wake_up(struct wait_queue_head *wq_head, unsigned int mode, int nr_exclusive,
			  void *key);

#define wake_up(x) __wake_up(x, TASK_NORMAL, 1, nullptr)
#define wake_up_all(x) __wake_up(x, TASK_NORMAL, 0, nullptr)
#define wake_up_interruptible(x) __wake_up(x, TASK_INTERRUPTIBLE, 1, nullptr)
#define wake_up_interruptible_all(x) __wake_up(x, TASK_INTERRUPTIBLE, 0, nullptr)

#endif
