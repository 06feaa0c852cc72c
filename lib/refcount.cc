/* Checked reference-count operations.
 *
 * Each changing operation reads the count, decides from that value,
 * computes the new value and exchanges it in; a failed exchange hands back
 * the value found, and the decision is made again from it.  The arithmetic
 * is unsigned, so the wrap tests (new < old on addition, new > old on
 * subtraction) are well defined. */
#include <tarel/bug.h>
#include <tarel/export.h>
#include <tarel/kernel.h>
#include <tarel/mutex.h>
#include <tarel/refcount.h>
#include <tarel/spinlock.h>

/* The compare-and-exchange on the count, in the count's unsigned view. */
static __always_inline bool refs_try_cmpxchg(refcount_t *r, unsigned int *old, unsigned int nv)
{
	int o = (int)*old;
	bool ok = atomic_try_cmpxchg(&r->refs, &o, (int)nv);

	*old = (unsigned int)o;
	return ok;
}

extern "C" bool refcount_add_not_zero_checked(unsigned int i, refcount_t *r)
{
	unsigned int new_val, val = refcount_read(r);

	do {
		if (!val)
			return false;

		if (unlikely(val == REFCOUNT_SATURATED))
			return true;

		new_val = val + i;
		if (new_val < val)
			new_val = REFCOUNT_SATURATED;

	} while (!refs_try_cmpxchg(r, &val, new_val));

	WARN_ONCE(new_val == REFCOUNT_SATURATED, "refcount_t: saturated; leaking memory.\n");

	return true;
}
EXPORT_SYMBOL(refcount_add_not_zero_checked);

extern "C" void refcount_add_checked(unsigned int i, refcount_t *r)
{
	WARN_ONCE(!refcount_add_not_zero_checked(i, r),
		  "refcount_t: addition on 0; use-after-free.\n");
}
EXPORT_SYMBOL(refcount_add_checked);

extern "C" bool refcount_inc_not_zero_checked(refcount_t *r)
{
	unsigned int new_val, val = refcount_read(r);

	do {
		if (!val)
			return false;

		if (unlikely(val == REFCOUNT_SATURATED))
			return true;

		new_val = val + 1;
	} while (!refs_try_cmpxchg(r, &val, new_val));

	WARN_ONCE(new_val == REFCOUNT_SATURATED, "refcount_t: saturated; leaking memory.\n");

	return true;
}
EXPORT_SYMBOL(refcount_inc_not_zero_checked);

extern "C" void refcount_inc_checked(refcount_t *r)
{
	WARN_ONCE(!refcount_inc_not_zero_checked(r),
		  "refcount_t: increment on 0; use-after-free.\n");
}
EXPORT_SYMBOL(refcount_inc_checked);

extern "C" bool refcount_sub_and_test_checked(unsigned int i, refcount_t *r)
{
	unsigned int new_val, val = refcount_read(r);

	do {
		if (unlikely(val == REFCOUNT_SATURATED))
			return false;

		new_val = val - i;
		if (new_val > val) {
			WARN_ONCE(new_val > val, "refcount_t: underflow; use-after-free.\n");
			return false;
		}

	} while (!refs_try_cmpxchg(r, &val, new_val));

	/* The exchange is a full barrier: everything this owner wrote is
	 * visible before whoever frees the object sees 0. */
	return !new_val;
}
EXPORT_SYMBOL(refcount_sub_and_test_checked);

extern "C" bool refcount_dec_and_test_checked(refcount_t *r)
{
	return refcount_sub_and_test_checked(1, r);
}
EXPORT_SYMBOL(refcount_dec_and_test_checked);

extern "C" void refcount_dec_checked(refcount_t *r)
{
	WARN_ONCE(refcount_dec_and_test_checked(r),
		  "refcount_t: decrement hit 0; leaking memory.\n");
}
EXPORT_SYMBOL(refcount_dec_checked);

extern "C" bool refcount_dec_if_one(refcount_t *r)
{
	unsigned int val = 1;

	return refs_try_cmpxchg(r, &val, 0);
}
EXPORT_SYMBOL(refcount_dec_if_one);

extern "C" bool refcount_dec_not_one(refcount_t *r)
{
	unsigned int new_val, val = refcount_read(r);

	do {
		if (unlikely(val == REFCOUNT_SATURATED))
			return true;

		if (val == 1)
			return false;

		new_val = val - 1;
		if (new_val > val) {
			WARN_ONCE(new_val > val, "refcount_t: underflow; use-after-free.\n");
			return true;
		}

	} while (!refs_try_cmpxchg(r, &val, new_val));

	return true;
}
EXPORT_SYMBOL(refcount_dec_not_one);

/* The lock is taken only when this decrement may be the last; under it the
 * final decrement is checked again, since a concurrent increment may have
 * come in between (then the count is not 0 and the lock is released). */
extern "C" bool refcount_dec_and_mutex_lock(refcount_t *r, struct mutex *lock)
{
	if (refcount_dec_not_one(r))
		return false;

	mutex_lock(lock);
	if (!refcount_dec_and_test(r)) {
		mutex_unlock(lock);
		return false;
	}

	return true;
}
EXPORT_SYMBOL(refcount_dec_and_mutex_lock);

extern "C" bool refcount_dec_and_lock(refcount_t *r, spinlock_t *lock)
{
	if (refcount_dec_not_one(r))
		return false;

	spin_lock(lock);
	if (!refcount_dec_and_test(r)) {
		spin_unlock(lock);
		return false;
	}

	return true;
}
EXPORT_SYMBOL(refcount_dec_and_lock);

extern "C" bool refcount_dec_and_lock_irqsave(refcount_t *r, spinlock_t *lock,
					      unsigned long *flags)
{
	if (refcount_dec_not_one(r))
		return false;

	/* Taking a spinlock_t leaves interrupts alone here: *flags gets 0. */
	spin_lock_irqsave(lock, *flags);
	if (!refcount_dec_and_test(r)) {
		spin_unlock_irqrestore(lock, *flags);
		return false;
	}

	return true;
}
EXPORT_SYMBOL(refcount_dec_and_lock_irqsave);
