/* Mutexes of the real-time configuration.
 *
 * Temporary: until the priority-inheriting rt_mutex lands, a mutex spins
 * on its test-and-set word and records its owner.  At start-up one task
 * runs on one processor, so the lock is never contended; the rt_mutex
 * based implementation replaces this file. */
#include <tarel/export.h>
#include <tarel/mutex.h>
#include <tarel/sched.h>
#include <tarel/spinlock.h>

extern "C" {

void __mutex_do_init(struct mutex *lock, const char *name, struct lock_class_key *key)
{
	atomic_set(&lock->wait_lock.val, 0);
	lock->owner = NULL;
}
EXPORT_SYMBOL(__mutex_do_init);

void _mutex_lock(struct mutex *lock)
{
	arch_spin_lock(&lock->wait_lock);
	lock->owner = current;
}
EXPORT_SYMBOL(_mutex_lock);

int _mutex_lock_interruptible(struct mutex *lock)
{
	/* No signal can arrive before there are tasks to send one. */
	_mutex_lock(lock);
	return 0;
}
EXPORT_SYMBOL(_mutex_lock_interruptible);

int _mutex_trylock(struct mutex *lock)
{
	if (!arch_spin_trylock(&lock->wait_lock))
		return 0;
	lock->owner = current;
	return 1;
}
EXPORT_SYMBOL(_mutex_trylock);

void _mutex_unlock(struct mutex *lock)
{
	lock->owner = NULL;
	arch_spin_unlock(&lock->wait_lock);
}
EXPORT_SYMBOL(_mutex_unlock);

} /* extern "C" */
