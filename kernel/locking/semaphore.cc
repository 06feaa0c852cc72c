/* Counting semaphores (tarel/semaphore.h).
 *
 * count, wait_list and every waiter's up flag change only under the raw
 * lock.  A sleeper that gives up (signal or time-out) removes itself under
 * the lock before a release could hand it a unit; one that was handed a
 * unit finds its record already off the list. */
#include <tarel/errno.h>
#include <tarel/export.h>
#include <tarel/sched.h>
#include <tarel/sched/signal.h>
#include <tarel/semaphore.h>
#include <tarel/spinlock.h>
#include <tarel/wait.h>

/* On the sleeper's stack for the length of its sleep. */
struct semaphore_waiter {
	struct list_head list;
	struct task_struct *task;
	bool up;
};

/* Called and returns with the lock held (interrupts off). */
static int __down_common(struct semaphore *sem, long state, long timeout)
{
	struct semaphore_waiter waiter;

	list_add_tail(&waiter.list, &sem->wait_list);
	waiter.task = current;
	waiter.up = false;

	for (;;) {
		if (signal_pending_state(state, current))
			goto interrupted;
		if (unlikely(timeout <= 0))
			goto timed_out;
		__set_current_state(state);
		raw_spin_unlock_irq(&sem->lock);
		timeout = schedule_timeout(timeout);
		raw_spin_lock_irq(&sem->lock);
		if (waiter.up)
			return 0;
	}

timed_out:
	list_del(&waiter.list);
	__set_current_state(TASK_RUNNING);
	return -ETIME;

interrupted:
	list_del(&waiter.list);
	__set_current_state(TASK_RUNNING);
	return -EINTR;
}

/* The four sleeps: uninterruptible, interruptible, killable, and
 * uninterruptible with a time-out. */
static int __down(struct semaphore *sem)
{
	return __down_common(sem, TASK_UNINTERRUPTIBLE, MAX_SCHEDULE_TIMEOUT);
}

static int __down_interruptible(struct semaphore *sem)
{
	return __down_common(sem, TASK_INTERRUPTIBLE, MAX_SCHEDULE_TIMEOUT);
}

static int __down_killable(struct semaphore *sem)
{
	return __down_common(sem, TASK_KILLABLE, MAX_SCHEDULE_TIMEOUT);
}

static int __down_timeout(struct semaphore *sem, long timeout)
{
	return __down_common(sem, TASK_UNINTERRUPTIBLE, timeout);
}

/* Takes a unit if there is one, else sleeps in slow. */
template <typename Slow>
static int down_common(struct semaphore *sem, Slow slow)
{
	unsigned long flags;
	int result = 0;

	raw_spin_lock_irqsave(&sem->lock, flags);
	if (likely(sem->count > 0))
		sem->count--;
	else
		result = slow(sem);
	raw_spin_unlock_irqrestore(&sem->lock, flags);
	return result;
}

extern "C" {

void __lockfunc down(struct semaphore *sem)
{
	(void)down_common(sem, __down);
}
EXPORT_SYMBOL(down);

int __lockfunc down_interruptible(struct semaphore *sem)
{
	return down_common(sem, __down_interruptible);
}
EXPORT_SYMBOL(down_interruptible);

int __lockfunc down_killable(struct semaphore *sem)
{
	return down_common(sem, __down_killable);
}
EXPORT_SYMBOL(down_killable);

int __lockfunc down_timeout(struct semaphore *sem, long timeout)
{
	return down_common(sem, [timeout](struct semaphore *s) { return __down_timeout(s, timeout); });
}
EXPORT_SYMBOL(down_timeout);

int __lockfunc down_trylock(struct semaphore *sem)
{
	unsigned long flags;
	int taken = 0;

	raw_spin_lock_irqsave(&sem->lock, flags);
	/* The count is unsigned: "count minus 1 not negative" is count > 0. */
	if (sem->count > 0) {
		sem->count--;
		taken = 1;
	}
	raw_spin_unlock_irqrestore(&sem->lock, flags);
	return !taken;
}
EXPORT_SYMBOL(down_trylock);

void __lockfunc up(struct semaphore *sem)
{
	unsigned long flags;

	raw_spin_lock_irqsave(&sem->lock, flags);
	if (likely(list_empty(&sem->wait_list))) {
		sem->count++;
	} else {
		/* Hand the unit to the oldest sleeper; a down meanwhile
		 * cannot take it away. */
		struct semaphore_waiter *waiter =
			list_first_entry(&sem->wait_list, struct semaphore_waiter, list);

		list_del(&waiter->list);
		waiter->up = true;
		wake_up_process(waiter->task);
	}
	raw_spin_unlock_irqrestore(&sem->lock, flags);
}
EXPORT_SYMBOL(up);

} /* extern "C" */
