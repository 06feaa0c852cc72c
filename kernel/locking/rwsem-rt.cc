/* rw_semaphore of the real-time configuration (tarel/rwsem.h).
 *
 * As for rwlock_t, the writer bias is stored and removed only under the
 * rt_mutex's wait_lock, which a reader also takes once the reader bias is
 * gone; the last reader to leave while a writer waits wakes it.  A writer
 * interrupted while waiting for readers restores the reader bias and
 * releases the rt_mutex before it returns, leaving the readers' count as
 * it found it. */
#include <tarel/blkdev.h>
#include <tarel/bug.h>
#include <tarel/errno.h>
#include <tarel/export.h>
#include <tarel/rwsem.h>
#include <tarel/sched.h>
#include <tarel/sched/signal.h>
#include <tarel/spinlock.h>

#include "rtmutex_common.h"

extern "C" int __down_read_trylock(struct rw_semaphore *sem)
{
	int r = atomic_read(&sem->readers);

	while (r < 0) {
		if (atomic_try_cmpxchg(&sem->readers, &r, r + 1))
			return 1;
	}
	return 0;
}

extern "C" int __down_read_common(struct rw_semaphore *sem, int state)
{
	struct rt_mutex *m = &sem->rtmutex;
	struct rt_mutex_waiter waiter;
	int ret;

	if (__down_read_trylock(sem))
		return 0;

	if (unlikely(blk_needs_flush_plug(current)))
		blk_flush_plug_list(current->plug, true);

	raw_spin_lock_irq(&m->wait_lock);
	/* A writer still waiting for earlier readers: come in. */
	if ((u32)atomic_read(&sem->readers) != WRITER_BIAS) {
		atomic_inc(&sem->readers);
		raw_spin_unlock_irq(&m->wait_lock);
		return 0;
	}

	/* A writer holds it: wait for its rt_mutex, boosting it. */
	rt_mutex_init_waiter(&waiter, false);
	ret = rt_mutex_slowlock_locked(m, state, NULL, RT_MUTEX_MIN_CHAINWALK, NULL, &waiter);
	if (ret) {
		raw_spin_unlock_irq(&m->wait_lock);
		return ret;
	}
	atomic_inc(&sem->readers);
	raw_spin_unlock_irq(&m->wait_lock);
	__rt_mutex_unlock(m);
	return 0;
}

/* Puts back the reader bias less bias and releases the rt_mutex;
 * wait_lock held on entry. */
extern "C" void __up_write_unlock(struct rw_semaphore *sem, unsigned int bias, unsigned long flags)
{
	struct rt_mutex *m = &sem->rtmutex;

	atomic_add((int)(READER_BIAS - bias), &sem->readers);
	raw_spin_unlock_irqrestore(&m->wait_lock, flags);
	__rt_mutex_unlock(m);
}

extern "C" int __down_write_common(struct rw_semaphore *sem, int state)
{
	struct rt_mutex *m = &sem->rtmutex;
	unsigned long flags;

	if (__rt_mutex_lock_state(m, state))
		return -EINTR;

	/* From now on every new reader takes the slow path. */
	atomic_sub((int)READER_BIAS, &sem->readers);
	set_current_state(state);
	for (;;) {
		raw_spin_lock_irqsave(&m->wait_lock, flags);
		if (!atomic_read(&sem->readers)) {
			atomic_set(&sem->readers, (int)WRITER_BIAS);
			__set_current_state(TASK_RUNNING);
			raw_spin_unlock_irqrestore(&m->wait_lock, flags);
			return 0;
		}
		if (signal_pending_state(state, current)) {
			__set_current_state(TASK_RUNNING);
			__up_write_unlock(sem, 0, flags);
			return -EINTR;
		}
		raw_spin_unlock_irqrestore(&m->wait_lock, flags);
		if (atomic_read(&sem->readers) != 0) {
			schedule();
			set_current_state(state);
		}
	}
}

extern "C" {

void __rwsem_init(struct rw_semaphore *sem, const char *name, struct lock_class_key *key)
{
	atomic_set(&sem->readers, (int)READER_BIAS);
}
EXPORT_SYMBOL(__rwsem_init);

/* The inner operations; the public ones below wrap them. */
void __down_read(struct rw_semaphore *sem)
{
	int ret = __down_read_common(sem, TASK_UNINTERRUPTIBLE);

	WARN_ON_ONCE(ret);
}

static int down_read_signalled(struct rw_semaphore *sem, int state)
{
	int ret = __down_read_common(sem, state);

	if (likely(!ret))
		return 0;
	WARN_ONCE(ret != -EINTR, "Unexpected state: %d\n", ret);
	return -EINTR;
}

int __down_read_interruptible(struct rw_semaphore *sem)
{
	return down_read_signalled(sem, TASK_INTERRUPTIBLE);
}

int __down_read_killable(struct rw_semaphore *sem)
{
	return down_read_signalled(sem, TASK_KILLABLE);
}

void __up_read(struct rw_semaphore *sem)
{
	struct rt_mutex *m = &sem->rtmutex;
	struct task_struct *tsk;

	/* 0 only after a writer removed the bias: it waits for us. */
	if (!atomic_dec_and_test(&sem->readers))
		return;
	raw_spin_lock_irq(&m->wait_lock);
	tsk = rt_mutex_owner(m);
	if (tsk)
		wake_up_process(tsk);
	raw_spin_unlock_irq(&m->wait_lock);
}

void __down_write(struct rw_semaphore *sem)
{
	(void)__down_write_common(sem, TASK_UNINTERRUPTIBLE);
}

int __down_write_killable(struct rw_semaphore *sem)
{
	return __down_write_common(sem, TASK_KILLABLE);
}

int __down_write_trylock(struct rw_semaphore *sem)
{
	struct rt_mutex *m = &sem->rtmutex;
	unsigned long flags;

	if (!__rt_mutex_trylock(m))
		return 0;
	atomic_sub((int)READER_BIAS, &sem->readers);
	raw_spin_lock_irqsave(&m->wait_lock, flags);
	if (!atomic_read(&sem->readers)) {
		atomic_set(&sem->readers, (int)WRITER_BIAS);
		raw_spin_unlock_irqrestore(&m->wait_lock, flags);
		return 1;
	}
	__up_write_unlock(sem, 0, flags);
	return 0;
}

void __up_write(struct rw_semaphore *sem)
{
	unsigned long flags;

	raw_spin_lock_irqsave(&sem->rtmutex.wait_lock, flags);
	__up_write_unlock(sem, WRITER_BIAS, flags);
}

void __downgrade_write(struct rw_semaphore *sem)
{
	unsigned long flags;

	raw_spin_lock_irqsave(&sem->rtmutex.wait_lock, flags);
	/* Writer bias minus one: this task stays in as a reader. */
	__up_write_unlock(sem, WRITER_BIAS - 1, flags);
}

void __lockfunc down_read(struct rw_semaphore *sem)
{
	__down_read(sem);
}
EXPORT_SYMBOL(down_read);

int __lockfunc down_read_interruptible(struct rw_semaphore *sem)
{
	return __down_read_interruptible(sem);
}
EXPORT_SYMBOL(down_read_interruptible);

int __lockfunc down_read_killable(struct rw_semaphore *sem)
{
	return __down_read_killable(sem) ? -EINTR : 0;
}
EXPORT_SYMBOL(down_read_killable);

int __lockfunc down_read_trylock(struct rw_semaphore *sem)
{
	return __down_read_trylock(sem);
}
EXPORT_SYMBOL(down_read_trylock);

void __lockfunc up_read(struct rw_semaphore *sem)
{
	__up_read(sem);
}
EXPORT_SYMBOL(up_read);

void __lockfunc down_write(struct rw_semaphore *sem)
{
	__down_write(sem);
}
EXPORT_SYMBOL(down_write);

int __lockfunc down_write_killable(struct rw_semaphore *sem)
{
	return __down_write_killable(sem) ? -EINTR : 0;
}
EXPORT_SYMBOL(down_write_killable);

int __lockfunc down_write_trylock(struct rw_semaphore *sem)
{
	return __down_write_trylock(sem);
}
EXPORT_SYMBOL(down_write_trylock);

void __lockfunc up_write(struct rw_semaphore *sem)
{
	__up_write(sem);
}
EXPORT_SYMBOL(up_write);

void __lockfunc downgrade_write(struct rw_semaphore *sem)
{
	__downgrade_write(sem);
}
EXPORT_SYMBOL(downgrade_write);

} /* extern "C" */
