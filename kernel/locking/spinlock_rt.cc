/* Sleeping spinlocks: spinlock_t on an rt_mutex.
 *
 * A holder stays on its processor (migration disabled) and inside an RCU
 * read-side section, so code written for spinning locks keeps its per-CPU
 * and RCU assumptions, but it may be preempted.  The slow path differs
 * from the mutex's in three ways: the task's own sleep state is kept in
 * saved_state while it waits and restored once it has the lock (so that
 * a task on its way to sleep on a wait queue loses no wake-up), a normal
 * task may take the lock ahead of an equal-priority top waiter that has
 * not run yet (lateral steal), and the top waiter spins instead of
 * sleeping while the owner runs.
 *
 * Every acquisition through the front ends raises the task's sleeping_lock
 * count, enters an RCU read-side section and disables migration; the
 * release undoes the three in reverse order. */
#include <tarel/bottom_half.h>
#include <tarel/bug.h>
#include <tarel/export.h>
#include <tarel/rcupdate.h>
#include <tarel/sched.h>
#include <tarel/spinlock.h>

#include "rtmutex_common.h"

/* The owner is running: spin while it still owns the lock.  True when the
 * waiter should sleep after all (the owner left the processor). */
static bool adaptive_wait(struct rt_mutex *lock, struct task_struct *owner)
{
	bool sleep = false;

	if (!owner)
		return false;
	/* The owner's task structure stays valid while it is looked at. */
	rcu_read_lock();
	for (;;) {
		if (owner != rt_mutex_owner(lock))
			break;
		barrier();
		if (!READ_ONCE(owner->on_cpu)) {
			sleep = true;
			break;
		}
		cpu_relax();
	}
	rcu_read_unlock();
	return sleep;
}

/* The task's own state and the lock sleep change only under its pi_lock,
 * against which the wake-ups read them. */
static void set_lock_sleep_state(struct task_struct *self)
{
	raw_spin_lock(&self->pi_lock);
	WRITE_ONCE(self->state, TASK_UNINTERRUPTIBLE);
	raw_spin_unlock(&self->pi_lock);
}

extern "C" {

void rt_spin_lock_slowlock_locked(struct rt_mutex *lock, struct rt_mutex_waiter *waiter,
				  unsigned long flags)
{
	struct task_struct *self = current;
	int ret;

	if (__try_to_take_rt_mutex(lock, self, NULL, STEAL_LATERAL))
		return;
	BUG_ON(rt_mutex_owner(lock) == self);

	raw_spin_lock(&self->pi_lock);
	WRITE_ONCE(self->saved_state, self->state);
	WRITE_ONCE(self->state, TASK_UNINTERRUPTIBLE);
	raw_spin_unlock(&self->pi_lock);

	ret = task_blocks_on_rt_mutex(lock, waiter, self, RT_MUTEX_MIN_CHAINWALK);
	BUG_ON(ret);

	for (;;) {
		struct rt_mutex_waiter *top_waiter;
		struct task_struct *lock_owner;

		if (__try_to_take_rt_mutex(lock, self, waiter, STEAL_LATERAL))
			break;
		top_waiter = rt_mutex_top_waiter(lock);
		lock_owner = rt_mutex_owner(lock);
		raw_spin_unlock_irqrestore(&lock->wait_lock, flags);
		if (top_waiter != waiter || adaptive_wait(lock, lock_owner))
			schedule();
		raw_spin_lock_irqsave(&lock->wait_lock, flags);
		set_lock_sleep_state(self);
	}

	/* Back to the task's own state, as wake-ups meanwhile left it. */
	raw_spin_lock(&self->pi_lock);
	WRITE_ONCE(self->state, self->saved_state);
	WRITE_ONCE(self->saved_state, TASK_RUNNING);
	raw_spin_unlock(&self->pi_lock);

	fixup_rt_mutex_waiters(lock);
}

static void rt_spin_lock_slowlock(struct rt_mutex *lock)
{
	struct rt_mutex_waiter waiter;
	unsigned long flags;

	rt_mutex_init_waiter(&waiter, true);
	raw_spin_lock_irqsave(&lock->wait_lock, flags);
	rt_spin_lock_slowlock_locked(lock, &waiter, flags);
	raw_spin_unlock_irqrestore(&lock->wait_lock, flags);
}

void rt_spin_lock_slowunlock(struct rt_mutex *lock)
{
	rt_mutex_futex_unlock(lock);
}

/* The sleeping-spinlock lock without the task's counters: for callers
 * that keep them themselves (the rwlock writer). */
void __rt_spin_lock(struct rt_mutex *lock)
{
	if (likely(rt_mutex_cmpxchg_acquire(lock, NULL, current)))
		return;
	rt_spin_lock_slowlock(lock);
}

void __rt_spin_unlock(struct rt_mutex *lock)
{
	if (likely(rt_mutex_cmpxchg_release(lock, current, NULL)))
		return;
	rt_spin_lock_slowunlock(lock);
}
EXPORT_SYMBOL(__rt_spin_unlock);

void __lockfunc rt_spin_lock(spinlock_t *lock)
{
	current->sleeping_lock++;
	rcu_read_lock();
	migrate_disable();
	__rt_spin_lock(&lock->lock);
}
EXPORT_SYMBOL(rt_spin_lock);

void __lockfunc rt_spin_unlock(spinlock_t *lock)
{
	__rt_spin_unlock(&lock->lock);
	migrate_enable();
	rcu_read_unlock();
	current->sleeping_lock--;
}
EXPORT_SYMBOL(rt_spin_unlock);

int __lockfunc rt_spin_trylock(spinlock_t *lock)
{
	int ret;

	current->sleeping_lock++;
	migrate_disable();
	ret = __rt_mutex_trylock(&lock->lock);
	if (ret) {
		rcu_read_lock();
	} else {
		migrate_enable();
		current->sleeping_lock--;
	}
	return ret;
}
EXPORT_SYMBOL(rt_spin_trylock);

int __lockfunc rt_spin_trylock_bh(spinlock_t *lock)
{
	int ret;

	__local_bh_disable();
	ret = __rt_mutex_trylock(&lock->lock);
	if (ret) {
		current->sleeping_lock++;
		rcu_read_lock();
		migrate_disable();
	} else {
		__local_bh_enable();
	}
	return ret;
}
EXPORT_SYMBOL(rt_spin_trylock_bh);

/* Interrupts stay enabled: the flags are 0. */
int __lockfunc rt_spin_trylock_irqsave(spinlock_t *lock, unsigned long *flags)
{
	int ret;

	*flags = 0;
	ret = __rt_mutex_trylock(&lock->lock);
	if (ret) {
		current->sleeping_lock++;
		rcu_read_lock();
		migrate_disable();
	}
	return ret;
}
EXPORT_SYMBOL(rt_spin_trylock_irqsave);

/* Returns once the holder of the moment, if any, has released it. */
void __lockfunc rt_spin_unlock_wait(spinlock_t *lock)
{
	rt_spin_lock(lock);
	rt_spin_unlock(lock);
}
EXPORT_SYMBOL(rt_spin_unlock_wait);

void __rt_spin_lock_init(spinlock_t *lock, const char *name, struct lock_class_key *key)
{
}
EXPORT_SYMBOL(__rt_spin_lock_init);

} /* extern "C" */
