/* Fair load balancing.
 *
 * Tasks move by pulling: a CPU that is idle, about to go idle, or due for
 * a periodic pass looks along its domains for the busiest group and the
 * busiest run queue in it, and detaches tasks from that queue's tail.
 * When only a running task could move, the busy CPU's stopper pushes it
 * (active balance).  Idle CPUs whose tick is stopped are balanced on
 * their behalf by one of them, kicked from a busy CPU's tick.
 *
 * Two run-queue locks are never held together: tasks are detached under
 * the source lock, marked migrating, and attached under the destination
 * lock.  Group statistics are read without locks.  Domains are followed
 * under RCU. */
#include <tarel/interrupt.h>
#include <tarel/jiffies.h>
#include <tarel/rcupdate.h>
#include <tarel/sched/isolation.h>
#include <tarel/spinlock.h>
#include <tarel/stop_machine.h>

#include "fair.h"
#include "pelt.h"
#include "sched.h"

/*
 * Load indices: decayed histories of each CPU's load, for biasing.
 */

#define CPU_LOAD_IDX_MAX 5
#define DEGRADE_SHIFT 7

/* Missed ticks after which index i has decayed to 0, and the factors (in
 * 1/128) for 2^j missed ticks at index i. */
static const u8 degrade_zero_ticks[CPU_LOAD_IDX_MAX] = { 0, 8, 32, 64, 128 };
static const u8 degrade_factor[CPU_LOAD_IDX_MAX][DEGRADE_SHIFT + 1] = {
	{ 0, 0, 0, 0, 0, 0, 0, 0 },
	{ 64, 32, 8, 0, 0, 0, 0, 0 },
	{ 96, 72, 40, 12, 1, 0, 0, 0 },
	{ 112, 98, 75, 43, 15, 1, 0, 0 },
	{ 120, 112, 98, 76, 45, 16, 2, 0 },
};

extern "C" {

/* load at index idx after missed_updates ticks without an update. */
unsigned long decay_load_missed(unsigned long load, unsigned long missed_updates, int idx)
{
	int j = 0;

	if (!missed_updates)
		return load;
	if (missed_updates >= degrade_zero_ticks[idx])
		return 0;
	if (idx == 1)
		return load >> missed_updates;
	while (missed_updates) {
		if (missed_updates % 2)
			load = (load * degrade_factor[idx][j]) >> DEGRADE_SHIFT;
		missed_updates >>= 1;
		j++;
	}
	return load;
}

/* Folds this_load into the indices after pending_updates ticks (the
 * missed ones at the load kept in index 0 while the tick was stopped). */
void cpu_load_update(struct rq *this_rq, unsigned long this_load, unsigned long pending_updates)
{
	unsigned long tickless_load = this_rq->cpu_load[0];
	unsigned long i, scale;

	this_rq->nr_load_updates++;
	this_rq->cpu_load[0] = this_load;
	for (i = 1, scale = 2; i < CPU_LOAD_IDX_MAX; i++, scale += scale) {
		unsigned long old_load, new_load;

		old_load = this_rq->cpu_load[i];
		old_load = decay_load_missed(old_load, pending_updates - 1, (int)i);
		if (tickless_load) {
			old_load -= decay_load_missed(tickless_load, pending_updates - 1, (int)i);
			old_load += tickless_load;
		}
		new_load = this_load;
		/* Round up while rising, so the index reaches the load. */
		if (new_load > old_load)
			new_load += scale - 1;
		this_rq->cpu_load[i] = (old_load * (scale - 1) + new_load) >> i;
	}
}

/* From the tick, rq locked. */
void cpu_load_update_active(struct rq *this_rq)
{
	unsigned long load = weighted_cpuload(this_rq);

	if (this_rq->nohz_tick_stopped) {
		unsigned long curr_jiffies = READ_ONCE(jiffies);
		unsigned long pending_updates = curr_jiffies - this_rq->last_load_update_tick;

		if (pending_updates) {
			this_rq->last_load_update_tick = curr_jiffies;
			cpu_load_update(this_rq, load, pending_updates);
		}
	} else {
		this_rq->last_load_update_tick = READ_ONCE(jiffies);
		cpu_load_update(this_rq, load, 1);
	}
}

/* The tick stops: the load is frozen in index 0 meanwhile. */
void cpu_load_update_nohz_start(void)
{
	struct rq *this_rq = this_rq();

	this_rq->cpu_load[0] = weighted_cpuload(this_rq);
}

/* The tick restarts: fold the ticks it missed. */
void cpu_load_update_nohz_stop(void)
{
	unsigned long curr_jiffies = READ_ONCE(jiffies);
	struct rq *this_rq = this_rq();
	struct rq_flags rf;

	if (curr_jiffies == this_rq->last_load_update_tick)
		return;
	rq_lock(this_rq, &rf);
	update_rq_clock(this_rq);
	unsigned long pending_updates = curr_jiffies - this_rq->last_load_update_tick;

	this_rq->last_load_update_tick = curr_jiffies;
	cpu_load_update(this_rq, weighted_cpuload(this_rq), pending_updates);
	rq_unlock(this_rq, &rf);
}

} /* extern "C" */

/* An idle CPU's indices, folded for the ticks it missed (rq locked). */
static void cpu_load_update_idle(struct rq *this_rq)
{
	unsigned long curr_jiffies = READ_ONCE(jiffies);
	unsigned long pending_updates;

	/* Only while there is no load left to fold. */
	if (weighted_cpuload(this_rq))
		return;
	pending_updates = curr_jiffies - this_rq->last_load_update_tick;
	if (!pending_updates)
		return;
	this_rq->last_load_update_tick = curr_jiffies;
	cpu_load_update(this_rq, 0, pending_updates);
}

/*
 * One balancing attempt and its statistics.
 */

enum group_type {
	group_other = 0,
	group_imbalanced,
	group_overloaded,
};

struct sg_lb_stats {
	unsigned long avg_load;
	unsigned long group_load;
	unsigned long sum_weighted_load;
	unsigned long load_per_task;
	unsigned long group_capacity;
	unsigned long group_util;
	unsigned int sum_nr_running;
	unsigned int idle_cpus;
	unsigned int group_weight;
	enum group_type group_type;
	int group_no_capacity;
	unsigned int nr_numa_running;
	unsigned int nr_preferred_running;
};

struct sd_lb_stats {
	struct sched_group *busiest;
	struct sched_group *local;
	unsigned long total_running;
	unsigned long total_load;
	unsigned long total_capacity;
	unsigned long avg_load;
	struct sg_lb_stats busiest_stat;
	struct sg_lb_stats local_stat;
};

/* The CPUs idle with their tick stopped, balanced on their behalf. */
static struct {
	cpumask_t idle_cpus_mask;
	atomic_t nr_cpus;
	int has_blocked;
	unsigned long next_balance;
	unsigned long next_blocked;
} nohz;


/* How long blocked load of idle CPUs waits for its next update: 32 ms. */
#define LOAD_AVG_PERIOD_JIFFIES 8

/* Tasks examined between two drops of the source's lock. */
#define SCHED_NR_MIGRATE_BREAK 32

static inline unsigned long capacity_of(int cpu)
{
	return cpu_rq(cpu)->cpu_capacity;
}

static inline struct cfs_rq *cfs_rq_of_task(struct task_struct *p)
{
	return p->se.cfs_rq;
}

/* A CPU outside every domain (isolated, or alone) balances with nobody. */
static inline int on_null_domain(struct rq *rq)
{
	return !rcu_dereference(rq->sd);
}

/* The interval doubles up to this while every task is pinned (ms). */
#define MAX_PINNED_INTERVAL 512

static inline void init_sd_lb_stats(struct sd_lb_stats *sds)
{
	*sds = (struct sd_lb_stats){};
	sds->busiest_stat.group_type = group_other;
}

static int get_sd_load_idx(struct sched_domain *sd, enum cpu_idle_type idle)
{
	switch (idle) {
	case CPU_NOT_IDLE:
		return (int)sd->busy_idx;
	case CPU_NEWLY_IDLE:
		return (int)sd->newidle_idx;
	default:
		return (int)sd->idle_idx;
	}
}

/* Temporary: bandwidth control comes later; no queue is throttled. */
static inline int throttled_lb_pair(struct task_group *tg, int src_cpu, int dest_cpu)
{
	return 0;
}

/* Temporary: automatic NUMA balancing comes later; no task has fault
 * statistics, so locality never decides. */
static int migrate_degrades_locality(struct task_struct *p, struct lb_env *env)
{
	return -1;
}

/* Whether p is cache-hot on its CPU: it ran there too recently, or it
 * is the destination's buddy. */
static int task_hot(struct task_struct *p, struct lb_env *env)
{
	s64 delta;

	if (p->sched_class != &fair_sched_class)
		return 0;
	if (unlikely(p->policy == SCHED_IDLE))
		return 0;
	if (sched_feat(CACHE_HOT_BUDDY) && env->dst_rq->nr_running &&
	    (&p->se == cfs_rq_of_task(p)->next || &p->se == cfs_rq_of_task(p)->last))
		return 1;
	if ((int)sysctl_sched_migration_cost == -1)
		return 1;
	if (sysctl_sched_migration_cost == 0)
		return 0;
	delta = (s64)(rq_clock_task(env->src_rq) - p->se.exec_start);
	return delta < (s64)sysctl_sched_migration_cost;
}

extern "C" int can_migrate_task(struct task_struct *p, struct lb_env *env)
{
	int tsk_cache_hot;

	if (throttled_lb_pair(task_group(p), env->src_cpu, env->dst_cpu))
		return 0;

	if (!cpumask_test_cpu(env->dst_cpu, p->cpus_ptr)) {
		int cpu;

		env->flags |= LBF_SOME_PINNED;
		/* Another CPU of the destination group may take it: once per
		 * pass, and not when newly idle (that pass is short). */
		if (env->idle == CPU_NEWLY_IDLE || (env->flags & LBF_DST_PINNED))
			return 0;
		for_each_cpu_and(cpu, env->dst_grpmask, env->cpus) {
			if (cpumask_test_cpu(cpu, p->cpus_ptr)) {
				env->flags |= LBF_DST_PINNED;
				env->new_dst_cpu = cpu;
				break;
			}
		}
		return 0;
	}

	env->flags &= ~LBF_ALL_PINNED;

	if (task_running(env->src_rq, p))
		return 0;

	tsk_cache_hot = migrate_degrades_locality(p, env);
	if (tsk_cache_hot == -1)
		tsk_cache_hot = task_hot(p, env);

	if (tsk_cache_hot <= 0 || env->sd->nr_balance_failed > env->sd->cache_nice_tries) {
		if (tsk_cache_hot == 1)
			env->sd->lb_hot_gained[env->idle]++;
		return 1;
	}
	return 0;
}

/* Takes p off the source queue for the destination (source locked). */
static void detach_task(struct task_struct *p, struct lb_env *env)
{
	p->on_rq = TASK_ON_RQ_MIGRATING;
	deactivate_task(env->src_rq, p, DEQUEUE_NOCLOCK);
	set_task_cpu(p, (unsigned int)env->dst_cpu);
}

/* Detaches up to imbalance worth of load from the source's tail into
 * env->tasks; the number detached. */
static int detach_tasks(struct lb_env *env)
{
	struct list_head *tasks = &env->src_rq->cfs_tasks;
	struct task_struct *p;
	unsigned long load;
	int detached = 0;

	if (env->imbalance <= 0)
		return 0;

	while (!list_empty(tasks)) {
		/* An idle destination leaves the source its last task. */
		if (env->idle != CPU_NOT_IDLE && env->src_rq->nr_running <= 1)
			break;

		p = list_last_entry(tasks, struct task_struct, se.group_node);

		env->loop++;
		if (env->loop > env->loop_max)
			break;
		if (env->loop > env->loop_break) {
			env->loop_break += SCHED_NR_MIGRATE_BREAK;
			env->flags |= LBF_NEED_BREAK;
			break;
		}

		if (!can_migrate_task(p, env))
			goto next;

		load = task_h_load(p);
		if (!load)
			load = 1;
		if (sched_feat(LB_MIN) && load < 16 && !env->sd->nr_balance_failed)
			goto next;
		if ((long)(load / 2) > env->imbalance)
			goto next;

		detach_task(p, env);
		list_add(&p->se.group_node, &env->tasks);
		detached++;
		env->imbalance -= (long)load;

		/* A newly idle pass takes one task: it must be quick. */
		if (env->idle == CPU_NEWLY_IDLE)
			break;
		if (env->imbalance <= 0)
			break;
		continue;
next:
		list_move(&p->se.group_node, tasks);
	}

	env->sd->lb_gained[env->idle] += (unsigned int)detached;
	return detached;
}

extern "C" void attach_task(struct rq *rq, struct task_struct *p)
{
	BUG_ON(task_rq(p) != rq);
	activate_task(rq, p, ENQUEUE_NOCLOCK);
	p->on_rq = TASK_ON_RQ_QUEUED;
	check_preempt_curr(rq, p, 0);
}

static void attach_one_task(struct rq *rq, struct task_struct *p)
{
	struct rq_flags rf;

	rq_lock(rq, &rf);
	update_rq_clock(rq);
	attach_task(rq, p);
	rq_unlock(rq, &rf);
}

static void attach_tasks(struct lb_env *env)
{
	struct list_head *tasks = &env->tasks;
	struct rq_flags rf;

	rq_lock(env->dst_rq, &rf);
	update_rq_clock(env->dst_rq);
	while (!list_empty(tasks)) {
		struct task_struct *p = list_first_entry(tasks, struct task_struct, se.group_node);

		list_del_init(&p->se.group_node);
		attach_task(env->dst_rq, p);
	}
	rq_unlock(env->dst_rq, &rf);
}

/*
 * Group statistics and the busiest group.
 */

static inline int check_cpu_capacity(struct rq *rq, struct sched_domain *sd)
{
	return rq->cpu_capacity * sd->imbalance_pct < rq->cpu_capacity_orig * 100;
}

/* The group's load is imbalanced at the level below (affinity kept it). */
static inline int sg_imbalanced(struct sched_group *group)
{
	return group->sgc->imbalance;
}

/* Fewer tasks than CPUs, or utilisation clearly below capacity. */
static inline bool group_has_capacity(struct lb_env *env, struct sg_lb_stats *sgs)
{
	if (sgs->sum_nr_running < sgs->group_weight)
		return true;
	if (sgs->group_capacity * 100 > sgs->group_util * env->sd->imbalance_pct)
		return true;
	return false;
}

/* More tasks than CPUs and utilisation above capacity. */
static inline bool group_is_overloaded(struct lb_env *env, struct sg_lb_stats *sgs)
{
	if (sgs->sum_nr_running <= sgs->group_weight)
		return false;
	if (sgs->group_capacity * 100 < sgs->group_util * env->sd->imbalance_pct)
		return true;
	return false;
}

/* Whether sg's CPUs are clearly smaller than ref's. */
static inline bool group_smaller_cpu_capacity(struct sched_group *sg, struct sched_group *ref)
{
	return sg->sgc->min_capacity * capacity_margin < ref->sgc->min_capacity * 1024;
}

static enum group_type group_classify(struct sched_group *group, struct sg_lb_stats *sgs)
{
	if (sgs->group_no_capacity)
		return group_overloaded;
	if (sg_imbalanced(group))
		return group_imbalanced;
	return group_other;
}

extern "C" bool update_nohz_stats(struct rq *rq, bool force);

static void update_sg_lb_stats(struct lb_env *env, struct sched_group *group, int load_idx,
			       int local_group, struct sg_lb_stats *sgs, bool *overload)
{
	unsigned long load;
	int i, nr_running;

	*sgs = (struct sg_lb_stats){};

	for_each_cpu_and(i, sched_group_span(group), env->cpus) {
		struct rq *rq = cpu_rq(i);

		if ((env->flags & LBF_NOHZ_STATS) && update_nohz_stats(rq, false))
			env->flags |= LBF_NOHZ_AGAIN;

		/* The local group's load is overestimated, a remote one's
		 * underestimated: balance only clear differences. */
		if (local_group)
			load = target_load(i, load_idx);
		else
			load = source_load(i, load_idx);

		sgs->group_load += load;
		sgs->group_util += cpu_util(i);
		sgs->sum_nr_running += rq->cfs.h_nr_running;

		nr_running = (int)rq->nr_running;
		if (nr_running > 1)
			*overload = true;

		sgs->nr_numa_running += rq->nr_numa_running;
		sgs->nr_preferred_running += rq->nr_preferred_running;
		sgs->sum_weighted_load += weighted_cpuload(rq);
		if (!nr_running && idle_cpu(i))
			sgs->idle_cpus++;
	}

	sgs->group_capacity = group->sgc->capacity;
	sgs->avg_load = (sgs->group_load * SCHED_CAPACITY_SCALE) / sgs->group_capacity;
	if (sgs->sum_nr_running)
		sgs->load_per_task = sgs->sum_weighted_load / sgs->sum_nr_running;
	sgs->group_weight = group->group_weight;
	sgs->group_no_capacity = group_is_overloaded(env, sgs);
	sgs->group_type = group_classify(group, sgs);
}

static bool update_sd_pick_busiest(struct lb_env *env, struct sd_lb_stats *sds,
				   struct sched_group *sg, struct sg_lb_stats *sgs)
{
	struct sg_lb_stats *busiest = &sds->busiest_stat;

	if (sgs->group_type > busiest->group_type)
		return true;
	if (sgs->group_type < busiest->group_type)
		return false;
	if (sgs->avg_load <= busiest->avg_load)
		return false;

	if (!(env->sd->flags & SD_ASYM_CPUCAPACITY))
		goto asym_packing;

	/* Moving a group's tasks to clearly smaller CPUs costs throughput. */
	if (sgs->sum_nr_running <= sgs->group_weight &&
	    group_smaller_cpu_capacity(sds->local, sg))
		return false;

asym_packing:
	if (!(env->sd->flags & SD_ASYM_PACKING))
		return true;
	if (env->idle == CPU_NOT_IDLE)
		return true;
	/* Pack onto the preferred CPUs: pull from a group whose preferred
	 * CPU ranks below the destination. */
	if (sgs->sum_nr_running && sched_asym_prefer(env->dst_cpu, sg->asym_prefer_cpu)) {
		if (!sds->busiest)
			return true;
		if (sched_asym_prefer(sds->busiest->asym_prefer_cpu, sg->asym_prefer_cpu))
			return true;
	}
	return false;
}

static inline enum fbq_type fbq_classify_group(struct sg_lb_stats *sgs)
{
	if (sgs->sum_nr_running > sgs->nr_numa_running)
		return regular;
	if (sgs->sum_nr_running > sgs->nr_preferred_running)
		return remote;
	return all;
}

static inline enum fbq_type fbq_classify_rq(struct rq *rq)
{
	if (rq->nr_running > rq->nr_numa_running)
		return regular;
	if (rq->nr_running > rq->nr_preferred_running)
		return remote;
	return all;
}

static void update_sd_lb_stats(struct lb_env *env, struct sd_lb_stats *sds)
{
	struct sched_domain *child = env->sd->child;
	struct sched_group *sg = env->sd->groups;
	struct sg_lb_stats *local = &sds->local_stat;
	struct sg_lb_stats tmp_sgs;
	int load_idx, prefer_sibling = 0;
	bool overload = false;

	if (child && (child->flags & SD_PREFER_SIBLING))
		prefer_sibling = 1;

	if (env->idle == CPU_NEWLY_IDLE && READ_ONCE(nohz.has_blocked))
		env->flags |= LBF_NOHZ_STATS;

	load_idx = get_sd_load_idx(env->sd, env->idle);

	do {
		struct sg_lb_stats *sgs = &tmp_sgs;
		int local_group = cpumask_test_cpu(env->dst_cpu, sched_group_span(sg));

		if (local_group) {
			sds->local = sg;
			sgs = local;
			if (env->idle != CPU_NEWLY_IDLE ||
			    time_after_eq(jiffies, sg->sgc->next_update))
				update_group_capacity(env->sd, env->dst_cpu);
		}

		update_sg_lb_stats(env, sg, load_idx, local_group, sgs, &overload);

		if (local_group)
			goto next_group;

		/* With a sibling preference, a group that has more than one
		 * task more than a local group with room counts as full. */
		if (prefer_sibling && sds->local && group_has_capacity(env, local) &&
		    sgs->sum_nr_running > local->sum_nr_running + 1) {
			sgs->group_no_capacity = 1;
			sgs->group_type = group_classify(sg, sgs);
		}

		if (update_sd_pick_busiest(env, sds, sg, sgs)) {
			sds->busiest = sg;
			sds->busiest_stat = *sgs;
		}

next_group:
		sds->total_running += sgs->sum_nr_running;
		sds->total_load += sgs->group_load;
		sds->total_capacity += sgs->group_capacity;
		sg = sg->next;
	} while (sg != env->sd->groups);

	if ((env->flags & LBF_NOHZ_AGAIN) &&
	    cpumask_subset(&nohz.idle_cpus_mask, sched_domain_span(env->sd)))
		WRITE_ONCE(nohz.next_blocked, jiffies + LOAD_AVG_PERIOD_JIFFIES);

	if (env->sd->flags & SD_NUMA)
		env->fbq_type = fbq_classify_group(&sds->busiest_stat);

	if (!env->sd->parent) {
		/* The top level tells idle balancing whether anything is
		 * queued behind a running task anywhere. */
		if (READ_ONCE(env->dst_rq->rd->overload) != (int)overload)
			WRITE_ONCE(env->dst_rq->rd->overload, (int)overload);
	}
}

/* With asymmetric packing an idle destination of higher priority takes
 * the busiest group's whole load. */
static int check_asym_packing(struct lb_env *env, struct sd_lb_stats *sds)
{
	int busiest_cpu;

	if (!(env->sd->flags & SD_ASYM_PACKING))
		return 0;
	if (env->idle == CPU_NOT_IDLE)
		return 0;
	if (!sds->busiest)
		return 0;
	busiest_cpu = sds->busiest->asym_prefer_cpu;
	if (sched_asym_prefer(busiest_cpu, env->dst_cpu))
		return 0;
	env->imbalance = (long)((sds->busiest_stat.avg_load * sds->busiest_stat.group_capacity +
				 SCHED_CAPACITY_SCALE / 2) >>
				SCHED_CAPACITY_SHIFT);
	return 1;
}

/* A small imbalance: move one task when that raises the capacity used. */
static void fix_small_imbalance(struct lb_env *env, struct sd_lb_stats *sds)
{
	unsigned long tmp, capa_now = 0, capa_move = 0;
	unsigned int imbn = 2;
	unsigned long scaled_busy_load_per_task;
	struct sg_lb_stats *local = &sds->local_stat, *busiest = &sds->busiest_stat;

	if (!local->sum_nr_running) {
		/* No run queue's lock is held here: other processors enqueue
		 * and dequeue on the destination meanwhile, so its count is
		 * read once and the divide uses the value tested. */
		struct rq *dst = cpu_rq(env->dst_cpu);
		unsigned int nr = READ_ONCE(dst->cfs.h_nr_running);

		local->load_per_task = nr ? weighted_cpuload(dst) / nr : 0;
	} else if (busiest->load_per_task > local->load_per_task) {
		imbn = 1;
	}

	scaled_busy_load_per_task =
		(busiest->load_per_task * SCHED_CAPACITY_SCALE) / busiest->group_capacity;

	if (busiest->avg_load + scaled_busy_load_per_task >=
	    local->avg_load + (scaled_busy_load_per_task * imbn)) {
		env->imbalance = (long)busiest->load_per_task;
		return;
	}

	capa_now += busiest->group_capacity * min(busiest->load_per_task, busiest->avg_load);
	capa_now += local->group_capacity * min(local->load_per_task, local->avg_load);
	capa_now /= SCHED_CAPACITY_SCALE;

	if (busiest->avg_load > scaled_busy_load_per_task)
		capa_move += busiest->group_capacity *
			     min(busiest->load_per_task,
				 busiest->avg_load - scaled_busy_load_per_task);

	if (busiest->avg_load * busiest->group_capacity <
	    busiest->load_per_task * SCHED_CAPACITY_SCALE)
		tmp = (busiest->avg_load * busiest->group_capacity) / local->group_capacity;
	else
		tmp = (busiest->load_per_task * SCHED_CAPACITY_SCALE) / local->group_capacity;
	capa_move += local->group_capacity * min(local->load_per_task, local->avg_load + tmp);
	capa_move /= SCHED_CAPACITY_SCALE;

	if (capa_move > capa_now)
		env->imbalance = (long)busiest->load_per_task;
}

static void calculate_imbalance(struct lb_env *env, struct sd_lb_stats *sds)
{
	unsigned long max_pull, load_above_capacity = ~0UL;
	struct sg_lb_stats *local = &sds->local_stat, *busiest = &sds->busiest_stat;

	if (busiest->group_type == group_imbalanced)
		busiest->load_per_task = min(busiest->load_per_task, sds->avg_load);

	if (busiest->avg_load <= sds->avg_load || local->avg_load >= sds->avg_load) {
		env->imbalance = 0;
		fix_small_imbalance(env, sds);
		return;
	}

	if (busiest->group_type == group_overloaded && local->group_type == group_overloaded) {
		load_above_capacity = busiest->sum_nr_running * SCHED_CAPACITY_SCALE;
		if (load_above_capacity > busiest->group_capacity) {
			load_above_capacity -= busiest->group_capacity;
			load_above_capacity *= SCHED_CAPACITY_SCALE;
			load_above_capacity /= busiest->group_capacity;
		} else {
			load_above_capacity = ~0UL;
		}
	}

	max_pull = min(busiest->avg_load - sds->avg_load, load_above_capacity);
	env->imbalance = (long)(min(max_pull * busiest->group_capacity,
				    (sds->avg_load - local->avg_load) * local->group_capacity) /
				SCHED_CAPACITY_SCALE);

	if ((unsigned long)env->imbalance < busiest->load_per_task)
		fix_small_imbalance(env, sds);
}

extern "C" struct sched_group *find_busiest_group(struct lb_env *env)
{
	struct sg_lb_stats *local, *busiest;
	struct sd_lb_stats sds;

	init_sd_lb_stats(&sds);
	update_sd_lb_stats(env, &sds);
	local = &sds.local_stat;
	busiest = &sds.busiest_stat;

	if (check_asym_packing(env, &sds))
		return sds.busiest;

	if (!sds.busiest || busiest->sum_nr_running == 0)
		goto out_balanced;

	sds.avg_load = (SCHED_CAPACITY_SCALE * sds.total_load) / sds.total_capacity;

	/* Affinity kept the level below from balancing: act here. */
	if (busiest->group_type == group_imbalanced)
		goto force_balance;

	/* An idle destination with room pulls from a group without any. */
	if (env->idle != CPU_NOT_IDLE && group_has_capacity(env, local) &&
	    busiest->group_no_capacity)
		goto force_balance;

	if (local->avg_load >= busiest->avg_load)
		goto out_balanced;
	if (local->avg_load >= sds.avg_load)
		goto out_balanced;

	if (env->idle == CPU_IDLE) {
		/* Only spread idle CPUs while the busiest has no room. */
		if (busiest->group_type != group_overloaded &&
		    local->idle_cpus <= busiest->idle_cpus + 1)
			goto out_balanced;
	} else {
		if (100 * busiest->avg_load <= env->sd->imbalance_pct * local->avg_load)
			goto out_balanced;
	}

force_balance:
	calculate_imbalance(env, &sds);
	return env->imbalance ? sds.busiest : nullptr;

out_balanced:
	env->imbalance = 0;
	return nullptr;
}

/* The queue of group with the most load per capacity that may give some. */
static struct rq *find_busiest_queue(struct lb_env *env, struct sched_group *group)
{
	struct rq *busiest = nullptr, *rq;
	unsigned long busiest_load = 0, busiest_capacity = 1;
	int i;

	for_each_cpu_and(i, sched_group_span(group), env->cpus) {
		unsigned long capacity, wl;
		enum fbq_type rt;

		rq = cpu_rq(i);
		rt = fbq_classify_rq(rq);
		if (rt > env->fbq_type)
			continue;

		capacity = capacity_of(i);
		wl = weighted_cpuload(rq);

		/* A single task heavier than the imbalance stays, unless its
		 * CPU lost capacity to other work. */
		if (rq->nr_running == 1 && wl > (unsigned long)env->imbalance &&
		    !check_cpu_capacity(rq, env->sd))
			continue;

		if (wl * busiest_capacity > busiest_load * capacity) {
			busiest_load = wl;
			busiest_capacity = capacity;
			busiest = rq;
		}
	}
	return busiest;
}

/*
 * Pulling: one domain at a time.
 */

static DEFINE_PER_CPU(cpumask_t, load_balance_mask);

static int need_active_balance(struct lb_env *env)
{
	struct sched_domain *sd = env->sd;

	if (env->idle == CPU_NEWLY_IDLE) {
		/* Packing: an idle preferred CPU takes the task over. */
		if ((sd->flags & SD_ASYM_PACKING) && sched_asym_prefer(env->dst_cpu, env->src_cpu))
			return 1;
	}

	/* A lone task on a CPU that lost capacity to other work moves to a
	 * clearly roomier idle one. */
	if (env->idle != CPU_NOT_IDLE && env->src_rq->cfs.h_nr_running == 1 &&
	    check_cpu_capacity(env->src_rq, sd) &&
	    capacity_of(env->src_cpu) * sd->imbalance_pct < capacity_of(env->dst_cpu) * 100)
		return 1;

	return sd->nr_balance_failed > sd->cache_nice_tries + 2;
}

/* Whether this CPU balances sd: any newly idle one; otherwise only the
 * first idle CPU of the local group's balance mask, or its balancing CPU
 * when none is idle. */
static int should_we_balance(struct lb_env *env)
{
	struct sched_group *sg = env->sd->groups;
	int cpu, balance_cpu = -1;

	if (!cpumask_test_cpu(env->dst_cpu, env->cpus))
		return 0;
	if (env->idle == CPU_NEWLY_IDLE)
		return 1;

	for_each_cpu_and(cpu, group_balance_mask(sg), env->cpus) {
		if (!idle_cpu(cpu))
			continue;
		balance_cpu = cpu;
		break;
	}
	if (balance_cpu == -1)
		balance_cpu = group_balance_cpu(sg);
	return balance_cpu == env->dst_cpu;
}

extern "C" int active_load_balance_cpu_stop(void *data);

/* Balances this_cpu's domain sd: the number of tasks pulled.  Clears
 * *continue_balancing when this CPU should not balance sd or above. */
extern "C" int load_balance(int this_cpu, struct rq *this_rq, struct sched_domain *sd,
			    enum cpu_idle_type idle, int *continue_balancing)
{
	int ld_moved, cur_ld_moved, active_balance = 0;
	struct sched_domain *sd_parent = sd->parent;
	struct sched_group *group;
	struct rq *busiest;
	struct rq_flags rf;
	struct cpumask *cpus = this_cpu_ptr(&load_balance_mask);
	struct lb_env env = {
		.sd = sd,
		.dst_cpu = this_cpu,
		.dst_rq = this_rq,
		.dst_grpmask = sched_group_span(sd->groups),
		.idle = idle,
		.cpus = cpus,
		.loop_break = SCHED_NR_MIGRATE_BREAK,
		.fbq_type = all,
	};

	INIT_LIST_HEAD(&env.tasks);
	cpumask_and(cpus, sched_domain_span(sd), cpu_active_mask);
	sd->lb_count[idle]++;

redo:
	if (!should_we_balance(&env)) {
		*continue_balancing = 0;
		goto out_balanced;
	}

	group = find_busiest_group(&env);
	if (!group) {
		sd->lb_nobusyg[idle]++;
		goto out_balanced;
	}

	busiest = find_busiest_queue(&env, group);
	if (!busiest) {
		sd->lb_nobusyq[idle]++;
		goto out_balanced;
	}
	BUG_ON(busiest == env.dst_rq);

	sd->lb_imbalance[idle] += (unsigned int)env.imbalance;

	env.src_cpu = busiest->cpu;
	env.src_rq = busiest;

	ld_moved = 0;
	if (busiest->nr_running > 1) {
		/* Cleared by can_migrate_task as soon as one task may go. */
		env.flags |= LBF_ALL_PINNED;
		env.loop_max = min(sysctl_sched_nr_migrate, busiest->nr_running);

more_balance:
		rq_lock_irqsave(busiest, &rf);
		update_rq_clock(busiest);
		cur_ld_moved = detach_tasks(&env);
		rq_unlock(busiest, &rf);

		if (cur_ld_moved) {
			attach_tasks(&env);
			ld_moved += cur_ld_moved;
		}
		local_irq_restore(rf.flags);

		if (env.flags & LBF_NEED_BREAK) {
			env.flags &= ~LBF_NEED_BREAK;
			goto more_balance;
		}

		/* Tasks pinned away from this CPU may go to another of its
		 * group, from the same source. */
		if ((env.flags & LBF_DST_PINNED) && env.imbalance > 0) {
			cpumask_clear_cpu(env.dst_cpu, env.cpus);
			env.dst_rq = cpu_rq(env.new_dst_cpu);
			env.dst_cpu = env.new_dst_cpu;
			env.flags &= ~LBF_DST_PINNED;
			env.loop = 0;
			env.loop_break = SCHED_NR_MIGRATE_BREAK;
			goto more_balance;
		}

		/* Affinity kept this level from balancing: tell the parent. */
		if (sd_parent) {
			int *group_imbalance = &sd_parent->groups->sgc->imbalance;

			if ((env.flags & LBF_SOME_PINNED) && env.imbalance > 0)
				*group_imbalance = 1;
		}

		if (unlikely(env.flags & LBF_ALL_PINNED)) {
			cpumask_clear_cpu(cpu_of(busiest), cpus);
			if (!cpumask_subset(cpus, env.dst_grpmask)) {
				env.loop = 0;
				env.loop_break = SCHED_NR_MIGRATE_BREAK;
				goto redo;
			}
			goto out_all_pinned;
		}
	}

	if (!ld_moved) {
		sd->lb_failed[idle]++;
		/* Newly idle passes are too frequent to count as failures. */
		if (idle != CPU_NEWLY_IDLE)
			sd->nr_balance_failed++;

		if (need_active_balance(&env)) {
			unsigned long flags;

			raw_spin_lock_irqsave(&busiest->lock, flags);
			/* The running task may not come here at all. */
			if (!cpumask_test_cpu(this_cpu, busiest->curr->cpus_ptr)) {
				raw_spin_unlock_irqrestore(&busiest->lock, flags);
				env.flags |= LBF_ALL_PINNED;
				goto out_one_pinned;
			}
			/* One push at a time per busy CPU. */
			if (!busiest->active_balance) {
				busiest->active_balance = 1;
				busiest->push_cpu = this_cpu;
				active_balance = 1;
			}
			raw_spin_unlock_irqrestore(&busiest->lock, flags);

			if (active_balance &&
			    !stop_one_cpu_nowait((unsigned int)cpu_of(busiest),
						 active_load_balance_cpu_stop, busiest,
						 &busiest->active_balance_work)) {
				/* No stopper to run it: nothing is in flight. */
				raw_spin_lock_irqsave(&busiest->lock, flags);
				busiest->active_balance = 0;
				raw_spin_unlock_irqrestore(&busiest->lock, flags);
				active_balance = 0;
			}

			/* Soon again, but not at once. */
			sd->nr_balance_failed = sd->cache_nice_tries + 1;
		}
	} else {
		sd->nr_balance_failed = 0;
	}

	if (likely(!active_balance)) {
		sd->balance_interval = (unsigned int)sd->min_interval;
	} else if (sd->balance_interval < sd->max_interval) {
		/* The push may take a while: back off meanwhile. */
		sd->balance_interval *= 2;
	}
	goto out;

out_balanced:
	/* Balanced here: the imbalance seen from the parent is over. */
	if (sd_parent && !(env.flags & LBF_ALL_PINNED)) {
		int *group_imbalance = &sd_parent->groups->sgc->imbalance;

		if (*group_imbalance)
			*group_imbalance = 0;
	}

out_all_pinned:
	sd->lb_balanced[idle]++;
	sd->nr_balance_failed = 0;

out_one_pinned:
	ld_moved = 0;
	/* Newly idle passes ignore intervals. */
	if (env.idle == CPU_NEWLY_IDLE)
		goto out;
	if (((env.flags & LBF_ALL_PINNED) && sd->balance_interval < MAX_PINNED_INTERVAL) ||
	    sd->balance_interval < sd->max_interval)
		sd->balance_interval *= 2;
out:
	return ld_moved;
}

/* The stopper of the busiest CPU pushes one task to push_cpu. */
extern "C" int active_load_balance_cpu_stop(void *data)
{
	struct rq *busiest_rq = (struct rq *)data;
	int busiest_cpu = cpu_of(busiest_rq);
	int target_cpu = busiest_rq->push_cpu;
	struct rq *target_rq = cpu_rq(target_cpu);
	struct sched_domain *sd;
	struct task_struct *p = nullptr;
	struct rq_flags rf;

	rq_lock_irq(busiest_rq, &rf);

	if (!cpu_active(busiest_cpu) || !cpu_active(target_cpu))
		goto out_unlock;
	if (unlikely(busiest_cpu != smp_processor_id() || !busiest_rq->active_balance))
		goto out_unlock;
	if (busiest_rq->nr_running <= 1)
		goto out_unlock;

	BUG_ON(busiest_rq == target_rq);

	rcu_read_lock();
	for_each_domain(target_cpu, sd) {
		if ((sd->flags & SD_LOAD_BALANCE) &&
		    cpumask_test_cpu(busiest_cpu, sched_domain_span(sd)))
			break;
	}

	if (likely(sd)) {
		struct lb_env env = {
			.sd = sd,
			.src_rq = busiest_rq,
			.src_cpu = busiest_rq->cpu,
			.dst_cpu = target_cpu,
			.dst_rq = target_rq,
			.idle = CPU_IDLE,
			/* No other destination: the flag keeps
			 * can_migrate_task from looking for one. */
			.flags = LBF_DST_PINNED,
		};
		struct task_struct *t;

		sd->alb_count++;
		update_rq_clock(busiest_rq);
		list_for_each_entry_reverse(t, &busiest_rq->cfs_tasks, se.group_node) {
			if (!can_migrate_task(t, &env))
				continue;
			p = t;
			detach_task(p, &env);
			break;
		}
		if (p) {
			sd->alb_pushed++;
			sd->nr_balance_failed = 0;
		} else {
			sd->alb_failed++;
		}
	}
	rcu_read_unlock();
out_unlock:
	busiest_rq->active_balance = 0;
	rq_unlock(busiest_rq, &rf);

	if (p)
		attach_one_task(target_rq, p);

	local_irq_enable();
	return 0;
}

/*
 * Periodic balancing, from the scheduler soft interrupt.
 */

/* Serialises balancing of the domains that ask for it (NUMA levels). */
static DEFINE_SPINLOCK(balancing);

extern "C" void rebalance_domains(struct rq *rq, enum cpu_idle_type idle)
{
	int continue_balancing = 1;
	int cpu = rq->cpu;
	unsigned long interval;
	struct sched_domain *sd;
	/* Earliest time when we have to do rebalance again */
	unsigned long next_balance = jiffies + 60 * HZ;
	int update_next_balance = 0;
	int need_serialize, need_decay = 0;
	u64 max_cost = 0;

	rcu_read_lock();
	for_each_domain(cpu, sd) {
		/* About 1% less per second of the highest new-idle cost. */
		if (time_after(jiffies, sd->next_decay_max_lb_cost)) {
			sd->max_newidle_lb_cost = (sd->max_newidle_lb_cost * 253) / 256;
			sd->next_decay_max_lb_cost = jiffies + HZ;
			need_decay = 1;
		}
		max_cost += sd->max_newidle_lb_cost;

		if (!(sd->flags & SD_LOAD_BALANCE))
			continue;

		/* Only the decay is left to do above a level that told this
		 * CPU to stop. */
		if (!continue_balancing) {
			if (need_decay)
				continue;
			break;
		}

		interval = get_sd_balance_interval(sd, idle != CPU_IDLE);

		need_serialize = sd->flags & SD_SERIALIZE;
		if (need_serialize) {
			if (!spin_trylock(&balancing))
				goto out;
		}

		if (time_after_eq(jiffies, sd->last_balance + interval)) {
			if (load_balance(cpu, rq, sd, idle, &continue_balancing)) {
				/* Pulled something: no longer idle. */
				idle = idle_cpu(cpu) ? CPU_IDLE : CPU_NOT_IDLE;
			}
			sd->last_balance = jiffies;
			interval = get_sd_balance_interval(sd, idle != CPU_IDLE);
		}
		if (need_serialize)
			spin_unlock(&balancing);
out:
		if (time_after(next_balance, sd->last_balance + interval)) {
			next_balance = sd->last_balance + interval;
			update_next_balance = 1;
		}
	}
	if (need_decay) {
		/* Keep the CPU's figure in step with its domains'. */
		rq->max_idle_balance_cost = max((u64)sysctl_sched_migration_cost, max_cost);
	}
	rcu_read_unlock();

	if (likely(update_next_balance)) {
		rq->next_balance = next_balance;
		/* An idle CPU's next balance bounds the idle balancer's. */
		if (idle == CPU_IDLE && time_after(nohz.next_balance, rq->next_balance))
			nohz.next_balance = rq->next_balance;
	}
}

/*
 * Idle CPUs with their tick stopped.
 */

extern "C" void smp_send_reschedule(int cpu);

/* The idle balancer: the first tick-stopped CPU that is a housekeeping
 * CPU and idle is kicked through a reschedule interrupt. */
static void kick_ilb(unsigned int flags)
{
	int ilb_cpu = -1, cpu;

	if (flags & NOHZ_BALANCE_KICK)
		nohz.next_balance = jiffies + 1;

	for_each_cpu_and(cpu, &nohz.idle_cpus_mask, housekeeping_cpumask(HK_FLAG_MISC)) {
		if (idle_cpu(cpu)) {
			ilb_cpu = cpu;
			break;
		}
	}
	if (ilb_cpu < 0)
		return;

	/* A kick already in flight does the work. */
	if ((unsigned int)atomic_fetch_or((int)flags, &cpu_rq(ilb_cpu)->nohz_flags) &
	    NOHZ_KICK_MASK)
		return;
	smp_send_reschedule(ilb_cpu);
}

/* From a busy tick: kick the idle balancer when idle CPUs could take
 * work, or only refresh their blocked load when that is due. */
static void nohz_balancer_kick(struct rq *rq)
{
	unsigned long now = jiffies;
	struct sched_domain_shared *sds;
	struct sched_domain *sd;
	int nr_busy, i, cpu = rq->cpu;
	unsigned int flags = 0;

	if (unlikely(rq->idle_balance))
		return;

	/* Busy again: this CPU leaves the idle set. */
	nohz_balance_exit_idle(rq);

	if (likely(!atomic_read(&nohz.nr_cpus)))
		return;

	if (READ_ONCE(nohz.has_blocked) && time_after(now, READ_ONCE(nohz.next_blocked)))
		flags = NOHZ_STATS_KICK;

	if (time_before(now, nohz.next_balance))
		goto out;

	if (rq->nr_running >= 2) {
		flags = NOHZ_KICK_MASK;
		goto out;
	}

	rcu_read_lock();
	sds = rcu_dereference(per_cpu(sd_llc_shared, cpu));
	if (sds) {
		/* More than one busy CPU sharing the cache: some may give
		 * work to an idle one elsewhere. */
		nr_busy = atomic_read(&sds->nr_busy_cpus);
		if (nr_busy > 1) {
			flags = NOHZ_KICK_MASK;
			goto unlock;
		}
	}

	sd = rcu_dereference(rq->sd);
	if (sd) {
		if (rq->cfs.h_nr_running >= 1 && check_cpu_capacity(rq, sd)) {
			flags = NOHZ_KICK_MASK;
			goto unlock;
		}
	}

	sd = rcu_dereference(per_cpu(sd_asym, cpu));
	if (sd) {
		for_each_cpu(i, sched_domain_span(sd)) {
			if (i == cpu || !cpumask_test_cpu(i, &nohz.idle_cpus_mask))
				continue;
			if (sched_asym_prefer(i, cpu)) {
				flags = NOHZ_KICK_MASK;
				goto unlock;
			}
		}
	}
unlock:
	rcu_read_unlock();
out:
	if (flags)
		kick_ilb(flags);
}

static void set_cpu_sd_state_busy(int cpu)
{
	struct sched_domain *sd;

	rcu_read_lock();
	sd = rcu_dereference(per_cpu(sd_llc, cpu));
	if (!sd || !sd->nohz_idle)
		goto unlock;
	sd->nohz_idle = 0;
	atomic_inc(&sd->shared->nr_busy_cpus);
unlock:
	rcu_read_unlock();
}

static void set_cpu_sd_state_idle(int cpu)
{
	struct sched_domain *sd;

	rcu_read_lock();
	sd = rcu_dereference(per_cpu(sd_llc, cpu));
	if (!sd || sd->nohz_idle)
		goto unlock;
	sd->nohz_idle = 1;
	atomic_dec(&sd->shared->nr_busy_cpus);
unlock:
	rcu_read_unlock();
}

extern "C" {

/* The first busy tick, or the CPU going off line. */
void nohz_balance_exit_idle(struct rq *rq)
{
	SCHED_WARN_ON(rq != this_rq());

	if (likely(!rq->nohz_tick_stopped))
		return;
	rq->nohz_tick_stopped = 0;
	cpumask_clear_cpu((unsigned int)rq->cpu, &nohz.idle_cpus_mask);
	atomic_dec(&nohz.nr_cpus);
	set_cpu_sd_state_busy(rq->cpu);
}

/* This CPU stops its tick. */
void nohz_balance_enter_idle(int cpu)
{
	struct rq *rq = cpu_rq(cpu);

	SCHED_WARN_ON(cpu != smp_processor_id());

	if (!cpu_active(cpu))
		return;
	if (!housekeeping_cpu(cpu, HK_FLAG_SCHED))
		return;

	/* Set without the lock: a clearing side checks under it. */
	rq->has_blocked_load = 1;

	if (rq->nohz_tick_stopped)
		goto out;
	/* Without domains there is nobody to balance with. */
	if (on_null_domain(rq))
		return;

	rq->nohz_tick_stopped = 1;
	cpumask_set_cpu((unsigned int)cpu, &nohz.idle_cpus_mask);
	atomic_inc(&nohz.nr_cpus);
	set_cpu_sd_state_idle(cpu);
out:
	/* An idle balancer that sees the flag also sees this CPU in the
	 * mask. */
	smp_mb();
	WRITE_ONCE(nohz.has_blocked, 1);
}

/* Refreshes a tick-stopped CPU's blocked load; whether some remains. */
bool update_nohz_stats(struct rq *rq, bool force)
{
	unsigned int cpu = (unsigned int)rq->cpu;

	if (!rq->has_blocked_load)
		return false;
	if (!cpumask_test_cpu(cpu, &nohz.idle_cpus_mask))
		return false;
	if (!force && !time_after(jiffies, rq->last_blocked_load_update_tick))
		return true;
	update_blocked_averages((int)cpu);
	return rq->has_blocked_load;
}

} /* extern "C" */

/* Balances, or refreshes the blocked load of, every tick-stopped CPU on
 * their behalf; false when cut short by work for this CPU. */
extern "C" bool _nohz_idle_balance(struct rq *this_rq, unsigned int flags,
				   enum cpu_idle_type idle)
{
	unsigned long now = jiffies, next_balance = now + 60 * HZ;
	int update_next_balance = 0, this_cpu = this_rq->cpu, balance_cpu;
	bool has_blocked_load = false;
	struct rq *rq;

	SCHED_WARN_ON((flags & NOHZ_KICK_MASK) == NOHZ_BALANCE_KICK);

	/* Cleared before the scan, set again after it: a CPU entering idle
	 * meanwhile sets it and is seen by the next pass. */
	WRITE_ONCE(nohz.has_blocked, 0);
	smp_mb();

	for_each_cpu(balance_cpu, &nohz.idle_cpus_mask) {
		if (balance_cpu == this_cpu || !idle_cpu(balance_cpu))
			continue;

		/* Work arrived here: stop, and leave the rest for later. */
		if (test_tsk_need_resched(current) ||
		    test_tsk_thread_flag(current, TIF_NEED_RESCHED_LAZY)) {
			has_blocked_load = true;
			goto abort;
		}

		rq = cpu_rq(balance_cpu);
		has_blocked_load |= update_nohz_stats(rq, true);

		if (time_after_eq(jiffies, rq->next_balance)) {
			struct rq_flags rf;

			rq_lock_irqsave(rq, &rf);
			update_rq_clock(rq);
			cpu_load_update_idle(rq);
			rq_unlock_irqrestore(rq, &rf);
			if (flags & NOHZ_BALANCE_KICK)
				rebalance_domains(rq, CPU_IDLE);
		}

		if (time_after(next_balance, rq->next_balance)) {
			next_balance = rq->next_balance;
			update_next_balance = 1;
		}
	}

	if (likely(update_next_balance))
		nohz.next_balance = next_balance;

	/* This CPU's own blocked load, unless it is about to pick a task. */
	if (idle != CPU_NEWLY_IDLE) {
		update_blocked_averages(this_cpu);
		has_blocked_load |= this_rq->has_blocked_load;
	}
	if (flags & NOHZ_BALANCE_KICK)
		rebalance_domains(this_rq, CPU_IDLE);

	WRITE_ONCE(nohz.next_blocked, now + LOAD_AVG_PERIOD_JIFFIES);
	if (has_blocked_load)
		WRITE_ONCE(nohz.has_blocked, 1);
	return true;

abort:
	if (has_blocked_load)
		WRITE_ONCE(nohz.has_blocked, 1);
	return false;
}

/* A kick received: balance on behalf of the idle CPUs (only while this
 * one is idle). */
static bool nohz_idle_balance(struct rq *this_rq, enum cpu_idle_type idle)
{
	unsigned int flags;

	if (!(atomic_read(&this_rq->nohz_flags) & NOHZ_KICK_MASK))
		return false;
	if (idle != CPU_IDLE) {
		atomic_andnot(NOHZ_KICK_MASK, &this_rq->nohz_flags);
		return false;
	}
	flags = (unsigned int)atomic_fetch_and(~NOHZ_KICK_MASK, &this_rq->nohz_flags);
	if (!(flags & NOHZ_KICK_MASK))
		return false;
	_nohz_idle_balance(this_rq, flags, idle);
	return true;
}

/* Going idle briefly: only refresh the idle CPUs' blocked load, when
 * due, with this CPU's lock dropped. */
static void nohz_newidle_balance(struct rq *this_rq)
{
	int this_cpu = this_rq->cpu;

	if (!housekeeping_cpu(this_cpu, HK_FLAG_SCHED))
		return;
	if (this_rq->avg_idle < sysctl_sched_migration_cost)
		return;
	if (!READ_ONCE(nohz.has_blocked) || time_before(jiffies, READ_ONCE(nohz.next_blocked)))
		return;

	raw_spin_unlock(&this_rq->lock);
	/* Cut short: leave the rest to the idle balancer. */
	if (!_nohz_idle_balance(this_rq, NOHZ_STATS_KICK, CPU_NEWLY_IDLE))
		kick_ilb(NOHZ_STATS_KICK);
	raw_spin_lock(&this_rq->lock);
}

/*
 * The new-idle balance, run by the fair class when it has nothing.
 */

/* 0: nothing; positive: fair work is here; negative: a task of a higher
 * class appeared.  rq locked, the lock dropped meanwhile. */
extern "C" int idle_balance(struct rq *this_rq, struct rq_flags *rf)
{
	unsigned long next_balance = jiffies + HZ;
	int this_cpu = this_rq->cpu;
	struct sched_domain *sd;
	int pulled_task = 0;
	u64 curr_cost = 0;

	/* The time spent balancing counts as idle. */
	this_rq->idle_stamp = rq_clock(this_rq);

	if (!cpu_active(this_cpu))
		return 0;

	rq_unpin_lock(this_rq, rf);

	if (this_rq->avg_idle < sysctl_sched_migration_cost || !this_rq->rd->overload) {
		rcu_read_lock();
		sd = rcu_dereference(this_rq->sd);
		if (sd) {
			unsigned long interval = get_sd_balance_interval(sd, 0);

			if (time_after(next_balance, sd->last_balance + interval))
				next_balance = sd->last_balance + interval;
		}
		rcu_read_unlock();

		nohz_newidle_balance(this_rq);
		goto out;
	}

	raw_spin_unlock(&this_rq->lock);

	update_blocked_averages(this_cpu);
	rcu_read_lock();
	for_each_domain(this_cpu, sd) {
		int continue_balancing = 1;
		u64 t0, domain_cost;

		if (!(sd->flags & SD_LOAD_BALANCE))
			continue;

		/* Balancing here would take longer than the expected idle. */
		if (this_rq->avg_idle < curr_cost + sd->max_newidle_lb_cost) {
			unsigned long interval = get_sd_balance_interval(sd, 0);

			if (time_after(next_balance, sd->last_balance + interval))
				next_balance = sd->last_balance + interval;
			break;
		}

		if (sd->flags & SD_BALANCE_NEWIDLE) {
			t0 = sched_clock_cpu(this_cpu);
			pulled_task = load_balance(this_cpu, this_rq, sd, CPU_NEWLY_IDLE,
						   &continue_balancing);
			domain_cost = sched_clock_cpu(this_cpu) - t0;
			if (domain_cost > sd->max_newidle_lb_cost)
				sd->max_newidle_lb_cost = domain_cost;
			curr_cost += domain_cost;
		}

		{
			unsigned long interval = get_sd_balance_interval(sd, 0);

			if (time_after(next_balance, sd->last_balance + interval))
				next_balance = sd->last_balance + interval;
		}

		/* Stop once a task is here, pulled or woken meanwhile. */
		if (pulled_task || this_rq->nr_running > 0)
			break;
	}
	rcu_read_unlock();

	raw_spin_lock(&this_rq->lock);

	if (curr_cost > this_rq->max_idle_balance_cost)
		this_rq->max_idle_balance_cost = curr_cost;

out:
	/* A task enqueued while the lock was dropped counts as pulled. */
	if (this_rq->cfs.h_nr_running && !pulled_task)
		pulled_task = 1;

	if (time_after(this_rq->next_balance, next_balance))
		this_rq->next_balance = next_balance;

	/* A higher class became runnable: let it be picked. */
	if (this_rq->nr_running != this_rq->cfs.h_nr_running)
		pulled_task = -1;

	if (pulled_task)
		this_rq->idle_stamp = 0;

	rq_repin_lock(this_rq, rf);
	return pulled_task;
}

/*
 * The scheduler soft interrupt and the tick's trigger.
 */

static void run_rebalance_domains(struct softirq_action *h)
{
	struct rq *this_rq = this_rq();
	enum cpu_idle_type idle = this_rq->idle_balance ? CPU_IDLE : CPU_NOT_IDLE;

	/* Kicked for the idle CPUs: that pass balances this one too. */
	if (nohz_idle_balance(this_rq, idle))
		return;

	update_blocked_averages(this_rq->cpu);
	rebalance_domains(this_rq, idle);
}

extern "C" void trigger_load_balance(struct rq *rq)
{
	if (unlikely(on_null_domain(rq)))
		return;
	if (time_after_eq(jiffies, rq->next_balance))
		raise_softirq(SCHED_SOFTIRQ);
	nohz_balancer_kick(rq);
}

/* A CPU going idle: note an idle core for wake-up placement when every
 * hardware thread of this one is idle. */
extern "C" void __update_idle_core(struct rq *rq)
{
	int core = cpu_of(rq);
	int cpu;

	rcu_read_lock();
	struct sched_domain_shared *sds = rcu_dereference(per_cpu(sd_llc_shared, core));

	if (!sds || READ_ONCE(sds->has_idle_cores))
		goto unlock;
	for_each_cpu(cpu, cpu_smt_mask(core)) {
		if (cpu == core)
			continue;
		if (!available_idle_cpu(cpu))
			goto unlock;
	}
	WRITE_ONCE(sds->has_idle_cores, 1);
unlock:
	rcu_read_unlock();
}

/* The soft interrupt's handler and the idle balancer's first times. */
extern "C" void init_sched_fair_balance(void)
{
	open_softirq(SCHED_SOFTIRQ, run_rebalance_domains);
	nohz.next_balance = jiffies;
	nohz.next_blocked = jiffies;
}
