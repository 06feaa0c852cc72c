/* The real-time class: SCHED_FIFO and SCHED_RR tasks by fixed priority,
 * 0 the most urgent.
 *
 * Each processor queues its real-time tasks in one FIFO list per
 * priority with a bit per non-empty list; there are no real-time groups.
 * Across processors the most urgent tasks are the ones running: a
 * processor with more real-time tasks than it runs pushes the surplus to
 * processors running something less urgent (found through the root
 * domain's priority map, cpupri), and a processor about to run something
 * less urgent pulls from the overloaded ones, or, with RT_PUSH_IPI, asks
 * them to push through a chain of interrupt works that visits one
 * overloaded processor at a time.
 *
 * Bandwidth: all real-time tasks of a processor together may run
 * rt_runtime in every period; a queue that used its budget is throttled
 * (taken out of nr_running) until the period timer releases it.
 *
 * Locking: every class operation holds the run-queue lock.  A queue's
 * rt_runtime_lock nests inside it; def_rt_bandwidth's lock is taken
 * before any queue's rt_runtime_lock, and queue locks are taken one at a
 * time under it.  Push and pull take a second run-queue lock by dropping
 * their own and taking both in address order, then check again. */
#include <tarel/bug.h>
#include <tarel/jiffies.h>
#include <tarel/printk.h>
#include <tarel/rcupdate.h>
#include <tarel/sched/signal.h>
#include <tarel/sched/task.h>

#include "pelt.h"
#include "sched.h"

extern "C" {
int sched_rr_timeslice = RR_TIMESLICE;
int sysctl_sched_rr_timeslice = 100; /* ms, as written */
/* 950 ms of every second for the real-time tasks of each processor. */
unsigned int sysctl_sched_rt_period = 1000000; /* us */
int sysctl_sched_rt_runtime = 950000;	       /* us, negative: unlimited */
struct rt_bandwidth def_rt_bandwidth;
}

/* Scratch mask of the lowest-priority search, per processor. */
static DEFINE_PER_CPU(cpumask_t, local_cpu_mask);
/* The balance callbacks of push and pull. */
static DEFINE_PER_CPU(struct callback_head, rt_push_head);
static DEFINE_PER_CPU(struct callback_head, rt_pull_head);

static void push_rt_tasks(struct rq *rq);
static void pull_rt_task(struct rq *this_rq);

static inline struct task_struct *rt_task_of(struct sched_rt_entity *rt_se)
{
	return container_of(rt_se, struct task_struct, rt);
}

static inline struct rq *rq_of_rt_rq(struct rt_rq *rt_rq)
{
	return container_of(rt_rq, struct rq, rt);
}

static inline struct rq *rq_of_rt_se(struct sched_rt_entity *rt_se)
{
	return task_rq(rt_task_of(rt_se));
}

static inline struct rt_rq *rt_rq_of_se(struct sched_rt_entity *rt_se)
{
	return &rq_of_rt_se(rt_se)->rt;
}

static inline int rt_se_prio(struct sched_rt_entity *rt_se)
{
	return rt_task_of(rt_se)->prio;
}

static inline bool on_rt_rq(const struct sched_rt_entity *rt_se)
{
	return rt_se->on_rq;
}

extern "C" void init_rt_rq(struct rt_rq *rt_rq)
{
	struct rt_prio_array *array = &rt_rq->active;

	for (int i = 0; i < MAX_RT_PRIO; i++) {
		INIT_LIST_HEAD(array->queue + i);
		__clear_bit(i, array->bitmap);
	}
	/* The delimiter of the first-bit search. */
	__set_bit(MAX_RT_PRIO, array->bitmap);

	rt_rq->rt_nr_running = 0;
	rt_rq->rr_nr_running = 0;
	rt_rq->highest_prio.curr = MAX_RT_PRIO;
	rt_rq->highest_prio.next = MAX_RT_PRIO;
	rt_rq->rt_nr_migratory = 0;
	rt_rq->rt_nr_total = 0;
	rt_rq->overloaded = 0;
	plist_head_init(&rt_rq->pushable_tasks);
	rt_rq->rt_queued = 0;
	rt_rq->rt_time = 0;
	rt_rq->rt_throttled = 0;
	rt_rq->rt_runtime = 0;
	raw_spin_lock_init(&rt_rq->rt_runtime_lock);
}

/* The global budget, set up by sched_init.  The period timer expires in
 * hard interrupt context even here, where most timers are deferred to
 * the soft interrupt: a throttled queue must not wait for a thread that
 * its own real-time tasks may starve. */
extern "C" void init_rt_bandwidth(struct rt_bandwidth *rt_b, u64 period, u64 runtime)
{
	raw_spin_lock_init(&rt_b->rt_runtime_lock);
	rt_b->rt_period = (ktime_t)period;
	rt_b->rt_runtime = runtime;
	rt_b->rt_period_active = 0;
	hrtimer_init(&rt_b->rt_period_timer, CLOCK_MONOTONIC, HRTIMER_MODE_REL_HARD);
	rt_b->rt_period_timer.function = sched_rt_period_timer;
}

/* There are no real-time groups: a task group's real-time part is
 * nothing to allocate or free. */
extern "C" int alloc_rt_sched_group(struct task_group *tg, struct task_group *parent)
{
	return 1;
}

extern "C" void free_rt_sched_group(struct task_group *tg)
{
}

extern "C" void init_sched_rt_class(void)
{
	int cpu;

	for_each_possible_cpu(cpu)
		cpumask_clear(&per_cpu(local_cpu_mask, cpu));
}

/* Arms the period timer unless it runs: its first expiry is now, which
 * starts the count of periods. */
static void do_start_rt_bandwidth(struct rt_bandwidth *rt_b)
{
	raw_spin_lock(&rt_b->rt_runtime_lock);
	if (!rt_b->rt_period_active) {
		rt_b->rt_period_active = 1;
		hrtimer_forward_now(&rt_b->rt_period_timer, 0);
		hrtimer_start(&rt_b->rt_period_timer, hrtimer_get_expires(&rt_b->rt_period_timer),
			      HRTIMER_MODE_ABS_PINNED);
	}
	raw_spin_unlock(&rt_b->rt_runtime_lock);
}

static void start_rt_bandwidth(struct rt_bandwidth *rt_b)
{
	if (!rt_bandwidth_enabled() || rt_b->rt_runtime == RUNTIME_INF)
		return;
	do_start_rt_bandwidth(rt_b);
}

/*
 * Overload marking and the pushable list.
 */

static inline int rt_overloaded(struct rq *rq)
{
	return atomic_read(&rq->rd->rto_count);
}

static void rt_set_overload(struct rq *rq)
{
	if (!rq->online)
		return;
	cpumask_set_cpu((unsigned int)rq->cpu, &rq->rd->rto_mask);
	/* The bit is visible before the count: a puller that sees the
	 * count sees the bit (pull_rt_task's read barrier). */
	smp_wmb();
	atomic_inc(&rq->rd->rto_count);
}

static void rt_clear_overload(struct rq *rq)
{
	if (!rq->online)
		return;
	atomic_dec(&rq->rd->rto_count);
	cpumask_clear_cpu((unsigned int)rq->cpu, &rq->rd->rto_mask);
}

/* The processor is overloaded while it has a migratable task and more
 * than one real-time task. */
static void update_rt_migration(struct rt_rq *rt_rq)
{
	struct rq *rq = rq_of_rt_rq(rt_rq);

	if (rt_rq->rt_nr_migratory && rt_rq->rt_nr_total > 1) {
		if (!rt_rq->overloaded) {
			rt_set_overload(rq);
			rt_rq->overloaded = 1;
		}
	} else if (rt_rq->overloaded) {
		rt_clear_overload(rq);
		rt_rq->overloaded = 0;
	}
}

static inline bool has_pushable_tasks(struct rq *rq)
{
	return !plist_head_empty(&rq->rt.pushable_tasks);
}

static void rt_queue_push_tasks(struct rq *rq)
{
	if (!has_pushable_tasks(rq))
		return;
	queue_balance_callback(rq, &per_cpu(rt_push_head, rq->cpu), push_rt_tasks);
}

static void rt_queue_pull_task(struct rq *rq)
{
	queue_balance_callback(rq, &per_cpu(rt_pull_head, rq->cpu), pull_rt_task);
}

static void enqueue_pushable_task(struct rq *rq, struct task_struct *p)
{
	plist_del(&p->pushable_tasks, &rq->rt.pushable_tasks);
	plist_node_init(&p->pushable_tasks, p->prio);
	plist_add(&p->pushable_tasks, &rq->rt.pushable_tasks);
	if (p->prio < rq->rt.highest_prio.next)
		rq->rt.highest_prio.next = p->prio;
}

static void dequeue_pushable_task(struct rq *rq, struct task_struct *p)
{
	plist_del(&p->pushable_tasks, &rq->rt.pushable_tasks);
	if (has_pushable_tasks(rq)) {
		p = plist_first_entry(&rq->rt.pushable_tasks, struct task_struct, pushable_tasks);
		rq->rt.highest_prio.next = p->prio;
	} else {
		rq->rt.highest_prio.next = MAX_RT_PRIO;
	}
}

/*
 * Bandwidth.
 */

/* Borrows unused budget from the other processors of the root domain,
 * never beyond a whole period.  Called with rt_rq's rt_runtime_lock
 * held; drops it meanwhile. */
static void balance_runtime(struct rt_rq *rt_rq)
{
	struct root_domain *rd = rq_of_rt_rq(rt_rq)->rd;
	struct rt_bandwidth *rt_b = &def_rt_bandwidth;
	u64 rt_period;
	int weight, i;

	if (!sched_feat(RT_RUNTIME_SHARE) || rt_rq->rt_time <= rt_rq->rt_runtime)
		return;

	raw_spin_unlock(&rt_rq->rt_runtime_lock);
	weight = (int)cpumask_weight(&rd->span);

	raw_spin_lock(&rt_b->rt_runtime_lock);
	rt_period = (u64)rt_b->rt_period;
	for_each_cpu(i, &rd->span) {
		struct rt_rq *iter = &cpu_rq(i)->rt;
		s64 diff;

		if (iter == rt_rq)
			continue;
		raw_spin_lock(&iter->rt_runtime_lock);
		/* Unlimited: every processor is, or this one is going
		 * down. */
		if (iter->rt_runtime == RUNTIME_INF)
			goto next;
		diff = (s64)(iter->rt_runtime - iter->rt_time);
		if (diff > 0) {
			diff /= weight;
			if (rt_rq->rt_runtime + (u64)diff > rt_period)
				diff = (s64)(rt_period - rt_rq->rt_runtime);
			iter->rt_runtime -= (u64)diff;
			rt_rq->rt_runtime += (u64)diff;
			if (rt_rq->rt_runtime == rt_period) {
				raw_spin_unlock(&iter->rt_runtime_lock);
				break;
			}
		}
next:
		raw_spin_unlock(&iter->rt_runtime_lock);
	}
	raw_spin_unlock(&rt_b->rt_runtime_lock);

	raw_spin_lock(&rt_rq->rt_runtime_lock);
}

static void sched_rt_rq_dequeue(struct rt_rq *rt_rq);
static void sched_rt_rq_enqueue(struct rt_rq *rt_rq);

/* Whether the queue used its budget: it is then throttled and taken out
 * of the processor's count.  rt_runtime_lock held. */
static int sched_rt_runtime_exceeded(struct rt_rq *rt_rq)
{
	u64 runtime = rt_rq->rt_runtime;

	if (rt_rq->rt_throttled)
		return 1;
	/* A budget of the whole period never throttles. */
	if (runtime >= (u64)def_rt_bandwidth.rt_period)
		return 0;

	balance_runtime(rt_rq);
	runtime = rt_rq->rt_runtime;
	if (runtime == RUNTIME_INF)
		return 0;

	if (rt_rq->rt_time > runtime) {
		if (likely(def_rt_bandwidth.rt_runtime)) {
			static bool reported;

			rt_rq->rt_throttled = 1;
			if (!reported) {
				reported = true;
				printk_deferred("sched: RT throttling activated\n");
			}
		} else {
			/* A global runtime of 0 never throttles: the time
			 * is forgotten instead. */
			rt_rq->rt_time = 0;
		}
		if (rt_rq->rt_throttled) {
			sched_rt_rq_dequeue(rt_rq);
			return 1;
		}
	}
	return 0;
}

/* Charges the running real-time task for the time since it last was,
 * and its processor's real-time budget. */
static void update_curr_rt(struct rq *rq)
{
	struct task_struct *curr = rq->curr;
	struct rt_rq *rt_rq = &rq->rt;
	bool exceeded;
	s64 delta;

	if (curr->sched_class != &rt_sched_class)
		return;
	delta = (s64)(rq_clock_task(rq) - curr->se.exec_start);
	if (delta <= 0)
		return;

	if ((u64)delta > curr->se.statistics.exec_max)
		curr->se.statistics.exec_max = (u64)delta;
	curr->se.sum_exec_runtime += (u64)delta;
	account_group_exec_runtime(curr, (u64)delta);
	curr->se.exec_start = rq_clock_task(rq);
	cpuacct_charge(curr, (u64)delta);

	if (!rt_bandwidth_enabled() || rt_rq->rt_runtime == RUNTIME_INF)
		return;

	raw_spin_lock(&rt_rq->rt_runtime_lock);
	rt_rq->rt_time += (u64)delta;
	exceeded = sched_rt_runtime_exceeded(rt_rq);
	if (exceeded)
		resched_curr(rq);
	raw_spin_unlock(&rt_rq->rt_runtime_lock);
	if (exceeded)
		do_start_rt_bandwidth(&def_rt_bandwidth);
}

/* Whether deadline run time should count against the real-time budget. */
extern "C" bool sched_rt_bandwidth_account(struct rt_rq *rt_rq)
{
	return def_rt_bandwidth.rt_period_active || rt_rq->rt_time < def_rt_bandwidth.rt_runtime;
}

/* One pass of the period timer over the online processors, overrun
 * periods after the last: forgives used time, releases throttled queues
 * that are back within budget.  Returns 1 when every processor was idle
 * (the timer may stop). */
extern "C" int do_sched_rt_period_timer(struct rt_bandwidth *rt_b, int overrun)
{
	int i, idle = 1, throttled = 0;

	for_each_online_cpu(i) {
		struct rq *rq = cpu_rq(i);
		struct rt_rq *rt_rq = &rq->rt;
		int enqueue = 0;

		raw_spin_lock(&rt_rq->rt_runtime_lock);
		if (!sched_feat(RT_RUNTIME_SHARE) && rt_rq->rt_runtime != RUNTIME_INF)
			rt_rq->rt_runtime = rt_b->rt_runtime;
		/* An idle processor costs only this lock. */
		bool skip = !rt_rq->rt_time && !rt_rq->rt_nr_running;
		raw_spin_unlock(&rt_rq->rt_runtime_lock);
		if (skip)
			continue;

		raw_spin_lock(&rq->lock);
		update_rq_clock(rq);

		if (rt_rq->rt_time) {
			u64 runtime;

			raw_spin_lock(&rt_rq->rt_runtime_lock);
			if (rt_rq->rt_throttled)
				balance_runtime(rt_rq);
			runtime = rt_rq->rt_runtime;
			rt_rq->rt_time -= min(rt_rq->rt_time, (u64)(s64)overrun * runtime);
			if (rt_rq->rt_throttled && rt_rq->rt_time < runtime) {
				rt_rq->rt_throttled = 0;
				enqueue = 1;
				/* The first clock update after an idle
				 * stretch must not be skipped. */
				if (rt_rq->rt_nr_running && rq->curr == rq->idle)
					rq->clock_update_flags &= ~RQCF_REQ_SKIP;
			}
			if (rt_rq->rt_time || rt_rq->rt_nr_running)
				idle = 0;
			raw_spin_unlock(&rt_rq->rt_runtime_lock);
		} else if (rt_rq->rt_nr_running) {
			idle = 0;
			if (!rt_rq->rt_throttled)
				enqueue = 1;
		}
		if (rt_rq->rt_throttled)
			throttled = 1;
		if (enqueue)
			sched_rt_rq_enqueue(rt_rq);
		raw_spin_unlock(&rq->lock);
	}

	if (!throttled && (!rt_bandwidth_enabled() || rt_b->rt_runtime == RUNTIME_INF))
		return 1;
	return idle;
}

/* The period timer (hard interrupt): runs a pass for every period that
 * ended since the last, and stops once a pass found every processor
 * idle. */
extern "C" enum hrtimer_restart sched_rt_period_timer(struct hrtimer *timer)
{
	struct rt_bandwidth *rt_b = container_of(timer, struct rt_bandwidth, rt_period_timer);
	int idle = 0;
	int overrun;

	raw_spin_lock(&rt_b->rt_runtime_lock);
	for (;;) {
		overrun = (int)hrtimer_forward_now(timer, rt_b->rt_period);
		if (!overrun)
			break;
		raw_spin_unlock(&rt_b->rt_runtime_lock);
		idle = do_sched_rt_period_timer(rt_b, overrun);
		raw_spin_lock(&rt_b->rt_runtime_lock);
	}
	if (idle)
		rt_b->rt_period_active = 0;
	raw_spin_unlock(&rt_b->rt_runtime_lock);
	return idle ? HRTIMER_NORESTART : HRTIMER_RESTART;
}

/* The budget a processor joins its root domain with. */
static void __enable_runtime(struct rq *rq)
{
	struct rt_bandwidth *rt_b = &def_rt_bandwidth;
	struct rt_rq *rt_rq = &rq->rt;

	if (unlikely(!scheduler_running))
		return;
	raw_spin_lock(&rt_b->rt_runtime_lock);
	raw_spin_lock(&rt_rq->rt_runtime_lock);
	rt_rq->rt_runtime = rt_b->rt_runtime;
	rt_rq->rt_time = 0;
	rt_rq->rt_throttled = 0;
	raw_spin_unlock(&rt_rq->rt_runtime_lock);
	raw_spin_unlock(&rt_b->rt_runtime_lock);
}

/* A processor leaving its root domain gives back what it borrowed and
 * takes back what it lent, then runs unlimited so that nobody borrows
 * from it. */
static void __disable_runtime(struct rq *rq)
{
	struct root_domain *rd = rq->rd;
	struct rt_bandwidth *rt_b = &def_rt_bandwidth;
	struct rt_rq *rt_rq = &rq->rt;
	s64 want;
	int i;

	if (unlikely(!scheduler_running))
		return;

	raw_spin_lock(&rt_b->rt_runtime_lock);
	raw_spin_lock(&rt_rq->rt_runtime_lock);
	if (rt_rq->rt_runtime == RUNTIME_INF || rt_rq->rt_runtime == rt_b->rt_runtime)
		goto balanced;
	raw_spin_unlock(&rt_rq->rt_runtime_lock);

	/* Positive: what this processor lent; negative: what it
	 * borrowed. */
	want = (s64)(rt_b->rt_runtime - rt_rq->rt_runtime);
	for_each_cpu(i, &rd->span) {
		struct rt_rq *iter = &cpu_rq(i)->rt;
		s64 diff;

		if (iter == rt_rq || iter->rt_runtime == RUNTIME_INF)
			continue;
		raw_spin_lock(&iter->rt_runtime_lock);
		if (want > 0) {
			diff = min_t(s64, (s64)iter->rt_runtime, want);
			iter->rt_runtime -= (u64)diff;
			want -= diff;
		} else {
			iter->rt_runtime += (u64)(-want);
			want = 0;
		}
		raw_spin_unlock(&iter->rt_runtime_lock);
		if (!want)
			break;
	}

	raw_spin_lock(&rt_rq->rt_runtime_lock);
	/* Run time can only move between processors, never leak. */
	BUG_ON(want);
balanced:
	rt_rq->rt_runtime = RUNTIME_INF;
	rt_rq->rt_throttled = 0;
	raw_spin_unlock(&rt_rq->rt_runtime_lock);
	raw_spin_unlock(&rt_b->rt_runtime_lock);

	/* The queue counts again, whatever its budget said. */
	sched_rt_rq_enqueue(rt_rq);
}

/* Every processor's budget follows a new global value (the settings
 * handler). */
extern "C" void sched_rt_global_constraints(void)
{
	unsigned long flags;
	int i;

	raw_spin_lock_irqsave(&def_rt_bandwidth.rt_runtime_lock, flags);
	for_each_possible_cpu(i) {
		struct rt_rq *rt_rq = &cpu_rq(i)->rt;

		raw_spin_lock(&rt_rq->rt_runtime_lock);
		rt_rq->rt_runtime = global_rt_runtime();
		raw_spin_unlock(&rt_rq->rt_runtime_lock);
	}
	raw_spin_unlock_irqrestore(&def_rt_bandwidth.rt_runtime_lock, flags);
}

extern "C" void sched_rt_do_global(void)
{
	unsigned long flags;

	raw_spin_lock_irqsave(&def_rt_bandwidth.rt_runtime_lock, flags);
	def_rt_bandwidth.rt_runtime = global_rt_runtime();
	def_rt_bandwidth.rt_period = (ktime_t)global_rt_period();
	raw_spin_unlock_irqrestore(&def_rt_bandwidth.rt_runtime_lock, flags);
}

/*
 * Queueing.
 */

/* Counts the queue's tasks in the processor's nr_running, unless they
 * are counted already or throttled. */
static void enqueue_top_rt_rq(struct rt_rq *rt_rq)
{
	struct rq *rq = rq_of_rt_rq(rt_rq);

	if (rt_rq->rt_queued)
		return;
	if (rt_rq->rt_throttled)
		return;
	if (rt_rq->rt_nr_running) {
		add_nr_running(rq, rt_rq->rt_nr_running);
		rt_rq->rt_queued = 1;
	}
	cpufreq_update_util(rq, 0);
}

static void dequeue_top_rt_rq(struct rt_rq *rt_rq, unsigned int count)
{
	struct rq *rq = rq_of_rt_rq(rt_rq);

	if (!rt_rq->rt_queued)
		return;
	BUG_ON(!rq->nr_running);
	sub_nr_running(rq, count);
	rt_rq->rt_queued = 0;
}

static void sched_rt_rq_dequeue(struct rt_rq *rt_rq)
{
	dequeue_top_rt_rq(rt_rq, rt_rq->rt_nr_running);
}

static void sched_rt_rq_enqueue(struct rt_rq *rt_rq)
{
	struct rq *rq = rq_of_rt_rq(rt_rq);

	if (rt_rq->rt_nr_running) {
		enqueue_top_rt_rq(rt_rq);
		resched_curr(rq);
	}
}

static void inc_rt_tasks(struct sched_rt_entity *rt_se, struct rt_rq *rt_rq)
{
	struct task_struct *p = rt_task_of(rt_se);
	struct rq *rq = rq_of_rt_rq(rt_rq);
	int prio = rt_se_prio(rt_se);

	WARN_ON(!rt_prio(prio));
	rt_rq->rt_nr_running++;
	if (p->policy == SCHED_RR)
		rt_rq->rr_nr_running++;

	if (prio < rt_rq->highest_prio.curr) {
		rt_rq->highest_prio.curr = prio;
		if (rq->online)
			cpupri_set(&rq->rd->cpupri, rq->cpu, prio);
	}

	rt_rq->rt_nr_total++;
	if (p->nr_cpus_allowed > 1)
		rt_rq->rt_nr_migratory++;
	update_rt_migration(rt_rq);

	start_rt_bandwidth(&def_rt_bandwidth);
}

static void dec_rt_tasks(struct sched_rt_entity *rt_se, struct rt_rq *rt_rq)
{
	struct task_struct *p = rt_task_of(rt_se);
	struct rq *rq = rq_of_rt_rq(rt_rq);
	int prio = rt_se_prio(rt_se);
	int prev_prio = rt_rq->highest_prio.curr;

	WARN_ON(!rt_prio(prio));
	WARN_ON(!rt_rq->rt_nr_running);
	rt_rq->rt_nr_running--;
	if (p->policy == SCHED_RR)
		rt_rq->rr_nr_running--;

	if (rt_rq->rt_nr_running) {
		/* The best priority can only have been this one's. */
		WARN_ON(prio < prev_prio);
		if (prio == prev_prio)
			rt_rq->highest_prio.curr =
				(int)find_first_bit(rt_rq->active.bitmap, MAX_RT_PRIO + 1);
	} else {
		rt_rq->highest_prio.curr = MAX_RT_PRIO;
	}
	if (rq->online && rt_rq->highest_prio.curr != prev_prio)
		cpupri_set(&rq->rd->cpupri, rq->cpu, rt_rq->highest_prio.curr);

	rt_rq->rt_nr_total--;
	if (p->nr_cpus_allowed > 1)
		rt_rq->rt_nr_migratory--;
	update_rt_migration(rt_rq);
}

/* A save-only dequeue and its restore leave the entity where it is in
 * its list; everything else moves it. */
static inline bool move_entity(unsigned int flags)
{
	return (flags & (DEQUEUE_SAVE | DEQUEUE_MOVE)) != DEQUEUE_SAVE;
}

static void __delist_rt_entity(struct sched_rt_entity *rt_se, struct rt_prio_array *array)
{
	int prio = rt_se_prio(rt_se);

	list_del_init(&rt_se->run_list);
	if (list_empty(array->queue + prio))
		__clear_bit(prio, array->bitmap);
	rt_se->on_list = 0;
}

static void __enqueue_rt_entity(struct sched_rt_entity *rt_se, unsigned int flags)
{
	struct rt_rq *rt_rq = rt_rq_of_se(rt_se);
	struct rt_prio_array *array = &rt_rq->active;
	int prio = rt_se_prio(rt_se);
	struct list_head *queue = array->queue + prio;

	if (move_entity(flags)) {
		WARN_ON_ONCE(rt_se->on_list);
		if (flags & ENQUEUE_HEAD)
			list_add(&rt_se->run_list, queue);
		else
			list_add_tail(&rt_se->run_list, queue);
		__set_bit(prio, array->bitmap);
		rt_se->on_list = 1;
	}
	rt_se->on_rq = 1;
	inc_rt_tasks(rt_se, rt_rq);
}

static void __dequeue_rt_entity(struct sched_rt_entity *rt_se, unsigned int flags)
{
	struct rt_rq *rt_rq = rt_rq_of_se(rt_se);

	if (move_entity(flags)) {
		WARN_ON_ONCE(!rt_se->on_list);
		__delist_rt_entity(rt_se, &rt_rq->active);
	}
	rt_se->on_rq = 0;
	dec_rt_tasks(rt_se, rt_rq);
}

/* Takes the entity off (with no groups, a stack of one) and the queue
 * out of the processor's count; the caller counts what remains. */
static void dequeue_rt_stack(struct sched_rt_entity *rt_se, unsigned int flags)
{
	struct rt_rq *rt_rq = rt_rq_of_se(rt_se);
	unsigned int rt_nr_running = rt_rq->rt_nr_running;

	rt_se->back = nullptr;
	if (on_rt_rq(rt_se))
		__dequeue_rt_entity(rt_se, flags);
	dequeue_top_rt_rq(rt_rq, rt_nr_running);
}

static void enqueue_task_rt(struct rq *rq, struct task_struct *p, int flags)
{
	struct sched_rt_entity *rt_se = &p->rt;

	if (flags & ENQUEUE_WAKEUP)
		rt_se->timeout = 0;

	dequeue_rt_stack(rt_se, (unsigned int)flags);
	__enqueue_rt_entity(rt_se, (unsigned int)flags);
	enqueue_top_rt_rq(&rq->rt);

	if (!task_current(rq, p) && p->nr_cpus_allowed > 1)
		enqueue_pushable_task(rq, p);
}

static void dequeue_task_rt(struct rq *rq, struct task_struct *p, int flags)
{
	update_curr_rt(rq);
	dequeue_rt_stack(&p->rt, (unsigned int)flags);
	enqueue_top_rt_rq(&rq->rt);
	dequeue_pushable_task(rq, p);
}

/* Moves the entity to the head or tail of its priority list. */
static void requeue_task_rt(struct rq *rq, struct task_struct *p, int head)
{
	struct sched_rt_entity *rt_se = &p->rt;
	struct list_head *queue = rq->rt.active.queue + rt_se_prio(rt_se);

	if (!on_rt_rq(rt_se))
		return;
	if (head)
		list_move(&rt_se->run_list, queue);
	else
		list_move_tail(&rt_se->run_list, queue);
}

static void yield_task_rt(struct rq *rq)
{
	requeue_task_rt(rq, rq->curr, 0);
}

/*
 * Choosing where a task runs.
 */

/* A processor on which task would run at a better priority than what
 * runs there: its own if it qualifies, else this one or the first of the
 * lowest wake-affine domain's, else any; -1 if none or task is bound to
 * one processor.  No lock but RCU. */
static int find_lowest_rq(struct task_struct *task)
{
	struct cpumask *lowest_mask = this_cpu_ptr(&local_cpu_mask);
	int this_cpu = smp_processor_id();
	int cpu = (int)task_cpu(task);
	int best_cpu;

	if (task->nr_cpus_allowed == 1)
		return -1;
	if (!cpupri_find(&task_rq(task)->rd->cpupri, task, lowest_mask))
		return -1;

	/* Cache-hot. */
	if (cpumask_test_cpu((unsigned int)cpu, lowest_mask))
		return cpu;

	if (!cpumask_test_cpu((unsigned int)this_cpu, lowest_mask))
		this_cpu = -1;
	best_cpu = wake_affine_candidate(cpu, this_cpu, lowest_mask);
	if (best_cpu != -1)
		return best_cpu;
	if (this_cpu != -1)
		return this_cpu;
	cpu = (int)cpumask_any(lowest_mask);
	if (cpu < (int)nr_cpu_ids)
		return cpu;
	return -1;
}

static int select_task_rq_rt(struct task_struct *p, int cpu, int sd_flag, int flags)
{
	struct task_struct *curr;
	struct rq *rq;

	if (sd_flag != SD_BALANCE_WAKE && sd_flag != SD_BALANCE_FORK)
		return cpu;

	rq = cpu_rq(cpu);
	rcu_read_lock();
	curr = READ_ONCE(rq->curr);
	/* A real-time task that would preempt a bound or better current
	 * task there goes where it runs at once instead. */
	if (curr && unlikely(rt_task(curr)) &&
	    (curr->nr_cpus_allowed < 2 || curr->prio <= p->prio)) {
		int target = find_lowest_rq(p);

		if (target != -1 && p->prio < cpu_rq(target)->rt.highest_prio.curr)
			cpu = target;
	}
	rcu_read_unlock();
	return cpu;
}

/* Of two equal-priority tasks, the one that cannot go elsewhere runs
 * here: p goes to the head of its list when the current task could be
 * pushed away and p could not. */
static void check_preempt_equal_prio(struct rq *rq, struct task_struct *p)
{
	if (rq->curr->nr_cpus_allowed == 1 ||
	    !cpupri_find(&rq->rd->cpupri, rq->curr, nullptr))
		return;
	if (p->nr_cpus_allowed != 1 && cpupri_find(&rq->rd->cpupri, p, nullptr))
		return;
	requeue_task_rt(rq, p, 1);
	resched_curr(rq);
}

static void check_preempt_curr_rt(struct rq *rq, struct task_struct *p, int flags)
{
	if (p->prio < rq->curr->prio) {
		resched_curr(rq);
		return;
	}
	if (p->prio == rq->curr->prio && !test_tsk_need_resched(rq->curr))
		check_preempt_equal_prio(rq, p);
}

/*
 * Picking.
 */

static struct task_struct *_pick_next_task_rt(struct rq *rq)
{
	struct rt_prio_array *array = &rq->rt.active;
	int idx = (int)find_first_bit(array->bitmap, MAX_RT_PRIO + 1);
	struct sched_rt_entity *rt_se;
	struct task_struct *p;

	BUG_ON(idx >= MAX_RT_PRIO);
	rt_se = list_first_entry(array->queue + idx, struct sched_rt_entity, run_list);
	p = rt_task_of(rt_se);
	p->se.exec_start = rq_clock_task(rq);
	return p;
}

/* A more urgent task is leaving this processor: a pull may be due. */
static inline bool need_pull_rt_task(struct rq *rq, struct task_struct *prev)
{
	return rq->rt.highest_prio.curr > prev->prio;
}

static struct task_struct *pick_next_task_rt(struct rq *rq, struct task_struct *prev,
					     struct rq_flags *rf)
{
	struct task_struct *p;

	if (need_pull_rt_task(rq, prev)) {
		rq_unpin_lock(rq, rf);
		pull_rt_task(rq);
		rq_repin_lock(rq, rf);
		/* The lock may have been dropped: a more urgent class may
		 * have work now. */
		if (unlikely((rq->stop && task_on_rq_queued(rq->stop)) || rq->dl.dl_nr_running))
			return RETRY_TASK;
	}

	if (prev->sched_class == &rt_sched_class)
		update_curr_rt(rq);
	if (!rq->rt.rt_queued)
		return nullptr;

	put_prev_task(rq, prev);
	p = _pick_next_task_rt(rq);
	dequeue_pushable_task(rq, p);
	rt_queue_push_tasks(rq);
	/* A real-time task starts: the time until now was not real-time
	 * running. */
	if (rq->curr->sched_class != &rt_sched_class)
		update_rt_rq_load_avg(rq_clock_task(rq), rq, 0);
	return p;
}

static void put_prev_task_rt(struct rq *rq, struct task_struct *p)
{
	update_curr_rt(rq);
	update_rt_rq_load_avg(rq_clock_task(rq), rq, 1);
	if (on_rt_rq(&p->rt) && p->nr_cpus_allowed > 1)
		enqueue_pushable_task(rq, p);
}

static void set_curr_task_rt(struct rq *rq)
{
	struct task_struct *p = rq->curr;

	p->se.exec_start = rq_clock_task(rq);
	dequeue_pushable_task(rq, p);
}

/* Counts a tick of real-time running against the task's real-time CPU
 * limit (resource 15, us): past it the CPU-time timers check the limit
 * at once. */
static void watchdog(struct rq *rq, struct task_struct *p)
{
	constexpr unsigned long usec_per_tick = 1000000 / HZ;
	unsigned long soft = task_rlimit(p, RLIMIT_RTTIME);
	unsigned long hard, next;

	if (soft == RLIM_INFINITY)
		return;
	if (p->rt.watchdog_stamp != jiffies) {
		p->rt.timeout++;
		p->rt.watchdog_stamp = jiffies;
	}
	hard = task_rlimit_max(p, RLIMIT_RTTIME);
	next = DIV_ROUND_UP(min(soft, hard), usec_per_tick);
	if (p->rt.timeout > next) {
		/* Temporary: setting cputime_expires.sum_exec_runtime, which
		 * makes the CPU-time timers check the limit, comes with
		 * POSIX CPU-time timers. */
	}
}

static void task_tick_rt(struct rq *rq, struct task_struct *p, int queued)
{
	struct sched_rt_entity *rt_se = &p->rt;

	update_curr_rt(rq);
	update_rt_rq_load_avg(rq_clock_task(rq), rq, 1);
	watchdog(rq, p);

	if (p->policy != SCHED_RR)
		return;
	if (--p->rt.time_slice)
		return;
	p->rt.time_slice = (unsigned int)sched_rr_timeslice;

	/* Alone at its priority, the task keeps running with a new
	 * slice. */
	if (rt_se->run_list.prev != rt_se->run_list.next) {
		requeue_task_rt(rq, p, 0);
		resched_curr(rq);
	}
}

static unsigned int get_rr_interval_rt(struct rq *rq, struct task_struct *task)
{
	if (task->policy == SCHED_RR)
		return (unsigned int)sched_rr_timeslice;
	return 0;
}

/*
 * Push and pull.
 */

/* The most urgent pushable task, which must be a queued, migratable
 * real-time task of this processor other than the current one. */
static struct task_struct *pick_next_pushable_task(struct rq *rq)
{
	struct task_struct *p;

	if (!has_pushable_tasks(rq))
		return nullptr;
	p = plist_first_entry(&rq->rt.pushable_tasks, struct task_struct, pushable_tasks);
	BUG_ON(rq->cpu != (int)task_cpu(p));
	BUG_ON(task_current(rq, p));
	BUG_ON(p->nr_cpus_allowed <= 1);
	BUG_ON(!task_on_rq_queued(p));
	BUG_ON(!rt_task(p));
	return p;
}

/* The run queue of a processor where task would run at once, locked
 * beside rq's lock (which is dropped and retaken meanwhile); none after
 * three tries or when the best target already runs something at least
 * as urgent. */
static struct rq *find_lock_lowest_rq(struct task_struct *task, struct rq *rq)
{
	struct rq *lowest_rq = nullptr;

	for (int tries = 0; tries < 3; tries++) {
		int cpu = find_lowest_rq(task);

		if (cpu == -1 || cpu == rq->cpu)
			break;
		lowest_rq = cpu_rq(cpu);

		if (lowest_rq->rt.highest_prio.curr <= task->prio) {
			/* Retrying would find it again. */
			lowest_rq = nullptr;
			break;
		}

		if (double_lock_balance(rq, lowest_rq)) {
			/* The task may have moved, started running, changed
			 * its mask or priority or left while rq was not
			 * locked. */
			if (unlikely(task_rq(task) != rq ||
				     !cpumask_test_cpu((unsigned int)lowest_rq->cpu, task->cpus_ptr) ||
				     task_running(rq, task) || !rt_task(task) ||
				     !task_on_rq_queued(task))) {
				double_unlock_balance(rq, lowest_rq);
				lowest_rq = nullptr;
				break;
			}
		}

		if (lowest_rq->rt.highest_prio.curr > task->prio)
			break;
		double_unlock_balance(rq, lowest_rq);
		lowest_rq = nullptr;
	}
	return lowest_rq;
}

/* Moves the most urgent pushable task to a processor where it runs at
 * once; 1 if one moved. */
static int push_rt_task(struct rq *rq)
{
	struct task_struct *next_task;
	struct rq *lowest_rq;
	int ret = 0;

	if (!rq->rt.overloaded)
		return 0;
	next_task = pick_next_pushable_task(rq);
	if (!next_task)
		return 0;

retry:
	if (WARN_ON(next_task == rq->curr))
		return 0;

	/* Queued after the current task was picked: it runs here. */
	if (unlikely(next_task->prio < rq->curr->prio)) {
		resched_curr(rq);
		return 0;
	}

	get_task_struct(next_task);
	lowest_rq = find_lock_lowest_rq(next_task, rq);
	if (!lowest_rq) {
		struct task_struct *task = pick_next_pushable_task(rq);

		/* The same task again: nowhere to push it. */
		if (task == next_task || !task)
			goto out;
		put_task_struct(next_task);
		next_task = task;
		goto retry;
	}

	deactivate_task(rq, next_task, 0);
	set_task_cpu(next_task, (unsigned int)lowest_rq->cpu);
	activate_task(lowest_rq, next_task, 0);
	ret = 1;
	resched_curr(lowest_rq);
	double_unlock_balance(rq, lowest_rq);
out:
	put_task_struct(next_task);
	return ret;
}

static void push_rt_tasks(struct rq *rq)
{
	while (push_rt_task(rq))
		;
}

/* The push chain: the next overloaded processor to visit after rto_cpu,
 * starting another round while requests came in meanwhile; -1 when the
 * chain ends.  rto_lock held. */
static int rto_next_cpu(struct root_domain *rd)
{
	for (;;) {
		int cpu = (int)cpumask_next(rd->rto_cpu, &rd->rto_mask);
		int next;

		rd->rto_cpu = cpu;
		if (cpu < (int)nr_cpu_ids)
			return cpu;
		rd->rto_cpu = -1;

		next = atomic_read_acquire(&rd->rto_loop_next);
		if (rd->rto_loop == next)
			break;
		rd->rto_loop = next;
	}
	return -1;
}

static inline bool rto_start_trylock(atomic_t *v)
{
	return !atomic_cmpxchg_acquire(v, 0, 1);
}

static inline void rto_start_unlock(atomic_t *v)
{
	atomic_set_release(v, 0);
}

/* Asks the overloaded processors to push, one after another, without
 * taking their locks; a request while a chain runs makes it go round
 * once more. */
static void tell_cpu_to_push(struct rq *rq)
{
	struct root_domain *rd = rq->rd;
	int cpu = -1;

	atomic_inc(&rd->rto_loop_next);
	if (!rto_start_trylock(&rd->rto_loop_start))
		return;

	raw_spin_lock(&rd->rto_lock);
	if (rd->rto_cpu < 0)
		cpu = rto_next_cpu(rd);
	raw_spin_unlock(&rd->rto_lock);

	rto_start_unlock(&rd->rto_loop_start);

	if (cpu >= 0) {
		/* The chain holds the domain until it ends. */
		sched_get_rd(rd);
		irq_work_queue_on(&rd->rto_push_work, cpu);
	}
}

/* A visit of the push chain, on the visited processor. */
static void rto_push_irq_work_func(struct irq_work *work)
{
	struct root_domain *rd = container_of(work, struct root_domain, rto_push_work);
	struct rq *rq = this_rq();
	int cpu;

	if (has_pushable_tasks(rq)) {
		raw_spin_lock(&rq->lock);
		push_rt_tasks(rq);
		raw_spin_unlock(&rq->lock);
	}

	raw_spin_lock(&rd->rto_lock);
	cpu = rto_next_cpu(rd);
	raw_spin_unlock(&rd->rto_lock);

	if (cpu < 0) {
		sched_put_rd(rd);
		return;
	}
	irq_work_queue_on(&rd->rto_push_work, cpu);
}

extern "C" void init_rto_push_work(struct root_domain *rd)
{
	struct irq_work w = IRQ_WORK_INIT_FLAGS(rto_push_irq_work_func, IRQWORK_HARDIRQ);

	rd->rto_push_work = w;
}

/* Whether p could run on cpu and is not running: a candidate to pull. */
static bool pick_rt_task(struct rq *rq, struct task_struct *p, int cpu)
{
	return !task_running(rq, p) && cpumask_test_cpu((unsigned int)cpu, p->cpus_ptr);
}

static struct task_struct *pick_highest_pushable_task(struct rq *rq, int cpu)
{
	struct plist_head *head = &rq->rt.pushable_tasks;
	struct task_struct *p;

	if (!has_pushable_tasks(rq))
		return nullptr;
	plist_for_each_entry(p, head, pushable_tasks) {
		if (pick_rt_task(rq, p, cpu))
			return p;
	}
	return nullptr;
}

/* This processor is about to run something less urgent: take waiting
 * more urgent tasks from the overloaded processors. */
static void pull_rt_task(struct rq *this_rq)
{
	int this_cpu = this_rq->cpu, cpu;
	bool resched = false;
	struct task_struct *p;
	struct rq *src_rq;
	int rt_overload_count = rt_overloaded(this_rq);

	if (likely(!rt_overload_count))
		return;
	/* Pairs with rt_set_overload's write barrier. */
	smp_rmb();
	/* The only overloaded processor is this one. */
	if (rt_overload_count == 1 && cpumask_test_cpu((unsigned int)this_cpu, &this_rq->rd->rto_mask))
		return;

	if (sched_feat(RT_PUSH_IPI)) {
		tell_cpu_to_push(this_rq);
		return;
	}

	for_each_cpu(cpu, &this_rq->rd->rto_mask) {
		if (this_cpu == cpu)
			continue;
		src_rq = cpu_rq(cpu);

		/* Unlocked filter: nothing there beats what runs here. */
		if (src_rq->rt.highest_prio.next >= this_rq->rt.highest_prio.curr)
			continue;

		double_lock_balance(this_rq, src_rq);

		p = pick_highest_pushable_task(src_rq, this_cpu);
		if (p && p->prio < this_rq->rt.highest_prio.curr) {
			WARN_ON(p == src_rq->curr);
			WARN_ON(!task_on_rq_queued(p));
			/* About to preempt src's current task: it runs
			 * there. */
			if (p->prio < src_rq->curr->prio)
				goto skip;
			resched = true;
			deactivate_task(src_rq, p, 0);
			set_task_cpu(p, (unsigned int)this_cpu);
			activate_task(this_rq, p, 0);
		}
skip:
		double_unlock_balance(this_rq, src_rq);
	}

	if (resched)
		resched_curr(this_rq);
}

/* After a wake-up: push when p cannot run here soon. */
static void task_woken_rt(struct rq *rq, struct task_struct *p)
{
	if (!task_running(rq, p) && !test_tsk_need_resched(rq->curr) && p->nr_cpus_allowed > 1 &&
	    (dl_task(rq->curr) || rt_task(rq->curr)) &&
	    (rq->curr->nr_cpus_allowed < 2 || rq->curr->prio <= p->prio))
		push_rt_tasks(rq);
}

static void rq_online_rt(struct rq *rq)
{
	if (rq->rt.overloaded)
		rt_set_overload(rq);
	__enable_runtime(rq);
	cpupri_set(&rq->rd->cpupri, rq->cpu, rq->rt.highest_prio.curr);
}

static void rq_offline_rt(struct rq *rq)
{
	if (rq->rt.overloaded)
		rt_clear_overload(rq);
	__disable_runtime(rq);
	cpupri_set(&rq->rd->cpupri, rq->cpu, CPUPRI_INVALID);
}

static void switched_from_rt(struct rq *rq, struct task_struct *p)
{
	/* The last real-time task left: pull others. */
	if (!task_on_rq_queued(p) || rq->rt.rt_nr_running)
		return;
	rt_queue_pull_task(rq);
}

static void switched_to_rt(struct rq *rq, struct task_struct *p)
{
	if (!task_on_rq_queued(p) || rq->curr == p)
		return;
	if (p->nr_cpus_allowed > 1 && rq->rt.overloaded)
		rt_queue_push_tasks(rq);
	if (p->prio < rq->curr->prio && cpu_online(rq->cpu))
		resched_curr(rq);
}

static void prio_changed_rt(struct rq *rq, struct task_struct *p, int oldprio)
{
	if (!task_on_rq_queued(p))
		return;

	if (rq->curr == p) {
		/* Less urgent now: something elsewhere may beat it. */
		if (oldprio < p->prio)
			rt_queue_pull_task(rq);
		if (p->prio > rq->rt.highest_prio.curr)
			resched_curr(rq);
	} else if (p->prio < rq->curr->prio) {
		resched_curr(rq);
	}
}

extern "C" const struct sched_class rt_sched_class = {
	.next = &fair_sched_class,
	.enqueue_task = enqueue_task_rt,
	.dequeue_task = dequeue_task_rt,
	.yield_task = yield_task_rt,
	.check_preempt_curr = check_preempt_curr_rt,
	.pick_next_task = pick_next_task_rt,
	.put_prev_task = put_prev_task_rt,
	.select_task_rq = select_task_rq_rt,
	.task_woken = task_woken_rt,
	.set_cpus_allowed = set_cpus_allowed_common,
	.rq_online = rq_online_rt,
	.rq_offline = rq_offline_rt,
	.set_curr_task = set_curr_task_rt,
	.task_tick = task_tick_rt,
	.switched_from = switched_from_rt,
	.switched_to = switched_to_rt,
	.prio_changed = prio_changed_rt,
	.get_rr_interval = get_rr_interval_rt,
	.update_curr = update_curr_rt,
};
