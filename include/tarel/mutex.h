/* Mutexes: sleeping locks held by one task at a time.  In this real-time
 * configuration a mutex is an rt_mutex and nothing more: waiters queue by
 * priority and lend it to the owner.  May only be taken where sleeping is
 * allowed, and must be released by the task that took it. */
#ifndef _TAREL_MUTEX_H
#define _TAREL_MUTEX_H

#include <tarel/atomic.h>
#include <tarel/compiler.h>
#include <tarel/rtmutex.h>

struct mutex {
	struct rt_mutex lock;
};

#define __MUTEX_INITIALIZER(mutexname) { __RT_MUTEX_INITIALIZER(mutexname.lock) }
#define DEFINE_MUTEX(mutexname) struct mutex mutexname = __MUTEX_INITIALIZER(mutexname)

extern "C" {
void __mutex_do_init(struct mutex *lock, const char *name, struct lock_class_key *key);
/* Sleeps uninterruptibly until it holds the mutex. */
void _mutex_lock(struct mutex *lock);
/* 0 with the mutex, or -EINTR on a signal. */
[[nodiscard]] int _mutex_lock_interruptible(struct mutex *lock);
/* 0 with the mutex, or -EINTR when the task is being killed. */
[[nodiscard]] int _mutex_lock_killable(struct mutex *lock);
/* As _mutex_lock, the sleep counted as waiting for I/O. */
void _mutex_lock_io(struct mutex *lock);
/* 1 when taken without sleeping. */
[[nodiscard]] int _mutex_trylock(struct mutex *lock);
void _mutex_unlock(struct mutex *lock);
/* Decrements cnt; 1 with the mutex held when it reached 0, else 0. */
[[nodiscard]] int atomic_dec_and_mutex_lock(atomic_t *cnt, struct mutex *lock);
}

#define mutex_init(mutex)                                                        \
	do {                                                                     \
		static struct lock_class_key __key;                              \
		__mutex_do_init((mutex), #mutex, &__key);                        \
	} while (0)
#define mutex_lock(l) _mutex_lock(l)
#define mutex_lock_interruptible(l) _mutex_lock_interruptible(l)
#define mutex_lock_killable(l) _mutex_lock_killable(l)
#define mutex_lock_io(l) _mutex_lock_io(l)
#define mutex_trylock(l) _mutex_trylock(l)
#define mutex_unlock(l) _mutex_unlock(l)
#define mutex_destroy(l) rt_mutex_destroy(&(l)->lock)

static inline bool mutex_is_locked(struct mutex *lock)
{
	return rt_mutex_is_locked(&lock->lock);
}

/* Scope guard, so that an early return cannot leak the mutex:
 *	mutex_guard g(&m); */
class mutex_guard {
	struct mutex *lock_;

public:
	explicit mutex_guard(struct mutex *lock) : lock_(lock) { _mutex_lock(lock_); }
	~mutex_guard() { _mutex_unlock(lock_); }
	mutex_guard(const mutex_guard &) = delete;
	mutex_guard &operator=(const mutex_guard &) = delete;
};

#endif
