/* The fair class's own operations and tunables (fair.cc), for the other
 * fair-class units and for the class's tests.  The core reaches the class
 * through fair_sched_class and the entry points declared in sched.h. */
#ifndef _KERNEL_SCHED_FAIR_H
#define _KERNEL_SCHED_FAIR_H

#include "sched.h"

struct ctl_table;

/* How the latency tunables follow the number of CPUs. */
enum sched_tunable_scaling {
	SCHED_TUNABLESCALING_NONE = 0,
	SCHED_TUNABLESCALING_LOG = 1,
	SCHED_TUNABLESCALING_LINEAR = 2,
	SCHED_TUNABLESCALING_END = 3,
};

/* update_load_avg flags. */
#define LOAD_AVG_UPDATE_GROUP 0x1 /* publish the queue's share of its group */
#define LOAD_AVG_SKIP_AGE 0x2	  /* leave the entity's own sums as they are */
#define LOAD_AVG_ATTACH 0x4	  /* attach an entity that arrives unattached */

/* Flags passed to the frequency hook. */
#define SCHED_CPUFREQ_IOWAIT 0x1
#define SCHED_CPUFREQ_MIGRATION 0x2

/* An entity whose task clock advanced this far since it last ran has
 * slept "for ever": 2^63 ns divided by the unscaled nice-0 weight. */
#define SCHED_LONG_SLEEPER_NS (1ULL << 53)

/* One balancing attempt: the domain, the source and destination, the
 * load still to move, the candidate source CPUs, and what the pass
 * learned (LBF_* flags). */
#define LBF_ALL_PINNED 0x01
#define LBF_NEED_BREAK 0x02
#define LBF_DST_PINNED 0x04
#define LBF_SOME_PINNED 0x08
#define LBF_NOHZ_STATS 0x10
#define LBF_NOHZ_AGAIN 0x20

enum fbq_type { regular, remote, all };

struct lb_env {
	struct sched_domain *sd;
	struct rq *src_rq;
	int src_cpu;
	int dst_cpu;
	struct rq *dst_rq;
	struct cpumask *dst_grpmask;
	int new_dst_cpu;
	enum cpu_idle_type idle;
	long imbalance;
	struct cpumask *cpus;
	unsigned int flags;
	unsigned int loop;
	unsigned int loop_break;
	unsigned int loop_max;
	enum fbq_type fbq_type;
	struct list_head tasks;
};

extern "C" {
/* Tunables, in nanoseconds unless stated; the live latency values are
 * the normalized ones times the CPU-count factor. */
extern unsigned int sysctl_sched_latency;
extern unsigned int normalized_sysctl_sched_latency;
extern unsigned int sysctl_sched_min_granularity;
extern unsigned int normalized_sysctl_sched_min_granularity;
extern unsigned int sysctl_sched_wakeup_granularity;
extern unsigned int normalized_sysctl_sched_wakeup_granularity;
extern unsigned int sched_nr_latency;
extern unsigned int sysctl_sched_tunable_scaling;
extern unsigned int sysctl_sched_child_runs_first;
extern unsigned int sysctl_sched_nr_migrate;
extern unsigned int capacity_margin;

/* Weights. */
u64 __calc_delta(u64 delta_exec, unsigned long weight, struct load_weight *lw);
u64 calc_delta_fair(u64 delta, struct sched_entity *se);

/* Latency tunables. */
unsigned int get_update_sysctl_factor(void);
void update_sysctl(void);
int sched_proc_update_handler(struct ctl_table *table, int write, void __user *buffer,
			      size_t *lenp, loff_t *ppos);

/* Virtual runtime and selection. */
struct task_struct *task_of(struct sched_entity *se);
u64 __sched_period(unsigned long nr_running);
u64 sched_slice(struct cfs_rq *cfs_rq, struct sched_entity *se);
u64 sched_vslice(struct cfs_rq *cfs_rq, struct sched_entity *se);
void update_curr(struct cfs_rq *cfs_rq);
void update_min_vruntime(struct cfs_rq *cfs_rq);
void place_entity(struct cfs_rq *cfs_rq, struct sched_entity *se, int initial);
void __enqueue_entity(struct cfs_rq *cfs_rq, struct sched_entity *se);
struct sched_entity *__pick_first_entity(struct cfs_rq *cfs_rq);
struct sched_entity *__pick_last_entity(struct cfs_rq *cfs_rq);
void enqueue_entity(struct cfs_rq *cfs_rq, struct sched_entity *se, int flags);
void dequeue_entity(struct cfs_rq *cfs_rq, struct sched_entity *se, int flags);
struct sched_entity *pick_next_entity(struct cfs_rq *cfs_rq, struct sched_entity *curr);
int wakeup_preempt_entity(struct sched_entity *curr, struct sched_entity *se);
void set_next_buddy(struct sched_entity *se);
void set_last_buddy(struct sched_entity *se);
void clear_buddies(struct cfs_rq *cfs_rq, struct sched_entity *se);
void set_next_entity(struct cfs_rq *cfs_rq, struct sched_entity *se);
void put_prev_entity(struct cfs_rq *cfs_rq, struct sched_entity *prev);
void hrtick_start_fair(struct rq *rq, struct task_struct *p);
void hrtick_update(struct rq *rq);

/* Load tracking. */
u64 cfs_rq_clock_task(struct cfs_rq *cfs_rq);
void update_load_avg(struct cfs_rq *cfs_rq, struct sched_entity *se, int flags);
void attach_entity_load_avg(struct cfs_rq *cfs_rq, struct sched_entity *se, int flags);
void detach_entity_load_avg(struct cfs_rq *cfs_rq, struct sched_entity *se);
void attach_entity_cfs_rq(struct sched_entity *se);
void detach_entity_cfs_rq(struct sched_entity *se);
void attach_task_cfs_rq(struct task_struct *p);
void detach_task_cfs_rq(struct task_struct *p);
void propagate_entity_cfs_rq(struct sched_entity *se);
void sync_entity_load_avg(struct sched_entity *se);
void remove_entity_load_avg(struct sched_entity *se);
void update_tg_load_avg(struct cfs_rq *cfs_rq, int force);
void update_cfs_group(struct sched_entity *se);
void reweight_entity(struct cfs_rq *cfs_rq, struct sched_entity *se, unsigned long weight,
		     unsigned long runnable);
void update_cfs_rq_h_load(struct cfs_rq *cfs_rq);
void update_blocked_averages(int cpu);
[[nodiscard]] int sched_group_set_shares(struct task_group *tg, unsigned long shares);

/* Group structure. */
bool list_add_leaf_cfs_rq(struct cfs_rq *cfs_rq);
void list_del_leaf_cfs_rq(struct cfs_rq *cfs_rq);

/* Wake-up placement. */
int wake_wide(struct task_struct *p);
int wake_cap(struct task_struct *p, int cpu, int prev_cpu);
int select_idle_sibling(struct task_struct *p, int prev, int target);
int select_idle_cpu(struct task_struct *p, struct sched_domain *sd, int target);
int find_idlest_group_cpu(struct sched_group *group, struct task_struct *p, int this_cpu);
unsigned long cpu_util(int cpu);
unsigned long cpu_util_without(int cpu, struct task_struct *p);

/* Loads as the balancer sees them: a root queue's, a low estimate for a
 * source and a high one for a target (biased by the index type), and a
 * task's share of its CPU's root load. */
unsigned long weighted_cpuload(struct rq *rq);
unsigned long source_load(int cpu, int type);
unsigned long target_load(int cpu, int type);
unsigned long task_h_load(struct task_struct *p);

/* Load balancing (fair_balance.cc). */
struct lb_env;
unsigned long decay_load_missed(unsigned long load, unsigned long missed_updates, int idx);
void cpu_load_update(struct rq *this_rq, unsigned long this_load, unsigned long pending_updates);
struct sched_group *find_busiest_group(struct lb_env *env);
int can_migrate_task(struct task_struct *p, struct lb_env *env);
void attach_task(struct rq *rq, struct task_struct *p);
int load_balance(int this_cpu, struct rq *this_rq, struct sched_domain *sd,
		 enum cpu_idle_type idle, int *continue_balancing);
void rebalance_domains(struct rq *rq, enum cpu_idle_type idle);
bool update_nohz_stats(struct rq *rq, bool force);
bool _nohz_idle_balance(struct rq *this_rq, unsigned int flags, enum cpu_idle_type idle);
int active_load_balance_cpu_stop(void *data);
/* The new-idle balance of pick_next_task_fair, rq locked: negative when
 * a higher class became runnable, positive when fair work is here. */
int idle_balance(struct rq *this_rq, struct rq_flags *rf);
}

#endif
