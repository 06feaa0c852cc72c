/* Reader-writer locks: any number of readers or one writer.
 *
 * In this real-time configuration rwlock_t is a sleeping lock, so it must
 * never be taken where sleeping is forbidden.  Temporary: until the
 * real-time reader-writer lock lands, this one spins on a counter (-1 for
 * a writer, otherwise the number of readers); at start-up, with one
 * processor and one task, it is never contended.  Callers do not change
 * when the real lock replaces it. */
#ifndef _TAREL_RWLOCK_H
#define _TAREL_RWLOCK_H

#include <tarel/compiler.h>
#include <tarel/spinlock.h>

typedef struct {
	int cnt;
} rwlock_t;

#define __RW_LOCK_UNLOCKED(lockname) { 0 }
#define DEFINE_RWLOCK(x) rwlock_t x = __RW_LOCK_UNLOCKED(x)

static inline void rwlock_init(rwlock_t *lock)
{
	__atomic_store_n(&lock->cnt, 0, __ATOMIC_RELAXED);
}

static inline void read_lock(rwlock_t *lock)
{
	for (;;) {
		int old = __atomic_load_n(&lock->cnt, __ATOMIC_RELAXED);

		if (old >= 0 && __atomic_compare_exchange_n(&lock->cnt, &old, old + 1, false,
							    __ATOMIC_ACQUIRE, __ATOMIC_RELAXED))
			return;
		cpu_relax();
	}
}

static inline void read_unlock(rwlock_t *lock)
{
	__atomic_fetch_sub(&lock->cnt, 1, __ATOMIC_RELEASE);
}

static inline void write_lock(rwlock_t *lock)
{
	for (;;) {
		int old = 0;

		if (__atomic_compare_exchange_n(&lock->cnt, &old, -1, false, __ATOMIC_ACQUIRE,
						__ATOMIC_RELAXED))
			return;
		cpu_relax();
	}
}

static inline void write_unlock(rwlock_t *lock)
{
	__atomic_store_n(&lock->cnt, 0, __ATOMIC_RELEASE);
}

/* Scope guards: an early return cannot leak the lock. */
class read_guard {
	rwlock_t *lock_;

public:
	explicit read_guard(rwlock_t *lock) : lock_(lock) { read_lock(lock_); }
	~read_guard() { read_unlock(lock_); }
	read_guard(const read_guard &) = delete;
	read_guard &operator=(const read_guard &) = delete;
};

class write_guard {
	rwlock_t *lock_;

public:
	explicit write_guard(rwlock_t *lock) : lock_(lock) { write_lock(lock_); }
	~write_guard() { write_unlock(lock_); }
	write_guard(const write_guard &) = delete;
	write_guard &operator=(const write_guard &) = delete;
};

#endif
