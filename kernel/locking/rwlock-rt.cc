/* rwlock_t of the real-time configuration (the design is in
 * tarel/rwlock_types.h).
 *
 * The transitions to and from the writer bias happen under the
 * rt_mutex's wait_lock, which is also what a reader takes when the reader
 * bias is gone: a reader cannot slip in between the writer's check for
 * zero readers and its store of the writer bias.  The last reader to
 * leave while a writer waits wakes it. */
#include <tarel/export.h>
#include <tarel/rcupdate.h>
#include <tarel/rwlock.h>
#include <tarel/sched.h>
#include <tarel/spinlock.h>

#include "rtmutex_common.h"

extern "C" {
void __rt_spin_lock(struct rt_mutex *lock);
}

/* The task's own state is parked while it waits for readers, as on a
 * sleeping spinlock. */
static void park_state(struct task_struct *self)
{
	raw_spin_lock(&self->pi_lock);
	WRITE_ONCE(self->saved_state, self->state);
	WRITE_ONCE(self->state, TASK_UNINTERRUPTIBLE);
	raw_spin_unlock(&self->pi_lock);
}

static void restore_state(struct task_struct *self)
{
	raw_spin_lock(&self->pi_lock);
	WRITE_ONCE(self->state, self->saved_state);
	WRITE_ONCE(self->saved_state, TASK_RUNNING);
	raw_spin_unlock(&self->pi_lock);
}

/* Puts back what the writer took of the reader bias (all of it, or all
 * but one reader for a downgrade) and releases the rt_mutex; wait_lock
 * held on entry. */
static void write_unlock_common(rwlock_t *lock, unsigned int bias, unsigned long flags)
{
	struct rt_mutex *m = &lock->rtmutex;

	atomic_add((int)(READER_BIAS - bias), &lock->readers);
	raw_spin_unlock_irqrestore(&m->wait_lock, flags);
	rt_spin_lock_slowunlock(m);
}

extern "C" {

void __rt_rwlock_init(rwlock_t *lock, const char *name, struct lock_class_key *key)
{
	atomic_set(&lock->readers, (int)READER_BIAS);
	__rt_mutex_init(&lock->rtmutex, name, key);
	lock->rtmutex.save_state = 1;
}
EXPORT_SYMBOL(__rt_rwlock_init);

void __rwlock_biased_rt_init(rwlock_t *lock, const char *name, struct lock_class_key *key)
{
	__rt_rwlock_init(lock, name, key);
}

int __read_rt_trylock(rwlock_t *lock)
{
	int r = atomic_read(&lock->readers);

	/* While the bias is there, readers come and go lock-free. */
	while (r < 0) {
		if (atomic_try_cmpxchg(&lock->readers, &r, r + 1))
			return 1;
	}
	return 0;
}

void __read_rt_lock(rwlock_t *lock)
{
	struct rt_mutex *m = &lock->rtmutex;
	struct rt_mutex_waiter waiter;
	unsigned long flags;

	if (__read_rt_trylock(lock))
		return;

	raw_spin_lock_irqsave(&m->wait_lock, flags);
	/* A writer waits for readers to leave: come in all the same, until
	 * it has completed its acquisition. */
	if ((u32)atomic_read(&lock->readers) != WRITER_BIAS) {
		atomic_inc(&lock->readers);
		raw_spin_unlock_irqrestore(&m->wait_lock, flags);
		return;
	}

	/* A writer holds it: wait for its rt_mutex (boosting it), count in,
	 * and pass the rt_mutex on at once. */
	rt_mutex_init_waiter(&waiter, true);
	rt_spin_lock_slowlock_locked(m, &waiter, flags);
	atomic_inc(&lock->readers);
	raw_spin_unlock_irqrestore(&m->wait_lock, flags);
	rt_spin_lock_slowunlock(m);
}

void __read_rt_unlock(rwlock_t *lock)
{
	struct rt_mutex *m = &lock->rtmutex;
	struct task_struct *tsk;

	/* 0 only after a writer removed the bias: it waits for us. */
	if (!atomic_dec_and_test(&lock->readers))
		return;
	raw_spin_lock_irq(&m->wait_lock);
	tsk = rt_mutex_owner(m);
	if (tsk)
		wake_up_process(tsk);
	raw_spin_unlock_irq(&m->wait_lock);
}

void __write_rt_lock(rwlock_t *lock)
{
	struct rt_mutex *m = &lock->rtmutex;
	struct task_struct *self = current;
	unsigned long flags;

	__rt_spin_lock(m);
	/* From now on every new reader takes the slow path. */
	atomic_sub((int)READER_BIAS, &lock->readers);

	raw_spin_lock_irqsave(&m->wait_lock, flags);
	park_state(self);
	for (;;) {
		if (!atomic_read(&lock->readers)) {
			atomic_set(&lock->readers, (int)WRITER_BIAS);
			restore_state(self);
			raw_spin_unlock_irqrestore(&m->wait_lock, flags);
			return;
		}
		raw_spin_unlock_irqrestore(&m->wait_lock, flags);
		if (atomic_read(&lock->readers) != 0)
			schedule();
		raw_spin_lock_irqsave(&m->wait_lock, flags);
		raw_spin_lock(&self->pi_lock);
		WRITE_ONCE(self->state, TASK_UNINTERRUPTIBLE);
		raw_spin_unlock(&self->pi_lock);
	}
}

int __write_rt_trylock(rwlock_t *lock)
{
	struct rt_mutex *m = &lock->rtmutex;
	unsigned long flags;

	if (!__rt_mutex_trylock(m))
		return 0;
	atomic_sub((int)READER_BIAS, &lock->readers);
	raw_spin_lock_irqsave(&m->wait_lock, flags);
	if (!atomic_read(&lock->readers)) {
		atomic_set(&lock->readers, (int)WRITER_BIAS);
		raw_spin_unlock_irqrestore(&m->wait_lock, flags);
		return 1;
	}
	/* A reader is inside: undo. */
	write_unlock_common(lock, 0, flags);
	return 0;
}

void __write_rt_unlock(rwlock_t *lock)
{
	struct rt_mutex *m = &lock->rtmutex;
	unsigned long flags;

	raw_spin_lock_irqsave(&m->wait_lock, flags);
	write_unlock_common(lock, WRITER_BIAS, flags);
}

/* The front ends: each hold raises sleeping_lock, enters an RCU read-side
 * section and keeps the task on its processor. */
void __lockfunc rt_read_lock(rwlock_t *lock)
{
	current->sleeping_lock++;
	rcu_read_lock();
	migrate_disable();
	__read_rt_lock(lock);
}
EXPORT_SYMBOL(rt_read_lock);

void __lockfunc rt_read_unlock(rwlock_t *lock)
{
	__read_rt_unlock(lock);
	migrate_enable();
	rcu_read_unlock();
	current->sleeping_lock--;
}
EXPORT_SYMBOL(rt_read_unlock);

int __lockfunc rt_read_trylock(rwlock_t *lock)
{
	current->sleeping_lock++;
	migrate_disable();
	if (__read_rt_trylock(lock)) {
		rcu_read_lock();
		return 1;
	}
	migrate_enable();
	current->sleeping_lock--;
	return 0;
}
EXPORT_SYMBOL(rt_read_trylock);

void __lockfunc rt_write_lock(rwlock_t *lock)
{
	current->sleeping_lock++;
	rcu_read_lock();
	migrate_disable();
	__write_rt_lock(lock);
}
EXPORT_SYMBOL(rt_write_lock);

void __lockfunc rt_write_unlock(rwlock_t *lock)
{
	__write_rt_unlock(lock);
	migrate_enable();
	rcu_read_unlock();
	current->sleeping_lock--;
}
EXPORT_SYMBOL(rt_write_unlock);

int __lockfunc rt_write_trylock(rwlock_t *lock)
{
	current->sleeping_lock++;
	migrate_disable();
	if (__write_rt_trylock(lock)) {
		rcu_read_lock();
		return 1;
	}
	migrate_enable();
	current->sleeping_lock--;
	return 0;
}
EXPORT_SYMBOL(rt_write_trylock);

int rt_read_can_lock(rwlock_t *lock)
{
	return atomic_read(&lock->readers) < 0;
}
EXPORT_SYMBOL(rt_read_can_lock);

int rt_write_can_lock(rwlock_t *lock)
{
	return (u32)atomic_read(&lock->readers) == READER_BIAS;
}
EXPORT_SYMBOL(rt_write_can_lock);

} /* extern "C" */
