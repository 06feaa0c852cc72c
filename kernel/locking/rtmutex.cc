/* The priority-inheriting mutex.
 *
 * Waiters queue in the lock's tree by priority (deadline tasks by
 * deadline), equal ones in arrival order; the leftmost is the top waiter.
 * The owner keeps the top waiter of each lock it owns in its pi_waiters
 * and runs at the priority of the most urgent of them (rt_mutex_setprio).
 * When a task blocks, or a blocked task's priority changes, the change is
 * carried along the chain of owners that are blocked themselves by the
 * chain walk, one link at a time with no lock held between links.
 *
 * Lock order: a lock's wait_lock (interrupts off), then a task's pi_lock.
 * The chain walk holds a task's pi_lock first and only try-locks the
 * wait_lock, backing off on failure.
 *
 * The release hands the lock to nobody in particular: it marks the lock
 * free with the has-waiters bit alone (owner word 1), so that the woken
 * top waiter, or a more urgent task that comes first, takes it under
 * wait_lock. */
#include <tarel/blkdev.h>
#include <tarel/bug.h>
#include <tarel/errno.h>
#include <tarel/export.h>
#include <tarel/hrtimer.h>
#include <tarel/kernel.h>
#include <tarel/preempt.h>
#include <tarel/printk.h>
#include <tarel/sched.h>
#include <tarel/sched/signal.h>
#include <tarel/spinlock.h>
#include <tarel/ww_mutex.h>

#include "rtmutex_common.h"

extern "C" {
int max_lock_depth = 1024;
}

/* ---------------------------------------------------------------------
 * The owner word
 * --------------------------------------------------------------------- */

static void rt_mutex_set_owner(struct rt_mutex *lock, struct task_struct *owner)
{
	unsigned long val = (unsigned long)owner;

	if (rt_mutex_has_waiters(lock))
		val |= RT_MUTEX_HAS_WAITERS;
	WRITE_ONCE(lock->owner, (struct task_struct *)val);
}

static inline void clear_rt_mutex_waiters(struct rt_mutex *lock)
{
	unsigned long owner = (unsigned long)lock->owner;

	WRITE_ONCE(lock->owner, (struct task_struct *)(owner & ~RT_MUTEX_HAS_WAITERS));
}

/* From now on the owner's fast release fails and comes through
 * wait_lock. */
static void mark_rt_mutex_waiters(struct rt_mutex *lock)
{
	unsigned long owner = (unsigned long)READ_ONCE(lock->owner);

	while (!__atomic_compare_exchange_n((unsigned long *)&lock->owner, &owner,
					    owner | RT_MUTEX_HAS_WAITERS, false, __ATOMIC_RELAXED,
					    __ATOMIC_RELAXED))
		;
}

extern "C" void fixup_rt_mutex_waiters(struct rt_mutex *lock)
{
	if (!rt_mutex_has_waiters(lock))
		clear_rt_mutex_waiters(lock);
}

/* ---------------------------------------------------------------------
 * Waiter order and the two trees
 * --------------------------------------------------------------------- */

static inline bool rt_mutex_waiter_less(const struct rt_mutex_waiter *a,
					const struct rt_mutex_waiter *b)
{
	if (a->prio < b->prio)
		return true;
	/* Deadline tasks all have one priority; the earlier deadline goes
	 * first, by signed difference so that wrap-around is harmless. */
	if (dl_prio(a->prio))
		return (s64)(a->deadline - b->deadline) < 0;
	return false;
}

static inline bool rt_mutex_waiter_equal(const struct rt_mutex_waiter *a,
					 const struct rt_mutex_waiter *b)
{
	if (a->prio != b->prio)
		return false;
	if (dl_prio(a->prio))
		return a->deadline == b->deadline;
	return true;
}

/* The waiter a task would be now: its priority and deadline. */
static inline struct rt_mutex_waiter task_to_waiter(struct task_struct *p)
{
	struct rt_mutex_waiter w = {};

	w.task = p;
	w.prio = p->prio;
	w.deadline = p->dl.deadline;
	return w;
}

/* Whether waiter may take the lock ahead of the top waiter. */
static bool rt_mutex_steal(const struct rt_mutex_waiter *waiter,
			   const struct rt_mutex_waiter *top_waiter, int mode)
{
	if (waiter == top_waiter || rt_mutex_waiter_less(waiter, top_waiter))
		return true;
	/* Real-time tasks only ever overtake lower priorities, which keeps
	 * their waits bounded. */
	if (mode == STEAL_NORMAL || rt_prio(waiter->task->prio))
		return false;
	return rt_mutex_waiter_equal(waiter, top_waiter);
}

/* Inserts behind every waiter that is not after it: equal ones queue in
 * arrival order. */
static void waiter_tree_insert(struct rb_root_cached *root, struct rt_mutex_waiter *waiter,
			       struct rb_node *node, size_t offset)
{
	struct rb_node **link = &root->rb_root.rb_node;
	struct rb_node *parent = NULL;
	bool leftmost = true;

	while (*link) {
		struct rt_mutex_waiter *entry =
			(struct rt_mutex_waiter *)((char *)*link - offset);

		parent = *link;
		if (rt_mutex_waiter_less(waiter, entry)) {
			link = &parent->rb_left;
		} else {
			link = &parent->rb_right;
			leftmost = false;
		}
	}
	rb_link_node(node, parent, link);
	rb_insert_color_cached(node, root, leftmost);
}

static void rt_mutex_enqueue(struct rt_mutex *lock, struct rt_mutex_waiter *waiter)
{
	waiter_tree_insert(&lock->waiters, waiter, &waiter->tree_entry,
			   offsetof(struct rt_mutex_waiter, tree_entry));
}

static void rt_mutex_dequeue(struct rt_mutex *lock, struct rt_mutex_waiter *waiter)
{
	if (RB_EMPTY_NODE(&waiter->tree_entry))
		return;
	rb_erase_cached(&waiter->tree_entry, &lock->waiters);
	RB_CLEAR_NODE(&waiter->tree_entry);
}

static void rt_mutex_enqueue_pi(struct task_struct *task, struct rt_mutex_waiter *waiter)
{
	waiter_tree_insert(&task->pi_waiters, waiter, &waiter->pi_tree_entry,
			   offsetof(struct rt_mutex_waiter, pi_tree_entry));
}

static void rt_mutex_dequeue_pi(struct task_struct *task, struct rt_mutex_waiter *waiter)
{
	if (RB_EMPTY_NODE(&waiter->pi_tree_entry))
		return;
	rb_erase_cached(&waiter->pi_tree_entry, &task->pi_waiters);
	RB_CLEAR_NODE(&waiter->pi_tree_entry);
}

extern "C" struct rt_mutex_waiter *rt_mutex_top_waiter(struct rt_mutex *lock)
{
	struct rb_node *leftmost = rb_first_cached(&lock->waiters);
	struct rt_mutex_waiter *w;

	if (!leftmost)
		return NULL;
	w = rb_entry(leftmost, struct rt_mutex_waiter, tree_entry);
	BUG_ON(w->lock != lock);
	return w;
}

/* The owner runs at the priority of its most urgent PI waiter, if that
 * is more urgent than its own.  pi_lock held. */
static void rt_mutex_adjust_prio(struct task_struct *p)
{
	struct task_struct *pi_task = NULL;

	if (task_has_pi_waiters(p))
		pi_task = task_top_pi_waiter(p)->task;
	rt_mutex_setprio(p, pi_task);
}

/* The lock a task waits for, or NULL.  pi_lock held. */
static inline struct rt_mutex *task_blocked_on_lock(struct task_struct *p)
{
	return rt_mutex_real_waiter(p->pi_blocked_on) ? p->pi_blocked_on->lock : NULL;
}

static void rt_mutex_wake_waiter(struct rt_mutex_waiter *waiter)
{
	if (waiter->savestate)
		wake_up_lock_sleeper(waiter->task);
	else
		wake_up_process(waiter->task);
}

extern "C" void rt_mutex_init_waiter(struct rt_mutex_waiter *waiter, bool savestate)
{
	RB_CLEAR_NODE(&waiter->pi_tree_entry);
	RB_CLEAR_NODE(&waiter->tree_entry);
	waiter->task = NULL;
	waiter->lock = NULL;
	waiter->savestate = savestate;
	waiter->prio = 0;
	waiter->deadline = 0;
}

/* ---------------------------------------------------------------------
 * The chain walk
 * --------------------------------------------------------------------- */

/* Carries a priority change of task (which holds a reference that the
 * walk drops) along the chain of locks and owners, starting at
 * next_lock, the lock task is blocked on.  With full detection it also
 * walks links that change nothing, to find a cycle back to orig_lock or
 * top_task.  Called with no lock held; 0 or -EDEADLK. */
static int rt_mutex_adjust_prio_chain(struct task_struct *task, enum rtmutex_chainwalk chwalk,
				      struct rt_mutex *orig_lock, struct rt_mutex *next_lock,
				      struct rt_mutex_waiter *orig_waiter,
				      struct task_struct *top_task)
{
	struct rt_mutex_waiter *waiter, *top_waiter = orig_waiter;
	struct rt_mutex_waiter *prerequeue_top_waiter;
	bool detect_deadlock = chwalk == RT_MUTEX_FULL_CHAINWALK;
	bool requeue = true;
	struct rt_mutex *lock;
	int ret = 0, depth = 0;

again:
	if (++depth > max_lock_depth) {
		static int prev_max;

		/* Once per limit value: a new limit warns again. */
		if (prev_max != max_lock_depth) {
			prev_max = max_lock_depth;
			printk(KERN_WARNING "Maximum lock depth %d reached task: %s (%d)\n",
			       max_lock_depth, top_task->comm, task_pid_nr(top_task));
		}
		put_task_struct(task);
		return -EDEADLK;
	}

retry:
	raw_spin_lock_irq(&task->pi_lock);

	/* The chain may have changed while no lock was held: stop where it
	 * no longer leads where it led. */
	waiter = task->pi_blocked_on;
	if (!rt_mutex_real_waiter(waiter))
		goto out_unlock_pi;
	if (orig_waiter && !rt_mutex_owner(orig_lock))
		goto out_unlock_pi;
	if (next_lock != waiter->lock)
		goto out_unlock_pi;
	if (top_waiter) {
		if (!task_has_pi_waiters(task))
			goto out_unlock_pi;
		if (top_waiter != task_top_pi_waiter(task)) {
			if (!detect_deadlock)
				goto out_unlock_pi;
			requeue = false;
		}
	}
	{
		struct rt_mutex_waiter now = task_to_waiter(task);

		if (rt_mutex_waiter_equal(waiter, &now)) {
			if (!detect_deadlock)
				goto out_unlock_pi;
			requeue = false;
		}
	}

	lock = waiter->lock;
	if (!raw_spin_trylock(&lock->wait_lock)) {
		raw_spin_unlock_irq(&task->pi_lock);
		cpu_relax();
		goto retry;
	}

	if (lock == orig_lock || rt_mutex_owner(lock) == top_task) {
		raw_spin_unlock(&lock->wait_lock);
		ret = -EDEADLK;
		goto out_unlock_pi;
	}

	if (!requeue) {
		/* Detection only: follow the chain without changing it. */
		raw_spin_unlock(&task->pi_lock);
		put_task_struct(task);
		if (!rt_mutex_owner(lock)) {
			raw_spin_unlock_irq(&lock->wait_lock);
			return 0;
		}
		task = rt_mutex_owner(lock);
		get_task_struct(task);
		raw_spin_lock(&task->pi_lock);
		next_lock = task_blocked_on_lock(task);
		top_waiter = rt_mutex_top_waiter(lock);
		raw_spin_unlock(&task->pi_lock);
		raw_spin_unlock_irq(&lock->wait_lock);
		if (!next_lock)
			goto out_put_task;
		goto again;
	}

	/* Requeue task's waiter at its new priority. */
	prerequeue_top_waiter = rt_mutex_top_waiter(lock);
	rt_mutex_dequeue(lock, waiter);
	waiter->prio = task->prio;
	waiter->deadline = task->dl.deadline;
	rt_mutex_enqueue(lock, waiter);
	raw_spin_unlock(&task->pi_lock);
	put_task_struct(task);

	if (!rt_mutex_owner(lock)) {
		/* Released meanwhile: a new top waiter must try to take it. */
		struct rt_mutex_waiter *lock_top_waiter = rt_mutex_top_waiter(lock);

		if (prerequeue_top_waiter != lock_top_waiter)
			rt_mutex_wake_waiter(lock_top_waiter);
		raw_spin_unlock_irq(&lock->wait_lock);
		return 0;
	}

	task = rt_mutex_owner(lock);
	get_task_struct(task);
	raw_spin_lock(&task->pi_lock);
	if (waiter == rt_mutex_top_waiter(lock)) {
		/* The waiter became (or stays) the top waiter: boost. */
		rt_mutex_dequeue_pi(task, prerequeue_top_waiter);
		rt_mutex_enqueue_pi(task, waiter);
		rt_mutex_adjust_prio(task);
	} else if (prerequeue_top_waiter == waiter) {
		/* It lost the top place: the new top waiter stands for the
		 * lock in the owner's tree, and the owner is deboosted. */
		rt_mutex_dequeue_pi(task, waiter);
		waiter = rt_mutex_top_waiter(lock);
		rt_mutex_enqueue_pi(task, waiter);
		rt_mutex_adjust_prio(task);
	}

	next_lock = task_blocked_on_lock(task);
	top_waiter = rt_mutex_top_waiter(lock);
	raw_spin_unlock(&task->pi_lock);
	raw_spin_unlock_irq(&lock->wait_lock);

	if (!next_lock)
		goto out_put_task;
	/* The owner's priority did not change: nothing to carry further. */
	if (!detect_deadlock && waiter != top_waiter)
		goto out_put_task;
	goto again;

out_unlock_pi:
	raw_spin_unlock_irq(&task->pi_lock);
out_put_task:
	put_task_struct(task);
	return ret;
}

/* ---------------------------------------------------------------------
 * Taking, blocking, removing
 * --------------------------------------------------------------------- */

extern "C" int __try_to_take_rt_mutex(struct rt_mutex *lock, struct task_struct *task,
				      struct rt_mutex_waiter *waiter, int mode)
{
	mark_rt_mutex_waiters(lock);
	if (rt_mutex_owner(lock))
		return 0;

	if (waiter) {
		struct rt_mutex_waiter *top_waiter = rt_mutex_top_waiter(lock);

		if (waiter != top_waiter && !rt_mutex_steal(waiter, top_waiter, mode))
			return 0;
		rt_mutex_dequeue(lock, waiter);
	} else if (rt_mutex_has_waiters(lock)) {
		struct rt_mutex_waiter now = task_to_waiter(task);

		if (!rt_mutex_steal(&now, rt_mutex_top_waiter(lock), mode))
			return 0;
	} else {
		/* Free and nobody waiting: no priority state to touch. */
		goto takeit;
	}

	raw_spin_lock(&task->pi_lock);
	task->pi_blocked_on = NULL;
	/* The new owner inherits from the remaining top waiter. */
	if (rt_mutex_has_waiters(lock))
		rt_mutex_enqueue_pi(task, rt_mutex_top_waiter(lock));
	raw_spin_unlock(&task->pi_lock);

takeit:
	rt_mutex_set_owner(lock, task);
	return 1;
}
EXPORT_SYMBOL(__try_to_take_rt_mutex);

extern "C" int task_blocks_on_rt_mutex(struct rt_mutex *lock, struct rt_mutex_waiter *waiter,
				       struct task_struct *task, enum rtmutex_chainwalk chwalk)
{
	struct task_struct *owner = rt_mutex_owner(lock);
	struct rt_mutex_waiter *top_waiter = waiter;
	struct rt_mutex *next_lock;
	bool chain_walk = false;
	int res;

	if (owner == task)
		return -EDEADLK;

	raw_spin_lock(&task->pi_lock);
	/* A requeue wake-up of the futex code is under way for task. */
	if (task != current && task->pi_blocked_on == PI_WAKEUP_INPROGRESS) {
		raw_spin_unlock(&task->pi_lock);
		return -EAGAIN;
	}
	BUG_ON(rt_mutex_real_waiter(task->pi_blocked_on));

	waiter->task = task;
	waiter->lock = lock;
	waiter->prio = task->prio;
	waiter->deadline = task->dl.deadline;
	if (rt_mutex_has_waiters(lock))
		top_waiter = rt_mutex_top_waiter(lock);
	rt_mutex_enqueue(lock, waiter);
	task->pi_blocked_on = waiter;
	raw_spin_unlock(&task->pi_lock);

	if (!owner)
		return 0;

	raw_spin_lock(&owner->pi_lock);
	if (waiter == rt_mutex_top_waiter(lock)) {
		rt_mutex_dequeue_pi(owner, top_waiter);
		rt_mutex_enqueue_pi(owner, waiter);
		rt_mutex_adjust_prio(owner);
		if (rt_mutex_real_waiter(owner->pi_blocked_on))
			chain_walk = true;
	} else if (chwalk == RT_MUTEX_FULL_CHAINWALK) {
		chain_walk = true;
	}
	next_lock = task_blocked_on_lock(owner);
	raw_spin_unlock(&owner->pi_lock);

	if (!chain_walk || !next_lock)
		return 0;

	/* The walk takes its own reference and runs without wait_lock. */
	get_task_struct(owner);
	raw_spin_unlock_irq(&lock->wait_lock);
	res = rt_mutex_adjust_prio_chain(owner, chwalk, lock, next_lock, waiter, task);
	raw_spin_lock_irq(&lock->wait_lock);
	return res;
}

/* Takes the current task's waiter off the lock and withdraws what it lent
 * the owner.  wait_lock held; dropped and retaken around a chain walk. */
extern "C" void remove_waiter(struct rt_mutex *lock, struct rt_mutex_waiter *waiter)
{
	bool is_top_waiter = waiter == rt_mutex_top_waiter(lock);
	struct task_struct *owner = rt_mutex_owner(lock);
	struct rt_mutex *next_lock;

	raw_spin_lock(&current->pi_lock);
	rt_mutex_dequeue(lock, waiter);
	current->pi_blocked_on = NULL;
	raw_spin_unlock(&current->pi_lock);

	if (!owner || !is_top_waiter)
		return;

	raw_spin_lock(&owner->pi_lock);
	rt_mutex_dequeue_pi(owner, waiter);
	if (rt_mutex_has_waiters(lock))
		rt_mutex_enqueue_pi(owner, rt_mutex_top_waiter(lock));
	rt_mutex_adjust_prio(owner);
	next_lock = task_blocked_on_lock(owner);
	raw_spin_unlock(&owner->pi_lock);

	if (!next_lock)
		return;

	get_task_struct(owner);
	raw_spin_unlock_irq(&lock->wait_lock);
	rt_mutex_adjust_prio_chain(owner, RT_MUTEX_MIN_CHAINWALK, lock, next_lock, NULL, current);
	raw_spin_lock_irq(&lock->wait_lock);
}

extern "C" void rt_mutex_adjust_pi(struct task_struct *task)
{
	struct rt_mutex_waiter *waiter;
	struct rt_mutex *next_lock;
	unsigned long flags;

	raw_spin_lock_irqsave(&task->pi_lock, flags);
	waiter = task->pi_blocked_on;
	if (!rt_mutex_real_waiter(waiter)) {
		raw_spin_unlock_irqrestore(&task->pi_lock, flags);
		return;
	}
	{
		struct rt_mutex_waiter now = task_to_waiter(task);

		if (rt_mutex_waiter_equal(waiter, &now)) {
			raw_spin_unlock_irqrestore(&task->pi_lock, flags);
			return;
		}
	}
	next_lock = waiter->lock;
	get_task_struct(task);
	raw_spin_unlock_irqrestore(&task->pi_lock, flags);
	rt_mutex_adjust_prio_chain(task, RT_MUTEX_MIN_CHAINWALK, NULL, next_lock, NULL, task);
}

extern "C" void fixup_rt_mutex_blocked(struct rt_mutex *lock)
{
	raw_spin_lock(&current->pi_lock);
	current->pi_blocked_on = NULL;
	raw_spin_unlock(&current->pi_lock);
}

/* ---------------------------------------------------------------------
 * Blocking and handing over
 * --------------------------------------------------------------------- */

/* The holder of the wound/wait mutex embedding lock decides whether this
 * context must back off: -EALREADY when it is this context, -EDEADLK when
 * this context is the younger one (a larger stamp, or the same stamp at
 * a higher address), else 0. */
static int ww_stamp_verdict(struct rt_mutex *lock, struct ww_acquire_ctx *ww_ctx)
{
	struct ww_mutex *ww = container_of(lock, struct ww_mutex, base.lock);
	struct ww_acquire_ctx *hold_ctx = READ_ONCE(ww->ctx);

	if (!hold_ctx)
		return 0;
	if (hold_ctx == ww_ctx)
		return -EALREADY;
	if ((long)(ww_ctx->stamp - hold_ctx->stamp) >= 0 &&
	    (ww_ctx->stamp != hold_ctx->stamp || ww_ctx > hold_ctx))
		return -EDEADLK;
	return 0;
}

extern "C" int __rt_mutex_slowlock(struct rt_mutex *lock, int state,
				   struct hrtimer_sleeper *timeout, struct rt_mutex_waiter *waiter,
				   struct ww_acquire_ctx *ww_ctx)
{
	int ret = 0;

	for (;;) {
		if (__try_to_take_rt_mutex(lock, current, waiter, STEAL_NORMAL))
			break;
		if (timeout && !READ_ONCE(timeout->task)) {
			ret = -ETIMEDOUT;
			break;
		}
		if (signal_pending_state(state, current)) {
			ret = -EINTR;
			break;
		}
		if (ww_ctx && ww_ctx->acquired > 0) {
			ret = ww_stamp_verdict(lock, ww_ctx);
			if (ret)
				break;
		}
		raw_spin_unlock_irq(&lock->wait_lock);
		schedule();
		raw_spin_lock_irq(&lock->wait_lock);
		set_current_state(state);
	}
	__set_current_state(TASK_RUNNING);
	return ret;
}
EXPORT_SYMBOL(__rt_mutex_slowlock);

/* Counts the mutex under the context and makes every waiter re-check its
 * stamp against the new holder. */
static void ww_mutex_account_lock(struct rt_mutex *lock, struct ww_acquire_ctx *ww_ctx)
{
	struct ww_mutex *ww = container_of(lock, struct ww_mutex, base.lock);
	struct rt_mutex_waiter *waiter, *n;

	ww_ctx->acquired++;
	ww->ctx = ww_ctx;
	rbtree_postorder_for_each_entry_safe(waiter, n, &lock->waiters.rb_root, tree_entry)
		rt_mutex_wake_waiter(waiter);
}

/* A real deadlock in a lock front end that asked for no detection: the
 * task can never get the lock, so it is parked for good. */
static void rt_mutex_handle_deadlock(void)
{
	WARN(1, "rtmutex deadlock detected\n");
	for (;;) {
		set_current_state(TASK_INTERRUPTIBLE);
		schedule();
	}
}

extern "C" int rt_mutex_slowlock_locked(struct rt_mutex *lock, int state,
					struct hrtimer_sleeper *timeout,
					enum rtmutex_chainwalk chwalk,
					struct ww_acquire_ctx *ww_ctx, struct rt_mutex_waiter *waiter)
{
	int ret;

	if (ww_ctx) {
		struct ww_mutex *ww = container_of(lock, struct ww_mutex, base.lock);

		if (unlikely(ww_ctx == READ_ONCE(ww->ctx)))
			return -EALREADY;
	}

	if (__try_to_take_rt_mutex(lock, current, NULL, STEAL_NORMAL)) {
		if (ww_ctx)
			ww_mutex_account_lock(lock, ww_ctx);
		return 0;
	}

	set_current_state(state);
	if (unlikely(timeout))
		hrtimer_start_range_ns(&timeout->timer, hrtimer_get_softexpires(&timeout->timer),
				       (u64)(hrtimer_get_expires(&timeout->timer) -
					     hrtimer_get_softexpires(&timeout->timer)),
				       HRTIMER_MODE_ABS);

	ret = task_blocks_on_rt_mutex(lock, waiter, current, chwalk);
	if (likely(!ret)) {
		ret = __rt_mutex_slowlock(lock, state, timeout, waiter, ww_ctx);
	} else if (ww_ctx) {
		/* Blocking failed: the stamps decide; without a verdict the
		 * blocking step's own error stands. */
		int verdict = ww_stamp_verdict(lock, ww_ctx);

		if (verdict)
			ret = verdict;
	}

	if (unlikely(ret)) {
		__set_current_state(TASK_RUNNING);
		remove_waiter(lock, waiter);
		if (!ww_ctx && ret == -EDEADLK && chwalk == RT_MUTEX_MIN_CHAINWALK) {
			raw_spin_unlock_irq(&lock->wait_lock);
			rt_mutex_handle_deadlock();
		}
	} else if (ww_ctx) {
		ww_mutex_account_lock(lock, ww_ctx);
	}

	fixup_rt_mutex_waiters(lock);
	return ret;
}

extern "C" int rt_mutex_slowlock(struct rt_mutex *lock, int state, struct hrtimer_sleeper *timeout,
				 enum rtmutex_chainwalk chwalk, struct ww_acquire_ctx *ww_ctx)
{
	struct rt_mutex_waiter waiter;
	unsigned long flags;
	int ret;

	rt_mutex_init_waiter(&waiter, false);
	raw_spin_lock_irqsave(&lock->wait_lock, flags);
	ret = rt_mutex_slowlock_locked(lock, state, timeout, chwalk, ww_ctx, &waiter);
	raw_spin_unlock_irqrestore(&lock->wait_lock, flags);
	if (unlikely(timeout))
		hrtimer_cancel(&timeout->timer);
	return ret;
}

extern "C" void mark_wakeup_next_waiter(struct wake_q_head *wake_q,
					struct wake_q_head *wake_sleeper_q, struct rt_mutex *lock)
{
	struct rt_mutex_waiter *waiter;

	raw_spin_lock(&current->pi_lock);
	waiter = rt_mutex_top_waiter(lock);

	/* Withdraw what this lock lent the releasing task. */
	rt_mutex_dequeue_pi(current, waiter);
	rt_mutex_adjust_prio(current);

	/* Free, but every fast path still fails: the woken top waiter
	 * competes under wait_lock with anybody who may steal it. */
	WRITE_ONCE(lock->owner, (struct task_struct *)RT_MUTEX_HAS_WAITERS);

	/* Not preempted by the woken task before the wake-ups are done;
	 * rt_mutex_postunlock enables preemption again. */
	preempt_disable();
	if (waiter->savestate)
		wake_q_add_sleeper(wake_sleeper_q, waiter->task);
	else
		wake_q_add(wake_q, waiter->task);
	raw_spin_unlock(&current->pi_lock);
}

extern "C" bool rt_mutex_slowunlock(struct rt_mutex *lock, struct wake_q_head *wake_q,
				    struct wake_q_head *wake_sleeper_q)
{
	unsigned long flags;

	raw_spin_lock_irqsave(&lock->wait_lock, flags);
	while (!rt_mutex_has_waiters(lock)) {
		struct task_struct *owner = rt_mutex_owner(lock);

		/* A new waiter may set the bit between the unlock of
		 * wait_lock and the exchange: then try again under it. */
		clear_rt_mutex_waiters(lock);
		raw_spin_unlock_irqrestore(&lock->wait_lock, flags);
		if (rt_mutex_cmpxchg_release(lock, owner, NULL))
			return false;
		raw_spin_lock_irqsave(&lock->wait_lock, flags);
	}
	mark_wakeup_next_waiter(wake_q, wake_sleeper_q, lock);
	raw_spin_unlock_irqrestore(&lock->wait_lock, flags);
	return true;
}

extern "C" void rt_mutex_postunlock(struct wake_q_head *wake_q, struct wake_q_head *wake_sleeper_q)
{
	wake_up_q(wake_q);
	wake_up_q_sleeper(wake_sleeper_q);
	preempt_enable();
}

/* ---------------------------------------------------------------------
 * Front ends
 * --------------------------------------------------------------------- */

/* A task never sleeps on a lock with block requests held back: the
 * scheduler does not submit them for a task blocked on an rt_mutex. */
static inline void rt_mutex_flush_plug(void)
{
	if (unlikely(blk_needs_flush_plug(current)))
		blk_flush_plug_list(current->plug, true);
}

static inline int rt_mutex_lock_common(struct rt_mutex *lock, int state,
				       struct hrtimer_sleeper *timeout)
{
	if (likely(rt_mutex_cmpxchg_acquire(lock, NULL, current)))
		return 0;
	rt_mutex_flush_plug();
	return rt_mutex_slowlock(lock, state, timeout, RT_MUTEX_MIN_CHAINWALK, NULL);
}

extern "C" {

void __rt_mutex_init(struct rt_mutex *lock, const char *name, struct lock_class_key *key)
{
	lock->owner = NULL;
	raw_spin_lock_init(&lock->wait_lock);
	lock->waiters = RB_ROOT_CACHED;
}
EXPORT_SYMBOL(__rt_mutex_init);

int __rt_mutex_owner_current(struct rt_mutex *lock)
{
	return rt_mutex_owner(lock) == current;
}
EXPORT_SYMBOL(__rt_mutex_owner_current);

int __rt_mutex_lock_state(struct rt_mutex *lock, int state)
{
	return rt_mutex_lock_common(lock, state, NULL);
}
EXPORT_SYMBOL(__rt_mutex_lock_state);

void __lockfunc rt_mutex_lock(struct rt_mutex *lock)
{
	(void)rt_mutex_lock_common(lock, TASK_UNINTERRUPTIBLE, NULL);
}
EXPORT_SYMBOL(rt_mutex_lock);

int __lockfunc rt_mutex_lock_interruptible(struct rt_mutex *lock)
{
	return rt_mutex_lock_common(lock, TASK_INTERRUPTIBLE, NULL);
}
EXPORT_SYMBOL(rt_mutex_lock_interruptible);

int __lockfunc rt_mutex_lock_killable(struct rt_mutex *lock)
{
	return rt_mutex_lock_common(lock, TASK_KILLABLE, NULL);
}
EXPORT_SYMBOL(rt_mutex_lock_killable);

int __lockfunc rt_mutex_timed_lock(struct rt_mutex *lock, struct hrtimer_sleeper *timeout)
{
	return rt_mutex_lock_common(lock, TASK_INTERRUPTIBLE, timeout);
}
EXPORT_SYMBOL(rt_mutex_timed_lock);

int __rt_mutex_trylock(struct rt_mutex *lock)
{
	unsigned long flags;
	int ret;

	if (WARN_ON_ONCE(in_irq() || in_nmi()))
		return 0;
	if (likely(rt_mutex_cmpxchg_acquire(lock, NULL, current)))
		return 1;
	if (rt_mutex_owner(lock))
		return 0;

	raw_spin_lock_irqsave(&lock->wait_lock, flags);
	ret = __try_to_take_rt_mutex(lock, current, NULL, STEAL_NORMAL);
	fixup_rt_mutex_waiters(lock);
	raw_spin_unlock_irqrestore(&lock->wait_lock, flags);
	return ret;
}
EXPORT_SYMBOL(__rt_mutex_trylock);

int __lockfunc rt_mutex_trylock(struct rt_mutex *lock)
{
	return __rt_mutex_trylock(lock);
}
EXPORT_SYMBOL(rt_mutex_trylock);

void __rt_mutex_unlock(struct rt_mutex *lock)
{
	DEFINE_WAKE_Q(wake_q);
	DEFINE_WAKE_Q(wake_sleeper_q);

	if (likely(rt_mutex_cmpxchg_release(lock, current, NULL)))
		return;
	if (rt_mutex_slowunlock(lock, &wake_q, &wake_sleeper_q))
		rt_mutex_postunlock(&wake_q, &wake_sleeper_q);
}
EXPORT_SYMBOL(__rt_mutex_unlock);

void __lockfunc rt_mutex_unlock(struct rt_mutex *lock)
{
	__rt_mutex_unlock(lock);
}
EXPORT_SYMBOL(rt_mutex_unlock);

void rt_mutex_destroy(struct rt_mutex *lock)
{
	WARN_ON(rt_mutex_is_locked(lock));
}
EXPORT_SYMBOL(rt_mutex_destroy);

struct task_struct *rt_mutex_next_owner(struct rt_mutex *lock)
{
	if (!rt_mutex_has_waiters(lock))
		return NULL;
	return rt_mutex_top_waiter(lock)->task;
}

/* ---------------------------------------------------------------------
 * Proxy locking and the futex hooks
 * --------------------------------------------------------------------- */

void rt_mutex_init_proxy_locked(struct rt_mutex *lock, struct task_struct *proxy_owner)
{
	__rt_mutex_init(lock, NULL, NULL);
	rt_mutex_set_owner(lock, proxy_owner);
}

void rt_mutex_proxy_unlock(struct rt_mutex *lock, struct task_struct *proxy_owner)
{
	rt_mutex_set_owner(lock, NULL);
}

int __rt_mutex_start_proxy_lock(struct rt_mutex *lock, struct rt_mutex_waiter *waiter,
				struct task_struct *task)
{
	int ret;

	if (__try_to_take_rt_mutex(lock, task, NULL, STEAL_NORMAL))
		return 1;

	/* The task may be waking up from a requeue, or blocked already. */
	raw_spin_lock(&task->pi_lock);
	if (task->pi_blocked_on) {
		raw_spin_unlock(&task->pi_lock);
		return -EAGAIN;
	}
	task->pi_blocked_on = PI_REQUEUE_INPROGRESS;
	raw_spin_unlock(&task->pi_lock);

	ret = task_blocks_on_rt_mutex(lock, waiter, task, RT_MUTEX_FULL_CHAINWALK);
	if (ret && !rt_mutex_owner(lock)) {
		/* Released during the walk: the waiter sorts it out when it
		 * runs. */
		ret = 0;
	}
	if (unlikely(ret)) {
		raw_spin_lock(&task->pi_lock);
		task->pi_blocked_on = NULL;
		raw_spin_unlock(&task->pi_lock);
	}
	return ret;
}

int rt_mutex_start_proxy_lock(struct rt_mutex *lock, struct rt_mutex_waiter *waiter,
			      struct task_struct *task)
{
	int ret;

	raw_spin_lock_irq(&lock->wait_lock);
	ret = __rt_mutex_start_proxy_lock(lock, waiter, task);
	if (unlikely(ret))
		remove_waiter(lock, waiter);
	raw_spin_unlock_irq(&lock->wait_lock);
	return ret;
}

int rt_mutex_wait_proxy_lock(struct rt_mutex *lock, struct hrtimer_sleeper *to,
			     struct rt_mutex_waiter *waiter)
{
	int ret;

	raw_spin_lock_irq(&lock->wait_lock);
	set_current_state(TASK_INTERRUPTIBLE);
	ret = __rt_mutex_slowlock(lock, TASK_INTERRUPTIBLE, to, waiter, NULL);
	fixup_rt_mutex_waiters(lock);
	/* No longer part of a chain while it goes on to take other locks;
	 * the waiter stays queued for rt_mutex_cleanup_proxy_lock. */
	if (ret)
		fixup_rt_mutex_blocked(lock);
	raw_spin_unlock_irq(&lock->wait_lock);
	return ret;
}

bool rt_mutex_cleanup_proxy_lock(struct rt_mutex *lock, struct rt_mutex_waiter *waiter)
{
	bool cleanup = false;

	raw_spin_lock_irq(&lock->wait_lock);
	(void)__try_to_take_rt_mutex(lock, current, waiter, STEAL_NORMAL);
	if (rt_mutex_owner(lock) != current) {
		remove_waiter(lock, waiter);
		cleanup = true;
	}
	fixup_rt_mutex_waiters(lock);
	raw_spin_unlock_irq(&lock->wait_lock);
	return cleanup;
}

int __rt_mutex_futex_trylock(struct rt_mutex *lock)
{
	int ret = __try_to_take_rt_mutex(lock, current, NULL, STEAL_NORMAL);

	fixup_rt_mutex_waiters(lock);
	return ret;
}

int rt_mutex_futex_trylock(struct rt_mutex *lock)
{
	unsigned long flags;
	int ret;

	if (rt_mutex_owner(lock))
		return 0;
	raw_spin_lock_irqsave(&lock->wait_lock, flags);
	ret = __rt_mutex_futex_trylock(lock);
	raw_spin_unlock_irqrestore(&lock->wait_lock, flags);
	return ret;
}

bool __rt_mutex_futex_unlock(struct rt_mutex *lock, struct wake_q_head *wake_q,
			     struct wake_q_head *wake_sleeper_q)
{
	if (!rt_mutex_has_waiters(lock)) {
		WRITE_ONCE(lock->owner, NULL);
		return false;
	}
	mark_wakeup_next_waiter(wake_q, wake_sleeper_q, lock);
	return true;
}

void rt_mutex_futex_unlock(struct rt_mutex *lock)
{
	DEFINE_WAKE_Q(wake_q);
	DEFINE_WAKE_Q(wake_sleeper_q);
	unsigned long flags;
	bool postunlock;

	raw_spin_lock_irqsave(&lock->wait_lock, flags);
	postunlock = __rt_mutex_futex_unlock(lock, &wake_q, &wake_sleeper_q);
	raw_spin_unlock_irqrestore(&lock->wait_lock, flags);
	if (postunlock)
		rt_mutex_postunlock(&wake_q, &wake_sleeper_q);
}

} /* extern "C" */
