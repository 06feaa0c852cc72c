/* Queued reader-writer locks: the contended paths.
 *
 * Waiters of both kinds queue in arrival order on the lock's queued
 * spinlock.  A writer that finds readers sets the waiting bit, which
 * sends new readers to the queue behind it, and takes the lock once the
 * readers inside have left.  A reader in interrupt context never queues:
 * it may have interrupted a reader of the same lock, which the queued
 * writer waits for, so it only waits for a writer that holds the lock. */
#include <asm/qrwlock.h>
#include <tarel/export.h>
#include <tarel/preempt.h>
#include <tarel/spinlock.h>

static inline u32 wait_cnts_acquire(struct qrwlock *lock, u32 mask)
{
	u32 cnts;

	while ((cnts = (u32)__atomic_load_n(&lock->cnts.counter, __ATOMIC_ACQUIRE)) & mask)
		cpu_relax();
	return cnts;
}

extern "C" {

/* Entered with this reader's unit already added and a writer seen. */
void queued_read_lock_slowpath(struct qrwlock *lock)
{
	if (unlikely(in_interrupt())) {
		wait_cnts_acquire(lock, _QW_LOCKED);
		return;
	}
	atomic_sub(_QR_BIAS, &lock->cnts);

	queued_spin_lock(&lock->wait_lock);
	atomic_add(_QR_BIAS, &lock->cnts);
	/* Only a holding writer can be ahead now: waiting writers queue on
	 * wait_lock too, and this reader holds it. */
	wait_cnts_acquire(lock, _QW_LOCKED);
	queued_spin_unlock(&lock->wait_lock);
}
EXPORT_SYMBOL(queued_read_lock_slowpath);

void queued_write_lock_slowpath(struct qrwlock *lock)
{
	queued_spin_lock(&lock->wait_lock);

	int zero = 0;
	if (!atomic_read(&lock->cnts) &&
	    atomic_try_cmpxchg_acquire(&lock->cnts, &zero, (int)_QW_LOCKED))
		goto unlock;

	/* Readers inside: stop new ones, then wait for the last to leave. */
	atomic_add(_QW_WAITING, &lock->cnts);
	for (;;) {
		int waiting = (int)_QW_WAITING;

		if (atomic_read(&lock->cnts) == (int)_QW_WAITING &&
		    atomic_try_cmpxchg_acquire(&lock->cnts, &waiting, (int)_QW_LOCKED))
			break;
		cpu_relax();
	}
unlock:
	queued_spin_unlock(&lock->wait_lock);
}
EXPORT_SYMBOL(queued_write_lock_slowpath);

} /* extern "C" */
