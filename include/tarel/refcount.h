/* Saturating reference counts.
 *
 * A refcount_t is a 32-bit count read as unsigned: 0 means the object has
 * no owner (it is being or has been freed), 1..0xFFFFFFFE are live counts,
 * and 0xFFFFFFFF is the saturated state, which no operation leaves again.
 * The checked operations never let the count wrap:
 *  - an overflow pins it at 0xFFFFFFFF: the object then leaks, which is
 *    harmless, instead of being freed while still in use;
 *  - an increment or addition on 0 (use after free) and an underflow are
 *    refused and leave the count as it was.
 * Each misuse is reported once per reporting site with a back-trace, and
 * execution goes on.  Every change is a compare-and-exchange loop on the
 * one word, fully ordered, so it may be used from any context. */
#ifndef _TAREL_REFCOUNT_H
#define _TAREL_REFCOUNT_H

#include <tarel/atomic.h>
#include <tarel/compiler.h>
#include <tarel/kernel.h>
#include <tarel/spinlock_types.h>

struct mutex;

typedef struct refcount_struct {
	atomic_t refs;
} refcount_t;

/* The word is read as unsigned: any 32-bit value may be given. */
#define REFCOUNT_INIT(n) { .refs = ATOMIC_INIT((int)(n)) }
#define REFCOUNT_SATURATED UINT_MAX

static inline void refcount_set(refcount_t *r, unsigned int n)
{
	atomic_set(&r->refs, (int)n);
}

static inline unsigned int refcount_read(const refcount_t *r)
{
	return (unsigned int)atomic_read(&r->refs);
}

extern "C" {
/* False (nothing changed) when the count is 0. */
__must_check bool refcount_add_not_zero_checked(unsigned int i, refcount_t *r);
void refcount_add_checked(unsigned int i, refcount_t *r);

__must_check bool refcount_inc_not_zero_checked(refcount_t *r);
void refcount_inc_checked(refcount_t *r);

/* True exactly when this call brought the count to 0. */
__must_check bool refcount_sub_and_test_checked(unsigned int i, refcount_t *r);
__must_check bool refcount_dec_and_test_checked(refcount_t *r);
/* For decrements that must never be the last one. */
void refcount_dec_checked(refcount_t *r);

__must_check bool refcount_dec_if_one(refcount_t *r);
__must_check bool refcount_dec_not_one(refcount_t *r);
/* True with the lock held when the count reached 0.  These take sleeping
 * locks in this configuration: never call them where sleeping is
 * forbidden. */
__must_check bool refcount_dec_and_mutex_lock(refcount_t *r, struct mutex *lock);
__must_check bool refcount_dec_and_lock(refcount_t *r, spinlock_t *lock);
__must_check bool refcount_dec_and_lock_irqsave(refcount_t *r, spinlock_t *lock,
						unsigned long *flags);

/* Plain atomic counters with the same last-reference locking: 1 with the
 * lock held when the counter reached 0, else 0. */
int _atomic_dec_and_lock(atomic_t *atomic, spinlock_t *lock);
int _atomic_dec_and_lock_irqsave(atomic_t *atomic, spinlock_t *lock, unsigned long *flags);
}

/* Every reference-count operation of the system is the checked one. */
#define refcount_add_not_zero refcount_add_not_zero_checked
#define refcount_add refcount_add_checked
#define refcount_inc_not_zero refcount_inc_not_zero_checked
#define refcount_inc refcount_inc_checked
#define refcount_sub_and_test refcount_sub_and_test_checked
#define refcount_dec_and_test refcount_dec_and_test_checked
#define refcount_dec refcount_dec_checked

#define atomic_dec_and_lock(atomic, lock) _atomic_dec_and_lock(atomic, lock)
#define atomic_dec_and_lock_irqsave(atomic, lock, flags)                         \
	_atomic_dec_and_lock_irqsave(atomic, lock, &(flags))

#endif
