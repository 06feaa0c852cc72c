/* An embedded reference count with a release callback.
 *
 * The owner embeds a kref in its object, starts it at 1 with kref_init,
 * and finds the object again from the kref in its release function
 * (container_of).  All operations are the checked refcount_t ones. */
#ifndef _TAREL_KREF_H
#define _TAREL_KREF_H

#include <tarel/compiler.h>
#include <tarel/refcount.h>

struct kref {
	refcount_t refcount;
};

#define KREF_INIT(n) { .refcount = REFCOUNT_INIT(n) }

static inline void kref_init(struct kref *kref)
{
	refcount_set(&kref->refcount, 1);
}

static inline unsigned int kref_read(const struct kref *kref)
{
	return refcount_read(&kref->refcount);
}

static inline void kref_get(struct kref *kref)
{
	refcount_inc(&kref->refcount);
}

/* Drops a reference; calls release and returns 1 when it was the last. */
static inline int kref_put(struct kref *kref, void (*release)(struct kref *kref))
{
	if (refcount_dec_and_test(&kref->refcount)) {
		release(kref);
		return 1;
	}
	return 0;
}

/* Takes a reference unless the count already reached 0 (the object is
 * going away); for lookups that race with the final kref_put. */
static inline __must_check int kref_get_unless_zero(struct kref *kref)
{
	return refcount_inc_not_zero(&kref->refcount);
}

#endif
