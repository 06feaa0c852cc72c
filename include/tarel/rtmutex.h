/* The priority-inheriting mutex under every sleeping lock.
 *
 * An rt_mutex hands itself to its most urgent waiter, lets a more urgent
 * task take it ahead of the waiters, and lends the top waiter's priority
 * to the owner and on along the chain of owners that are blocked
 * themselves.  The owner word is the owning task, or NULL; its bit 0 says
 * that waiters may exist, which makes both one-instruction fast paths
 * fail and sends lock and unlock to the slow paths under wait_lock. */
#ifndef _TAREL_RTMUTEX_H
#define _TAREL_RTMUTEX_H

#include <tarel/compiler.h>
#include <tarel/rbtree.h>
#include <tarel/spinlock_types_raw.h>

struct task_struct;
struct hrtimer_sleeper;
struct lock_class_key {
	char dummy;
};

struct rt_mutex {
	/* Guards waiters and every slow-path change of owner; always taken
	 * with interrupts off.  Comes before any task's pi_lock. */
	raw_spinlock_t wait_lock;
	/* Waiters, most urgent leftmost (the top waiter). */
	struct rb_root_cached waiters;
	struct task_struct *owner;
	/* 1 in the static initialisers of the locks behind spinlock_t. */
	int save_state;
};

#define __RT_MUTEX_INITIALIZER_PLAIN(mutexname, save)                            \
	{ __RAW_SPIN_LOCK_INITIALIZER(mutexname.wait_lock), { { NULL }, NULL }, NULL, (save) }
#define __RT_MUTEX_INITIALIZER(mutexname) __RT_MUTEX_INITIALIZER_PLAIN(mutexname, 0)
#define __RT_MUTEX_INITIALIZER_SAVE_STATE(mutexname) __RT_MUTEX_INITIALIZER_PLAIN(mutexname, 1)
#define DEFINE_RT_MUTEX(mutexname) struct rt_mutex mutexname = __RT_MUTEX_INITIALIZER(mutexname)

/* How far a blocking task walks the chain of owners: only while its
 * priority must propagate, or all the way to find deadlocks. */
enum rtmutex_chainwalk {
	RT_MUTEX_MIN_CHAINWALK,
	RT_MUTEX_FULL_CHAINWALK,
};

extern "C" {
/* The longest chain a walk follows (sysctl kernel.max_lock_depth). */
extern int max_lock_depth;

void __rt_mutex_init(struct rt_mutex *lock, const char *name, struct lock_class_key *key);
/* Sleeps uninterruptibly until it owns the lock. */
void rt_mutex_lock(struct rt_mutex *lock);
/* 0 with the lock, or -EINTR when a signal came first. */
[[nodiscard]] int rt_mutex_lock_interruptible(struct rt_mutex *lock);
/* 0 with the lock, or -EINTR when the task is being killed. */
[[nodiscard]] int rt_mutex_lock_killable(struct rt_mutex *lock);
/* Interruptible, until the sleeper's timer (set by the caller) expires:
 * 0, -EINTR or -ETIMEDOUT. */
[[nodiscard]] int rt_mutex_timed_lock(struct rt_mutex *lock, struct hrtimer_sleeper *timeout);
/* 1 when taken without sleeping; never from hard-interrupt context. */
[[nodiscard]] int rt_mutex_trylock(struct rt_mutex *lock);
void rt_mutex_unlock(struct rt_mutex *lock);
/* Warns about a lock that is still owned. */
void rt_mutex_destroy(struct rt_mutex *lock);
/* The task of the top waiter, or NULL. */
struct task_struct *rt_mutex_next_owner(struct rt_mutex *lock);
/* Called by the scheduler after task's priority or deadline changed. */
void rt_mutex_adjust_pi(struct task_struct *task);
int __rt_mutex_owner_current(struct rt_mutex *lock);
}

#define rt_mutex_init(mutex)                                                     \
	do {                                                                     \
		static struct lock_class_key __key;                              \
		__rt_mutex_init((mutex), #mutex, &__key);                        \
	} while (0)

static inline bool rt_mutex_is_locked(struct rt_mutex *lock)
{
	return READ_ONCE(lock->owner) != NULL;
}

#endif
