/* Tree RCU: the flavours, their trees of nodes and the per-CPU data.
 *
 * Each flavour (rcu_preempt, rcu_sched) funnels quiescent-state reports
 * from its CPUs through a tree of rcu_node to one root.  Nodes sit in one
 * array, breadth first: node[0] is the root, the leaves are last.  Node
 * fields are written under the node's raw lock with interrupts off, one
 * node lock at a time, child before parent; per-CPU data is touched by
 * its own CPU with interrupts off or under its leaf's lock. */
#ifndef _KERNEL_RCU_TREE_H
#define _KERNEL_RCU_TREE_H

#include <tarel/atomic.h>
#include <tarel/bug.h>
#include <tarel/completion.h>
#include <tarel/irq_work.h>
#include <tarel/list.h>
#include <tarel/mutex.h>
#include <tarel/percpu-defs.h>
#include <tarel/moduleparam.h>
#include <tarel/rcu_node_tree.h>
#include <tarel/rcu_segcblist.h>
#include <tarel/rcupdate.h>
#include <tarel/rtmutex.h>
#include <tarel/spinlock.h>
#include <tarel/swait.h>
#include <tarel/smp.h>
#include <tarel/threads.h>
#include <tarel/wait.h>
#include <tarel/workqueue.h>


/* Grace-period sequence numbers: the low two bits are the phase. */
#define RCU_SEQ_CTR_SHIFT 2
#define RCU_SEQ_STATE_MASK ((1UL << RCU_SEQ_CTR_SHIFT) - 1)
/* The counter 300 below zero: it wraps through zero 300 grace periods
 * after boot, so the wrap is exercised early. */
#define RCU_GP_SEQ_INIT ((unsigned long)(-300L << RCU_SEQ_CTR_SHIFT))

/* gp_flags */
#define RCU_GP_FLAG_INIT 0x1
#define RCU_GP_FLAG_FQS 0x2

/* gp_state */
#define RCU_GP_IDLE 0
#define RCU_GP_WAIT_GPS 1
#define RCU_GP_DONE_GPS 2
#define RCU_GP_ONOFF 3
#define RCU_GP_INIT 4
#define RCU_GP_WAIT_FQS 5
#define RCU_GP_DOING_FQS 6
#define RCU_GP_CLEANUP 7
#define RCU_GP_CLEANED 8

/* rcuc and boost thread status */
#define RCU_KTHREAD_RUNNING 1
#define RCU_KTHREAD_WAITING 2
#define RCU_KTHREAD_OFFCPU 3
#define RCU_KTHREAD_YIELDING 4

/* Blocked-reader placement state of a leaf (rcu_preempt_ctxt_queue). */
#define RCU_GP_TASKS 0x8
#define RCU_EXP_TASKS 0x4
#define RCU_GP_BLKD 0x2
#define RCU_EXP_BLKD 0x1

/* Boosting starts this long after a grace period was set up (500 ms). */
#define RCU_BOOST_DELAY_JIFFIES 125

/* Initial interrupt nesting of a running CPU: no handler, not idle. */
#define DYNTICK_IRQ_NONIDLE ((long)(~0UL >> 2) + 1)
/* Bit 0 of dynticks requests special work at the next exit from idle;
 * the counter itself moves by 2. */
#define RCU_DYNTICK_CTRL_MASK 0x1
#define RCU_DYNTICK_CTRL_CTR (RCU_DYNTICK_CTRL_MASK + 1)

struct rcu_state;

/* The work of one leaf in an expedited grace period, or the whole
 * grace period's work: the function to run on the CPUs, the flavour and
 * the sequence number it ends. */
struct rcu_exp_work {
	smp_call_func_t rew_func;
	struct rcu_state *rew_rsp;
	unsigned long rew_s;
	struct work_struct rew_work;
};

struct rcu_node {
	raw_spinlock_t lock;
	unsigned long gp_seq;
	unsigned long gp_seq_needed;
	unsigned long completedqs;
	unsigned long qsmask;
	unsigned long rcu_gp_init_mask;
	unsigned long qsmaskinit;
	unsigned long qsmaskinitnext;
	unsigned long expmask;
	unsigned long expmaskinit;
	unsigned long expmaskinitnext;
	unsigned long ffmask;
	unsigned long grpmask;
	int grplo;
	int grphi;
	u8 grpnum;
	u8 level;
	bool wait_blkd_tasks;
	struct rcu_node *parent;
	/* Readers preempted in a read section on this leaf's CPUs; from
	 * gp_tasks (exp_tasks) to the tail they block the normal
	 * (expedited) grace period. */
	struct list_head blkd_tasks;
	struct list_head *gp_tasks;
	struct list_head *exp_tasks;
	struct list_head *boost_tasks;
	struct rt_mutex boost_mtx;
	unsigned long boost_time;
	struct task_struct *boost_kthread_task;
	unsigned int boost_kthread_status;
	raw_spinlock_t fqslock;
	spinlock_t exp_lock;
	unsigned long exp_seq_rq;
	wait_queue_head_t exp_wq[4];
	struct rcu_exp_work rew;
	bool exp_need_flush;
};

union rcu_noqs {
	struct {
		u8 norm;
		u8 exp;
	} b;
	u16 s;
};

struct rcu_dynticks {
	long dynticks_nesting;
	long dynticks_nmi_nesting;
	atomic_t dynticks;
	bool rcu_need_heavy_qs;
	unsigned long rcu_qs_ctr;
	bool rcu_urgent_qs;
};

struct rcu_data {
	unsigned long gp_seq;
	unsigned long gp_seq_needed;
	unsigned long rcu_qs_ctr_snap;
	union rcu_noqs cpu_no_qs;
	bool core_needs_qs;
	bool beenonline;
	bool gpwrap;
	struct rcu_node *mynode;
	unsigned long grpmask;
	unsigned long ticks_this_gp;
	unsigned int softirq_snap; /* RCU soft interrupts at the grace period's start */

	struct rcu_segcblist cblist;
	long qlen_last_fqs_check;
	unsigned long n_force_qs_snap;
	long blimit;

	struct rcu_dynticks *dynticks;
	int dynticks_snap;
	unsigned long dynticks_fqs;
	/* Quiescent states the forcing scan reported for this CPU, by any
	 * of its rules (a statistic: tests tell these from the CPU's own
	 * reports). */
	unsigned long fqs_reported;

	struct rcu_head barrier_head;
	int exp_dynticks_snap;

	struct irq_work rcu_iw;
	bool rcu_iw_pending;
	unsigned long rcu_iw_gp_seq;
	unsigned long rcu_ofl_gp_seq;
	short rcu_ofl_gp_flags;
	unsigned long rcu_onl_gp_seq;
	short rcu_onl_gp_flags;

	int cpu;
	struct rcu_state *rsp;
};

struct rcu_state {
	/* Set at build time: callbacks may be queued before start-up. */
	struct rcu_data __percpu *rda;
	void (*call)(struct rcu_head *head, rcu_callback_t func);
	const char *name;
	char abbr;
	unsigned long gp_seq;

	struct rcu_node node[NUM_RCU_NODES];
	struct rcu_node *level[RCU_NUM_LVLS + 1];
	int ncpus;
	int ncpus_snap;
	u8 boost;

	struct task_struct *gp_kthread;
	struct swait_queue_head gp_wq;
	short gp_flags;
	short gp_state;

	struct mutex barrier_mutex;
	atomic_t barrier_cpu_count;
	struct completion barrier_completion;
	unsigned long barrier_sequence;

	struct mutex exp_mutex;
	struct mutex exp_wake_mutex;
	unsigned long expedited_sequence;
	atomic_t expedited_need_qs;
	struct swait_queue_head expedited_wq;

	unsigned long jiffies_force_qs;
	unsigned long jiffies_kick_kthreads;
	unsigned long n_force_qs;
	unsigned long n_force_qs_gpstart;
	unsigned long gp_start;
	unsigned long gp_activity;
	unsigned long gp_req_activity;
	unsigned long gp_max;
	unsigned long jiffies_stall;
	unsigned long jiffies_resched;

	struct list_head flavors;
	/* Orders CPU-offline bookkeeping against grace-period set-up.  Raw:
	 * the dying CPU takes it with interrupts off. */
	raw_spinlock_t ofl_lock;
};

extern "C" {
extern struct rcu_state rcu_sched_state;
extern struct rcu_state rcu_preempt_state;
extern struct list_head rcu_struct_flavors;
DECLARE_PER_CPU(struct rcu_data, rcu_sched_data);
DECLARE_PER_CPU(struct rcu_data, rcu_preempt_data);
DECLARE_PER_CPU(struct rcu_dynticks, rcu_dynticks);
DECLARE_PER_CPU(struct task_struct *, rcu_cpu_kthread_task);
DECLARE_PER_CPU(unsigned int, rcu_cpu_kthread_loops);
DECLARE_PER_CPU(unsigned int, rcu_cpu_kthread_status);
DECLARE_PER_CPU(char, rcu_cpu_has_work);

/* Geometry, set once at boot. */
extern int rcu_num_lvls;
extern int num_rcu_lvl[RCU_NUM_LVLS];
extern int rcu_num_nodes;
extern int rcu_fanout_leaf;
extern bool rcu_fanout_exact;

extern int rcu_scheduler_active;
extern int rcu_scheduler_fully_active;
extern int kthread_prio;
extern unsigned long jiffies_till_first_fqs;
extern unsigned long jiffies_till_next_fqs;
extern unsigned long jiffies_till_sched_qs;
extern long blimit, qhimark, qlowmark;
extern int rcu_cpu_stall_timeout;
extern bool rcu_kick_kthreads;
extern int rcu_cpu_stall_suppress;
/* Queues of expedited grace-period and sleepable-RCU work. */
extern struct workqueue_struct *rcu_gp_wq;
extern struct workqueue_struct *rcu_par_gp_wq;
}

#define for_each_rcu_flavor(rsp) list_for_each_entry((rsp), &rcu_struct_flavors, flavors)
#define rcu_first_leaf_node(rsp) ((rsp)->level[rcu_num_lvls - 1])
#define rcu_is_leaf_node(rnp) ((rnp)->level == rcu_num_lvls - 1)
#define rcu_is_last_leaf_node(rsp, rnp) ((rnp) == &(rsp)->node[rcu_num_nodes - 1])
#define rcu_for_each_node_breadth_first(rsp, rnp)                                \
	for ((rnp) = &(rsp)->node[0]; (rnp) < &(rsp)->node[rcu_num_nodes]; (rnp)++)
#define rcu_for_each_leaf_node(rsp, rnp)                                         \
	for ((rnp) = rcu_first_leaf_node(rsp); (rnp) < &(rsp)->node[rcu_num_nodes]; (rnp)++)
#define for_each_leaf_node_possible_cpu(rnp, cpu)                                \
	for ((cpu) = cpumask_next((rnp)->grplo - 1, cpu_possible_mask);            \
	     (cpu) <= (rnp)->grphi; (cpu) = cpumask_next((cpu), cpu_possible_mask))
#define leaf_node_cpu_bit(rnp, cpu) (1UL << ((cpu) - (rnp)->grplo))

/* Sequence helpers. */
static inline unsigned long rcu_seq_ctr(unsigned long s)
{
	return s >> RCU_SEQ_CTR_SHIFT;
}
static inline int rcu_seq_state(unsigned long s)
{
	return s & RCU_SEQ_STATE_MASK;
}
/* The value that, once reached, shows a full grace period that began
 * after now. */
static inline unsigned long rcu_seq_snap(unsigned long *sp)
{
	unsigned long s = (READ_ONCE(*sp) + 2 * RCU_SEQ_STATE_MASK + 1) & ~RCU_SEQ_STATE_MASK;

	smp_mb();
	return s;
}
static inline unsigned long rcu_seq_current(unsigned long *sp)
{
	return READ_ONCE(*sp);
}
static inline unsigned long rcu_seq_endval(unsigned long *sp)
{
	return (*sp | RCU_SEQ_STATE_MASK) + 1;
}
static inline void rcu_seq_start(unsigned long *sp)
{
	WRITE_ONCE(*sp, *sp + 1);
	smp_mb();
	WARN_ON_ONCE(rcu_seq_state(*sp) != 1);
}
static inline void rcu_seq_set_state(unsigned long *sp, int newstate)
{
	WRITE_ONCE(*sp, (*sp & ~RCU_SEQ_STATE_MASK) | (unsigned long)newstate);
}
static inline void rcu_seq_end(unsigned long *sp)
{
	smp_mb();
	WARN_ON_ONCE(!rcu_seq_state(*sp));
	WRITE_ONCE(*sp, rcu_seq_endval(sp));
}
static inline bool rcu_seq_done(unsigned long *sp, unsigned long s)
{
	return rcu_seq_ge(READ_ONCE(*sp), s);
}
/* Whether the request req has started on a node at seq. */
static inline bool rcu_seq_started(unsigned long *sp, unsigned long s)
{
	return rcu_seq_lt((s - 1) & ~RCU_SEQ_STATE_MASK, READ_ONCE(*sp));
}
static inline bool rcu_seq_completed_gp(unsigned long old, unsigned long newv)
{
	return rcu_seq_lt(old, newv & ~RCU_SEQ_STATE_MASK);
}
static inline bool rcu_seq_new_gp(unsigned long old, unsigned long newv)
{
	return rcu_seq_lt((old + RCU_SEQ_STATE_MASK) & ~RCU_SEQ_STATE_MASK, newv);
}

/* Shared between the tree's files. */
extern "C" {
/* Geometry and set-up (tree_layout.cc, host-tested). */
void rcu_init_geometry(void);
void rcu_init_levelspread(int *levelspread, const int *levelcnt);
void rcu_init_one_nodes(struct rcu_state *rsp);
void rcu_dump_rcu_node_tree(struct rcu_state *rsp);
int rcu_preempt_blkd_state(struct rcu_node *rnp, struct rcu_data *rdp);
void rcu_preempt_queue_blkd(struct rcu_node *rnp, struct task_struct *t, int blkd_state);
void rcu_dynticks_eqs_enter(void);
void rcu_dynticks_eqs_exit(void);
bool rcu_dynticks_curr_cpu_in_eqs(void);
int rcu_dynticks_snap(struct rcu_dynticks *rdtp);
bool rcu_dynticks_in_eqs(int snap);
bool rcu_dynticks_in_eqs_since(struct rcu_dynticks *rdtp, int snap);
bool rcu_eqs_special_set(int cpu);
int rcu_jiffies_till_stall_check(void);
int param_set_first_fqs_jiffies(const char *val, const struct kernel_param *kp);
int param_set_next_fqs_jiffies(const char *val, const struct kernel_param *kp);

/* The grace-period machinery (tree.cc). */
void rcu_report_qs_rnp(unsigned long mask, struct rcu_state *rsp, struct rcu_node *rnp,
		       unsigned long gps, unsigned long flags);
void rcu_report_qs_rsp(struct rcu_state *rsp, unsigned long flags);
void rcu_gp_kthread_wake(struct rcu_state *rsp);
bool rcu_accelerate_cbs(struct rcu_state *rsp, struct rcu_node *rnp, struct rcu_data *rdp);
bool rcu_advance_cbs(struct rcu_state *rsp, struct rcu_node *rnp, struct rcu_data *rdp);
void rcu_accelerate_cbs_unlocked(struct rcu_state *rsp, struct rcu_node *rnp,
				 struct rcu_data *rdp);
bool __note_gp_changes(struct rcu_state *rsp, struct rcu_node *rnp, struct rcu_data *rdp);
void note_gp_changes(struct rcu_state *rsp, struct rcu_data *rdp);
void invoke_rcu_core(void);
void rcu_cleanup_dead_rnp(struct rcu_node *rnp_leaf);
void dump_blkd_tasks(struct rcu_state *rsp, struct rcu_node *rnp, int ncheck);
void force_quiescent_state(struct rcu_state *rsp);
bool rcu_gp_in_progress(struct rcu_state *rsp);
unsigned long rcu_rnp_online_cpus(struct rcu_node *rnp);
const char *gp_state_getname(short gs);
void rcupdate_announce_bootup_oddness(void);
void rcu_register_pm_notifier(void);
void rcu_momentary_dyntick_idle(void);
void rcu_preempt_qs(void);
void rcu_sched_qs(void);

/* Preemptible readers and boosting (tree_plugin.cc). */
void rcu_preempt_note_context_switch(bool preempt);
int rcu_preempt_blocked_readers_cgp(struct rcu_node *rnp);
bool rcu_preempt_has_tasks(struct rcu_node *rnp);
void rcu_initiate_boost(struct rcu_node *rnp, unsigned long flags);
int rcu_spawn_one_boost_kthread(struct rcu_state *rsp, struct rcu_node *rnp);
void rcu_boost_kthread_setaffinity(struct rcu_node *rnp, int outgoingcpu);
void rcu_spawn_boost_kthreads(void);
void rcu_preempt_check_callbacks(void);
bool rcu_cpu_is_rcuc(void);
void rcu_wake_cond(struct task_struct *t, int status);
void rcu_pause(long jiffies_to_wait);
/* Temporary: set by the first tick (see tree.cc); goes with the tick
 * issue. */
extern bool rcu_tick_seen;

/* Expedited grace periods (tree_exp.cc). */
void rcu_report_exp_cpu_mult(struct rcu_state *rsp, struct rcu_node *rnp, unsigned long mask,
			     bool wake);
void rcu_report_exp_rdp(struct rcu_state *rsp, struct rcu_data *rdp, bool wake);
void __rcu_report_exp_rnp(struct rcu_state *rsp, struct rcu_node *rnp, bool wake,
			  unsigned long flags);
bool sync_rcu_preempt_exp_done_unlocked(struct rcu_node *rnp);
void _synchronize_rcu_expedited(struct rcu_state *rsp, smp_call_func_t func);
void sync_sched_exp_online_cleanup(int cpu);
bool rcu_blocking_is_gp(void);

/* Barriers (tree.cc). */
void _rcu_barrier(struct rcu_state *rsp);

/* Stall warnings (tree_stall.cc). */
void rcu_check_cpu_stall(struct rcu_state *rsp, struct rcu_data *rdp);
void print_cpu_stall_info(struct rcu_state *rsp, int cpu);
int rcu_panic(struct notifier_block *nb, unsigned long ev, void *ptr);
void rcu_cpu_stall_reset(void);
void rcu_sysrq_start(void);
void rcu_sysrq_end(void);
extern int sysctl_panic_on_rcu_stall;
}

/* Node locks: raw, always with interrupts off. */
#define raw_spin_lock_rcu_node(rnp) raw_spin_lock(&(rnp)->lock)
#define raw_spin_unlock_rcu_node(rnp) raw_spin_unlock(&(rnp)->lock)
#define raw_spin_lock_irq_rcu_node(rnp) raw_spin_lock_irq(&(rnp)->lock)
#define raw_spin_unlock_irq_rcu_node(rnp) raw_spin_unlock_irq(&(rnp)->lock)
#define raw_spin_lock_irqsave_rcu_node(rnp, flags) raw_spin_lock_irqsave(&(rnp)->lock, flags)
#define raw_spin_unlock_irqrestore_rcu_node(rnp, flags)                          \
	raw_spin_unlock_irqrestore(&(rnp)->lock, flags)
#define raw_spin_trylock_rcu_node(rnp) raw_spin_trylock(&(rnp)->lock)

#endif
