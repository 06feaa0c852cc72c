/* Per-entity load tracking: accumulating and decaying the runnable and
 * running sums of fair entities and queues and of the real-time and
 * deadline activity of a run queue, and deriving their averages.
 *
 * Every record is updated under its run queue's lock (an entity's record
 * also under its task's pi_lock when the task is on no run queue).  The
 * time passed in is the clock of the record's queue; it only ever
 * advances last_update_time in whole 1024 ns units, so the rest of a
 * unit is counted at the next update.  Decays use a 32-entry table and
 * shifts; the averages divide only when a period boundary was crossed. */
#include "sched.h"
#include "pelt.h"

extern "C" {

/* 2^32 * y^n, truncated, for y^32 = 1/2. */
const u32 runnable_avg_yN_inv[LOAD_AVG_PERIOD] = {
	0xffffffff, 0xfa83b2da, 0xf5257d14, 0xefe4b99a, 0xeac0c6e6, 0xe5b906e6, 0xe0ccdeeb,
	0xdbfbb796, 0xd744fcc9, 0xd2a81d91, 0xce248c14, 0xc9b9bd85, 0xc5672a10, 0xc12c4cc9,
	0xbd08a39e, 0xb8fbaf46, 0xb504f333, 0xb123f581, 0xad583ee9, 0xa9a15ab4, 0xa5fed6a9,
	0xa2704302, 0x9ef5325f, 0x9b8d39b9, 0x9837f050, 0x94f4efa8, 0x91c3d373, 0x8ea4398a,
	0x8b95c1e3, 0x88980e80, 0x85aac367, 0x82cd8698,
};

/* val * y^n: whole half-lives by shifting, the rest from the table. */
u64 decay_load(u64 val, u64 n)
{
	unsigned int local_n;

	if (unlikely(n > LOAD_AVG_MAX_N))
		return 0;

	local_n = (unsigned int)n;
	if (unlikely(local_n >= LOAD_AVG_PERIOD)) {
		val >>= local_n / LOAD_AVG_PERIOD;
		local_n %= LOAD_AVG_PERIOD;
	}
	return mul_u64_u32_shr(val, runnable_avg_yN_inv[local_n], 32);
}

/* The contribution of an interval that crossed periods boundaries: d1,
 * the rest of the oldest period, decayed over all of them; the whole
 * periods between, as the tail of the geometric series; and d3, the part
 * of the current period. */
u32 __accumulate_pelt_segments(u64 periods, u32 d1, u32 d3)
{
	u32 c1, c2, c3 = d3;

	c1 = (u32)decay_load((u64)d1, periods);
	c2 = (u32)(LOAD_AVG_MAX - decay_load(LOAD_AVG_MAX, periods) - 1024);
	return c1 + c2 + c3;
}

} /* extern "C" */

/* Adds the time since last_update_time to the sums: weighted by load and
 * runnable, and by the full capacity when running.  Returns whether a
 * period boundary was crossed.  load 0 (the entity was not queued) counts
 * neither runnable nor running time. */
static int ___update_load_sum(u64 now, struct sched_avg *sa, unsigned long load,
			      unsigned long runnable, int running)
{
	u64 delta, periods;
	u32 contrib;

	delta = now - sa->last_update_time;
	/* The clock of a queue that moved between CPUs can lag. */
	if ((s64)delta < 0) {
		sa->last_update_time = now;
		return 0;
	}

	delta >>= 10;
	if (!delta)
		return 0;
	sa->last_update_time += delta << 10;

	if (!load)
		runnable = running = 0;

	contrib = (u32)delta;
	delta += sa->period_contrib;
	periods = delta / 1024;
	if (periods) {
		sa->load_sum = decay_load(sa->load_sum, periods);
		sa->runnable_load_sum = decay_load(sa->runnable_load_sum, periods);
		sa->util_sum = (u32)decay_load((u64)sa->util_sum, periods);
		delta %= 1024;
		contrib = __accumulate_pelt_segments(periods, 1024 - sa->period_contrib, (u32)delta);
	}
	sa->period_contrib = (u32)delta;

	if (load)
		sa->load_sum += load * contrib;
	if (runnable)
		sa->runnable_load_sum += runnable * contrib;
	if (running)
		sa->util_sum += contrib << SCHED_CAPACITY_SHIFT;

	return periods != 0;
}

/* The averages of the sums, load and runnable being the weights not
 * already inside them. */
static void ___update_load_avg(struct sched_avg *sa, unsigned long load, unsigned long runnable)
{
	u32 divider = pelt_divider(sa);

	sa->load_avg = load * sa->load_sum / divider;
	sa->runnable_load_avg = runnable * sa->runnable_load_sum / divider;
	WRITE_ONCE(sa->util_avg, (unsigned long)(sa->util_sum / divider));
}

static inline unsigned long se_weight(const struct sched_entity *se)
{
	return scale_load_down(se->load.weight);
}

static inline unsigned long se_runnable(const struct sched_entity *se)
{
	return scale_load_down(se->runnable_weight);
}

/* The utilisation moved since the task was enqueued: its estimate is to
 * be refreshed when it next sleeps. */
static inline void cfs_se_util_change(struct sched_avg *avg)
{
	unsigned int enqueued;

	if (!sched_feat(UTIL_EST))
		return;
	enqueued = avg->util_est.enqueued;
	if (!(enqueued & UTIL_AVG_UNCHANGED))
		return;
	WRITE_ONCE(avg->util_est.enqueued, enqueued & ~UTIL_AVG_UNCHANGED);
}

extern "C" {

/* An entity on no queue only decays. */
int __update_load_avg_blocked_se(u64 now, int cpu, struct sched_entity *se)
{
	if (se->my_q == nullptr)
		se->runnable_weight = se->load.weight;

	if (___update_load_sum(now, &se->avg, 0, 0, 0)) {
		___update_load_avg(&se->avg, se_weight(se), se_runnable(se));
		return 1;
	}
	return 0;
}

int __update_load_avg_se(u64 now, int cpu, struct cfs_rq *cfs_rq, struct sched_entity *se)
{
	if (se->my_q == nullptr)
		se->runnable_weight = se->load.weight;

	if (___update_load_sum(now, &se->avg, !!se->on_rq, !!se->on_rq, cfs_rq->curr == se)) {
		___update_load_avg(&se->avg, se_weight(se), se_runnable(se));
		cfs_se_util_change(&se->avg);
		return 1;
	}
	return 0;
}

/* A queue's sums already carry its entities' weights. */
int __update_load_avg_cfs_rq(u64 now, int cpu, struct cfs_rq *cfs_rq)
{
	if (___update_load_sum(now, &cfs_rq->avg, scale_load_down(cfs_rq->load.weight),
			       scale_load_down(cfs_rq->runnable_weight), cfs_rq->curr != nullptr)) {
		___update_load_avg(&cfs_rq->avg, 1, 1);
		return 1;
	}
	return 0;
}

/* The real-time and deadline activity of a run queue: runnable and
 * running both mean that a task of the class is running. */
int update_rt_rq_load_avg(u64 now, struct rq *rq, int running)
{
	if (___update_load_sum(now, &rq->avg_rt, (unsigned long)running, (unsigned long)running,
			       running)) {
		___update_load_avg(&rq->avg_rt, 1, 1);
		return 1;
	}
	return 0;
}

int update_dl_rq_load_avg(u64 now, struct rq *rq, int running)
{
	if (___update_load_sum(now, &rq->avg_dl, (unsigned long)running, (unsigned long)running,
			       running)) {
		___update_load_avg(&rq->avg_dl, 1, 1);
		return 1;
	}
	return 0;
}

} /* extern "C" */
