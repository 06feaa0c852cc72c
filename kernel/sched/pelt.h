/* Per-entity load tracking: the sum-and-decay arithmetic shared by fair
 * entities, fair queues and the real-time and deadline signals of a run
 * queue (pelt.cc).
 *
 * Time is counted in units of 1024 ns, and a period is 1024 units (about
 * 1 ms).  A sum is multiplied by y once per period, with y^32 = 1/2, so
 * the contribution of a period 32 periods ago counts half.  A sum that
 * has run for ever approaches LOAD_AVG_MAX; an average is a sum divided
 * by the largest value the sum can have reached at this point of the
 * current period, 46718 + period_contrib. */
#ifndef _KERNEL_SCHED_PELT_H
#define _KERNEL_SCHED_PELT_H

#include <tarel/sched.h>

struct cfs_rq;
struct rq;

#define LOAD_AVG_PERIOD 32
#define LOAD_AVG_MAX 47742
/* Past 63 half-lives every sum has decayed to 0. */
#define LOAD_AVG_MAX_N (LOAD_AVG_PERIOD * 63)

/* Capacity and utilisation scale: 1024 is one whole CPU. */
#define SCHED_CAPACITY_SHIFT 10
#define SCHED_CAPACITY_SCALE (1L << SCHED_CAPACITY_SHIFT)

/* Bit 0 of util_est.enqueued: the task's utilisation has not changed
 * since it was enqueued. */
#define UTIL_AVG_UNCHANGED 0x1

/* The largest sum reachable at the current point of the period. */
static inline u32 pelt_divider(const struct sched_avg *sa)
{
	return LOAD_AVG_MAX - 1024 + sa->period_contrib;
}

/* A weight with its 10 fraction bits dropped; a non-zero weight never
 * drops below 2. */
static inline unsigned long scale_load_down(unsigned long w)
{
	unsigned long s = w >> 10;

	if (w && s < 2)
		s = 2;
	return s;
}

/* (a * b) >> shift with the full 96-bit product. */
static inline u64 mul_u64_u32_shr(u64 a, u32 b, unsigned int shift)
{
	return (u64)(((unsigned __int128)a * b) >> shift);
}

extern "C" {
/* y^n in 32-bit fixed point, n = 0..31 (entry 0 clamped to all ones). */
extern const u32 runnable_avg_yN_inv[LOAD_AVG_PERIOD];

u64 decay_load(u64 val, u64 n);
u32 __accumulate_pelt_segments(u64 periods, u32 d1, u32 d3);

/* Bring one record up to now; each returns 1 when a period boundary was
 * crossed and the averages were recomputed, else 0. */
int __update_load_avg_blocked_se(u64 now, int cpu, struct sched_entity *se);
int __update_load_avg_se(u64 now, int cpu, struct cfs_rq *cfs_rq, struct sched_entity *se);
int __update_load_avg_cfs_rq(u64 now, int cpu, struct cfs_rq *cfs_rq);
int update_rt_rq_load_avg(u64 now, struct rq *rq, int running);
int update_dl_rq_load_avg(u64 now, struct rq *rq, int running);
}

#endif
