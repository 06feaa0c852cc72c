/* Lock references: every operation serialises on the embedded lock (a
 * sleeping lock here, so none of these may be called where sleeping is
 * forbidden). */
#include <tarel/bug.h>
#include <tarel/export.h>
#include <tarel/lockref.h>
#include <tarel/spinlock.h>

extern "C" void lockref_get(struct lockref *lockref)
{
	spin_lock(&lockref->lock);
	lockref->count++;
	spin_unlock(&lockref->lock);
}
EXPORT_SYMBOL(lockref_get);

/* Increments unless the count is zero or dead. */
extern "C" int lockref_get_not_zero(struct lockref *lockref)
{
	int retval = 0;

	spin_lock(&lockref->lock);
	if (lockref->count > 0) {
		lockref->count++;
		retval = 1;
	}
	spin_unlock(&lockref->lock);
	return retval;
}
EXPORT_SYMBOL(lockref_get_not_zero);

/* Decrements unless that would drop the last reference. */
extern "C" int lockref_put_not_zero(struct lockref *lockref)
{
	int retval = 0;

	spin_lock(&lockref->lock);
	if (lockref->count > 1) {
		lockref->count--;
		retval = 1;
	}
	spin_unlock(&lockref->lock);
	return retval;
}
EXPORT_SYMBOL(lockref_put_not_zero);

extern "C" int lockref_get_or_lock(struct lockref *lockref)
{
	spin_lock(&lockref->lock);
	if (lockref->count <= 0)
		return 0;
	lockref->count++;
	spin_unlock(&lockref->lock);
	return 1;
}
EXPORT_SYMBOL(lockref_get_or_lock);

/* The lockless decrement.  With a sleeping lock beside the count there is
 * none: the caller must take the lock and decrement under it. */
extern "C" int lockref_put_return(struct lockref *lockref)
{
	return -1;
}
EXPORT_SYMBOL(lockref_put_return);

extern "C" int lockref_put_or_lock(struct lockref *lockref)
{
	spin_lock(&lockref->lock);
	if (lockref->count <= 1)
		return 0;
	lockref->count--;
	spin_unlock(&lockref->lock);
	return 1;
}
EXPORT_SYMBOL(lockref_put_or_lock);

extern "C" void lockref_mark_dead(struct lockref *lockref)
{
	/* Only the lock holder may kill it: readers of the count rely on
	 * the lock to see it change. */
	BUG_ON(!spin_is_locked(&lockref->lock));
	lockref->count = LOCKREF_DEAD;
}
EXPORT_SYMBOL(lockref_mark_dead);

extern "C" int lockref_get_not_dead(struct lockref *lockref)
{
	int retval = 0;

	spin_lock(&lockref->lock);
	if (lockref->count >= 0) {
		lockref->count++;
		retval = 1;
	}
	spin_unlock(&lockref->lock);
	return retval;
}
EXPORT_SYMBOL(lockref_get_not_dead);
