/* Counting semaphores: a count and a first-come, first-served list of
 * sleepers under a raw spinlock.  No owner and no priority inheritance:
 * any task, or any context, may release one.
 *
 * down() sleeps while the count is 0; down_trylock() never sleeps and
 * returns 0 when it took the semaphore, 1 when it did not (the opposite of
 * the other try-locks); up() may be called from any context, hard
 * interrupts included.  A release with sleepers hands its unit straight
 * to the oldest, so the count is above 0 only while nobody sleeps. */
#ifndef _TAREL_SEMAPHORE_H
#define _TAREL_SEMAPHORE_H

#include <tarel/atomic.h>
#include <tarel/list.h>
#include <tarel/spinlock_types_raw.h>

struct semaphore {
	raw_spinlock_t lock;
	unsigned int count;
	struct list_head wait_list;
};

#define __SEMAPHORE_INITIALIZER(name, n)                                         \
	{ __RAW_SPIN_LOCK_INITIALIZER((name).lock), (n),                         \
	  { &(name).wait_list, &(name).wait_list } }

#define DEFINE_SEMAPHORE(name) struct semaphore name = __SEMAPHORE_INITIALIZER(name, 1)

static inline void sema_init(struct semaphore *sem, int val)
{
	atomic_set(&sem->lock.raw_lock.val, 0);
	sem->count = (unsigned int)val;
	INIT_LIST_HEAD(&sem->wait_list);
}

extern "C" {
void down(struct semaphore *sem);
/* 0 with the unit, -EINTR on a signal. */
[[nodiscard]] int down_interruptible(struct semaphore *sem);
/* 0 with the unit, -EINTR when the task is being killed. */
[[nodiscard]] int down_killable(struct semaphore *sem);
/* 0 with the unit, -ETIME once timeout jiffies have passed. */
[[nodiscard]] int down_timeout(struct semaphore *sem, long timeout);
[[nodiscard]] int down_trylock(struct semaphore *sem);
void up(struct semaphore *sem);
}

#endif
