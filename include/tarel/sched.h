/* Tasks.
 *
 * Only the fields that code outside the scheduler reads so far are here;
 * the scheduler and process management add the rest of the task when they
 * land.  Until then the boot task, init_task, is the only task. */
#ifndef _TAREL_SCHED_H
#define _TAREL_SCHED_H

#include <asm/barrier.h>
#include <asm/current.h>
#include <tarel/atomic.h>
#include <tarel/preempt.h>
#include <tarel/rbtree.h>
#include <tarel/signal_types.h>
#include <tarel/spinlock_types.h>
#include <tarel/types.h>
#include <asm/page_64_types.h>

#define TASK_COMM_LEN 16

struct blk_plug;
struct rt_mutex_waiter;

/* Thread-information bits (flags of thread_info). */
#define TIF_SIGPENDING 2 /* a signal is pending */

struct thread_info {
	unsigned long flags;
	u32 status;
	int preempt_lazy_count;
};

/* A node on a wake-up queue (tarel/sched/wake_q.h); next is NULL while
 * the task is on no queue. */
struct wake_q_node {
	struct wake_q_node *next;
};

/* The deadline parameters and state of a task; only what the lock code
 * reads so far. */
struct sched_dl_entity {
	u64 dl_runtime;
	u64 dl_deadline;
	u64 dl_period;
	s64 runtime;
	/* Absolute deadline of the current instance, in scheduler-clock
	 * nanoseconds; compared by signed difference. */
	u64 deadline;
};

/* Priorities: one scale 0..139, lower is more urgent; 0..99 real-time,
 * 100..139 normal (120 plus the nice value); below 0 the deadline class. */
#define MAX_USER_RT_PRIO 100
#define MAX_RT_PRIO MAX_USER_RT_PRIO
#define MAX_PRIO (MAX_RT_PRIO + 40)
#define DEFAULT_PRIO (MAX_RT_PRIO + 20)
#define MAX_DL_PRIO 0

static inline bool dl_prio(int prio)
{
	return prio < MAX_DL_PRIO;
}
static inline bool rt_prio(int prio)
{
	return prio < MAX_RT_PRIO;
}

/* A task: the fields stand in the order of the whole structure's groups,
 * so the groups still to come go between them. */
struct task_struct {
	struct thread_info thread_info;
	/* TASK_RUNNING, or the kind of sleep the task is going into. */
	volatile long state;
	/* The task's own state while it sleeps on a sleeping spinlock or
	 * rwlock (changed under pi_lock); TASK_RUNNING otherwise. */
	volatile long saved_state;
	/* Lowest address of the task's kernel stack (THREAD_SIZE bytes). */
	void *stack;
	/* References to the task structure. */
	atomic_t usage;
	/* Whether the task is running on a processor now. */
	int on_cpu;
	/* Effective priority (raised by priority inheritance), the priority
	 * of the nice value, and the one the policy gives. */
	int prio;
	int static_prio;
	int normal_prio;
	unsigned int rt_priority;
	struct sched_dl_entity dl;
	unsigned int policy;
	/* How many processors the task may run on (1: bound to one). */
	int nr_cpus_allowed;
	/* migrate_disable() nesting depth of this task. */
	int migration_disabled;
	/* Sleeping spinlocks and rwlocks held or being acquired. */
	int sleeping_lock;
	/* RCU read-side nesting of the task. */
	int rcu_read_lock_nesting;
	/* 0 while alive; the zombie and dead exit states after exit. */
	int exit_state;
	pid_t pid;
	/* The stack-protector canary of this task. */
	unsigned long stack_canary;
	char comm[TASK_COMM_LEN];
	/* Signals sent to this thread and not yet taken. */
	struct sigpending pending;
	/* Guards the priority-inheritance state below and the sleep state
	 * against wake-ups; a lock's wait_lock comes before it. */
	raw_spinlock_t pi_lock;
	struct wake_q_node wake_q;
	/* The node for waking the task out of a sleeping-spinlock sleep. */
	struct wake_q_node wake_q_sleeper;
	/* Top waiters of the locks the task owns, most urgent leftmost. */
	struct rb_root_cached pi_waiters;
	/* The task whose priority this one inherits, or NULL. */
	struct task_struct *pi_top_task;
	/* The waiter the task is blocked on, or NULL, or one of the markers
	 * PI_WAKEUP_INPROGRESS and PI_REQUEUE_INPROGRESS. */
	struct rt_mutex_waiter *pi_blocked_on;
	/* Block requests held back until the task sleeps. */
	struct blk_plug *plug;
	/* Bottom-half sections the task is in, and the soft interrupts it
	 * raised inside them. */
	int softirq_nestcnt;
	unsigned int softirqs_raised;
};

/* Task states: bits of state and saved_state. */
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
#define TASK_NORMAL (TASK_INTERRUPTIBLE | TASK_UNINTERRUPTIBLE)

/* A sleeper sets its state before re-checking its wake-up condition; the
 * full barrier orders the two, so a waker that sets the condition and then
 * wakes the task cannot be missed. */
#define __set_current_state(state_value) WRITE_ONCE(current->state, (state_value))
#define set_current_state(state_value) smp_store_mb(current->state, (state_value))

static inline void get_task_struct(struct task_struct *t)
{
	atomic_inc(&t->usage);
}

/* Temporary: the last reference frees nothing until processes come and
 * give tasks an end (the structure of a task that ended is freed then). */
static inline void put_task_struct(struct task_struct *t)
{
	atomic_dec(&t->usage);
}

static inline int task_pid_nr(struct task_struct *t)
{
	return t->pid;
}

#define STACK_END_MAGIC 0x57AC6E9D

union thread_union {
	unsigned long stack[THREAD_SIZE / sizeof(long)];
};

extern "C" {
extern struct task_struct init_task;
extern union thread_union init_thread_union;
void set_task_stack_end_magic(struct task_struct *tsk);
/* Gives up the processor; a task whose state is not TASK_RUNNING sleeps
 * until woken. */
void schedule(void);
/* Makes a sleeping task runnable; 1 if it was sleeping. */
int wake_up_process(struct task_struct *p);
}

static inline unsigned long *end_of_stack(const struct task_struct *task)
{
	return (unsigned long *)task->stack;
}

#endif
