/* The rt_mutex internals shared by the lock kinds built on it. */
#ifndef _KERNEL_LOCKING_RTMUTEX_COMMON_H
#define _KERNEL_LOCKING_RTMUTEX_COMMON_H

#include <tarel/rtmutex.h>
#include <tarel/sched.h>
#include <tarel/sched/wake_q.h>

struct ww_acquire_ctx;

/* One blocked task: lives on its stack (or, for a proxy waiter, in the
 * futex code's queue entry) for the whole wait. */
struct rt_mutex_waiter {
	/* In the lock's waiters; empty (self-linked) while not queued. */
	struct rb_node tree_entry;
	/* In the owner's pi_waiters while this is the lock's top waiter. */
	struct rb_node pi_tree_entry;
	struct task_struct *task;
	struct rt_mutex *lock;
	/* A sleeping-spinlock or rwlock waiter: woken with the lock-sleeper
	 * wake-up, which keeps its saved state. */
	bool savestate;
	/* The task's prio and deadline when queued or requeued. */
	int prio;
	u64 deadline;
};

/* Markers in pi_blocked_on: not a waiter, but the task must not be
 * queued on behalf of the futex code meanwhile. */
#define PI_WAKEUP_INPROGRESS ((struct rt_mutex_waiter *)1)
#define PI_REQUEUE_INPROGRESS ((struct rt_mutex_waiter *)2)

static inline bool rt_mutex_real_waiter(struct rt_mutex_waiter *waiter)
{
	return (unsigned long)waiter > 2;
}

/* Bit 0 of the owner word. */
#define RT_MUTEX_HAS_WAITERS 1UL

/* Try-lock modes: normal (only a more urgent task overtakes the top
 * waiter) and lateral (a normal task of equal priority may too). */
#define STEAL_NORMAL 0
#define STEAL_LATERAL 1

static inline struct task_struct *rt_mutex_owner(struct rt_mutex *lock)
{
	unsigned long owner = (unsigned long)READ_ONCE(lock->owner);

	return (struct task_struct *)(owner & ~RT_MUTEX_HAS_WAITERS);
}

static inline bool rt_mutex_has_waiters(struct rt_mutex *lock)
{
	return !RB_EMPTY_ROOT(&lock->waiters.rb_root);
}

static inline bool task_has_pi_waiters(struct task_struct *p)
{
	return !RB_EMPTY_ROOT(&p->pi_waiters.rb_root);
}

static inline struct rt_mutex_waiter *task_top_pi_waiter(struct task_struct *p)
{
	return rb_entry(p->pi_waiters.rb_leftmost, struct rt_mutex_waiter, pi_tree_entry);
}

extern "C" {
void rt_mutex_init_waiter(struct rt_mutex_waiter *waiter, bool savestate);
struct rt_mutex_waiter *rt_mutex_top_waiter(struct rt_mutex *lock);

int __try_to_take_rt_mutex(struct rt_mutex *lock, struct task_struct *task,
			   struct rt_mutex_waiter *waiter, int mode);
[[nodiscard]] int task_blocks_on_rt_mutex(struct rt_mutex *lock, struct rt_mutex_waiter *waiter,
					  struct task_struct *task, enum rtmutex_chainwalk chwalk);
void remove_waiter(struct rt_mutex *lock, struct rt_mutex_waiter *waiter);
int __rt_mutex_slowlock(struct rt_mutex *lock, int state, struct hrtimer_sleeper *timeout,
			struct rt_mutex_waiter *waiter, struct ww_acquire_ctx *ww_ctx);
int rt_mutex_slowlock_locked(struct rt_mutex *lock, int state, struct hrtimer_sleeper *timeout,
			     enum rtmutex_chainwalk chwalk, struct ww_acquire_ctx *ww_ctx,
			     struct rt_mutex_waiter *waiter);
int rt_mutex_slowlock(struct rt_mutex *lock, int state, struct hrtimer_sleeper *timeout,
		      enum rtmutex_chainwalk chwalk, struct ww_acquire_ctx *ww_ctx);
void mark_wakeup_next_waiter(struct wake_q_head *wake_q, struct wake_q_head *wake_sleeper_q,
			     struct rt_mutex *lock);
bool rt_mutex_slowunlock(struct rt_mutex *lock, struct wake_q_head *wake_q,
			 struct wake_q_head *wake_sleeper_q);
void rt_mutex_postunlock(struct wake_q_head *wake_q, struct wake_q_head *wake_sleeper_q);
void fixup_rt_mutex_waiters(struct rt_mutex *lock);
void fixup_rt_mutex_blocked(struct rt_mutex *lock);

int __rt_mutex_lock_state(struct rt_mutex *lock, int state);
int __rt_mutex_trylock(struct rt_mutex *lock);
void __rt_mutex_unlock(struct rt_mutex *lock);

/* Proxy locking and the futex hooks. */
void rt_mutex_init_proxy_locked(struct rt_mutex *lock, struct task_struct *proxy_owner);
void rt_mutex_proxy_unlock(struct rt_mutex *lock, struct task_struct *proxy_owner);
int __rt_mutex_start_proxy_lock(struct rt_mutex *lock, struct rt_mutex_waiter *waiter,
				struct task_struct *task);
int rt_mutex_start_proxy_lock(struct rt_mutex *lock, struct rt_mutex_waiter *waiter,
			      struct task_struct *task);
int rt_mutex_wait_proxy_lock(struct rt_mutex *lock, struct hrtimer_sleeper *to,
			     struct rt_mutex_waiter *waiter);
bool rt_mutex_cleanup_proxy_lock(struct rt_mutex *lock, struct rt_mutex_waiter *waiter);
int __rt_mutex_futex_trylock(struct rt_mutex *lock);
int rt_mutex_futex_trylock(struct rt_mutex *lock);
bool __rt_mutex_futex_unlock(struct rt_mutex *lock, struct wake_q_head *wake_q,
			     struct wake_q_head *wake_sleeper_q);
void rt_mutex_futex_unlock(struct rt_mutex *lock);

/* The sleeping-spinlock slow path, shared with the rwlock. */
void rt_spin_lock_slowlock_locked(struct rt_mutex *lock, struct rt_mutex_waiter *waiter,
				  unsigned long flags);
void rt_spin_lock_slowunlock(struct rt_mutex *lock);
}

/* Fast paths: one compare-and-exchange of the owner word, which fails
 * whenever the has-waiters bit is set. */
static __always_inline bool rt_mutex_cmpxchg_acquire(struct rt_mutex *lock, struct task_struct *old,
						     struct task_struct *nw)
{
	return __atomic_compare_exchange_n(&lock->owner, &old, nw, false, __ATOMIC_ACQUIRE,
					   __ATOMIC_RELAXED);
}

static __always_inline bool rt_mutex_cmpxchg_release(struct rt_mutex *lock, struct task_struct *old,
						     struct task_struct *nw)
{
	return __atomic_compare_exchange_n(&lock->owner, &old, nw, false, __ATOMIC_RELEASE,
					   __ATOMIC_RELAXED);
}

#endif
