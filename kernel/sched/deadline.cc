/* The deadline class: SCHED_DEADLINE tasks, earliest deadline first.
 *
 * Each task is a constant-bandwidth server: it may use its runtime
 * before its absolute deadline, is throttled when the runtime is spent
 * and replenished at its next period.  A blocked task's bandwidth stays
 * in its processor's active utilisation (running_bw) until its zero-lag
 * time.  Admission keeps the bandwidth admitted in a root domain
 * (total_bw) within the domain's limit; the domain's deadline heap
 * (cpudl) steers pushes to the processor whose work is least urgent.
 *
 * Counters, per processor: running_bw (queued, or blocked before their
 * zero-lag time) <= this_bw (every deadline task of the processor).
 *
 * Timers (both hard-interrupt, each holding a task reference while
 * armed): dl_timer replenishes a throttled task at its next period;
 * inactive_timer takes a blocked task's bandwidth out of running_bw at
 * its zero-lag time, and ends the reservation of a task that left the
 * class or died.
 *
 * Locking: every class operation holds the run-queue lock; a root
 * domain's dl_bw lock (raw) nests inside it.  The timers take the task's
 * run-queue lock themselves (task_rq_lock).  Push and pull take a
 * second run-queue lock by dropping their own and taking both in address
 * order, then check again. */
#include <tarel/bug.h>
#include <tarel/errno.h>
#include <tarel/printk.h>
#include <tarel/rcupdate.h>
#include <tarel/sched/task.h>

#include "pelt.h"
#include "sched.h"

static DEFINE_PER_CPU(cpumask_t, local_cpu_mask_dl);
static DEFINE_PER_CPU(struct callback_head, dl_push_head);
static DEFINE_PER_CPU(struct callback_head, dl_pull_head);

static void push_dl_tasks(struct rq *rq);
static void pull_dl_task(struct rq *this_rq);
static void enqueue_task_dl(struct rq *rq, struct task_struct *p, int flags);
static void check_preempt_curr_dl(struct rq *rq, struct task_struct *p, int flags);

static inline struct task_struct *dl_task_of(struct sched_dl_entity *dl_se)
{
	return container_of(dl_se, struct task_struct, dl);
}

static inline struct rq *rq_of_dl_rq(struct dl_rq *dl_rq)
{
	return container_of(dl_rq, struct rq, dl);
}

static inline struct dl_rq *dl_rq_of_se(struct sched_dl_entity *dl_se)
{
	return &task_rq(dl_task_of(dl_se))->dl;
}

static inline bool on_dl_rq(const struct sched_dl_entity *dl_se)
{
	return !RB_EMPTY_NODE(&dl_se->rb_node);
}

/* The frequency governor's workers: not accounted, never throttled. */
static inline bool dl_entity_is_special(const struct sched_dl_entity *dl_se)
{
	return dl_se->flags & SCHED_FLAG_SUGOV;
}

static inline bool dl_is_implicit(const struct sched_dl_entity *dl_se)
{
	return dl_se->dl_deadline == dl_se->dl_period;
}

extern "C" bool dl_entity_preempt(const struct sched_dl_entity *a, const struct sched_dl_entity *b)
{
	return dl_entity_is_special(a) || dl_time_before(a->deadline, b->deadline);
}

/*
 * Root-domain bandwidth.
 */

static inline struct dl_bw *dl_bw_of(int cpu)
{
	return &cpu_rq(cpu)->rd->dl_bw;
}

/* The active processors of cpu's root domain. */
static inline int dl_bw_cpus(int cpu)
{
	struct root_domain *rd = cpu_rq(cpu)->rd;
	int cpus = 0, i;

	for_each_cpu_and(i, &rd->span, cpu_active_mask)
		cpus++;
	return cpus;
}

/* Spreads a change of the admitted bandwidth over the reclaimable
 * bandwidth of the domain's active processors. */
static void __dl_update(struct dl_bw *dl_b, s64 bw)
{
	struct root_domain *rd = container_of(dl_b, struct root_domain, dl_bw);
	int i;

	for_each_cpu_and(i, &rd->span, cpu_active_mask)
		cpu_rq(i)->dl.extra_bw += (u64)bw;
}

static void __dl_sub(struct dl_bw *dl_b, u64 tsk_bw, int cpus)
{
	dl_b->total_bw -= tsk_bw;
	__dl_update(dl_b, (s32)tsk_bw / cpus);
}

static void __dl_add(struct dl_bw *dl_b, u64 tsk_bw, int cpus)
{
	dl_b->total_bw += tsk_bw;
	__dl_update(dl_b, -((s32)tsk_bw / cpus));
}

/*
 * Processor bandwidth counters.
 */

static void __add_running_bw(u64 dl_bw, struct dl_rq *dl_rq)
{
	u64 old = dl_rq->running_bw;

	dl_rq->running_bw += dl_bw;
	WARN_ONCE(dl_rq->running_bw < old, "dl_rq->running_bw < old\n");
	WARN_ONCE(dl_rq->running_bw > dl_rq->this_bw, "dl_rq->running_bw > dl_rq->this_bw\n");
	cpufreq_update_util(rq_of_dl_rq(dl_rq), 0);
}

static void __sub_running_bw(u64 dl_bw, struct dl_rq *dl_rq)
{
	u64 old = dl_rq->running_bw;

	dl_rq->running_bw -= dl_bw;
	if (WARN_ONCE(dl_rq->running_bw > old, "dl_rq->running_bw > old\n"))
		dl_rq->running_bw = 0;
	cpufreq_update_util(rq_of_dl_rq(dl_rq), 0);
}

static void __add_rq_bw(u64 dl_bw, struct dl_rq *dl_rq)
{
	u64 old = dl_rq->this_bw;

	dl_rq->this_bw += dl_bw;
	WARN_ONCE(dl_rq->this_bw < old, "dl_rq->this_bw < old\n");
}

static void __sub_rq_bw(u64 dl_bw, struct dl_rq *dl_rq)
{
	u64 old = dl_rq->this_bw;

	dl_rq->this_bw -= dl_bw;
	if (WARN_ONCE(dl_rq->this_bw > old, "dl_rq->this_bw > old\n"))
		dl_rq->this_bw = 0;
	WARN_ONCE(dl_rq->running_bw > dl_rq->this_bw, "dl_rq->running_bw > dl_rq->this_bw\n");
}

static void add_running_bw(struct sched_dl_entity *dl_se, struct dl_rq *dl_rq)
{
	if (!dl_entity_is_special(dl_se))
		__add_running_bw(dl_se->dl_bw, dl_rq);
}

static void sub_running_bw(struct sched_dl_entity *dl_se, struct dl_rq *dl_rq)
{
	if (!dl_entity_is_special(dl_se))
		__sub_running_bw(dl_se->dl_bw, dl_rq);
}

static void add_rq_bw(struct sched_dl_entity *dl_se, struct dl_rq *dl_rq)
{
	if (!dl_entity_is_special(dl_se))
		__add_rq_bw(dl_se->dl_bw, dl_rq);
}

static void sub_rq_bw(struct sched_dl_entity *dl_se, struct dl_rq *dl_rq)
{
	if (!dl_entity_is_special(dl_se))
		__sub_rq_bw(dl_se->dl_bw, dl_rq);
}

/* Gives p's admitted bandwidth back to its root domain and forgets its
 * parameters: its reservation ended. */
static void dl_release_bandwidth(struct task_struct *p)
{
	int cpu = (int)task_cpu(p);
	struct dl_bw *dl_b = dl_bw_of(cpu);

	raw_spin_lock(&dl_b->lock);
	__dl_sub(dl_b, p->dl.dl_bw, dl_bw_cpus(cpu));
	raw_spin_unlock(&dl_b->lock);
	__dl_clear_params(p);
}

/* Stops p's zero-lag timer; the reference it held goes when it had not
 * run yet (a running callback drops its own). */
static void cancel_inactive_timer(struct task_struct *p)
{
	if (hrtimer_try_to_cancel(&p->dl.inactive_timer) == 1)
		put_task_struct(p);
}

/* New parameters of a task that is not queued: its processor counts the
 * new bandwidth. */
static void dl_change_utilization(struct task_struct *p, u64 new_bw)
{
	struct rq *rq;

	BUG_ON(p->dl.flags & SCHED_FLAG_SUGOV);
	if (task_on_rq_queued(p))
		return;
	rq = task_rq(p);
	if (p->dl.dl_non_contending) {
		sub_running_bw(&p->dl, &rq->dl);
		p->dl.dl_non_contending = 0;
		cancel_inactive_timer(p);
	}
	__sub_rq_bw(p->dl.dl_bw, &rq->dl);
	__add_rq_bw(new_bw, &rq->dl);
}

/* p blocks or leaves the class: its bandwidth stays active until its
 * zero-lag time, or leaves at once when that passed. */
static void task_non_contending(struct task_struct *p)
{
	struct sched_dl_entity *dl_se = &p->dl;
	struct rq *rq = task_rq(p);
	s64 zerolag_time;

	/* A fair task boosted by a deadline donor has nothing counted. */
	if (dl_se->dl_runtime == 0 || dl_entity_is_special(dl_se))
		return;
	WARN_ON(dl_se->dl_non_contending);

	zerolag_time = dl_zerolag_time(dl_se, rq_clock(rq));
	if (zerolag_time < 0 || hrtimer_active(&dl_se->inactive_timer)) {
		if (dl_task(p))
			sub_running_bw(dl_se, &rq->dl);
		if (!dl_task(p) || p->state == TASK_DEAD) {
			if (p->state == TASK_DEAD)
				sub_rq_bw(dl_se, &rq->dl);
			dl_release_bandwidth(p);
		}
		return;
	}
	dl_se->dl_non_contending = 1;
	get_task_struct(p);
	hrtimer_start(&dl_se->inactive_timer, (ktime_t)zerolag_time, HRTIMER_MODE_REL_HARD);
}

/* p is queued: its bandwidth is active again. */
static void task_contending(struct sched_dl_entity *dl_se, int flags)
{
	struct dl_rq *dl_rq = dl_rq_of_se(dl_se);

	if (dl_se->dl_runtime == 0)
		return;
	if (flags & ENQUEUE_MIGRATED)
		add_rq_bw(dl_se, dl_rq);
	if (dl_se->dl_non_contending) {
		/* Its bandwidth never left running_bw; a callback already
		 * running finds the flag clear and leaves it there. */
		dl_se->dl_non_contending = 0;
		cancel_inactive_timer(dl_task_of(dl_se));
	} else {
		add_running_bw(dl_se, dl_rq);
	}
}

/*
 * Overload marking and the pushable tree.
 */

static inline int dl_overloaded(struct rq *rq)
{
	return atomic_read(&rq->rd->dlo_count);
}

static void dl_set_overload(struct rq *rq)
{
	if (!rq->online)
		return;
	cpumask_set_cpu((unsigned int)rq->cpu, &rq->rd->dlo_mask);
	/* The bit is visible before the count (pull_dl_task). */
	smp_wmb();
	atomic_inc(&rq->rd->dlo_count);
}

static void dl_clear_overload(struct rq *rq)
{
	if (!rq->online)
		return;
	atomic_dec(&rq->rd->dlo_count);
	cpumask_clear_cpu((unsigned int)rq->cpu, &rq->rd->dlo_mask);
}

static void update_dl_migration(struct dl_rq *dl_rq)
{
	struct rq *rq = rq_of_dl_rq(dl_rq);

	if (dl_rq->dl_nr_migratory && dl_rq->dl_nr_running > 1) {
		if (!dl_rq->overloaded) {
			dl_set_overload(rq);
			dl_rq->overloaded = 1;
		}
	} else if (dl_rq->overloaded) {
		dl_clear_overload(rq);
		dl_rq->overloaded = 0;
	}
}

static inline bool has_pushable_dl_tasks(struct rq *rq)
{
	return !RB_EMPTY_ROOT(&rq->dl.pushable_dl_tasks_root.rb_root);
}

static void enqueue_pushable_dl_task(struct rq *rq, struct task_struct *p)
{
	struct dl_rq *dl_rq = &rq->dl;
	struct rb_node **link = &dl_rq->pushable_dl_tasks_root.rb_root.rb_node;
	struct rb_node *parent = nullptr;
	bool leftmost = true;

	BUG_ON(!RB_EMPTY_NODE(&p->pushable_dl_tasks));
	while (*link) {
		struct task_struct *entry;

		parent = *link;
		entry = rb_entry(parent, struct task_struct, pushable_dl_tasks);
		if (dl_entity_preempt(&p->dl, &entry->dl)) {
			link = &parent->rb_left;
		} else {
			link = &parent->rb_right;
			leftmost = false;
		}
	}
	if (leftmost)
		dl_rq->earliest_dl.next = p->dl.deadline;
	rb_link_node(&p->pushable_dl_tasks, parent, link);
	rb_insert_color_cached(&p->pushable_dl_tasks, &dl_rq->pushable_dl_tasks_root, leftmost);
}

static void dequeue_pushable_dl_task(struct rq *rq, struct task_struct *p)
{
	struct dl_rq *dl_rq = &rq->dl;

	if (RB_EMPTY_NODE(&p->pushable_dl_tasks))
		return;
	if (dl_rq->pushable_dl_tasks_root.rb_leftmost == &p->pushable_dl_tasks) {
		struct rb_node *next_node = rb_next(&p->pushable_dl_tasks);

		if (next_node)
			dl_rq->earliest_dl.next =
				rb_entry(next_node, struct task_struct, pushable_dl_tasks)->dl.deadline;
	}
	rb_erase_cached(&p->pushable_dl_tasks, &dl_rq->pushable_dl_tasks_root);
	RB_CLEAR_NODE(&p->pushable_dl_tasks);
}

static void deadline_queue_push_tasks(struct rq *rq)
{
	if (!has_pushable_dl_tasks(rq))
		return;
	queue_balance_callback(rq, &per_cpu(dl_push_head, rq->cpu), push_dl_tasks);
}

static void deadline_queue_pull_task(struct rq *rq)
{
	queue_balance_callback(rq, &per_cpu(dl_pull_head, rq->cpu), pull_dl_task);
}

/*
 * Queueing.
 */

extern "C" void init_dl_rq(struct dl_rq *dl_rq)
{
	dl_rq->root = RB_ROOT_CACHED;
	dl_rq->dl_nr_running = 0;
	dl_rq->earliest_dl.curr = 0;
	dl_rq->earliest_dl.next = 0;
	dl_rq->dl_nr_migratory = 0;
	dl_rq->overloaded = 0;
	dl_rq->pushable_dl_tasks_root = RB_ROOT_CACHED;
	dl_rq->running_bw = 0;
	dl_rq->this_bw = 0;
	init_dl_rq_bw_ratio(dl_rq);
}

extern "C" void init_sched_dl_class(void)
{
	int cpu;

	for_each_possible_cpu(cpu)
		cpumask_clear(&per_cpu(local_cpu_mask_dl, cpu));
}

static enum hrtimer_restart dl_task_timer(struct hrtimer *timer);
static enum hrtimer_restart inactive_task_timer(struct hrtimer *timer);

extern "C" void init_dl_task_timer(struct sched_dl_entity *dl_se)
{
	hrtimer_init(&dl_se->dl_timer, CLOCK_MONOTONIC, HRTIMER_MODE_REL_HARD);
	dl_se->dl_timer.function = dl_task_timer;
}

extern "C" void init_dl_inactive_task_timer(struct sched_dl_entity *dl_se)
{
	hrtimer_init(&dl_se->inactive_timer, CLOCK_MONOTONIC, HRTIMER_MODE_REL_HARD);
	dl_se->inactive_timer.function = inactive_task_timer;
}

static void replenish_dl_entity(struct sched_dl_entity *dl_se)
{
	struct rq *rq = rq_of_dl_rq(dl_rq_of_se(dl_se));

	if (__replenish_dl_entity(dl_se, dl_se->pi_se, rq_clock(rq))) {
		static bool reported;

		if (!reported) {
			reported = true;
			printk_deferred("sched: DL replenish lagged too much\n");
		}
	}
}

static inline u64 dl_next_period(const struct sched_dl_entity *dl_se)
{
	return dl_se->deadline - dl_se->dl_deadline + dl_se->dl_period;
}

/* Arms p's replenishment timer for its next period: 1, or 0 when that
 * time has passed by a microsecond or more (the caller replenishes at
 * once).  The armed timer holds a task reference.  p's run-queue lock
 * held. */
static int start_dl_timer(struct task_struct *p)
{
	struct sched_dl_entity *dl_se = &p->dl;
	struct hrtimer *timer = &dl_se->dl_timer;
	struct rq *rq = task_rq(p);
	ktime_t now, act;

	/* The next period starts on the run-queue clock; the timer runs on
	 * its own. */
	now = hrtimer_cb_get_time(timer);
	act = (ktime_t)(dl_next_period(dl_se) + ((u64)now - rq_clock(rq)));
	if (ktime_to_us(act - now) < 0)
		return 0;

	if (!hrtimer_is_queued(timer)) {
		get_task_struct(p);
		hrtimer_start(timer, act, HRTIMER_MODE_ABS_HARD);
	}
	return 1;
}

/* A fresh instance for a task that returns after its deadline. */
static void setup_new_dl_entity(struct sched_dl_entity *dl_se)
{
	struct rq *rq = rq_of_dl_rq(dl_rq_of_se(dl_se));

	WARN_ON(is_dl_boosted(dl_se));
	WARN_ON(dl_time_before(rq_clock(rq), dl_se->deadline));
	if (dl_se->dl_throttled)
		return;
	dl_se->deadline = rq_clock(rq) + dl_se->dl_deadline;
	dl_se->runtime = (s64)dl_se->dl_runtime;
}

/* The wake-up rule: an instance that cannot be continued within its
 * bandwidth starts anew; a constrained task within its deadline keeps it
 * with the runtime its density allows until then. */
static void update_dl_entity(struct sched_dl_entity *dl_se)
{
	struct rq *rq = rq_of_dl_rq(dl_rq_of_se(dl_se));
	struct sched_dl_entity *pi_se = dl_se->pi_se;
	u64 now = rq_clock(rq);

	if (!dl_time_before(dl_se->deadline, now) && !dl_entity_overflow(dl_se, pi_se, now))
		return;
	if (unlikely(!dl_is_implicit(dl_se) && !dl_time_before(dl_se->deadline, now) &&
		     !is_dl_boosted(dl_se))) {
		u64 laxity = dl_se->deadline - now;

		dl_se->runtime = (s64)((dl_se->dl_density * laxity) >> BW_SHIFT);
		return;
	}
	dl_se->deadline = now + pi_se->dl_deadline;
	dl_se->runtime = (s64)pi_se->dl_runtime;
}

/* A constrained task woken after its deadline but before its next
 * period waits for that period. */
static void dl_check_constrained_dl(struct sched_dl_entity *dl_se)
{
	struct task_struct *p = dl_task_of(dl_se);
	struct rq *rq = rq_of_dl_rq(dl_rq_of_se(dl_se));

	if (dl_time_before(dl_se->deadline, rq_clock(rq)) &&
	    dl_time_before(rq_clock(rq), dl_next_period(dl_se))) {
		if (unlikely(is_dl_boosted(dl_se) || !start_dl_timer(p)))
			return;
		dl_se->dl_throttled = 1;
		if (dl_se->runtime > 0)
			dl_se->runtime = 0;
	}
}

static void inc_dl_tasks(struct sched_dl_entity *dl_se, struct dl_rq *dl_rq)
{
	struct task_struct *p = dl_task_of(dl_se);
	struct rq *rq = rq_of_dl_rq(dl_rq);

	WARN_ON(!dl_prio(p->prio));
	dl_rq->dl_nr_running++;
	add_nr_running(rq, 1);

	if (dl_rq->earliest_dl.curr == 0 || dl_time_before(dl_se->deadline, dl_rq->earliest_dl.curr)) {
		dl_rq->earliest_dl.curr = dl_se->deadline;
		cpudl_set(&rq->rd->cpudl, rq->cpu, dl_se->deadline);
	}
	if (p->nr_cpus_allowed > 1)
		dl_rq->dl_nr_migratory++;
	update_dl_migration(dl_rq);
}

static void dec_dl_tasks(struct sched_dl_entity *dl_se, struct dl_rq *dl_rq)
{
	struct task_struct *p = dl_task_of(dl_se);
	struct rq *rq = rq_of_dl_rq(dl_rq);

	WARN_ON(!dl_prio(p->prio));
	WARN_ON(!dl_rq->dl_nr_running);
	dl_rq->dl_nr_running--;
	sub_nr_running(rq, 1);

	if (!dl_rq->dl_nr_running) {
		dl_rq->earliest_dl.curr = 0;
		dl_rq->earliest_dl.next = 0;
		cpudl_clear(&rq->rd->cpudl, rq->cpu);
	} else {
		struct sched_dl_entity *entry =
			rb_entry(rb_first_cached(&dl_rq->root), struct sched_dl_entity, rb_node);

		dl_rq->earliest_dl.curr = entry->deadline;
		cpudl_set(&rq->rd->cpudl, rq->cpu, entry->deadline);
	}
	if (p->nr_cpus_allowed > 1)
		dl_rq->dl_nr_migratory--;
	update_dl_migration(dl_rq);
}

/* Earlier deadlines to the left; equal ones after those queued. */
static void __enqueue_dl_entity(struct sched_dl_entity *dl_se)
{
	struct dl_rq *dl_rq = dl_rq_of_se(dl_se);
	struct rb_node **link = &dl_rq->root.rb_root.rb_node;
	struct rb_node *parent = nullptr;
	bool leftmost = true;

	BUG_ON(!RB_EMPTY_NODE(&dl_se->rb_node));
	while (*link) {
		struct sched_dl_entity *entry;

		parent = *link;
		entry = rb_entry(parent, struct sched_dl_entity, rb_node);
		if (dl_time_before(dl_se->deadline, entry->deadline)) {
			link = &parent->rb_left;
		} else {
			link = &parent->rb_right;
			leftmost = false;
		}
	}
	rb_link_node(&dl_se->rb_node, parent, link);
	rb_insert_color_cached(&dl_se->rb_node, &dl_rq->root, leftmost);
	inc_dl_tasks(dl_se, dl_rq);
}

static void __dequeue_dl_entity(struct sched_dl_entity *dl_se)
{
	struct dl_rq *dl_rq = dl_rq_of_se(dl_se);

	if (RB_EMPTY_NODE(&dl_se->rb_node))
		return;
	rb_erase_cached(&dl_se->rb_node, &dl_rq->root);
	RB_CLEAR_NODE(&dl_se->rb_node);
	dec_dl_tasks(dl_se, dl_rq);
}

static void enqueue_dl_entity(struct sched_dl_entity *dl_se, int flags)
{
	BUG_ON(on_dl_rq(dl_se));

	if (flags & ENQUEUE_WAKEUP) {
		task_contending(dl_se, flags);
		update_dl_entity(dl_se);
	} else if (flags & ENQUEUE_REPLENISH) {
		replenish_dl_entity(dl_se);
	} else if ((flags & ENQUEUE_RESTORE) &&
		   dl_time_before(dl_se->deadline,
				  rq_clock(rq_of_dl_rq(dl_rq_of_se(dl_se))))) {
		setup_new_dl_entity(dl_se);
	}
	__enqueue_dl_entity(dl_se);
}

static void enqueue_task_dl(struct rq *rq, struct task_struct *p, int flags)
{
	if (is_dl_boosted(&p->dl)) {
		/* The boost overrides the throttle: the replenishment timer
		 * is cancelled, and the reference it held goes with it (one
		 * already firing drops its own, and leaves a boosted task
		 * alone). */
		if (p->dl.dl_throttled) {
			if (hrtimer_try_to_cancel(&p->dl.dl_timer) == 1)
				put_task_struct(p);
			p->dl.dl_throttled = 0;
		}
	} else if (!dl_prio(p->normal_prio)) {
		/* Only a boost brings a task of another policy here. */
		p->dl.dl_throttled = 0;
		BUG();
	}

	if (!p->dl.dl_throttled && !dl_is_implicit(&p->dl))
		dl_check_constrained_dl(&p->dl);

	if (p->on_rq == TASK_ON_RQ_MIGRATING || (flags & ENQUEUE_RESTORE)) {
		add_rq_bw(&p->dl, &rq->dl);
		add_running_bw(&p->dl, &rq->dl);
	}

	/* Throttled: its timer enqueues it. */
	if (p->dl.dl_throttled && !(flags & ENQUEUE_REPLENISH)) {
		if (flags & ENQUEUE_WAKEUP)
			task_contending(&p->dl, flags);
		return;
	}

	enqueue_dl_entity(&p->dl, flags);
	if (!task_current(rq, p) && p->nr_cpus_allowed > 1)
		enqueue_pushable_dl_task(rq, p);
}

static void __dequeue_task_dl(struct rq *rq, struct task_struct *p)
{
	__dequeue_dl_entity(&p->dl);
	dequeue_pushable_dl_task(rq, p);
}

static void update_curr_dl(struct rq *rq);

static void dequeue_task_dl(struct rq *rq, struct task_struct *p, int flags)
{
	update_curr_dl(rq);
	__dequeue_task_dl(rq, p);

	if (p->on_rq == TASK_ON_RQ_MIGRATING || (flags & DEQUEUE_SAVE)) {
		sub_running_bw(&p->dl, &rq->dl);
		sub_rq_bw(&p->dl, &rq->dl);
	}
	if (flags & DEQUEUE_SLEEP)
		task_non_contending(p);
}

/*
 * Accounting.
 */

/* The share of delta a reclaiming task is charged (GRUB): delta scaled
 * by the processor's active utilisation, at least the task's own share
 * of the limit. */
static u64 grub_reclaim(u64 delta, struct rq *rq, struct sched_dl_entity *dl_se)
{
	u64 u_inact = rq->dl.this_bw - rq->dl.running_bw;
	u64 u_act_min = (dl_se->dl_bw * rq->dl.bw_ratio) >> RATIO_SHIFT;
	u64 u_act;

	if (u_inact + rq->dl.extra_bw > BW_UNIT - u_act_min)
		u_act = u_act_min;
	else
		u_act = BW_UNIT - u_inact - rq->dl.extra_bw;
	return (delta * u_act) >> BW_SHIFT;
}

/* The run queue's high-resolution tick at the end of p's runtime. */
static void start_hrtick_dl(struct rq *rq, struct task_struct *p)
{
	hrtick_start(rq, (u64)p->dl.runtime);
}

static inline bool is_leftmost(struct task_struct *p, struct dl_rq *dl_rq)
{
	return dl_rq->root.rb_leftmost == &p->dl.rb_node;
}

/* Charges the running deadline task; throttles it when its runtime is
 * spent or it yielded. */
static void update_curr_dl(struct rq *rq)
{
	struct task_struct *curr = rq->curr;
	struct sched_dl_entity *dl_se = &curr->dl;
	s64 delta_exec;

	if (!dl_task(curr) || !on_dl_rq(dl_se))
		return;

	delta_exec = (s64)(rq_clock_task(rq) - curr->se.exec_start);
	if (unlikely(delta_exec <= 0)) {
		if (unlikely(dl_se->dl_yielded))
			goto throttle;
		return;
	}

	if ((u64)delta_exec > curr->se.statistics.exec_max)
		curr->se.statistics.exec_max = (u64)delta_exec;
	curr->se.sum_exec_runtime += (u64)delta_exec;
	account_group_exec_runtime(curr, (u64)delta_exec);
	curr->se.exec_start = rq_clock_task(rq);
	cpuacct_charge(curr, (u64)delta_exec);

	if (dl_entity_is_special(dl_se))
		return;

	/* Frequency and capacity both scale by 1024/1024 here. */
	if (dl_se->flags & SCHED_FLAG_RECLAIM)
		dl_se->runtime -= (s64)grub_reclaim((u64)delta_exec, rq, dl_se);
	else
		dl_se->runtime -= delta_exec;

throttle:
	if (dl_se->runtime <= 0 || dl_se->dl_yielded) {
		dl_se->dl_throttled = 1;
		if (dl_se->runtime <= 0 && (dl_se->flags & SCHED_FLAG_DL_OVERRUN))
			dl_se->dl_overrun = 1;
		__dequeue_task_dl(rq, curr);
		if (unlikely(is_dl_boosted(dl_se) || !start_dl_timer(curr)))
			enqueue_task_dl(rq, curr, ENQUEUE_REPLENISH);
		if (!is_leftmost(curr, &rq->dl))
			resched_curr(rq);
	}

	/* Deadline run time counts against the real-time budget too. */
	if (rt_bandwidth_enabled() && delta_exec > 0) {
		struct rt_rq *rt_rq = &rq->rt;

		raw_spin_lock(&rt_rq->rt_runtime_lock);
		if (sched_rt_bandwidth_account(rt_rq))
			rt_rq->rt_time += (u64)delta_exec;
		raw_spin_unlock(&rt_rq->rt_runtime_lock);
	}
}

/*
 * Preemption and picking.
 */

/* Equal deadlines: the current task gives way only when it could be
 * pushed elsewhere and p could not. */
static void check_preempt_equal_dl(struct rq *rq, struct task_struct *p)
{
	if (rq->curr->nr_cpus_allowed == 1 || !cpudl_find(&rq->rd->cpudl, rq->curr, nullptr))
		return;
	if (p->nr_cpus_allowed != 1 && cpudl_find(&rq->rd->cpudl, p, nullptr))
		return;
	resched_curr(rq);
}

static void check_preempt_curr_dl(struct rq *rq, struct task_struct *p, int flags)
{
	if (dl_entity_preempt(&p->dl, &rq->curr->dl)) {
		resched_curr(rq);
		return;
	}
	if (p->dl.deadline == rq->curr->dl.deadline && !test_tsk_need_resched(rq->curr))
		check_preempt_equal_dl(rq, p);
}

static struct task_struct *pick_next_task_dl(struct rq *rq, struct task_struct *prev,
					     struct rq_flags *rf)
{
	struct dl_rq *dl_rq = &rq->dl;
	struct sched_dl_entity *dl_se;
	struct task_struct *p;

	/* A deadline task leaves: pull what waits elsewhere. */
	if (dl_task(prev)) {
		rq_unpin_lock(rq, rf);
		pull_dl_task(rq);
		rq_repin_lock(rq, rf);
		if (rq->stop && task_on_rq_queued(rq->stop))
			return RETRY_TASK;
	}

	if (prev->sched_class == &dl_sched_class)
		update_curr_dl(rq);
	if (unlikely(!dl_rq->dl_nr_running))
		return nullptr;

	put_prev_task(rq, prev);
	dl_se = rb_entry(rb_first_cached(&dl_rq->root), struct sched_dl_entity, rb_node);
	p = dl_task_of(dl_se);
	p->se.exec_start = rq_clock_task(rq);
	dequeue_pushable_dl_task(rq, p);
	if (hrtick_enabled(rq))
		start_hrtick_dl(rq, p);
	deadline_queue_push_tasks(rq);
	/* A deadline task starts: the time until now was not deadline
	 * running. */
	if (rq->curr->sched_class != &dl_sched_class)
		update_dl_rq_load_avg(rq_clock_task(rq), rq, 0);
	return p;
}

static void put_prev_task_dl(struct rq *rq, struct task_struct *p)
{
	update_curr_dl(rq);
	update_dl_rq_load_avg(rq_clock_task(rq), rq, 1);
	if (on_dl_rq(&p->dl) && p->nr_cpus_allowed > 1)
		enqueue_pushable_dl_task(rq, p);
}

static void set_curr_task_dl(struct rq *rq)
{
	struct task_struct *p = rq->curr;

	p->se.exec_start = rq_clock_task(rq);
	dequeue_pushable_dl_task(rq, p);
}

static void task_tick_dl(struct rq *rq, struct task_struct *p, int queued)
{
	update_curr_dl(rq);
	update_dl_rq_load_avg(rq_clock_task(rq), rq, 1);
	/* The high-resolution tick at the end of the runtime: the task was
	 * not throttled, so arm it for what is left. */
	if (hrtick_enabled(rq) && queued && p->dl.runtime > 0 && is_leftmost(p, &rq->dl))
		start_hrtick_dl(rq, p);
}

/* Gives up the rest of the budget until the next period. */
static void yield_task_dl(struct rq *rq)
{
	rq->curr->dl.dl_yielded = 1;
	update_rq_clock(rq);
	update_curr_dl(rq);
	/* The schedule that follows need not update the clock again. */
	rq_clock_skip_update(rq);
}

static void task_fork_dl(struct task_struct *p)
{
	/* A deadline task cannot fork (sched_fork refuses it). */
}

static void switched_from_dl(struct rq *rq, struct task_struct *p)
{
	if (task_on_rq_queued(p) && p->dl.dl_runtime)
		task_non_contending(p);

	if (!task_on_rq_queued(p)) {
		if (p->dl.dl_non_contending) {
			sub_running_bw(&p->dl, &rq->dl);
		} else if (p->dl.dl_runtime && !dl_entity_is_special(&p->dl)) {
			/* Blocked past its zero-lag time: no timer will end
			 * the reservation, so it ends now. */
			sub_rq_bw(&p->dl, &rq->dl);
			dl_release_bandwidth(p);
			goto cleared;
		}
		sub_rq_bw(&p->dl, &rq->dl);
	}
cleared:
	p->dl.dl_non_contending = 0;

	/* The last deadline task left: pull others. */
	if (!task_on_rq_queued(p) || rq->dl.dl_nr_running)
		return;
	deadline_queue_pull_task(rq);
}

static void switched_to_dl(struct rq *rq, struct task_struct *p)
{
	/* Back before its zero-lag time: the old reservation goes on. */
	cancel_inactive_timer(p);
	if (!task_on_rq_queued(p)) {
		add_rq_bw(&p->dl, &rq->dl);
		return;
	}
	if (rq->curr != p) {
		if (p->nr_cpus_allowed > 1 && rq->dl.overloaded)
			deadline_queue_push_tasks(rq);
		if (dl_task(rq->curr))
			check_preempt_curr_dl(rq, p, 0);
		else
			resched_curr(rq);
	}
}

static void prio_changed_dl(struct rq *rq, struct task_struct *p, int oldprio)
{
	if (!task_on_rq_queued(p) && rq->curr != p)
		return;
	if (!rq->dl.overloaded)
		deadline_queue_pull_task(rq);
	if (dl_time_before(rq->dl.earliest_dl.curr, p->dl.deadline))
		resched_curr(rq);
}

/*
 * Placement, push and pull.
 */

/* A processor whose earliest deadline is later than task's, or that has
 * no deadline task: task's own if it qualifies, else this one, else any;
 * -1 if none or task is bound to one processor. */
static int find_later_rq(struct task_struct *task)
{
	struct cpumask *later_mask = this_cpu_ptr(&local_cpu_mask_dl);
	int this_cpu = smp_processor_id();
	int cpu = (int)task_cpu(task);
	int best_cpu;

	if (task->nr_cpus_allowed == 1)
		return -1;
	if (!cpudl_find(&task_rq(task)->rd->cpudl, task, later_mask))
		return -1;
	if (cpumask_test_cpu((unsigned int)cpu, later_mask))
		return cpu;
	if (!cpumask_test_cpu((unsigned int)this_cpu, later_mask))
		this_cpu = -1;
	best_cpu = wake_affine_candidate(cpu, this_cpu, later_mask);
	if (best_cpu != -1)
		return best_cpu;
	if (this_cpu != -1)
		return this_cpu;
	cpu = (int)cpumask_any(later_mask);
	if (cpu < (int)nr_cpu_ids)
		return cpu;
	return -1;
}

/* The run queue of a processor with later work than task, locked beside
 * rq's lock (dropped and retaken meanwhile); none after three tries. */
static struct rq *find_lock_later_rq(struct task_struct *task, struct rq *rq)
{
	struct rq *later_rq = nullptr;

	for (int tries = 0; tries < 3; tries++) {
		int cpu = find_later_rq(task);

		if (cpu == -1 || cpu == rq->cpu)
			break;
		later_rq = cpu_rq(cpu);

		if (later_rq->dl.dl_nr_running &&
		    !dl_time_before(task->dl.deadline, later_rq->dl.earliest_dl.curr)) {
			/* Retrying would find it again. */
			later_rq = nullptr;
			break;
		}

		if (double_lock_balance(rq, later_rq)) {
			if (unlikely(task_rq(task) != rq ||
				     !cpumask_test_cpu((unsigned int)later_rq->cpu, task->cpus_ptr) ||
				     task_running(rq, task) || !dl_task(task) ||
				     !task_on_rq_queued(task))) {
				double_unlock_balance(rq, later_rq);
				later_rq = nullptr;
				break;
			}
		}

		if (!later_rq->dl.dl_nr_running ||
		    dl_time_before(task->dl.deadline, later_rq->dl.earliest_dl.curr))
			break;
		double_unlock_balance(rq, later_rq);
		later_rq = nullptr;
	}
	return later_rq;
}

static struct task_struct *pick_next_pushable_dl_task(struct rq *rq)
{
	struct task_struct *p;

	if (!has_pushable_dl_tasks(rq))
		return nullptr;
	p = rb_entry(rq->dl.pushable_dl_tasks_root.rb_leftmost, struct task_struct,
		     pushable_dl_tasks);
	BUG_ON(rq->cpu != (int)task_cpu(p));
	BUG_ON(task_current(rq, p));
	BUG_ON(p->nr_cpus_allowed <= 1);
	BUG_ON(!task_on_rq_queued(p));
	BUG_ON(!dl_task(p));
	return p;
}

/* Moves p from rq to later_rq (both locked), carrying its bandwidth. */
static void move_dl_task(struct rq *rq, struct rq *later_rq, struct task_struct *p, int flags)
{
	deactivate_task(rq, p, 0);
	sub_running_bw(&p->dl, &rq->dl);
	sub_rq_bw(&p->dl, &rq->dl);
	set_task_cpu(p, (unsigned int)later_rq->cpu);
	add_rq_bw(&p->dl, &later_rq->dl);
	if (flags & ENQUEUE_NOCLOCK)
		update_rq_clock(later_rq);
	add_running_bw(&p->dl, &later_rq->dl);
	activate_task(later_rq, p, flags);
}

static int push_dl_task(struct rq *rq)
{
	struct task_struct *next_task;
	struct rq *later_rq;
	int ret = 0;

	if (!rq->dl.overloaded)
		return 0;
	next_task = pick_next_pushable_dl_task(rq);
	if (!next_task)
		return 0;

retry:
	if (WARN_ON(next_task == rq->curr))
		return 0;

	/* It preempts the current task here, which may go elsewhere. */
	if (dl_task(rq->curr) && dl_time_before(next_task->dl.deadline, rq->curr->dl.deadline) &&
	    rq->curr->nr_cpus_allowed > 1) {
		resched_curr(rq);
		return 0;
	}

	get_task_struct(next_task);
	later_rq = find_lock_later_rq(next_task, rq);
	if (!later_rq) {
		struct task_struct *task = pick_next_pushable_dl_task(rq);

		if (task == next_task || !task)
			goto out;
		put_task_struct(next_task);
		next_task = task;
		goto retry;
	}

	move_dl_task(rq, later_rq, next_task, ENQUEUE_NOCLOCK);
	ret = 1;
	resched_curr(later_rq);
	double_unlock_balance(rq, later_rq);
out:
	put_task_struct(next_task);
	return ret;
}

static void push_dl_tasks(struct rq *rq)
{
	while (push_dl_task(rq))
		;
}

/* The earliest pushable task of rq that may run on cpu and is not
 * running. */
static struct task_struct *pick_earliest_pushable_dl_task(struct rq *rq, int cpu)
{
	struct rb_node *next_node = rq->dl.pushable_dl_tasks_root.rb_leftmost;

	while (next_node) {
		struct task_struct *p = rb_entry(next_node, struct task_struct, pushable_dl_tasks);

		if (!task_running(rq, p) && cpumask_test_cpu((unsigned int)cpu, p->cpus_ptr))
			return p;
		next_node = rb_next(next_node);
	}
	return nullptr;
}

static void pull_dl_task(struct rq *this_rq)
{
	int this_cpu = this_rq->cpu, cpu;
	bool resched = false;
	u64 dmin = (u64)LLONG_MAX;

	if (likely(!dl_overloaded(this_rq)))
		return;
	/* Pairs with dl_set_overload's write barrier. */
	smp_rmb();

	for_each_cpu(cpu, &this_rq->rd->dlo_mask) {
		struct rq *src_rq;
		struct task_struct *p;

		if (this_cpu == cpu)
			continue;
		src_rq = cpu_rq(cpu);

		/* Unlocked filter: nothing there is earlier than what runs
		 * here. */
		if (this_rq->dl.dl_nr_running &&
		    dl_time_before(this_rq->dl.earliest_dl.curr, src_rq->dl.earliest_dl.next))
			continue;

		double_lock_balance(this_rq, src_rq);
		if (src_rq->dl.dl_nr_running <= 1)
			goto skip;

		p = pick_earliest_pushable_dl_task(src_rq, this_cpu);
		if (p && dl_time_before(p->dl.deadline, dmin) &&
		    (!this_rq->dl.dl_nr_running ||
		     dl_time_before(p->dl.deadline, this_rq->dl.earliest_dl.curr))) {
			WARN_ON(p == src_rq->curr);
			WARN_ON(!task_on_rq_queued(p));
			/* About to preempt src's current task: it runs
			 * there. */
			if (dl_time_before(p->dl.deadline, src_rq->curr->dl.deadline))
				goto skip;
			resched = true;
			move_dl_task(src_rq, this_rq, p, 0);
			dmin = p->dl.deadline;
		}
skip:
		double_unlock_balance(this_rq, src_rq);
	}

	if (resched)
		resched_curr(this_rq);
}

static int select_task_rq_dl(struct task_struct *p, int cpu, int sd_flag, int flags)
{
	struct task_struct *curr;
	struct rq *rq;

	if (sd_flag != SD_BALANCE_WAKE)
		return cpu;

	rq = cpu_rq(cpu);
	rcu_read_lock();
	curr = READ_ONCE(rq->curr);
	/* p would not run at once there: look for a processor with later
	 * work. */
	if (unlikely(dl_task(curr)) &&
	    (curr->nr_cpus_allowed < 2 || !dl_entity_preempt(&p->dl, &curr->dl)) &&
	    p->nr_cpus_allowed > 1) {
		int target = find_later_rq(p);

		if (target != -1 && (dl_time_before(p->dl.deadline, cpu_rq(target)->dl.earliest_dl.curr) ||
				     cpu_rq(target)->dl.dl_nr_running == 0))
			cpu = target;
	}
	rcu_read_unlock();
	return cpu;
}

/* A waking task leaves its old processor: its bandwidth goes with it
 * (task_contending adds it on the new one).  p's pi_lock is held. */
static void migrate_task_rq_dl(struct task_struct *p, int new_cpu)
{
	struct rq *rq;

	if (p->state != TASK_WAKING)
		return;
	rq = task_rq(p);
	raw_spin_lock(&rq->lock);
	if (p->dl.dl_non_contending) {
		update_rq_clock(rq);
		sub_running_bw(&p->dl, &rq->dl);
		p->dl.dl_non_contending = 0;
		cancel_inactive_timer(p);
	}
	sub_rq_bw(&p->dl, &rq->dl);
	raw_spin_unlock(&rq->lock);
}

static void task_woken_dl(struct rq *rq, struct task_struct *p)
{
	if (!task_running(rq, p) && !test_tsk_need_resched(rq->curr) && p->nr_cpus_allowed > 1 &&
	    dl_task(rq->curr) &&
	    (rq->curr->nr_cpus_allowed < 2 || !dl_entity_preempt(&p->dl, &rq->curr->dl)))
		push_dl_tasks(rq);
}

/* An affinity that leaves p's root domain releases its bandwidth there
 * (the new domain reserved it in dl_task_can_attach). */
static void set_cpus_allowed_dl(struct task_struct *p, const struct cpumask *new_mask)
{
	struct root_domain *src_rd;

	BUG_ON(!dl_task(p));
	src_rd = task_rq(p)->rd;
	if (!cpumask_intersects(&src_rd->span, new_mask)) {
		struct dl_bw *src_dl_b = dl_bw_of((int)task_cpu(p));

		raw_spin_lock(&src_dl_b->lock);
		__dl_sub(src_dl_b, p->dl.dl_bw, dl_bw_cpus((int)task_cpu(p)));
		raw_spin_unlock(&src_dl_b->lock);
	}
	set_cpus_allowed_common(p, new_mask);
}

static void rq_online_dl(struct rq *rq)
{
	if (rq->dl.overloaded)
		dl_set_overload(rq);
	cpudl_set_freecpu(&rq->rd->cpudl, rq->cpu);
	if (rq->dl.dl_nr_running > 0)
		cpudl_set(&rq->rd->cpudl, rq->cpu, rq->dl.earliest_dl.curr);
}

static void rq_offline_dl(struct rq *rq)
{
	if (rq->dl.overloaded)
		dl_clear_overload(rq);
	cpudl_clear(&rq->rd->cpudl, rq->cpu);
	cpudl_clear_freecpu(&rq->rd->cpudl, rq->cpu);
}

/*
 * Timers.
 */

/* The replenishment timer found p's processor gone: p moves to a
 * processor with later work, else any active one it may use (any active
 * one at all only without admission control, which otherwise keeps such
 * a task from existing), with its bandwidth.  Returns the new run queue,
 * locked in place of rq. */
static struct rq *dl_task_offline_migration(struct rq *rq, struct task_struct *p)
{
	struct rq *later_rq;
	struct dl_bw *dl_b;

	later_rq = find_lock_later_rq(p, rq);
	if (!later_rq) {
		unsigned int cpu = cpumask_any_and(cpu_active_mask, p->cpus_ptr);

		if (cpu >= nr_cpu_ids) {
			BUG_ON(rt_bandwidth_enabled());
			cpu = cpumask_any(cpu_active_mask);
		}
		later_rq = cpu_rq(cpu);
		double_lock_balance(rq, later_rq);
	}

	if (p->dl.dl_non_contending || p->dl.dl_throttled) {
		/* Its bandwidth is active: it moves with it. */
		sub_running_bw(&p->dl, &rq->dl);
		sub_rq_bw(&p->dl, &rq->dl);
		add_rq_bw(&p->dl, &later_rq->dl);
		add_running_bw(&p->dl, &later_rq->dl);
	} else {
		sub_rq_bw(&p->dl, &rq->dl);
		add_rq_bw(&p->dl, &later_rq->dl);
	}

	/* Each domain spreads the change over its whole span, offline
	 * processors included. */
	dl_b = &rq->rd->dl_bw;
	raw_spin_lock(&dl_b->lock);
	__dl_sub(dl_b, p->dl.dl_bw, (int)cpumask_weight(&rq->rd->span));
	raw_spin_unlock(&dl_b->lock);

	dl_b = &later_rq->rd->dl_bw;
	raw_spin_lock(&dl_b->lock);
	__dl_add(dl_b, p->dl.dl_bw, (int)cpumask_weight(&later_rq->rd->span));
	raw_spin_unlock(&dl_b->lock);

	set_task_cpu(p, (unsigned int)later_rq->cpu);
	double_unlock_balance(later_rq, rq);
	return later_rq;
}

/* dl_timer (hard interrupt): p's next period began; replenish it and
 * queue it again, preempting what runs if its deadline is earlier. */
static enum hrtimer_restart dl_task_timer(struct hrtimer *timer)
{
	struct sched_dl_entity *dl_se = container_of(timer, struct sched_dl_entity, dl_timer);
	struct task_struct *p = dl_task_of(dl_se);
	struct rq_flags rf;
	struct rq *rq;

	rq = task_rq_lock(p, &rf);

	/* Left the class: the period it was throttled for is over, and no
	 * other expiry would end the throttle were it to come back before
	 * its parameters are cleared (it would stay queued but never be
	 * picked).  Back, it starts a fresh instance. */
	if (!dl_task(p)) {
		dl_se->dl_throttled = 0;
		goto unlock;
	}
	/* Boosted (the boost overrides the throttle), or replenished
	 * already: a raced expiry. */
	if (is_dl_boosted(dl_se) || !dl_se->dl_throttled)
		goto unlock;

	sched_clock_tick();
	update_rq_clock(rq);

	/* Throttled while being switched out: the next enqueue finds it
	 * ready. */
	if (!task_on_rq_queued(p)) {
		replenish_dl_entity(dl_se);
		goto unlock;
	}

	if (unlikely(!rq->online)) {
		rq_unpin_lock(rq, &rf);
		rq = dl_task_offline_migration(rq, p);
		rq_pin_lock(rq, &rf);
		update_rq_clock(rq);
	}

	enqueue_task_dl(rq, p, ENQUEUE_REPLENISH);
	if (dl_task(rq->curr))
		check_preempt_curr_dl(rq, p, 0);
	else
		resched_curr(rq);

	/* The queue may be overloaded now. */
	if (has_pushable_dl_tasks(rq)) {
		rq_unpin_lock(rq, &rf);
		push_dl_task(rq);
		rq_repin_lock(rq, &rf);
	}

unlock:
	task_rq_unlock(rq, p, &rf);
	/* The reference start_dl_timer took. */
	put_task_struct(p);
	return HRTIMER_NORESTART;
}

/* inactive_timer (hard interrupt): p's zero-lag time came.  A task still
 * in the class stops counting in running_bw; one that left it or died
 * gives its reservation back. */
static enum hrtimer_restart inactive_task_timer(struct hrtimer *timer)
{
	struct sched_dl_entity *dl_se = container_of(timer, struct sched_dl_entity, inactive_timer);
	struct task_struct *p = dl_task_of(dl_se);
	struct rq_flags rf;
	struct rq *rq;

	rq = task_rq_lock(p, &rf);
	sched_clock_tick();
	update_rq_clock(rq);

	if (!dl_task(p) || p->state == TASK_DEAD) {
		if (p->state == TASK_DEAD && dl_se->dl_non_contending) {
			sub_running_bw(dl_se, &rq->dl);
			sub_rq_bw(dl_se, &rq->dl);
			dl_se->dl_non_contending = 0;
		}
		dl_release_bandwidth(p);
		goto unlock;
	}
	/* Woken meanwhile (task_contending cleared the flag): it counts. */
	if (dl_se->dl_non_contending) {
		sub_running_bw(dl_se, &rq->dl);
		dl_se->dl_non_contending = 0;
	}

unlock:
	task_rq_unlock(rq, p, &rf);
	/* The reference task_non_contending took. */
	put_task_struct(p);
	return HRTIMER_NORESTART;
}

/*
 * Admission.
 */

/* Admits p's new bandwidth in its root domain: 0 (bookkeeping done) or
 * -1 (refused, nothing changed).  p's locks are held. */
extern "C" int sched_dl_overflow(struct task_struct *p, int policy, const struct sched_attr *attr)
{
	int cpu = (int)task_cpu(p);
	struct dl_bw *dl_b = dl_bw_of(cpu);
	u64 period = attr->sched_period ? attr->sched_period : attr->sched_deadline;
	u64 runtime = attr->sched_runtime;
	u64 new_bw = dl_policy(policy) ? to_ratio(period, runtime) : 0;
	int cpus, err = -1;

	if (attr->sched_flags & SCHED_FLAG_SUGOV)
		return 0;
	if (new_bw == p->dl.dl_bw && task_has_dl_policy(p))
		return 0;

	raw_spin_lock(&dl_b->lock);
	cpus = dl_bw_cpus(cpu);
	if (dl_policy(policy) && !task_has_dl_policy(p) && !__dl_overflow(dl_b, cpus, 0, new_bw)) {
		/* A reservation still held from an earlier stay in the
		 * class ends before the new one starts. */
		if (hrtimer_active(&p->dl.inactive_timer))
			__dl_sub(dl_b, p->dl.dl_bw, cpus);
		__dl_add(dl_b, new_bw, cpus);
		err = 0;
	} else if (dl_policy(policy) && task_has_dl_policy(p) &&
		   !__dl_overflow(dl_b, cpus, p->dl.dl_bw, new_bw)) {
		__dl_sub(dl_b, p->dl.dl_bw, cpus);
		__dl_add(dl_b, new_bw, cpus);
		dl_change_utilization(p, new_bw);
		err = 0;
	} else if (!dl_policy(policy) && task_has_dl_policy(p)) {
		/* Released at the zero-lag time (switched_from_dl). */
		err = 0;
	}
	raw_spin_unlock(&dl_b->lock);
	return err;
}

/* Whether every root domain's admitted bandwidth fits the new global
 * limit: 0 or -EBUSY. */
extern "C" int sched_dl_global_validate(void)
{
	u64 new_bw = to_ratio(global_rt_period(), global_rt_runtime());
	unsigned long flags;
	int cpu, ret = 0;

	rcu_read_lock();
	for_each_possible_cpu(cpu) {
		struct dl_bw *dl_b = dl_bw_of(cpu);

		raw_spin_lock_irqsave(&dl_b->lock, flags);
		if (new_bw * (u64)dl_bw_cpus(cpu) < dl_b->total_bw)
			ret = -EBUSY;
		raw_spin_unlock_irqrestore(&dl_b->lock, flags);
		if (ret)
			break;
	}
	rcu_read_unlock();
	return ret;
}

/* Applies a new global limit to every domain and processor. */
extern "C" void sched_dl_do_global(void)
{
	u64 new_bw = RUNTIME_INF;
	unsigned long flags;
	int cpu;

	def_dl_bandwidth.dl_period = global_rt_period();
	def_dl_bandwidth.dl_runtime = global_rt_runtime();
	if (global_rt_runtime() != RUNTIME_INF)
		new_bw = to_ratio(global_rt_period(), global_rt_runtime());

	rcu_read_lock();
	for_each_possible_cpu(cpu) {
		struct dl_bw *dl_b = dl_bw_of(cpu);

		raw_spin_lock_irqsave(&dl_b->lock, flags);
		dl_b->bw = new_bw;
		raw_spin_unlock_irqrestore(&dl_b->lock, flags);
		init_dl_rq_bw_ratio(&cpu_rq(cpu)->dl);
	}
	rcu_read_unlock();
}

/* Whether taking cpu away would overflow its domain's admitted
 * bandwidth. */
extern "C" bool dl_cpu_busy(unsigned int cpu)
{
	struct dl_bw *dl_b = dl_bw_of((int)cpu);
	unsigned long flags;
	bool overflow;

	rcu_read_lock();
	raw_spin_lock_irqsave(&dl_b->lock, flags);
	overflow = __dl_overflow(dl_b, dl_bw_cpus((int)cpu), 0, 0);
	raw_spin_unlock_irqrestore(&dl_b->lock, flags);
	rcu_read_unlock();
	return overflow;
}

/* Reserves p's bandwidth in the root domain of the mask's processors
 * before p moves there: 0 or -EBUSY. */
extern "C" int dl_task_can_attach(struct task_struct *p, const struct cpumask *cs_cpus_allowed)
{
	unsigned int dest_cpu = cpumask_any_and(cpu_active_mask, cs_cpus_allowed);
	struct dl_bw *dl_b = dl_bw_of((int)dest_cpu);
	unsigned long flags;
	int cpus, ret = 0;

	rcu_read_lock();
	raw_spin_lock_irqsave(&dl_b->lock, flags);
	cpus = dl_bw_cpus((int)dest_cpu);
	if (__dl_overflow(dl_b, cpus, 0, p->dl.dl_bw))
		ret = -EBUSY;
	else
		__dl_add(dl_b, p->dl.dl_bw, cpus);
	raw_spin_unlock_irqrestore(&dl_b->lock, flags);
	rcu_read_unlock();
	return ret;
}

/* Whether the bandwidth admitted on cur still fits on trial: 1 or 0. */
extern "C" int dl_cpuset_cpumask_can_shrink(const struct cpumask *cur,
					    const struct cpumask *trial)
{
	struct dl_bw *dl_b = dl_bw_of((int)cpumask_first(cur));
	unsigned long flags;
	int ret = 1;

	rcu_read_lock();
	raw_spin_lock_irqsave(&dl_b->lock, flags);
	if (__dl_overflow(dl_b, (int)cpumask_weight(trial), 0, 0))
		ret = 0;
	raw_spin_unlock_irqrestore(&dl_b->lock, flags);
	rcu_read_unlock();
	return ret;
}

extern "C" const struct sched_class dl_sched_class = {
	.next = &rt_sched_class,
	.enqueue_task = enqueue_task_dl,
	.dequeue_task = dequeue_task_dl,
	.yield_task = yield_task_dl,
	.check_preempt_curr = check_preempt_curr_dl,
	.pick_next_task = pick_next_task_dl,
	.put_prev_task = put_prev_task_dl,
	.select_task_rq = select_task_rq_dl,
	.migrate_task_rq = migrate_task_rq_dl,
	.task_woken = task_woken_dl,
	.set_cpus_allowed = set_cpus_allowed_dl,
	.rq_online = rq_online_dl,
	.rq_offline = rq_offline_dl,
	.set_curr_task = set_curr_task_dl,
	.task_tick = task_tick_dl,
	.task_fork = task_fork_dl,
	.switched_from = switched_from_dl,
	.switched_to = switched_to_dl,
	.prio_changed = prio_changed_dl,
	.update_curr = update_curr_dl,
};
