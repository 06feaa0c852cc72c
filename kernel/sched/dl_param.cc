/* Deadline parameters and bandwidth arithmetic: the checks and copies of
 * a task's runtime, deadline and period, the constant-bandwidth server's
 * overflow test, replenishment and zero-lag time, and the admission
 * sums of a root domain's pool.  Nothing here takes a lock or reads a
 * clock: callers pass the time and hold what protects the entity.
 *
 * Bandwidths are fractions of one processor with 1.0 = 2^20 (BW_UNIT);
 * times are nanoseconds, compared wrap-safe (dl_time_before). */
#include <tarel/bug.h>
#include <tarel/kernel.h>
#include <tarel/printk.h>
#include <tarel/sched.h>

#include "sched.h"

/* Scale of the overflow test: about microseconds, so that the products
 * stay within 64 bits for periods of hours. */
#define DL_SCALE 10

/* a x b / c (c > 0), rounded toward zero, through a 128-bit product;
 * a quotient beyond 63 bits saturates. */
static s64 mul_div_s64(s64 a, u64 b, u64 c)
{
	bool neg = a < 0;
	u64 ua = neg ? -(u64)a : (u64)a;
	unsigned __int128 prod = (unsigned __int128)ua * b;
	u64 hi = (u64)(prod >> 64), lo = (u64)prod, q, r;

	if (hi >= c) {
		q = ~0ULL;
	} else {
		/* The quotient fits in 64 bits: one divide does it. */
		asm("divq %[c]" : "=a"(q), "=d"(r) : "a"(lo), "d"(hi), [c] "rm"(c));
	}
	if (q > (u64)LLONG_MAX)
		q = (u64)LLONG_MAX;
	return neg ? -(s64)q : (s64)q;
}

extern "C" {

/* The deadline limit taken from the real-time settings. */
struct dl_bandwidth def_dl_bandwidth;

/* runtime / period in 1.0 = 2^20: 2^20 for an unlimited runtime, 0 for a
 * zero period. */
u64 to_ratio(u64 period, u64 runtime)
{
	if (runtime == RUNTIME_INF)
		return BW_UNIT;
	if (period == 0)
		return 0;
	return (runtime << BW_SHIFT) / period;
}

/* Whether attr's runtime, deadline and period make a server: at least
 * 1024 ns of runtime, runtime <= deadline <= period (0 = the deadline),
 * no bit 63 (which would wrap the clock arithmetic). */
bool __checkparam_dl(const struct sched_attr *attr)
{
	if (attr->sched_flags & SCHED_FLAG_SUGOV)
		return true;
	if (attr->sched_deadline == 0)
		return false;
	if (attr->sched_runtime < (1ULL << DL_SCALE))
		return false;
	if ((attr->sched_deadline | attr->sched_period) & (1ULL << 63))
		return false;
	if (attr->sched_period && attr->sched_period < attr->sched_deadline)
		return false;
	if (attr->sched_deadline < attr->sched_runtime)
		return false;
	return true;
}

void __setparam_dl(struct task_struct *p, const struct sched_attr *attr)
{
	struct sched_dl_entity *dl_se = &p->dl;

	dl_se->dl_runtime = attr->sched_runtime;
	dl_se->dl_deadline = attr->sched_deadline;
	dl_se->dl_period = attr->sched_period ? attr->sched_period : dl_se->dl_deadline;
	dl_se->flags = (unsigned int)(attr->sched_flags & (SCHED_FLAG_RECLAIM |
							   SCHED_FLAG_DL_OVERRUN |
							   SCHED_FLAG_SUGOV));
	dl_se->dl_bw = to_ratio(dl_se->dl_period, dl_se->dl_runtime);
	dl_se->dl_density = to_ratio(dl_se->dl_deadline, dl_se->dl_runtime);
}

void __getparam_dl(struct task_struct *p, struct sched_attr *attr)
{
	const struct sched_dl_entity *dl_se = &p->dl;
	const u64 kept = SCHED_FLAG_RECLAIM | SCHED_FLAG_DL_OVERRUN | SCHED_FLAG_SUGOV;

	attr->sched_priority = p->rt_priority;
	attr->sched_runtime = dl_se->dl_runtime;
	attr->sched_deadline = dl_se->dl_deadline;
	attr->sched_period = dl_se->dl_period;
	attr->sched_flags = (attr->sched_flags & ~kept) | dl_se->flags;
}

void __dl_clear_params(struct task_struct *p)
{
	struct sched_dl_entity *dl_se = &p->dl;

	dl_se->dl_runtime = 0;
	dl_se->dl_deadline = 0;
	dl_se->dl_period = 0;
	dl_se->flags = 0;
	dl_se->dl_bw = 0;
	dl_se->dl_density = 0;
	dl_se->dl_throttled = 0;
	dl_se->dl_yielded = 0;
	dl_se->dl_non_contending = 0;
	dl_se->dl_overrun = 0;
	dl_se->pi_se = dl_se;
}

bool dl_param_changed(struct task_struct *p, const struct sched_attr *attr)
{
	const struct sched_dl_entity *dl_se = &p->dl;
	const u64 kept = SCHED_FLAG_RECLAIM | SCHED_FLAG_DL_OVERRUN | SCHED_FLAG_SUGOV;

	return dl_se->dl_runtime != attr->sched_runtime ||
	       dl_se->dl_deadline != attr->sched_deadline ||
	       dl_se->dl_period != attr->sched_period ||
	       dl_se->flags != (attr->sched_flags & kept);
}

/* Whether continuing dl_se's instance at time t would use more than the
 * bandwidth pi_se reserves: runtime / (deadline - t) > dl_runtime /
 * dl_deadline, compared as products in units of 1024 ns. */
bool dl_entity_overflow(const struct sched_dl_entity *dl_se, const struct sched_dl_entity *pi_se,
			u64 t)
{
	u64 left = (pi_se->dl_deadline >> DL_SCALE) * (u64)(dl_se->runtime >> DL_SCALE);
	u64 right = ((dl_se->deadline - t) >> DL_SCALE) * (pi_se->dl_runtime >> DL_SCALE);

	return dl_time_before(right, left);
}

/* Gives dl_se a new budget from pi_se's parameters at time now: an
 * overrun is paid back period by period; a deadline still behind now
 * after that restarts the instance.  Returns true when it had to
 * restart. */
bool __replenish_dl_entity(struct sched_dl_entity *dl_se, const struct sched_dl_entity *pi_se,
			   u64 now)
{
	bool lagged = false;

	BUG_ON(pi_se->dl_runtime == 0);

	/* A fair task boosted by a deadline donor starts an instance. */
	if (dl_se->dl_deadline == 0) {
		dl_se->deadline = now + pi_se->dl_deadline;
		dl_se->runtime = (s64)pi_se->dl_runtime;
	}
	if (dl_se->dl_yielded && dl_se->runtime > 0)
		dl_se->runtime = 0;
	while (dl_se->runtime <= 0) {
		dl_se->deadline += pi_se->dl_period;
		dl_se->runtime += (s64)pi_se->dl_runtime;
	}
	if (dl_time_before(dl_se->deadline, now)) {
		lagged = true;
		dl_se->deadline = now + pi_se->dl_deadline;
		dl_se->runtime = (s64)pi_se->dl_runtime;
	}
	dl_se->dl_yielded = 0;
	dl_se->dl_throttled = 0;
	return lagged;
}

/* Time from now until dl_se's zero-lag instant: when its remaining
 * runtime, consumed at the reserved rate, would end exactly at its
 * deadline (negative when passed).  runtime x dl_period may pass 64
 * bits for long periods: the product is taken in 128. */
s64 dl_zerolag_time(const struct sched_dl_entity *dl_se, u64 now)
{
	s64 lag = mul_div_s64(dl_se->runtime, dl_se->dl_period, dl_se->dl_runtime);

	return (s64)(dl_se->deadline - (u64)lag - now);
}

/* Whether admitting new_bw in place of old_bw overflows dl_b's limit on
 * cpus active processors. */
bool __dl_overflow(struct dl_bw *dl_b, int cpus, u64 old_bw, u64 new_bw)
{
	return dl_b->bw != RUNTIME_INF && dl_b->bw * (u64)cpus < dl_b->total_bw - old_bw + new_bw;
}

void init_dl_bandwidth(struct dl_bandwidth *dl_b, u64 period, u64 runtime)
{
	raw_spin_lock_init(&dl_b->dl_runtime_lock);
	dl_b->dl_period = period;
	dl_b->dl_runtime = runtime;
}

void init_dl_bw(struct dl_bw *dl_b)
{
	raw_spin_lock_init(&dl_b->lock);
	raw_spin_lock(&def_dl_bandwidth.dl_runtime_lock);
	if (global_rt_runtime() == RUNTIME_INF)
		dl_b->bw = RUNTIME_INF;
	else
		dl_b->bw = to_ratio(global_rt_period(), global_rt_runtime());
	raw_spin_unlock(&def_dl_bandwidth.dl_runtime_lock);
	dl_b->total_bw = 0;
}

/* The processor's share of the global limit for reclaiming: bw_ratio is
 * the inverse of the limit in 1.0 = 2^8, extra_bw the limit itself. */
void init_dl_rq_bw_ratio(struct dl_rq *dl_rq)
{
	if (global_rt_runtime() == RUNTIME_INF) {
		dl_rq->bw_ratio = 1 << RATIO_SHIFT;
		dl_rq->extra_bw = 1 << BW_SHIFT;
		return;
	}
	dl_rq->bw_ratio = to_ratio(global_rt_runtime(), global_rt_period()) >>
			  (BW_SHIFT - RATIO_SHIFT);
	dl_rq->extra_bw = to_ratio(global_rt_period(), global_rt_runtime());
}

} /* extern "C" */
