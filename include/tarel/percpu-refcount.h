/* Per-CPU reference counts: gets and puts touch only this processor's
 * counter while the count is live, and a single atomic counter once it is
 * atomic or dead (killed).
 *
 * Temporary: only the record and the inline fast paths are here so far;
 * percpu_ref_init, the kill and the mode switches come with the core
 * library's per-CPU reference count.  Until then a count can only be made
 * by hand in atomic mode (percpu_count_ptr holding the atomic bit, count
 * the true count). */
#ifndef _TAREL_PERCPU_REFCOUNT_H
#define _TAREL_PERCPU_REFCOUNT_H

#include <tarel/atomic.h>
#include <tarel/compiler.h>
#include <tarel/percpu-defs.h>
#include <tarel/preempt.h>
#include <tarel/rcupdate.h>
#include <tarel/types.h>

struct percpu_ref;
typedef void(percpu_ref_func_t)(struct percpu_ref *);

/* Flag bits in the low bits of percpu_count_ptr. */
enum {
	__PERCPU_REF_ATOMIC = 1LU << 0,
	__PERCPU_REF_DEAD = 1LU << 1,
	__PERCPU_REF_ATOMIC_DEAD = __PERCPU_REF_ATOMIC | __PERCPU_REF_DEAD,
	__PERCPU_REF_FLAG_BITS = 2,
};

struct percpu_ref {
	atomic_long_t count;
	unsigned long percpu_count_ptr;
	percpu_ref_func_t *release;
	percpu_ref_func_t *confirm_switch;
	bool force_atomic : 1;
	struct rcu_head rcu;
};

/* Whether the count is in per-CPU mode; then *countp is its counters.
 * Called with preemption off, so a switch to atomic waits for us. */
static inline bool __ref_is_percpu(struct percpu_ref *ref, unsigned long __percpu **countp)
{
	unsigned long ptr = READ_ONCE(ref->percpu_count_ptr);

	if (unlikely(ptr & __PERCPU_REF_ATOMIC_DEAD))
		return false;
	*countp = (unsigned long __percpu *)ptr;
	return true;
}

static inline void percpu_ref_get_many(struct percpu_ref *ref, unsigned long nr)
{
	unsigned long __percpu *count;

	preempt_disable();
	if (__ref_is_percpu(ref, &count))
		this_cpu_add(*count, nr);
	else
		atomic_long_add(nr, &ref->count);
	preempt_enable();
}

static inline void percpu_ref_get(struct percpu_ref *ref)
{
	percpu_ref_get_many(ref, 1);
}

static inline bool percpu_ref_tryget(struct percpu_ref *ref)
{
	unsigned long __percpu *count;
	bool ret;

	preempt_disable();
	if (__ref_is_percpu(ref, &count)) {
		this_cpu_add(*count, 1);
		ret = true;
	} else {
		ret = atomic_long_inc_not_zero(&ref->count);
	}
	preempt_enable();
	return ret;
}

/* Refuses once the count was killed, even while references remain. */
static inline bool percpu_ref_tryget_live(struct percpu_ref *ref)
{
	unsigned long __percpu *count;
	bool ret = false;

	preempt_disable();
	if (__ref_is_percpu(ref, &count)) {
		this_cpu_add(*count, 1);
		ret = true;
	} else if (!(READ_ONCE(ref->percpu_count_ptr) & __PERCPU_REF_DEAD)) {
		ret = atomic_long_inc_not_zero(&ref->count);
	}
	preempt_enable();
	return ret;
}

static inline void percpu_ref_put_many(struct percpu_ref *ref, unsigned long nr)
{
	unsigned long __percpu *count;

	preempt_disable();
	if (__ref_is_percpu(ref, &count))
		this_cpu_sub(*count, nr);
	else if (unlikely(atomic_long_sub_and_test(nr, &ref->count)))
		ref->release(ref);
	preempt_enable();
}

static inline void percpu_ref_put(struct percpu_ref *ref)
{
	percpu_ref_put_many(ref, 1);
}

static inline bool percpu_ref_is_dying(struct percpu_ref *ref)
{
	return READ_ONCE(ref->percpu_count_ptr) & __PERCPU_REF_DEAD;
}

static inline bool percpu_ref_is_zero(struct percpu_ref *ref)
{
	unsigned long __percpu *count;
	bool ret = false;

	preempt_disable();
	if (!__ref_is_percpu(ref, &count))
		ret = !atomic_long_read(&ref->count);
	preempt_enable();
	return ret;
}

#endif
