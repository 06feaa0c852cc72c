/* Read-write semaphores: sleeping locks that any number of readers share
 * and one writer holds alone.  May only be taken where sleeping is
 * allowed.
 *
 * Temporary minimal form: until the real-time rw_semaphore (on an
 * rt_mutex, with priority inheritance) lands, the count is taken with an
 * atomic compare-and-exchange and a contended caller spins.  At start-up,
 * with one processor and one task, it is never contended.  The real lock
 * replaces this structure; callers do not change. */
#ifndef _TAREL_RWSEM_H
#define _TAREL_RWSEM_H

#include <tarel/compiler.h>
#include <tarel/spinlock.h>

struct rw_semaphore {
	/* Readers holding it, or -1 while a writer does. */
	int count;
};

#define __RWSEM_INITIALIZER(name) { 0 }
#define DECLARE_RWSEM(name) struct rw_semaphore name = __RWSEM_INITIALIZER(name)

static inline void init_rwsem(struct rw_semaphore *sem)
{
	__atomic_store_n(&sem->count, 0, __ATOMIC_RELEASE);
}

static inline void down_read(struct rw_semaphore *sem)
{
	for (;;) {
		int c = __atomic_load_n(&sem->count, __ATOMIC_RELAXED);

		if (c >= 0 && __atomic_compare_exchange_n(&sem->count, &c, c + 1, false,
							  __ATOMIC_ACQUIRE, __ATOMIC_RELAXED))
			return;
		cpu_relax();
	}
}

static inline void up_read(struct rw_semaphore *sem)
{
	__atomic_fetch_sub(&sem->count, 1, __ATOMIC_RELEASE);
}

static inline void down_write(struct rw_semaphore *sem)
{
	for (;;) {
		int c = 0;

		if (__atomic_compare_exchange_n(&sem->count, &c, -1, false, __ATOMIC_ACQUIRE,
						__ATOMIC_RELAXED))
			return;
		cpu_relax();
	}
}

static inline void up_write(struct rw_semaphore *sem)
{
	__atomic_store_n(&sem->count, 0, __ATOMIC_RELEASE);
}

static inline bool rwsem_is_locked(struct rw_semaphore *sem)
{
	return __atomic_load_n(&sem->count, __ATOMIC_RELAXED) != 0;
}

#endif
