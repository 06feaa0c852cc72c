/* An approximate 64-bit counter for values changed very often from many
 * processors and read exactly only rarely.  Each processor keeps a small
 * delta and folds it into the shared count under a raw lock once it
 * reaches the batch; a cheap read is off by at most batch x CPUs. */
#ifndef _TAREL_PERCPU_COUNTER_H
#define _TAREL_PERCPU_COUNTER_H

#include <tarel/gfp.h>
#include <tarel/list.h>
#include <tarel/percpu-defs.h>
#include <tarel/spinlock_types.h>
#include <tarel/types.h>

struct lock_class_key;

struct percpu_counter {
	raw_spinlock_t lock;
	s64 count;
	struct list_head list; /* on percpu_counters, for hot-plug folds */
	s32 __percpu *counters;
};

/* max(32, 2 x online CPUs). */
extern int percpu_counter_batch;

extern "C" {
[[nodiscard]] int __percpu_counter_init(struct percpu_counter *fbc, s64 amount, gfp_t gfp,
					struct lock_class_key *key);
void percpu_counter_destroy(struct percpu_counter *fbc);
void percpu_counter_set(struct percpu_counter *fbc, s64 amount);
void percpu_counter_add_batch(struct percpu_counter *fbc, s64 amount, s32 batch);
s64 __percpu_counter_sum(struct percpu_counter *fbc);
int __percpu_counter_compare(struct percpu_counter *fbc, s64 rhs, s32 batch);
/* Folds a dead CPU's deltas into every counter; run on a survivor. */
int percpu_counter_cpu_dead(unsigned int cpu);
}

#define percpu_counter_init(fbc, value, gfp) __percpu_counter_init(fbc, value, gfp, nullptr)

static inline int percpu_counter_compare(struct percpu_counter *fbc, s64 rhs)
{
	return __percpu_counter_compare(fbc, rhs, percpu_counter_batch);
}

static inline void percpu_counter_add(struct percpu_counter *fbc, s64 amount)
{
	percpu_counter_add_batch(fbc, amount, percpu_counter_batch);
}

static inline s64 percpu_counter_sum(struct percpu_counter *fbc)
{
	return __percpu_counter_sum(fbc);
}

static inline s64 percpu_counter_read(struct percpu_counter *fbc)
{
	return fbc->count;
}

/* The shared count may be briefly negative while deltas are out. */
static inline s64 percpu_counter_read_positive(struct percpu_counter *fbc)
{
	s64 ret = fbc->count;

	return ret >= 0 ? ret : 0;
}

static inline void percpu_counter_inc(struct percpu_counter *fbc)
{
	percpu_counter_add(fbc, 1);
}

static inline void percpu_counter_dec(struct percpu_counter *fbc)
{
	percpu_counter_add(fbc, -1);
}

#endif
