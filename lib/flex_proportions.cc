/* Floating proportions.
 *
 * A new period subtracts the aged-away part of the global count as an
 * addition (so events counted meanwhile are kept) inside a write section
 * of the sequence count; the caller guarantees one declaration at a time.
 * A type catches up under its own raw lock; the fast test (periods
 * already equal) takes none. */
#include <tarel/cpumask.h>
#include <tarel/export.h>
#include <tarel/flex_proportions.h>
#include <tarel/irqflags.h>
#include <tarel/log2.h>
#include <tarel/preempt.h>
#include <tarel/spinlock.h>

/* The per-type batch: 8 x (1 + floor(log2(nr_cpu_ids))). */
#define PROP_BATCH (8 * (1 + ilog2(nr_cpu_ids)))

extern "C" {

int fprop_global_init(struct fprop_global *p, gfp_t gfp)
{
	int err;

	p->period = 0;
	/* 1, so the denominator of a fraction is never 0. */
	err = percpu_counter_init(&p->events, 1, gfp);
	if (err)
		return err;
	seqcount_init(&p->sequence);
	return 0;
}
EXPORT_SYMBOL(fprop_global_init);

void fprop_global_destroy(struct fprop_global *p)
{
	percpu_counter_destroy(&p->events);
}
EXPORT_SYMBOL(fprop_global_destroy);

/* False when nothing is left to age (at most one event). */
bool fprop_new_period(struct fprop_global *p, int periods)
{
	unsigned long flags;

	local_irq_save(flags);
	s64 events = percpu_counter_sum(&p->events);
	if (events <= 1) {
		local_irq_restore(flags);
		return false;
	}
	write_seqcount_begin(&p->sequence);
	if (periods < 64)
		events -= events >> periods;
	/* Added as a negative amount, so concurrent events are kept. */
	percpu_counter_add(&p->events, -events);
	p->period += periods;
	write_seqcount_end(&p->sequence);
	local_irq_restore(flags);
	return true;
}
EXPORT_SYMBOL(fprop_new_period);

} /* extern "C" */

static void fprop_reflect_period_single(struct fprop_global *p, struct fprop_local_single *pl)
{
	unsigned int period = p->period;

	/* Fast path: already up to date. */
	if (pl->period == period)
		return;
	scoped_guard<raw_spinlock_t, irqsave> g(&pl->lock);
	/* Someone else caught up meanwhile. */
	if ((int)(pl->period - period) >= 0)
		return;
	unsigned int d = period - pl->period;
	if (d < 64)
		pl->events >>= d;
	else
		pl->events = 0;
	pl->period = period;
}

static void fprop_reflect_period_percpu(struct fprop_global *p, struct fprop_local_percpu *pl)
{
	unsigned int period = p->period;

	if (pl->period == period)
		return;
	scoped_guard<raw_spinlock_t, irqsave> g(&pl->lock);
	if ((int)(pl->period - period) >= 0)
		return;
	unsigned int d = period - pl->period;
	if (d < 64) {
		s64 val = percpu_counter_read(&pl->events);

		/* Small counts would be distorted by the per-CPU slack. */
		if (val < (s64)nr_cpu_ids * PROP_BATCH)
			val = percpu_counter_sum(&pl->events);
		percpu_counter_add_batch(&pl->events, -val + (val >> d), PROP_BATCH);
	} else {
		percpu_counter_set(&pl->events, 0);
	}
	pl->period = period;
}

/* num/den never above 1 and never over 0. */
static void fprop_settle(unsigned long num, s64 den, unsigned long *numerator,
			 unsigned long *denominator)
{
	unsigned long d = den > 0 ? (unsigned long)den : 0;

	if (d <= num) {
		if (num)
			d = num;
		else
			d = 1;
	}
	*denominator = d;
	*numerator = num;
}

extern "C" {

int fprop_local_init_single(struct fprop_local_single *pl)
{
	pl->events = 0;
	pl->period = 0;
	raw_spin_lock_init(&pl->lock);
	return 0;
}
EXPORT_SYMBOL(fprop_local_init_single);

void fprop_local_destroy_single(struct fprop_local_single *pl)
{
}
EXPORT_SYMBOL(fprop_local_destroy_single);

void __fprop_inc_single(struct fprop_global *p, struct fprop_local_single *pl)
{
	fprop_reflect_period_single(p, pl);
	pl->events++;
	percpu_counter_add(&p->events, 1);
}
EXPORT_SYMBOL(__fprop_inc_single);

void fprop_fraction_single(struct fprop_global *p, struct fprop_local_single *pl,
			   unsigned long *numerator, unsigned long *denominator)
{
	unsigned int seq;
	s64 den;
	unsigned long num;

	do {
		seq = read_seqcount_begin(&p->sequence);
		fprop_reflect_period_single(p, pl);
		num = pl->events;
		den = percpu_counter_read_positive(&p->events);
	} while (read_seqcount_retry(&p->sequence, seq));

	fprop_settle(num, den, numerator, denominator);
}
EXPORT_SYMBOL(fprop_fraction_single);

int fprop_local_init_percpu(struct fprop_local_percpu *pl, gfp_t gfp)
{
	int err = percpu_counter_init(&pl->events, 0, gfp);

	if (err)
		return err;
	pl->period = 0;
	raw_spin_lock_init(&pl->lock);
	return 0;
}
EXPORT_SYMBOL(fprop_local_init_percpu);

void fprop_local_destroy_percpu(struct fprop_local_percpu *pl)
{
	percpu_counter_destroy(&pl->events);
}
EXPORT_SYMBOL(fprop_local_destroy_percpu);

void __fprop_inc_percpu(struct fprop_global *p, struct fprop_local_percpu *pl)
{
	fprop_reflect_period_percpu(p, pl);
	percpu_counter_add_batch(&pl->events, 1, PROP_BATCH);
	percpu_counter_add(&p->events, 1);
}
EXPORT_SYMBOL(__fprop_inc_percpu);

void fprop_fraction_percpu(struct fprop_global *p, struct fprop_local_percpu *pl,
			   unsigned long *numerator, unsigned long *denominator)
{
	unsigned int seq;
	s64 den, num;

	do {
		seq = read_seqcount_begin(&p->sequence);
		fprop_reflect_period_percpu(p, pl);
		num = percpu_counter_read_positive(&pl->events);
		den = percpu_counter_read_positive(&p->events);
	} while (read_seqcount_retry(&p->sequence, seq));

	fprop_settle((unsigned long)num, den, numerator, denominator);
}
EXPORT_SYMBOL(fprop_fraction_percpu);

/* Counts the event only while the type's share is at most
 * max_frac / 1024. */
void __fprop_inc_percpu_max(struct fprop_global *p, struct fprop_local_percpu *pl, int max_frac)
{
	if (unlikely(max_frac < (int)FPROP_FRAC_BASE)) {
		unsigned long numerator, denominator;

		fprop_fraction_percpu(p, pl, &numerator, &denominator);
		if (numerator > (((u64)denominator) * max_frac) >> FPROP_FRAC_SHIFT)
			return;
	} else {
		fprop_reflect_period_percpu(p, pl);
	}
	percpu_counter_add_batch(&pl->events, 1, PROP_BATCH);
	percpu_counter_add(&p->events, 1);
}
EXPORT_SYMBOL(__fprop_inc_percpu_max);

} /* extern "C" */
