/* A reference count that lives beside the lock protecting it.
 *
 * In this configuration the lock is a sleeping spinlock_t, not a 32-bit
 * spin word, so the count cannot be changed locklessly together with a
 * check of the lock: every operation takes the lock, and
 * lockref_put_return, the lockless decrement, always declines (-1).  A
 * negative count means the object is dead. */
#ifndef _TAREL_LOCKREF_H
#define _TAREL_LOCKREF_H

#include <tarel/compiler.h>
#include <tarel/spinlock.h>

struct lockref {
	spinlock_t lock;
	int count;
};

/* The count of a dead lockref. */
#define LOCKREF_DEAD (-128)

extern "C" {
void lockref_get(struct lockref *lockref);
int lockref_put_return(struct lockref *lockref);
int lockref_get_not_zero(struct lockref *lockref);
int lockref_put_not_zero(struct lockref *lockref);
/* 0 with the lock still held when the count could not be changed. */
int lockref_get_or_lock(struct lockref *lockref);
int lockref_put_or_lock(struct lockref *lockref);
/* The caller holds the lock. */
void lockref_mark_dead(struct lockref *lockref);
int lockref_get_not_dead(struct lockref *lockref);
}

static inline bool __lockref_is_dead(const struct lockref *l)
{
	return ((int)l->count < 0);
}

#endif
