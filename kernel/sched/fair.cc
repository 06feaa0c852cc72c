/* The fair class: tasks of the normal, batch and idle policies.
 *
 * Every CPU has a root fair queue (rq->cfs); a task group has one more
 * queue per CPU, represented in its parent's queue by a group entity.
 * A queue orders its entities by virtual runtime: run time scaled by
 * nice-0 weight / own weight, so a heavier entity's virtual clock runs
 * slower.  The leftmost entity runs next, unless a buddy hint (next,
 * last, skip) points elsewhere within the wake-up granularity.  Each
 * queue's min_vruntime only grows; an entity that leaves a queue other
 * than by sleeping carries its vruntime relative to that minimum, and
 * the queue it joins adds its own back.  Virtual runtimes wrap (a queue
 * starts 2^20 below the wrap), so they are only ever compared by the
 * sign of their difference.
 *
 * Load tracking (pelt.cc for the arithmetic) keeps decaying runnable and
 * running averages of every entity and queue; group entities take their
 * weight from their group's share of the group's total load.
 *
 * Locking: everything here runs with the owning run queue's raw lock
 * held and interrupts off, except wake-up placement (p->pi_lock only,
 * reading other CPUs' fields racily), the removal record of a queue
 * (its own raw lock) and a group's load_avg (atomic). */
#include <tarel/cpuidle.h>
#include <tarel/errno.h>
#include <tarel/jiffies.h>
#include <tarel/ktime.h>
#include <tarel/kernel.h>
#include <tarel/log2.h>
#include <tarel/mutex.h>
#include <tarel/rculist.h>
#include <tarel/string.h>
#include <tarel/sysctl.h>
#include <asm/topology.h>

#include "fair.h"
#include "pelt.h"

extern "C" {

unsigned int sysctl_sched_latency = 6000000U;
unsigned int normalized_sysctl_sched_latency = 6000000U;
unsigned int sysctl_sched_min_granularity = 750000U;
unsigned int normalized_sysctl_sched_min_granularity = 750000U;
unsigned int sysctl_sched_wakeup_granularity = 1000000U;
unsigned int normalized_sysctl_sched_wakeup_granularity = 1000000U;
/* sysctl_sched_latency / sysctl_sched_min_granularity, rounded up: up to
 * this many entities share one latency period. */
unsigned int sched_nr_latency = 8;
unsigned int sysctl_sched_tunable_scaling = SCHED_TUNABLESCALING_LOG;
unsigned int sysctl_sched_child_runs_first;
unsigned int sysctl_sched_migration_cost = 500000U;
unsigned int sysctl_sched_nr_migrate = 8;
/* A CPU fits a task while capacity * 1024 >= utilisation * 1280. */
unsigned int capacity_margin = 1280;

} /* extern "C" */

#define WMULT_CONST (~0U)
#define WMULT_SHIFT 32

/*
 * Small helpers.
 */

static inline struct rq *rq_of(struct cfs_rq *cfs_rq)
{
	return cfs_rq->rq;
}

static inline bool entity_is_task(const struct sched_entity *se)
{
	return !se->my_q;
}

static inline struct cfs_rq *task_cfs_rq(struct task_struct *p)
{
	return p->se.cfs_rq;
}

static inline struct cfs_rq *cfs_rq_of(struct sched_entity *se)
{
	return se->cfs_rq;
}

static inline struct cfs_rq *group_cfs_rq(struct sched_entity *grp)
{
	return grp->my_q;
}

static inline struct sched_entity *parent_entity(struct sched_entity *se)
{
	return se->parent;
}

/* The entity and each group entity above it. */
#define for_each_sched_entity(se) for (; se; se = se->parent)

/* The listed queues of rq, children before parents; the current one may
 * be removed. */
#define for_each_leaf_cfs_rq_safe(rq, cfs_rq, pos)                               \
	list_for_each_entry_safe(cfs_rq, pos, &(rq)->leaf_cfs_rq_list, leaf_cfs_rq_list)

/* The queue both entities are on, or none. */
static inline struct cfs_rq *is_same_group(struct sched_entity *se, struct sched_entity *pse)
{
	if (se->cfs_rq == pse->cfs_rq)
		return se->cfs_rq;
	return nullptr;
}

static inline unsigned long se_weight(const struct sched_entity *se)
{
	return scale_load_down(se->load.weight);
}

static inline unsigned long se_runnable(const struct sched_entity *se)
{
	return scale_load_down(se->runnable_weight);
}

template <typename T> static inline void swap(T &a, T &b)
{
	T t = a;

	a = b;
	b = t;
}

static inline long abs_long(long v)
{
	return v < 0 ? -v : v;
}

/* *ptr -= val, stopping at 0. */
template <typename T> static inline void sub_positive(T *ptr, u64 val)
{
	T v = READ_ONCE(*ptr);

	WRITE_ONCE(*ptr, (u64)v > val ? (T)((u64)v - val) : (T)0);
}

/* *ptr += val for a signed val, stopping at 0. */
template <typename T> static inline void add_positive(T *ptr, s64 val)
{
	T v = READ_ONCE(*ptr);

	if (val < 0 && (u64)(-val) > (u64)v)
		WRITE_ONCE(*ptr, (T)0);
	else
		WRITE_ONCE(*ptr, (T)((u64)v + (u64)val));
}

static inline u64 max_vruntime(u64 max, u64 vruntime)
{
	if ((s64)(vruntime - max) > 0)
		max = vruntime;
	return max;
}

static inline u64 min_vruntime(u64 min, u64 vruntime)
{
	if ((s64)(vruntime - min) < 0)
		min = vruntime;
	return min;
}

static inline bool entity_before(const struct sched_entity *a, const struct sched_entity *b)
{
	return (s64)(a->vruntime - b->vruntime) < 0;
}

static inline void update_load_add(struct load_weight *lw, unsigned long inc)
{
	lw->weight += inc;
	lw->inv_weight = 0;
}

static inline void update_load_sub(struct load_weight *lw, unsigned long dec)
{
	lw->weight -= dec;
	lw->inv_weight = 0;
}

static inline void update_load_set(struct load_weight *lw, unsigned long w)
{
	lw->weight = w;
	lw->inv_weight = 0;
}

static inline unsigned long capacity_of(int cpu)
{
	return cpu_rq(cpu)->cpu_capacity;
}

static inline unsigned long capacity_orig_of(int cpu)
{
	return cpu_rq(cpu)->cpu_capacity_orig;
}

/*
 * Temporary stand-ins, each replaced by the subsystem that owns it.
 */

/* Temporary: bandwidth control comes later; no group is ever limited,
 * so no queue is throttled and no run time is charged. */
static inline bool cfs_bandwidth_used(void)
{
	return false;
}

static inline int cfs_rq_throttled(struct cfs_rq *cfs_rq)
{
	return cfs_bandwidth_used() && cfs_rq->throttled;
}

static inline int throttled_hierarchy(struct cfs_rq *cfs_rq)
{
	return cfs_bandwidth_used() && cfs_rq->throttle_count;
}

static void __account_cfs_rq_runtime(struct cfs_rq *cfs_rq, u64 delta_exec)
{
}

static void check_enqueue_throttle(struct cfs_rq *cfs_rq)
{
}

static void return_cfs_rq_runtime(struct cfs_rq *cfs_rq)
{
}

static bool check_cfs_rq_runtime(struct cfs_rq *cfs_rq)
{
	return false;
}

extern "C" void init_cfs_bandwidth(struct cfs_bandwidth *cfs_b)
{
}

static inline void account_cfs_rq_runtime(struct cfs_rq *cfs_rq, u64 delta_exec)
{
	if (!cfs_bandwidth_used() || !cfs_rq->runtime_enabled)
		return;
	__account_cfs_rq_runtime(cfs_rq, delta_exec);
}

/* Temporary: automatic NUMA balancing comes later; every task's
 * preferred node stays -1. */
static void task_tick_numa(struct rq *rq, struct task_struct *curr)
{
}

static void update_scan_period(struct task_struct *p, int new_cpu)
{
}

static inline bool numa_balancing_enabled(void)
{
	return false;
}

extern "C" void init_numa_balancing(unsigned long clone_flags, struct task_struct *p)
{
}

/* Temporary: scheduler statistics are switched on with their statistics
 * files; until then the switch stays off and nothing is counted. */
static inline bool schedstat_enabled(void)
{
	return false;
}

static void update_stats_enqueue(struct cfs_rq *cfs_rq, struct sched_entity *se, int flags)
{
}

static void update_stats_dequeue(struct cfs_rq *cfs_rq, struct sched_entity *se, int flags)
{
}

static void update_stats_wait_start(struct cfs_rq *cfs_rq, struct sched_entity *se)
{
}

static void update_stats_wait_end(struct cfs_rq *cfs_rq, struct sched_entity *se)
{
}

/* Temporary: the scheduler's statistics trace points come with the trace
 * event catalogue; none can be enabled yet, so nothing needs saying. */
static void check_schedstat_required(void)
{
}

static inline bool hrtick_timer_active(struct rq *rq)
{
	return hrtimer_active(&rq->hrtick_timer);
}

/*
 * Weights.
 */

static void __update_inv_weight(struct load_weight *lw)
{
	unsigned long w;

	if (likely(lw->inv_weight))
		return;

	w = scale_load_down(lw->weight);
	if (unlikely(w >= WMULT_CONST))
		lw->inv_weight = 1;
	else if (unlikely(!w))
		lw->inv_weight = WMULT_CONST;
	else
		lw->inv_weight = WMULT_CONST / (u32)w;
}

extern "C" {

/* delta_exec * weight / lw->weight, as a multiply by the cached 32-bit
 * inverse and a shift: the factor is kept within 32 bits so that the
 * final product fits 96. */
u64 __calc_delta(u64 delta_exec, unsigned long weight, struct load_weight *lw)
{
	u64 fact = scale_load_down(weight);
	int shift = WMULT_SHIFT;

	__update_inv_weight(lw);

	while (fact >> 32) {
		fact >>= 1;
		shift--;
	}
	fact = (u64)(u32)fact * lw->inv_weight;
	while (fact >> 32) {
		fact >>= 1;
		shift--;
	}
	return mul_u64_u32_shr(delta_exec, (u32)fact, (unsigned int)shift);
}

/* delta in se's virtual time: scaled by nice-0 weight / se's weight. */
u64 calc_delta_fair(u64 delta, struct sched_entity *se)
{
	if (unlikely(se->load.weight != NICE_0_LOAD))
		delta = __calc_delta(delta, NICE_0_LOAD, &se->load);
	return delta;
}

/*
 * Latency tunables.
 */

/* The CPU-count factor of the latency tunables: 1, the number of CPUs
 * (at most 8), or 1 + log2 of it. */
unsigned int get_update_sysctl_factor(void)
{
	unsigned int cpus = min_t(unsigned int, num_online_cpus(), 8U);
	unsigned int factor;

	switch (sysctl_sched_tunable_scaling) {
	case SCHED_TUNABLESCALING_NONE:
		factor = 1;
		break;
	case SCHED_TUNABLESCALING_LINEAR:
		factor = cpus;
		break;
	case SCHED_TUNABLESCALING_LOG:
	default:
		factor = 1 + (unsigned int)ilog2(cpus);
		break;
	}
	return factor;
}

void update_sysctl(void)
{
	unsigned int factor = get_update_sysctl_factor();

	sysctl_sched_min_granularity = factor * normalized_sysctl_sched_min_granularity;
	sysctl_sched_latency = factor * normalized_sysctl_sched_latency;
	sysctl_sched_wakeup_granularity = factor * normalized_sysctl_sched_wakeup_granularity;
}

void sched_init_granularity(void)
{
	update_sysctl();
}

/* A write of a latency tunable takes effect at once; the normalized
 * values follow, so that the next CPU-count change rescales from it. */
int sched_proc_update_handler(struct ctl_table *table, int write, void __user *buffer,
			      size_t *lenp, loff_t *ppos)
{
	int ret = proc_dointvec_minmax(table, write, buffer, lenp, ppos);
	unsigned int factor = get_update_sysctl_factor();

	if (ret || !write)
		return ret;

	sched_nr_latency = DIV_ROUND_UP(sysctl_sched_latency, sysctl_sched_min_granularity);
	normalized_sysctl_sched_min_granularity = sysctl_sched_min_granularity / factor;
	normalized_sysctl_sched_latency = sysctl_sched_latency / factor;
	normalized_sysctl_sched_wakeup_granularity = sysctl_sched_wakeup_granularity / factor;
	return 0;
}

/*
 * The timeline.
 */

struct task_struct *task_of(struct sched_entity *se)
{
	SCHED_WARN_ON(!entity_is_task(se));
	return container_of(se, struct task_struct, se);
}

/* Equal virtual runtimes go right: entities that tie run in the order
 * they were queued. */
void __enqueue_entity(struct cfs_rq *cfs_rq, struct sched_entity *se)
{
	struct rb_node **link = &cfs_rq->tasks_timeline.rb_root.rb_node;
	struct rb_node *parent = nullptr;
	bool leftmost = true;

	while (*link) {
		struct sched_entity *entry;

		parent = *link;
		entry = rb_entry(parent, struct sched_entity, run_node);
		if (entity_before(se, entry)) {
			link = &parent->rb_left;
		} else {
			link = &parent->rb_right;
			leftmost = false;
		}
	}
	rb_link_node(&se->run_node, parent, link);
	rb_insert_color_cached(&se->run_node, &cfs_rq->tasks_timeline, leftmost);
}

} /* extern "C" */

static void __dequeue_entity(struct cfs_rq *cfs_rq, struct sched_entity *se)
{
	rb_erase_cached(&se->run_node, &cfs_rq->tasks_timeline);
}

extern "C" {

struct sched_entity *__pick_first_entity(struct cfs_rq *cfs_rq)
{
	struct rb_node *left = rb_first_cached(&cfs_rq->tasks_timeline);

	if (!left)
		return nullptr;
	return rb_entry(left, struct sched_entity, run_node);
}

struct sched_entity *__pick_last_entity(struct cfs_rq *cfs_rq)
{
	struct rb_node *last = rb_last(&cfs_rq->tasks_timeline.rb_root);

	if (!last)
		return nullptr;
	return rb_entry(last, struct sched_entity, run_node);
}

} /* extern "C" */

static struct sched_entity *__pick_next_entity(struct sched_entity *se)
{
	struct rb_node *next = rb_next(&se->run_node);

	if (!next)
		return nullptr;
	return rb_entry(next, struct sched_entity, run_node);
}

extern "C" {

/* min_vruntime follows the smallest of the running and the leftmost
 * entity's vruntime, but never moves back. */
void update_min_vruntime(struct cfs_rq *cfs_rq)
{
	struct sched_entity *curr = cfs_rq->curr;
	struct rb_node *leftmost = rb_first_cached(&cfs_rq->tasks_timeline);
	u64 vruntime = cfs_rq->min_vruntime;

	if (curr) {
		if (curr->on_rq)
			vruntime = curr->vruntime;
		else
			curr = nullptr;
	}

	if (leftmost) {
		struct sched_entity *se = rb_entry(leftmost, struct sched_entity, run_node);

		if (!curr)
			vruntime = se->vruntime;
		else
			vruntime = min_vruntime(vruntime, se->vruntime);
	}

	cfs_rq->min_vruntime = max_vruntime(cfs_rq->min_vruntime, vruntime);
}

/*
 * Periods and slices.
 */

/* The time in which every runnable entity should run once: the latency
 * target, stretched to the minimum granularity per entity when more than
 * sched_nr_latency share it. */
u64 __sched_period(unsigned long nr_running)
{
	if (unlikely(nr_running > sched_nr_latency))
		return nr_running * sysctl_sched_min_granularity;
	return sysctl_sched_latency;
}

/* se's share of the period by weight, at every level of its hierarchy,
 * in real nanoseconds; an entity not yet queued counts as if it were. */
u64 sched_slice(struct cfs_rq *cfs_rq, struct sched_entity *se)
{
	u64 slice = __sched_period(cfs_rq->nr_running + !se->on_rq);

	for_each_sched_entity(se) {
		struct load_weight *load;
		struct load_weight lw;

		cfs_rq = cfs_rq_of(se);
		load = &cfs_rq->load;
		if (unlikely(!se->on_rq)) {
			lw = cfs_rq->load;
			update_load_add(&lw, se->load.weight);
			load = &lw;
		}
		slice = __calc_delta(slice, se->load.weight, load);
	}
	return slice;
}

u64 sched_vslice(struct cfs_rq *cfs_rq, struct sched_entity *se)
{
	return calc_delta_fair(sched_slice(cfs_rq, se), se);
}

/*
 * Run-time accounting.
 */

/* Charges the running entity for the time since it was last charged. */
void update_curr(struct cfs_rq *cfs_rq)
{
	struct sched_entity *curr = cfs_rq->curr;
	u64 now = rq_clock_task(rq_of(cfs_rq));
	u64 delta_exec;

	if (unlikely(!curr))
		return;

	delta_exec = now - curr->exec_start;
	if (unlikely((s64)delta_exec <= 0))
		return;

	curr->exec_start = now;
	curr->sum_exec_runtime += delta_exec;
	curr->vruntime += calc_delta_fair(delta_exec, curr);
	update_min_vruntime(cfs_rq);

	if (entity_is_task(curr)) {
		struct task_struct *curtask = task_of(curr);

		cpuacct_charge(curtask, delta_exec);
		account_group_exec_runtime(curtask, delta_exec);
	}

	account_cfs_rq_runtime(cfs_rq, delta_exec);
}

} /* extern "C" */

static void update_curr_fair(struct rq *rq)
{
	update_curr(cfs_rq_of(&rq->curr->se));
}

/*
 * Placement.
 */

extern "C" {

/* A new entity starts one virtual slice behind the queue (forking gains
 * no time); a waking one gets up to half a latency of credit, but never
 * moves back from where it stood, unless it slept so long that where it
 * stood means nothing any more. */
void place_entity(struct cfs_rq *cfs_rq, struct sched_entity *se, int initial)
{
	u64 vruntime = cfs_rq->min_vruntime;
	u64 sleep_time;

	if (initial && sched_feat(START_DEBIT))
		vruntime += sched_vslice(cfs_rq, se);

	if (!initial) {
		unsigned long thresh = sysctl_sched_latency;

		if (sched_feat(GENTLE_FAIR_SLEEPERS))
			thresh >>= 1;
		vruntime -= thresh;
	}

	sleep_time = rq_clock_task(rq_of(cfs_rq)) - se->exec_start;
	if (se->exec_start != 0 && (s64)sleep_time > 0 && sleep_time > SCHED_LONG_SLEEPER_NS)
		se->vruntime = vruntime;
	else
		se->vruntime = max_vruntime(se->vruntime, vruntime);
}

} /* extern "C" */

/* More than three latencies between an entity and the queue's minimum
 * (counted only with statistics on). */
static void check_spread(struct cfs_rq *cfs_rq, struct sched_entity *se)
{
	s64 d = (s64)(se->vruntime - cfs_rq->min_vruntime);

	if (!schedstat_enabled())
		return;
	if (d < 0)
		d = -d;
	if (d > 3 * (s64)sysctl_sched_latency)
		cfs_rq->nr_spread_over++;
}

/*
 * Weight accounting on enqueue and dequeue.
 */

static inline int task_node(const struct task_struct *p)
{
	return cpu_to_node((int)task_cpu(p));
}

static void account_numa_enqueue(struct rq *rq, struct task_struct *p)
{
	rq->nr_numa_running += (p->numa_preferred_nid != -1);
	rq->nr_preferred_running += (p->numa_preferred_nid == task_node(p));
}

static void account_numa_dequeue(struct rq *rq, struct task_struct *p)
{
	rq->nr_numa_running -= (p->numa_preferred_nid != -1);
	rq->nr_preferred_running -= (p->numa_preferred_nid == task_node(p));
}

static void account_entity_enqueue(struct cfs_rq *cfs_rq, struct sched_entity *se)
{
	update_load_add(&cfs_rq->load, se->load.weight);
	if (!parent_entity(se))
		update_load_add(&rq_of(cfs_rq)->load, se->load.weight);
	if (entity_is_task(se)) {
		struct rq *rq = rq_of(cfs_rq);

		account_numa_enqueue(rq, task_of(se));
		list_add(&se->group_node, &rq->cfs_tasks);
	}
	cfs_rq->nr_running++;
}

static void account_entity_dequeue(struct cfs_rq *cfs_rq, struct sched_entity *se)
{
	update_load_sub(&cfs_rq->load, se->load.weight);
	if (!parent_entity(se))
		update_load_sub(&rq_of(cfs_rq)->load, se->load.weight);
	if (entity_is_task(se)) {
		account_numa_dequeue(rq_of(cfs_rq), task_of(se));
		list_del_init(&se->group_node);
	}
	cfs_rq->nr_running--;
}

static inline void enqueue_runnable_load_avg(struct cfs_rq *cfs_rq, struct sched_entity *se)
{
	cfs_rq->runnable_weight += se->runnable_weight;
	cfs_rq->avg.runnable_load_avg += se->avg.runnable_load_avg;
	cfs_rq->avg.runnable_load_sum += se_runnable(se) * se->avg.runnable_load_sum;
}

static inline void dequeue_runnable_load_avg(struct cfs_rq *cfs_rq, struct sched_entity *se)
{
	cfs_rq->runnable_weight -= se->runnable_weight;
	sub_positive(&cfs_rq->avg.runnable_load_avg, se->avg.runnable_load_avg);
	sub_positive(&cfs_rq->avg.runnable_load_sum, se_runnable(se) * se->avg.runnable_load_sum);
}

static inline void enqueue_load_avg(struct cfs_rq *cfs_rq, struct sched_entity *se)
{
	cfs_rq->avg.load_avg += se->avg.load_avg;
	cfs_rq->avg.load_sum += se_weight(se) * se->avg.load_sum;
}

static inline void dequeue_load_avg(struct cfs_rq *cfs_rq, struct sched_entity *se)
{
	sub_positive(&cfs_rq->avg.load_avg, se->avg.load_avg);
	sub_positive(&cfs_rq->avg.load_sum, se_weight(se) * se->avg.load_sum);
}

/*
 * Load tracking.
 */

extern "C" {

/* The task clock of the queue's CPU, less the time the queue spent
 * throttled (and frozen while it is). */
u64 cfs_rq_clock_task(struct cfs_rq *cfs_rq)
{
	if (unlikely(cfs_rq->throttle_count))
		return cfs_rq->throttled_clock_task - cfs_rq->throttled_clock_task_time;
	return rq_clock_task(rq_of(cfs_rq)) - cfs_rq->throttled_clock_task_time;
}

} /* extern "C" */

/* Only the CPU's root queue decides its frequency. */
static inline void cfs_rq_util_change(struct cfs_rq *cfs_rq, int flags)
{
	struct rq *rq = rq_of(cfs_rq);

	if (&rq->cfs == cfs_rq)
		cpufreq_update_util(rq, (unsigned int)flags);
}

static inline void add_tg_cfs_propagate(struct cfs_rq *cfs_rq, long runnable_sum)
{
	cfs_rq->propagate = 1;
	cfs_rq->prop_runnable_sum += runnable_sum;
}

extern "C" {

/* Publishes the queue's share of its group's load when it moved by more
 * than 1/64, so the shared atomic is not written on every small change. */
void update_tg_load_avg(struct cfs_rq *cfs_rq, int force)
{
	long delta = (long)(cfs_rq->avg.load_avg - cfs_rq->tg_load_avg_contrib);

	if (cfs_rq->tg == &root_task_group)
		return;

	if (force || abs_long(delta) > (long)(cfs_rq->tg_load_avg_contrib / 64)) {
		atomic_long_add(delta, &cfs_rq->tg->load_avg);
		cfs_rq->tg_load_avg_contrib = cfs_rq->avg.load_avg;
	}
}

} /* extern "C" */

/* The group entity's utilisation follows its queue's. */
static void update_tg_cfs_util(struct cfs_rq *cfs_rq, struct sched_entity *se,
			       struct cfs_rq *gcfs_rq)
{
	long delta = (long)(gcfs_rq->avg.util_avg - se->avg.util_avg);

	if (!delta)
		return;

	se->avg.util_avg = gcfs_rq->avg.util_avg;
	se->avg.util_sum = (u32)(se->avg.util_avg * LOAD_AVG_MAX);

	add_positive(&cfs_rq->avg.util_avg, delta);
	cfs_rq->avg.util_sum = (u32)(cfs_rq->avg.util_avg * LOAD_AVG_MAX);
}

/* The group entity's runnable sum takes the pending change of its queue:
 * an arrival adds to it (at most a full sum), a departure lowers it to
 * at most what the queue still holds per unit of weight; it never drops
 * below the running time. */
static void update_tg_cfs_runnable(struct cfs_rq *cfs_rq, struct sched_entity *se,
				   struct cfs_rq *gcfs_rq)
{
	s64 runnable_sum = gcfs_rq->prop_runnable_sum;
	s64 running_sum, load_sum, runnable_load_sum, delta_sum;
	long delta_avg;
	unsigned long load_avg, runnable_load_avg;

	if (!runnable_sum)
		return;
	gcfs_rq->prop_runnable_sum = 0;

	if (runnable_sum >= 0) {
		runnable_sum += (s64)se->avg.load_sum;
		runnable_sum = min_t(s64, runnable_sum, LOAD_AVG_MAX);
	} else {
		s64 limit = 0;

		if (scale_load_down(gcfs_rq->load.weight))
			limit = (s64)(gcfs_rq->avg.load_sum / scale_load_down(gcfs_rq->load.weight));
		runnable_sum = min_t(s64, (s64)se->avg.load_sum, limit);
	}

	running_sum = (s64)(se->avg.util_sum >> SCHED_CAPACITY_SHIFT);
	runnable_sum = max_t(s64, runnable_sum, running_sum);

	load_sum = (s64)se_weight(se) * runnable_sum;
	load_avg = (unsigned long)(load_sum / LOAD_AVG_MAX);
	delta_sum = load_sum - (s64)se_weight(se) * (s64)se->avg.load_sum;
	delta_avg = (long)(load_avg - se->avg.load_avg);
	se->avg.load_sum = (u64)runnable_sum;
	se->avg.load_avg = load_avg;
	add_positive(&cfs_rq->avg.load_avg, delta_avg);
	add_positive(&cfs_rq->avg.load_sum, delta_sum);

	runnable_load_sum = (s64)se_runnable(se) * runnable_sum;
	runnable_load_avg = (unsigned long)(runnable_load_sum / LOAD_AVG_MAX);
	delta_sum = runnable_load_sum - (s64)se_weight(se) * (s64)se->avg.runnable_load_sum;
	delta_avg = (long)(runnable_load_avg - se->avg.runnable_load_avg);
	se->avg.runnable_load_sum = (u64)runnable_sum;
	se->avg.runnable_load_avg = runnable_load_avg;
	if (se->on_rq) {
		add_positive(&cfs_rq->avg.runnable_load_avg, delta_avg);
		add_positive(&cfs_rq->avg.runnable_load_sum, delta_sum);
	}
}

/* Pushes a pending change of a group entity's own queue into the entity
 * and the queue above; 1 if there was one. */
static int propagate_entity_load_avg(struct sched_entity *se)
{
	struct cfs_rq *cfs_rq, *gcfs_rq;

	if (entity_is_task(se))
		return 0;

	gcfs_rq = group_cfs_rq(se);
	if (!gcfs_rq->propagate)
		return 0;
	gcfs_rq->propagate = 0;

	cfs_rq = cfs_rq_of(se);
	add_tg_cfs_propagate(cfs_rq, gcfs_rq->prop_runnable_sum);
	update_tg_cfs_util(cfs_rq, se, gcfs_rq);
	update_tg_cfs_runnable(cfs_rq, se, gcfs_rq);
	return 1;
}

/* Folds in the load of entities that left without the run-queue lock,
 * then ages the queue's own sums; 1 if anything changed. */
static int update_cfs_rq_load_avg(u64 now, struct cfs_rq *cfs_rq)
{
	unsigned long removed_load = 0, removed_util = 0, removed_runnable_sum = 0;
	struct sched_avg *sa = &cfs_rq->avg;
	int decayed = 0;

	if (cfs_rq->removed.nr) {
		u32 divider = pelt_divider(sa);

		raw_spin_lock(&cfs_rq->removed.lock);
		swap(cfs_rq->removed.util_avg, removed_util);
		swap(cfs_rq->removed.load_avg, removed_load);
		swap(cfs_rq->removed.runnable_sum, removed_runnable_sum);
		cfs_rq->removed.nr = 0;
		raw_spin_unlock(&cfs_rq->removed.lock);

		sub_positive(&sa->load_avg, removed_load);
		sub_positive(&sa->load_sum, (u64)removed_load * divider);
		sub_positive(&sa->util_avg, removed_util);
		sub_positive(&sa->util_sum, (u64)removed_util * divider);
		add_tg_cfs_propagate(cfs_rq, -(long)removed_runnable_sum);
		decayed = 1;
	}

	decayed |= __update_load_avg_cfs_rq(now, cpu_of(rq_of(cfs_rq)), cfs_rq);

	if (decayed)
		cfs_rq_util_change(cfs_rq, 0);
	return decayed;
}

extern "C" {

/* Brings se's and its queue's averages up to the queue's clock. */
void update_load_avg(struct cfs_rq *cfs_rq, struct sched_entity *se, int flags)
{
	u64 now = cfs_rq_clock_task(cfs_rq);
	int cpu = cpu_of(rq_of(cfs_rq));
	int decayed;

	if (se->avg.last_update_time && !(flags & LOAD_AVG_SKIP_AGE))
		__update_load_avg_se(now, cpu, cfs_rq, se);

	decayed = update_cfs_rq_load_avg(now, cfs_rq);
	decayed |= propagate_entity_load_avg(se);

	if (!se->avg.last_update_time && (flags & LOAD_AVG_ATTACH)) {
		attach_entity_load_avg(cfs_rq, se, SCHED_CPUFREQ_MIGRATION);
		update_tg_load_avg(cfs_rq, 0);
	} else if (decayed && (flags & LOAD_AVG_UPDATE_GROUP)) {
		update_tg_load_avg(cfs_rq, 0);
	}
}

/* Gives se the queue's time base and rebuilds its sums from its averages
 * with the queue's current divider, then adds them to the queue. */
void attach_entity_load_avg(struct cfs_rq *cfs_rq, struct sched_entity *se, int flags)
{
	u32 divider = pelt_divider(&cfs_rq->avg);
	struct rq *rq = rq_of(cfs_rq);

	se->avg.last_update_time = cfs_rq->avg.last_update_time;
	se->avg.period_contrib = cfs_rq->avg.period_contrib;

	se->avg.util_sum = (u32)(se->avg.util_avg * divider);
	se->avg.load_sum = divider;
	if (se_weight(se))
		se->avg.load_sum = se->avg.load_avg * se->avg.load_sum / se_weight(se);
	se->avg.runnable_load_sum = se->avg.load_sum;

	enqueue_load_avg(cfs_rq, se);
	cfs_rq->avg.util_avg += se->avg.util_avg;
	cfs_rq->avg.util_sum += se->avg.util_sum;

	add_tg_cfs_propagate(cfs_rq, (long)se->avg.load_sum);

	if (&rq->cfs == cfs_rq || (flags & SCHED_CPUFREQ_MIGRATION))
		cpufreq_update_util(rq, (unsigned int)flags);
}

void detach_entity_load_avg(struct cfs_rq *cfs_rq, struct sched_entity *se)
{
	dequeue_load_avg(cfs_rq, se);
	sub_positive(&cfs_rq->avg.util_avg, se->avg.util_avg);
	sub_positive(&cfs_rq->avg.util_sum, se->avg.util_sum);

	add_tg_cfs_propagate(cfs_rq, -(long)se->avg.load_sum);

	cfs_rq_util_change(cfs_rq, 0);
}

/* After an attach or detach, every queue up the hierarchy takes in the
 * change. */
void propagate_entity_cfs_rq(struct sched_entity *se)
{
	struct cfs_rq *cfs_rq;

	list_add_leaf_cfs_rq(cfs_rq_of(se));

	se = se->parent;
	for_each_sched_entity(se) {
		cfs_rq = cfs_rq_of(se);

		if (!cfs_rq_throttled(cfs_rq)) {
			update_load_avg(cfs_rq, se, LOAD_AVG_UPDATE_GROUP);
			list_add_leaf_cfs_rq(cfs_rq);
			continue;
		}
		if (list_add_leaf_cfs_rq(cfs_rq))
			break;
	}
}

void attach_entity_cfs_rq(struct sched_entity *se)
{
	struct cfs_rq *cfs_rq = cfs_rq_of(se);

	se->depth = se->parent ? se->parent->depth + 1 : 0;
	update_load_avg(cfs_rq, se, sched_feat(ATTACH_AGE_LOAD) ? 0 : LOAD_AVG_SKIP_AGE);
	attach_entity_load_avg(cfs_rq, se, 0);
	update_tg_load_avg(cfs_rq, false);
	propagate_entity_cfs_rq(se);
}

void detach_entity_cfs_rq(struct sched_entity *se)
{
	struct cfs_rq *cfs_rq = cfs_rq_of(se);

	update_load_avg(cfs_rq, se, 0);
	detach_entity_load_avg(cfs_rq, se);
	update_tg_load_avg(cfs_rq, false);
	propagate_entity_cfs_rq(se);
}

} /* extern "C" */

/* A task's vruntime is relative while it is queued or migrating (a
 * non-sleep dequeue made it so), before it first ran, and while a remote
 * wake-up of it is pending. */
static bool vruntime_normalized(struct task_struct *p)
{
	struct sched_entity *se = &p->se;

	if (p->on_rq)
		return true;
	if (!se->sum_exec_runtime || (p->state == TASK_WAKING && p->sched_remote_wakeup))
		return true;
	return false;
}

extern "C" {

void detach_task_cfs_rq(struct task_struct *p)
{
	struct sched_entity *se = &p->se;
	struct cfs_rq *cfs_rq = cfs_rq_of(se);

	if (!vruntime_normalized(p)) {
		/* The sleep must not earn unlimited credit when the task
		 * comes back. */
		place_entity(cfs_rq, se, 0);
		se->vruntime -= cfs_rq->min_vruntime;
	}
	detach_entity_cfs_rq(se);
}

void attach_task_cfs_rq(struct task_struct *p)
{
	struct sched_entity *se = &p->se;
	struct cfs_rq *cfs_rq = cfs_rq_of(se);

	attach_entity_cfs_rq(se);
	if (!vruntime_normalized(p))
		se->vruntime += cfs_rq->min_vruntime;
}

/* A task starts fully loaded, so that it does not look light until its
 * averages have built up; a group starts empty. */
void init_entity_runnable_average(struct sched_entity *se)
{
	struct sched_avg *sa = &se->avg;

	memset(sa, 0, sizeof(*sa));
	if (entity_is_task(se))
		sa->runnable_load_avg = sa->load_avg = scale_load_down(se->load.weight);
	se->runnable_weight = se->load.weight;
}

/* A new entity's utilisation: its weight's share of the queue's, at most
 * half of what the queue leaves spare; then it is attached. */
void post_init_entity_util_avg(struct sched_entity *se)
{
	struct cfs_rq *cfs_rq = cfs_rq_of(se);
	struct sched_avg *sa = &se->avg;
	long cap = ((long)SCHED_CAPACITY_SCALE - (long)cfs_rq->avg.util_avg) / 2;

	if (cap > 0) {
		if (cfs_rq->avg.util_avg != 0) {
			sa->util_avg = cfs_rq->avg.util_avg * se->load.weight;
			sa->util_avg /= (cfs_rq->avg.load_avg + 1);
			if (sa->util_avg > (unsigned long)cap)
				sa->util_avg = (unsigned long)cap;
		} else {
			sa->util_avg = (unsigned long)cap;
		}
	}

	if (entity_is_task(se)) {
		struct task_struct *p = task_of(se);

		if (p->sched_class != &fair_sched_class) {
			/* Attached when it switches to the fair class. */
			se->avg.last_update_time = cfs_rq_clock_task(cfs_rq);
			return;
		}
	}
	attach_entity_cfs_rq(se);
}

/* Ages an unqueued entity to its queue's last update. */
void sync_entity_load_avg(struct sched_entity *se)
{
	struct cfs_rq *cfs_rq = cfs_rq_of(se);

	__update_load_avg_blocked_se(cfs_rq->avg.last_update_time, cpu_of(rq_of(cfs_rq)), se);
}

/* Hands a departing entity's load to its old queue without that run
 * queue's lock; the queue folds it in at its next update. */
void remove_entity_load_avg(struct sched_entity *se)
{
	struct cfs_rq *cfs_rq = cfs_rq_of(se);
	unsigned long flags;

	sync_entity_load_avg(se);

	raw_spin_lock_irqsave(&cfs_rq->removed.lock, flags);
	++cfs_rq->removed.nr;
	cfs_rq->removed.util_avg += se->avg.util_avg;
	cfs_rq->removed.load_avg += se->avg.load_avg;
	cfs_rq->removed.runnable_sum += se->avg.load_sum;
	raw_spin_unlock_irqrestore(&cfs_rq->removed.lock, flags);
}

} /* extern "C" */

/* Nothing left to decay in the queue. */
static inline bool cfs_rq_is_decayed(struct cfs_rq *cfs_rq)
{
	return !cfs_rq->load.weight && !cfs_rq->avg.load_sum && !cfs_rq->avg.util_sum &&
	       !cfs_rq->avg.runnable_load_sum;
}

static inline bool cfs_rq_has_blocked(struct cfs_rq *cfs_rq)
{
	return cfs_rq->avg.load_avg || cfs_rq->avg.util_avg;
}

/* A group entity with nothing to decay and nothing to propagate. */
static inline bool skip_blocked_update(struct sched_entity *se)
{
	struct cfs_rq *gcfs_rq = group_cfs_rq(se);

	return !se->avg.load_avg && !se->avg.util_avg && !gcfs_rq->propagate;
}

extern "C" {

/* Decays the load left behind on a CPU's queues by tasks that sleep; a
 * queue with nothing left leaves the leaf list. */
void update_blocked_averages(int cpu)
{
	struct rq *rq = cpu_rq(cpu);
	struct cfs_rq *cfs_rq, *pos;
	const struct sched_class *curr_class;
	struct rq_flags rf;
	bool done = true;

	rq_lock_irqsave(rq, &rf);
	update_rq_clock(rq);

	for_each_leaf_cfs_rq_safe(rq, cfs_rq, pos) {
		struct sched_entity *se;

		if (update_cfs_rq_load_avg(cfs_rq_clock_task(cfs_rq), cfs_rq))
			update_tg_load_avg(cfs_rq, 0);

		se = cfs_rq->tg->se[cpu];
		if (se && !skip_blocked_update(se))
			update_load_avg(cfs_rq_of(se), se, LOAD_AVG_UPDATE_GROUP);

		if (cfs_rq_is_decayed(cfs_rq))
			list_del_leaf_cfs_rq(cfs_rq);
		if (cfs_rq_has_blocked(cfs_rq))
			done = false;
	}

	curr_class = rq->curr->sched_class;
	update_rt_rq_load_avg(rq_clock_task(rq), rq, curr_class == &rt_sched_class);
	update_dl_rq_load_avg(rq_clock_task(rq), rq, curr_class == &dl_sched_class);

	rq->last_blocked_load_update_tick = jiffies;
	if (!READ_ONCE(rq->avg_rt.util_avg) && !READ_ONCE(rq->avg_dl.util_avg) && done)
		rq->has_blocked_load = 0;

	rq_unlock_irqrestore(rq, &rf);
}

} /* extern "C" */

/*
 * Group weights.
 */

/* The group's shares in proportion to this CPU's part of its load. */
static long calc_group_shares(struct cfs_rq *cfs_rq)
{
	struct task_group *tg = cfs_rq->tg;
	long tg_weight, tg_shares, load, shares;

	tg_shares = (long)READ_ONCE(tg->shares);
	load = (long)max(scale_load_down(cfs_rq->load.weight), cfs_rq->avg.load_avg);

	tg_weight = atomic_long_read(&tg->load_avg);
	/* This CPU's stale contribution is replaced by its current one. */
	tg_weight -= (long)cfs_rq->tg_load_avg_contrib;
	tg_weight += load;

	shares = tg_shares * load;
	if (tg_weight)
		shares /= tg_weight;

	return clamp_t(long, shares, (long)MIN_SHARES, tg_shares);
}

/* The runnable part of the shares. */
static long calc_group_runnable(struct cfs_rq *cfs_rq, long shares)
{
	long runnable, load_avg;

	load_avg = (long)max(cfs_rq->avg.load_avg, scale_load_down(cfs_rq->load.weight));
	runnable = (long)max(cfs_rq->avg.runnable_load_avg, scale_load_down(cfs_rq->runnable_weight));

	runnable *= shares;
	if (load_avg)
		runnable /= load_avg;

	return clamp_t(long, runnable, (long)MIN_SHARES, shares);
}

extern "C" {

/* Changes se's weight, taking its weighted load out of its queue first
 * and putting it back at the new weight. */
void reweight_entity(struct cfs_rq *cfs_rq, struct sched_entity *se, unsigned long weight,
		     unsigned long runnable)
{
	if (se->on_rq) {
		if (cfs_rq->curr == se)
			update_curr(cfs_rq);
		account_entity_dequeue(cfs_rq, se);
		dequeue_runnable_load_avg(cfs_rq, se);
	}
	dequeue_load_avg(cfs_rq, se);

	se->runnable_weight = runnable;
	update_load_set(&se->load, weight);

	{
		u32 divider = pelt_divider(&se->avg);

		se->avg.load_avg = se_weight(se) * se->avg.load_sum / divider;
		se->avg.runnable_load_avg = se_runnable(se) * se->avg.runnable_load_sum / divider;
	}

	enqueue_load_avg(cfs_rq, se);
	if (se->on_rq) {
		account_entity_enqueue(cfs_rq, se);
		enqueue_runnable_load_avg(cfs_rq, se);
	}
}

void reweight_task(struct task_struct *p, int prio)
{
	struct sched_entity *se = &p->se;
	unsigned long weight = scale_load((unsigned long)sched_prio_to_weight[prio]);

	reweight_entity(cfs_rq_of(se), se, weight, weight);
	se->load.inv_weight = sched_prio_to_wmult[prio];
}

/* A group entity's weight: its group's shares, as this CPU's part. */
void update_cfs_group(struct sched_entity *se)
{
	struct cfs_rq *gcfs_rq = group_cfs_rq(se);
	long shares, runnable;

	if (!gcfs_rq)
		return;
	if (throttled_hierarchy(gcfs_rq))
		return;

	shares = calc_group_shares(gcfs_rq);
	runnable = calc_group_runnable(gcfs_rq, shares);
	reweight_entity(cfs_rq_of(se), se, (unsigned long)shares, (unsigned long)runnable);
}

/* The share of the CPU's root load that a queue stands for, computed
 * down from the root at most once per jiffy. */
void update_cfs_rq_h_load(struct cfs_rq *cfs_rq)
{
	struct rq *rq = rq_of(cfs_rq);
	struct sched_entity *se = cfs_rq->tg->se[cpu_of(rq)];
	unsigned long now = jiffies;
	unsigned long load;

	if (cfs_rq->last_h_load_update == now)
		return;

	WRITE_ONCE(cfs_rq->h_load_next, nullptr);
	for_each_sched_entity(se) {
		cfs_rq = cfs_rq_of(se);
		WRITE_ONCE(cfs_rq->h_load_next, se);
		if (cfs_rq->last_h_load_update == now)
			break;
	}

	if (!se) {
		cfs_rq->h_load = cfs_rq->avg.load_avg;
		cfs_rq->last_h_load_update = now;
	}

	while ((se = READ_ONCE(cfs_rq->h_load_next)) != nullptr) {
		load = cfs_rq->h_load;
		load = load * se->avg.load_avg / (cfs_rq->avg.load_avg + 1);
		cfs_rq = group_cfs_rq(se);
		cfs_rq->h_load = load;
		cfs_rq->last_h_load_update = now;
	}
}

} /* extern "C" */

/* Serialises changes of any group's shares. */
static DEFINE_MUTEX(shares_mutex);

extern "C" {

/* Sets a group's weight (scaled) and applies it on every CPU.  0, or
 * -EINVAL for the root group, whose weight is fixed.  Sleeps. */
int sched_group_set_shares(struct task_group *tg, unsigned long shares)
{
	int i;

	if (!tg->se[0])
		return -EINVAL;

	shares = clamp(shares, scale_load(MIN_SHARES), scale_load(MAX_SHARES));

	mutex_lock(&shares_mutex);
	if (tg->shares == shares)
		goto done;

	tg->shares = shares;
	for_each_possible_cpu(i) {
		struct rq *rq = cpu_rq(i);
		struct sched_entity *se = tg->se[i];
		struct rq_flags rf;

		rq_lock_irqsave(rq, &rf);
		update_rq_clock(rq);
		for_each_sched_entity(se) {
			update_load_avg(cfs_rq_of(se), se, LOAD_AVG_UPDATE_GROUP);
			update_cfs_group(se);
		}
		rq_unlock_irqrestore(rq, &rf);
	}
done:
	mutex_unlock(&shares_mutex);
	return 0;
}

} /* extern "C" */

/*
 * Utilisation estimates.
 */

static inline unsigned long _task_util_est(struct task_struct *p)
{
	unsigned int ewma = READ_ONCE(p->se.avg.util_est.ewma);
	unsigned int enqueued = READ_ONCE(p->se.avg.util_est.enqueued);

	return max(ewma, enqueued) | UTIL_AVG_UNCHANGED;
}

static inline unsigned long task_util(struct task_struct *p)
{
	return READ_ONCE(p->se.avg.util_avg);
}

static void util_est_enqueue(struct cfs_rq *cfs_rq, struct task_struct *p)
{
	unsigned int enqueued;

	if (!sched_feat(UTIL_EST))
		return;

	enqueued = cfs_rq->avg.util_est.enqueued;
	enqueued += (unsigned int)_task_util_est(p);
	WRITE_ONCE(cfs_rq->avg.util_est.enqueued, enqueued);
}

/* On a sleep, a task whose utilisation changed since it was enqueued
 * moves its moving average a quarter of the way to it. */
static void util_est_dequeue(struct cfs_rq *cfs_rq, struct task_struct *p, bool task_sleep)
{
	long last_ewma_diff;
	struct util_est ue;

	if (!sched_feat(UTIL_EST))
		return;

	sub_positive(&cfs_rq->avg.util_est.enqueued, _task_util_est(p));

	if (!task_sleep)
		return;

	ue = p->se.avg.util_est;
	if (ue.enqueued & UTIL_AVG_UNCHANGED)
		return;

	ue.enqueued = (unsigned int)(task_util(p) | UTIL_AVG_UNCHANGED);
	last_ewma_diff = (long)ue.enqueued - (long)ue.ewma;
	/* Within 1% of the capacity: leave the average. */
	if (abs_long(last_ewma_diff) < (long)(SCHED_CAPACITY_SCALE / 100))
		return;

	ue.ewma = (unsigned int)(((long)ue.ewma * 4 + last_ewma_diff) / 4);
	WRITE_ONCE(p->se.avg.util_est.enqueued, ue.enqueued);
	WRITE_ONCE(p->se.avg.util_est.ewma, ue.ewma);
}

/*
 * Buddies.
 */

static void __clear_buddies_last(struct sched_entity *se)
{
	for_each_sched_entity(se) {
		struct cfs_rq *cfs_rq = cfs_rq_of(se);

		if (cfs_rq->last != se)
			break;
		cfs_rq->last = nullptr;
	}
}

static void __clear_buddies_next(struct sched_entity *se)
{
	for_each_sched_entity(se) {
		struct cfs_rq *cfs_rq = cfs_rq_of(se);

		if (cfs_rq->next != se)
			break;
		cfs_rq->next = nullptr;
	}
}

static void __clear_buddies_skip(struct sched_entity *se)
{
	for_each_sched_entity(se) {
		struct cfs_rq *cfs_rq = cfs_rq_of(se);

		if (cfs_rq->skip != se)
			break;
		cfs_rq->skip = nullptr;
	}
}

static void set_skip_buddy(struct sched_entity *se)
{
	for_each_sched_entity(se)
		cfs_rq_of(se)->skip = se;
}

extern "C" {

void clear_buddies(struct cfs_rq *cfs_rq, struct sched_entity *se)
{
	if (cfs_rq->last == se)
		__clear_buddies_last(se);
	if (cfs_rq->next == se)
		__clear_buddies_next(se);
	if (cfs_rq->skip == se)
		__clear_buddies_skip(se);
}

void set_last_buddy(struct sched_entity *se)
{
	if (entity_is_task(se) && unlikely(task_of(se)->policy == SCHED_IDLE))
		return;

	for_each_sched_entity(se) {
		if (SCHED_WARN_ON(!se->on_rq))
			return;
		cfs_rq_of(se)->last = se;
	}
}

void set_next_buddy(struct sched_entity *se)
{
	if (entity_is_task(se) && unlikely(task_of(se)->policy == SCHED_IDLE))
		return;

	for_each_sched_entity(se) {
		if (SCHED_WARN_ON(!se->on_rq))
			return;
		cfs_rq_of(se)->next = se;
	}
}

/* 1 when se is far enough ahead of curr (more than the wake-up
 * granularity, in se's virtual time) to preempt it; 0 when ahead by less;
 * -1 when not ahead. */
int wakeup_preempt_entity(struct sched_entity *curr, struct sched_entity *se)
{
	s64 gran, vdiff = (s64)(curr->vruntime - se->vruntime);

	if (vdiff <= 0)
		return -1;

	gran = (s64)calc_delta_fair(sysctl_sched_wakeup_granularity, se);
	if (vdiff > gran)
		return 1;
	return 0;
}

/*
 * Enqueue and dequeue.
 */

void enqueue_entity(struct cfs_rq *cfs_rq, struct sched_entity *se, int flags)
{
	bool renorm = !(flags & ENQUEUE_WAKEUP) || (flags & ENQUEUE_MIGRATED);
	bool curr = cfs_rq->curr == se;

	/* The running entity's vruntime is made absolute before it is
	 * charged; any other after the charge, so that the sum uses the
	 * updated minimum. */
	if (renorm && curr)
		se->vruntime += cfs_rq->min_vruntime;

	update_curr(cfs_rq);

	if (renorm && !curr)
		se->vruntime += cfs_rq->min_vruntime;

	update_load_avg(cfs_rq, se, LOAD_AVG_UPDATE_GROUP | LOAD_AVG_ATTACH);
	update_cfs_group(se);
	enqueue_runnable_load_avg(cfs_rq, se);
	account_entity_enqueue(cfs_rq, se);

	if (flags & ENQUEUE_WAKEUP)
		place_entity(cfs_rq, se, 0);
	/* A later sleep's placement must not take this for a long one. */
	if (flags & ENQUEUE_MIGRATED)
		se->exec_start = 0;

	check_schedstat_required();
	update_stats_enqueue(cfs_rq, se, flags);
	check_spread(cfs_rq, se);
	if (!curr)
		__enqueue_entity(cfs_rq, se);
	se->on_rq = 1;

	if (cfs_rq->nr_running == 1) {
		list_add_leaf_cfs_rq(cfs_rq);
		check_enqueue_throttle(cfs_rq);
	}
}

void dequeue_entity(struct cfs_rq *cfs_rq, struct sched_entity *se, int flags)
{
	update_curr(cfs_rq);
	update_load_avg(cfs_rq, se, LOAD_AVG_UPDATE_GROUP);
	dequeue_runnable_load_avg(cfs_rq, se);
	update_stats_dequeue(cfs_rq, se, flags);
	clear_buddies(cfs_rq, se);

	if (se != cfs_rq->curr)
		__dequeue_entity(cfs_rq, se);
	se->on_rq = 0;
	account_entity_dequeue(cfs_rq, se);

	/* Not a sleep: the entity travels with a relative vruntime. */
	if (!(flags & DEQUEUE_SLEEP))
		se->vruntime -= cfs_rq->min_vruntime;

	return_cfs_rq_runtime(cfs_rq);
	update_cfs_group(se);

	/* A save-only dequeue is followed at once by a restore enqueue: the
	 * minimum must not move in between. */
	if ((flags & (DEQUEUE_SAVE | DEQUEUE_MOVE)) != DEQUEUE_SAVE)
		update_min_vruntime(cfs_rq);
}

} /* extern "C" */

static void assert_list_leaf_cfs_rq(struct rq *rq)
{
	SCHED_WARN_ON(rq->tmp_alone_branch != &rq->leaf_cfs_rq_list);
}

static void enqueue_task_fair(struct rq *rq, struct task_struct *p, int flags)
{
	struct cfs_rq *cfs_rq;
	struct sched_entity *se = &p->se;

	util_est_enqueue(&rq->cfs, p);

	if (p->in_iowait)
		cpufreq_update_util(rq, SCHED_CPUFREQ_IOWAIT);

	for_each_sched_entity(se) {
		if (se->on_rq)
			break;
		cfs_rq = cfs_rq_of(se);
		enqueue_entity(cfs_rq, se, flags);
		if (cfs_rq_throttled(cfs_rq))
			break;
		cfs_rq->h_nr_running++;
		flags = ENQUEUE_WAKEUP;
	}

	for_each_sched_entity(se) {
		cfs_rq = cfs_rq_of(se);
		cfs_rq->h_nr_running++;
		if (cfs_rq_throttled(cfs_rq))
			break;
		update_load_avg(cfs_rq, se, LOAD_AVG_UPDATE_GROUP);
		update_cfs_group(se);
	}

	if (!se)
		add_nr_running(rq, 1);

	if (cfs_bandwidth_used()) {
		/* A throttled queue above left the branch unconnected. */
		for_each_sched_entity(se) {
			cfs_rq = cfs_rq_of(se);
			if (list_add_leaf_cfs_rq(cfs_rq))
				break;
		}
	}

	assert_list_leaf_cfs_rq(rq);
	hrtick_update(rq);
}

static void dequeue_task_fair(struct rq *rq, struct task_struct *p, int flags)
{
	struct cfs_rq *cfs_rq;
	struct sched_entity *se = &p->se;
	bool task_sleep = flags & DEQUEUE_SLEEP;

	for_each_sched_entity(se) {
		cfs_rq = cfs_rq_of(se);
		dequeue_entity(cfs_rq, se, flags);
		if (cfs_rq_throttled(cfs_rq))
			break;
		cfs_rq->h_nr_running--;

		if (cfs_rq->load.weight) {
			/* The group keeps other entities: it stays, and is
			 * favoured for the next pick while this task sleeps. */
			se = parent_entity(se);
			if (task_sleep && se && !throttled_hierarchy(cfs_rq))
				set_next_buddy(se);
			break;
		}
		/* The emptied group sleeps with its task. */
		flags |= DEQUEUE_SLEEP;
	}

	for_each_sched_entity(se) {
		cfs_rq = cfs_rq_of(se);
		cfs_rq->h_nr_running--;
		if (cfs_rq_throttled(cfs_rq))
			break;
		update_load_avg(cfs_rq, se, LOAD_AVG_UPDATE_GROUP);
		update_cfs_group(se);
	}

	if (!se)
		sub_nr_running(rq, 1);

	util_est_dequeue(&rq->cfs, p, task_sleep);
	hrtick_update(rq);
}

/*
 * Preemption at wake-up.
 */

/* Lifts the deeper entity until both are at the same depth, then both
 * until they sit on the same queue. */
static void find_matching_se(struct sched_entity **se, struct sched_entity **pse)
{
	int se_depth = (*se)->depth, pse_depth = (*pse)->depth;

	while (se_depth > pse_depth) {
		se_depth--;
		*se = parent_entity(*se);
	}
	while (pse_depth > se_depth) {
		pse_depth--;
		*pse = parent_entity(*pse);
	}
	while (!is_same_group(*se, *pse)) {
		*se = parent_entity(*se);
		*pse = parent_entity(*pse);
	}
}

static void check_preempt_wakeup(struct rq *rq, struct task_struct *p, int wake_flags)
{
	struct task_struct *curr = rq->curr;
	struct sched_entity *se = &curr->se, *pse = &p->se;
	struct cfs_rq *cfs_rq = task_cfs_rq(curr);
	bool scale = cfs_rq->nr_running >= sched_nr_latency;
	bool next_buddy_marked = false;

	if (unlikely(se == pse))
		return;

	if (unlikely(throttled_hierarchy(cfs_rq_of(pse))))
		return;

	if (sched_feat(NEXT_BUDDY) && scale && !(wake_flags & WF_FORK)) {
		set_next_buddy(pse);
		next_buddy_marked = true;
	}

	if (test_tsk_need_resched(curr))
		return;

	/* Anything but an idle-policy task preempts one. */
	if (unlikely(curr->policy == SCHED_IDLE) && likely(p->policy != SCHED_IDLE))
		goto preempt;

	/* Batch and idle-policy tasks never preempt at wake-up. */
	if (unlikely(p->policy != SCHED_NORMAL) || !sched_feat(WAKEUP_PREEMPTION))
		return;

	find_matching_se(&se, &pse);
	update_curr(cfs_rq_of(se));
	if (wakeup_preempt_entity(se, pse) == 1) {
		if (!next_buddy_marked)
			set_next_buddy(pse);
		goto preempt;
	}
	return;

preempt:
	resched_curr_lazy(rq);

	/* The preempted task should get the processor back soon, unless it
	 * is leaving the queue anyway. */
	if (unlikely(!se->on_rq || curr == rq->idle))
		return;
	if (sched_feat(LAST_BUDDY) && scale && entity_is_task(se))
		set_last_buddy(se);
}

/*
 * Selection.
 */

extern "C" {

/* The entity to run next: the leftmost, unless a buddy within the
 * wake-up granularity of it is preferred (the next buddy before the last,
 * and anything before the skip buddy). */
struct sched_entity *pick_next_entity(struct cfs_rq *cfs_rq, struct sched_entity *curr)
{
	struct sched_entity *left = __pick_first_entity(cfs_rq);
	struct sched_entity *se;

	if (!left || (curr && entity_before(curr, left)))
		left = curr;

	se = left;

	if (cfs_rq->skip == se) {
		struct sched_entity *second;

		if (se == curr) {
			second = __pick_first_entity(cfs_rq);
		} else {
			second = __pick_next_entity(se);
			if (!second || (curr && entity_before(curr, second)))
				second = curr;
		}
		if (second && wakeup_preempt_entity(second, left) < 1)
			se = second;
	}

	if (cfs_rq->last && wakeup_preempt_entity(cfs_rq->last, left) < 1)
		se = cfs_rq->last;

	if (cfs_rq->next && wakeup_preempt_entity(cfs_rq->next, left) < 1)
		se = cfs_rq->next;

	clear_buddies(cfs_rq, se);
	return se;
}

void set_next_entity(struct cfs_rq *cfs_rq, struct sched_entity *se)
{
	if (se->on_rq) {
		update_stats_wait_end(cfs_rq, se);
		__dequeue_entity(cfs_rq, se);
		update_load_avg(cfs_rq, se, LOAD_AVG_UPDATE_GROUP);
	}

	se->exec_start = rq_clock_task(rq_of(cfs_rq));
	cfs_rq->curr = se;

	if (schedstat_enabled() && rq_of(cfs_rq)->load.weight >= 2 * se->load.weight)
		se->statistics.slice_max = max(se->statistics.slice_max,
					       se->sum_exec_runtime - se->prev_sum_exec_runtime);

	se->prev_sum_exec_runtime = se->sum_exec_runtime;
}

void put_prev_entity(struct cfs_rq *cfs_rq, struct sched_entity *prev)
{
	if (prev->on_rq)
		update_curr(cfs_rq);

	check_cfs_rq_runtime(cfs_rq);
	check_spread(cfs_rq, prev);

	if (prev->on_rq) {
		update_stats_wait_start(cfs_rq, prev);
		__enqueue_entity(cfs_rq, prev);
		update_load_avg(cfs_rq, prev, 0);
	}
	cfs_rq->curr = nullptr;
}

} /* extern "C" */

static struct task_struct *pick_next_task_fair(struct rq *rq, struct task_struct *prev,
					       struct rq_flags *rf)
{
	struct cfs_rq *cfs_rq = &rq->cfs;
	struct sched_entity *se;
	struct task_struct *p;
	int new_tasks;

again:
	if (!cfs_rq->nr_running)
		goto idle;

	if (prev->sched_class != &fair_sched_class)
		goto simple;

	/* prev stays current at every level the new task shares with it:
	 * only the levels below the common queue change. */
	do {
		struct sched_entity *curr = cfs_rq->curr;

		if (curr) {
			if (curr->on_rq)
				update_curr(cfs_rq);
			else
				curr = nullptr;

			if (unlikely(check_cfs_rq_runtime(cfs_rq))) {
				cfs_rq = &rq->cfs;
				if (!cfs_rq->nr_running)
					goto idle;
				goto simple;
			}
		}

		se = pick_next_entity(cfs_rq, curr);
		cfs_rq = group_cfs_rq(se);
	} while (cfs_rq);

	p = task_of(se);

	if (prev != p) {
		struct sched_entity *pse = &prev->se;

		while (!(cfs_rq = is_same_group(se, pse))) {
			int se_depth = se->depth;
			int pse_depth = pse->depth;

			if (se_depth <= pse_depth) {
				put_prev_entity(cfs_rq_of(pse), pse);
				pse = parent_entity(pse);
			}
			if (se_depth >= pse_depth) {
				set_next_entity(cfs_rq_of(se), se);
				se = parent_entity(se);
			}
		}

		put_prev_entity(cfs_rq, pse);
		set_next_entity(cfs_rq, se);
	}
	goto done;

simple:
	put_prev_task(rq, prev);
	do {
		se = pick_next_entity(cfs_rq, nullptr);
		set_next_entity(cfs_rq, se);
		cfs_rq = group_cfs_rq(se);
	} while (cfs_rq);

	p = task_of(se);

done:
	/* The balancer takes from the tail: recently run tasks go last. */
	list_move(&p->se.group_node, &rq->cfs_tasks);

	if (hrtick_enabled(rq))
		hrtick_start_fair(rq, p);
	return p;

idle:
	new_tasks = idle_balance(rq, rf);
	if (new_tasks < 0)
		return RETRY_TASK;
	if (new_tasks > 0)
		goto again;
	return nullptr;
}

static void put_prev_task_fair(struct rq *rq, struct task_struct *prev)
{
	struct sched_entity *se = &prev->se;

	for_each_sched_entity(se)
		put_prev_entity(cfs_rq_of(se), se);
}

static void set_curr_task_fair(struct rq *rq)
{
	struct sched_entity *se = &rq->curr->se;

	for_each_sched_entity(se) {
		struct cfs_rq *cfs_rq = cfs_rq_of(se);

		set_next_entity(cfs_rq, se);
		/* A queue without run time left asks for more. */
		account_cfs_rq_runtime(cfs_rq, 0);
	}
}

/*
 * Yield.
 */

static void yield_task_fair(struct rq *rq)
{
	struct task_struct *curr = rq->curr;
	struct cfs_rq *cfs_rq = task_cfs_rq(curr);
	struct sched_entity *se = &curr->se;

	if (unlikely(rq->nr_running == 1))
		return;

	clear_buddies(cfs_rq, se);

	if (curr->policy != SCHED_BATCH) {
		update_rq_clock(rq);
		update_curr(cfs_rq);
		/* __schedule follows at once: its clock update is not
		 * needed. */
		rq_clock_skip_update(rq);
	}

	set_skip_buddy(se);
}

static bool yield_to_task_fair(struct rq *rq, struct task_struct *p, bool preempt)
{
	struct sched_entity *se = &p->se;

	if (!se->on_rq || throttled_hierarchy(cfs_rq_of(se)))
		return false;

	set_next_buddy(se);
	yield_task_fair(rq);
	return true;
}

/*
 * The tick.
 */

/* The running entity used its slice, or trails the leftmost one by more
 * than a slice: ask for a (lazy) reschedule. */
static void check_preempt_tick(struct cfs_rq *cfs_rq, struct sched_entity *curr)
{
	u64 ideal_runtime, delta_exec;
	struct sched_entity *se;
	s64 delta;

	ideal_runtime = sched_slice(cfs_rq, curr);
	delta_exec = curr->sum_exec_runtime - curr->prev_sum_exec_runtime;
	if (delta_exec > ideal_runtime) {
		resched_curr_lazy(rq_of(cfs_rq));
		/* A buddy picked for its closeness must not keep it. */
		clear_buddies(cfs_rq, curr);
		return;
	}

	/* Too short a run to be worth a switch. */
	if (delta_exec < sysctl_sched_min_granularity)
		return;

	se = __pick_first_entity(cfs_rq);
	if (!se)
		return;
	delta = (s64)(curr->vruntime - se->vruntime);
	if (delta < 0)
		return;
	if ((u64)delta > ideal_runtime)
		resched_curr_lazy(rq_of(cfs_rq));
}

static void entity_tick(struct cfs_rq *cfs_rq, struct sched_entity *curr, int queued)
{
	update_curr(cfs_rq);
	update_load_avg(cfs_rq, curr, LOAD_AVG_UPDATE_GROUP);
	update_cfs_group(curr);

	/* From the high-resolution tick: the slice is over. */
	if (queued) {
		resched_curr_lazy(rq_of(cfs_rq));
		return;
	}
	/* The high-resolution tick does the check. */
	if (!sched_feat(DOUBLE_TICK) && hrtick_timer_active(rq_of(cfs_rq)))
		return;

	if (cfs_rq->nr_running > 1)
		check_preempt_tick(cfs_rq, curr);
}

static void task_tick_fair(struct rq *rq, struct task_struct *curr, int queued)
{
	struct sched_entity *se = &curr->se;

	for_each_sched_entity(se)
		entity_tick(cfs_rq_of(se), se, queued);

	if (numa_balancing_enabled())
		task_tick_numa(rq, curr);
}

/*
 * The high-resolution tick.
 */

extern "C" {

void hrtick_start_fair(struct rq *rq, struct task_struct *p)
{
	struct sched_entity *se = &p->se;
	struct cfs_rq *cfs_rq = cfs_rq_of(se);

	SCHED_WARN_ON(task_rq(p) != rq);

	if (rq->cfs.h_nr_running > 1) {
		u64 slice = sched_slice(cfs_rq, se);
		u64 ran = se->sum_exec_runtime - se->prev_sum_exec_runtime;
		s64 delta = (s64)(slice - ran);

		if (delta < 0) {
			if (rq->curr == p)
				resched_curr_lazy(rq);
			return;
		}
		hrtick_start(rq, (u64)delta);
	}
}

/* After an enqueue or dequeue, the current fair task's high-resolution
 * tick follows the new slice while few entities share the period. */
void hrtick_update(struct rq *rq)
{
	struct task_struct *curr = rq->curr;

	if (!hrtick_enabled(rq) || curr->sched_class != &fair_sched_class)
		return;
	if (cfs_rq_of(&curr->se)->nr_running < sched_nr_latency)
		hrtick_start_fair(rq, curr);
}

} /* extern "C" */

/*
 * New tasks and class changes.
 */

/* The child of current is placed on current's queue, one virtual slice
 * behind; it leaves with a relative vruntime, since it may be enqueued
 * on another CPU. */
static void task_fork_fair(struct task_struct *p)
{
	struct cfs_rq *cfs_rq;
	struct sched_entity *se = &p->se, *curr;
	struct rq *rq = this_rq();
	struct rq_flags rf;

	rq_lock(rq, &rf);
	update_rq_clock(rq);

	cfs_rq = task_cfs_rq(current);
	curr = cfs_rq->curr;
	if (curr) {
		update_curr(cfs_rq);
		se->vruntime = curr->vruntime;
	}
	place_entity(cfs_rq, se, 1);

	if (sysctl_sched_child_runs_first && curr && entity_before(curr, se)) {
		swap(curr->vruntime, se->vruntime);
		resched_curr_lazy(rq);
	}

	se->vruntime -= cfs_rq->min_vruntime;
	rq_unlock(rq, &rf);
}

static void task_dead_fair(struct task_struct *p)
{
	remove_entity_load_avg(&p->se);
}

/* A weaker running task reschedules; a queued one may now preempt. */
static void prio_changed_fair(struct rq *rq, struct task_struct *p, int oldprio)
{
	if (!task_on_rq_queued(p))
		return;

	if (rq->curr == p) {
		if (p->prio > oldprio)
			resched_curr_lazy(rq);
	} else {
		check_preempt_curr(rq, p, 0);
	}
}

static void switched_from_fair(struct rq *rq, struct task_struct *p)
{
	detach_task_cfs_rq(p);
}

static void switched_to_fair(struct rq *rq, struct task_struct *p)
{
	attach_task_cfs_rq(p);

	if (task_on_rq_queued(p)) {
		if (rq->curr == p)
			resched_curr(rq);
		else
			check_preempt_curr(rq, p, 0);
	}
}

/* Called before set_task_cpu moves p: its vruntime becomes relative to
 * the old queue, and its load is left behind there. */
static void migrate_task_rq_fair(struct task_struct *p, int new_cpu)
{
	struct sched_entity *se = &p->se;

	if (p->state == TASK_WAKING) {
		struct cfs_rq *cfs_rq = cfs_rq_of(se);

		se->vruntime -= cfs_rq->min_vruntime;
	}

	if (p->on_rq == TASK_ON_RQ_MIGRATING) {
		/* The balancer holds the old run queue's lock. */
		detach_entity_cfs_rq(se);
	} else {
		/* A wake-up: the old run queue is not locked. */
		remove_entity_load_avg(se);
	}

	/* Arrives from elsewhere: attached on its enqueue there.  exec_start
	 * stays for the long-sleeper test of the next placement. */
	se->avg.last_update_time = 0;

	update_scan_period(p, new_cpu);
}

static unsigned int get_rr_interval_fair(struct rq *rq, struct task_struct *task)
{
	struct sched_entity *se = &task->se;
	unsigned int rr_interval = 0;

	if (rq->cfs.load.weight)
		rr_interval = (unsigned int)(sched_slice(cfs_rq_of(se), se) / (NSEC_PER_SEC / HZ));
	return rr_interval;
}

static void rq_online_fair(struct rq *rq)
{
	update_sysctl();
}

static void rq_offline_fair(struct rq *rq)
{
	update_sysctl();
}

/*
 * Group structure.
 */

extern "C" {

void init_cfs_rq(struct cfs_rq *cfs_rq)
{
	cfs_rq->tasks_timeline = RB_ROOT_CACHED;
	/* Just below the wrap, so that every comparison meets it early. */
	cfs_rq->min_vruntime = (u64)(-(1LL << 20));
	raw_spin_lock_init(&cfs_rq->removed.lock);
	INIT_LIST_HEAD(&cfs_rq->leaf_cfs_rq_list);
	INIT_LIST_HEAD(&cfs_rq->throttled_list);
}

/* Wires a group's queue (and entity, none for the root group) on cpu
 * under the parent group's entity there (none under the root). */
void init_tg_cfs_entry(struct task_group *tg, struct cfs_rq *cfs_rq, struct sched_entity *se,
		       int cpu, struct sched_entity *parent)
{
	struct rq *rq = cpu_rq(cpu);

	cfs_rq->tg = tg;
	cfs_rq->rq = rq;
	cfs_rq->runtime_enabled = 0;
	INIT_LIST_HEAD(&cfs_rq->throttled_list);

	tg->cfs_rq[cpu] = cfs_rq;
	tg->se[cpu] = se;
	if (!se)
		return;

	if (!parent) {
		se->cfs_rq = &rq->cfs;
		se->depth = 0;
	} else {
		se->cfs_rq = parent->my_q;
		se->depth = parent->depth + 1;
	}
	se->my_q = cfs_rq;
	update_load_set(&se->load, NICE_0_LOAD);
	se->parent = parent;
}

/* Lists a queue before its parent.  A queue whose parent is not listed
 * yet starts (or extends) a pending branch at tmp_alone_branch, which
 * the caller completes by listing the ancestors in turn; true when no
 * branch is pending afterwards. */
bool list_add_leaf_cfs_rq(struct cfs_rq *cfs_rq)
{
	struct rq *rq = rq_of(cfs_rq);
	int cpu = cpu_of(rq);

	if (cfs_rq->on_list)
		return rq->tmp_alone_branch == &rq->leaf_cfs_rq_list;

	cfs_rq->on_list = 1;

	if (cfs_rq->tg->parent && cfs_rq->tg->parent->cfs_rq[cpu]->on_list) {
		/* The parent is listed: go just before it, which connects
		 * the branch. */
		list_add_tail_rcu(&cfs_rq->leaf_cfs_rq_list,
				  &cfs_rq->tg->parent->cfs_rq[cpu]->leaf_cfs_rq_list);
		rq->tmp_alone_branch = &rq->leaf_cfs_rq_list;
		return true;
	}

	if (!cfs_rq->tg->parent) {
		/* The root queue goes last. */
		list_add_tail_rcu(&cfs_rq->leaf_cfs_rq_list, &rq->leaf_cfs_rq_list);
		rq->tmp_alone_branch = &rq->leaf_cfs_rq_list;
		return true;
	}

	list_add_rcu(&cfs_rq->leaf_cfs_rq_list, rq->tmp_alone_branch);
	rq->tmp_alone_branch = &cfs_rq->leaf_cfs_rq_list;
	return false;
}

void list_del_leaf_cfs_rq(struct cfs_rq *cfs_rq)
{
	if (cfs_rq->on_list) {
		struct rq *rq = rq_of(cfs_rq);

		if (rq->tmp_alone_branch == &cfs_rq->leaf_cfs_rq_list)
			rq->tmp_alone_branch = cfs_rq->leaf_cfs_rq_list.prev;

		list_del_rcu(&cfs_rq->leaf_cfs_rq_list);
		cfs_rq->on_list = 0;
	}
}

/* A task's averages follow it from queue prev to queue next: aged to
 * prev's last update, then given next's (the time between is dropped). */
void set_task_rq_fair(struct sched_entity *se, struct cfs_rq *prev, struct cfs_rq *next)
{
	u64 p_last_update_time, n_last_update_time;

	if (!sched_feat(ATTACH_AGE_LOAD))
		return;
	if (!se->avg.last_update_time || !prev)
		return;

	p_last_update_time = prev->avg.last_update_time;
	n_last_update_time = next->avg.last_update_time;
	__update_load_avg_blocked_se(p_last_update_time, cpu_of(rq_of(prev)), se);
	se->avg.last_update_time = n_last_update_time;
}

void init_sched_fair_class(void)
{
	init_sched_fair_balance();
}

} /* extern "C" */

static void task_set_group_fair(struct task_struct *p)
{
	set_task_rq(p, task_cpu(p));
}

static void task_move_group_fair(struct task_struct *p)
{
	detach_task_cfs_rq(p);
	set_task_rq(p, task_cpu(p));
	/* Counts as arriving from elsewhere. */
	p->se.avg.last_update_time = 0;
	attach_task_cfs_rq(p);
}

static void task_change_group_fair(struct task_struct *p, int type)
{
	switch (type) {
	case 0: /* given its first group, at fork */
		task_set_group_fair(p);
		break;
	case 1: /* moved to another group */
		task_move_group_fair(p);
		break;
	default:
		break;
	}
}

/*
 * Wake-up placement.
 */

extern "C" {

/* Remembers whom current wakes; flips in a row mean a one-to-many
 * pattern, decaying by half each second. */
static void record_wakee(struct task_struct *p)
{
	if (time_after(jiffies, current->wakee_flip_decay_ts + HZ)) {
		current->wakee_flips >>= 1;
		current->wakee_flip_decay_ts = jiffies;
	}
	if (current->last_wakee != p) {
		current->last_wakee = p;
		current->wakee_flips++;
	}
}

/* One task feeds many (or many one): spread the wakees rather than pull
 * them to the waker's cache. */
int wake_wide(struct task_struct *p)
{
	unsigned int master = current->wakee_flips;
	unsigned int slave = p->wakee_flips;
	unsigned int factor = (unsigned int)this_cpu_read(sd_llc_size);

	if (master < slave)
		swap(master, slave);
	if (slave < factor || master < slave * factor)
		return 0;
	return 1;
}

/* 1 when p does not fit the smaller of the two CPUs' capacities.  On a
 * machine whose capacities differ by less than 1/8 every task fits, and
 * p's averages are not even looked at. */
int wake_cap(struct task_struct *p, int cpu, int prev_cpu)
{
	long min_cap, max_cap;

	min_cap = (long)min(capacity_orig_of(prev_cpu), capacity_orig_of(cpu));
	max_cap = (long)cpu_rq(cpu)->rd->max_cpu_capacity;

	if (max_cap - min_cap < max_cap >> 3)
		return 0;

	sync_entity_load_avg(&p->se);
	return (unsigned long)min_cap * 1024 < task_util(p) * capacity_margin;
}

} /* extern "C" */

extern "C" {

/* The load of a CPU's root queue as the balancer sees it. */
unsigned long weighted_cpuload(struct rq *rq)
{
	return rq->cfs.avg.runnable_load_avg;
}

/* A low estimate of a migration source's load, from the decayed index
 * type-1 and the current load. */
unsigned long source_load(int cpu, int type)
{
	struct rq *rq = cpu_rq(cpu);
	unsigned long total = weighted_cpuload(rq);

	if (type == 0 || !sched_feat(LB_BIAS))
		return total;
	return min(rq->cpu_load[type - 1], total);
}

/* A high estimate of a migration target's load. */
unsigned long target_load(int cpu, int type)
{
	struct rq *rq = cpu_rq(cpu);
	unsigned long total = weighted_cpuload(rq);

	if (type == 0 || !sched_feat(LB_BIAS))
		return total;
	return max(rq->cpu_load[type - 1], total);
}

/* p's load as a share of its CPU's root load. */
unsigned long task_h_load(struct task_struct *p)
{
	struct cfs_rq *cfs_rq = task_cfs_rq(p);

	update_cfs_rq_h_load(cfs_rq);
	return p->se.avg.load_avg * cfs_rq->h_load / (cfs_rq->avg.load_avg + 1);
}

unsigned long cpu_util(int cpu)
{
	struct cfs_rq *cfs_rq = &cpu_rq(cpu)->cfs;
	unsigned long util = READ_ONCE(cfs_rq->avg.util_avg);

	if (sched_feat(UTIL_EST))
		util = max(util, (unsigned long)READ_ONCE(cfs_rq->avg.util_est.enqueued));
	return min_t(unsigned long, util, capacity_orig_of(cpu));
}

/* The CPU's utilisation without p's share, if p is counted there. */
unsigned long cpu_util_without(int cpu, struct task_struct *p)
{
	struct cfs_rq *cfs_rq;
	unsigned long util;

	if ((int)task_cpu(p) != cpu || !READ_ONCE(p->se.avg.last_update_time))
		return cpu_util(cpu);

	cfs_rq = &cpu_rq(cpu)->cfs;
	util = READ_ONCE(cfs_rq->avg.util_avg);
	sub_positive(&util, task_util(p));

	if (sched_feat(UTIL_EST)) {
		unsigned long estimated = READ_ONCE(cfs_rq->avg.util_est.enqueued);

		if (unlikely(task_on_rq_queued(p) || current == p))
			sub_positive(&estimated, _task_util_est(p));
		util = max(util, estimated);
	}
	return min_t(unsigned long, util, capacity_orig_of(cpu));
}

} /* extern "C" */

static unsigned long capacity_spare_without(int cpu, struct task_struct *p)
{
	unsigned long cap = capacity_of(cpu), util = cpu_util_without(cpu, p);

	return cap > util ? cap - util : 0;
}

/* No decision reached by the wake-affine tests. */
static constexpr int no_target = (int)nr_cpumask_bits;

static int wake_affine_idle(int this_cpu, int prev_cpu, int sync)
{
	/* An idle waker's CPU (an interrupt woke p) pulls only within the
	 * cache p already uses. */
	if (available_idle_cpu(this_cpu) && cpus_share_cache(this_cpu, prev_cpu))
		return available_idle_cpu(prev_cpu) ? prev_cpu : this_cpu;

	if (sync && cpu_rq(this_cpu)->nr_running == 1)
		return this_cpu;

	return no_target;
}

static int wake_affine_weight(struct sched_domain *sd, struct task_struct *p, int this_cpu,
			      int prev_cpu, int sync)
{
	s64 this_eff_load, prev_eff_load;
	unsigned long task_load;

	this_eff_load = (s64)target_load(this_cpu, (int)sd->wake_idx);

	if (sync) {
		unsigned long current_load = task_h_load(current);

		if ((s64)current_load > this_eff_load)
			return this_cpu;
		this_eff_load -= (s64)current_load;
	}

	task_load = task_h_load(p);

	this_eff_load += (s64)task_load;
	if (sched_feat(WA_BIAS))
		this_eff_load *= 100;
	this_eff_load *= (s64)capacity_of(prev_cpu);

	prev_eff_load = (s64)source_load(prev_cpu, (int)sd->wake_idx);
	prev_eff_load -= (s64)task_load;
	if (sched_feat(WA_BIAS))
		prev_eff_load *= 100 + (sd->imbalance_pct - 100) / 2;
	prev_eff_load *= (s64)capacity_of(this_cpu);

	/* Equal loads favour stacking the wakee on its waker. */
	if (sync)
		prev_eff_load += 1;

	return this_eff_load < prev_eff_load ? this_cpu : no_target;
}

static int wake_affine(struct sched_domain *sd, struct task_struct *p, int this_cpu,
		       int prev_cpu, int sync)
{
	int target = no_target;

	if (sched_feat(WA_IDLE))
		target = wake_affine_idle(this_cpu, prev_cpu, sync);

	if (sched_feat(WA_WEIGHT) && target == no_target)
		target = wake_affine_weight(sd, p, this_cpu, prev_cpu, sync);

	if (target == no_target)
		return prev_cpu;

	if (schedstat_enabled())
		sd->ttwu_move_affine++;
	return target;
}

/* Scratch mask of the idle searches; preemption is off while in use. */
static DEFINE_PER_CPU(cpumask_t, select_idle_mask);

static inline void set_idle_cores(int cpu, int val)
{
	struct sched_domain_shared *sds = READ_ONCE(per_cpu(sd_llc_shared, cpu));

	if (sds)
		WRITE_ONCE(sds->has_idle_cores, val);
}

static inline bool test_idle_cores(int cpu, bool def)
{
	struct sched_domain_shared *sds = READ_ONCE(per_cpu(sd_llc_shared, cpu));

	if (sds)
		return READ_ONCE(sds->has_idle_cores);
	return def;
}

/* A core all of whose hardware threads are idle, searched from target;
 * when there is none, the cache domain stops looking for one. */
static int select_idle_core(struct task_struct *p, struct sched_domain *sd, int target)
{
	struct cpumask *cpus = this_cpu_ptr(&select_idle_mask);
	int core, cpu;

	if (!sched_smt_present)
		return -1;
	if (!test_idle_cores(target, false))
		return -1;

	cpumask_and(cpus, sched_domain_span(sd), p->cpus_ptr);

	for_each_cpu_wrap(core, cpus, target) {
		bool idle = true;

		for_each_cpu(cpu, cpu_smt_mask(core)) {
			cpumask_clear_cpu((unsigned int)cpu, cpus);
			if (!available_idle_cpu(cpu))
				idle = false;
		}
		if (idle)
			return core;
	}

	set_idle_cores(target, 0);
	return -1;
}

/* An idle hardware-thread sibling of target. */
static int select_idle_smt(struct task_struct *p, struct sched_domain *sd, int target)
{
	int cpu;

	if (!sched_smt_present)
		return -1;

	for_each_cpu(cpu, cpu_smt_mask(target)) {
		if (!cpumask_test_cpu((unsigned int)cpu, p->cpus_ptr))
			continue;
		if (available_idle_cpu(cpu))
			return cpu;
	}
	return -1;
}

extern "C" {

/* An idle CPU of the cache domain, searched from target within a budget
 * that weighs how long this CPU expects to stay idle against the measured
 * cost of a search; -1 when none was found. */
int select_idle_cpu(struct task_struct *p, struct sched_domain *sd, int target)
{
	struct cpumask *cpus = this_cpu_ptr(&select_idle_mask);
	struct sched_domain *this_sd;
	u64 avg_cost, avg_idle;
	u64 time, cost;
	s64 delta;
	int cpu, nr = INT_MAX;

	this_sd = rcu_dereference(*this_cpu_ptr(&sd_llc));
	if (!this_sd)
		return -1;

	/* Half the expected idle time, by the usual average of it. */
	avg_idle = this_rq()->avg_idle / 512;
	avg_cost = this_sd->avg_scan_cost + 1;

	if (sched_feat(SIS_AVG_CPU) && avg_idle < avg_cost)
		return -1;

	if (sched_feat(SIS_PROP)) {
		u64 span_avg = sd->span_weight * avg_idle;

		if (span_avg > 4 * avg_cost)
			nr = (int)(span_avg / (u32)avg_cost);
		else
			nr = 4;
	}

	time = local_clock();

	cpumask_and(cpus, sched_domain_span(sd), p->cpus_ptr);

	for_each_cpu_wrap(cpu, cpus, target) {
		if (!--nr)
			return -1;
		if (available_idle_cpu(cpu))
			break;
	}

	time = local_clock() - time;
	cost = this_sd->avg_scan_cost;
	delta = (s64)(time - cost);
	this_sd->avg_scan_cost = (u64)((s64)cost + delta / 8);

	return cpu < (int)nr_cpu_ids ? cpu : -1;
}

/* An idle CPU near target: target itself, prev, the task's recently used
 * CPU, an idle core, an idle CPU or an idle sibling of the cache domain;
 * else target. */
int select_idle_sibling(struct task_struct *p, int prev, int target)
{
	struct sched_domain *sd;
	int i, recent_used_cpu;

	if (available_idle_cpu(target))
		return target;

	if (prev != target && cpus_share_cache(prev, target) && available_idle_cpu(prev))
		return prev;

	recent_used_cpu = p->recent_used_cpu;
	if (recent_used_cpu != prev && recent_used_cpu != target &&
	    cpus_share_cache(recent_used_cpu, target) && available_idle_cpu(recent_used_cpu) &&
	    cpumask_test_cpu((unsigned int)recent_used_cpu, p->cpus_ptr)) {
		/* Next time, prev is the one to try. */
		p->recent_used_cpu = prev;
		return recent_used_cpu;
	}

	sd = rcu_dereference(per_cpu(sd_llc, target));
	if (!sd)
		return target;

	i = select_idle_core(p, sd, target);
	if ((unsigned int)i < nr_cpumask_bits)
		return i;

	i = select_idle_cpu(p, sd, target);
	if ((unsigned int)i < nr_cpumask_bits)
		return i;

	i = select_idle_smt(p, sd, target);
	if ((unsigned int)i < nr_cpumask_bits)
		return i;

	return target;
}

/* The best CPU of a group for p: the idle one in the shallowest idle
 * state (the most recently idled among equals, whose cache is warmest),
 * else the least loaded one. */
int find_idlest_group_cpu(struct sched_group *group, struct task_struct *p, int this_cpu)
{
	unsigned long load, min_load = ULONG_MAX;
	unsigned int min_exit_latency = UINT_MAX;
	u64 latest_idle_timestamp = 0;
	int least_loaded_cpu = this_cpu;
	int shallowest_idle_cpu = -1;
	int i;

	if (group->group_weight == 1)
		return (int)cpumask_first(sched_group_span(group));

	for_each_cpu_and(i, sched_group_span(group), p->cpus_ptr) {
		if (available_idle_cpu(i)) {
			struct rq *rq = cpu_rq(i);
			struct cpuidle_state *idle = rq->idle_state;

			if (idle && idle->exit_latency < min_exit_latency) {
				min_exit_latency = idle->exit_latency;
				latest_idle_timestamp = rq->idle_stamp;
				shallowest_idle_cpu = i;
			} else if ((!idle || idle->exit_latency == min_exit_latency) &&
				   rq->idle_stamp > latest_idle_timestamp) {
				latest_idle_timestamp = rq->idle_stamp;
				shallowest_idle_cpu = i;
			}
		} else if (shallowest_idle_cpu == -1) {
			load = weighted_cpuload(cpu_rq(i));
			if (load < min_load) {
				min_load = load;
				least_loaded_cpu = i;
			}
		}
	}

	return shallowest_idle_cpu != -1 ? shallowest_idle_cpu : least_loaded_cpu;
}

} /* extern "C" */

/* The idlest group of sd for p, or none when p had better stay in the
 * local one. */
static struct sched_group *find_idlest_group(struct sched_domain *sd, struct task_struct *p,
					     int this_cpu, int sd_flag)
{
	struct sched_group *idlest = nullptr, *group = sd->groups;
	struct sched_group *most_spare_sg = nullptr;
	unsigned long min_runnable_load = ULONG_MAX;
	unsigned long this_runnable_load = ULONG_MAX;
	unsigned long min_avg_load = ULONG_MAX, this_avg_load = ULONG_MAX;
	unsigned long most_spare = 0, this_spare = 0;
	int load_idx = (int)sd->forkexec_idx;
	int imbalance_scale = 100 + ((int)sd->imbalance_pct - 100) / 2;
	unsigned long imbalance =
		scale_load_down(NICE_0_LOAD) * (sd->imbalance_pct - 100) / 100;

	if (sd_flag & SD_BALANCE_WAKE)
		load_idx = (int)sd->wake_idx;

	do {
		unsigned long load, avg_load, runnable_load;
		unsigned long spare_cap, max_spare_cap;
		int local_group;
		int i;

		if (!cpumask_intersects(sched_group_span(group), p->cpus_ptr))
			continue;

		local_group = cpumask_test_cpu((unsigned int)this_cpu, sched_group_span(group));

		avg_load = 0;
		runnable_load = 0;
		max_spare_cap = 0;

		for_each_cpu(i, sched_group_span(group)) {
			if (local_group)
				load = source_load(i, load_idx);
			else
				load = target_load(i, load_idx);

			runnable_load += load;
			avg_load += cpu_rq(i)->cfs.avg.load_avg;

			spare_cap = capacity_spare_without(i, p);
			if (spare_cap > max_spare_cap)
				max_spare_cap = spare_cap;
		}

		/* Relative to the group's capacity. */
		avg_load = (avg_load * SCHED_CAPACITY_SCALE) / group->sgc->capacity;
		runnable_load = (runnable_load * SCHED_CAPACITY_SCALE) / group->sgc->capacity;

		if (local_group) {
			this_runnable_load = runnable_load;
			this_avg_load = avg_load;
			this_spare = max_spare_cap;
		} else {
			if (min_runnable_load > (runnable_load + imbalance)) {
				min_runnable_load = runnable_load;
				min_avg_load = avg_load;
				idlest = group;
			} else if ((runnable_load < (min_runnable_load + imbalance)) &&
				   (100 * min_avg_load > (unsigned long)imbalance_scale * avg_load)) {
				min_avg_load = avg_load;
				idlest = group;
			}

			if (most_spare < max_spare_cap) {
				most_spare = max_spare_cap;
				most_spare_sg = group;
			}
		}
	} while (group = group->next, group != sd->groups);

	/* A new task has no utilisation to go by. */
	if (sd_flag & SD_BALANCE_FORK)
		goto skip_spare;

	if (this_spare > task_util(p) / 2 &&
	    (unsigned long)imbalance_scale * this_spare > 100 * most_spare)
		return nullptr;

	if (most_spare > task_util(p) / 2)
		return most_spare_sg;

skip_spare:
	if (!idlest)
		return nullptr;

	/* Across NUMA nodes, move only for a clear gain. */
	if ((sd->flags & SD_NUMA) && min_runnable_load + imbalance >= this_runnable_load)
		return nullptr;

	if (min_runnable_load > this_runnable_load + imbalance)
		return nullptr;

	if ((this_runnable_load < (min_runnable_load + imbalance)) &&
	    (100 * this_avg_load < (unsigned long)imbalance_scale * min_avg_load))
		return nullptr;

	return idlest;
}

/* The slow path: down the domains that balance on this event, into the
 * idlest group of each and its best CPU. */
static int find_idlest_cpu(struct sched_domain *sd, struct task_struct *p, int cpu, int prev_cpu,
			   int sd_flag)
{
	int new_cpu = cpu;

	if (!cpumask_intersects(sched_domain_span(sd), p->cpus_ptr))
		return prev_cpu;

	/* A fork's child has no averages to bring up to date. */
	if (!(sd_flag & SD_BALANCE_FORK))
		sync_entity_load_avg(&p->se);

	while (sd) {
		struct sched_group *group;
		struct sched_domain *tmp;
		unsigned int weight;

		if (!(sd->flags & sd_flag)) {
			sd = sd->child;
			continue;
		}

		group = find_idlest_group(sd, p, cpu, sd_flag);
		if (!group) {
			sd = sd->child;
			continue;
		}

		new_cpu = find_idlest_group_cpu(group, p, cpu);
		if (new_cpu == cpu) {
			sd = sd->child;
			continue;
		}

		/* Go on below, among the new CPU's domains. */
		cpu = new_cpu;
		weight = sd->span_weight;
		sd = nullptr;
		for_each_domain(cpu, tmp) {
			if (weight <= tmp->span_weight)
				break;
			if (tmp->flags & sd_flag)
				sd = tmp;
		}
	}

	return new_cpu;
}

/* The CPU a fair task is placed on when it wakes, forks or execs.
 * Called with p->pi_lock held and preemption off, no run-queue lock. */
static int select_task_rq_fair(struct task_struct *p, int prev_cpu, int sd_flag, int wake_flags)
{
	struct sched_domain *tmp, *sd = nullptr;
	int cpu = smp_processor_id();
	int new_cpu = prev_cpu;
	int want_affine = 0;
	int sync = (wake_flags & WF_SYNC) && !(current->flags & PF_EXITING);

	if (sd_flag & SD_BALANCE_WAKE) {
		record_wakee(p);
		want_affine = !wake_wide(p) && !wake_cap(p, cpu, prev_cpu) &&
			      cpumask_test_cpu((unsigned int)cpu, p->cpus_ptr);
	}

	rcu_read_lock();
	for_each_domain(cpu, tmp) {
		if (!(tmp->flags & SD_LOAD_BALANCE))
			break;

		/* Both CPUs are in this domain: choose between them. */
		if (want_affine && (tmp->flags & SD_WAKE_AFFINE) &&
		    cpumask_test_cpu((unsigned int)prev_cpu, sched_domain_span(tmp))) {
			if (cpu != prev_cpu)
				new_cpu = wake_affine(tmp, p, cpu, prev_cpu, sync);
			sd = nullptr;
			break;
		}

		if (tmp->flags & sd_flag)
			sd = tmp;
		else if (!want_affine)
			break;
	}

	if (unlikely(sd)) {
		new_cpu = find_idlest_cpu(sd, p, cpu, prev_cpu, sd_flag);
	} else if (sd_flag & SD_BALANCE_WAKE) {
		new_cpu = select_idle_sibling(p, prev_cpu, new_cpu);
		if (want_affine)
			current->recent_used_cpu = cpu;
	}
	rcu_read_unlock();

	return new_cpu;
}

extern "C" const struct sched_class fair_sched_class = {
	.next = &idle_sched_class,
	.enqueue_task = enqueue_task_fair,
	.dequeue_task = dequeue_task_fair,
	.yield_task = yield_task_fair,
	.yield_to_task = yield_to_task_fair,
	.check_preempt_curr = check_preempt_wakeup,
	.pick_next_task = pick_next_task_fair,
	.put_prev_task = put_prev_task_fair,
	.select_task_rq = select_task_rq_fair,
	.migrate_task_rq = migrate_task_rq_fair,
	.task_woken = nullptr,
	.set_cpus_allowed = set_cpus_allowed_common,
	.rq_online = rq_online_fair,
	.rq_offline = rq_offline_fair,
	.set_curr_task = set_curr_task_fair,
	.task_tick = task_tick_fair,
	.task_fork = task_fork_fair,
	.task_dead = task_dead_fair,
	.switched_from = switched_from_fair,
	.switched_to = switched_to_fair,
	.prio_changed = prio_changed_fair,
	.get_rr_interval = get_rr_interval_fair,
	.update_curr = update_curr_fair,
	.task_change_group = task_change_group_fair,
};
