/* Workqueues: deferred work run by worker threads of shared pools.
 *
 * Every CPU has two bound pools (nice 0 and nice -20); unbound pools are
 * shared by all unbound workqueues with equal attributes.  A workqueue
 * reaches a pool through a pool_workqueue, which carries its max_active
 * limit, its flush colours and its throttled items.  A bound pool keeps
 * just enough workers runnable: the scheduler reports each counted worker
 * that blocks (wq_worker_sleeping), and when the last running one blocks
 * with work queued, an idle worker is woken; a worker about to work with
 * no idle worker left behind it becomes the pool's manager and creates
 * one.
 *
 * Locking, outermost first: the CPU hot-plug read lock, wq_pool_mutex
 * (the workqueue list, the unbound pool hash, the pool ID map, unbound
 * pool reference counts), a workqueue's mutex (its pool_workqueue list,
 * its flush state, saved_max_active), a pool's raw lock (everything in
 * the pool and its pool_workqueues; always with interrupts off), then
 * wq_mayday_lock.  wq_pool_attach_mutex (each pool's worker list, the
 * workers' pool pointers, the worker task flag) is never taken under a
 * pool lock, and two pool locks are never held together.  Queueing takes
 * only a pool lock, wq_mayday_lock never, and RCU: pools, pool_workqueues
 * and workqueues are freed after a grace period, so queueing works from
 * any context.
 *
 * The PENDING bit of an item's data word belongs to whoever set it:
 * queueing, or a cancel.  It is cleared only when the item starts running
 * or when a cancel lets go of it. */
#define MODULE_PARAM_PREFIX "workqueue."

#include <asm/topology.h>
#include <tarel/bug.h>
#include <tarel/cpu.h>
#include <tarel/err.h>
#include <tarel/errno.h>
#include <tarel/export.h>
#include <tarel/jhash.h>
#include <tarel/jiffies.h>
#include <tarel/kernel.h>
#include <tarel/kthread.h>
#include <tarel/moduleparam.h>
#include <tarel/nmi.h>
#include <tarel/nodemask.h>
#include <tarel/percpu.h>
#include <tarel/printk.h>
#include <tarel/rculist.h>
#include <tarel/rcuwait.h>
#include <tarel/sched/isolation.h>
#include <tarel/slab.h>
#include <tarel/sprintf.h>
#include <tarel/start_kernel.h>
#include <tarel/string.h>
#include <tarel/uaccess.h>
#include <tarel/wait.h>

#include "workqueue_internal.h"

/* --- Globals --- */

static DEFINE_MUTEX(wq_pool_mutex);
static DEFINE_MUTEX(wq_pool_attach_mutex);
static DEFINE_RAW_SPINLOCK(wq_mayday_lock);
static struct rcuwait manager_wait = __RCUWAIT_INITIALIZER(manager_wait);

static LIST_HEAD(workqueues);
static bool workqueue_freezing;

static cpumask_var_t wq_unbound_cpumask;
static DEFINE_PER_CPU(int, wq_rr_cpu_last);

static bool wq_debug_force_rr_cpu;
module_param_named(debug_force_rr_cpu, wq_debug_force_rr_cpu, bool, 0644);
static bool wq_power_efficient;
module_param_named(power_efficient, wq_power_efficient, bool, 0444);
static bool wq_disable_numa;
module_param_named(disable_numa, wq_disable_numa, bool, 0444);

static bool wq_online;
static bool wq_numa_enabled;
static cpumask_var_t *wq_numa_possible_cpumask;
static struct workqueue_attrs *wq_update_unbound_numa_attrs_buf;

static DEFINE_PER_CPU(struct worker_pool[NR_STD_WORKER_POOLS], cpu_worker_pools);
static DEFINE_IDR(worker_pool_idr);
static struct hlist_head unbound_pool_hash[1 << UNBOUND_POOL_HASH_ORDER];
static struct kmem_cache *pwq_cache;

static struct workqueue_attrs *unbound_std_wq_attrs[NR_STD_WORKER_POOLS];
static struct workqueue_attrs *ordered_wq_attrs[NR_STD_WORKER_POOLS];

extern "C" {
struct workqueue_struct *system_wq __read_mostly;
EXPORT_SYMBOL(system_wq);
struct workqueue_struct *system_highpri_wq __read_mostly;
EXPORT_SYMBOL_GPL(system_highpri_wq);
struct workqueue_struct *system_long_wq __read_mostly;
EXPORT_SYMBOL_GPL(system_long_wq);
struct workqueue_struct *system_unbound_wq __read_mostly;
EXPORT_SYMBOL_GPL(system_unbound_wq);
struct workqueue_struct *system_freezable_wq __read_mostly;
EXPORT_SYMBOL_GPL(system_freezable_wq);
struct workqueue_struct *system_power_efficient_wq __read_mostly;
EXPORT_SYMBOL_GPL(system_power_efficient_wq);
struct workqueue_struct *system_freezable_power_efficient_wq __read_mostly;
EXPORT_SYMBOL_GPL(system_freezable_power_efficient_wq);
}

static void rcu_free_pwq(struct rcu_head *rcu);
static void rcu_free_wq(struct rcu_head *rcu);
static void rcu_free_pool(struct rcu_head *rcu);
static void show_pwq(struct pool_workqueue *pwq);

#define for_each_cpu_worker_pool(pool, cpu)                                      \
	for ((pool) = &per_cpu(cpu_worker_pools, cpu)[0];                        \
	     (pool) < &per_cpu(cpu_worker_pools, cpu)[NR_STD_WORKER_POOLS]; (pool)++)

/* Under wq->mutex, or RCU. */
#define for_each_pwq(pwq, wq) list_for_each_entry_rcu((pwq), &(wq)->pwqs, pwqs_node)

/* Golden-ratio multiplicative hashes: the top bits of the product. */
static inline unsigned int busy_hash_bucket(const struct work_struct *work)
{
	return (unsigned int)(((u64)(unsigned long)work * 0x61C8864680B583EBULL) >>
			      (64 - BUSY_WORKER_HASH_ORDER));
}

static inline unsigned int unbound_hash_bucket(u32 hash)
{
	return (hash * 0x61C88647U) >> (32 - UNBOUND_POOL_HASH_ORDER);
}

/* --- The work data word --- */

static inline void set_work_data(struct work_struct *work, unsigned long data, unsigned long flags)
{
	WARN_ON_ONCE(!work_pending(work));
	atomic_long_set(&work->data, (long)(data | flags));
}

static void set_work_pwq(struct work_struct *work, struct pool_workqueue *pwq,
			 unsigned long extra_flags)
{
	set_work_data(work, (unsigned long)pwq, WORK_STRUCT_PENDING | WORK_STRUCT_PWQ | extra_flags);
}

static void set_work_pool_and_keep_pending(struct work_struct *work, int pool_id)
{
	set_work_data(work, (unsigned long)pool_id << WORK_OFFQ_POOL_SHIFT, WORK_STRUCT_PENDING);
}

/* Off queue, last run on pool_id, nothing pending.  The full barrier
 * orders the clearing of PENDING before what the caller does next: a new
 * queueing of the item must see it clear. */
static void set_work_pool_and_clear_pending(struct work_struct *work, int pool_id)
{
	smp_wmb();
	set_work_data(work, (unsigned long)pool_id << WORK_OFFQ_POOL_SHIFT, 0);
	smp_mb();
}

static void clear_work_data(struct work_struct *work)
{
	smp_wmb();
	set_work_data(work, WORK_STRUCT_NO_POOL, 0);
}

static struct pool_workqueue *get_work_pwq(struct work_struct *work)
{
	unsigned long data = (unsigned long)atomic_long_read(&work->data);

	if (data & WORK_STRUCT_PWQ)
		return (struct pool_workqueue *)(data & WORK_STRUCT_WQ_DATA_MASK);
	return nullptr;
}

/* The pool the item is queued on or last ran on; under RCU or
 * wq_pool_mutex. */
static struct worker_pool *get_work_pool(struct work_struct *work)
{
	unsigned long data = (unsigned long)atomic_long_read(&work->data);
	unsigned long pool_id;

	if (data & WORK_STRUCT_PWQ)
		return ((struct pool_workqueue *)(data & WORK_STRUCT_WQ_DATA_MASK))->pool;

	pool_id = data >> WORK_OFFQ_POOL_SHIFT;
	if (pool_id == WORK_OFFQ_POOL_NONE)
		return nullptr;
	return (struct worker_pool *)idr_find(&worker_pool_idr, pool_id);
}

static int get_work_pool_id(struct work_struct *work)
{
	unsigned long data = (unsigned long)atomic_long_read(&work->data);

	if (data & WORK_STRUCT_PWQ)
		return ((struct pool_workqueue *)(data & WORK_STRUCT_WQ_DATA_MASK))->pool->id;
	return (int)(data >> WORK_OFFQ_POOL_SHIFT);
}

static void mark_work_canceling(struct work_struct *work)
{
	unsigned long pool_id = (unsigned long)get_work_pool_id(work);

	pool_id <<= WORK_OFFQ_POOL_SHIFT;
	set_work_data(work, pool_id | WORK_OFFQ_CANCELING, WORK_STRUCT_PENDING);
}

static bool work_is_canceling(struct work_struct *work)
{
	unsigned long data = (unsigned long)atomic_long_read(&work->data);

	return !(data & WORK_STRUCT_PWQ) && (data & WORK_OFFQ_CANCELING);
}

static inline int get_work_color(struct work_struct *work)
{
	return (int)((*work_data_bits(work) >> WORK_STRUCT_COLOR_SHIFT) &
		     ((1 << WORK_STRUCT_COLOR_BITS) - 1));
}

static inline unsigned long work_color_to_flags(int color)
{
	return (unsigned long)color << WORK_STRUCT_COLOR_SHIFT;
}

static inline int work_next_color(int color)
{
	return (color + 1) % WORK_NR_COLORS;
}

/* --- Pool predicates and worker flags (pool lock held) --- */

static bool __need_more_worker(struct worker_pool *pool)
{
	return !atomic_read(&pool->nr_running);
}

static bool need_more_worker(struct worker_pool *pool)
{
	return !list_empty(&pool->worklist) && __need_more_worker(pool);
}

static bool may_start_working(struct worker_pool *pool)
{
	return pool->nr_idle;
}

static bool keep_working(struct worker_pool *pool)
{
	return !list_empty(&pool->worklist) && atomic_read(&pool->nr_running) <= 1;
}

static bool need_to_create_worker(struct worker_pool *pool)
{
	return need_more_worker(pool) && !may_start_working(pool);
}

/* Two idle workers are always kept; beyond that, idle workers are too
 * many when (idle - 2) * MAX_IDLE_WORKERS_RATIO reaches the busy ones. */
static bool too_many_workers(struct worker_pool *pool)
{
	bool managing = pool->flags & POOL_MANAGER_ACTIVE;
	int nr_idle = pool->nr_idle + managing; /* the manager counts as idle */
	int nr_busy = pool->nr_workers - nr_idle;

	return nr_idle > 2 && (nr_idle - 2) * MAX_IDLE_WORKERS_RATIO >= nr_busy;
}

static struct worker *first_idle_worker(struct worker_pool *pool)
{
	if (unlikely(list_empty(&pool->idle_list)))
		return nullptr;
	return list_first_entry(&pool->idle_list, struct worker, entry);
}

static void wake_up_worker(struct worker_pool *pool)
{
	struct worker *worker = first_idle_worker(pool);

	if (likely(worker))
		wake_up_process(worker->task);
}

/* Setting the first not-running flag takes the worker out of nr_running;
 * clearing the last puts it back. */
static inline void worker_set_flags(struct worker *worker, unsigned int flags)
{
	struct worker_pool *pool = worker->pool;

	if ((flags & WORKER_NOT_RUNNING) && !(worker->flags & WORKER_NOT_RUNNING))
		atomic_dec(&pool->nr_running);
	worker->flags |= flags;
}

static inline void worker_clr_flags(struct worker *worker, unsigned int flags)
{
	struct worker_pool *pool = worker->pool;
	unsigned int oflags = worker->flags;

	worker->flags &= ~flags;
	if ((flags & WORKER_NOT_RUNNING) && (oflags & WORKER_NOT_RUNNING))
		if (!(worker->flags & WORKER_NOT_RUNNING))
			atomic_inc(&pool->nr_running);
}

static struct worker *find_worker_executing_work(struct worker_pool *pool,
						 struct work_struct *work)
{
	struct worker *worker;

	hlist_for_each_entry(worker, &pool->busy_hash[busy_hash_bucket(work)], hentry)
		if (worker->current_work == work && worker->current_func == work->func)
			return worker;
	return nullptr;
}

/* --- The scheduler's hooks --- */

extern "C" void wq_worker_running(struct task_struct *task)
{
	struct worker *worker = (struct worker *)kthread_data(task);

	if (!worker->sleeping)
		return;
	if (!(worker->flags & WORKER_NOT_RUNNING))
		atomic_inc(&worker->pool->nr_running);
	worker->sleeping = 0;
}

/* A counted worker is about to block: when it was the last one running
 * and work is queued, an idle worker takes over.  Called by schedule()
 * with preemption disabled; takes the pool lock itself. */
extern "C" void wq_worker_sleeping(struct task_struct *task)
{
	struct worker *worker = (struct worker *)kthread_data(task);
	struct worker_pool *pool;

	if (worker->flags & WORKER_NOT_RUNNING)
		return;
	pool = worker->pool;
	if (WARN_ON_ONCE(worker->sleeping))
		return;
	worker->sleeping = 1;

	raw_spin_lock_irq(&pool->lock);
	if (atomic_dec_and_test(&pool->nr_running) && !list_empty(&pool->worklist)) {
		struct worker *next = first_idle_worker(pool);

		if (next)
			wake_up_process(next->task);
	}
	raw_spin_unlock_irq(&pool->lock);
}

/* --- Pool_workqueue references and accounting (pool lock held) --- */

static void get_pwq(struct pool_workqueue *pwq)
{
	WARN_ON_ONCE(pwq->refcnt <= 0);
	pwq->refcnt++;
}

/* The last reference of an unbound pool_workqueue releases it from a work
 * item: the release needs the mutexes, which this caller may not take. */
static void put_pwq(struct pool_workqueue *pwq)
{
	if (likely(--pwq->refcnt))
		return;
	if (WARN_ON_ONCE(!(pwq->wq->flags & WQ_UNBOUND)))
		return;
	schedule_work(&pwq->unbound_release_work);
}

static void put_pwq_unlocked(struct pool_workqueue *pwq)
{
	if (pwq) {
		raw_spin_lock_irq(&pwq->pool->lock);
		put_pwq(pwq);
		raw_spin_unlock_irq(&pwq->pool->lock);
	}
}

/* Moves the item and the items linked behind it to the tail of head; *nextp
 * gets the item after the last one moved. */
static void move_linked_works(struct work_struct *work, struct list_head *head,
			      struct work_struct **nextp)
{
	struct work_struct *n;

	list_for_each_entry_safe_from(work, n, nullptr, entry) {
		list_move_tail(&work->entry, head);
		if (!(*work_data_bits(work) & WORK_STRUCT_LINKED))
			break;
	}
	if (nextp)
		*nextp = n;
}

static void pwq_activate_delayed_work(struct work_struct *work)
{
	struct pool_workqueue *pwq = get_work_pwq(work);

	if (list_empty(&pwq->pool->worklist))
		pwq->pool->watchdog_ts = jiffies;
	move_linked_works(work, &pwq->pool->worklist, nullptr);
	__clear_bit(WORK_STRUCT_DELAYED_BIT, work_data_bits(work));
	pwq->nr_active++;
}

static void pwq_activate_first_delayed(struct pool_workqueue *pwq)
{
	pwq_activate_delayed_work(list_first_entry(&pwq->delayed_works, struct work_struct, entry));
}

/* An item of colour color left the pool_workqueue (ran, or was taken
 * back): room for a throttled item, perhaps the end of a colour's flush,
 * and the item's reference goes. */
static void pwq_dec_nr_in_flight(struct pool_workqueue *pwq, int color)
{
	if (color == WORK_NO_COLOR)
		goto out_put;

	pwq->nr_in_flight[color]--;
	pwq->nr_active--;
	if (!list_empty(&pwq->delayed_works) && pwq->nr_active < pwq->max_active)
		pwq_activate_first_delayed(pwq);

	if (likely(pwq->flush_color != color))
		goto out_put;
	if (pwq->nr_in_flight[color])
		goto out_put;

	pwq->flush_color = -1;
	if (atomic_dec_and_test(&pwq->wq->nr_pwqs_to_flush))
		complete(&pwq->wq->first_flusher->done);
out_put:
	put_pwq(pwq);
}

/* --- Queueing --- */

static void insert_work(struct pool_workqueue *pwq, struct work_struct *work,
			struct list_head *head, unsigned long extra_flags)
{
	struct worker_pool *pool = pwq->pool;

	set_work_pwq(work, pwq, extra_flags);
	list_add_tail(&work->entry, head);
	get_pwq(pwq);

	/* Pairs with the decrement in wq_worker_sleeping: a worker blocking
	 * just now either sees the item or is seen here. */
	smp_mb();
	if (__need_more_worker(pool))
		wake_up_worker(pool);
}

/* Whether the caller is a worker running an item of wq: only such chained
 * queueing may reach a draining workqueue. */
static bool is_chained_work(struct workqueue_struct *wq)
{
	struct worker *worker = current_wq_worker();

	return worker && worker->current_pwq && worker->current_pwq->wq == wq;
}

/* Unbound work asked for no particular CPU: the local CPU while it may run
 * unbound work, else the next allowed online CPU round-robin. */
static int wq_select_unbound_cpu(int cpu)
{
	static bool printed_dbg_warning;
	int new_cpu;

	if (likely(!wq_debug_force_rr_cpu)) {
		if (cpumask_test_cpu(cpu, wq_unbound_cpumask))
			return cpu;
	} else if (!printed_dbg_warning) {
		pr_warn("workqueue: round-robin CPU selection forced, expect performance impact\n");
		printed_dbg_warning = true;
	}

	if (cpumask_empty(wq_unbound_cpumask))
		return cpu;

	new_cpu = __this_cpu_read(wq_rr_cpu_last);
	new_cpu = cpumask_next_and(new_cpu, wq_unbound_cpumask, cpu_online_mask);
	if (unlikely(new_cpu >= (int)nr_cpu_ids)) {
		new_cpu = cpumask_next_and(-1, wq_unbound_cpumask, cpu_online_mask);
		if (unlikely(new_cpu >= (int)nr_cpu_ids))
			return cpu;
	}
	__this_cpu_write(wq_rr_cpu_last, new_cpu);
	return new_cpu;
}

/* The pool_workqueue of an unbound workqueue for a node; under RCU or the
 * workqueue's mutex. */
static struct pool_workqueue *unbound_pwq_by_node(struct workqueue_struct *wq, int node)
{
	if (unlikely(node == NUMA_NO_NODE))
		return READ_ONCE(wq->dfl_pwq);
	return rcu_dereference(wq->numa_pwq_tbl[node]);
}

/* Interrupts off, PENDING owned by the caller. */
static void __queue_work(int cpu, struct workqueue_struct *wq, struct work_struct *work)
{
	struct pool_workqueue *pwq;
	struct worker_pool *last_pool;
	struct list_head *worklist;
	unsigned long work_flags;
	int req_cpu = cpu;

	if (unlikely(wq->flags & __WQ_DRAINING) && WARN_ON_ONCE(!is_chained_work(wq)))
		return;

	rcu_read_lock();
retry:
	if (wq->flags & WQ_UNBOUND) {
		if (req_cpu == WORK_CPU_UNBOUND)
			cpu = wq_select_unbound_cpu(raw_smp_processor_id());
		pwq = unbound_pwq_by_node(wq, cpu_to_node(cpu));
	} else {
		if (req_cpu == WORK_CPU_UNBOUND)
			cpu = raw_smp_processor_id();
		pwq = per_cpu_ptr(wq->cpu_pwqs, cpu);
	}

	/* An item still running on another pool of this workqueue goes
	 * there, so that it never runs concurrently with itself. */
	last_pool = get_work_pool(work);
	if (last_pool && last_pool != pwq->pool) {
		struct worker *worker;

		raw_spin_lock(&last_pool->lock);
		worker = find_worker_executing_work(last_pool, work);
		if (worker && worker->current_pwq->wq == wq) {
			pwq = worker->current_pwq;
		} else {
			raw_spin_unlock(&last_pool->lock);
			raw_spin_lock(&pwq->pool->lock);
		}
	} else {
		raw_spin_lock(&pwq->pool->lock);
	}

	/* Reference 0: an unbound pool_workqueue being released; its
	 * replacement is being installed. */
	if (unlikely(!pwq->refcnt)) {
		if (wq->flags & WQ_UNBOUND) {
			raw_spin_unlock(&pwq->pool->lock);
			cpu_relax();
			goto retry;
		}
		WARN_ONCE(true, "workqueue: per-cpu pwq for %s on cpu%d has 0 refcnt", wq->name, cpu);
	}

	if (WARN_ON(!list_empty(&work->entry)))
		goto out;

	pwq->nr_in_flight[pwq->work_color]++;
	work_flags = work_color_to_flags(pwq->work_color);

	if (likely(pwq->nr_active < pwq->max_active)) {
		pwq->nr_active++;
		worklist = &pwq->pool->worklist;
		if (list_empty(worklist))
			pwq->pool->watchdog_ts = jiffies;
	} else {
		work_flags |= WORK_STRUCT_DELAYED;
		worklist = &pwq->delayed_works;
	}
	insert_work(pwq, work, worklist, work_flags);
out:
	raw_spin_unlock(&pwq->pool->lock);
	rcu_read_unlock();
}

extern "C" bool queue_work_on(int cpu, struct workqueue_struct *wq, struct work_struct *work)
{
	bool ret = false;
	unsigned long flags;

	local_irq_save(flags);
	if (!test_and_set_bit(WORK_STRUCT_PENDING_BIT, work_data_bits(work))) {
		__queue_work(cpu, wq, work);
		ret = true;
	}
	local_irq_restore(flags);
	return ret;
}
EXPORT_SYMBOL(queue_work_on);

extern "C" void delayed_work_timer_fn(struct timer_list *t)
{
	struct delayed_work *dwork = container_of(t, struct delayed_work, timer);

	/* An interrupt-safe timer: interrupts are off already. */
	__queue_work(dwork->cpu, dwork->wq, &dwork->work);
}
EXPORT_SYMBOL(delayed_work_timer_fn);

static void __queue_delayed_work(int cpu, struct workqueue_struct *wq, struct delayed_work *dwork,
				 unsigned long delay)
{
	struct timer_list *timer = &dwork->timer;
	struct work_struct *work = &dwork->work;

	WARN_ON_ONCE(!wq);
	WARN_ON_ONCE(timer->function != delayed_work_timer_fn);
	WARN_ON_ONCE(timer_pending(timer));
	WARN_ON_ONCE(!list_empty(&work->entry));

	if (!delay) {
		__queue_work(cpu, wq, &dwork->work);
		return;
	}

	dwork->wq = wq;
	dwork->cpu = cpu;
	timer->expires = jiffies + delay;
	if (unlikely(cpu != WORK_CPU_UNBOUND))
		add_timer_on(timer, cpu);
	else
		add_timer(timer);
}

extern "C" bool queue_delayed_work_on(int cpu, struct workqueue_struct *wq,
				      struct delayed_work *dwork, unsigned long delay)
{
	struct work_struct *work = &dwork->work;
	bool ret = false;
	unsigned long flags;

	local_irq_save(flags);
	if (!test_and_set_bit(WORK_STRUCT_PENDING_BIT, work_data_bits(work))) {
		__queue_delayed_work(cpu, wq, dwork, delay);
		ret = true;
	}
	local_irq_restore(flags);
	return ret;
}
EXPORT_SYMBOL(queue_delayed_work_on);

/* --- Taking PENDING back --- */

/* 1: the item was queued (or its timer armed) and now belongs to the
 * caller; 0: it was idle and now belongs to the caller; both with
 * interrupts disabled, saved in *flags.  -EAGAIN: in transit, retry;
 * -ENOENT: someone else is cancelling it.  Never waits. */
static int try_to_grab_pending(struct work_struct *work, bool is_dwork, unsigned long *flags)
{
	struct worker_pool *pool;
	struct pool_workqueue *pwq;

	local_irq_save(*flags);

	if (is_dwork) {
		struct delayed_work *dwork = to_delayed_work(work);

		if (likely(del_timer(&dwork->timer)))
			return 1;
	}

	if (!test_and_set_bit(WORK_STRUCT_PENDING_BIT, work_data_bits(work)))
		return 0;

	rcu_read_lock();
	pool = get_work_pool(work);
	if (!pool)
		goto fail;

	raw_spin_lock(&pool->lock);
	/* Queued on this very pool: take it off its list.  A throttled item
	 * is activated first, so that the counts stay right. */
	pwq = get_work_pwq(work);
	if (pwq && pwq->pool == pool) {
		if (*work_data_bits(work) & WORK_STRUCT_DELAYED)
			pwq_activate_delayed_work(work);
		list_del_init(&work->entry);
		pwq_dec_nr_in_flight(pwq, get_work_color(work));
		set_work_pool_and_keep_pending(work, pool->id);
		raw_spin_unlock(&pool->lock);
		rcu_read_unlock();
		return 1;
	}
	raw_spin_unlock(&pool->lock);
fail:
	rcu_read_unlock();
	local_irq_restore(*flags);
	if (work_is_canceling(work))
		return -ENOENT;
	cpu_relax();
	return -EAGAIN;
}

extern "C" bool mod_delayed_work_on(int cpu, struct workqueue_struct *wq,
				    struct delayed_work *dwork, unsigned long delay)
{
	unsigned long flags;
	int ret;

	do {
		ret = try_to_grab_pending(&dwork->work, true, &flags);
	} while (unlikely(ret == -EAGAIN));

	if (likely(ret >= 0)) {
		__queue_delayed_work(cpu, wq, dwork, delay);
		local_irq_restore(flags);
	}
	/* -ENOENT: being cancelled; reported as pending. */
	return ret != 0;
}
EXPORT_SYMBOL_GPL(mod_delayed_work_on);

static void rcu_work_rcufn(struct rcu_head *rcu)
{
	struct rcu_work *rwork = container_of(rcu, struct rcu_work, rcu);

	local_irq_disable();
	__queue_work(WORK_CPU_UNBOUND, rwork->wq, &rwork->work);
	local_irq_enable();
}

extern "C" bool queue_rcu_work(struct workqueue_struct *wq, struct rcu_work *rwork)
{
	struct work_struct *work = &rwork->work;

	if (!test_and_set_bit(WORK_STRUCT_PENDING_BIT, work_data_bits(work))) {
		rwork->wq = wq;
		call_rcu(&rwork->rcu, rcu_work_rcufn);
		return true;
	}
	return false;
}
EXPORT_SYMBOL(queue_rcu_work);

/* --- Workers: idle, attach, create, destroy --- */

static void worker_enter_idle(struct worker *worker)
{
	struct worker_pool *pool = worker->pool;

	if (WARN_ON_ONCE(worker->flags & WORKER_IDLE) ||
	    WARN_ON_ONCE(!list_empty(&worker->entry) &&
			 (worker->hentry.next || worker->hentry.pprev)))
		return;

	worker->flags |= WORKER_IDLE;
	pool->nr_idle++;
	worker->last_active = jiffies;
	list_add(&worker->entry, &pool->idle_list);

	if (too_many_workers(pool) && !timer_pending(&pool->idle_timer))
		mod_timer(&pool->idle_timer, jiffies + IDLE_WORKER_TIMEOUT);

	WARN_ON_ONCE(!(pool->flags & POOL_DISASSOCIATED) && pool->nr_workers == pool->nr_idle &&
		     atomic_read(&pool->nr_running));
}

static void worker_leave_idle(struct worker *worker)
{
	struct worker_pool *pool = worker->pool;

	if (WARN_ON_ONCE(!(worker->flags & WORKER_IDLE)))
		return;
	worker_clr_flags(worker, WORKER_IDLE);
	pool->nr_idle--;
	list_del_init(&worker->entry);
}

static struct worker *alloc_worker(int node)
{
	struct worker *worker = (struct worker *)kzalloc_node(sizeof(*worker), GFP_KERNEL, node);

	if (worker) {
		INIT_LIST_HEAD(&worker->entry);
		INIT_LIST_HEAD(&worker->scheduled);
		INIT_LIST_HEAD(&worker->node);
		/* Not counted until it starts working. */
		worker->flags = WORKER_PREP;
	}
	return worker;
}

static void worker_attach_to_pool(struct worker *worker, struct worker_pool *pool)
{
	mutex_lock(&wq_pool_attach_mutex);
	if (pool->flags & POOL_DISASSOCIATED)
		worker->flags |= WORKER_UNBOUND;
	/* Pool workers were bound at creation; the rescuer moves. */
	if (worker->rescue_wq)
		WARN_ON_ONCE(set_cpus_allowed_ptr(worker->task, pool->attrs->cpumask) < 0);
	list_add_tail(&worker->node, &pool->workers);
	worker->pool = pool;
	mutex_unlock(&wq_pool_attach_mutex);
}

static void worker_detach_from_pool(struct worker *worker)
{
	struct worker_pool *pool = worker->pool;
	struct completion *detach_completion = nullptr;

	mutex_lock(&wq_pool_attach_mutex);
	list_del(&worker->node);
	worker->pool = nullptr;
	if (list_empty(&pool->workers))
		detach_completion = pool->detach_completion;
	mutex_unlock(&wq_pool_attach_mutex);

	worker->flags &= ~(WORKER_UNBOUND | WORKER_REBOUND);
	if (detach_completion)
		complete(detach_completion);
}

static int worker_thread(void *__worker);

static struct worker *create_worker(struct worker_pool *pool)
{
	struct worker *worker = nullptr;
	struct task_struct *task;
	char id_buf[16];
	int id;

	id = ida_alloc(&pool->worker_ida, GFP_KERNEL);
	if (id < 0)
		return nullptr;

	worker = alloc_worker(pool->node);
	if (!worker)
		goto fail;
	worker->id = id;

	if (pool->cpu >= 0)
		snprintf(id_buf, sizeof(id_buf), "%d:%d%s", pool->cpu, id,
			 pool->attrs->nice < 0 ? "H" : "");
	else
		snprintf(id_buf, sizeof(id_buf), "u%d:%d", pool->id, id);

	task = kthread_create_on_node(worker_thread, worker, pool->node, "kworker/%s", id_buf);
	if (IS_ERR(task))
		goto fail;
	worker->task = task;

	set_user_nice(task, pool->attrs->nice);
	kthread_bind_mask(task, pool->attrs->cpumask);

	worker_attach_to_pool(worker, pool);

	raw_spin_lock_irq(&pool->lock);
	pool->nr_workers++;
	worker_enter_idle(worker);
	wake_up_process(task);
	raw_spin_unlock_irq(&pool->lock);
	return worker;

fail:
	ida_free(&pool->worker_ida, id);
	kfree(worker);
	return nullptr;
}

/* Only an idle worker dies; its thread frees itself. */
static void destroy_worker(struct worker *worker)
{
	struct worker_pool *pool = worker->pool;

	if (WARN_ON(worker->current_work) || WARN_ON(!list_empty(&worker->scheduled)) ||
	    WARN_ON(!(worker->flags & WORKER_IDLE)))
		return;

	pool->nr_workers--;
	pool->nr_idle--;
	list_del_init(&worker->entry);
	worker->flags |= WORKER_DIE;
	wake_up_process(worker->task);
}

static void idle_worker_timeout(struct timer_list *t)
{
	struct worker_pool *pool = container_of(t, struct worker_pool, idle_timer);

	raw_spin_lock_irq(&pool->lock);
	while (too_many_workers(pool)) {
		struct worker *worker = list_entry(pool->idle_list.prev, struct worker, entry);
		unsigned long expires = worker->last_active + IDLE_WORKER_TIMEOUT;

		if (time_before(jiffies, expires)) {
			mod_timer(&pool->idle_timer, expires);
			break;
		}
		destroy_worker(worker);
	}
	raw_spin_unlock_irq(&pool->lock);
}

/* Under the pool lock and wq_mayday_lock. */
static void send_mayday(struct work_struct *work)
{
	struct pool_workqueue *pwq = get_work_pwq(work);
	struct workqueue_struct *wq = pwq->wq;

	if (!wq->rescuer)
		return;
	if (list_empty(&pwq->mayday_node)) {
		/* The rescuer drops this reference. */
		get_pwq(pwq);
		list_add_tail(&pwq->mayday_node, &wq->maydays);
		wake_up_process(wq->rescuer->task);
	}
}

static void pool_mayday_timeout(struct timer_list *t)
{
	struct worker_pool *pool = container_of(t, struct worker_pool, mayday_timer);
	struct work_struct *work;

	raw_spin_lock_irq(&pool->lock);
	raw_spin_lock(&wq_mayday_lock);
	if (need_to_create_worker(pool)) {
		/* The manager is stuck creating: call every rescuer with
		 * items waiting here. */
		list_for_each_entry(work, &pool->worklist, entry)
			send_mayday(work);
	}
	raw_spin_unlock(&wq_mayday_lock);
	raw_spin_unlock_irq(&pool->lock);

	mod_timer(&pool->mayday_timer, jiffies + MAYDAY_INTERVAL);
}

/* After a failed creation: wait a second before trying again. */
static void create_cooldown(void)
{
	schedule_timeout_interruptible(CREATE_COOLDOWN);
}

/* Called and returns with the pool lock held; drops it while creating. */
static void maybe_create_worker(struct worker_pool *pool)
{
restart:
	raw_spin_unlock_irq(&pool->lock);

	/* If creation stalls, the rescuers are called from here on. */
	mod_timer(&pool->mayday_timer, jiffies + MAYDAY_INITIAL_TIMEOUT);

	for (;;) {
		if (create_worker(pool) || !need_to_create_worker(pool))
			break;
		create_cooldown();
		if (!need_to_create_worker(pool))
			break;
	}

	del_timer_sync(&pool->mayday_timer);
	raw_spin_lock_irq(&pool->lock);
	/* The new worker may already be busy. */
	if (need_to_create_worker(pool))
		goto restart;
}

/* With the pool lock held: false when another worker manages already. */
static bool manage_workers(struct worker *worker)
{
	struct worker_pool *pool = worker->pool;

	if (pool->flags & POOL_MANAGER_ACTIVE)
		return false;

	pool->flags |= POOL_MANAGER_ACTIVE;
	pool->manager = worker;

	maybe_create_worker(pool);

	pool->manager = nullptr;
	pool->flags &= ~POOL_MANAGER_ACTIVE;
	rcuwait_wake_up(&manager_wait);
	return true;
}

/* --- Running one item --- */

/* Called and returns with the pool lock held (interrupts off); drops it
 * around the item's function. */
static void process_one_work(struct worker *worker, struct work_struct *work)
{
	struct pool_workqueue *pwq = get_work_pwq(work);
	struct worker_pool *pool = worker->pool;
	bool cpu_intensive = pwq->wq->flags & WQ_CPU_INTENSIVE;
	struct worker *collision;
	int work_color;

	WARN_ON_ONCE(!(pool->flags & POOL_DISASSOCIATED) &&
		     raw_smp_processor_id() != pool->cpu);

	/* Already running in another worker of this pool: it runs again
	 * right after, there, never in parallel. */
	collision = find_worker_executing_work(pool, work);
	if (unlikely(collision)) {
		move_linked_works(work, &collision->scheduled, nullptr);
		return;
	}

	hlist_add_head(&worker->hentry, &pool->busy_hash[busy_hash_bucket(work)]);
	worker->current_work = work;
	worker->current_func = work->func;
	worker->current_pwq = pwq;
	work_color = get_work_color(work);
	strscpy(worker->desc, pwq->wq->name, WORKER_DESC_LEN);

	list_del_init(&work->entry);

	if (unlikely(cpu_intensive))
		worker_set_flags(worker, WORKER_CPU_INTENSIVE);

	/* Chain execution for workers that do not count as running
	 * (unbound, CPU-intensive). */
	if (need_more_worker(pool))
		wake_up_worker(pool);

	/* From here the item may be queued again, even while it runs. */
	set_work_pool_and_clear_pending(work, pool->id);

	raw_spin_unlock_irq(&pool->lock);

	worker->current_func(work);

	if (unlikely(preempt_count())) {
		pr_err("BUG: workqueue leaked lock or atomic: %s/0x%08x/%d\n"
		       "     last function: %pf\n",
		       current->comm, preempt_count(), task_pid_nr(current), worker->current_func);
		dump_stack();
	}

	raw_spin_lock_irq(&pool->lock);

	if (unlikely(cpu_intensive))
		worker_clr_flags(worker, WORKER_CPU_INTENSIVE);

	hlist_del_init(&worker->hentry);
	worker->current_work = nullptr;
	worker->current_func = nullptr;
	worker->current_pwq = nullptr;
	pwq_dec_nr_in_flight(pwq, work_color);
}

static void process_scheduled_works(struct worker *worker)
{
	while (!list_empty(&worker->scheduled)) {
		struct work_struct *work =
			list_first_entry(&worker->scheduled, struct work_struct, entry);

		process_one_work(worker, work);
	}
}

static void set_pf_worker(bool val)
{
	mutex_lock(&wq_pool_attach_mutex);
	if (val)
		current->flags |= PF_WQ_WORKER;
	else
		current->flags &= ~PF_WQ_WORKER;
	mutex_unlock(&wq_pool_attach_mutex);
}

/* The body of every pool worker. */
static int worker_thread(void *__worker)
{
	struct worker *worker = (struct worker *)__worker;
	struct worker_pool *pool = worker->pool;

	set_pf_worker(true);
woke_up:
	raw_spin_lock_irq(&pool->lock);

	if (unlikely(worker->flags & WORKER_DIE)) {
		raw_spin_unlock_irq(&pool->lock);
		WARN_ON_ONCE(!list_empty(&worker->entry));
		set_pf_worker(false);

		set_task_comm(worker->task, "kworker/dying");
		ida_free(&pool->worker_ida, worker->id);
		worker_detach_from_pool(worker);
		kfree(worker);
		return 0;
	}

	worker_leave_idle(worker);
recheck:
	if (!need_more_worker(pool))
		goto sleep;

	/* Nobody idle would take over if this worker blocked: create one
	 * first. */
	if (unlikely(!may_start_working(pool)) && manage_workers(worker))
		goto recheck;

	WARN_ON_ONCE(!list_empty(&worker->scheduled));

	/* Counted from here (unless unbound or CPU-intensive). */
	worker_clr_flags(worker, WORKER_PREP | WORKER_REBOUND);

	do {
		struct work_struct *work =
			list_first_entry(&pool->worklist, struct work_struct, entry);

		pool->watchdog_ts = jiffies;

		if (likely(!(*work_data_bits(work) & WORK_STRUCT_LINKED))) {
			process_one_work(worker, work);
			if (unlikely(!list_empty(&worker->scheduled)))
				process_scheduled_works(worker);
		} else {
			move_linked_works(work, &worker->scheduled, nullptr);
			process_scheduled_works(worker);
		}
	} while (keep_working(pool));

	worker_set_flags(worker, WORKER_PREP);
sleep:
	worker_enter_idle(worker);
	__set_current_state(TASK_IDLE);
	raw_spin_unlock_irq(&pool->lock);
	schedule();
	goto woke_up;
}

/* The rescuer of a WQ_MEM_RECLAIM workqueue: runs the items of the pools
 * that called for help because they could not create a worker. */
static int rescuer_thread(void *__rescuer)
{
	struct worker *rescuer = (struct worker *)__rescuer;
	struct workqueue_struct *wq = rescuer->rescue_wq;
	struct list_head *scheduled = &rescuer->scheduled;
	bool should_stop;

	set_user_nice(current, RESCUER_NICE_LEVEL);
	set_pf_worker(true);
repeat:
	set_current_state(TASK_IDLE);

	/* Read before draining, so that maydays is empty on exit. */
	should_stop = kthread_should_stop();

	raw_spin_lock_irq(&wq_mayday_lock);
	while (!list_empty(&wq->maydays)) {
		struct pool_workqueue *pwq =
			list_first_entry(&wq->maydays, struct pool_workqueue, mayday_node);
		struct worker_pool *pool = pwq->pool;
		struct work_struct *work, *n;
		bool first = true;

		__set_current_state(TASK_RUNNING);
		list_del_init(&pwq->mayday_node);
		raw_spin_unlock_irq(&wq_mayday_lock);

		worker_attach_to_pool(rescuer, pool);

		raw_spin_lock_irq(&pool->lock);
		WARN_ON_ONCE(!list_empty(scheduled));
		list_for_each_entry_safe(work, n, &pool->worklist, entry) {
			if (get_work_pwq(work) == pwq) {
				if (first)
					pool->watchdog_ts = jiffies;
				move_linked_works(work, scheduled, &n);
			}
			first = false;
		}

		if (!list_empty(scheduled)) {
			process_scheduled_works(rescuer);

			/* Still short of workers: stay listed, so that the
			 * next items need not wait another interval. */
			if (need_to_create_worker(pool)) {
				raw_spin_lock(&wq_mayday_lock);
				if (wq->rescuer && list_empty(&pwq->mayday_node)) {
					get_pwq(pwq);
					list_add_tail(&pwq->mayday_node, &wq->maydays);
				}
				raw_spin_unlock(&wq_mayday_lock);
			}
		}

		/* The reference of the call for help. */
		put_pwq(pwq);

		if (need_more_worker(pool))
			wake_up_worker(pool);

		raw_spin_unlock_irq(&pool->lock);
		worker_detach_from_pool(rescuer);
		raw_spin_lock_irq(&wq_mayday_lock);
	}
	raw_spin_unlock_irq(&wq_mayday_lock);

	if (should_stop) {
		__set_current_state(TASK_RUNNING);
		set_pf_worker(false);
		return 0;
	}

	WARN_ON_ONCE(!(rescuer->flags & WORKER_NOT_RUNNING));
	schedule();
	goto repeat;
}

/* --- Flushing --- */

struct wq_barrier {
	struct work_struct work;
	struct completion done;
	struct task_struct *task;
};

static void wq_barrier_func(struct work_struct *work)
{
	struct wq_barrier *barr = container_of(work, struct wq_barrier, work);

	complete(&barr->done);
}

/* Under the pool lock: the barrier runs right after the target's running
 * instance (worker set) or right after the queued target, as one unit
 * with it. */
static void insert_wq_barrier(struct pool_workqueue *pwq, struct wq_barrier *barr,
			      struct work_struct *target, struct worker *worker)
{
	struct list_head *head;
	unsigned long linked = 0;

	INIT_WORK_ONSTACK(&barr->work, wq_barrier_func);
	__set_bit(WORK_STRUCT_PENDING_BIT, work_data_bits(&barr->work));
	init_completion(&barr->done);
	barr->task = current;

	if (worker) {
		head = worker->scheduled.next;
	} else {
		unsigned long *bits = work_data_bits(target);

		head = target->entry.next;
		linked = *bits & WORK_STRUCT_LINKED;
		__set_bit(WORK_STRUCT_LINKED_BIT, bits);
	}
	insert_work(pwq, &barr->work, head, work_color_to_flags(WORK_NO_COLOR) | linked);
}

/* Warns about waits that could deadlock memory reclaim. */
static void check_flush_dependency(struct workqueue_struct *target_wq,
				   struct work_struct *target_work)
{
	work_func_t target_func = target_work ? target_work->func : nullptr;
	struct worker *worker;

	if (target_wq->flags & WQ_MEM_RECLAIM)
		return;

	worker = current_wq_worker();

	WARN_ONCE(current->flags & PF_MEMALLOC,
		  "workqueue: PF_MEMALLOC task %d(%s) is flushing !WQ_MEM_RECLAIM %s:%pf",
		  current->pid, current->comm, target_wq->name, target_func);
	WARN_ONCE(worker && worker->current_pwq &&
			  ((worker->current_pwq->wq->flags & (WQ_MEM_RECLAIM | __WQ_LEGACY)) ==
			   WQ_MEM_RECLAIM),
		  "workqueue: WQ_MEM_RECLAIM %s:%pf is flushing !WQ_MEM_RECLAIM %s:%pf",
		  worker->current_pwq->wq->name, worker->current_func, target_wq->name,
		  target_func);
}

/* Arms the pool_workqueues for flushing flush_color and/or moves them to
 * work_color (-1: not that part).  Under wq->mutex.  Whether any
 * pool_workqueue has items of flush_color to wait for. */
static bool flush_workqueue_prep_pwqs(struct workqueue_struct *wq, int flush_color,
				      int work_color)
{
	bool wait = false;
	struct pool_workqueue *pwq;

	if (flush_color >= 0) {
		WARN_ON_ONCE(atomic_read(&wq->nr_pwqs_to_flush));
		/* One more while arming, so the count cannot reach 0 early. */
		atomic_set(&wq->nr_pwqs_to_flush, 1);
	}

	for_each_pwq(pwq, wq) {
		struct worker_pool *pool = pwq->pool;

		raw_spin_lock_irq(&pool->lock);
		if (flush_color >= 0) {
			WARN_ON_ONCE(pwq->flush_color != -1);
			if (pwq->nr_in_flight[flush_color]) {
				pwq->flush_color = flush_color;
				atomic_inc(&wq->nr_pwqs_to_flush);
				wait = true;
			}
		}
		if (work_color >= 0) {
			WARN_ON_ONCE(work_color != work_next_color(pwq->work_color));
			pwq->work_color = work_color;
		}
		raw_spin_unlock_irq(&pool->lock);
	}

	if (flush_color >= 0 && atomic_dec_and_test(&wq->nr_pwqs_to_flush))
		complete(&wq->first_flusher->done);
	return wait;
}

/* Waits until every item queued on wq before the call has finished. */
extern "C" void flush_workqueue(struct workqueue_struct *wq)
{
	struct wq_flusher this_flusher;
	int next_color;

	if (WARN_ON(!wq_online))
		return;

	INIT_LIST_HEAD(&this_flusher.list);
	this_flusher.flush_color = -1;
	init_completion(&this_flusher.done);

	mutex_lock(&wq->mutex);

	next_color = work_next_color(wq->work_color);
	if (next_color != wq->flush_color) {
		/* A colour is free: take the current one. */
		WARN_ON_ONCE(!list_empty(&wq->flusher_overflow));
		this_flusher.flush_color = wq->work_color;
		wq->work_color = next_color;

		if (!wq->first_flusher) {
			WARN_ON_ONCE(wq->flush_color != this_flusher.flush_color);
			wq->first_flusher = &this_flusher;
			if (!flush_workqueue_prep_pwqs(wq, wq->flush_color, wq->work_color)) {
				/* Nothing in flight. */
				wq->flush_color = next_color;
				wq->first_flusher = nullptr;
				goto out_unlock;
			}
		} else {
			WARN_ON_ONCE(wq->flush_color == this_flusher.flush_color);
			list_add_tail(&this_flusher.list, &wq->flusher_queue);
			flush_workqueue_prep_pwqs(wq, -1, wq->work_color);
		}
	} else {
		/* Every colour is in use: wait for one without a colour. */
		list_add_tail(&this_flusher.list, &wq->flusher_overflow);
	}

	check_flush_dependency(wq, nullptr);
	mutex_unlock(&wq->mutex);

	wait_for_completion(&this_flusher.done);

	/* Only the first flusher goes on: it cascades to the next ones. */
	if (READ_ONCE(wq->first_flusher) != &this_flusher)
		return;

	mutex_lock(&wq->mutex);
	if (wq->first_flusher != &this_flusher)
		goto out_unlock;

	wq->first_flusher = nullptr;
	WARN_ON_ONCE(!list_empty(&this_flusher.list));
	WARN_ON_ONCE(wq->flush_color != this_flusher.flush_color);

	for (;;) {
		struct wq_flusher *next, *tmp;

		/* Flushers of the colour just completed are done. */
		list_for_each_entry_safe(next, tmp, &wq->flusher_queue, list) {
			if (next->flush_color != wq->flush_color)
				break;
			list_del_init(&next->list);
			complete(&next->done);
		}

		WARN_ON_ONCE(!list_empty(&wq->flusher_overflow) &&
			     wq->flush_color != work_next_color(wq->work_color));
		wq->flush_color = work_next_color(wq->flush_color);

		/* A colour is free again: the overflowed flushers get it. */
		if (!list_empty(&wq->flusher_overflow)) {
			list_for_each_entry(tmp, &wq->flusher_overflow, list)
				tmp->flush_color = wq->work_color;
			wq->work_color = work_next_color(wq->work_color);
			list_splice_tail_init(&wq->flusher_overflow, &wq->flusher_queue);
			flush_workqueue_prep_pwqs(wq, -1, wq->work_color);
		}

		if (list_empty(&wq->flusher_queue)) {
			WARN_ON_ONCE(wq->flush_color != wq->work_color);
			break;
		}

		next = list_first_entry(&wq->flusher_queue, struct wq_flusher, list);
		WARN_ON_ONCE(wq->flush_color == wq->work_color);
		WARN_ON_ONCE(wq->flush_color != next->flush_color);

		list_del_init(&next->list);
		wq->first_flusher = next;
		if (flush_workqueue_prep_pwqs(wq, wq->flush_color, -1))
			break;
		/* Its colour had drained already. */
		wq->first_flusher = nullptr;
	}
out_unlock:
	mutex_unlock(&wq->mutex);
}
EXPORT_SYMBOL(flush_workqueue);

/* Flushes until nothing is left, even items that queue themselves again
 * on wq; meanwhile only such chained queueing may reach wq. */
extern "C" void drain_workqueue(struct workqueue_struct *wq)
{
	unsigned int flush_cnt = 0;
	struct pool_workqueue *pwq;

	mutex_lock(&wq->mutex);
	if (!wq->nr_drainers++)
		wq->flags |= __WQ_DRAINING;
	mutex_unlock(&wq->mutex);
reflush:
	flush_workqueue(wq);

	mutex_lock(&wq->mutex);
	for_each_pwq(pwq, wq) {
		bool drained;

		raw_spin_lock_irq(&pwq->pool->lock);
		drained = !pwq->nr_active && list_empty(&pwq->delayed_works);
		raw_spin_unlock_irq(&pwq->pool->lock);
		if (drained)
			continue;

		if (++flush_cnt == 10 || (flush_cnt % 100 == 0 && flush_cnt <= 1000))
			pr_warn("workqueue %s: drain_workqueue() isn't complete after %u tries\n",
				wq->name, flush_cnt);
		mutex_unlock(&wq->mutex);
		goto reflush;
	}

	if (!--wq->nr_drainers)
		wq->flags &= ~__WQ_DRAINING;
	mutex_unlock(&wq->mutex);
}
EXPORT_SYMBOL_GPL(drain_workqueue);

static bool start_flush_work(struct work_struct *work, struct wq_barrier *barr)
{
	struct worker *worker = nullptr;
	struct worker_pool *pool;
	struct pool_workqueue *pwq;

	rcu_read_lock();
	pool = get_work_pool(work);
	if (!pool) {
		rcu_read_unlock();
		return false;
	}

	raw_spin_lock_irq(&pool->lock);
	pwq = get_work_pwq(work);
	if (pwq) {
		/* Queued, but on another pool now. */
		if (unlikely(pwq->pool != pool))
			goto already_gone;
	} else {
		worker = find_worker_executing_work(pool, work);
		if (!worker)
			goto already_gone;
		pwq = worker->current_pwq;
	}

	check_flush_dependency(pwq->wq, work);
	insert_wq_barrier(pwq, barr, work, worker);
	raw_spin_unlock_irq(&pool->lock);
	rcu_read_unlock();
	return true;
already_gone:
	raw_spin_unlock_irq(&pool->lock);
	rcu_read_unlock();
	return false;
}

static bool __flush_work(struct work_struct *work, bool from_cancel)
{
	struct wq_barrier barr;

	if (WARN_ON(!wq_online))
		return false;
	if (WARN_ON(!work->func))
		return false;

	if (start_flush_work(work, &barr)) {
		wait_for_completion(&barr.done);
		destroy_work_on_stack(&barr.work);
		return true;
	}
	return false;
}

/* Waits for the item's last queueing to finish running; false when it was
 * idle. */
extern "C" bool flush_work(struct work_struct *work)
{
	return __flush_work(work, false);
}
EXPORT_SYMBOL_GPL(flush_work);

/* A canceller waiting for another cancel of the same item to end.  One
 * queue serves every item: the wake function picks the waiters of the
 * item, and waits are exclusive, so each finished cancel wakes one
 * canceller of that item. */
struct cwt_wait {
	struct wait_queue_entry wait;
	struct work_struct *work;
};

static DECLARE_WAIT_QUEUE_HEAD(cancel_waitq);

static int cwt_wakefn(struct wait_queue_entry *wait, unsigned mode, int sync, void *key)
{
	struct cwt_wait *cwait = container_of(wait, struct cwt_wait, wait);

	if (cwait->work != key)
		return 0;
	return autoremove_wake_function(wait, mode, sync, key);
}

static bool __cancel_work_timer(struct work_struct *work, bool is_dwork)
{
	unsigned long flags;
	int ret;

	do {
		ret = try_to_grab_pending(work, is_dwork, &flags);
		if (unlikely(ret == -ENOENT)) {
			struct cwt_wait cwait;

			init_wait(&cwait.wait);
			cwait.wait.func = cwt_wakefn;
			cwait.work = work;

			prepare_to_wait_exclusive(&cancel_waitq, &cwait.wait, TASK_UNINTERRUPTIBLE);
			if (work_is_canceling(work))
				schedule();
			finish_wait(&cancel_waitq, &cwait.wait);
		}
	} while (unlikely(ret < 0));

	/* Owned with interrupts off: mark it, so that queuers fail and
	 * other cancellers wait while the running instance is waited for. */
	mark_work_canceling(work);
	local_irq_restore(flags);

	/* Before workers exist the item cannot be running. */
	if (wq_online)
		__flush_work(work, true);

	clear_work_data(work);
	/* Pairs with the waiter's look at the mark after it queued itself:
	 * it sees the mark gone or is woken. */
	smp_mb();
	if (waitqueue_active(&cancel_waitq))
		__wake_up(&cancel_waitq, TASK_NORMAL, 1, work);
	return ret;
}

/* Takes the item back and waits for a running instance; true when it was
 * pending. */
extern "C" bool cancel_work_sync(struct work_struct *work)
{
	return __cancel_work_timer(work, false);
}
EXPORT_SYMBOL_GPL(cancel_work_sync);

extern "C" bool flush_delayed_work(struct delayed_work *dwork)
{
	local_irq_disable();
	if (del_timer_sync(&dwork->timer))
		__queue_work(dwork->cpu, dwork->wq, &dwork->work);
	local_irq_enable();
	return flush_work(&dwork->work);
}
EXPORT_SYMBOL(flush_delayed_work);

extern "C" bool flush_rcu_work(struct rcu_work *rwork)
{
	if (test_bit(WORK_STRUCT_PENDING_BIT, work_data_bits(&rwork->work))) {
		/* The callback may not have queued it yet. */
		rcu_barrier();
		flush_work(&rwork->work);
		return true;
	}
	return flush_work(&rwork->work);
}
EXPORT_SYMBOL(flush_rcu_work);

extern "C" bool cancel_delayed_work(struct delayed_work *dwork)
{
	unsigned long flags;
	int ret;

	do {
		ret = try_to_grab_pending(&dwork->work, true, &flags);
	} while (unlikely(ret == -EAGAIN));

	if (unlikely(ret < 0))
		return false;

	set_work_pool_and_clear_pending(&dwork->work, get_work_pool_id(&dwork->work));
	local_irq_restore(flags);
	return ret;
}
EXPORT_SYMBOL(cancel_delayed_work);

extern "C" bool cancel_delayed_work_sync(struct delayed_work *dwork)
{
	return __cancel_work_timer(&dwork->work, true);
}
EXPORT_SYMBOL(cancel_delayed_work_sync);

/* --- Running on given CPUs --- */

extern "C" int schedule_on_each_cpu(work_func_t func)
{
	struct work_struct __percpu *works;
	int cpu;

	works = alloc_percpu(struct work_struct);
	if (!works)
		return -ENOMEM;

	cpus_read_lock();
	for_each_online_cpu(cpu) {
		struct work_struct *work = per_cpu_ptr(works, cpu);

		INIT_WORK(work, func);
		schedule_work_on(cpu, work);
	}
	for_each_online_cpu(cpu)
		flush_work(per_cpu_ptr(works, cpu));
	cpus_read_unlock();

	free_percpu(works);
	return 0;
}

extern "C" int execute_in_process_context(work_func_t fn, struct execute_work *ew)
{
	if (!in_interrupt()) {
		fn(&ew->work);
		return 0;
	}
	INIT_WORK(&ew->work, fn);
	schedule_work(&ew->work);
	return 1;
}
EXPORT_SYMBOL_GPL(execute_in_process_context);

struct work_for_cpu {
	struct work_struct work;
	long (*fn)(void *);
	void *arg;
	long ret;
};

static void work_for_cpu_fn(struct work_struct *work)
{
	struct work_for_cpu *wfc = container_of(work, struct work_for_cpu, work);

	wfc->ret = wfc->fn(wfc->arg);
}

extern "C" long work_on_cpu(int cpu, long (*fn)(void *), void *arg)
{
	struct work_for_cpu wfc = { .fn = fn, .arg = arg, .ret = 0 };

	INIT_WORK_ONSTACK(&wfc.work, work_for_cpu_fn);
	schedule_work_on(cpu, &wfc.work);
	flush_work(&wfc.work);
	destroy_work_on_stack(&wfc.work);
	return wfc.ret;
}
EXPORT_SYMBOL_GPL(work_on_cpu);

extern "C" long work_on_cpu_safe(int cpu, long (*fn)(void *), void *arg)
{
	long ret = -ENODEV;

	cpus_read_lock();
	if (cpu_online(cpu))
		ret = work_on_cpu(cpu, fn, arg);
	cpus_read_unlock();
	return ret;
}
EXPORT_SYMBOL_GPL(work_on_cpu_safe);

/* --- Queries --- */

extern "C" struct work_struct *current_work(void)
{
	struct worker *worker = current_wq_worker();

	return worker ? worker->current_work : nullptr;
}
EXPORT_SYMBOL(current_work);

extern "C" bool current_is_workqueue_rescuer(void)
{
	struct worker *worker = current_wq_worker();

	return worker && worker->rescue_wq;
}

/* Whether wq holds back work on cpu's pool_workqueue; a hint. */
extern "C" bool workqueue_congested(int cpu, struct workqueue_struct *wq)
{
	struct pool_workqueue *pwq;
	bool ret;

	rcu_read_lock();
	preempt_disable();
	if (cpu == WORK_CPU_UNBOUND)
		cpu = smp_processor_id();
	if (!(wq->flags & WQ_UNBOUND))
		pwq = per_cpu_ptr(wq->cpu_pwqs, cpu);
	else
		pwq = unbound_pwq_by_node(wq, cpu_to_node(cpu));
	ret = !list_empty(&pwq->delayed_works);
	preempt_enable();
	rcu_read_unlock();
	return ret;
}
EXPORT_SYMBOL_GPL(workqueue_congested);

/* WORK_BUSY_PENDING and WORK_BUSY_RUNNING; a hint. */
extern "C" unsigned int work_busy(struct work_struct *work)
{
	struct worker_pool *pool;
	unsigned long flags;
	unsigned int ret = 0;

	if (work_pending(work))
		ret |= WORK_BUSY_PENDING;

	rcu_read_lock();
	pool = get_work_pool(work);
	if (pool) {
		raw_spin_lock_irqsave(&pool->lock, flags);
		if (find_worker_executing_work(pool, work))
			ret |= WORK_BUSY_RUNNING;
		raw_spin_unlock_irqrestore(&pool->lock, flags);
	}
	rcu_read_unlock();
	return ret;
}
EXPORT_SYMBOL_GPL(work_busy);

extern "C" void set_worker_desc(const char *fmt, ...)
{
	struct worker *worker = current_wq_worker();
	va_list args;

	if (worker) {
		va_start(args, fmt);
		vsnprintf(worker->desc, sizeof(worker->desc), fmt, args);
		va_end(args);
	}
}
EXPORT_SYMBOL_GPL(set_worker_desc);

/* The task name with "+desc" while the worker runs an item, "-desc" after. */
extern "C" void wq_worker_comm(char *buf, size_t size, struct task_struct *task)
{
	ssize_t off;

	off = strscpy(buf, task->comm, size);
	if (off < 0)
		return;

	mutex_lock(&wq_pool_attach_mutex);
	if (task->flags & PF_WQ_WORKER) {
		struct worker *worker = (struct worker *)kthread_data(task);
		struct worker_pool *pool = worker->pool;

		if (pool) {
			raw_spin_lock_irq(&pool->lock);
			if (worker->desc[0] != '\0') {
				if (worker->current_work)
					scnprintf(buf + off, size - off, "+%s", worker->desc);
				else
					scnprintf(buf + off, size - off, "-%s", worker->desc);
			}
			raw_spin_unlock_irq(&pool->lock);
		}
	}
	mutex_unlock(&wq_pool_attach_mutex);
}

/* --- Attributes and unbound pools --- */

extern "C" void free_workqueue_attrs(struct workqueue_attrs *attrs)
{
	kfree(attrs);
}

extern "C" struct workqueue_attrs *alloc_workqueue_attrs(gfp_t gfp_mask)
{
	struct workqueue_attrs *attrs;

	attrs = (struct workqueue_attrs *)kzalloc(sizeof(*attrs), gfp_mask);
	if (!attrs)
		return nullptr;
	cpumask_copy(attrs->cpumask, cpu_possible_mask);
	return attrs;
}

static void copy_workqueue_attrs(struct workqueue_attrs *to, const struct workqueue_attrs *from)
{
	to->nice = from->nice;
	cpumask_copy(to->cpumask, from->cpumask);
	to->no_numa = from->no_numa;
}

/* Pools compare on nice and mask; no_numa is never a pool attribute. */
static u32 wqattrs_hash(const struct workqueue_attrs *attrs)
{
	u32 hash = 0;

	hash = jhash_1word((u32)attrs->nice, hash);
	hash = jhash(cpumask_bits(attrs->cpumask), BITS_TO_LONGS(nr_cpumask_bits) * sizeof(long),
		     hash);
	return hash;
}

static bool wqattrs_equal(const struct workqueue_attrs *a, const struct workqueue_attrs *b)
{
	return a->nice == b->nice && cpumask_equal(a->cpumask, b->cpumask);
}

static int init_worker_pool(struct worker_pool *pool)
{
	raw_spin_lock_init(&pool->lock);
	pool->id = -1;
	pool->cpu = -1;
	pool->node = NUMA_NO_NODE;
	pool->flags |= POOL_DISASSOCIATED;
	pool->watchdog_ts = jiffies;
	INIT_LIST_HEAD(&pool->worklist);
	INIT_LIST_HEAD(&pool->idle_list);
	for (struct hlist_head &head : pool->busy_hash)
		INIT_HLIST_HEAD(&head);

	timer_setup(&pool->idle_timer, idle_worker_timeout, TIMER_DEFERRABLE);
	timer_setup(&pool->mayday_timer, pool_mayday_timeout, 0);

	INIT_LIST_HEAD(&pool->workers);
	ida_init(&pool->worker_ida);
	INIT_HLIST_NODE(&pool->hash_node);
	pool->refcnt = 1;

	pool->attrs = alloc_workqueue_attrs(GFP_KERNEL);
	if (!pool->attrs)
		return -ENOMEM;
	return 0;
}

/* Under wq_pool_mutex. */
static int worker_pool_assign_id(struct worker_pool *pool)
{
	int ret = idr_alloc(&worker_pool_idr, pool, 0, (int)WORK_OFFQ_POOL_NONE, GFP_KERNEL);

	if (ret >= 0) {
		pool->id = ret;
		return 0;
	}
	return ret;
}

static void rcu_free_pool(struct rcu_head *rcu)
{
	struct worker_pool *pool = container_of(rcu, struct worker_pool, rcu);

	ida_destroy(&pool->worker_ida);
	free_workqueue_attrs(pool->attrs);
	kfree(pool);
}

/* Drops a reference to an unbound pool; the last one destroys it, after
 * taking over its management so that no worker creates more.  Under
 * wq_pool_mutex. */
static void put_unbound_pool(struct worker_pool *pool)
{
	struct completion detach_completion;
	struct worker *worker;

	init_completion(&detach_completion);

	if (--pool->refcnt)
		return;

	if (WARN_ON(!(pool->cpu < 0)) || WARN_ON(!list_empty(&pool->worklist)))
		return;

	if (pool->id >= 0)
		idr_remove(&worker_pool_idr, pool->id);
	hlist_del_init(&pool->hash_node);

	/* Returns holding the pool lock. */
	rcuwait_wait_event(&manager_wait, ({
				   bool __free;

				   raw_spin_lock_irq(&pool->lock);
				   __free = !(pool->flags & POOL_MANAGER_ACTIVE);
				   if (!__free)
					   raw_spin_unlock_irq(&pool->lock);
				   __free;
			   }));
	pool->flags |= POOL_MANAGER_ACTIVE;

	while ((worker = first_idle_worker(pool)))
		destroy_worker(worker);
	WARN_ON(pool->nr_workers || pool->nr_idle);
	raw_spin_unlock_irq(&pool->lock);

	mutex_lock(&wq_pool_attach_mutex);
	if (!list_empty(&pool->workers))
		pool->detach_completion = &detach_completion;
	mutex_unlock(&wq_pool_attach_mutex);

	if (pool->detach_completion)
		wait_for_completion(pool->detach_completion);

	del_timer_sync(&pool->idle_timer);
	del_timer_sync(&pool->mayday_timer);

	call_rcu(&pool->rcu, rcu_free_pool);
}

/* The shared unbound pool for attrs, made if there is none.  Under
 * wq_pool_mutex. */
static struct worker_pool *get_unbound_pool(const struct workqueue_attrs *attrs)
{
	u32 hash = wqattrs_hash(attrs);
	struct hlist_head *bucket = &unbound_pool_hash[unbound_hash_bucket(hash)];
	struct worker_pool *pool;
	int node, target_node = NUMA_NO_NODE;

	hlist_for_each_entry(pool, bucket, hash_node) {
		if (wqattrs_equal(pool->attrs, attrs)) {
			pool->refcnt++;
			return pool;
		}
	}

	/* The first node whose CPUs hold the whole mask. */
	if (wq_numa_enabled) {
		for_each_node(node) {
			if (cpumask_subset(attrs->cpumask, wq_numa_possible_cpumask[node])) {
				target_node = node;
				break;
			}
		}
	}

	pool = (struct worker_pool *)kzalloc_node(sizeof(*pool), GFP_KERNEL, target_node);
	if (!pool)
		return nullptr;
	if (init_worker_pool(pool) < 0)
		goto fail;

	copy_workqueue_attrs(pool->attrs, attrs);
	pool->node = target_node;
	pool->attrs->no_numa = false;

	if (worker_pool_assign_id(pool) < 0)
		goto fail;
	if (wq_online && !create_worker(pool))
		goto fail;

	hlist_add_head(&pool->hash_node, bucket);
	return pool;
fail:
	put_unbound_pool(pool);
	return nullptr;
}

static void rcu_free_pwq(struct rcu_head *rcu)
{
	kmem_cache_free(pwq_cache, container_of(rcu, struct pool_workqueue, rcu));
}

/* Releases an unbound pool_workqueue whose last reference went. */
static void pwq_unbound_release_workfn(struct work_struct *work)
{
	struct pool_workqueue *pwq = container_of(work, struct pool_workqueue, unbound_release_work);
	struct workqueue_struct *wq = pwq->wq;
	struct worker_pool *pool = pwq->pool;
	bool is_last = false;

	/* One never linked holds no reference to wq and must not touch it. */
	if (!list_empty(&pwq->pwqs_node)) {
		if (WARN_ON_ONCE(!(wq->flags & WQ_UNBOUND)))
			return;
		mutex_lock(&wq->mutex);
		list_del_rcu(&pwq->pwqs_node);
		is_last = list_empty(&wq->pwqs);
		mutex_unlock(&wq->mutex);
	}

	mutex_lock(&wq_pool_mutex);
	put_unbound_pool(pool);
	mutex_unlock(&wq_pool_mutex);

	call_rcu(&pwq->rcu, rcu_free_pwq);

	/* The destroyer has dropped its references and left. */
	if (is_last)
		call_rcu(&wq->rcu, rcu_free_wq);
}

/* Under wq->mutex.  A frozen freezable workqueue holds everything back. */
static void pwq_adjust_max_active(struct pool_workqueue *pwq)
{
	struct workqueue_struct *wq = pwq->wq;
	bool freezable = wq->flags & WQ_FREEZABLE;
	unsigned long flags;

	if (!freezable && pwq->max_active == wq->saved_max_active)
		return;

	/* Interrupts saved: this runs during early boot too. */
	raw_spin_lock_irqsave(&pwq->pool->lock, flags);
	if (!freezable || !workqueue_freezing) {
		bool kick = false;

		pwq->max_active = wq->saved_max_active;
		while (!list_empty(&pwq->delayed_works) && pwq->nr_active < pwq->max_active) {
			pwq_activate_first_delayed(pwq);
			kick = true;
		}
		if (kick)
			wake_up_worker(pwq->pool);
	} else {
		pwq->max_active = 0;
	}
	raw_spin_unlock_irqrestore(&pwq->pool->lock, flags);
}

static void init_pwq(struct pool_workqueue *pwq, struct workqueue_struct *wq,
		     struct worker_pool *pool)
{
	BUG_ON((unsigned long)pwq & WORK_STRUCT_FLAG_MASK);

	memset(pwq, 0, sizeof(*pwq));
	pwq->pool = pool;
	pwq->wq = wq;
	pwq->flush_color = -1;
	pwq->refcnt = 1;
	INIT_LIST_HEAD(&pwq->delayed_works);
	INIT_LIST_HEAD(&pwq->pwqs_node);
	INIT_LIST_HEAD(&pwq->mayday_node);
	INIT_WORK(&pwq->unbound_release_work, pwq_unbound_release_workfn);
}

/* Under wq->mutex. */
static void link_pwq(struct pool_workqueue *pwq)
{
	struct workqueue_struct *wq = pwq->wq;

	if (!list_empty(&pwq->pwqs_node))
		return;
	pwq->work_color = wq->work_color;
	pwq_adjust_max_active(pwq);
	list_add_rcu(&pwq->pwqs_node, &wq->pwqs);
}

/* Under wq_pool_mutex. */
static struct pool_workqueue *alloc_unbound_pwq(struct workqueue_struct *wq,
						const struct workqueue_attrs *attrs)
{
	struct worker_pool *pool;
	struct pool_workqueue *pwq;

	pool = get_unbound_pool(attrs);
	if (!pool)
		return nullptr;

	pwq = (struct pool_workqueue *)kmem_cache_alloc_node(pwq_cache, GFP_KERNEL, pool->node);
	if (!pwq) {
		put_unbound_pool(pool);
		return nullptr;
	}
	init_pwq(pwq, wq, pool);
	return pwq;
}

/* The mask a node's pool_workqueue uses; true when it differs from
 * attrs' whole mask.  Built on the node's possible CPUs, so that it stays
 * valid while the node's CPUs come and go. */
static bool wq_calc_node_cpumask(const struct workqueue_attrs *attrs, int node,
				 int cpu_going_down, struct cpumask *cpumask)
{
	if (!wq_numa_enabled || attrs->no_numa)
		goto use_dfl;

	cpumask_and(cpumask, cpumask_of_node(node), attrs->cpumask);
	if (cpu_going_down >= 0)
		cpumask_clear_cpu(cpu_going_down, cpumask);
	if (cpumask_empty(cpumask))
		goto use_dfl;

	cpumask_and(cpumask, attrs->cpumask, wq_numa_possible_cpumask[node]);
	if (cpumask_empty(cpumask)) {
		pr_warn_once("WARNING: workqueue cpumask: online intersect > "
			     "possible intersect\n");
		return false;
	}
	return !cpumask_equal(cpumask, attrs->cpumask);

use_dfl:
	cpumask_copy(cpumask, attrs->cpumask);
	return false;
}

/* Under wq->mutex; the old one is returned. */
static struct pool_workqueue *numa_pwq_tbl_install(struct workqueue_struct *wq, int node,
						   struct pool_workqueue *pwq)
{
	struct pool_workqueue *old_pwq;

	link_pwq(pwq);
	old_pwq = wq->numa_pwq_tbl[node];
	rcu_assign_pointer(wq->numa_pwq_tbl[node], pwq);
	return old_pwq;
}

struct apply_wqattrs_ctx {
	struct workqueue_struct *wq;
	struct workqueue_attrs *attrs;	/* what unbound_attrs becomes */
	struct list_head list;
	struct pool_workqueue *dfl_pwq;
	struct pool_workqueue *pwq_tbl[];
};

/* Drops the pool_workqueues left in the context: the old ones after a
 * commit, the new ones after a failed prepare. */
static void apply_wqattrs_cleanup(struct apply_wqattrs_ctx *ctx)
{
	int node;

	if (!ctx)
		return;
	for_each_node(node)
		put_pwq_unlocked(ctx->pwq_tbl[node]);
	put_pwq_unlocked(ctx->dfl_pwq);
	free_workqueue_attrs(ctx->attrs);
	kfree(ctx);
}

/* Under wq_pool_mutex. */
static struct apply_wqattrs_ctx *apply_wqattrs_prepare(struct workqueue_struct *wq,
						       const struct workqueue_attrs *attrs)
{
	struct apply_wqattrs_ctx *ctx;
	struct workqueue_attrs *new_attrs, *tmp_attrs;
	int node;

	ctx = (struct apply_wqattrs_ctx *)kzalloc(
		sizeof(*ctx) + nr_node_ids * sizeof(ctx->pwq_tbl[0]), GFP_KERNEL);
	new_attrs = alloc_workqueue_attrs(GFP_KERNEL);
	tmp_attrs = alloc_workqueue_attrs(GFP_KERNEL);
	if (!ctx || !new_attrs || !tmp_attrs)
		goto out_free;

	/* The pools use only CPUs allowed for unbound work; with none of
	 * those asked for, all of them. */
	copy_workqueue_attrs(new_attrs, attrs);
	cpumask_and(new_attrs->cpumask, new_attrs->cpumask, wq_unbound_cpumask);
	if (unlikely(cpumask_empty(new_attrs->cpumask)))
		cpumask_copy(new_attrs->cpumask, wq_unbound_cpumask);
	copy_workqueue_attrs(tmp_attrs, new_attrs);

	/* Always made, even when no node uses it: CPU hot-plug falls back
	 * to it. */
	ctx->dfl_pwq = alloc_unbound_pwq(wq, new_attrs);
	if (!ctx->dfl_pwq)
		goto out_free;

	for_each_node(node) {
		if (wq_calc_node_cpumask(new_attrs, node, -1, tmp_attrs->cpumask)) {
			ctx->pwq_tbl[node] = alloc_unbound_pwq(wq, tmp_attrs);
			if (!ctx->pwq_tbl[node])
				goto out_free;
		} else {
			ctx->dfl_pwq->refcnt++;
			ctx->pwq_tbl[node] = ctx->dfl_pwq;
		}
	}

	/* What was asked, within the possible CPUs, is what is recorded. */
	copy_workqueue_attrs(new_attrs, attrs);
	cpumask_and(new_attrs->cpumask, new_attrs->cpumask, cpu_possible_mask);
	ctx->attrs = new_attrs;
	ctx->wq = wq;
	free_workqueue_attrs(tmp_attrs);
	return ctx;

out_free:
	free_workqueue_attrs(tmp_attrs);
	free_workqueue_attrs(new_attrs);
	apply_wqattrs_cleanup(ctx);
	return nullptr;
}

static void apply_wqattrs_commit(struct apply_wqattrs_ctx *ctx)
{
	int node;

	mutex_lock(&ctx->wq->mutex);
	copy_workqueue_attrs(ctx->wq->unbound_attrs, ctx->attrs);
	for_each_node(node)
		ctx->pwq_tbl[node] = numa_pwq_tbl_install(ctx->wq, node, ctx->pwq_tbl[node]);
	link_pwq(ctx->dfl_pwq);
	struct pool_workqueue *old_dfl = ctx->wq->dfl_pwq;
	ctx->wq->dfl_pwq = ctx->dfl_pwq;
	ctx->dfl_pwq = old_dfl;
	mutex_unlock(&ctx->wq->mutex);
}

/* The CPU hot-plug read lock and wq_pool_mutex held.  0, -EINVAL or
 * -ENOMEM (the old configuration stays). */
extern "C" int apply_workqueue_attrs_locked(struct workqueue_struct *wq,
					    const struct workqueue_attrs *attrs)
{
	struct apply_wqattrs_ctx *ctx;

	if (WARN_ON(!(wq->flags & WQ_UNBOUND)))
		return -EINVAL;

	/* Several pool_workqueues would break an ordering. */
	if (!list_empty(&wq->pwqs)) {
		if (WARN_ON(wq->flags & __WQ_ORDERED_EXPLICIT))
			return -EINVAL;
		wq->flags &= ~__WQ_ORDERED;
	}

	ctx = apply_wqattrs_prepare(wq, attrs);
	if (!ctx)
		return -ENOMEM;
	apply_wqattrs_commit(ctx);
	apply_wqattrs_cleanup(ctx);
	return 0;
}

extern "C" int apply_workqueue_attrs(struct workqueue_struct *wq,
				     const struct workqueue_attrs *attrs)
{
	int ret;

	cpus_read_lock();
	mutex_lock(&wq_pool_mutex);
	ret = apply_workqueue_attrs_locked(wq, attrs);
	mutex_unlock(&wq_pool_mutex);
	cpus_read_unlock();
	return ret;
}
EXPORT_SYMBOL_GPL(apply_workqueue_attrs);

/* Re-derives the pool_workqueue of cpu's node after cpu came or went.
 * Under wq_pool_mutex. */
static void wq_update_unbound_numa(struct workqueue_struct *wq, int cpu, bool online)
{
	int node = cpu_to_node(cpu);
	int cpu_off = online ? -1 : cpu;
	struct pool_workqueue *old_pwq = nullptr, *pwq;
	struct workqueue_attrs *target_attrs;
	struct cpumask *cpumask;

	if (!wq_numa_enabled || !(wq->flags & WQ_UNBOUND) || wq->unbound_attrs->no_numa)
		return;

	target_attrs = wq_update_unbound_numa_attrs_buf;
	cpumask = target_attrs->cpumask;

	copy_workqueue_attrs(target_attrs, wq->unbound_attrs);
	pwq = unbound_pwq_by_node(wq, node);

	if (wq_calc_node_cpumask(wq->dfl_pwq->pool->attrs, node, cpu_off, cpumask)) {
		if (cpumask_equal(cpumask, pwq->pool->attrs->cpumask))
			return;
	} else {
		goto use_dfl_pwq;
	}

	pwq = alloc_unbound_pwq(wq, target_attrs);
	if (!pwq) {
		pr_warn("workqueue: allocation failed while updating NUMA affinity of \"%s\"\n",
			wq->name);
		goto use_dfl_pwq;
	}

	mutex_lock(&wq->mutex);
	old_pwq = numa_pwq_tbl_install(wq, node, pwq);
	goto out_unlock;

use_dfl_pwq:
	mutex_lock(&wq->mutex);
	raw_spin_lock_irq(&wq->dfl_pwq->pool->lock);
	get_pwq(wq->dfl_pwq);
	raw_spin_unlock_irq(&wq->dfl_pwq->pool->lock);
	old_pwq = numa_pwq_tbl_install(wq, node, wq->dfl_pwq);
out_unlock:
	mutex_unlock(&wq->mutex);
	put_pwq_unlocked(old_pwq);
}

static int alloc_and_link_pwqs(struct workqueue_struct *wq)
{
	bool highpri = wq->flags & WQ_HIGHPRI;
	int cpu, ret;

	if (!(wq->flags & WQ_UNBOUND)) {
		wq->cpu_pwqs = alloc_percpu(struct pool_workqueue);
		if (!wq->cpu_pwqs)
			return -ENOMEM;

		for_each_possible_cpu(cpu) {
			struct pool_workqueue *pwq = per_cpu_ptr(wq->cpu_pwqs, cpu);
			struct worker_pool *cpu_pools = per_cpu(cpu_worker_pools, cpu);

			init_pwq(pwq, wq, &cpu_pools[highpri]);
			mutex_lock(&wq->mutex);
			link_pwq(pwq);
			mutex_unlock(&wq->mutex);
		}
		return 0;
	}

	cpus_read_lock();
	mutex_lock(&wq_pool_mutex);
	if (wq->flags & __WQ_ORDERED) {
		ret = apply_workqueue_attrs_locked(wq, ordered_wq_attrs[highpri]);
		/* The default pool_workqueue alone keeps the order. */
		WARN(!ret && (wq->pwqs.next != &wq->dfl_pwq->pwqs_node ||
			      wq->pwqs.prev != &wq->dfl_pwq->pwqs_node),
		     "ordering guarantee broken for workqueue %s\n", wq->name);
	} else {
		ret = apply_workqueue_attrs_locked(wq, unbound_std_wq_attrs[highpri]);
	}
	mutex_unlock(&wq_pool_mutex);
	cpus_read_unlock();
	return ret;
}

static int wq_clamp_max_active(int max_active, unsigned int flags, const char *name)
{
	int lim = flags & WQ_UNBOUND ? WQ_UNBOUND_MAX_ACTIVE : WQ_MAX_ACTIVE;

	if (max_active < 1 || max_active > lim)
		pr_warn("workqueue: max_active %d requested for %s is out of range, clamping between %d and %d\n",
			max_active, name, 1, lim);
	return clamp<int>(max_active, 1, lim);
}

static int init_rescuer(struct workqueue_struct *wq)
{
	struct worker *rescuer;
	struct task_struct *task;

	if (!(wq->flags & WQ_MEM_RECLAIM))
		return 0;

	rescuer = alloc_worker(NUMA_NO_NODE);
	if (!rescuer)
		return -ENOMEM;

	rescuer->rescue_wq = wq;
	task = kthread_create(rescuer_thread, rescuer, "%s", wq->name);
	if (IS_ERR(task)) {
		kfree(rescuer);
		return PTR_ERR(task);
	}
	rescuer->task = task;
	wq->rescuer = rescuer;
	kthread_bind_mask(task, cpu_possible_mask);
	wake_up_process(task);
	return 0;
}

extern "C" struct workqueue_struct *__alloc_workqueue_key(const char *fmt, unsigned int flags,
							  int max_active,
							  struct lock_class_key *key,
							  const char *lock_name, ...)
{
	size_t tbl_size = 0;
	va_list args;
	struct workqueue_struct *wq;
	struct pool_workqueue *pwq;

	/* An unbound workqueue of one active item is ordered; this comes
	 * before the power-efficient switch, which does not order. */
	if ((flags & WQ_UNBOUND) && max_active == 1)
		flags |= __WQ_ORDERED;
	if ((flags & WQ_POWER_EFFICIENT) && wq_power_efficient)
		flags |= WQ_UNBOUND;

	if (flags & WQ_UNBOUND)
		tbl_size = nr_node_ids * sizeof(wq->numa_pwq_tbl[0]);

	wq = (struct workqueue_struct *)kzalloc(sizeof(*wq) + tbl_size, GFP_KERNEL);
	if (!wq)
		return nullptr;

	if (flags & WQ_UNBOUND) {
		wq->unbound_attrs = alloc_workqueue_attrs(GFP_KERNEL);
		if (!wq->unbound_attrs)
			goto err_free_wq;
	}

	va_start(args, lock_name);
	vsnprintf(wq->name, sizeof(wq->name), fmt, args);
	va_end(args);

	max_active = max_active ?: WQ_DFL_ACTIVE;
	max_active = wq_clamp_max_active(max_active, flags, wq->name);

	wq->flags = flags;
	wq->saved_max_active = max_active;
	mutex_init(&wq->mutex);
	atomic_set(&wq->nr_pwqs_to_flush, 0);
	INIT_LIST_HEAD(&wq->pwqs);
	INIT_LIST_HEAD(&wq->flusher_queue);
	INIT_LIST_HEAD(&wq->flusher_overflow);
	INIT_LIST_HEAD(&wq->maydays);
	INIT_LIST_HEAD(&wq->list);

	if (alloc_and_link_pwqs(wq) < 0)
		goto err_free_wq;

	if (wq_online && init_rescuer(wq) < 0)
		goto err_destroy;

	if ((wq->flags & WQ_SYSFS) && workqueue_sysfs_register(wq))
		goto err_destroy;

	/* Under wq_pool_mutex, so that one created while freezing starts
	 * frozen. */
	mutex_lock(&wq_pool_mutex);
	mutex_lock(&wq->mutex);
	for_each_pwq(pwq, wq)
		pwq_adjust_max_active(pwq);
	mutex_unlock(&wq->mutex);
	list_add_tail_rcu(&wq->list, &workqueues);
	mutex_unlock(&wq_pool_mutex);
	return wq;

err_free_wq:
	if (!(flags & WQ_UNBOUND))
		free_percpu(wq->cpu_pwqs);
	free_workqueue_attrs(wq->unbound_attrs);
	kfree(wq);
	return nullptr;
err_destroy:
	destroy_workqueue(wq);
	return nullptr;
}
EXPORT_SYMBOL_GPL(__alloc_workqueue_key);

static void rcu_free_wq(struct rcu_head *rcu)
{
	struct workqueue_struct *wq = container_of(rcu, struct workqueue_struct, rcu);

	if (!(wq->flags & WQ_UNBOUND))
		free_percpu(wq->cpu_pwqs);
	else
		free_workqueue_attrs(wq->unbound_attrs);
	kfree(wq->rescuer);
	kfree(wq);
}

/* Temporary: the workqueue's sysfs device comes with the device model;
 * there is nothing to remove yet. */
static void workqueue_sysfs_unregister(struct workqueue_struct *wq)
{
}

extern "C" void destroy_workqueue(struct workqueue_struct *wq)
{
	struct pool_workqueue *pwq;
	int node;

	/* First, so that a failed check below leaves no name conflict. */
	workqueue_sysfs_unregister(wq);

	drain_workqueue(wq);

	if (wq->rescuer) {
		struct worker *rescuer = wq->rescuer;

		/* No new calls for help; the rescuer answers the pending
		 * ones before it stops. */
		raw_spin_lock_irq(&wq_mayday_lock);
		wq->rescuer = nullptr;
		raw_spin_unlock_irq(&wq_mayday_lock);

		kthread_stop(rescuer->task);
		kfree(rescuer);
	}

	/* Still in use: report it and leak it rather than free it under its
	 * users. */
	mutex_lock(&wq->mutex);
	for_each_pwq(pwq, wq) {
		bool busy = false;

		for (int i = 0; i < WORK_NR_COLORS; i++)
			if (WARN_ON(pwq->nr_in_flight[i]))
				busy = true;
		if (busy || WARN_ON(pwq != wq->dfl_pwq && pwq->refcnt > 1) ||
		    WARN_ON(pwq->nr_active) || WARN_ON(!list_empty(&pwq->delayed_works))) {
			mutex_unlock(&wq->mutex);
			show_workqueue_state();
			return;
		}
	}
	mutex_unlock(&wq->mutex);

	mutex_lock(&wq_pool_mutex);
	list_del_rcu(&wq->list);
	mutex_unlock(&wq_pool_mutex);

	if (!(wq->flags & WQ_UNBOUND)) {
		/* Per-CPU pool_workqueues keep their base reference. */
		call_rcu(&wq->rcu, rcu_free_wq);
	} else {
		/* Freed with its last pool_workqueue. */
		for_each_node(node) {
			pwq = wq->numa_pwq_tbl[node];
			WRITE_ONCE(wq->numa_pwq_tbl[node], (struct pool_workqueue *)nullptr);
			put_pwq_unlocked(pwq);
		}
		pwq = wq->dfl_pwq;
		wq->dfl_pwq = nullptr;
		put_pwq_unlocked(pwq);
	}
}
EXPORT_SYMBOL_GPL(destroy_workqueue);

extern "C" void workqueue_set_max_active(struct workqueue_struct *wq, int max_active)
{
	struct pool_workqueue *pwq;

	if (WARN_ON(wq->flags & __WQ_ORDERED_EXPLICIT))
		return;

	max_active = wq_clamp_max_active(max_active, wq->flags, wq->name);

	mutex_lock(&wq->mutex);
	wq->flags &= ~__WQ_ORDERED;
	wq->saved_max_active = max_active;
	for_each_pwq(pwq, wq)
		pwq_adjust_max_active(pwq);
	mutex_unlock(&wq->mutex);
}
EXPORT_SYMBOL_GPL(workqueue_set_max_active);

/* Temporary: registration on the "workqueue" bus comes with the device
 * model and sysfs; until then a workqueue asking for it gets no
 * directory. */
extern "C" int workqueue_sysfs_register(struct workqueue_struct *wq)
{
	/* Its attributes and max_active may not be changed. */
	if (WARN_ON(wq->flags & __WQ_ORDERED_EXPLICIT))
		return -EINVAL;
	return 0;
}

/* --- Freezing --- */

extern "C" void freeze_workqueues_begin(void)
{
	struct workqueue_struct *wq;
	struct pool_workqueue *pwq;

	mutex_lock(&wq_pool_mutex);
	WARN_ON_ONCE(workqueue_freezing);
	workqueue_freezing = true;

	list_for_each_entry(wq, &workqueues, list) {
		mutex_lock(&wq->mutex);
		for_each_pwq(pwq, wq)
			pwq_adjust_max_active(pwq);
		mutex_unlock(&wq->mutex);
	}
	mutex_unlock(&wq_pool_mutex);
}

/* Whether a freezable workqueue still has an active item. */
extern "C" bool freeze_workqueues_busy(void)
{
	bool busy = false;
	struct workqueue_struct *wq;
	struct pool_workqueue *pwq;

	mutex_lock(&wq_pool_mutex);
	WARN_ON_ONCE(!workqueue_freezing);

	list_for_each_entry(wq, &workqueues, list) {
		if (!(wq->flags & WQ_FREEZABLE))
			continue;
		/* nr_active only falls while frozen: no pool lock needed. */
		rcu_read_lock();
		for_each_pwq(pwq, wq) {
			int nr_active = READ_ONCE(pwq->nr_active);

			WARN_ON_ONCE(nr_active < 0);
			if (nr_active) {
				busy = true;
				rcu_read_unlock();
				goto out_unlock;
			}
		}
		rcu_read_unlock();
	}
out_unlock:
	mutex_unlock(&wq_pool_mutex);
	return busy;
}

extern "C" void thaw_workqueues(void)
{
	struct workqueue_struct *wq;
	struct pool_workqueue *pwq;

	mutex_lock(&wq_pool_mutex);
	if (!workqueue_freezing)
		goto out_unlock;

	workqueue_freezing = false;
	/* Restores max_active and lets the held-back items go. */
	list_for_each_entry(wq, &workqueues, list) {
		mutex_lock(&wq->mutex);
		for_each_pwq(pwq, wq)
			pwq_adjust_max_active(pwq);
		mutex_unlock(&wq->mutex);
	}
out_unlock:
	mutex_unlock(&wq_pool_mutex);
}

/* --- State dump --- */

static void pr_cont_pool_info(struct worker_pool *pool)
{
	pr_cont(" cpus=%*pbl", (int)nr_cpumask_bits, cpumask_bits(pool->attrs->cpumask));
	if (pool->node != NUMA_NO_NODE)
		pr_cont(" node=%d", pool->node);
	pr_cont(" flags=0x%x nice=%d", pool->flags, pool->attrs->nice);
}

static void pr_cont_work(bool comma, struct work_struct *work)
{
	if (work->func == wq_barrier_func) {
		struct wq_barrier *barr = container_of(work, struct wq_barrier, work);

		pr_cont("%s BAR(%d)", comma ? "," : "", task_pid_nr(barr->task));
	} else {
		pr_cont("%s %pf", comma ? "," : "", work->func);
	}
}

/* Under the pool lock. */
static void show_pwq(struct pool_workqueue *pwq)
{
	struct worker_pool *pool = pwq->pool;
	struct work_struct *work;
	struct worker *worker;
	bool has_in_flight = false, has_pending = false;

	pr_info("  pwq %d:", pool->id);
	pr_cont_pool_info(pool);
	pr_cont(" active=%d/%d refcnt=%d%s\n", pwq->nr_active, pwq->max_active, pwq->refcnt,
		!list_empty(&pwq->mayday_node) ? " MAYDAY" : "");

	for (struct hlist_head &head : pool->busy_hash) {
		hlist_for_each_entry(worker, &head, hentry) {
			if (worker->current_pwq == pwq) {
				has_in_flight = true;
				break;
			}
		}
		if (has_in_flight)
			break;
	}
	if (has_in_flight) {
		bool comma = false;

		pr_info("    in-flight:");
		for (struct hlist_head &head : pool->busy_hash) {
			hlist_for_each_entry(worker, &head, hentry) {
				if (worker->current_pwq != pwq)
					continue;
				pr_cont("%s %d%s:%pf", comma ? "," : "", task_pid_nr(worker->task),
					worker == pwq->wq->rescuer ? "(RESCUER)" : "",
					worker->current_func);
				list_for_each_entry(work, &worker->scheduled, entry)
					pr_cont_work(false, work);
				comma = true;
			}
		}
		pr_cont("\n");
	}

	list_for_each_entry(work, &pool->worklist, entry) {
		if (get_work_pwq(work) == pwq) {
			has_pending = true;
			break;
		}
	}
	if (has_pending) {
		bool comma = false;

		pr_info("    pending:");
		list_for_each_entry(work, &pool->worklist, entry) {
			if (get_work_pwq(work) != pwq)
				continue;
			pr_cont_work(comma, work);
			comma = !(*work_data_bits(work) & WORK_STRUCT_LINKED);
		}
		pr_cont("\n");
	}

	if (!list_empty(&pwq->delayed_works)) {
		bool comma = false;

		pr_info("    delayed:");
		list_for_each_entry(work, &pwq->delayed_works, entry) {
			pr_cont_work(comma, work);
			comma = !(*work_data_bits(work) & WORK_STRUCT_LINKED);
		}
		pr_cont("\n");
	}
}

/* Every workqueue with active or held-back work and every pool with busy
 * workers.  Takes one pool lock at a time and no mutex. */
extern "C" void show_workqueue_state(void)
{
	struct workqueue_struct *wq;
	struct worker_pool *pool;
	unsigned long flags;
	int pi;

	rcu_read_lock();

	pr_info("Showing busy workqueues and worker pools:\n");

	list_for_each_entry_rcu(wq, &workqueues, list) {
		struct pool_workqueue *pwq;
		bool idle = true;

		for_each_pwq(pwq, wq) {
			if (pwq->nr_active || !list_empty(&pwq->delayed_works)) {
				idle = false;
				break;
			}
		}
		if (idle)
			continue;

		pr_info("workqueue %s: flags=0x%x\n", wq->name, wq->flags);

		for_each_pwq(pwq, wq) {
			raw_spin_lock_irqsave(&pwq->pool->lock, flags);
			if (pwq->nr_active || !list_empty(&pwq->delayed_works))
				show_pwq(pwq);
			raw_spin_unlock_irqrestore(&pwq->pool->lock, flags);
			touch_nmi_watchdog();
		}
	}

	for (pi = 0; (pool = (struct worker_pool *)idr_get_next(&worker_pool_idr, &pi)); pi++) {
		struct worker *worker;
		bool first = true;

		raw_spin_lock_irqsave(&pool->lock, flags);
		if (pool->nr_workers == pool->nr_idle)
			goto next_pool;

		pr_info("pool %d:", pool->id);
		pr_cont_pool_info(pool);
		pr_cont(" hung=%us workers=%d",
			jiffies_to_msecs(jiffies - pool->watchdog_ts) / 1000, pool->nr_workers);
		if (pool->manager)
			pr_cont(" manager: %d", task_pid_nr(pool->manager->task));
		list_for_each_entry(worker, &pool->idle_list, entry) {
			pr_cont(" %s%d", first ? "idle: " : "", task_pid_nr(worker->task));
			first = false;
		}
		pr_cont("\n");
	next_pool:
		raw_spin_unlock_irqrestore(&pool->lock, flags);
		touch_nmi_watchdog();
	}

	rcu_read_unlock();
}

/* For task dumps: the workqueue and function a worker runs or ran last.
 * The task may be in any state, so every value is copied with a read
 * that tolerates faults. */
extern "C" void print_worker_info(const char *log_lvl, struct task_struct *task)
{
	work_func_t *fn = nullptr;
	char name[WQ_NAME_LEN] = {};
	char desc[WORKER_DESC_LEN] = {};
	struct pool_workqueue *pwq = nullptr;
	struct workqueue_struct *wq = nullptr;
	struct worker *worker;
	work_func_t func = nullptr;

	if (!(task->flags & PF_WQ_WORKER))
		return;

	worker = (struct worker *)kthread_probe_data(task);
	if (!worker)
		return;

	fn = &worker->current_func;
	(void)probe_kernel_read(&func, fn, sizeof(func));
	(void)probe_kernel_read(&pwq, &worker->current_pwq, sizeof(pwq));
	if (pwq)
		(void)probe_kernel_read(&wq, &pwq->wq, sizeof(wq));
	if (wq)
		(void)probe_kernel_read(name, wq->name, sizeof(name) - 1);
	(void)probe_kernel_read(desc, worker->desc, sizeof(desc) - 1);

	if (func || name[0] || desc[0]) {
		printk("%sWorkqueue: %s %pf", log_lvl, name, func);
		if (strcmp(name, desc))
			pr_cont(" (%s)", desc);
		pr_cont("\n");
	}
}

/* --- CPU hot-plug --- */

/* A CPU goes down: its pools' workers run anywhere, unmanaged. */
static void unbind_workers(int cpu)
{
	struct worker_pool *pool;
	struct worker *worker;

	for_each_cpu_worker_pool(pool, cpu) {
		mutex_lock(&wq_pool_attach_mutex);
		raw_spin_lock_irq(&pool->lock);
		list_for_each_entry(worker, &pool->workers, node)
			worker->flags |= WORKER_UNBOUND;
		pool->flags |= POOL_DISASSOCIATED;
		raw_spin_unlock_irq(&pool->lock);
		mutex_unlock(&wq_pool_attach_mutex);

		/* One switch, so that the scheduler's hooks see the new
		 * flags from now on. */
		schedule();

		/* Not concurrency managed any more: every item can start. */
		atomic_set(&pool->nr_running, 0);

		raw_spin_lock_irq(&pool->lock);
		wake_up_worker(pool);
		raw_spin_unlock_irq(&pool->lock);
	}
}

static void rebind_workers(struct worker_pool *pool)
{
	struct worker *worker;

	list_for_each_entry(worker, &pool->workers, node)
		WARN_ON_ONCE(set_cpus_allowed_ptr(worker->task, pool->attrs->cpumask) < 0);

	raw_spin_lock_irq(&pool->lock);
	pool->flags &= ~POOL_DISASSOCIATED;

	list_for_each_entry(worker, &pool->workers, node) {
		unsigned int worker_flags = worker->flags;

		/* An idle worker rebinds itself as it runs. */
		if (worker_flags & WORKER_IDLE)
			wake_up_process(worker->task);

		/* UNBOUND becomes REBOUND in one store: the worker rejoins
		 * concurrency management when it next takes items. */
		WARN_ON_ONCE(!(worker_flags & WORKER_UNBOUND));
		worker_flags |= WORKER_REBOUND;
		worker_flags &= ~WORKER_UNBOUND;
		WRITE_ONCE(worker->flags, worker_flags);
	}
	raw_spin_unlock_irq(&pool->lock);
}

static void restore_unbound_workers_cpumask(struct worker_pool *pool, int cpu)
{
	static cpumask_t cpumask;
	struct worker *worker;

	if (!cpumask_test_cpu(cpu, pool->attrs->cpumask))
		return;
	cpumask_and(&cpumask, pool->attrs->cpumask, cpu_online_mask);
	list_for_each_entry(worker, &pool->workers, node)
		WARN_ON_ONCE(set_cpus_allowed_ptr(worker->task, &cpumask) < 0);
}

extern "C" int workqueue_prepare_cpu(unsigned int cpu)
{
	struct worker_pool *pool;

	for_each_cpu_worker_pool(pool, cpu) {
		if (pool->nr_workers)
			continue;
		if (!create_worker(pool))
			return -ENOMEM;
	}
	return 0;
}

extern "C" int workqueue_online_cpu(unsigned int cpu)
{
	struct worker_pool *pool;
	struct workqueue_struct *wq;
	int pi;

	mutex_lock(&wq_pool_mutex);

	for (pi = 0; (pool = (struct worker_pool *)idr_get_next(&worker_pool_idr, &pi)); pi++) {
		mutex_lock(&wq_pool_attach_mutex);
		if (pool->cpu == (int)cpu)
			rebind_workers(pool);
		else if (pool->cpu < 0)
			restore_unbound_workers_cpumask(pool, cpu);
		mutex_unlock(&wq_pool_attach_mutex);
	}

	list_for_each_entry(wq, &workqueues, list)
		wq_update_unbound_numa(wq, cpu, true);

	mutex_unlock(&wq_pool_mutex);
	return 0;
}

extern "C" int workqueue_offline_cpu(unsigned int cpu)
{
	struct workqueue_struct *wq;

	if (WARN_ON((int)cpu != smp_processor_id()))
		return -1;

	unbind_workers(cpu);

	mutex_lock(&wq_pool_mutex);
	list_for_each_entry(wq, &workqueues, list)
		wq_update_unbound_numa(wq, cpu, false);
	mutex_unlock(&wq_pool_mutex);
	return 0;
}

/* Re-applies every unbound, unordered workqueue's attributes within the
 * new mask; all or nothing. */
static int workqueue_apply_unbound_cpumask(void)
{
	LIST_HEAD(ctxs);
	int ret = 0;
	struct workqueue_struct *wq;
	struct apply_wqattrs_ctx *ctx, *n;

	list_for_each_entry(wq, &workqueues, list) {
		if (!(wq->flags & WQ_UNBOUND) || (wq->flags & __WQ_ORDERED))
			continue;
		ctx = apply_wqattrs_prepare(wq, wq->unbound_attrs);
		if (!ctx) {
			ret = -ENOMEM;
			break;
		}
		list_add_tail(&ctx->list, &ctxs);
	}

	list_for_each_entry_safe(ctx, n, &ctxs, list) {
		if (!ret)
			apply_wqattrs_commit(ctx);
		apply_wqattrs_cleanup(ctx);
	}
	return ret;
}

extern "C" int workqueue_set_unbound_cpumask(cpumask_var_t cpumask)
{
	cpumask_var_t saved_cpumask;
	int ret = -EINVAL;

	cpumask_and(cpumask, cpumask, cpu_possible_mask);
	if (cpumask_empty(cpumask))
		return ret;

	cpus_read_lock();
	mutex_lock(&wq_pool_mutex);

	ret = 0;
	if (cpumask_equal(cpumask, wq_unbound_cpumask))
		goto out_unlock;

	cpumask_copy(saved_cpumask, wq_unbound_cpumask);
	cpumask_copy(wq_unbound_cpumask, cpumask);
	ret = workqueue_apply_unbound_cpumask();
	if (ret < 0)
		cpumask_copy(wq_unbound_cpumask, saved_cpumask);
out_unlock:
	mutex_unlock(&wq_pool_mutex);
	cpus_read_unlock();
	return ret;
}

/* --- Start-up --- */

static void __init wq_numa_init(void)
{
	cpumask_var_t *tbl;
	int node, cpu;

	if (num_possible_nodes() <= 1)
		return;

	if (wq_disable_numa) {
		pr_info("workqueue: NUMA affinity support disabled\n");
		return;
	}

	wq_update_unbound_numa_attrs_buf = alloc_workqueue_attrs(GFP_KERNEL);
	BUG_ON(!wq_update_unbound_numa_attrs_buf);

	tbl = (cpumask_var_t *)kcalloc(nr_node_ids, sizeof(tbl[0]), GFP_KERNEL);
	BUG_ON(!tbl);
	for_each_node(node)
		cpumask_clear(tbl[node]);

	for_each_possible_cpu(cpu) {
		node = cpu_to_node(cpu);
		if (WARN_ON(node == NUMA_NO_NODE)) {
			pr_warn("workqueue: NUMA node mapping not available for cpu%d, disabling NUMA support\n",
				cpu);
			return;
		}
		cpumask_set_cpu(cpu, tbl[node]);
	}

	wq_numa_possible_cpumask = tbl;
	wq_numa_enabled = true;
}

/* First stage: items may be queued from here on; no worker runs yet. */
extern "C" int __init workqueue_init_early(void)
{
	static const int std_nice[NR_STD_WORKER_POOLS] = { 0, HIGHPRI_NICE_LEVEL };
	int i, cpu;

	cpumask_copy(wq_unbound_cpumask,
		     housekeeping_cpumask((enum hk_flags)(HK_FLAG_DOMAIN | HK_FLAG_WQ)));

	pwq_cache = kmem_cache_create("pool_workqueue", sizeof(struct pool_workqueue),
				      __alignof__(struct pool_workqueue), SLAB_PANIC, nullptr);

	for_each_possible_cpu(cpu) {
		struct worker_pool *pool;

		i = 0;
		for_each_cpu_worker_pool(pool, cpu) {
			BUG_ON(init_worker_pool(pool));
			pool->cpu = cpu;
			cpumask_clear(pool->attrs->cpumask);
			cpumask_set_cpu(cpu, pool->attrs->cpumask);
			pool->attrs->nice = std_nice[i++];
			pool->node = cpu_to_node(cpu);

			mutex_lock(&wq_pool_mutex);
			BUG_ON(worker_pool_assign_id(pool));
			mutex_unlock(&wq_pool_mutex);
		}
	}

	for (i = 0; i < NR_STD_WORKER_POOLS; i++) {
		struct workqueue_attrs *attrs;

		BUG_ON(!(attrs = alloc_workqueue_attrs(GFP_KERNEL)));
		attrs->nice = std_nice[i];
		unbound_std_wq_attrs[i] = attrs;

		/* Ordered workqueues keep one pool_workqueue for all nodes. */
		BUG_ON(!(attrs = alloc_workqueue_attrs(GFP_KERNEL)));
		attrs->nice = std_nice[i];
		attrs->no_numa = true;
		ordered_wq_attrs[i] = attrs;
	}

	system_wq = alloc_workqueue("events", 0, 0);
	system_highpri_wq = alloc_workqueue("events_highpri", WQ_HIGHPRI, 0);
	system_long_wq = alloc_workqueue("events_long", 0, 0);
	system_unbound_wq = alloc_workqueue("events_unbound", WQ_UNBOUND, WQ_UNBOUND_MAX_ACTIVE);
	system_freezable_wq = alloc_workqueue("events_freezable", WQ_FREEZABLE, 0);
	system_power_efficient_wq = alloc_workqueue("events_power_efficient", WQ_POWER_EFFICIENT, 0);
	system_freezable_power_efficient_wq =
		alloc_workqueue("events_freezable_power_efficient",
				WQ_FREEZABLE | WQ_POWER_EFFICIENT, 0);
	BUG_ON(!system_wq || !system_highpri_wq || !system_long_wq || !system_unbound_wq ||
	       !system_freezable_wq || !system_power_efficient_wq ||
	       !system_freezable_power_efficient_wq);
	return 0;
}

/* Second stage, once kernel threads can be created: the first workers,
 * and the rescuers of the workqueues made so far. */
extern "C" int __init workqueue_init(void)
{
	struct workqueue_struct *wq;
	struct worker_pool *pool;
	int cpu;

	wq_numa_init();

	mutex_lock(&wq_pool_mutex);

	for_each_possible_cpu(cpu) {
		for_each_cpu_worker_pool(pool, cpu)
			pool->node = cpu_to_node(cpu);
	}

	list_for_each_entry(wq, &workqueues, list) {
		wq_update_unbound_numa(wq, smp_processor_id(), true);
		WARN(init_rescuer(wq), "workqueue: failed to create early rescuer for %s", wq->name);
	}

	mutex_unlock(&wq_pool_mutex);

	for_each_online_cpu(cpu) {
		for_each_cpu_worker_pool(pool, cpu) {
			pool->flags &= ~POOL_DISASSOCIATED;
			BUG_ON(!create_worker(pool));
		}
	}

	for (struct hlist_head &bucket : unbound_pool_hash)
		hlist_for_each_entry(pool, &bucket, hash_node)
			BUG_ON(!create_worker(pool));

	wq_online = true;
	return 0;
}
