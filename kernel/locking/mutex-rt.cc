/* Mutexes and wound/wait mutexes of the real-time configuration: front
 * ends of the rt_mutex (kernel/locking/rtmutex.cc). */
#include <tarel/atomic.h>
#include <tarel/errno.h>
#include <tarel/export.h>
#include <tarel/mutex.h>
#include <tarel/sched.h>
#include <tarel/spinlock.h>
#include <tarel/ww_mutex.h>

#include "rtmutex_common.h"

extern "C" {

void __mutex_do_init(struct mutex *lock, const char *name, struct lock_class_key *key)
{
	__rt_mutex_init(&lock->lock, name, key);
	lock->lock.save_state = 0;
}
EXPORT_SYMBOL(__mutex_do_init);

void __lockfunc _mutex_lock(struct mutex *lock)
{
	(void)__rt_mutex_lock_state(&lock->lock, TASK_UNINTERRUPTIBLE);
}
EXPORT_SYMBOL(_mutex_lock);

int __lockfunc _mutex_lock_interruptible(struct mutex *lock)
{
	return __rt_mutex_lock_state(&lock->lock, TASK_INTERRUPTIBLE);
}
EXPORT_SYMBOL(_mutex_lock_interruptible);

int __lockfunc _mutex_lock_killable(struct mutex *lock)
{
	return __rt_mutex_lock_state(&lock->lock, TASK_KILLABLE);
}
EXPORT_SYMBOL(_mutex_lock_killable);

void __lockfunc _mutex_lock_io(struct mutex *lock)
{
	int token = io_schedule_prepare();

	(void)__rt_mutex_lock_state(&lock->lock, TASK_UNINTERRUPTIBLE);
	io_schedule_finish(token);
}
EXPORT_SYMBOL(_mutex_lock_io);

int __lockfunc _mutex_trylock(struct mutex *lock)
{
	return __rt_mutex_trylock(&lock->lock);
}
EXPORT_SYMBOL(_mutex_trylock);

void __lockfunc _mutex_unlock(struct mutex *lock)
{
	__rt_mutex_unlock(&lock->lock);
}
EXPORT_SYMBOL(_mutex_unlock);

int atomic_dec_and_mutex_lock(atomic_t *cnt, struct mutex *lock)
{
	/* Down to 1 without the mutex: it is taken only for the last. */
	if (atomic_add_unless(cnt, -1, 1))
		return 0;
	mutex_lock(lock);
	if (!atomic_dec_and_test(cnt)) {
		mutex_unlock(lock);
		return 0;
	}
	return 1;
}
EXPORT_SYMBOL(atomic_dec_and_mutex_lock);

/* Wound/wait mutexes always take the slow path, which knows the
 * context. */
int __lockfunc ww_mutex_lock(struct ww_mutex *lock, struct ww_acquire_ctx *ctx)
{
	return rt_mutex_slowlock(&lock->base.lock, TASK_UNINTERRUPTIBLE, NULL,
				 RT_MUTEX_MIN_CHAINWALK, ctx);
}
EXPORT_SYMBOL(ww_mutex_lock);

int __lockfunc ww_mutex_lock_interruptible(struct ww_mutex *lock, struct ww_acquire_ctx *ctx)
{
	return rt_mutex_slowlock(&lock->base.lock, TASK_INTERRUPTIBLE, NULL,
				 RT_MUTEX_MIN_CHAINWALK, ctx);
}
EXPORT_SYMBOL(ww_mutex_lock_interruptible);

void __lockfunc ww_mutex_unlock(struct ww_mutex *lock)
{
	if (lock->ctx) {
		if (lock->ctx->acquired > 0)
			lock->ctx->acquired--;
		lock->ctx = NULL;
	}
	__rt_mutex_unlock(&lock->base.lock);
}
EXPORT_SYMBOL(ww_mutex_unlock);

} /* extern "C" */
