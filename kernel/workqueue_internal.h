/* The workqueue's worker record, shared with the scheduler-facing parts
 * of the workqueue code and its tests. */
#ifndef _KERNEL_WORKQUEUE_INTERNAL_H
#define _KERNEL_WORKQUEUE_INTERNAL_H

#include <tarel/kthread.h>
#include <tarel/preempt.h>
#include <tarel/sched.h>
#include <tarel/workqueue.h>

#include <tarel/completion.h>
#include <tarel/idr.h>
#include <tarel/jiffies.h>
#include <tarel/mutex.h>
#include <tarel/spinlock.h>
#include <tarel/timer.h>

enum {
	/* pool flags */
	POOL_MANAGER_ACTIVE = 1 << 0,	/* a worker is creating workers */
	POOL_DISASSOCIATED = 1 << 2,	/* not bound to an online CPU */

	/* worker flags */
	WORKER_DIE = 1 << 1,
	WORKER_IDLE = 1 << 2,
	WORKER_PREP = 1 << 3,
	WORKER_CPU_INTENSIVE = 1 << 6,
	WORKER_UNBOUND = 1 << 7,
	WORKER_REBOUND = 1 << 8,
	/* A worker with any of these is not counted in nr_running. */
	WORKER_NOT_RUNNING = WORKER_PREP | WORKER_CPU_INTENSIVE | WORKER_UNBOUND | WORKER_REBOUND,

	NR_STD_WORKER_POOLS = 2,
	UNBOUND_POOL_HASH_ORDER = 6,
	BUSY_WORKER_HASH_ORDER = 6,

	MAX_IDLE_WORKERS_RATIO = 4,
	IDLE_WORKER_TIMEOUT = 300 * HZ,
	/* The first call for rescuers comes quickly: creation is stalling. */
	MAYDAY_INITIAL_TIMEOUT = HZ / 100 >= 2 ? HZ / 100 : 2,
	MAYDAY_INTERVAL = HZ / 10,
	CREATE_COOLDOWN = HZ,

	RESCUER_NICE_LEVEL = -20,
	HIGHPRI_NICE_LEVEL = -20,

	WQ_NAME_LEN = 24,
};

struct worker_pool {
	raw_spinlock_t lock;		/* taken with interrupts off */
	int cpu;			/* bound CPU, -1 for unbound pools */
	int node;			/* memory node, NUMA_NO_NODE for none */
	int id;				/* in worker_pool_idr, -1 until then */
	unsigned int flags;

	unsigned long watchdog_ts;	/* jiffies of the last progress */

	struct list_head worklist;	/* items ready to run, in order */
	int nr_workers;
	int nr_idle;

	struct list_head idle_list;	/* most recently idled first */
	struct timer_list idle_timer;
	struct timer_list mayday_timer;

	/* Busy workers, hashed by the item each runs. */
	struct hlist_head busy_hash[1 << BUSY_WORKER_HASH_ORDER];

	struct worker *manager;
	struct list_head workers;	/* under wq_pool_attach_mutex */
	struct completion *detach_completion;

	struct ida worker_ida;

	struct workqueue_attrs *attrs;
	struct hlist_node hash_node;	/* in unbound_pool_hash */
	int refcnt;			/* unbound pools, under wq_pool_mutex */

	/* Changed by the scheduler hooks: on a line of its own. */
	atomic_t nr_running ____cacheline_aligned;

	struct rcu_head rcu;
} ____cacheline_aligned;

/* The link of one workqueue to one pool.  Aligned to 256 bytes, so that
 * its address leaves the flag bits of a work item's data word free. */
struct pool_workqueue {
	struct worker_pool *pool;
	struct workqueue_struct *wq;
	int work_color;			/* colour of newly queued items */
	int flush_color;		/* colour being flushed, -1 none */
	int refcnt;			/* under the pool lock */
	int nr_in_flight[WORK_NR_COLORS];
	int nr_active;			/* on the worklist or running */
	int max_active;
	struct list_head delayed_works;	/* held back by max_active */
	struct list_head pwqs_node;	/* on wq->pwqs (RCU) */
	struct list_head mayday_node;	/* on wq->maydays; empty when not */

	struct work_struct unbound_release_work;
	struct rcu_head rcu;
} __aligned(1 << WORK_STRUCT_FLAG_BITS);

/* A flush_workqueue caller, on its stack. */
struct wq_flusher {
	struct list_head list;
	int flush_color;
	struct completion done;
};

struct wq_device;

struct workqueue_struct {
	struct list_head pwqs;		/* under mutex; readers RCU */
	struct list_head list;		/* on workqueues */

	struct mutex mutex;		/* pwqs, flush state, saved_max_active */
	int work_color;
	int flush_color;
	atomic_t nr_pwqs_to_flush;
	struct wq_flusher *first_flusher;
	struct list_head flusher_queue;
	struct list_head flusher_overflow;

	struct list_head maydays;	/* under wq_mayday_lock */
	struct worker *rescuer;

	int nr_drainers;
	int saved_max_active;

	struct workqueue_attrs *unbound_attrs;
	struct pool_workqueue *dfl_pwq;

	struct wq_device *wq_dev;

	char name[WQ_NAME_LEN];

	struct rcu_head rcu;

	unsigned int flags ____cacheline_aligned;
	struct pool_workqueue __percpu *cpu_pwqs;
	struct pool_workqueue *numa_pwq_tbl[];	/* unbound: one per node */
};

struct worker {
	/* On the pool's idle list while idle, in its busy hash while busy. */
	union {
		struct list_head entry;
		struct hlist_node hentry;
	};
	struct work_struct *current_work;
	work_func_t current_func;
	struct pool_workqueue *current_pwq;
	/* Items taken and to run next, in order (linked chains, collisions,
	 * flush barriers). */
	struct list_head scheduled;

	struct task_struct *task;
	struct worker_pool *pool;	/* under wq_pool_attach_mutex */
	struct list_head node;		/* on pool->workers */
	unsigned long last_active;	/* jiffies when last idled */
	unsigned int flags;
	int id;
	/* Set while the scheduler has reported it blocked and counted it
	 * down; only the worker itself changes it. */
	int sleeping;
	char desc[WORKER_DESC_LEN];
	struct workqueue_struct *rescue_wq;	/* a rescuer's workqueue */
};

/* The worker the current task is, or NULL. */
static inline struct worker *current_wq_worker(void)
{
	if (in_task() && (current->flags & PF_WQ_WORKER))
		return (struct worker *)kthread_data(current);
	return nullptr;
}

#endif
