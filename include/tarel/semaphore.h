/* Counting semaphores.
 *
 * down() sleeps while the count is 0; down_trylock() never sleeps and
 * returns 0 when it took the semaphore, 1 when the count was 0; up() may
 * be called from any context. */
#ifndef _TAREL_SEMAPHORE_H
#define _TAREL_SEMAPHORE_H

#include <tarel/atomic.h>
#include <tarel/spinlock_types.h>
#include <tarel/types.h>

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
	sem->count = val;
	sem->wait_list.next = &sem->wait_list;
	sem->wait_list.prev = &sem->wait_list;
}

extern "C" {
void down(struct semaphore *sem);
[[nodiscard]] int down_trylock(struct semaphore *sem);
void up(struct semaphore *sem);
}

#endif
