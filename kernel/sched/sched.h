/* The scheduler's private declarations: run queues, the class table and
 * the primitives that every class and every wake-up path shares.
 *
 * Locking: a task's pi_lock (raw, interrupts off) is taken before any
 * run-queue lock; a run-queue lock protects the whole queue and is taken
 * with interrupts off.  A task's cpu and on_rq may change under anyone
 * who holds neither lock; task_rq_lock revalidates both. */
#ifndef _KERNEL_SCHED_SCHED_H
#define _KERNEL_SCHED_SCHED_H

#include <tarel/bug.h>
#include <tarel/hrtimer.h>
#include <tarel/cpumask.h>
#include <tarel/irqflags.h>
#include <tarel/list.h>
#include <tarel/llist.h>
#include <tarel/percpu-defs.h>
#include <tarel/printk.h>
#include <tarel/sched.h>
#include <tarel/sched/clock.h>
#include <tarel/sched/attr.h>
#include <tarel/smp.h>
#include <tarel/spinlock.h>
#include <tarel/irq_work.h>
#include <tarel/jiffies.h>
#include <tarel/ktime.h>
#include <tarel/plist.h>
#include <tarel/rbtree.h>
#include <tarel/rcupdate.h>

#include <asm/topology.h>
#include <tarel/sched/topology.h>
#include <tarel/stop_machine.h>

#include "cpudeadline.h"
#include "cpupri.h"

struct ctl_table;
struct rq;
struct cpuidle_state;
struct autogroup;

/* Clock update flags (rq.clock_update_flags). */
#define RQCF_REQ_SKIP 0x01 /* skip the next update, requested */
#define RQCF_ACT_SKIP 0x02 /* the skip is in force */
#define RQCF_UPDATED 0x04  /* updated in this locked section */

/* Enqueue flags. */
#define ENQUEUE_WAKEUP 0x01
#define ENQUEUE_RESTORE 0x02
#define ENQUEUE_MOVE 0x04
#define ENQUEUE_NOCLOCK 0x08
#define ENQUEUE_HEAD 0x10
#define ENQUEUE_REPLENISH 0x20
#define ENQUEUE_MIGRATED 0x40

/* Dequeue flags. */
#define DEQUEUE_SLEEP 0x01
#define DEQUEUE_SAVE 0x02
#define DEQUEUE_MOVE 0x04
#define DEQUEUE_NOCLOCK 0x08

/* Wake flags. */
#define WF_SYNC 0x01
#define WF_FORK 0x02
#define WF_MIGRATED 0x04
#define WF_LOCK_SLEEPER 0x08

/* Balance flags of select_task_rq. */
#define SD_BALANCE_EXEC 0x0004
#define SD_BALANCE_FORK 0x0008
#define SD_BALANCE_WAKE 0x0010

/* task_struct.on_rq. */
#define TASK_ON_RQ_QUEUED 1
#define TASK_ON_RQ_MIGRATING 2

/* pick_next_task's "drop the lock and start again" answer. */
#define RETRY_TASK ((struct task_struct *)-1UL)

/* The lock-section cookie of the run-queue lock. */
struct rq_flags {
	unsigned long flags;
	unsigned int clock_update_flags;
};

struct sched_class {
	const struct sched_class *next;

	void (*enqueue_task)(struct rq *rq, struct task_struct *p, int flags);
	void (*dequeue_task)(struct rq *rq, struct task_struct *p, int flags);
	void (*yield_task)(struct rq *rq);
	bool (*yield_to_task)(struct rq *rq, struct task_struct *p, bool preempt);
	void (*check_preempt_curr)(struct rq *rq, struct task_struct *p, int flags);
	struct task_struct *(*pick_next_task)(struct rq *rq, struct task_struct *prev,
					      struct rq_flags *rf);
	void (*put_prev_task)(struct rq *rq, struct task_struct *p);
	int (*select_task_rq)(struct task_struct *p, int task_cpu, int sd_flag, int flags);
	void (*migrate_task_rq)(struct task_struct *p, int new_cpu);
	void (*task_woken)(struct rq *this_rq, struct task_struct *task);
	void (*set_cpus_allowed)(struct task_struct *p, const struct cpumask *newmask);
	void (*rq_online)(struct rq *rq);
	void (*rq_offline)(struct rq *rq);
	void (*set_curr_task)(struct rq *rq);
	void (*task_tick)(struct rq *rq, struct task_struct *p, int queued);
	void (*task_fork)(struct task_struct *p);
	void (*task_dead)(struct task_struct *p);
	void (*switched_from)(struct rq *this_rq, struct task_struct *task);
	void (*switched_to)(struct rq *this_rq, struct task_struct *task);
	void (*prio_changed)(struct rq *this_rq, struct task_struct *task, int oldprio);
	unsigned int (*get_rr_interval)(struct rq *rq, struct task_struct *task);
	void (*update_curr)(struct rq *rq);
	void (*task_change_group)(struct task_struct *p, int type);
};

extern "C" {
extern const struct sched_class stop_sched_class;
extern const struct sched_class dl_sched_class;
extern const struct sched_class rt_sched_class;
extern const struct sched_class fair_sched_class;
extern const struct sched_class idle_sched_class;
}

#define sched_class_highest (&stop_sched_class)
#define for_each_class(class) for (class = sched_class_highest; class; class = class->next)

/* A fair queue: the CPU's root queue (rq->cfs) or a task group's queue
 * on one CPU.  Its entities wait in tasks_timeline ordered by vruntime;
 * the running one (curr) is kept out of the tree.  Everything here
 * belongs to the owning run queue's lock, except removed, which
 * departing entities fill under removed.lock without the run queue's. */
struct cfs_rq {
	struct load_weight load;
	unsigned long runnable_weight;
	unsigned int nr_running;
	unsigned int h_nr_running;
	u64 exec_clock;
	u64 min_vruntime;
	struct rb_root_cached tasks_timeline;
	struct sched_entity *curr;
	struct sched_entity *next;
	struct sched_entity *last;
	struct sched_entity *skip;
	unsigned int nr_spread_over;

	struct sched_avg avg;
	struct {
		raw_spinlock_t lock;
		int nr;
		unsigned long load_avg;
		unsigned long util_avg;
		unsigned long runnable_sum;
	} removed;
	unsigned long tg_load_avg_contrib;
	long propagate;
	long prop_runnable_sum;
	unsigned long h_load;
	u64 last_h_load_update;
	struct sched_entity *h_load_next;

	struct rq *rq;
	int on_list;
	struct list_head leaf_cfs_rq_list;
	struct task_group *tg;

	int runtime_enabled;
	s64 runtime_remaining;
	u64 throttled_clock;
	u64 throttled_clock_task;
	u64 throttled_clock_task_time;
	int throttled;
	int throttle_count;
	struct list_head throttled_list;
};

/* A group's CPU bandwidth pool.  Temporary: bandwidth control comes
 * later; no group is ever limited. */
struct cfs_bandwidth {
	raw_spinlock_t lock;
	u64 period;
	u64 quota;
	s64 hierarchical_quota;
};

/* A task group: per CPU a fair queue and (except for the root group) the
 * entity that stands for that queue in the parent group's queue.  Only
 * the root group exists until control groups come; others are built by
 * test fixtures. */
struct task_group {
	struct sched_entity **se;
	struct cfs_rq **cfs_rq;
	unsigned long shares;
	atomic_long_t load_avg;
	struct callback_head rcu;
	struct list_head list;
	struct task_group *parent;
	struct list_head siblings;
	struct list_head children;
	struct autogroup *autogroup;
	struct cfs_bandwidth cfs_bandwidth;
};

extern "C" {
extern struct list_head task_groups;
}

/* Group shares in scaled units: 2 to 2^18 nice-0 steps of 1024. */
#define MIN_SHARES (1UL << 1)
#define MAX_SHARES (1UL << 18)

/* Bandwidth of the real-time and deadline classes: fractions of one
 * processor with 1.0 = 2^20; the reclaiming ratios use 1.0 = 2^8.  All
 * ones means unlimited. */
#define BW_SHIFT 20
#define BW_UNIT (1 << BW_SHIFT)
#define RATIO_SHIFT 8
#define RUNTIME_INF ((u64)~0ULL)

/* The queued real-time entities of one processor: one FIFO list per
 * priority, and a bit per non-empty list; bit 100 stays set as the
 * delimiter of the first-bit search. */
struct rt_prio_array {
	DECLARE_BITMAP(bitmap, MAX_RT_PRIO + 1);
	struct list_head queue[MAX_RT_PRIO];
};

/* The real-time queue of a run queue.  rt_time, rt_runtime and
 * rt_throttled belong to rt_runtime_lock. */
struct rt_rq {
	struct rt_prio_array active;
	unsigned int rt_nr_running;
	unsigned int rr_nr_running;
	struct {
		int curr; /* best queued priority, 100 when none */
		int next; /* best pushable priority, 100 when none */
	} highest_prio;
	unsigned long rt_nr_migratory;
	unsigned long rt_nr_total;
	int overloaded;
	struct plist_head pushable_tasks;
	int rt_queued;
	int rt_throttled;
	u64 rt_time;
	u64 rt_runtime;
	raw_spinlock_t rt_runtime_lock;
};

/* The real-time budget per period that every processor's real-time
 * tasks share; the period timer forgives used time and releases
 * throttled queues. */
struct rt_bandwidth {
	raw_spinlock_t rt_runtime_lock;
	ktime_t rt_period;
	u64 rt_runtime;
	struct hrtimer rt_period_timer;
	unsigned int rt_period_active;
};

struct dl_bandwidth {
	raw_spinlock_t dl_runtime_lock;
	u64 dl_runtime;
	u64 dl_period;
};

/* A root domain's deadline bandwidth pool. */
struct dl_bw {
	raw_spinlock_t lock;
	u64 bw;	/* per-processor limit */
	u64 total_bw; /* admitted */
};

/* The deadline queue of a run queue. */
struct dl_rq {
	struct rb_root_cached root;
	unsigned long dl_nr_running;
	struct {
		u64 curr; /* earliest queued deadline, 0 when none */
		u64 next; /* earliest pushable deadline */
	} earliest_dl;
	unsigned long dl_nr_migratory;
	int overloaded;
	struct rb_root_cached pushable_dl_tasks_root;
	u64 running_bw; /* queued, or blocked before their zero-lag time */
	u64 this_bw;	/* every deadline task of this processor */
	u64 extra_bw;	/* unused bandwidth reclaiming tasks may use */
	u64 bw_ratio;
};

/* The processors that balance real-time and deadline tasks among
 * themselves and share one deadline bandwidth pool.  Temporary: a single
 * default domain until load balancing brings domain partitioning. */
struct root_domain {
	atomic_t refcount;
	atomic_t rto_count;
	struct callback_head rcu;
	cpumask_t span;
	cpumask_t online;
	int overload;
	cpumask_t dlo_mask;
	atomic_t dlo_count;
	struct dl_bw dl_bw;
	struct cpudl cpudl;
	/* The push chain (rt.cc). */
	struct irq_work rto_push_work;
	raw_spinlock_t rto_lock;
	int rto_loop;
	int rto_cpu;
	atomic_t rto_loop_next;
	atomic_t rto_loop_start;
	cpumask_t rto_mask;
	struct cpupri cpupri;
	unsigned long max_cpu_capacity;
};

/* Scheduling domains: for each CPU, nested sets of CPUs (hardware
 * threads, a shared cache, a node, sets of nodes) over which load is
 * balanced, each split into groups (topology.cc).  Readers follow rq->sd
 * and the per-CPU cache pointers under RCU. */
/* The domain flags: <tarel/sched/topology.h>. */

/* The idle type of a balancing pass. */
enum cpu_idle_type {
	CPU_IDLE,
	CPU_NOT_IDLE,
	CPU_NEWLY_IDLE,
	CPU_MAX_IDLE_TYPES
};

struct sched_domain_shared {
	atomic_t ref;
	atomic_t nr_busy_cpus;
	int has_idle_cores;
};

struct sched_group_capacity {
	atomic_t ref;
	unsigned long capacity;
	unsigned long min_capacity;
	unsigned long next_update;
	int imbalance;
	int id;
	cpumask_t cpumask; /* the balance mask */
};

struct sched_group {
	struct sched_group *next; /* a ring */
	atomic_t ref;
	unsigned int group_weight;
	struct sched_group_capacity *sgc;
	int asym_prefer_cpu;
	cpumask_t cpumask; /* the group's span */
};

struct sd_data;

struct sched_domain {
	struct sched_domain *parent;
	struct sched_domain *child;
	struct sched_group *groups;
	unsigned long min_interval;
	unsigned long max_interval;
	unsigned int busy_factor;
	unsigned int imbalance_pct;
	unsigned int cache_nice_tries;
	unsigned int busy_idx;
	unsigned int idle_idx;
	unsigned int newidle_idx;
	unsigned int wake_idx;
	unsigned int forkexec_idx;
	unsigned int smt_gain;
	int nohz_idle;
	int flags;
	int level;
	unsigned long last_balance;
	unsigned int balance_interval;
	unsigned int nr_balance_failed;
	u64 max_newidle_lb_cost;
	unsigned long next_decay_max_lb_cost;
	u64 avg_scan_cost;
	/* Balancing statistics, by idle type. */
	unsigned int lb_count[CPU_MAX_IDLE_TYPES];
	unsigned int lb_failed[CPU_MAX_IDLE_TYPES];
	unsigned int lb_balanced[CPU_MAX_IDLE_TYPES];
	unsigned int lb_imbalance[CPU_MAX_IDLE_TYPES];
	unsigned int lb_gained[CPU_MAX_IDLE_TYPES];
	unsigned int lb_hot_gained[CPU_MAX_IDLE_TYPES];
	unsigned int lb_nobusyg[CPU_MAX_IDLE_TYPES];
	unsigned int lb_nobusyq[CPU_MAX_IDLE_TYPES];
	unsigned int alb_count;
	unsigned int alb_failed;
	unsigned int alb_pushed;
	unsigned int sbe_count;
	unsigned int sbe_balanced;
	unsigned int sbe_pushed;
	unsigned int sbf_count;
	unsigned int sbf_balanced;
	unsigned int sbf_pushed;
	unsigned int ttwu_wake_remote;
	unsigned int ttwu_move_affine;
	unsigned int ttwu_move_balance;
	const char *name;
	union {
		struct sd_data *private_data; /* its level's records while building */
		struct callback_head rcu;     /* deferred free once attached */
	};
	struct sched_domain_shared *shared;
	unsigned int span_weight;
	cpumask_t span;
};

/* A partition's attributes: -1 asks for the default relax level. */
struct sched_domain_attr {
	int relax_domain_level;
};

enum numa_topology_type {
	NUMA_DIRECT,
	NUMA_GLUELESS_MESH,
	NUMA_BACKPLANE,
};

static inline struct cpumask *sched_domain_span(struct sched_domain *sd)
{
	return &sd->span;
}

static inline struct cpumask *sched_group_span(struct sched_group *sg)
{
	return &sg->cpumask;
}

/* The domains of cpu, lowest first; under rcu_read_lock. */
#define for_each_domain(cpu, __sd)                                               \
	for (__sd = rcu_dereference(cpu_rq(cpu)->sd); __sd; __sd = __sd->parent)

struct rq {
	raw_spinlock_t lock;
	unsigned int nr_running;
	unsigned int nr_numa_running;
	unsigned int nr_preferred_running;
	unsigned int numa_migrate_on;
	unsigned long cpu_load[5];
	unsigned long last_load_update_tick;
	unsigned long last_blocked_load_update_tick;
	unsigned int has_blocked_load;
	unsigned int nohz_tick_stopped;
	atomic_t nohz_flags;
	struct load_weight load;
	unsigned long nr_load_updates;
	u64 nr_switches;
	struct cfs_rq cfs;
	struct rt_rq rt;
	struct dl_rq dl;
	struct list_head leaf_cfs_rq_list;
	struct list_head *tmp_alone_branch;
	unsigned long nr_uninterruptible;
	struct task_struct *curr;
	struct task_struct *idle;
	struct task_struct *stop;
	unsigned long next_balance;
	struct mm_struct *prev_mm;
	unsigned int clock_update_flags;
	u64 clock;
	u64 clock_task;
	atomic_t nr_iowait;
	struct root_domain *rd;
	struct sched_domain *sd;
	unsigned long cpu_capacity;
	unsigned long cpu_capacity_orig;
	struct callback_head *balance_callback;
	unsigned char idle_balance;
	int active_balance;
	int push_cpu;
	struct cpu_stop_work active_balance_work;
	int cpu;
	int online;
	struct list_head cfs_tasks;
	struct sched_avg avg_rt;
	struct sched_avg avg_dl;
	u64 idle_stamp;
	u64 avg_idle;
	u64 max_idle_balance_cost;
	u64 prev_steal_time;
	unsigned long calc_load_update;
	long calc_load_active;
	int hrtick_csd_pending;
	call_single_data_t hrtick_csd;
	struct hrtimer hrtick_timer;
	struct sched_info rq_sched_info;
	unsigned long long rq_cpu_time;
	unsigned int yld_count;
	unsigned int sched_count;
	unsigned int sched_goidle;
	unsigned int ttwu_count;
	unsigned int ttwu_local;
	struct llist_head wake_list;
	struct cpuidle_state *idle_state;
	int nr_pinned;
};

DECLARE_PER_CPU(struct rq, runqueues);

#define cpu_rq(cpu) (&per_cpu(runqueues, (cpu)))
#define this_rq() this_cpu_ptr(&runqueues)
#define task_rq(p) cpu_rq(task_cpu(p))
#define cpu_curr(cpu) (cpu_rq(cpu)->curr)

static inline int cpu_of(const struct rq *rq)
{
	return rq->cpu;
}

/* Cache pointers of each CPU, set when it attaches its domains: the
 * highest domain sharing the last-level cache (with its size in CPUs, its
 * first CPU and its shared record), the lowest NUMA domain and the
 * highest asymmetric-packing one. */
DECLARE_PER_CPU(struct sched_domain *, sd_llc);
DECLARE_PER_CPU(int, sd_llc_size);
DECLARE_PER_CPU(int, sd_llc_id);
DECLARE_PER_CPU(struct sched_domain_shared *, sd_llc_shared);
DECLARE_PER_CPU(struct sched_domain *, sd_numa);
DECLARE_PER_CPU(struct sched_domain *, sd_asym);

/* Some core has exactly two hardware threads (counted by the hot-plug
 * steps as CPUs come and go). */
extern "C" bool sched_smt_present;

/* The hardware-thread siblings of cpu. */
static inline const struct cpumask *cpu_smt_mask(int cpu)
{
	return topology_sibling_cpumask(cpu);
}

static inline struct cpumask *group_balance_mask(struct sched_group *sg)
{
	return &sg->sgc->cpumask;
}

struct mutex;

/* The record of a move made on the task's processor by its stopper. */
struct migration_arg {
	struct task_struct *task;
	int dest_cpu;
	bool done; /* set once the stopper read the record */
};

extern "C" {
/* Stopper work moving arg's task to its destination (core.cc). */
int migration_cpu_stop(void *data);
/* The task the scheduler picks next on rq (locked), prev going off. */
struct task_struct *pick_next_task(struct rq *rq, struct task_struct *prev, struct rq_flags *rf);
/* The task taking a CPU down, waiting for its pinned tasks to leave. */
extern struct task_struct *takedown_cpu_task;

/* Set once sched_init_smp has built the first domains. */
extern bool sched_smp_initialized;

/* Explicit moves (hotplug.cc): p to target_cpu by its CPU's stopper (0,
 * -EINVAL or the stopper's result; may sleep); the current task p with
 * t on target_cpu (0, -EINVAL, -EAGAIN); the current task where its
 * class would start it, before a new program is loaded. */
int migrate_task_to(struct task_struct *p, int target_cpu);
int migrate_swap(struct task_struct *p, struct task_struct *t, int target_cpu, int curr_cpu);
void sched_exec(void);

/* Domain building and partitioning (topology.cc).  The domains mutex
 * serialises the builders; the temporary masks are used under it. */
extern struct mutex sched_domains_mutex;
extern struct sched_domain_topology_level *sched_domain_topology;
extern int sched_domain_level_max;
extern int default_relax_domain_level;
extern bool sched_debug_enabled;
extern int sched_domains_numa_levels;
extern int *sched_domains_numa_distance;
/* Per NUMA level and node: the CPUs within the level's distance. */
extern struct cpumask ***sched_domains_numa_masks;
extern int sched_max_numa_distance;
extern enum numa_topology_type sched_numa_topology_type;

[[nodiscard]] int build_sched_domains(const struct cpumask *cpu_map, struct sched_domain_attr *attr);
void cpu_attach_domain(struct sched_domain *sd, struct root_domain *rd, int cpu);
void destroy_sched_domain(struct sched_domain *sd);
void free_sched_groups(struct sched_group *sg, int free_sgc);
void free_rootdomain(struct callback_head *rcu);
cpumask_var_t *alloc_sched_domains(unsigned int ndoms);
void free_sched_domains(cpumask_var_t doms[], unsigned int ndoms);
int dattrs_equal(struct sched_domain_attr *cur, int idx_cur, struct sched_domain_attr *new_,
		 int idx_new);
bool find_numa_distance(int distance);
void partition_sched_domains(int ndoms_new, cpumask_var_t doms_new[],
			     struct sched_domain_attr *dattr_new);
[[nodiscard]] int sched_init_domains(const struct cpumask *cpu_map);
void sched_init_numa(void);
void sched_domains_numa_masks_set(unsigned int cpu);
void sched_domains_numa_masks_clear(unsigned int cpu);
const struct cpumask *sd_numa_mask(int cpu);
int sd_degenerate(struct sched_domain *sd);
int group_balance_cpu(struct sched_group *sg);

/* Group capacities and balance intervals, kept by the builder and the
 * balancer alike. */
extern unsigned long max_load_balance_interval;
void update_group_capacity(struct sched_domain *sd, int cpu);
unsigned long get_sd_balance_interval(struct sched_domain *sd, int cpu_busy);
void update_max_interval(void);
}

/* Kicks of the idle balancer, in rq->nohz_flags: balance, or only
 * refresh blocked load. */
#define NOHZ_BALANCE_KICK 0x1
#define NOHZ_STATS_KICK 0x2
#define NOHZ_KICK_MASK (NOHZ_BALANCE_KICK | NOHZ_STATS_KICK)

extern "C" {
/* Fair load balancing (fair_balance.cc). */
void cpu_load_update_active(struct rq *this_rq);
void cpu_load_update_nohz_start(void);
void cpu_load_update_nohz_stop(void);
void trigger_load_balance(struct rq *rq);
void nohz_balance_enter_idle(int cpu);
void nohz_balance_exit_idle(struct rq *rq);
void __update_idle_core(struct rq *rq);
void init_sched_fair_balance(void);
}

static inline bool sched_asym_prefer(int a, int b)
{
	return arch_asym_cpu_priority(a) > arch_asym_cpu_priority(b);
}

extern "C" {
bool cpus_share_cache(int this_cpu, int that_cpu);
int available_idle_cpu(int cpu);
int __migrate_disabled(struct task_struct *p);
int cpu_nr_pinned(int cpu);

/* The feature word (features.h); each bit switches one behaviour. */
extern unsigned int sysctl_sched_features;
extern const int sched_prio_to_weight[40];
extern const u32 sched_prio_to_wmult[40];
extern int scheduler_running;
extern struct root_domain def_root_domain;
extern int sched_rr_timeslice;
extern int sysctl_sched_rr_timeslice;
extern unsigned int sysctl_sched_rt_period;
extern int sysctl_sched_rt_runtime;
extern struct rt_bandwidth def_rt_bandwidth;
extern struct dl_bandwidth def_dl_bandwidth;
}

enum {
#define SCHED_FEAT(name, enabled) __SCHED_FEAT_##name,
#include "features.h"
#undef SCHED_FEAT
	__SCHED_FEAT_NR,
};

/* The default feature word, folded from the table. */
static constexpr unsigned int sched_features_default(void)
{
	unsigned int word = 0;
	int i = 0;
#define SCHED_FEAT(name, enabled) word |= (enabled ? 1U : 0U) << i++;
#include "features.h"
#undef SCHED_FEAT
	return word;
}

#define sched_feat(x) (READ_ONCE(sysctl_sched_features) & (1U << __SCHED_FEAT_##x))

static inline bool task_on_rq_queued(const struct task_struct *p)
{
	return p->on_rq == TASK_ON_RQ_QUEUED;
}

static inline bool task_on_rq_migrating(const struct task_struct *p)
{
	return READ_ONCE(p->on_rq) == TASK_ON_RQ_MIGRATING;
}

static inline bool task_running(const struct rq *rq, const struct task_struct *p)
{
	return p->on_cpu;
}

static inline bool task_current(const struct rq *rq, const struct task_struct *p)
{
	return rq->curr == p;
}

static inline bool idle_policy(int policy)
{
	return policy == SCHED_IDLE;
}

static inline bool fair_policy(int policy)
{
	return policy == SCHED_NORMAL || policy == SCHED_BATCH;
}

static inline bool rt_policy(int policy)
{
	return policy == SCHED_FIFO || policy == SCHED_RR;
}

static inline bool dl_policy(int policy)
{
	return policy == SCHED_DEADLINE;
}

/* The task counts as load while it sleeps. */
static inline bool task_contributes_to_load(const struct task_struct *p)
{
	return (p->state & TASK_UNINTERRUPTIBLE) != 0 && (p->flags & PF_FROZEN) == 0 &&
	       (p->state & TASK_NOLOAD) == 0;
}

/* Pinning: between a lock and its unlock the clock bookkeeping of this
 * section starts afresh (only the skip bits carry over). */
static inline void rq_pin_lock(struct rq *rq, struct rq_flags *rf)
{
	rq->clock_update_flags &= (RQCF_REQ_SKIP | RQCF_ACT_SKIP);
	rf->clock_update_flags = 0;
}

static inline void rq_unpin_lock(struct rq *rq, struct rq_flags *rf)
{
	if (rq->clock_update_flags > RQCF_ACT_SKIP)
		rf->clock_update_flags = RQCF_UPDATED;
}

static inline void rq_repin_lock(struct rq *rq, struct rq_flags *rf)
{
	rq->clock_update_flags |= rf->clock_update_flags;
}

extern "C" {
void __warn_rq_clock(void);
}

/* The clock, which must have been updated in this locked section. */
static inline u64 rq_clock(struct rq *rq)
{
	if (rq->clock_update_flags < RQCF_ACT_SKIP)
		__warn_rq_clock();
	return rq->clock;
}

static inline u64 rq_clock_task(struct rq *rq)
{
	if (rq->clock_update_flags < RQCF_ACT_SKIP)
		__warn_rq_clock();
	return rq->clock_task;
}

static inline void rq_lock_irqsave(struct rq *rq, struct rq_flags *rf)
{
	raw_spin_lock_irqsave(&rq->lock, rf->flags);
	rq_pin_lock(rq, rf);
}

static inline void rq_unlock_irqrestore(struct rq *rq, struct rq_flags *rf)
{
	rq_unpin_lock(rq, rf);
	raw_spin_unlock_irqrestore(&rq->lock, rf->flags);
}

static inline void rq_lock_irq(struct rq *rq, struct rq_flags *rf)
{
	raw_spin_lock_irq(&rq->lock);
	rq_pin_lock(rq, rf);
}

static inline void rq_unlock_irq(struct rq *rq, struct rq_flags *rf)
{
	rq_unpin_lock(rq, rf);
	raw_spin_unlock_irq(&rq->lock);
}

static inline void rq_lock(struct rq *rq, struct rq_flags *rf)
{
	raw_spin_lock(&rq->lock);
	rq_pin_lock(rq, rf);
}

static inline void rq_unlock(struct rq *rq, struct rq_flags *rf)
{
	rq_unpin_lock(rq, rf);
	raw_spin_unlock(&rq->lock);
}

extern "C" {
void add_nr_running(struct rq *rq, unsigned int count);
void sub_nr_running(struct rq *rq, unsigned int count);

struct rq *__task_rq_lock(struct task_struct *p, struct rq_flags *rf);
struct rq *task_rq_lock(struct task_struct *p, struct rq_flags *rf);
void task_rq_unlock(struct rq *rq, struct task_struct *p, struct rq_flags *rf);
void update_rq_clock(struct rq *rq);

void enqueue_task(struct rq *rq, struct task_struct *p, int flags);
void dequeue_task(struct rq *rq, struct task_struct *p, int flags);
void activate_task(struct rq *rq, struct task_struct *p, int flags);
void deactivate_task(struct rq *rq, struct task_struct *p, int flags);
void check_preempt_curr(struct rq *rq, struct task_struct *p, int flags);
void resched_curr(struct rq *rq);
void resched_curr_lazy(struct rq *rq);
void set_task_cpu(struct task_struct *p, unsigned int new_cpu);
int select_fallback_rq(int cpu, struct task_struct *p);
bool is_cpu_allowed(struct task_struct *p, int cpu);
void set_cpus_allowed_common(struct task_struct *p, const struct cpumask *new_mask);
void __balance_callback(struct rq *rq);
void set_rq_online(struct rq *rq);
void set_rq_offline(struct rq *rq);
void __sched_fork(unsigned long clone_flags, struct task_struct *p);

void set_load_weight(struct task_struct *p, bool update_load);

/* The fair class's entry points that the core calls. */
extern unsigned int sysctl_sched_migration_cost;
void init_cfs_rq(struct cfs_rq *cfs_rq);
void init_tg_cfs_entry(struct task_group *tg, struct cfs_rq *cfs_rq, struct sched_entity *se,
		       int cpu, struct sched_entity *parent);
void sched_init_granularity(void);
void init_numa_balancing(unsigned long clone_flags, struct task_struct *p);
void reweight_task(struct task_struct *p, int prio);
void init_entity_runnable_average(struct sched_entity *se);
void post_init_entity_util_avg(struct sched_entity *se);
void set_task_rq_fair(struct sched_entity *se, struct cfs_rq *prev, struct cfs_rq *next);
void init_sched_fair_class(void);
/* The real-time and deadline queues. */
void init_rt_rq(struct rt_rq *rt_rq);
void init_dl_rq(struct dl_rq *dl_rq);
/* Root domains. */
void init_defrootdomain(void);
void rq_attach_root(struct rq *rq, struct root_domain *rd);

/* The idle loop's part of schedule: a pass through __schedule with
 * preemption already disabled. */
void schedule_idle(void);

/* The scheduler clock's tick and idle hooks (clock.cc). */
void sched_clock_tick(void);
void sched_clock_idle_sleep_event(void);
void sched_clock_idle_wakeup_event(void);
}

/* The task group p belongs to. */
static inline struct task_group *task_group(struct task_struct *p)
{
	return p->sched_task_group;
}

/* Points the task's fair entity at its group's queue and entity on cpu;
 * the class first moves its load-tracking state there. */
static inline void set_task_rq(struct task_struct *p, unsigned int cpu)
{
	struct task_group *tg = task_group(p);

	set_task_rq_fair(&p->se, p->se.cfs_rq, tg->cfs_rq[cpu]);
	p->se.cfs_rq = tg->cfs_rq[cpu];
	p->se.parent = tg->se[cpu];
	p->se.depth = p->se.parent ? p->se.parent->depth + 1 : 0;
}

static inline void put_prev_task(struct rq *rq, struct task_struct *prev)
{
	prev->sched_class->put_prev_task(rq, prev);
}

static inline void set_curr_task(struct rq *rq, struct task_struct *curr)
{
	curr->sched_class->set_curr_task(rq);
}

/* A one-time warning that names the broken condition. */
#define SCHED_WARN_ON(x) WARN_ONCE(x, #x)

/* The next update of rq's clock is skipped: the caller has just updated
 * it and a reschedule follows at once. */
static inline void rq_clock_skip_update(struct rq *rq)
{
	rq->clock_update_flags |= RQCF_REQ_SKIP;
}

/* Temporary: the frequency governor installs its update hook later; no
 * CPU has one, so there is nobody to tell. */
static inline void cpufreq_update_util(struct rq *rq, unsigned int flags)
{
}

/* Temporary: process CPU-time timers come with signals and POSIX CPU
 * timers; no thread group has a running one to feed. */
static inline void account_group_exec_runtime(struct task_struct *tsk, u64 ns)
{
}

/* Whether the run queue's high-resolution tick may be used: the feature
 * is on, the processor active and its timers in high-resolution mode. */
static inline bool hrtick_enabled(struct rq *rq)
{
	if (!sched_feat(HRTICK) || !cpu_active(cpu_of(rq)))
		return false;
	return rq->hrtick_timer.base->cpu_base->hres_active;
}

extern "C" {
/* Sets up a group's bandwidth pool. */
void init_cfs_bandwidth(struct cfs_bandwidth *cfs_b);
/* Arms rq's high-resolution tick delay ns from now. */
void hrtick_start(struct rq *rq, u64 delay);
/* Charges run time to the task's CPU-accounting group. */
void cpuacct_charge(struct task_struct *tsk, u64 cputime);

/* Load average (loadavg.cc): the change of rq's active count since its
 * last fold, less adjust; the tick's fold of it, rq locked. */
long calc_load_fold_active(struct rq *rq, long adjust);
void calc_global_load_tick(struct rq *rq);
}

/* The nice-0 weight with its 10 fraction bits. */
#define NICE_0_LOAD_SHIFT 20
#define NICE_0_LOAD (1L << NICE_0_LOAD_SHIFT)
#define WEIGHT_IDLEPRIO 3
#define WMULT_IDLEPRIO 1431655765
#define scale_load(w) ((unsigned long)(w) << 10)


/*
 * Real-time and deadline classes.
 */

static inline bool rt_task(const struct task_struct *p)
{
	return rt_prio(p->prio);
}

static inline bool dl_task(const struct task_struct *p)
{
	return dl_prio(p->prio);
}

static inline bool task_has_rt_policy(const struct task_struct *p)
{
	return rt_policy((int)p->policy);
}

static inline bool task_has_dl_policy(const struct task_struct *p)
{
	return dl_policy((int)p->policy);
}

static inline bool valid_policy(int policy)
{
	return idle_policy(policy) || fair_policy(policy) || rt_policy(policy) ||
	       dl_policy(policy);
}

/* The real-time budget is enforced at all. */
static inline bool rt_bandwidth_enabled(void)
{
	return sysctl_sched_rt_runtime >= 0;
}

/* The global period and runtime in nanoseconds (runtime unlimited when
 * the setting is negative). */
static inline u64 global_rt_period(void)
{
	return (u64)sysctl_sched_rt_period * 1000ULL;
}

static inline u64 global_rt_runtime(void)
{
	if (sysctl_sched_rt_runtime < 0)
		return RUNTIME_INF;
	return (u64)sysctl_sched_rt_runtime * 1000ULL;
}

/* The round-robin slice by default: 100 ms in ticks. */
#define RR_TIMESLICE (100 * HZ / 1000)

/* A deadline entity runs on a lock donor's parameters. */
static inline bool is_dl_boosted(const struct sched_dl_entity *dl_se)
{
	return dl_se->pi_se != dl_se;
}

/* Queues func to run on rq after its lock is dropped (push and pull of
 * the real-time and deadline classes); a record already queued stays
 * as it is.  Lock held. */
static inline void queue_balance_callback(struct rq *rq, struct callback_head *head,
					  void (*func)(struct rq *rq))
{
	if (unlikely(head->next || rq->balance_callback == head))
		return;
	head->func = (void (*)(struct callback_head *))func;
	head->next = rq->balance_callback;
	rq->balance_callback = head;
}

static inline void balance_callback(struct rq *rq)
{
	if (unlikely(rq->balance_callback))
		__balance_callback(rq);
}

/* Two run-queue locks, lower address first; interrupts are off. */
static inline void double_rq_lock(struct rq *rq1, struct rq *rq2)
{
	BUG_ON(!irqs_disabled());
	if (rq1 == rq2) {
		raw_spin_lock(&rq1->lock);
	} else if (rq1 < rq2) {
		raw_spin_lock(&rq1->lock);
		raw_spin_lock(&rq2->lock);
	} else {
		raw_spin_lock(&rq2->lock);
		raw_spin_lock(&rq1->lock);
	}
}

static inline void double_rq_unlock(struct rq *rq1, struct rq *rq2)
{
	raw_spin_unlock(&rq1->lock);
	if (rq1 != rq2)
		raw_spin_unlock(&rq2->lock);
}

/* Adds busiest's lock to this_rq's, which is held: always dropped and
 * retaken with both, so every decision made before must be checked
 * again.  Returns 1 (this_rq's lock was dropped). */
static inline int double_lock_balance(struct rq *this_rq, struct rq *busiest)
{
	BUG_ON(!irqs_disabled());
	raw_spin_unlock(&this_rq->lock);
	double_rq_lock(this_rq, busiest);
	return 1;
}

static inline void double_unlock_balance(struct rq *this_rq, struct rq *busiest)
{
	raw_spin_unlock(&busiest->lock);
}

int __set_cpus_allowed_ptr(struct task_struct *p, const struct cpumask *new_mask, bool check);

extern "C" {
bool can_nice(const struct task_struct *p, const int nice);
int sched_copy_attr(struct sched_attr __user *uattr, struct sched_attr *attr);
int sched_read_attr(struct sched_attr __user *uattr, struct sched_attr *attr, unsigned int usize);
int get_user_cpu_mask(const unsigned long __user *user_mask_ptr, unsigned int len,
		      struct cpumask *new_mask);
/* Policy checks (policy.cc): steps that need no lock, 0 or -errno. */
int sched_setattr_check(struct task_struct *p, const struct sched_attr *attr, int policy,
			int reset_on_fork, bool user);
struct rq *move_queued_task(struct rq *rq, struct rq_flags *rf, struct task_struct *p,
			    int new_cpu);
void check_class_changed(struct rq *rq, struct task_struct *p,
			 const struct sched_class *prev_class, int oldprio);

/* Real-time class (rt.cc). */
void init_rto_push_work(struct root_domain *rd);
void init_rt_bandwidth(struct rt_bandwidth *rt_b, u64 period, u64 runtime);
void init_sched_rt_class(void);
bool sched_rt_bandwidth_account(struct rt_rq *rt_rq);
int do_sched_rt_period_timer(struct rt_bandwidth *rt_b, int overrun);
enum hrtimer_restart sched_rt_period_timer(struct hrtimer *timer);
void sched_rt_global_constraints(void);
void sched_rt_do_global(void);
int alloc_rt_sched_group(struct task_group *tg, struct task_group *parent);
void free_rt_sched_group(struct task_group *tg);
/* The settings handlers (rt_sysctl.cc). */
int sched_rt_handler(struct ctl_table *table, int write, void __user *buffer, size_t *lenp,
		     loff_t *ppos);
int sched_rr_handler(struct ctl_table *table, int write, void __user *buffer, size_t *lenp,
		     loff_t *ppos);

/* Deadline class (deadline.cc, dl_param.cc). */
void init_dl_bandwidth(struct dl_bandwidth *dl_b, u64 period, u64 runtime);
void init_dl_bw(struct dl_bw *dl_b);
void init_dl_rq_bw_ratio(struct dl_rq *dl_rq);
void init_sched_dl_class(void);
void __dl_clear_params(struct task_struct *p);
bool __checkparam_dl(const struct sched_attr *attr);
void __setparam_dl(struct task_struct *p, const struct sched_attr *attr);
void __getparam_dl(struct task_struct *p, struct sched_attr *attr);
bool dl_param_changed(struct task_struct *p, const struct sched_attr *attr);
int sched_dl_overflow(struct task_struct *p, int policy, const struct sched_attr *attr);
int sched_dl_global_validate(void);
void sched_dl_do_global(void);
bool dl_cpu_busy(unsigned int cpu);
int dl_task_can_attach(struct task_struct *p, const struct cpumask *cs_cpus_allowed);
int dl_cpuset_cpumask_can_shrink(const struct cpumask *cur, const struct cpumask *trial);
void init_dl_task_timer(struct sched_dl_entity *dl_se);
void init_dl_inactive_task_timer(struct sched_dl_entity *dl_se);
/* Whether a's parameters take precedence over b's. */
u64 to_ratio(u64 period, u64 runtime);
bool dl_entity_overflow(const struct sched_dl_entity *dl_se, const struct sched_dl_entity *pi_se,
			u64 t);
bool __replenish_dl_entity(struct sched_dl_entity *dl_se, const struct sched_dl_entity *pi_se,
			   u64 now);
s64 dl_zerolag_time(const struct sched_dl_entity *dl_se, u64 now);
bool __dl_overflow(struct dl_bw *dl_b, int cpus, u64 old_bw, u64 new_bw);
bool dl_entity_preempt(const struct sched_dl_entity *a, const struct sched_dl_entity *b);

/* Root domains (topology.cc). */
[[nodiscard]] int init_rootdomain(struct root_domain *rd);
void sched_get_rd(struct root_domain *rd);
void sched_put_rd(struct root_domain *rd);
}

/* For the real-time and deadline pushes: in the nearest wake-affine
 * domain of cpu that holds a candidate of mask, this_cpu if it lies there
 * (-1 when it is no candidate), else the domain's first candidate; -1 if
 * no such domain. */
static inline int wake_affine_candidate(int cpu, int this_cpu, const struct cpumask *mask)
{
	struct sched_domain *sd;
	int found = -1;

	rcu_read_lock();
	for_each_domain(cpu, sd) {
		if (!(sd->flags & SD_WAKE_AFFINE))
			continue;
		if (this_cpu != -1 && cpumask_test_cpu((unsigned int)this_cpu, sched_domain_span(sd))) {
			found = this_cpu;
			break;
		}
		found = (int)cpumask_first_and(mask, sched_domain_span(sd));
		if (found < (int)nr_cpu_ids)
			break;
		found = -1;
	}
	rcu_read_unlock();
	return found;
}

#endif
