/* A thread group's shared state (signal_struct), the signal-handler table
 * its threads share (sighand_struct), and the walks over a group's
 * threads.
 *
 * Lock order: tasklist_lock, then a task's sighand->siglock, then the
 * group's stats_lock.  The thread links change under tasklist_lock held
 * for writing and are walked under RCU or that lock. */
#ifndef _TAREL_SCHED_SIGNAL_H
#define _TAREL_SCHED_SIGNAL_H

#include <asm/bitops.h>
#include <tarel/hrtimer.h>
#include <tarel/mutex.h>
#include <tarel/pid.h>
#include <tarel/rculist.h>
#include <tarel/resource.h>
#include <tarel/sched.h>
#include <tarel/sched/cputime.h>
#include <tarel/seqlock_rt.h>
#include <tarel/signal_types.h>
#include <tarel/wait.h>

/* The handler table, shared by the threads made with shared handlers.
 * Its objects are type-safe under RCU: a reader that found a task's
 * table under RCU and took its siglock checks that the task still points
 * at it. */
struct sighand_struct {
	atomic_t count;
	/* Signal n's action at index n - 1. */
	struct k_sigaction action[_NSIG];
	/* Guards this table, the pending queues and blocked sets of the
	 * threads sharing it, their jobctl, and the signal fields of the
	 * group's signal_struct. */
	spinlock_t siglock;
	wait_queue_head_t signalfd_wqh;
};

/* Group-wide signals sent while a fork is in progress, for the child. */
struct multiprocess_signals {
	sigset_t signal;
	struct hlist_node node;
};

/* Interval timers of process CPU time. */
struct cpu_itimer {
	u64 expires;
	u64 incr;
};

struct task_io_accounting {
	u64 rchar;
	u64 wchar;
	u64 syscr;
	u64 syscw;
	u64 read_bytes;
	u64 write_bytes;
	u64 cancelled_write_bytes;
};

struct tty_struct;
struct taskstats;
struct autogroup;

/* One per thread group. */
struct signal_struct {
	/* References: the threads, and holders such as /proc readers. */
	atomic_t sigcnt;
	/* Threads not yet past the start of exit. */
	atomic_t live;
	int nr_threads;
	/* The group's threads, through their thread_node. */
	struct list_head thread_head;

	wait_queue_head_t wait_chldexit;

	/* Where the search for a thread to wake begins. */
	struct task_struct *curr_target;
	struct sigpending shared_pending;
	/* Forks in progress (struct multiprocess_signals). */
	struct hlist_head multiprocess;

	/* The group's exit or stop code, the task waiting for the other
	 * threads to exit, and how many more it waits for. */
	int group_exit_code;
	int notify_count;
	struct task_struct *group_exit_task;
	/* Threads that still have to stop for the current group stop. */
	int group_stop_count;
	unsigned int flags;

	/* This group adopts orphaned descendants; some ancestor does. */
	unsigned int is_child_subreaper : 1;
	unsigned int has_child_subreaper : 1;

	struct list_head posix_timers;
	/* The ITIMER_REAL timer and its interval. */
	struct hrtimer real_timer;
	ktime_t it_real_incr;
	/* ITIMER_PROF and ITIMER_VIRTUAL. */
	struct cpu_itimer it[2];
	/* The process CPU-time expiry and the group timers' lists. */
	struct task_cputime cputime_expires;
	struct list_head cpu_timers[3];

	/* The group's TGID, process-group and session identifiers. */
	struct pid *pids[PIDTYPE_MAX];

	/* Whether the group leads its session. */
	int leader;
	struct tty_struct *tty;
	struct autogroup *autogroup;

	/* Totals of dead threads and of reaped children, summed under
	 * stats_lock so that readers see a consistent set. */
	seqlock_t stats_lock;
	u64 utime, stime, cutime, cstime;
	u64 gtime;
	u64 cgtime;
	struct prev_cputime prev_cputime;
	unsigned long nvcsw, nivcsw, cnvcsw, cnivcsw;
	unsigned long min_flt, maj_flt, cmin_flt, cmaj_flt;
	unsigned long inblock, oublock, cinblock, coublock;
	unsigned long maxrss, cmaxrss;
	struct task_io_accounting ioac;
	unsigned long long sum_sched_runtime;

	/* Resource limits, changed under the group leader's task lock. */
	struct rlimit rlim[RLIM_NLIMITS];

	struct taskstats *stats;

	bool oom_flag_origin;
	short oom_score_adj;
	short oom_score_adj_min;
	/* The address space of an out-of-memory victim, held for the
	 * reaper. */
	struct mm_struct *oom_mm;

	/* Serialises program execution against tracers and /proc readers
	 * that decide on the group's credentials. */
	struct mutex cred_guard_mutex;
};

/* signal_struct flags. */
#define SIGNAL_STOP_STOPPED 0x00000001	 /* the group stop has completed */
#define SIGNAL_STOP_CONTINUED 0x00000002 /* continued, parent not yet told */
#define SIGNAL_GROUP_EXIT 0x00000004	 /* the group is exiting */
#define SIGNAL_GROUP_COREDUMP 0x00000008 /* a core dump is in progress */
#define SIGNAL_CLD_STOPPED 0x00000010	 /* a stop notification is owed */
#define SIGNAL_CLD_CONTINUED 0x00000020	 /* a continue notification is owed */
#define SIGNAL_CLD_MASK (SIGNAL_CLD_STOPPED | SIGNAL_CLD_CONTINUED)
#define SIGNAL_UNKILLABLE 0x00000040 /* a namespace's init */
#define SIGNAL_STOP_MASK (SIGNAL_CLD_MASK | SIGNAL_STOP_STOPPED | SIGNAL_STOP_CONTINUED)

extern "C" {
extern struct signal_struct init_signals;
extern struct sighand_struct init_sighand;

/* The task's handler table with its siglock held, or NULL when the task
 * has none (it was reaped). */
struct sighand_struct *__lock_task_sighand(struct task_struct *task, unsigned long *flags);
}

static inline struct sighand_struct *lock_task_sighand(struct task_struct *task,
						       unsigned long *flags)
{
	return __lock_task_sighand(task, flags);
}

static inline void unlock_task_sighand(struct task_struct *task, unsigned long *flags)
{
	spin_unlock(&task->sighand->siglock);
}

static inline int signal_pending(struct task_struct *p)
{
	return unlikely(test_bit(TIF_SIGPENDING, &p->thread_info.flags));
}

static inline int __fatal_signal_pending(struct task_struct *p)
{
	return unlikely(sigismember(&p->pending.signal, SIGKILL));
}

static inline int fatal_signal_pending(struct task_struct *p)
{
	return signal_pending(p) && __fatal_signal_pending(p);
}

/* Whether a sleep in state is broken off by p's pending signals: any
 * signal for an interruptible sleep, only SIGKILL for a killable one,
 * never for an uninterruptible one. */
static inline int signal_pending_state(long state, struct task_struct *p)
{
	if (!(state & (TASK_INTERRUPTIBLE | TASK_WAKEKILL)))
		return 0;
	if (!signal_pending(p))
		return 0;
	return (state & TASK_INTERRUPTIBLE) || __fatal_signal_pending(p);
}

extern "C" {
/* A task's soft and hard limits, read without a lock (single words). */
unsigned long task_rlimit(const struct task_struct *task, unsigned int limit);
unsigned long task_rlimit_max(const struct task_struct *task, unsigned int limit);
/* Sends sig to p on behalf of the kernel (priv) or the current task. */
int send_sig(int sig, struct task_struct *p, int priv);
}

static inline unsigned long rlimit(unsigned int limit)
{
	return task_rlimit(current, limit);
}

static inline unsigned long rlimit_max(unsigned int limit)
{
	return task_rlimit_max(current, limit);
}

/*
 * Identifiers of a task.
 */

static inline struct pid *task_pid(struct task_struct *task)
{
	return task->thread_pid;
}

static inline struct pid *task_tgid(struct task_struct *task)
{
	return task->signal->pids[PIDTYPE_TGID];
}

/* The group's process group and session; the caller holds
 * tasklist_lock or is under RCU. */
static inline struct pid *task_pgrp(struct task_struct *task)
{
	return task->signal->pids[PIDTYPE_PGID];
}

static inline struct pid *task_session(struct task_struct *task)
{
	return task->signal->pids[PIDTYPE_SID];
}

static inline pid_t task_pid_nr_ns(struct task_struct *tsk, struct pid_namespace *ns)
{
	return __task_pid_nr_ns(tsk, PIDTYPE_PID, ns);
}

static inline pid_t task_pid_vnr(struct task_struct *tsk)
{
	return __task_pid_nr_ns(tsk, PIDTYPE_PID, nullptr);
}

static inline pid_t task_tgid_nr(struct task_struct *tsk)
{
	return tsk->tgid;
}

static inline pid_t task_tgid_nr_ns(struct task_struct *tsk, struct pid_namespace *ns)
{
	return __task_pid_nr_ns(tsk, PIDTYPE_TGID, ns);
}

static inline pid_t task_tgid_vnr(struct task_struct *tsk)
{
	return __task_pid_nr_ns(tsk, PIDTYPE_TGID, nullptr);
}

static inline pid_t task_pgrp_nr_ns(struct task_struct *tsk, struct pid_namespace *ns)
{
	return __task_pid_nr_ns(tsk, PIDTYPE_PGID, ns);
}

static inline pid_t task_pgrp_vnr(struct task_struct *tsk)
{
	return __task_pid_nr_ns(tsk, PIDTYPE_PGID, nullptr);
}

static inline pid_t task_session_nr_ns(struct task_struct *tsk, struct pid_namespace *ns)
{
	return __task_pid_nr_ns(tsk, PIDTYPE_SID, ns);
}

static inline pid_t task_session_vnr(struct task_struct *tsk)
{
	return __task_pid_nr_ns(tsk, PIDTYPE_SID, nullptr);
}

static inline pid_t task_pgrp_nr(struct task_struct *tsk)
{
	return task_pgrp_nr_ns(tsk, &init_pid_ns);
}

/* The real parent's thread-group number in ns (0 once the task was
 * released). */
static inline pid_t task_ppid_nr_ns(const struct task_struct *tsk, struct pid_namespace *ns)
{
	pid_t pid = 0;

	rcu_read_lock();
	if (pid_alive(tsk))
		pid = task_tgid_nr_ns(rcu_dereference(tsk->real_parent), ns);
	rcu_read_unlock();
	return pid;
}

static inline pid_t task_ppid_nr(const struct task_struct *tsk)
{
	return task_ppid_nr_ns(tsk, &init_pid_ns);
}

/* Whether the task is its namespace's init (number 1 at its level). */
static inline bool is_child_reaper(struct pid *pid)
{
	return pid->numbers[pid->level].nr == 1;
}

static inline bool is_global_init(struct task_struct *tsk)
{
	return task_tgid_nr(tsk) == 1;
}

/*
 * Thread groups.
 */

static inline bool thread_group_leader(struct task_struct *p)
{
	return p->exit_signal >= 0;
}

static inline bool has_group_leader_pid(struct task_struct *p)
{
	return task_pid(p) == task_tgid(p);
}

static inline bool same_thread_group(struct task_struct *p1, struct task_struct *p2)
{
	return p1->signal == p2->signal;
}

static inline struct task_struct *next_thread(const struct task_struct *p)
{
	return list_entry_rcu(p->thread_group.next, struct task_struct, thread_group);
}

static inline int thread_group_empty(struct task_struct *p)
{
	return list_empty(&p->thread_group);
}

static inline int get_nr_threads(struct task_struct *tsk)
{
	return tsk->signal->nr_threads;
}

#define delay_group_leader(p) (thread_group_leader(p) && !thread_group_empty(p))

/* Every thread group leader, under RCU or tasklist_lock. */
#define for_each_process(p)                                                      \
	for (p = &init_task; (p = list_entry_rcu((p)->tasks.next, struct task_struct, tasks)) != &init_task;)

#define __for_each_thread(signal, t)                                             \
	list_for_each_entry_rcu(t, &(signal)->thread_head, thread_node)

/* Every thread of p's group, under RCU or tasklist_lock. */
#define for_each_thread(p, t) __for_each_thread((p)->signal, t)

/* Every thread in the system. */
#define for_each_process_thread(p, t) for_each_process(p) for_each_thread(p, t)

#endif
