/* Tasks: one task_struct per thread, user or kernel.
 *
 * The fields are laid out in groups, each owned by the code that gives
 * them their meaning; only the groups that exist so far are here, at
 * their places: thread_info first, thread last.  The groups of later
 * subsystems (signals, credentials, files, address spaces ...) join at
 * their places when those subsystems land. */
#ifndef _TAREL_SCHED_H
#define _TAREL_SCHED_H

#include <asm/barrier.h>
#include <asm/current.h>
#include <asm/page_64_types.h>
#include <asm/thread_struct.h>
#include <asm/thread_info.h>
#include <tarel/atomic.h>
#include <tarel/cpumask.h>
#include <tarel/hrtimer.h>
#include <tarel/list.h>
#include <tarel/llist.h>
#include <tarel/plist.h>
#include <tarel/preempt.h>
#include <tarel/rbtree.h>
#include <tarel/restart_block.h>
#include <tarel/sched/cputime.h>
#include <tarel/signal_types.h>
#include <tarel/spinlock.h>
#include <tarel/types.h>

struct audit_context;
struct blk_plug;
struct cred;
struct files_struct;
struct fs_struct;
struct nsproxy;
struct pid;
struct sighand_struct;
struct signal_struct;
struct sigqueue;
struct cpuidle_state;
struct completion;
struct mm_struct;
struct rt_mutex_waiter;
struct sched_class;
struct task_group;
struct vm_struct;
struct cfs_rq;
struct rt_rq;
struct rcu_node;
struct pt_regs;

#define TASK_COMM_LEN 16

/* Task states (task_struct.state). */
#define TASK_RUNNING 0x0000
#define TASK_INTERRUPTIBLE 0x0001
#define TASK_UNINTERRUPTIBLE 0x0002
#define __TASK_STOPPED 0x0004
#define __TASK_TRACED 0x0008
#define TASK_PARKED 0x0040
#define TASK_DEAD 0x0080
#define TASK_WAKEKILL 0x0100
#define TASK_WAKING 0x0200
#define TASK_NOLOAD 0x0400
#define TASK_NEW 0x0800

#define TASK_KILLABLE (TASK_WAKEKILL | TASK_UNINTERRUPTIBLE)
#define TASK_IDLE (TASK_UNINTERRUPTIBLE | TASK_NOLOAD)
#define TASK_NORMAL (TASK_INTERRUPTIBLE | TASK_UNINTERRUPTIBLE)

/* Exit states (task_struct.exit_state). */
#define EXIT_DEAD 0x0010
#define EXIT_ZOMBIE 0x0020
#define EXIT_TRACE (EXIT_ZOMBIE | EXIT_DEAD)

/* Task flags (task_struct.flags). */
#define PF_SERVING_SOFTIRQ 0x00000001 /* running a soft interrupt handler */
#define PF_IDLE 0x00000002
#define PF_EXITING 0x00000004
#define PF_VCPU 0x00000010 /* running a virtual processor */
#define PF_WQ_WORKER 0x00000020
#define PF_FORKNOEXEC 0x00000040
#define PF_SUPERPRIV 0x00000100
#define PF_MCE_PROCESS 0x00000080 /* its own machine-check kill policy */
#define PF_SIGNALED 0x00000400
#define PF_MEMALLOC 0x00000800
#define PF_NPROC_EXCEEDED 0x00001000
#define PF_NOFREEZE 0x00008000
#define PF_FROZEN 0x00010000
#define PF_KSWAPD 0x00020000 /* the kswapd thread */
#define PF_KTHREAD 0x00200000
#define PF_NO_SETAFFINITY 0x04000000
#define PF_MCE_EARLY 0x08000000 /* with its own policy: kill early */
#define PF_FREEZER_SKIP 0x40000000
#define PF_SUSPEND_TASK 0x80000000

/* Scheduling policies. */
#define SCHED_NORMAL 0
#define SCHED_OTHER SCHED_NORMAL
#define SCHED_FIFO 1
#define SCHED_RR 2
#define SCHED_BATCH 3
#define SCHED_IDLE 5
#define SCHED_DEADLINE 6
/* In a legacy policy word: children start as normal tasks. */
#define SCHED_RESET_ON_FORK 0x40000000

/* Priorities: 0..99 real-time, 100..139 the nice levels. */
#define MAX_NICE 19
#define MIN_NICE -20
#define NICE_WIDTH (MAX_NICE - MIN_NICE + 1)
#define MAX_USER_RT_PRIO 100
#define MAX_RT_PRIO MAX_USER_RT_PRIO
#define MAX_PRIO (MAX_RT_PRIO + NICE_WIDTH)
#define DEFAULT_PRIO (MAX_RT_PRIO + NICE_WIDTH / 2)
#define NICE_TO_PRIO(nice) ((nice) + DEFAULT_PRIO)
#define PRIO_TO_NICE(prio) ((prio) - DEFAULT_PRIO)
#define MAX_DL_PRIO 0

static inline bool dl_prio(int prio)
{
	return prio < MAX_DL_PRIO;
}

static inline bool rt_prio(int prio)
{
	return prio < MAX_RT_PRIO;
}

/* A weight with 10 fraction bits and its inverse, 2^32 / the unscaled
 * weight. */
struct load_weight {
	unsigned long weight;
	u32 inv_weight;
};

struct sched_statistics {
	u64 wait_start;
	u64 wait_max;
	u64 wait_count;
	u64 wait_sum;
	u64 iowait_count;
	u64 iowait_sum;
	u64 sleep_start;
	u64 sleep_max;
	s64 sum_sleep_runtime;
	u64 block_start;
	u64 block_max;
	u64 exec_max;
	u64 slice_max;
	u64 nr_migrations_cold;
	u64 nr_failed_migrations_affine;
	u64 nr_failed_migrations_running;
	u64 nr_failed_migrations_hot;
	u64 nr_forced_migrations;
	u64 nr_wakeups;
	u64 nr_wakeups_sync;
	u64 nr_wakeups_migrate;
	u64 nr_wakeups_local;
	u64 nr_wakeups_remote;
	u64 nr_wakeups_affine;
	u64 nr_wakeups_affine_attempts;
	u64 nr_wakeups_passive;
	u64 nr_wakeups_idle;
};

/* The estimated utilisation of a task: its average when it was last
 * enqueued (bit 0 set while the average has not changed since) and a
 * moving average of those values. */
struct util_est {
	unsigned int enqueued;
	unsigned int ewma;
};

/* Load tracking of an entity or a queue: decaying sums of the time spent
 * runnable (weighted by load) and running, in 1024 ns units with one
 * period of 1024 units, and the averages derived from them.
 * last_update_time is 0 while an entity is attached to no queue. */
struct sched_avg {
	u64 last_update_time;
	u64 load_sum;
	u64 runnable_load_sum;
	u32 util_sum;
	u32 period_contrib;
	unsigned long load_avg;
	unsigned long runnable_load_avg;
	unsigned long util_avg;
	struct util_est util_est;
};

/* A fair scheduling entity: a task, or a group's queue on one processor
 * (my_q set).  While it is on no queue its vruntime is relative to the
 * min_vruntime of the queue it left. */
struct sched_entity {
	struct load_weight load;
	unsigned long runnable_weight;
	struct rb_node run_node;
	struct list_head group_node;
	unsigned int on_rq;
	u64 exec_start;
	u64 sum_exec_runtime;
	u64 vruntime;
	u64 prev_sum_exec_runtime;
	u64 nr_migrations;
	struct sched_statistics statistics;
	int depth;
	struct sched_entity *parent;
	struct cfs_rq *cfs_rq; /* the queue it is (to be) queued on */
	struct cfs_rq *my_q;   /* the queue it owns (groups only) */
	struct sched_avg avg;
};

/* A real-time scheduling entity, queued straight on its processor's
 * real-time queue (there are no real-time groups). */
struct sched_rt_entity {
	struct list_head run_list;
	unsigned long timeout;	      /* ticks of real-time running (watchdog) */
	unsigned long watchdog_stamp; /* tick of the watchdog's last count */
	unsigned int time_slice;      /* round-robin ticks left */
	unsigned short on_rq;	      /* counted on the queue */
	unsigned short on_list;	      /* linked into its priority list */
	struct sched_rt_entity *back;
};

/* A deadline scheduling entity: a constant-bandwidth server of
 * dl_runtime every dl_period before a relative dl_deadline (ns). */
struct sched_dl_entity {
	struct rb_node rb_node;
	u64 dl_runtime;
	u64 dl_deadline;
	u64 dl_period;
	u64 dl_bw;	/* dl_runtime / dl_period, 1.0 = 2^20 */
	u64 dl_density; /* dl_runtime / dl_deadline, 1.0 = 2^20 */
	s64 runtime;	/* left in the current instance */
	u64 deadline;	/* absolute, on the run-queue clock */
	unsigned int flags;
	unsigned int dl_throttled : 1;
	unsigned int dl_yielded : 1;
	unsigned int dl_non_contending : 1;
	unsigned int dl_overrun : 1;
	/* The entity whose parameters apply: this one, or a lock donor's
	 * while the task is boosted. */
	struct sched_dl_entity *pi_se;
	/* Replenishes a throttled entity at its next period. */
	struct hrtimer dl_timer;
	/* Takes a blocked entity's bandwidth out of running_bw at its
	 * zero-lag time. */
	struct hrtimer inactive_timer;
};

/* Run-queue delay statistics of a task or a run queue. */
struct sched_info {
	unsigned long pcount;
	unsigned long long run_delay;
	unsigned long long last_arrival;
	unsigned long long last_queued;
};

/* A link of a batched wake-up list (tarel/sched/wake_q.h). */
struct wake_q_node {
	struct wake_q_node *next;
};

struct fs_struct;
struct nameidata;
struct nsproxy;

struct task_struct {
	struct thread_info thread_info;
	volatile long state;
	/* The task's own state while it sleeps on a sleeping lock. */
	volatile long saved_state;

	void *stack;
	atomic_t usage;
	unsigned int flags;
	unsigned int ptrace;

	/* Scheduling. */
	struct llist_node wake_entry;
	int on_cpu;
	unsigned int cpu;
	unsigned int wakee_flips;
	unsigned long wakee_flip_decay_ts;
	struct task_struct *last_wakee;
	int recent_used_cpu;
	int wake_cpu;
	int on_rq;
	int prio;
	int static_prio;
	int normal_prio;
	unsigned int rt_priority;
	const struct sched_class *sched_class;
	struct sched_entity se;
	struct sched_rt_entity rt;
	struct task_group *sched_task_group;
	struct sched_dl_entity dl;
	struct hlist_head preempt_notifiers;
	unsigned int btrace_seq;
	unsigned int policy;
	int nr_cpus_allowed;
	const cpumask_t *cpus_ptr;
	cpumask_t cpus_mask;
	int migrate_disable;
	bool migrate_disable_scheduled;
	int pinned_on_cpu;
	int sleeping_lock;
	/* The node the task's memory prefers, -1 for none. */
	int numa_preferred_nid;

	/* Preemptible RCU readers. */
	int rcu_read_lock_nesting;
	union {
		struct {
			u8 blocked;
			u8 need_qs;
			u8 exp_need_qs;
			u8 pad;
		} b;
		u32 s;
	} rcu_read_unlock_special;
	struct list_head rcu_node_entry;
	struct rcu_node *rcu_blocked_node;

	/* Tasks RCU: the voluntary switch count when the grace period
	 * began, whether the task may still hold it up, its link on the
	 * thread's holdout list; the exit read section's slot. */
	unsigned long rcu_tasks_nvcsw;
	u8 rcu_tasks_holdout;
	u8 rcu_tasks_idx;
	int rcu_tasks_idle_cpu;
	struct list_head rcu_tasks_holdout_list;

	struct sched_info sched_info;

	struct list_head tasks;
	struct plist_node pushable_tasks;
	struct rb_node pushable_dl_tasks;

	struct mm_struct *mm;
	struct mm_struct *active_mm;

	/* The execution domain and its flags (tarel/personality.h). */
	unsigned int personality;

	/* How the interrupted system call restarts. */
	struct restart_block restart_block;
	/* The system call being audited, or NULL. */
	struct audit_context *audit_context;

	int exit_state;
	int exit_code;
	int exit_signal;
	int pdeath_signal;
	/* Job-control and tracer-stop state. */
	unsigned long jobctl;

	unsigned sched_reset_on_fork : 1;
	unsigned sched_contributes_to_load : 1;
	unsigned sched_migrated : 1;
	unsigned sched_remote_wakeup : 1;
	unsigned : 0;
	unsigned in_execve : 1;
	unsigned in_iowait : 1;

	/* Bits changed atomically (PFA_*). */
	unsigned long atomic_flags;

	pid_t pid;
	pid_t tgid;
	unsigned long stack_canary;

	struct task_struct *real_parent;
	struct task_struct *parent;
	struct list_head children;
	struct list_head sibling;
	struct task_struct *group_leader;

	/* The tasks this one traces, and its link on its tracer's list
	 * (also the link of the list of tasks to release at exit). */
	struct list_head ptraced;
	struct list_head ptrace_entry;

	/* The thread's identifier, and its links on the lists of the four
	 * identifiers it uses. */
	struct pid *thread_pid;
	struct hlist_node pid_links[4];

	struct list_head thread_group;
	struct list_head thread_node;

	struct completion *vfork_done;
	/* For a kernel thread: its struct kthread (kernel/kthread.cc). */
	int __user *set_child_tid;
	int __user *clear_child_tid;

	u64 utime;
	u64 stime;
	u64 gtime;
	struct prev_cputime prev_cputime;
	unsigned long nvcsw;  /* voluntary context switches */
	unsigned long nivcsw; /* involuntary context switches */
	u64 start_time;
	u64 real_start_time;

	/* The credentials a tracer had when it attached; those others see
	 * (objective); those the task acts with (subjective). */
	const struct cred *ptracer_cred;
	const struct cred *real_cred;
	const struct cred *cred;

	char comm[TASK_COMM_LEN];

	/* The descriptor table. */
	struct files_struct *files;

	/* The namespaces (all but the user namespace). */
	struct nsproxy *nsproxy;

	/* The thread group's shared state and its handler table. */
	struct signal_struct *signal;
	struct sighand_struct *sighand;
	/* A spare signal record kept by a real-time task. */
	struct sigqueue *sigqueue_cache;
	sigset_t blocked;
	sigset_t real_blocked;
	sigset_t saved_sigmask;
	/* Signals sent to this thread and not yet taken. */
	struct sigpending pending;

	/* Root, working directory and umask; the walk in progress. */
	struct fs_struct *fs;
	struct nameidata *nameidata;

	/* The task lock (task_lock/task_unlock). */
	spinlock_t alloc_lock;

	/* Wake-up, affinity and priority-inheritance state; taken before any
	 * run-queue lock. */
	raw_spinlock_t pi_lock;
	struct wake_q_node wake_q;
	struct wake_q_node wake_q_sleeper;
	struct rb_root_cached pi_waiters;
	struct task_struct *pi_top_task;
	/* The waiter the task is blocked on, or NULL, or one of the markers
	 * PI_WAKEUP_INPROGRESS and PI_REQUEUE_INPROGRESS. */
	struct rt_mutex_waiter *pi_blocked_on;

	/* Block requests held back until the task sleeps. */
	struct blk_plug *plug;

	/* Where preemption was last disabled from 0 (0: by a lock). */
	unsigned long preempt_disable_ip;

	/* Frees the task after a grace period. */
	struct callback_head rcu;
	/* The final put, run after a grace period. */
	struct callback_head put_rcu;

	/* Bottom-half sections the task is in, and the soft interrupts it
	 * raised inside them. */
	int softirq_nestcnt;
	unsigned int softirqs_raised;

	/* Slack allowed on the task's timed sleeps (ns), and what prctl
	 * restores it to. */
	u64 timer_slack_ns;
	u64 default_timer_slack_ns;

	int pagefault_disabled;

	struct vm_struct *stack_vm_area;
	atomic_t stack_refcount;

	/* Must stay last (processor.h). */
	struct thread_struct thread;
};

static_assert(__builtin_offsetof(struct task_struct, thread_info) == 0,
	      "thread_info must be the first member of task_struct");

#define task_thread_info(task) (&(task)->thread_info)

static inline void set_tsk_thread_flag(struct task_struct *tsk, int flag)
{
	set_ti_thread_flag(task_thread_info(tsk), flag);
}
static inline void clear_tsk_thread_flag(struct task_struct *tsk, int flag)
{
	clear_ti_thread_flag(task_thread_info(tsk), flag);
}
static inline bool test_tsk_thread_flag(const struct task_struct *tsk, int flag)
{
	return test_ti_thread_flag(&tsk->thread_info, flag);
}
static inline bool test_and_clear_tsk_thread_flag(struct task_struct *tsk, int flag)
{
	return test_and_clear_ti_thread_flag(task_thread_info(tsk), flag);
}

static inline void set_tsk_need_resched(struct task_struct *tsk)
{
	set_tsk_thread_flag(tsk, TIF_NEED_RESCHED);
}
static inline void clear_tsk_need_resched(struct task_struct *tsk)
{
	clear_tsk_thread_flag(tsk, TIF_NEED_RESCHED);
	clear_tsk_thread_flag(tsk, TIF_NEED_RESCHED_LAZY);
}
static inline bool test_tsk_need_resched(const struct task_struct *tsk)
{
	return test_tsk_thread_flag(tsk, TIF_NEED_RESCHED);
}
static inline bool test_tsk_need_resched_lazy(const struct task_struct *tsk)
{
	return test_tsk_thread_flag(tsk, TIF_NEED_RESCHED_LAZY);
}
/* Either request, normal or lazy, is pending for the running task. */
static __always_inline bool need_resched(void)
{
	unsigned long flags = __atomic_load_n(&current_thread_info()->flags, __ATOMIC_RELAXED);

	return flags & (_TIF_NEED_RESCHED | _TIF_NEED_RESCHED_LAZY);
}

static inline bool is_idle_task(const struct task_struct *p)
{
	return p->flags & PF_IDLE;
}

static inline bool is_percpu_thread(void)
{
	return (current->flags & PF_NO_SETAFFINITY) && current->nr_cpus_allowed == 1;
}

static inline int task_nice(const struct task_struct *p)
{
	return PRIO_TO_NICE(p->static_prio);
}

static inline unsigned int task_cpu(const struct task_struct *p)
{
	return READ_ONCE(p->cpu);
}

extern "C" void __put_task_struct(struct task_struct *tsk);

static inline struct task_struct *get_task_struct(struct task_struct *t)
{
	atomic_inc(&t->usage);
	return t;
}

/* Drops one reference; the last one frees the task after a grace
 * period.  Any context. */
static inline void put_task_struct(struct task_struct *t)
{
	if (atomic_dec_and_test(&t->usage))
		__put_task_struct(t);
}

static inline pid_t task_pid_nr(const struct task_struct *tsk)
{
	return tsk->pid;
}

/* Bits of atomic_flags. */
#define PFA_NO_NEW_PRIVS 0 /* may not gain privileges by executing */
#define PFA_SPREAD_PAGE 1
#define PFA_SPREAD_SLAB 2

static inline bool task_no_new_privs(struct task_struct *p)
{
	return __atomic_load_n(&p->atomic_flags, __ATOMIC_RELAXED) & (1UL << PFA_NO_NEW_PRIVS);
}

static inline void task_set_no_new_privs(struct task_struct *p)
{
	__atomic_fetch_or(&p->atomic_flags, 1UL << PFA_NO_NEW_PRIVS, __ATOMIC_SEQ_CST);
}

/* Whether the task was not yet released: its identifiers stay until
 * then.  The caller is under RCU or holds a reference. */
static inline bool pid_alive(const struct task_struct *p)
{
	return p->thread_pid != nullptr;
}

/* A sleeper sets its state before re-checking its wake-up condition; the
 * full barrier orders the two, so a waker that sets the condition and then
 * wakes the task cannot be missed. */
#define __set_current_state(state_value) WRITE_ONCE(current->state, (state_value))
#define set_current_state(state_value) smp_store_mb(current->state, (state_value))
/* For states that no ordinary wake-up may overwrite (TASK_PARKED, the
 * dead state): stored under pi_lock, which every wake-up takes. */
#define set_special_state(state_value)                                           \
	do {                                                                     \
		unsigned long __ss_flags;                                        \
		raw_spin_lock_irqsave(&current->pi_lock, __ss_flags);            \
		current->state = (state_value);                                  \
		raw_spin_unlock_irqrestore(&current->pi_lock, __ss_flags);       \
	} while (0)

#define STACK_END_MAGIC 0x57AC6E9D

union thread_union {
	unsigned long stack[THREAD_SIZE / sizeof(long)];
};

static inline unsigned long *end_of_stack(const struct task_struct *task)
{
	return (unsigned long *)task->stack;
}

static inline bool task_stack_end_corrupted(const struct task_struct *task)
{
	return *end_of_stack(task) != STACK_END_MAGIC;
}

#define task_stack_page(task) ((void *)(task)->stack)
#define task_pt_regs(task)                                                       \
	((struct pt_regs *)((unsigned long)task_stack_page(task) + THREAD_SIZE) - 1)

/* Whether the stack is still there; the caller pairs it with
 * put_task_stack. */
static inline void *try_get_task_stack(struct task_struct *tsk)
{
	return atomic_inc_not_zero(&tsk->stack_refcount) ? task_stack_page(tsk) : nullptr;
}

#define MAX_SCHEDULE_TIMEOUT __LONG_MAX__

extern "C" {
extern struct task_struct init_task;
extern union thread_union init_thread_union;
/* The task of process 2, which creates every kernel thread. */
extern struct task_struct *kthreadd_task;
/* 1 once sched_init has run. */
extern int scheduler_running;

void set_task_stack_end_magic(struct task_struct *tsk);
void put_task_stack(struct task_struct *tsk);

/* Gives up the processor; a task whose state is not TASK_RUNNING sleeps
 * until woken.  May sleep. */
void schedule(void);
/* schedule() for a caller holding one preemption level. */
void schedule_preempt_disabled(void);
void io_schedule(void);
int io_schedule_prepare(void);
void io_schedule_finish(int token);
void yield(void);
/* Sleeps (in the state the task set) for at most timeout ticks, or for
 * ever with MAX_SCHEDULE_TIMEOUT; returns the ticks left, 0 when it
 * expired. */
long schedule_timeout(long timeout);
/* schedule_timeout in the named sleep state. */
long schedule_timeout_interruptible(long timeout);
long schedule_timeout_uninterruptible(long timeout);
long schedule_timeout_killable(long timeout);
long schedule_timeout_idle(long timeout);
/* The same, the sleep counted as waiting for I/O. */
long io_schedule_timeout(long timeout);

/* Make a sleeping task runnable; 1 if it was in one of the states. */
int wake_up_process(struct task_struct *p);
int wake_up_state(struct task_struct *p, unsigned int state);
int wake_up_lock_sleeper(struct task_struct *p);
int try_to_wake_up(struct task_struct *p, unsigned int state, int wake_flags);
void wake_up_new_task(struct task_struct *p);
void kick_process(struct task_struct *p);
void wake_up_if_idle(int cpu);

/* Waits until the task is off its processor (in the given state, if not
 * 0); 0 if it left that state, else a non-zero switch count. */
unsigned long wait_task_inactive(struct task_struct *p, long match_state);

int sched_fork(unsigned long clone_flags, struct task_struct *p);
void sched_exec(void);
void __noreturn do_task_dead(void);

void set_user_nice(struct task_struct *p, long nice);
/* Whether p may take nice: its nice ceiling allows it, or the caller may
 * raise priorities. */
bool can_nice(const struct task_struct *p, const int nice);
int task_prio(const struct task_struct *p);
int idle_cpu(int cpu);
struct task_struct *idle_task(int cpu);
bool task_curr(const struct task_struct *p);
bool single_task_running(void);
unsigned long nr_running(void);
unsigned long long nr_context_switches(void);
unsigned long nr_iowait(void);
unsigned long nr_iowait_cpu(int cpu);
u64 task_sched_runtime(struct task_struct *p);

void sched_set_stop_task(int cpu, struct task_struct *stop);
void rt_mutex_setprio(struct task_struct *p, struct task_struct *pi_task);

int set_cpus_allowed_ptr(struct task_struct *p, const struct cpumask *new_mask);
/* Whether a CPU set may shrink from cur to trial with the deadline
 * bandwidth admitted on cur (1) or not (0). */
int cpuset_cpumask_can_shrink(const struct cpumask *cur, const struct cpumask *trial);
int yield_to(struct task_struct *p, bool preempt);
void normalize_rt_tasks(void);
void do_set_cpus_allowed(struct task_struct *p, const struct cpumask *new_mask);

void init_idle(struct task_struct *idle, int cpu);
struct task_struct *fork_idle(int cpu);

/* Whether a code address is in the scheduler's or the locks' own text. */
int in_sched_functions(unsigned long addr);
int in_lock_functions(unsigned long addr);

void __noreturn cpu_startup_entry(int state);
void cpu_idle_poll_ctrl(bool enable);
bool cpu_in_idle(unsigned long pc);
void scheduler_tick(void);
void scheduler_ipi(void);
void sched_ttwu_pending(void);
void resched_cpu(int cpu);
/* Shows a task: its state, identity and stack. */
void sched_show_task(struct task_struct *p);
/* Shows the task running on cpu. */
void dump_cpu_task(int cpu);
void wake_up_nohz_cpu(int cpu);
int get_nohz_timer_target(void);
void get_iowait_load(unsigned long *nr_waiters, unsigned long *load);
void get_avenrun(unsigned long *loads, unsigned long offset, int shift);
void sched_idle_set_state(struct cpuidle_state *idle_state);
/* Drops the sleeping spinlock to reschedule when one is due; 1 if it
 * did. */
int __cond_resched_lock(spinlock_t *lock);

void __set_task_comm(struct task_struct *tsk, const char *from, bool exec);
char *__get_task_comm(char *to, size_t len, struct task_struct *tsk);
}

#define set_task_comm(tsk, from) __set_task_comm(tsk, from, false)
#define get_task_comm(buf, tsk) __get_task_comm(buf, sizeof(buf), tsk)

/* The task lock: guards a task's pointers to its shared resources. */
#define task_lock(p) spin_lock(&(p)->alloc_lock)
#define task_unlock(p) spin_unlock(&(p)->alloc_lock)

/* Code of the scheduler proper: stack walks that look for where a task
 * sleeps skip it. */
#define __sched __section(".sched.text")
/* Code of the idle loop (cpu_in_idle). */
#define __cpuidle __section(".cpuidle.text")

extern "C" void rcu_all_qs(void);

/* A point where a long kernel loop gives way: it reschedules when asked,
 * else answers RCU's request for a quiescent state. */
static inline int cond_resched(void)
{
	if (should_resched(0)) {
		preempt_schedule();
		return 1;
	}
	rcu_all_qs();
	return 0;
}

/* The root of the task-group tree: every task's group until control
 * groups exist. */
extern "C" struct task_group root_task_group;

/* A task's speculation settings (store-bypass and indirect-branch
 * speculation disabled).  Temporary: the per-task atomic flags and the
 * speculation prctl that sets them come with process management; until
 * then no task asks for either. */
static inline bool task_spec_ssb_disable(struct task_struct *p)
{
	return false;
}

static inline bool task_spec_ib_disable(struct task_struct *p)
{
	return false;
}

#endif
