/* In-kernel suite of workqueues on one processor (boot with
 * possible_cpus=4): the system workqueues, queueing rules, concurrency
 * management with workers that really sleep, flushing with barriers and
 * colours, cancelling, draining, limits and unbound attributes, the state
 * dump, freezing and asynchronous calls.
 *
 * Items that must stay in their function block on a gate: a real sleep
 * (TASK_UNINTERRUPTIBLE and schedule()), so that the scheduler reports
 * the worker blocked and the pool hands over to another worker.
 *
 * Cases that refuse a queueing onto a draining workqueue, clamp
 * max_active or destroy a busy workqueue leave their warnings in the
 * log. */
#include <tarel/async.h>
#include <tarel/completion.h>
#include <tarel/cpumask.h>
#include <tarel/err.h>
#include <tarel/errno.h>
#include <tarel/kthread.h>
#include <tarel/delay.h>
#include <tarel/ktest.h>
#include <tarel/sched/task.h>
#include <tarel/smp.h>
#include <tarel/sprintf.h>
#include <tarel/string.h>
#include <tarel/workqueue.h>

#include "workqueue_internal.h"

/* --- Fixtures --- */

struct gate {
	struct task_struct *waiter;
	bool open;
};

static void gate_init(struct gate *g)
{
	g->waiter = nullptr;
	g->open = false;
}

static void gate_wait(struct gate *g)
{
	WRITE_ONCE(g->waiter, current);
	for (;;) {
		set_current_state(TASK_UNINTERRUPTIBLE);
		if (READ_ONCE(g->open))
			break;
		schedule();
	}
	__set_current_state(TASK_RUNNING);
}

static void gate_open(struct gate *g)
{
	struct task_struct *t;

	WRITE_ONCE(g->open, true);
	smp_mb();
	t = READ_ONCE(g->waiter);
	if (t)
		wake_up_process(t);
}

/* Gives the processor away until cond holds (bounded: a condition that
 * nothing runnable can make true fails the case instead of hanging). */
#define WAIT_UNTIL(cond)                                                         \
	({                                                                       \
		long __n = 0;                                                    \
		while (!(cond) && __n++ < 2000000)                               \
			yield();                                                 \
		(bool)(cond);                                                    \
	})

/* A thread running fn(arg) once; its end is observable through done. */
struct helper {
	struct task_struct *task;
	void (*fn)(struct helper *h);
	void *arg;
	long result;
	bool started;
	bool done;
};

static int helper_main(void *data)
{
	struct helper *h = (struct helper *)data;

	WRITE_ONCE(h->started, true);
	h->fn(h);
	smp_mb();
	WRITE_ONCE(h->done, true);
	return 0;
}

static bool helper_start(struct helper *h, void (*fn)(struct helper *h), void *arg)
{
	h->fn = fn;
	h->arg = arg;
	h->result = 0;
	h->started = false;
	h->done = false;
	h->task = kthread_create(helper_main, h, "ktest_wqhelper");
	if (IS_ERR(h->task))
		return false;
	get_task_struct(h->task);
	wake_up_process(h->task);
	return true;
}

static void helper_end(struct helper *h)
{
	WAIT_UNTIL(READ_ONCE(h->done));
	kthread_stop(h->task);
	put_task_struct(h->task);
}

static struct worker *current_wq_worker_of(struct task_struct *task)
{
	return (struct worker *)kthread_data(task);
}

static struct pool_workqueue *cpu0_pwq(struct workqueue_struct *wq)
{
	return per_cpu_ptr(wq->cpu_pwqs, 0);
}

/* A blocking item with a record of its runs. */
struct block_work {
	struct work_struct work;
	struct gate gate;
	int runs;
	struct task_struct *ran_in;
};

extern "C" {
static void ktest_wq_block_fn(struct work_struct *work)
{
	struct block_work *bw = container_of(work, struct block_work, work);

	WRITE_ONCE(bw->ran_in, current);
	gate_wait(&bw->gate);
	WRITE_ONCE(bw->runs, bw->runs + 1);
}
}

static void block_work_init(struct block_work *bw)
{
	INIT_WORK(&bw->work, ktest_wq_block_fn);
	gate_init(&bw->gate);
	bw->runs = 0;
	bw->ran_in = nullptr;
}

/* --- Boot state --- */

static void system_workqueues(struct ktest_case *tc)
{
	static const struct {
		struct workqueue_struct **wq;
		const char *name;
		unsigned int flags;
		int max_active;
	} table[] = {
		{ &system_wq, "events", 0, 256 },
		{ &system_highpri_wq, "events_highpri", WQ_HIGHPRI, 256 },
		{ &system_long_wq, "events_long", 0, 256 },
		{ &system_unbound_wq, "events_unbound", WQ_UNBOUND,
		  max<int>(512, 4 * num_possible_cpus()) },
		{ &system_freezable_wq, "events_freezable", WQ_FREEZABLE, 256 },
		{ &system_power_efficient_wq, "events_power_efficient", WQ_POWER_EFFICIENT, 256 },
		{ &system_freezable_power_efficient_wq, "events_freezable_power_efficient",
		  WQ_FREEZABLE | WQ_POWER_EFFICIENT, 256 },
	};

	for (const auto &row : table) {
		struct workqueue_struct *wq = *row.wq;

		KTEST_ASSERT(tc, wq);
		/* Names are cut to WQ_NAME_LEN - 1 characters. */
		KTEST_EXPECT(tc, !strncmp(wq->name, row.name, WQ_NAME_LEN - 1));
		KTEST_EXPECT_EQ(tc, strlen(wq->name), min<size_t>(strlen(row.name), WQ_NAME_LEN - 1));
		KTEST_EXPECT_EQ(tc, wq->flags, row.flags);
		KTEST_EXPECT_EQ(tc, wq->saved_max_active, row.max_active);
	}
	/* CPU 0's normal and high-priority pools have workers; the pools of
	 * CPUs that never came up have none. */
	KTEST_EXPECT(tc, cpu0_pwq(system_wq)->pool->nr_workers >= 1);
	KTEST_EXPECT(tc, cpu0_pwq(system_highpri_wq)->pool->nr_workers >= 1);
	KTEST_EXPECT_EQ(tc, cpu0_pwq(system_highpri_wq)->pool->attrs->nice, -20);
	if (cpu_possible(1) && !cpu_online(1)) {
		KTEST_EXPECT_EQ(tc, per_cpu_ptr(system_wq->cpu_pwqs, 1)->pool->nr_workers, 0);
		KTEST_EXPECT(tc, per_cpu_ptr(system_wq->cpu_pwqs, 1)->pool->flags &
					 POOL_DISASSOCIATED);
	}
}

struct comm_work {
	struct work_struct work;
	char comm[48];
	int id;
	struct task_struct *task;
};

extern "C" {
static void ktest_wq_comm_fn(struct work_struct *work)
{
	struct comm_work *cw = container_of(work, struct comm_work, work);

	cw->task = current;
	cw->id = current_wq_worker()->id;
	wq_worker_comm(cw->comm, sizeof(cw->comm), current);
}
}

static void worker_comm_shows_workqueue(struct ktest_case *tc)
{
	struct comm_work cw = {};
	struct worker *worker;
	char want[48], now[48];

	INIT_WORK(&cw.work, ktest_wq_comm_fn);
	KTEST_ASSERT(tc, queue_work(system_wq, &cw.work));
	/* It may have run already: the tick lets a worker preempt us. */
	flush_work(&cw.work);
	KTEST_ASSERT(tc, cw.task);

	snprintf(want, sizeof(want), "kworker/0:%d+events", cw.id);
	KTEST_EXPECT(tc, !strcmp(cw.comm, want));

	worker = (struct worker *)kthread_data(cw.task);
	KTEST_ASSERT(tc, WAIT_UNTIL(READ_ONCE(worker->flags) & WORKER_IDLE));
	wq_worker_comm(now, sizeof(now), cw.task);
	snprintf(want, sizeof(want), "kworker/0:%d-events", cw.id);
	KTEST_EXPECT(tc, !strcmp(now, want));
}

/* --- Queueing --- */

struct requeue_work {
	struct work_struct work;
	int runs;
	int inside;
	int overlap;
	bool requeued[3];
};

extern "C" {
static void ktest_wq_requeue_fn(struct work_struct *work)
{
	struct requeue_work *rw = container_of(work, struct requeue_work, work);
	int run = rw->runs;

	if (__atomic_fetch_add(&rw->inside, 1, __ATOMIC_SEQ_CST))
		rw->overlap++;
	/* Queued again while it runs: runs once more, afterwards. */
	if (run < 2)
		rw->requeued[run] = queue_work(system_wq, work);
	for (int i = 0; i < 5; i++)
		yield();
	rw->runs = run + 1;
	__atomic_fetch_sub(&rw->inside, 1, __ATOMIC_SEQ_CST);
}
}

/* Delayed work: queued once its timer fires, no sooner than its delay;
 * a shorter delay given while pending takes over; a cancel before the
 * timer fires means it never runs. */
struct delay_probe {
	struct delayed_work dwork;
	int runs;
	unsigned long ran_at;
};

extern "C" {
static void ktest_wq_delay_fn(struct work_struct *work)
{
	struct delay_probe *dp = container_of(to_delayed_work(work), struct delay_probe, dwork);

	dp->ran_at = jiffies;
	WRITE_ONCE(dp->runs, dp->runs + 1);
}
}

/* Until cond or 5 s of jiffies from start, a tick at a time. */
#define WAIT_JIFFIES(cond, start)                                                \
	({                                                                       \
		while (!(cond) && time_before(jiffies, (start) + 5 * HZ))        \
			schedule_timeout_uninterruptible(1);                     \
		(bool)(cond);                                                    \
	})

static void delayed_work_waits_for_its_timer(struct ktest_case *tc)
{
	static struct delay_probe dp;
	unsigned long start;

	memset(&dp, 0, sizeof(dp));
	INIT_DELAYED_WORK(&dp.dwork, ktest_wq_delay_fn);
	start = jiffies;
	KTEST_ASSERT(tc, queue_delayed_work(system_wq, &dp.dwork, 10));
	KTEST_EXPECT(tc, delayed_work_pending(&dp.dwork));
	KTEST_EXPECT(tc, !queue_delayed_work(system_wq, &dp.dwork, 1));
	KTEST_ASSERT(tc, WAIT_JIFFIES(READ_ONCE(dp.runs) == 1, start));
	KTEST_EXPECT(tc, dp.ran_at - start >= 10);

	/* A long delay cut short while pending. */
	start = jiffies;
	KTEST_EXPECT(tc, queue_delayed_work(system_wq, &dp.dwork, 100 * HZ));
	KTEST_EXPECT(tc, mod_delayed_work(system_wq, &dp.dwork, 2));
	KTEST_ASSERT(tc, WAIT_JIFFIES(READ_ONCE(dp.runs) == 2, start));
	KTEST_EXPECT(tc, dp.ran_at - start >= 2 && dp.ran_at - start < 5 * HZ);

	/* Cancelled before its timer: never runs. */
	KTEST_EXPECT(tc, queue_delayed_work(system_wq, &dp.dwork, 5));
	KTEST_EXPECT(tc, cancel_delayed_work_sync(&dp.dwork));
	schedule_timeout_uninterruptible(20);
	KTEST_EXPECT_EQ(tc, READ_ONCE(dp.runs), 2);
}

static void pending_and_requeue(struct ktest_case *tc)
{
	struct requeue_work rw = {};

	INIT_WORK(&rw.work, ktest_wq_requeue_fn);
	KTEST_EXPECT_EQ(tc, atomic_long_read(&rw.work.data), (long)WORK_STRUCT_NO_POOL);
	/* Still pending (no worker may run in between): refused. */
	preempt_disable();
	bool first = queue_work(system_wq, &rw.work);
	bool again = queue_work(system_wq, &rw.work);
	preempt_enable();
	KTEST_ASSERT(tc, first);
	KTEST_EXPECT(tc, !again);
	KTEST_ASSERT(tc, WAIT_UNTIL(READ_ONCE(rw.runs) == 3 && !work_busy(&rw.work)));
	KTEST_EXPECT(tc, rw.requeued[0] && rw.requeued[1]);
	KTEST_EXPECT_EQ(tc, rw.overlap, 0);
	/* Off queue: the pool that ran it is recorded, nothing pending. */
	KTEST_EXPECT_EQ(tc, atomic_long_read(&rw.work.data),
			(long)cpu0_pwq(system_wq)->pool->id << WORK_OFFQ_POOL_SHIFT);
}

struct order_work {
	struct work_struct work;
	int index;
};

static int order_log[8];
static int order_n;
static int order_inside;
static int order_overlap;

extern "C" {
static void ktest_wq_order_fn(struct work_struct *work)
{
	struct order_work *ow = container_of(work, struct order_work, work);

	if (__atomic_fetch_add(&order_inside, 1, __ATOMIC_SEQ_CST))
		order_overlap++;
	for (int i = 0; i < 3; i++)
		yield();
	order_log[order_n++] = ow->index;
	__atomic_fetch_sub(&order_inside, 1, __ATOMIC_SEQ_CST);
}
}

static void max_active_one_holds_back(struct ktest_case *tc)
{
	struct workqueue_struct *wq = alloc_workqueue("ktest_ma1", 0, 1);
	struct block_work first;
	struct order_work second;

	KTEST_ASSERT(tc, wq);
	block_work_init(&first);
	INIT_WORK(&second.work, ktest_wq_order_fn);
	second.index = 1;
	order_n = 0;

	KTEST_EXPECT(tc, queue_work(wq, &first.work));
	KTEST_ASSERT(tc, WAIT_UNTIL(READ_ONCE(first.ran_in)));
	KTEST_EXPECT(tc, !workqueue_congested(WORK_CPU_UNBOUND, wq));
	KTEST_EXPECT(tc, queue_work(wq, &second.work));
	/* Throttled: on delayed_works, marked DELAYED. */
	KTEST_EXPECT(tc, workqueue_congested(WORK_CPU_UNBOUND, wq));
	KTEST_EXPECT(tc, *work_data_bits(&second.work) & WORK_STRUCT_DELAYED);
	for (int i = 0; i < 20; i++)
		yield();
	KTEST_EXPECT_EQ(tc, order_n, 0);

	gate_open(&first.gate);
	flush_workqueue(wq);
	KTEST_EXPECT_EQ(tc, first.runs, 1);
	KTEST_EXPECT_EQ(tc, order_n, 1);
	KTEST_EXPECT(tc, !workqueue_congested(WORK_CPU_UNBOUND, wq));
	destroy_workqueue(wq);
}

static void unbound_one_is_ordered(struct ktest_case *tc)
{
	struct workqueue_struct *wq = alloc_workqueue("ktest_ord", WQ_UNBOUND, 1);
	struct order_work works[6];

	KTEST_ASSERT(tc, wq);
	KTEST_EXPECT(tc, wq->flags & __WQ_ORDERED);
	KTEST_EXPECT(tc, list_is_singular(&wq->pwqs));
	KTEST_EXPECT(tc, wq->pwqs.next == &wq->dfl_pwq->pwqs_node);

	order_n = 0;
	order_overlap = 0;
	for (int i = 0; i < 6; i++) {
		INIT_WORK(&works[i].work, ktest_wq_order_fn);
		works[i].index = i;
		KTEST_EXPECT(tc, queue_work(wq, &works[i].work));
	}
	flush_workqueue(wq);
	KTEST_EXPECT_EQ(tc, order_n, 6);
	KTEST_EXPECT_EQ(tc, order_overlap, 0);
	for (int i = 0; i < 6; i++)
		KTEST_EXPECT_EQ(tc, order_log[i], i);
	destroy_workqueue(wq);
}

/* --- Concurrency management --- */

#define CHAIN 8

struct chain_work {
	struct work_struct work;
	int index;
};

static struct gate chain_gates[CHAIN];
static bool chain_finished[CHAIN];

extern "C" {
static void ktest_wq_chain_fn(struct work_struct *work)
{
	struct chain_work *cw = container_of(work, struct chain_work, work);
	int i = cw->index;

	/* Each item releases the one before and sleeps until the next one
	 * runs: only a pool that hands over from a blocked worker to
	 * another (creating workers as needed) gets to the end. */
	if (i > 0)
		gate_open(&chain_gates[i - 1]);
	if (i < CHAIN - 1)
		gate_wait(&chain_gates[i]);
	WRITE_ONCE(chain_finished[i], true);
}
}

static void blocked_worker_hands_over(struct ktest_case *tc)
{
	static struct chain_work works[CHAIN];

	for (int i = 0; i < CHAIN; i++) {
		gate_init(&chain_gates[i]);
		chain_finished[i] = false;
		INIT_WORK(&works[i].work, ktest_wq_chain_fn);
		works[i].index = i;
	}
	for (int i = 0; i < CHAIN; i++)
		KTEST_EXPECT(tc, queue_work(system_wq, &works[i].work));
	for (int i = 0; i < CHAIN; i++)
		KTEST_EXPECT(tc, flush_work(&works[i].work) || READ_ONCE(chain_finished[i]));
	for (int i = 0; i < CHAIN; i++)
		KTEST_EXPECT(tc, chain_finished[i]);
	/* The pool grew beyond its first worker. */
	KTEST_EXPECT(tc, cpu0_pwq(system_wq)->pool->nr_workers >= 2);
}

/* --- Flushing an item --- */

/* Blocks on a gate of its own in each of its two runs. */
struct twice_work {
	struct work_struct work;
	struct gate gates[2];
	int runs;
	int started;
	struct task_struct *ran_in;
};

extern "C" {
static void ktest_wq_twice_fn(struct work_struct *work)
{
	struct twice_work *tw = container_of(work, struct twice_work, work);
	int run = tw->runs;

	WRITE_ONCE(tw->ran_in, current);
	WRITE_ONCE(tw->started, tw->started + 1);
	gate_wait(&tw->gates[run]);
	WRITE_ONCE(tw->runs, run + 1);
}
}

struct flush_probe {
	struct twice_work *tw;
	bool flushed;
	int runs_at_return;
};

static void flush_probe_helper(struct helper *h)
{
	struct flush_probe *fp = (struct flush_probe *)h->arg;

	fp->flushed = flush_work(&fp->tw->work);
	fp->runs_at_return = READ_ONCE(fp->tw->runs);
}

static void flush_work_cases(struct ktest_case *tc)
{
	struct block_work bw;
	struct order_work idle;
	struct twice_work tw;
	struct flush_probe fp = { &tw, false, -1 };
	struct worker *worker;
	struct helper h;

	/* Queued: true once it ran.  The worker must not run it before the
	 * flush starts waiting: the tick would let it preempt this thread. */
	block_work_init(&bw);
	bw.gate.open = true;
	{
		ktest_alone quiet;

		KTEST_ASSERT(tc, queue_work(system_wq, &bw.work));
		KTEST_EXPECT(tc, flush_work(&bw.work));
	}
	KTEST_EXPECT_EQ(tc, bw.runs, 1);

	/* Idle (never queued, and after a run): false at once. */
	INIT_WORK(&idle.work, ktest_wq_order_fn);
	KTEST_EXPECT(tc, !flush_work(&idle.work));
	KTEST_EXPECT(tc, !flush_work(&bw.work));

	/* Running, then queued again while the flush waits: the barrier
	 * went in front of the worker's next items, so only the running
	 * instance is waited for. */
	INIT_WORK(&tw.work, ktest_wq_twice_fn);
	gate_init(&tw.gates[0]);
	gate_init(&tw.gates[1]);
	tw.runs = 0;
	tw.started = 0;
	KTEST_ASSERT(tc, queue_work(system_wq, &tw.work));
	KTEST_ASSERT(tc, WAIT_UNTIL(READ_ONCE(tw.started) == 1));
	worker = current_wq_worker_of(tw.ran_in);
	KTEST_ASSERT(tc, helper_start(&h, flush_probe_helper, &fp));
	KTEST_ASSERT(tc, WAIT_UNTIL(!list_empty(&worker->scheduled)));
	KTEST_ASSERT(tc, queue_work(system_wq, &tw.work));
	for (int i = 0; i < 20; i++)
		yield();
	KTEST_EXPECT(tc, !READ_ONCE(h.done));

	gate_open(&tw.gates[0]);
	helper_end(&h);
	KTEST_EXPECT(tc, fp.flushed);
	KTEST_EXPECT_EQ(tc, fp.runs_at_return, 1);

	KTEST_ASSERT(tc, WAIT_UNTIL(READ_ONCE(tw.started) == 2));
	/* The woken worker must not finish before the flush looks: as the
	 * top FIFO task this thread runs until the flush waits. */
	{
		ktest_alone quiet;

		gate_open(&tw.gates[1]);
		KTEST_EXPECT(tc, flush_work(&tw.work));
	}
	KTEST_EXPECT_EQ(tc, tw.runs, 2);

	/* Queued again before the flush: the barrier follows the queued
	 * instance, so that one is waited for too. */
	gate_init(&tw.gates[0]);
	gate_init(&tw.gates[1]);
	tw.runs = 0;
	tw.started = 0;
	KTEST_ASSERT(tc, queue_work(system_wq, &tw.work));
	KTEST_ASSERT(tc, WAIT_UNTIL(READ_ONCE(tw.started) == 1));
	KTEST_ASSERT(tc, queue_work(system_wq, &tw.work));
	KTEST_ASSERT(tc, helper_start(&h, flush_probe_helper, &fp));
	KTEST_ASSERT(tc, WAIT_UNTIL(READ_ONCE(h.started)));
	gate_open(&tw.gates[0]);
	KTEST_ASSERT(tc, WAIT_UNTIL(READ_ONCE(tw.started) == 2));
	for (int i = 0; i < 20; i++)
		yield();
	KTEST_EXPECT(tc, !READ_ONCE(h.done));
	gate_open(&tw.gates[1]);
	helper_end(&h);
	KTEST_EXPECT(tc, fp.flushed);
	KTEST_EXPECT_EQ(tc, fp.runs_at_return, 2);
	KTEST_EXPECT(tc, !flush_work(&tw.work));
}

static void flush_work_helper(struct helper *h)
{
	h->result = flush_work((struct work_struct *)h->arg);
}

/* --- Cancelling --- */

static void cancel_helper(struct helper *h)
{
	h->result = cancel_work_sync((struct work_struct *)h->arg);
}

static void cancel_cases(struct ktest_case *tc)
{
	struct workqueue_struct *wq = alloc_workqueue("ktest_cancel", 0, 1);
	struct block_work running, held;
	struct helper c1, c2;

	KTEST_ASSERT(tc, wq);

	/* A pending item (held back behind a running one): true, and its
	 * function never runs. */
	block_work_init(&running);
	block_work_init(&held);
	KTEST_ASSERT(tc, queue_work(wq, &running.work));
	KTEST_ASSERT(tc, WAIT_UNTIL(READ_ONCE(running.ran_in)));
	KTEST_ASSERT(tc, queue_work(wq, &held.work));
	KTEST_EXPECT(tc, cancel_work_sync(&held.work));
	KTEST_EXPECT(tc, !work_pending(&held.work));
	KTEST_EXPECT_EQ(tc, atomic_long_read(&held.work.data), (long)WORK_STRUCT_NO_POOL);
	KTEST_EXPECT_EQ(tc, cpu0_pwq(wq)->nr_active, 1);
	KTEST_EXPECT(tc, list_empty(&cpu0_pwq(wq)->delayed_works));

	/* A running one, cancelled twice at once: both wait until it is
	 * idle; neither found it pending. */
	KTEST_ASSERT(tc, helper_start(&c1, cancel_helper, &running.work));
	KTEST_ASSERT(tc, WAIT_UNTIL(READ_ONCE(c1.started)));
	KTEST_ASSERT(tc, helper_start(&c2, cancel_helper, &running.work));
	KTEST_ASSERT(tc, WAIT_UNTIL(READ_ONCE(c2.started)));
	for (int i = 0; i < 20; i++)
		yield();
	KTEST_EXPECT(tc, !READ_ONCE(c1.done) && !READ_ONCE(c2.done));
	/* While cancelling, queueing fails. */
	KTEST_EXPECT(tc, !queue_work(wq, &running.work));

	gate_open(&running.gate);
	KTEST_ASSERT(tc, WAIT_UNTIL(READ_ONCE(c1.done) && READ_ONCE(c2.done)));
	KTEST_EXPECT_EQ(tc, c1.result, 0L);
	KTEST_EXPECT_EQ(tc, c2.result, 0L);
	KTEST_EXPECT_EQ(tc, running.runs, 1);
	KTEST_EXPECT(tc, !work_busy(&running.work));
	helper_end(&c1);
	helper_end(&c2);

	flush_workqueue(wq);
	KTEST_EXPECT_EQ(tc, held.runs, 0);
	destroy_workqueue(wq);
}

/* --- Flush colours --- */

#define FLUSHERS 15

struct flusher_arg {
	struct workqueue_struct *wq;
	int queued_before;	/* items queued before this flusher's call */
	bool all_done_at_return;
};

static struct block_work colour_works[FLUSHERS];

static void flush_wq_helper(struct helper *h)
{
	struct flusher_arg *fa = (struct flusher_arg *)h->arg;
	bool ok = true;

	flush_workqueue(fa->wq);
	for (int i = 0; i < fa->queued_before; i++)
		if (READ_ONCE(colour_works[i].runs) != 1)
			ok = false;
	fa->all_done_at_return = ok;
}

static void fifteen_flushers(struct ktest_case *tc)
{
	struct workqueue_struct *wq = alloc_workqueue("ktest_colours", 0, 0);
	static struct helper helpers[FLUSHERS];
	static struct flusher_arg args[FLUSHERS];

	KTEST_ASSERT(tc, wq);

	/* Item 0 blocks the first colour; the others pass at once. */
	for (int i = 0; i < FLUSHERS; i++) {
		block_work_init(&colour_works[i]);
		if (i)
			colour_works[i].gate.open = true;
	}

	for (int i = 0; i < FLUSHERS; i++) {
		KTEST_ASSERT(tc, queue_work(wq, &colour_works[i].work));
		args[i] = { wq, i + 1, false };
		KTEST_ASSERT(tc, helper_start(&helpers[i], flush_wq_helper, &args[i]));
		if (i < FLUSHERS - 1) {
			/* It took a colour. */
			KTEST_ASSERT(tc, WAIT_UNTIL(READ_ONCE(wq->work_color) == i + 1));
		} else {
			/* Colours full: the fifteenth waits without one. */
			KTEST_ASSERT(tc, WAIT_UNTIL(!list_empty(&wq->flusher_overflow)));
		}
	}
	KTEST_EXPECT_EQ(tc, wq->flush_color, 0);
	KTEST_EXPECT(tc, !list_empty(&wq->flusher_queue));
	for (int i = 0; i < FLUSHERS; i++)
		KTEST_EXPECT(tc, !READ_ONCE(helpers[i].done));

	gate_open(&colour_works[0].gate);
	for (int i = 0; i < FLUSHERS; i++) {
		helper_end(&helpers[i]);
		KTEST_EXPECT(tc, args[i].all_done_at_return);
	}

	/* Idle again: a flush returns at once with the colours level. */
	flush_workqueue(wq);
	KTEST_EXPECT_EQ(tc, wq->flush_color, wq->work_color);
	KTEST_EXPECT(tc, !wq->first_flusher);
	destroy_workqueue(wq);
}

/* --- Draining --- */

struct drain_work {
	struct work_struct work;
	struct workqueue_struct *wq;
	struct gate gate;
	int runs;
};

extern "C" {
static void ktest_wq_drain_fn(struct work_struct *work)
{
	struct drain_work *dw = container_of(work, struct drain_work, work);

	if (dw->runs == 0)
		gate_wait(&dw->gate);
	/* Chained queueing is allowed while draining. */
	if (++dw->runs < 3)
		queue_work(dw->wq, work);
}
}

static void drain_helper(struct helper *h)
{
	drain_workqueue((struct workqueue_struct *)h->arg);
}

static void drain_runs_chain_refuses_outsiders(struct ktest_case *tc)
{
	struct workqueue_struct *wq = alloc_workqueue("ktest_drain", 0, 0);
	struct drain_work dw;
	struct order_work outsider;
	struct helper h;

	KTEST_ASSERT(tc, wq);
	INIT_WORK(&dw.work, ktest_wq_drain_fn);
	dw.wq = wq;
	gate_init(&dw.gate);
	dw.runs = 0;
	INIT_WORK(&outsider.work, ktest_wq_order_fn);
	order_n = 0;

	KTEST_ASSERT(tc, queue_work(wq, &dw.work));
	KTEST_ASSERT(tc, helper_start(&h, drain_helper, wq));
	KTEST_ASSERT(tc, WAIT_UNTIL(READ_ONCE(wq->flags) & __WQ_DRAINING));

	/* From outside: refused with a warning, left pending. */
	ktest_log_start();
	queue_work(wq, &outsider.work);
	ktest_log_stop();
	KTEST_EXPECT(tc, ktest_log_has("WARNING: CPU: 0"));
	KTEST_EXPECT(tc, work_pending(&outsider.work));
	KTEST_EXPECT(tc, list_empty(&outsider.work.entry));

	gate_open(&dw.gate);
	helper_end(&h);
	KTEST_EXPECT_EQ(tc, dw.runs, 3);
	KTEST_EXPECT(tc, !(wq->flags & __WQ_DRAINING));
	KTEST_EXPECT_EQ(tc, order_n, 0);
	destroy_workqueue(wq);
}

/* --- Limits and attributes --- */

static void max_active_limits(struct ktest_case *tc)
{
	struct workqueue_struct *wq, *ordered;

	ktest_log_start();
	wq = alloc_workqueue("ktest_many", 0, 1000);
	ktest_log_stop();
	KTEST_ASSERT(tc, wq);
	KTEST_EXPECT(tc, ktest_log_has("workqueue: max_active 1000 requested for ktest_many is out "
				       "of range, clamping between 1 and 512"));
	KTEST_EXPECT_EQ(tc, wq->saved_max_active, 512);
	KTEST_EXPECT_EQ(tc, cpu0_pwq(wq)->max_active, 512);

	ktest_log_start();
	workqueue_set_max_active(wq, 0);
	ktest_log_stop();
	KTEST_EXPECT(tc, ktest_log_has("max_active 0 requested for ktest_many"));
	KTEST_EXPECT_EQ(tc, wq->saved_max_active, 1);
	KTEST_EXPECT_EQ(tc, cpu0_pwq(wq)->max_active, 1);
	destroy_workqueue(wq);

	wq = alloc_workqueue("ktest_dfl", 0, 0);
	KTEST_ASSERT(tc, wq);
	KTEST_EXPECT_EQ(tc, wq->saved_max_active, 256);
	destroy_workqueue(wq);

	/* Explicitly ordered: the limit stays, with a warning. */
	ordered = alloc_ordered_workqueue("ktest_ordx", 0);
	KTEST_ASSERT(tc, ordered);
	ktest_log_start();
	workqueue_set_max_active(ordered, 8);
	ktest_log_stop();
	KTEST_EXPECT(tc, ktest_log_has("WARNING: CPU: 0"));
	KTEST_EXPECT_EQ(tc, ordered->saved_max_active, 1);
	KTEST_EXPECT(tc, ordered->flags & __WQ_ORDERED);
	destroy_workqueue(ordered);
}

static bool probe_rescuer;

extern "C" {
static void ktest_wq_is_rescuer_fn(struct work_struct *work)
{
	probe_rescuer = current_is_workqueue_rescuer() || !current_work();
}
}

/* A memory-reclaim workqueue owns a rescuer named after it, asleep until
 * a pool calls for help; it goes with the workqueue. */
static void rescuer_lives_with_its_workqueue(struct ktest_case *tc)
{
	struct workqueue_struct *wq = create_workqueue("ktest_reclaim");
	struct work_struct w;

	KTEST_ASSERT(tc, wq);
	KTEST_EXPECT(tc, wq->flags & WQ_MEM_RECLAIM);
	KTEST_ASSERT(tc, wq->rescuer);
	KTEST_EXPECT(tc, !strcmp(wq->rescuer->task->comm, "ktest_reclaim"));
	KTEST_EXPECT(tc, wq->rescuer->rescue_wq == wq);
	KTEST_ASSERT(tc, WAIT_UNTIL(READ_ONCE(wq->rescuer->task->state) == TASK_IDLE));
	KTEST_EXPECT(tc, wq->rescuer->task->flags & PF_WQ_WORKER);

	/* Ordinary items run in pool workers. */
	probe_rescuer = true;
	INIT_WORK(&w, ktest_wq_is_rescuer_fn);
	KTEST_EXPECT(tc, queue_work(wq, &w));
	flush_work(&w);
	KTEST_EXPECT(tc, !probe_rescuer);
	KTEST_EXPECT(tc, !current_is_workqueue_rescuer());
	destroy_workqueue(wq);
}

static void set_mask(struct cpumask *m, int first, int last)
{
	cpumask_clear(m);
	for (int cpu = first; cpu <= last; cpu++)
		cpumask_set_cpu(cpu, m);
}

static void shared_unbound_pools(struct ktest_case *tc)
{
	struct workqueue_struct *a = alloc_workqueue("ktest_ua", WQ_UNBOUND, 0);
	struct workqueue_struct *b = alloc_workqueue("ktest_ub", WQ_UNBOUND, 0);
	struct workqueue_attrs *attrs = alloc_workqueue_attrs(GFP_KERNEL);
	struct worker_pool *shared, *moved;

	KTEST_ASSERT(tc, a && b && attrs);

	/* Attributes nobody else uses: one new pool for both. */
	attrs->nice = 7;
	set_mask(attrs->cpumask, 0, 2);
	KTEST_EXPECT_EQ(tc, apply_workqueue_attrs(a, attrs), 0);
	KTEST_EXPECT_EQ(tc, apply_workqueue_attrs(b, attrs), 0);
	flush_workqueue(system_wq); /* the old pool_workqueues' release */
	shared = a->dfl_pwq->pool;
	KTEST_EXPECT(tc, b->dfl_pwq->pool == shared);
	KTEST_EXPECT_EQ(tc, shared->refcnt, 2);
	KTEST_EXPECT_EQ(tc, shared->attrs->nice, 7);
	KTEST_EXPECT(tc, shared->cpu < 0);
	KTEST_EXPECT(tc, shared->nr_workers >= 1);

	/* A new mask moves one to another pool; the first stays with b. */
	if (num_possible_cpus() < 2) {
		ktest_note(tc, "moving between masks needs possible_cpus=4");
		goto out;
	}
	set_mask(attrs->cpumask, 0, 0);
	KTEST_EXPECT_EQ(tc, apply_workqueue_attrs(a, attrs), 0);
	flush_workqueue(system_wq);
	moved = a->dfl_pwq->pool;
	KTEST_EXPECT(tc, moved != shared);
	KTEST_EXPECT(tc, b->dfl_pwq->pool == shared);
	KTEST_EXPECT_EQ(tc, shared->refcnt, 1);
	KTEST_EXPECT_EQ(tc, moved->refcnt, 1);
	KTEST_EXPECT(tc, cpumask_equal(a->unbound_attrs->cpumask, attrs->cpumask));

out:
	/* Bound workqueues have no attributes to apply. */
	KTEST_EXPECT_EQ(tc, apply_workqueue_attrs(system_wq, attrs), -EINVAL);

	free_workqueue_attrs(attrs);
	destroy_workqueue(a);
	destroy_workqueue(b);
	flush_workqueue(system_wq);
}

static void unbound_cpumask_limits_pools(struct ktest_case *tc)
{
	struct workqueue_struct *wq = alloc_workqueue("ktest_umask", WQ_UNBOUND, 0);
	struct workqueue_attrs *attrs = alloc_workqueue_attrs(GFP_KERNEL);
	cpumask_var_t mask, want;

	KTEST_ASSERT(tc, wq && attrs);
	if (num_possible_cpus() < 4) {
		ktest_note(tc, "needs possible_cpus=4");
		free_workqueue_attrs(attrs);
		destroy_workqueue(wq);
		return;
	}

	set_mask(mask, 0, 1);
	KTEST_EXPECT_EQ(tc, workqueue_set_unbound_cpumask(mask), 0);

	/* Asking for CPUs 2-3 only: the pools use the allowed 0-1, the
	 * workqueue remembers what it asked for. */
	set_mask(attrs->cpumask, 2, 3);
	KTEST_EXPECT_EQ(tc, apply_workqueue_attrs(wq, attrs), 0);
	set_mask(want, 0, 1);
	KTEST_EXPECT(tc, cpumask_equal(wq->dfl_pwq->pool->attrs->cpumask, want));
	KTEST_EXPECT(tc, cpumask_equal(wq->unbound_attrs->cpumask, attrs->cpumask));

	/* No possible CPU: refused, nothing changes. */
	cpumask_clear(mask);
	cpumask_set_cpu(5, mask);
	KTEST_EXPECT_EQ(tc, workqueue_set_unbound_cpumask(mask), -EINVAL);
	KTEST_EXPECT_EQ(tc, apply_workqueue_attrs(wq, attrs), 0);
	KTEST_EXPECT(tc, cpumask_equal(wq->dfl_pwq->pool->attrs->cpumask, want));

	/* Back to every CPU: the workqueue gets what it asked for. */
	cpumask_copy(mask, cpu_possible_mask);
	KTEST_EXPECT_EQ(tc, workqueue_set_unbound_cpumask(mask), 0);
	KTEST_EXPECT(tc, cpumask_equal(wq->dfl_pwq->pool->attrs->cpumask, attrs->cpumask));
	KTEST_EXPECT(tc, cpumask_equal(system_unbound_wq->dfl_pwq->pool->attrs->cpumask,
				       cpu_possible_mask));

	free_workqueue_attrs(attrs);
	destroy_workqueue(wq);
	flush_workqueue(system_wq);
}

static bool on_cpu_ran;

static long ktest_wq_on_cpu_fn(void *arg)
{
	WRITE_ONCE(on_cpu_ran, true);
	return (long)arg + smp_processor_id();
}

static void work_on_cpu_cases(struct ktest_case *tc)
{
	unsigned int cpu, last = 0;

	for_each_possible_cpu(cpu) {
		if (cpu_online(cpu)) {
			last = cpu;
			continue;
		}
		on_cpu_ran = false;
		KTEST_EXPECT_EQ(tc, work_on_cpu_safe((int)cpu, ktest_wq_on_cpu_fn, (void *)40L), -ENODEV);
		KTEST_EXPECT(tc, !on_cpu_ran);
	}
	on_cpu_ran = false;
	KTEST_EXPECT_EQ(tc, work_on_cpu_safe(0, ktest_wq_on_cpu_fn, (void *)40L), 40L);
	KTEST_EXPECT(tc, on_cpu_ran);
	/* The function runs on the processor named. */
	KTEST_EXPECT_EQ(tc, work_on_cpu_safe((int)last, ktest_wq_on_cpu_fn, (void *)40L), 40L + (long)last);
}

static int on_each_cpu_runs;

extern "C" {
static void ktest_wq_each_fn(struct work_struct *work)
{
	__atomic_fetch_add(&on_each_cpu_runs, 1, __ATOMIC_SEQ_CST);
}
}

static void schedule_on_each_online_cpu(struct ktest_case *tc)
{
	on_each_cpu_runs = 0;
	KTEST_EXPECT_EQ(tc, schedule_on_each_cpu(ktest_wq_each_fn), 0);
	KTEST_EXPECT_EQ(tc, on_each_cpu_runs, (int)num_online_cpus());
}

/* --- State dump --- */

extern "C" {
static void ktest_wq_dump_b(struct work_struct *work)
{
}
static void ktest_wq_dump_c(struct work_struct *work)
{
}
}

static void dump_shows_busy_state(struct ktest_case *tc)
{
	struct workqueue_struct *wq = alloc_workqueue("ktest_dump", 0, 1);
	struct block_work a;
	struct work_struct b, c;
	struct helper fa, fb;
	char line[160];

	KTEST_ASSERT(tc, wq);

	/* Quiet: the header alone.  Work the tick's timers queue (the
	 * clocksource's, the TSC's refinement) may be running: wait for a
	 * quiet moment. */
	for (int attempt = 0; attempt < 100; attempt++) {
		flush_workqueue(system_wq);
		ktest_log_start();
		show_workqueue_state();
		ktest_log_stop();
		if (!ktest_log_has("workqueue ") && !ktest_log_has("pool "))
			break;
		msleep(10);
	}
	KTEST_EXPECT(tc, ktest_log_has("Showing busy workqueues and worker pools:"));
	KTEST_EXPECT(tc, !ktest_log_has("workqueue "));
	KTEST_EXPECT(tc, !ktest_log_has("pool "));

	/* a runs and blocks with a flusher behind it; b is held back with a
	 * flusher of its own, c after it. */
	block_work_init(&a);
	INIT_WORK(&b, ktest_wq_dump_b);
	INIT_WORK(&c, ktest_wq_dump_c);
	KTEST_ASSERT(tc, queue_work(wq, &a.work));
	KTEST_ASSERT(tc, WAIT_UNTIL(READ_ONCE(a.ran_in)));
	KTEST_ASSERT(tc, helper_start(&fa, flush_work_helper, &a.work));
	KTEST_ASSERT(tc, WAIT_UNTIL(!list_empty(&current_wq_worker_of(a.ran_in)->scheduled)));
	KTEST_ASSERT(tc, queue_work(wq, &b));
	KTEST_ASSERT(tc, helper_start(&fb, flush_work_helper, &b));
	KTEST_ASSERT(tc, WAIT_UNTIL(*work_data_bits(&b) & WORK_STRUCT_LINKED));
	KTEST_ASSERT(tc, queue_work(wq, &c));

	ktest_log_start();
	show_workqueue_state();
	ktest_log_stop();

	KTEST_EXPECT(tc, ktest_log_has("workqueue ktest_dump: flags=0x0\n"));
	snprintf(line, sizeof(line), "  pwq %d: cpus=0 ", cpu0_pwq(wq)->pool->id);
	KTEST_EXPECT(tc, ktest_log_has(line));
	/* a, its barrier, b, b's barrier, c, and the base reference. */
	KTEST_EXPECT(tc, ktest_log_has(" active=1/1 refcnt=6\n"));
	snprintf(line, sizeof(line), "    in-flight: %d:ktest_wq_block_fn BAR(%d)\n",
		 task_pid_nr(a.ran_in), task_pid_nr(fa.task));
	KTEST_EXPECT(tc, ktest_log_has(line));
	snprintf(line, sizeof(line), "    delayed: ktest_wq_dump_b BAR(%d), ktest_wq_dump_c\n",
		 task_pid_nr(fb.task));
	KTEST_EXPECT(tc, ktest_log_has(line));
	snprintf(line, sizeof(line), "pool %d:", cpu0_pwq(wq)->pool->id);
	KTEST_EXPECT(tc, ktest_log_has(line));

	gate_open(&a.gate);
	helper_end(&fa);
	helper_end(&fb);
	KTEST_EXPECT_EQ(tc, fa.result, 1L);
	KTEST_EXPECT_EQ(tc, fb.result, 1L);
	destroy_workqueue(wq);
}

static int destroy_runs;

extern "C" {
static void ktest_wq_count_fn(struct work_struct *work)
{
	yield();
	destroy_runs++;
}
}

static void destroy_drains_or_keeps_busy(struct ktest_case *tc)
{
	struct workqueue_struct *wq = alloc_workqueue("ktest_destroy", 0, 0);
	struct work_struct items[3];
	struct pool_workqueue *pwq;

	KTEST_ASSERT(tc, wq);
	destroy_runs = 0;
	for (auto &w : items) {
		INIT_WORK(&w, ktest_wq_count_fn);
		KTEST_EXPECT(tc, queue_work(wq, &w));
	}
	destroy_workqueue(wq);
	KTEST_EXPECT_EQ(tc, destroy_runs, 3);

	/* An extra reference on a pool_workqueue: reported, kept. */
	wq = alloc_workqueue("ktest_leaky", 0, 0);
	KTEST_ASSERT(tc, wq);
	pwq = cpu0_pwq(wq);
	raw_spin_lock_irq(&pwq->pool->lock);
	pwq->refcnt++;
	raw_spin_unlock_irq(&pwq->pool->lock);

	ktest_log_start();
	destroy_workqueue(wq);
	ktest_log_stop();
	KTEST_EXPECT(tc, ktest_log_has("WARNING: CPU: 0"));
	KTEST_EXPECT(tc, ktest_log_has("Showing busy workqueues and worker pools:"));
	KTEST_EXPECT(tc, !strcmp(wq->name, "ktest_leaky"));
	KTEST_EXPECT_EQ(tc, pwq->refcnt, 2);

	raw_spin_lock_irq(&pwq->pool->lock);
	pwq->refcnt--;
	raw_spin_unlock_irq(&pwq->pool->lock);
	destroy_workqueue(wq);
}

/* --- Freezing --- */

static void freeze_and_thaw(struct ktest_case *tc)
{
	struct workqueue_struct *fwq = alloc_workqueue("ktest_frz", WQ_FREEZABLE, 0);
	struct workqueue_struct *plain = alloc_workqueue("ktest_nofrz", 0, 0);
	struct block_work running, other;
	struct order_work queued;

	KTEST_ASSERT(tc, fwq && plain);
	block_work_init(&running);
	block_work_init(&other);
	INIT_WORK(&queued.work, ktest_wq_order_fn);
	queued.index = 0;
	order_n = 0;

	KTEST_ASSERT(tc, queue_work(fwq, &running.work));
	KTEST_ASSERT(tc, queue_work(plain, &other.work));
	KTEST_ASSERT(tc, WAIT_UNTIL(READ_ONCE(running.ran_in) && READ_ONCE(other.ran_in)));

	freeze_workqueues_begin();
	KTEST_EXPECT_EQ(tc, cpu0_pwq(fwq)->max_active, 0);
	KTEST_EXPECT_EQ(tc, cpu0_pwq(plain)->max_active, 256);
	KTEST_ASSERT(tc, queue_work(fwq, &queued.work));
	KTEST_EXPECT(tc, freeze_workqueues_busy());

	gate_open(&running.gate);
	KTEST_ASSERT(tc, WAIT_UNTIL(!freeze_workqueues_busy()));
	KTEST_EXPECT_EQ(tc, running.runs, 1);
	/* The busy non-freezable workqueue does not count. */
	KTEST_EXPECT_EQ(tc, other.runs, 0);
	for (int i = 0; i < 20; i++)
		yield();
	KTEST_EXPECT_EQ(tc, order_n, 0);

	thaw_workqueues();
	KTEST_EXPECT_EQ(tc, cpu0_pwq(fwq)->max_active, 256);
	flush_workqueue(fwq);
	KTEST_EXPECT_EQ(tc, order_n, 1);

	gate_open(&other.gate);
	destroy_workqueue(plain);
	destroy_workqueue(fwq);
}

/* --- Asynchronous calls --- */

struct async_probe {
	struct gate gate;
	bool finished;
	bool was_async;
};

static void ktest_async_fn(void *data, async_cookie_t cookie)
{
	struct async_probe *p = (struct async_probe *)data;

	p->was_async = current_is_async();
	gate_wait(&p->gate);
	WRITE_ONCE(p->finished, true);
}

static void async_sync_helper(struct helper *h)
{
	async_synchronize_cookie(*(async_cookie_t *)h->arg);
}

static ASYNC_DOMAIN_EXCLUSIVE(ktest_async_domain);

static void async_cookies_and_domains(struct ktest_case *tc)
{
	struct async_probe first = {}, second = {}, lone = {};
	async_cookie_t c1, c2;
	struct helper h;

	KTEST_EXPECT(tc, !current_is_async());

	c1 = async_schedule(ktest_async_fn, &first);
	c2 = async_schedule(ktest_async_fn, &second);
	KTEST_EXPECT_EQ(tc, c2, c1 + 1);

	/* Waiting for everything before the second: the first only. */
	KTEST_ASSERT(tc, helper_start(&h, async_sync_helper, &c2));
	for (int i = 0; i < 20; i++)
		yield();
	KTEST_EXPECT(tc, !READ_ONCE(h.done));
	gate_open(&first.gate);
	helper_end(&h);
	KTEST_EXPECT(tc, first.finished);
	KTEST_EXPECT(tc, !READ_ONCE(second.finished));
	KTEST_EXPECT(tc, first.was_async);

	gate_open(&second.gate);
	async_synchronize_full();
	KTEST_EXPECT(tc, second.finished);

	/* An unregistered domain's calls are not waited for by the full
	 * synchronisation. */
	async_schedule_domain(ktest_async_fn, &lone, &ktest_async_domain);
	async_synchronize_full();
	KTEST_EXPECT(tc, !READ_ONCE(lone.finished));
	gate_open(&lone.gate);
	async_synchronize_full_domain(&ktest_async_domain);
	KTEST_EXPECT(tc, lone.finished);
	KTEST_EXPECT(tc, lone.was_async);
}

static struct ktest_case workqueue_cases[] = {
	KTEST_CASE(system_workqueues),
	KTEST_CASE(worker_comm_shows_workqueue),
	KTEST_CASE(pending_and_requeue),
	KTEST_CASE(delayed_work_waits_for_its_timer),
	KTEST_CASE(max_active_one_holds_back),
	KTEST_CASE(unbound_one_is_ordered),
	KTEST_CASE(blocked_worker_hands_over),
	KTEST_CASE(flush_work_cases),
	KTEST_CASE(cancel_cases),
	KTEST_CASE(fifteen_flushers),
	KTEST_CASE(drain_runs_chain_refuses_outsiders),
	KTEST_CASE(max_active_limits),
	KTEST_CASE(rescuer_lives_with_its_workqueue),
	KTEST_CASE(shared_unbound_pools),
	KTEST_CASE(unbound_cpumask_limits_pools),
	KTEST_CASE(work_on_cpu_cases),
	KTEST_CASE(schedule_on_each_online_cpu),
	KTEST_CASE(dump_shows_busy_state),
	KTEST_CASE(destroy_drains_or_keeps_busy),
	KTEST_CASE(freeze_and_thaw),
	KTEST_CASE(async_cookies_and_domains),
};
KTEST_SUITE(workqueue, workqueue_cases);

/* Expected-failure boot (fault_workqueue_atomic): an item returns with
 * preemption disabled; the worker reports it and goes on. */
static int leak_count_seen;

extern "C" {
static void ktest_wq_leak_fn(struct work_struct *work)
{
	preempt_disable();
}
static void ktest_wq_after_leak_fn(struct work_struct *work)
{
	/* The same worker goes on: it still carries the leaked level,
	 * which this item gives back. */
	leak_count_seen = preempt_count();
	if (leak_count_seen == 1)
		preempt_enable();
}
}

static void leaked_atomic_is_reported(struct ktest_case *tc)
{
	struct workqueue_struct *wq = alloc_workqueue("ktest_leak", 0, 1);
	struct work_struct leak, after;

	KTEST_ASSERT(tc, wq);
	INIT_WORK(&leak, ktest_wq_leak_fn);
	INIT_WORK(&after, ktest_wq_after_leak_fn);
	leak_count_seen = -1;
	/* One bound worker runs both, in order. */
	KTEST_EXPECT(tc, queue_work(wq, &leak));
	KTEST_EXPECT(tc, queue_work(wq, &after));
	flush_workqueue(wq);
	KTEST_EXPECT_EQ(tc, leak_count_seen, 1);
}

static void next_case_runs(struct ktest_case *tc)
{
	struct block_work bw;

	block_work_init(&bw);
	bw.gate.open = true;
	KTEST_EXPECT(tc, queue_work(system_wq, &bw.work));
	flush_work(&bw.work);
	KTEST_EXPECT_EQ(tc, bw.runs, 1);
}

static struct ktest_case fault_workqueue_atomic_cases[] = {
	KTEST_CASE(leaked_atomic_is_reported),
	KTEST_CASE(next_case_runs),
};
KTEST_SUITE(fault_workqueue_atomic, fault_workqueue_atomic_cases);
