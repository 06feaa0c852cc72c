/* Mutexes: sleeping locks held by one task at a time.  In this real-time
 * configuration a mutex is a priority-inheriting lock on an rt_mutex; it
 * may only be taken where sleeping is allowed and must be released by the
 * task that took it.
 *
 * Temporary: until the rt_mutex lands, kernel/locking/mutex-rt.cc makes a
 * mutex a spinning lock that records its owner; at start-up, with one
 * processor and one task, it is never contended.  The real lock replaces
 * that file and the structure below; callers do not change. */
#ifndef _TAREL_MUTEX_H
#define _TAREL_MUTEX_H

#include <tarel/compiler.h>
#include <tarel/spinlock.h>

struct task_struct;

struct mutex {
	arch_spinlock_t wait_lock;
	struct task_struct *owner;
};

#define __MUTEX_INITIALIZER(lockname) { __ARCH_SPIN_LOCK_UNLOCKED, NULL }
#define DEFINE_MUTEX(mutexname) struct mutex mutexname = __MUTEX_INITIALIZER(mutexname)

struct lock_class_key {
	char dummy;
};

extern "C" {
void __mutex_do_init(struct mutex *lock, const char *name, struct lock_class_key *key);
void _mutex_lock(struct mutex *lock);
[[nodiscard]] int _mutex_lock_interruptible(struct mutex *lock);
[[nodiscard]] int _mutex_trylock(struct mutex *lock);
void _mutex_unlock(struct mutex *lock);
}

#define mutex_init(mutex)                                                        \
	do {                                                                     \
		static struct lock_class_key __key;                              \
		__mutex_do_init((mutex), #mutex, &__key);                        \
	} while (0)
#define mutex_lock(l) _mutex_lock(l)
#define mutex_lock_interruptible(l) _mutex_lock_interruptible(l)
#define mutex_trylock(l) _mutex_trylock(l)
#define mutex_unlock(l) _mutex_unlock(l)

/* Waits unless the task is being killed: 0 with the lock held, -EINTR
 * without.  Temporary: no task can be killed before there are tasks, so
 * with the spinning stand-in this is a plain wait; the rt_mutex makes the
 * wait killable. */
[[nodiscard]] static inline int mutex_lock_killable(struct mutex *lock)
{
	_mutex_lock(lock);
	return 0;
}

static inline bool mutex_is_locked(const struct mutex *lock)
{
	return queued_spin_is_locked(&lock->wait_lock);
}

#endif
