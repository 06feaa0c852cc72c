/* Decrement an atomic counter, taking a lock only for the last reference.
 *
 * Any decrement that cannot reach zero (the counter is not 1) is done
 * without the lock.  Otherwise the lock is taken first, so that whoever
 * looks the object up under the same lock never finds it with a zero
 * count: the count drops to zero and the object leaves the lookup
 * structure in one locked section. */
#include <tarel/atomic.h>
#include <tarel/export.h>
#include <tarel/refcount.h>
#include <tarel/spinlock.h>

extern "C" int _atomic_dec_and_lock(atomic_t *atomic, spinlock_t *lock)
{
	/* Subtract 1 unless the counter is 1. */
	if (atomic_add_unless(atomic, -1, 1))
		return 0;

	spin_lock(lock);
	if (atomic_dec_and_test(atomic))
		return 1;
	spin_unlock(lock);
	return 0;
}
EXPORT_SYMBOL(_atomic_dec_and_lock);

extern "C" int _atomic_dec_and_lock_irqsave(atomic_t *atomic, spinlock_t *lock,
					    unsigned long *flags)
{
	if (atomic_add_unless(atomic, -1, 1))
		return 0;

	/* A spinlock_t does not disable interrupts here: *flags gets 0. */
	spin_lock_irqsave(lock, *flags);
	if (atomic_dec_and_test(atomic))
		return 1;
	spin_unlock_irqrestore(lock, *flags);
	return 0;
}
EXPORT_SYMBOL(_atomic_dec_and_lock_irqsave);
