/* The load averages.
 *
 * Each CPU folds the change of its own active count (runnable plus
 * uninterruptible) into calc_load_tasks at its first tick after a sample
 * point.  A CPU that stops its tick folds into one of two side counters
 * instead: the one being read for the current sample while the 10-tick
 * window before the computation is still closed, the other once it has
 * opened, so a CPU going idle inside the window is counted for the next
 * sample and never twice.  The time-keeping CPU computes the averages 10
 * ticks after each sample point (calc_global_load), takes the side
 * counter of that sample, catches up in bulk after long tickless
 * periods, and then flips the side-counter index. */
#include <tarel/sched.h>
#include <tarel/sched/loadavg.h>

#include "sched.h"

extern "C" {

unsigned long avenrun[3];
atomic_long_t calc_load_tasks;
unsigned long calc_load_update;

static atomic_long_t calc_load_nohz[2];
static int calc_load_idx;

/* Each average plus offset, shifted left by shift. */
void get_avenrun(unsigned long *loads, unsigned long offset, int shift)
{
	for (int i = 0; i < 3; i++)
		loads[i] = (avenrun[i] + offset) << shift;
}

/* The change of rq's active count since its last fold; records the new
 * count.  adjust discounts the caller itself (a dying CPU's idle task). */
long calc_load_fold_active(struct rq *rq, long adjust)
{
	long nr_active = (long)rq->nr_running - adjust + (long)rq->nr_uninterruptible;
	long delta = 0;

	if (nr_active != rq->calc_load_active) {
		delta = nr_active - rq->calc_load_active;
		rq->calc_load_active = nr_active;
	}
	return delta;
}

/* x^n in fixed point with frac_bits fraction bits, by binary powering,
 * each product rounded to nearest. */
static unsigned long fixed_power_int(unsigned long x, unsigned int frac_bits, unsigned int n)
{
	unsigned long result = 1UL << frac_bits;

	while (n) {
		if (n & 1) {
			result *= x;
			result += 1UL << (frac_bits - 1);
			result >>= frac_bits;
		}
		n >>= 1;
		if (!n)
			break;
		x *= x;
		x += 1UL << (frac_bits - 1);
		x >>= frac_bits;
	}
	return result;
}

unsigned long calc_load_n(unsigned long load, unsigned long exp, unsigned long active,
			  unsigned int n)
{
	return calc_load(load, fixed_power_int(exp, FSHIFT, n), active);
}

/* The side counter a CPU entering tickless idle writes: the next
 * sample's once this sample's window has opened. */
static int calc_load_write_idx(void)
{
	int idx = READ_ONCE(calc_load_idx);

	/* The index flip is ordered after calc_load_update's advance. */
	smp_rmb();
	if (!time_before(jiffies, READ_ONCE(calc_load_update)))
		idx++;
	return idx & 1;
}

static int calc_load_read_idx(void)
{
	return READ_ONCE(calc_load_idx) & 1;
}

void calc_load_nohz_start(void)
{
	long delta = calc_load_fold_active(this_rq(), 0);

	if (delta)
		atomic_long_add(delta, &calc_load_nohz[calc_load_write_idx()]);
}

void calc_load_nohz_stop(void)
{
	struct rq *rq = this_rq();

	smp_rmb();
	rq->calc_load_update = READ_ONCE(calc_load_update);
	if (time_before(jiffies, rq->calc_load_update))
		return;
	/* Inside the window this CPU was counted through the side counter:
	 * its next fold belongs to the next sample. */
	if (time_before(jiffies, rq->calc_load_update + 10))
		rq->calc_load_update += LOAD_FREQ;
}

static long calc_load_nohz_read(void)
{
	int idx = calc_load_read_idx();

	if (atomic_long_read(&calc_load_nohz[idx]))
		return atomic_long_xchg(&calc_load_nohz[idx], 0);
	return 0;
}

static unsigned long calc_load_active_scaled(void)
{
	long active = atomic_long_read(&calc_load_tasks);

	/* Per-queue deltas can leave the sum briefly negative. */
	return active > 0 ? (unsigned long)active * FIXED_1 : 0;
}

/* After a tickless period longer than a sample, applies the missed
 * samples at once; then flips the side-counter index. */
static void calc_global_nohz(void)
{
	unsigned long sample_window = READ_ONCE(calc_load_update);

	if (!time_before(jiffies, sample_window + 10)) {
		unsigned long delta = jiffies - sample_window - 10;
		unsigned int n = (unsigned int)(1 + delta / LOAD_FREQ);
		unsigned long active = calc_load_active_scaled();

		avenrun[0] = calc_load_n(avenrun[0], EXP_1, active, n);
		avenrun[1] = calc_load_n(avenrun[1], EXP_5, active, n);
		avenrun[2] = calc_load_n(avenrun[2], EXP_15, active, n);
		WRITE_ONCE(calc_load_update, sample_window + n * LOAD_FREQ);
	}

	/* Folders that see the new index also see the advanced sample. */
	smp_wmb();
	WRITE_ONCE(calc_load_idx, calc_load_idx + 1);
}

void calc_global_load(unsigned long ticks)
{
	unsigned long sample_window = READ_ONCE(calc_load_update);
	unsigned long active;
	long delta;

	if (time_before(jiffies, sample_window + 10))
		return;

	delta = calc_load_nohz_read();
	if (delta)
		atomic_long_add(delta, &calc_load_tasks);

	active = calc_load_active_scaled();
	avenrun[0] = calc_load(avenrun[0], EXP_1, active);
	avenrun[1] = calc_load(avenrun[1], EXP_5, active);
	avenrun[2] = calc_load(avenrun[2], EXP_15, active);

	WRITE_ONCE(calc_load_update, sample_window + LOAD_FREQ);
	calc_global_nohz();
}

/* From the scheduler tick, rq locked: fold this CPU's change once per
 * sample period. */
void calc_global_load_tick(struct rq *rq)
{
	long delta;

	if (time_before(jiffies, rq->calc_load_update))
		return;
	delta = calc_load_fold_active(rq, 0);
	if (delta)
		atomic_long_add(delta, &calc_load_tasks);
	rq->calc_load_update += LOAD_FREQ;
}

} /* extern "C" */
