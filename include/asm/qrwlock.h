/* Queued reader-writer locks: inline fast paths.  Readers add their
 * unit to cnts and are in unless a writer holds or waits; a writer turns
 * cnts from 0 to locked.  The rest waits in order on the embedded queued
 * spinlock (kernel/locking/qrwlock.cc). */
#ifndef _ASM_X86_QRWLOCK_H
#define _ASM_X86_QRWLOCK_H

#include <asm/qspinlock_types.h>
#include <tarel/atomic.h>
#include <tarel/compiler.h>

extern "C" {
void queued_read_lock_slowpath(struct qrwlock *lock);
void queued_write_lock_slowpath(struct qrwlock *lock);
}

static __always_inline void queued_read_lock(struct qrwlock *lock)
{
	u32 cnts = (u32)atomic_add_return(_QR_BIAS, &lock->cnts);

	if (likely(!(cnts & _QW_WMASK)))
		return;
	queued_read_lock_slowpath(lock);
}

static __always_inline int queued_read_trylock(struct qrwlock *lock)
{
	u32 cnts = (u32)atomic_read(&lock->cnts);

	if (likely(!(cnts & _QW_WMASK))) {
		cnts = (u32)atomic_add_return(_QR_BIAS, &lock->cnts);
		if (likely(!(cnts & _QW_WMASK)))
			return 1;
		atomic_sub(_QR_BIAS, &lock->cnts);
	}
	return 0;
}

static __always_inline void queued_read_unlock(struct qrwlock *lock)
{
	atomic_sub(_QR_BIAS, &lock->cnts);
}

static __always_inline void queued_write_lock(struct qrwlock *lock)
{
	int zero = 0;

	if (likely(atomic_try_cmpxchg_acquire(&lock->cnts, &zero, (int)_QW_LOCKED)))
		return;
	queued_write_lock_slowpath(lock);
}

static __always_inline int queued_write_trylock(struct qrwlock *lock)
{
	int zero = 0;

	if (unlikely(atomic_read(&lock->cnts)))
		return 0;
	return likely(atomic_try_cmpxchg_acquire(&lock->cnts, &zero, (int)_QW_LOCKED));
}

static __always_inline void queued_write_unlock(struct qrwlock *lock)
{
	__atomic_store_n(&lock->wlocked, 0, __ATOMIC_RELEASE);
}

#endif
