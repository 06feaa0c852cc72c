/* Deferred work: a work item is a function queued to run later in process
 * context, in a worker thread ("kworker/...") of a worker pool, where it
 * may sleep.
 *
 * A work item is queued at most once at a time: queueing an item that is
 * still pending does nothing and returns false.  The pending state is bit
 * 0 of data; it is cleared just before the function runs, so the function
 * may queue its own item again (it then runs again after this run, never
 * concurrently with itself).
 *
 * The data word has two layouts, chosen by WORK_STRUCT_PWQ (bit 2): while
 * queued it holds the address of the pool_workqueue (256-byte aligned) and
 * the flush colour in bits 4-7; off queue, bits 5-35 hold the ID of the
 * pool that last ran the item and bit 4 marks a cancel in progress.
 *
 * Host tests link a stand-in (tests/host/support/workqueue.cc) that runs
 * queued items when the test asks. */
#ifndef _TAREL_WORKQUEUE_H
#define _TAREL_WORKQUEUE_H

#include <tarel/atomic.h>
#include <tarel/cpumask.h>
#include <tarel/list.h>
#include <tarel/rcupdate.h>
#include <tarel/threads.h>
#include <tarel/timer.h>
#include <tarel/types.h>

struct work_struct;
typedef void (*work_func_t)(struct work_struct *work);

struct work_struct {
	atomic_long_t data;
	struct list_head entry;
	work_func_t func;
};

enum {
	WORK_STRUCT_PENDING_BIT = 0,	/* queued, or its timer/RCU callback armed */
	WORK_STRUCT_DELAYED_BIT = 1,	/* held back by max_active */
	WORK_STRUCT_PWQ_BIT = 2,	/* data points to a pool_workqueue */
	WORK_STRUCT_LINKED_BIT = 3,	/* the next item runs right after this one */
	WORK_STRUCT_COLOR_SHIFT = 4,
	WORK_STRUCT_COLOR_BITS = 4,

	WORK_STRUCT_PENDING = 1 << WORK_STRUCT_PENDING_BIT,
	WORK_STRUCT_DELAYED = 1 << WORK_STRUCT_DELAYED_BIT,
	WORK_STRUCT_PWQ = 1 << WORK_STRUCT_PWQ_BIT,
	WORK_STRUCT_LINKED = 1 << WORK_STRUCT_LINKED_BIT,

	/* Colours 0-14 take part in flushing; barriers carry 15. */
	WORK_NR_COLORS = (1 << WORK_STRUCT_COLOR_BITS) - 1,
	WORK_NO_COLOR = WORK_NR_COLORS,

	/* No CPU requested: equal to the largest number of CPUs. */
	WORK_CPU_UNBOUND = NR_CPUS,

	WORK_STRUCT_FLAG_BITS = WORK_STRUCT_COLOR_SHIFT + WORK_STRUCT_COLOR_BITS,

	/* Off queue. */
	WORK_OFFQ_FLAG_BASE = WORK_STRUCT_COLOR_SHIFT,
	__WORK_OFFQ_CANCELING = WORK_OFFQ_FLAG_BASE,
	WORK_OFFQ_CANCELING = 1 << __WORK_OFFQ_CANCELING,
	WORK_OFFQ_FLAG_BITS = 1,
	WORK_OFFQ_POOL_SHIFT = WORK_OFFQ_FLAG_BASE + WORK_OFFQ_FLAG_BITS,
	WORK_OFFQ_POOL_BITS = 31,

	/* work_busy() */
	WORK_BUSY_PENDING = 1 << 0,
	WORK_BUSY_RUNNING = 1 << 1,

	WORKER_DESC_LEN = 24,
};

#define WORK_STRUCT_FLAG_MASK ((1UL << WORK_STRUCT_FLAG_BITS) - 1)
#define WORK_STRUCT_WQ_DATA_MASK (~WORK_STRUCT_FLAG_MASK)
#define WORK_OFFQ_POOL_NONE ((1UL << WORK_OFFQ_POOL_BITS) - 1)
/* A fresh item: no pool recorded, nothing pending (0xFFFFFFFE0). */
#define WORK_STRUCT_NO_POOL (WORK_OFFQ_POOL_NONE << WORK_OFFQ_POOL_SHIFT)
static_assert(WORK_STRUCT_NO_POOL == 0xFFFFFFFE0UL);

#define WORK_DATA_INIT() ATOMIC_LONG_INIT((long)WORK_STRUCT_NO_POOL)

/* An item queued after a timer (a delay in jiffies). */
struct delayed_work {
	struct work_struct work;
	struct timer_list timer;
	/* Target recorded when the timer is armed. */
	struct workqueue_struct *wq;
	int cpu;
};

/* An item queued after an RCU grace period. */
struct rcu_work {
	struct work_struct work;
	struct rcu_head rcu;
	struct workqueue_struct *wq;
};

/* Attributes of an unbound workqueue and of the unbound pools. */
struct workqueue_attrs {
	int nice;
	cpumask_var_t cpumask;
	/* One pool_workqueue for all memory nodes.  Never a pool attribute. */
	bool no_numa;
};

static inline struct delayed_work *to_delayed_work(struct work_struct *work)
{
	return container_of(work, struct delayed_work, work);
}

static inline struct rcu_work *to_rcu_work(struct work_struct *work)
{
	return container_of(work, struct rcu_work, work);
}

/* For execute_in_process_context. */
struct execute_work {
	struct work_struct work;
};

#define __WORK_INITIALIZER(n, f)                                                 \
	{ WORK_DATA_INIT(), { &(n).entry, &(n).entry }, (f) }
/* A statically initialised work item named n that runs f. */
#define DECLARE_WORK(n, f) struct work_struct n = __WORK_INITIALIZER(n, f)

extern "C" void delayed_work_timer_fn(struct timer_list *t);

#define __DELAYED_WORK_INITIALIZER(n, f, tflags)                                 \
	{ __WORK_INITIALIZER((n).work, (f)),                                     \
	  __TIMER_INITIALIZER(delayed_work_timer_fn, (tflags) | TIMER_IRQSAFE), nullptr, 0 }
#define DECLARE_DELAYED_WORK(n, f) struct delayed_work n = __DELAYED_WORK_INITIALIZER(n, f, 0)

static inline void __INIT_WORK(struct work_struct *work, work_func_t func, bool onstack)
{
	atomic_long_set(&work->data, (long)WORK_STRUCT_NO_POOL);
	INIT_LIST_HEAD(&work->entry);
	work->func = func;
}

static inline void INIT_WORK(struct work_struct *work, work_func_t func)
{
	__INIT_WORK(work, func, false);
}
#define INIT_WORK_ONSTACK(work, func) __INIT_WORK((work), (func), true)

static inline void __INIT_DELAYED_WORK(struct delayed_work *dwork, work_func_t func,
				       unsigned int tflags)
{
	INIT_WORK(&dwork->work, func);
	timer_setup(&dwork->timer, delayed_work_timer_fn, tflags | TIMER_IRQSAFE);
	dwork->wq = nullptr;
	dwork->cpu = 0;
}
#define INIT_DELAYED_WORK(dwork, func) __INIT_DELAYED_WORK((dwork), (func), 0)
#define INIT_DELAYED_WORK_ONSTACK(dwork, func) __INIT_DELAYED_WORK((dwork), (func), 0)
#define INIT_DEFERRABLE_WORK(dwork, func) __INIT_DELAYED_WORK((dwork), (func), TIMER_DEFERRABLE)

static inline void INIT_RCU_WORK(struct rcu_work *rwork, work_func_t func)
{
	INIT_WORK(&rwork->work, func);
	rwork->wq = nullptr;
}

static inline unsigned long *work_data_bits(struct work_struct *work)
{
	return (unsigned long *)&work->data;
}

static inline bool work_pending(const struct work_struct *work)
{
	return atomic_long_read(&work->data) & WORK_STRUCT_PENDING;
}
#define delayed_work_pending(w) work_pending(&(w)->work)

static inline void destroy_work_on_stack(struct work_struct *work)
{
}
static inline void destroy_delayed_work_on_stack(struct delayed_work *work)
{
}

/* Workqueue flags. */
enum {
	WQ_UNBOUND = 1 << 1,		/* served by unbound pools */
	WQ_FREEZABLE = 1 << 2,		/* stops starting items while frozen */
	WQ_MEM_RECLAIM = 1 << 3,	/* has a rescuer */
	WQ_HIGHPRI = 1 << 4,		/* nice -20 pools */
	WQ_CPU_INTENSIVE = 1 << 5,	/* outside concurrency management */
	WQ_SYSFS = 1 << 6,		/* visible in sysfs */
	WQ_POWER_EFFICIENT = 1 << 7,	/* unbound with workqueue.power_efficient */

	__WQ_DRAINING = 1 << 16,
	__WQ_ORDERED = 1 << 17,
	__WQ_LEGACY = 1 << 18,
	__WQ_ORDERED_EXPLICIT = 1 << 19,

	WQ_MAX_ACTIVE = 512,
	WQ_MAX_UNBOUND_PER_CPU = 4,
	WQ_DFL_ACTIVE = WQ_MAX_ACTIVE / 2,
};

#define WQ_UNBOUND_MAX_ACTIVE                                                    \
	max_t(int, WQ_MAX_ACTIVE, num_possible_cpus() * WQ_MAX_UNBOUND_PER_CPU)

struct workqueue_struct;
struct lock_class_key;
struct task_struct;

extern "C" {
extern struct workqueue_struct *system_wq;
extern struct workqueue_struct *system_highpri_wq;
extern struct workqueue_struct *system_long_wq;
extern struct workqueue_struct *system_unbound_wq;
extern struct workqueue_struct *system_freezable_wq;
extern struct workqueue_struct *system_power_efficient_wq;
extern struct workqueue_struct *system_freezable_power_efficient_wq;

/* A new workqueue named by the format, or NULL.  max_active 0 means the
 * default (256).  May sleep. */
__printf(1, 6) struct workqueue_struct *__alloc_workqueue_key(const char *fmt, unsigned int flags,
							      int max_active,
							      struct lock_class_key *key,
							      const char *lock_name, ...);
/* Drains and frees; a workqueue still in use is reported and kept. */
void destroy_workqueue(struct workqueue_struct *wq);

struct workqueue_attrs *alloc_workqueue_attrs(gfp_t gfp_mask);
void free_workqueue_attrs(struct workqueue_attrs *attrs);
[[nodiscard]] int apply_workqueue_attrs(struct workqueue_struct *wq,
					const struct workqueue_attrs *attrs);
[[nodiscard]] int apply_workqueue_attrs_locked(struct workqueue_struct *wq,
					       const struct workqueue_attrs *attrs);
[[nodiscard]] int workqueue_set_unbound_cpumask(cpumask_var_t cpumask);

/* Queueing: false when the item was already pending.  Never sleeps; any
 * context. */
bool queue_work_on(int cpu, struct workqueue_struct *wq, struct work_struct *work);
bool queue_delayed_work_on(int cpu, struct workqueue_struct *wq, struct delayed_work *work,
			   unsigned long delay);
bool mod_delayed_work_on(int cpu, struct workqueue_struct *wq, struct delayed_work *dwork,
			 unsigned long delay);
bool queue_rcu_work(struct workqueue_struct *wq, struct rcu_work *rwork);

/* Waiting; these sleep. */
void flush_workqueue(struct workqueue_struct *wq);
void drain_workqueue(struct workqueue_struct *wq);
int schedule_on_each_cpu(work_func_t func);
int execute_in_process_context(work_func_t fn, struct execute_work *ew);
bool flush_work(struct work_struct *work);
bool cancel_work_sync(struct work_struct *work);
bool flush_delayed_work(struct delayed_work *dwork);
/* Any context; does not wait for a running instance. */
bool cancel_delayed_work(struct delayed_work *dwork);
bool cancel_delayed_work_sync(struct delayed_work *dwork);
bool flush_rcu_work(struct rcu_work *rwork);

void workqueue_set_max_active(struct workqueue_struct *wq, int max_active);
struct work_struct *current_work(void);
bool current_is_workqueue_rescuer(void);
bool workqueue_congested(int cpu, struct workqueue_struct *wq);
unsigned int work_busy(struct work_struct *work);
__printf(1, 2) void set_worker_desc(const char *fmt, ...);
void print_worker_info(const char *log_lvl, struct task_struct *task);
void show_workqueue_state(void);
void wq_worker_comm(char *buf, size_t size, struct task_struct *task);

long work_on_cpu(int cpu, long (*fn)(void *), void *arg);
long work_on_cpu_safe(int cpu, long (*fn)(void *), void *arg);

void freeze_workqueues_begin(void);
bool freeze_workqueues_busy(void);
void thaw_workqueues(void);

int workqueue_prepare_cpu(unsigned int cpu);
int workqueue_online_cpu(unsigned int cpu);
int workqueue_offline_cpu(unsigned int cpu);
int workqueue_sysfs_register(struct workqueue_struct *wq);

/* The scheduler's hooks for tasks with PF_WQ_WORKER. */
void wq_worker_sleeping(struct task_struct *task);
void wq_worker_running(struct task_struct *task);
}

#define alloc_workqueue(fmt, flags, max_active, args...)                         \
	__alloc_workqueue_key((fmt), (flags), (max_active), nullptr, nullptr, ##args)
/* One item at a time, in queueing order. */
#define alloc_ordered_workqueue(fmt, flags, args...)                             \
	alloc_workqueue(fmt, WQ_UNBOUND | __WQ_ORDERED | __WQ_ORDERED_EXPLICIT | (flags), 1, ##args)
#define create_workqueue(name) alloc_workqueue("%s", __WQ_LEGACY | WQ_MEM_RECLAIM, 1, (name))
#define create_freezable_workqueue(name)                                         \
	alloc_workqueue("%s", __WQ_LEGACY | WQ_FREEZABLE | WQ_UNBOUND | WQ_MEM_RECLAIM, 1, (name))
#define create_singlethread_workqueue(name)                                      \
	alloc_ordered_workqueue("%s", __WQ_LEGACY | WQ_MEM_RECLAIM, name)

static inline bool queue_work(struct workqueue_struct *wq, struct work_struct *work)
{
	return queue_work_on(WORK_CPU_UNBOUND, wq, work);
}
static inline bool queue_delayed_work(struct workqueue_struct *wq, struct delayed_work *dwork,
				      unsigned long delay)
{
	return queue_delayed_work_on(WORK_CPU_UNBOUND, wq, dwork, delay);
}
static inline bool mod_delayed_work(struct workqueue_struct *wq, struct delayed_work *dwork,
				    unsigned long delay)
{
	return mod_delayed_work_on(WORK_CPU_UNBOUND, wq, dwork, delay);
}
static inline bool schedule_work_on(int cpu, struct work_struct *work)
{
	return queue_work_on(cpu, system_wq, work);
}
static inline bool schedule_work(struct work_struct *work)
{
	return queue_work(system_wq, work);
}
static inline void flush_scheduled_work(void)
{
	flush_workqueue(system_wq);
}
static inline bool schedule_delayed_work_on(int cpu, struct delayed_work *dwork,
					    unsigned long delay)
{
	return queue_delayed_work_on(cpu, system_wq, dwork, delay);
}
static inline bool schedule_delayed_work(struct delayed_work *dwork, unsigned long delay)
{
	return queue_delayed_work(system_wq, dwork, delay);
}

#endif
