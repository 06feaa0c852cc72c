/* Floating proportions: each event type's share of recent events, with
 * older events aging away.  The owner declares periods (from a timer);
 * each halves the weight of everything counted before.  A type catches up
 * with the periods lazily, when next touched.  Fractions are in units of
 * 1/1024. */
#ifndef _TAREL_FLEX_PROPORTIONS_H
#define _TAREL_FLEX_PROPORTIONS_H

#include <tarel/gfp.h>
#include <tarel/percpu_counter.h>
#include <tarel/seqlock.h>
#include <tarel/spinlock_types.h>

#define FPROP_FRAC_SHIFT 10
#define FPROP_FRAC_BASE (1UL << FPROP_FRAC_SHIFT)

struct fprop_global {
	/* The aged total of all events; starts at 1 so the denominator is
	 * never 0. */
	struct percpu_counter events;
	unsigned int period;
	/* Readers see period and events change together. */
	seqcount_t sequence;
};

/* A type counted in one word. */
struct fprop_local_single {
	unsigned long events;
	unsigned int period;
	raw_spinlock_t lock; /* serialises the catch-up */
};

/* A type hit from many processors. */
struct fprop_local_percpu {
	struct percpu_counter events;
	unsigned int period;
	raw_spinlock_t lock;
};

extern "C" {
[[nodiscard]] int fprop_global_init(struct fprop_global *p, gfp_t gfp);
void fprop_global_destroy(struct fprop_global *p);
bool fprop_new_period(struct fprop_global *p, int periods);

int fprop_local_init_single(struct fprop_local_single *pl);
void fprop_local_destroy_single(struct fprop_local_single *pl);
void __fprop_inc_single(struct fprop_global *p, struct fprop_local_single *pl);
void fprop_fraction_single(struct fprop_global *p, struct fprop_local_single *pl,
			   unsigned long *numerator, unsigned long *denominator);

[[nodiscard]] int fprop_local_init_percpu(struct fprop_local_percpu *pl, gfp_t gfp);
void fprop_local_destroy_percpu(struct fprop_local_percpu *pl);
void __fprop_inc_percpu(struct fprop_global *p, struct fprop_local_percpu *pl);
void __fprop_inc_percpu_max(struct fprop_global *p, struct fprop_local_percpu *pl,
			    int max_frac);
void fprop_fraction_percpu(struct fprop_global *p, struct fprop_local_percpu *pl,
			   unsigned long *numerator, unsigned long *denominator);
}

#endif
