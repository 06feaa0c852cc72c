/* In-kernel suite of the fair class on one processor: weights after a
 * nice change, the root group's queues of processors that never ran a
 * task, the processor shared by nice weight, wake-up placement and
 * preemption with the lazy flag, class switches to and from the
 * real-time class, and run time charged across yields.
 *
 * Booted with possible_cpus=4: the other three processors are possible
 * but never online. */
#include <tarel/completion.h>
#include <tarel/delay.h>
#include <tarel/err.h>
#include <tarel/errno.h>
#include <tarel/kthread.h>
#include <tarel/log2.h>
#include <tarel/ktest.h>
#include <tarel/sched/clock.h>
#include <tarel/string.h>
#include <tarel/timekeeping.h>
#include <tarel/sched/task.h>
#include <tarel/sched/types.h>

#include "fair.h"

/* A kernel thread of the cases: body(arg) once it is woken, then asleep
 * until stopped.  Holds a reference of ours. */
struct fair_thread {
	struct task_struct *task;
	void (*body)(struct fair_thread *ft);
	void *arg;
	int id;
	/* The body's own state. */
	bool ran;
	bool stop;
	unsigned long count;
};

static int fair_thread_fn(void *data)
{
	struct fair_thread *ft = (struct fair_thread *)data;

	/* Asleep until the case wakes it for its body. */
	set_current_state(TASK_INTERRUPTIBLE);
	if (!kthread_should_stop()) {
		schedule();
		__set_current_state(TASK_RUNNING);
		if (!kthread_should_stop())
			ft->body(ft);
	}
	ktest_sleep_until_stopped();
	return 0;
}

/* Creates ft's thread, run once to its first sleep; false on failure. */
static bool start_fair_thread(struct fair_thread *ft, const char *name)
{
	struct task_struct *t = kthread_create(fair_thread_fn, ft, "%s", name);

	if (IS_ERR(t))
		return false;
	get_task_struct(t);
	ft->task = t;
	WARN_ON(ktest_share_cpu(t));
	wait_task_inactive(t, 0);
	wake_up_process(t);
	while (!wait_task_inactive(t, TASK_INTERRUPTIBLE))
		yield();
	return true;
}

static void stop_fair_thread(struct fair_thread *ft)
{
	if (!ft->task)
		return;
	WRITE_ONCE(ft->stop, true);
	kthread_stop(ft->task);
	put_task_struct(ft->task);
	ft->task = nullptr;
}

/* Yields until told to stop: always runnable, and queued while another
 * task runs. */
static void yield_until_told(struct fair_thread *ft)
{
	WRITE_ONCE(ft->ran, true);
	while (!READ_ONCE(ft->stop) && !kthread_should_stop())
		yield();
}

/* Keeps the processor for ns of scheduler-clock time. */
static void busy_for(u64 ns)
{
	u64 end = sched_clock() + ns;

	while ((s64)(sched_clock() - end) < 0)
		cpu_relax();
}

/*
 * Weights.
 */

/* The queued entities' weights, which the root queue's load must sum. */
static unsigned long queued_weight(struct rq *rq)
{
	unsigned long sum = 0;
	struct sched_entity *se;

	list_for_each_entry(se, &rq->cfs_tasks, group_node)
		if (se->on_rq)
			sum += se->load.weight;
	return sum;
}

static void nice_change_reweights_queued_task(struct ktest_case *tc)
{
	static const struct {
		long nice;
		unsigned long weight;
		u32 inv_weight;
	} steps[] = {
		{ 5, 335UL << 10, 12820798 },
		{ -3, 1991UL << 10, 2157191 },
		{ 0, 1024UL << 10, 4194304 },
	};
	struct fair_thread q = { .body = yield_until_told };
	struct rq_flags rf;

	KTEST_ASSERT(tc, start_fair_thread(&q, "ktest_queued"));
	wake_up_process(q.task);
	while (!READ_ONCE(q.ran))
		yield();

	for (const auto &s : steps) {
		set_user_nice(q.task, s.nice);

		struct rq *rq = task_rq_lock(q.task, &rf);

		KTEST_EXPECT(tc, q.task->se.on_rq && rq->cfs.curr != &q.task->se);
		KTEST_EXPECT_EQ(tc, q.task->se.load.weight, s.weight);
		KTEST_EXPECT_EQ(tc, q.task->se.load.inv_weight, s.inv_weight);
		KTEST_EXPECT_EQ(tc, rq->cfs.load.weight, queued_weight(rq));
		task_rq_unlock(rq, q.task, &rf);
	}
	stop_fair_thread(&q);
}

/* Processors that never ran a task: their root queues are the root
 * group's, untouched since start-up. */
static void unused_cpus_hold_fresh_root_queues(struct ktest_case *tc)
{
	unsigned int cpu, unused = 0;

	KTEST_EXPECT_EQ(tc, root_task_group.shares, 1048576UL);
	for_each_possible_cpu(cpu) {
		struct rq *rq = cpu_rq(cpu);
		struct cfs_rq *cfs_rq = &rq->cfs;

		if (cpu_online(cpu))
			continue;
		unused++;
		KTEST_EXPECT_EQ(tc, cfs_rq->min_vruntime, (u64)-(1LL << 20));
		KTEST_EXPECT(tc, cfs_rq->rq == rq);
		KTEST_EXPECT(tc, cfs_rq->tg == &root_task_group);
		KTEST_EXPECT(tc, root_task_group.cfs_rq[cpu] == cfs_rq);
		KTEST_EXPECT(tc, root_task_group.se[cpu] == nullptr);
		KTEST_EXPECT_EQ(tc, cfs_rq->nr_running, 0U);
		KTEST_EXPECT_EQ(tc, cfs_rq->load.weight, 0UL);
	}
	if (!unused)
		ktest_note(tc, "needs a possible processor that is offline (possible_cpus=4)");
}

/*
 * Shares: a nice-0 and a nice-5 thread working for 2 s of scheduler
 * clock, each giving the processor away with schedule() after every unit
 * of work, or never, left to the tick's preemption.
 */

#define SHARE_WINDOW_NS (2ULL * NSEC_PER_SEC)
#define SHARE_UNIT_NS (50ULL * NSEC_PER_USEC)

struct share_run {
	struct fair_thread worker[2];
	u64 deadline;
	bool over;
	bool on_the_tick; /* never calls schedule() */
	u64 ran[2]; /* run time inside the window */
	struct completion done;
};

static void share_work(struct fair_thread *ft)
{
	struct share_run *run = (struct share_run *)ft->arg;

	for (;;) {
		busy_for(SHARE_UNIT_NS);
		ft->count++;
		if (READ_ONCE(run->over))
			return;
		if ((s64)(sched_clock() - run->deadline) >= 0) {
			/* Only the first to get here reports: once the tick
			 * preempts, the other may pass the deadline too, and
			 * the case stops the threads once it is told. */
			if (xchg(&run->over, true))
				return;
			/* The other worker is off the processor: its sum is
			 * exact; ours lags by one unit at most. */
			for (int i = 0; i < 2; i++)
				run->ran[i] = READ_ONCE(run->worker[i].task->se.sum_exec_runtime) -
					      run->ran[i];
			complete(&run->done);
			return;
		}
		if (!run->on_the_tick)
			schedule();
	}
}

static void share_processor(struct ktest_case *tc, bool on_the_tick)
{
	static struct share_run run;

	memset(&run, 0, sizeof(run));
	run.on_the_tick = on_the_tick;
	init_completion(&run.done);
	for (int i = 0; i < 2; i++) {
		run.worker[i].body = share_work;
		run.worker[i].arg = &run;
		run.worker[i].id = i;
		KTEST_ASSERT(tc, start_fair_thread(&run.worker[i], "ktest_share"));
	}
	set_user_nice(run.worker[1].task, 5);

	for (int i = 0; i < 2; i++)
		run.ran[i] = run.worker[i].task->se.sum_exec_runtime;
	run.deadline = sched_clock() + SHARE_WINDOW_NS;
	wake_up_process(run.worker[0].task);
	wake_up_process(run.worker[1].task);
	wait_for_completion(&run.done);

	/* 1024:335 within 10%: 0.9 <= (ran0 * 335) / (ran1 * 1024) <= 1.1. */
	u64 lhs = run.ran[0] * 335 * 10, rhs = run.ran[1] * 1024;

	ktest_note(tc, "nice 0 ran %llu ns, nice 5 %llu ns (%lu and %lu units)", run.ran[0],
		   run.ran[1], run.worker[0].count, run.worker[1].count);
	KTEST_EXPECT(tc, run.ran[1] > 0);
	KTEST_EXPECT(tc, lhs >= rhs * 9 && lhs <= rhs * 11);
	/* The window was used by the two of them. */
	KTEST_EXPECT(tc, run.ran[0] + run.ran[1] >= SHARE_WINDOW_NS / 2);

	stop_fair_thread(&run.worker[0]);
	stop_fair_thread(&run.worker[1]);
}

static void processor_shared_by_nice_weight(struct ktest_case *tc)
{
	share_processor(tc, false);
}

/* The same share when neither ever gives the processor away: the tick
 * preempts the one that ran past its slice. */
static void processor_shared_on_the_tick(struct ktest_case *tc)
{
	share_processor(tc, true);
}

/*
 * Wake-up placement and preemption.
 */

/* Sleeps in a loop; the first time it is woken it keeps the processor
 * for head_start_ns, so that its virtual runtime is ahead. */
struct sleeper {
	struct task_struct *task;
	u64 head_start_ns;
	int wakeups;
};

static int sleeper_fn(void *data)
{
	struct sleeper *s = (struct sleeper *)data;

	for (;;) {
		set_current_state(TASK_INTERRUPTIBLE);
		if (kthread_should_stop())
			break;
		schedule();
		__set_current_state(TASK_RUNNING);
		if (kthread_should_stop())
			break;
		if (s->wakeups++ == 0)
			busy_for(s->head_start_ns);
	}
	__set_current_state(TASK_RUNNING);
	return 0;
}

static int set_policy(struct task_struct *p, int policy, int prio)
{
	struct sched_param sp = { .sched_priority = prio };

	return sched_setscheduler_nocheck(p, policy, &sp);
}

/* Sleeps a tick at a time meanwhile: polling would share the processor
 * with t by weight once the tick preempts, and run up this thread's own
 * virtual runtime. */
static void until_asleep(struct task_struct *t)
{
	while (!wait_task_inactive(t, TASK_INTERRUPTIBLE))
		schedule_timeout_uninterruptible(1);
}

struct wakeup_row {
	const char *what;
	int waker_policy, wakee_policy;
	long wakee_nice;
	/* The sleeper's run before its sleep, and the waker's run after
	 * it. */
	u64 head_start_ns, waker_runs_ns;
	bool preempts;
};

/* What one wake-up of a row showed. */
struct wakeup_seen {
	bool lazy, immediate;
	u64 own_vruntime, placed_vruntime, min_vruntime;
	s64 ahead;
	/* What the rule of virtual runtimes alone says: 1 to preempt. */
	int by_vruntime;
	int wakeups;
};

static bool wakeup_seen_holds(const struct wakeup_row &c, const struct wakeup_seen &w)
{
	bool placed;

	if (c.waker_policy == SCHED_IDLE)
		placed = w.by_vruntime != 1; /* only the idle-policy rule preempts */
	else if (c.head_start_ns)
		placed = w.placed_vruntime == w.own_vruntime && w.ahead > 0;
	else
		placed = w.placed_vruntime == w.min_vruntime - sysctl_sched_latency / 2;
	return w.lazy == c.preempts && !w.immediate && placed &&
	       (!c.preempts || c.head_start_ns || w.wakeups == 2);
}

/* One wake-up of row c by this thread, with a fresh sleeper. */
static bool wakeup_once(struct ktest_case *tc, const struct wakeup_row &c, struct wakeup_seen *w)
{
	struct sleeper s = { .head_start_ns = c.head_start_ns };
	unsigned long flags;

	s.task = kthread_create(sleeper_fn, &s, "ktest_sleeper");
	if (IS_ERR(s.task))
		return false;
	get_task_struct(s.task);
	KTEST_EXPECT_EQ(tc, ktest_share_cpu(s.task), 0);
	KTEST_EXPECT_EQ(tc, set_policy(s.task, c.wakee_policy, 0), 0);
	set_user_nice(s.task, c.wakee_nice);
	wait_task_inactive(s.task, 0);
	wake_up_process(s.task);
	until_asleep(s.task);
	/* The head start. */
	wake_up_process(s.task);
	until_asleep(s.task);
	w->own_vruntime = s.task->se.vruntime;

	preempt_disable();
	local_irq_save(flags);
	/* An idle-policy waker's virtual runtime runs 341 times as fast: it
	 * changes policy only now, just before the wake-up. */
	KTEST_EXPECT_EQ(tc, set_policy(current, c.waker_policy, 0), 0);
	busy_for(c.waker_runs_ns);
	/* Whatever the policy change asked for is not this test's. */
	clear_tsk_need_resched(current);
	clear_preempt_need_resched();
	wake_up_process(s.task);
	w->lazy = test_tsk_need_resched_lazy(current);
	w->immediate = test_tsk_need_resched(current);
	w->placed_vruntime = s.task->se.vruntime;
	w->min_vruntime = this_rq()->cfs.min_vruntime;
	w->ahead = (s64)(s.task->se.vruntime - current->se.vruntime);
	w->by_vruntime = wakeup_preempt_entity(&current->se, &s.task->se);
	local_irq_restore(flags);
	preempt_enable();

	/* Preempted, the waker lets the sleeper run at once. */
	w->wakeups = READ_ONCE(s.wakeups);
	KTEST_EXPECT_EQ(tc, set_policy(current, SCHED_NORMAL, 0), 0);
	kthread_stop(s.task);
	put_task_struct(s.task);
	return true;
}

/* Each row is judged on the best of three wake-ups: one whose window the
 * host held up, or into which another processor asked this one to
 * reschedule, shows a request that is not the wake-up's.  The idle-policy
 * waker's virtual time runs so fast that the few microseconds from its
 * policy change to the wake-up can put it past the sleeper: what shows
 * that only the idle-policy rule preempted is that the rule of virtual
 * runtimes alone would not (the nice 19 sleeper's wake-up granularity is
 * 68 times the nice 0 one). */
static void wakeup_places_and_preempts(struct ktest_case *tc)
{
	static const struct wakeup_row cases[] = {
		/* Far behind: placed with the full sleeper credit, half the
		 * latency behind min_vruntime, and preempts. */
		{ "sleeper behind the waker", SCHED_NORMAL, SCHED_NORMAL, 0, 0, 20 * NSEC_PER_MSEC, true },
		{ "batch sleeper behind the waker", SCHED_NORMAL, SCHED_BATCH, 0, 0, 20 * NSEC_PER_MSEC,
		  false },
		/* Ahead (nice 19 runs up 68 times the virtual time): keeps
		 * its own virtual runtime. */
		{ "sleeper ahead of the waker", SCHED_NORMAL, SCHED_NORMAL, 19, 30 * NSEC_PER_MSEC, 0,
		  false },
		{ "sleeper ahead of an idle-policy waker", SCHED_IDLE, SCHED_NORMAL, 19,
		  30 * NSEC_PER_MSEC, 0, true },
	};

	/* The latency, and so the sleeper credit, grows with the logarithm
	 * of the online processors (up to 8): 6 ms on one. */
	KTEST_EXPECT_EQ(tc, sysctl_sched_latency,
			6000000U * (1 + ilog2(min(num_online_cpus(), 8U))));

	for (const auto &c : cases) {
		struct wakeup_seen w = {};
		bool holds = false;

		for (int attempt = 0; attempt < 3 && !holds; attempt++) {
			KTEST_ASSERT(tc, wakeup_once(tc, c, &w));
			holds = wakeup_seen_holds(c, w);
			if (!holds)
				ktest_note(tc, "%s: lazy %d, immediate %d, sleeper %lld ns ahead (%d), %d wake-ups",
					   c.what, w.lazy, w.immediate, w.ahead, w.by_vruntime, w.wakeups);
		}
		KTEST_EXPECT_EQ(tc, w.lazy, c.preempts);
		/* Fair on fair never asks for the immediate kind. */
		KTEST_EXPECT(tc, !w.immediate);
		if (c.waker_policy == SCHED_IDLE) {
			KTEST_EXPECT(tc, w.by_vruntime != 1);
		} else if (c.head_start_ns) {
			KTEST_EXPECT_EQ(tc, w.placed_vruntime, w.own_vruntime);
			KTEST_EXPECT(tc, w.ahead > 0);
		} else {
			KTEST_EXPECT_EQ(tc, w.placed_vruntime, w.min_vruntime - sysctl_sched_latency / 2);
		}
		if (c.preempts && !c.head_start_ns)
			KTEST_EXPECT_EQ(tc, w.wakeups, 2);
	}
}

/*
 * Class switches with the real-time class.
 */

/* Yields until it finds itself a real-time task, then notes that. */
static void wait_to_become_rt(struct fair_thread *ft)
{
	WRITE_ONCE(ft->ran, true);
	while (!rt_task(current) && !kthread_should_stop())
		yield();
	WRITE_ONCE(ft->count, rt_task(current) ? 1 : 0);
}

static void class_switches_ask_for_the_processor(struct ktest_case *tc)
{
	struct fair_thread q = { .body = wait_to_become_rt };

	/* The running task back from FIFO into the fair class: the
	 * immediate flag. */
	preempt_disable();
	KTEST_ASSERT(tc, set_policy(current, SCHED_FIFO, 10) == 0);
	clear_tsk_need_resched(current);
	clear_preempt_need_resched();
	KTEST_EXPECT_EQ(tc, set_policy(current, SCHED_NORMAL, 0), 0);
	KTEST_EXPECT(tc, current->sched_class == &fair_sched_class);
	KTEST_EXPECT(tc, test_tsk_need_resched(current));
	preempt_enable();

	/* A queued fair task made FIFO preempts the fair runner at once. */
	KTEST_ASSERT(tc, start_fair_thread(&q, "ktest_to_fifo"));
	wake_up_process(q.task);
	while (!READ_ONCE(q.ran))
		yield();
	preempt_disable();
	KTEST_EXPECT_EQ(tc, set_policy(q.task, SCHED_FIFO, 10), 0);
	KTEST_EXPECT(tc, q.task->sched_class == &rt_sched_class);
	KTEST_EXPECT(tc, test_tsk_need_resched(current));
	preempt_enable();
	/* It ran as soon as preemption was enabled again. */
	KTEST_EXPECT_EQ(tc, READ_ONCE(q.count), 1UL);

	/* Asleep, and back into the fair class. */
	while (!wait_task_inactive(q.task, TASK_INTERRUPTIBLE))
		yield();
	KTEST_EXPECT_EQ(tc, set_policy(q.task, SCHED_NORMAL, 0), 0);
	KTEST_EXPECT(tc, q.task->sched_class == &fair_sched_class);
	KTEST_EXPECT_EQ(tc, q.task->se.load.weight, 1024UL << 10);
	stop_fair_thread(&q);
}

/*
 * Run time across yields: a yield skips the clock update of its own
 * switch, and that skip must end with the switch.  Otherwise the next
 * task starts from a stale clock, and the update that finally comes
 * charges it with time the others ran.
 */

static void yields_charge_only_elapsed_time(struct ktest_case *tc)
{
	struct fair_thread peer = { .body = yield_until_told };
	u64 start_clock, start_sum, elapsed, charged;
	bool skip_leaked = false;

	KTEST_ASSERT(tc, start_fair_thread(&peer, "ktest_peer"));
	/* The pass through the class brings our sum up to a clock no
	 * earlier than start_clock. */
	start_clock = sched_clock();
	yield();
	start_sum = current->se.sum_exec_runtime + peer.task->se.sum_exec_runtime;
	wake_up_process(peer.task);
	for (int i = 0; i < 2000; i++) {
		yield();
		/* A wake-up from an interrupt (the tick's) may request the
		 * skip for the reschedule it makes due: a skip is leaked only
		 * without one coming. */
		local_irq_disable();
		if ((READ_ONCE(this_rq()->clock_update_flags) & (RQCF_REQ_SKIP | RQCF_ACT_SKIP)) &&
		    !test_tsk_need_resched(current))
			skip_leaked = true;
		local_irq_enable();
	}
	/* Our own sum brought up to date by a last pass through the class. */
	yield();
	elapsed = sched_clock() - start_clock;
	charged = current->se.sum_exec_runtime + peer.task->se.sum_exec_runtime - start_sum;
	stop_fair_thread(&peer);

	KTEST_EXPECT(tc, !skip_leaked);
	ktest_note(tc, "%llu ns charged in %llu ns", charged, elapsed);
	/* Nobody else had anything to run.  A tick coming between a yield
	 * releasing the run queue with interrupts on and its switch may
	 * wake a thread and request a skip of the switch's clock update, so
	 * that the next task is charged from the wake-up's update: a little
	 * over, never the twice as much a leaked skip gives. */
	KTEST_EXPECT(tc, charged <= elapsed + elapsed / 4 && charged >= elapsed / 2);
}

/*
 * The run queue's high-resolution tick: with the HRTICK feature on and the
 * processor's timers in high-resolution mode, spinners on one processor
 * share it in slices of about 2 ms (the latency, scaled with the number of
 * processors, over as many spinners as that needs, at most
 * sched_nr_latency), ended by the timer rather than by the 4 ms periodic
 * check.
 */

#define MAX_SPINNERS 8

struct slice_log {
	u64 runs[64];
	unsigned int nr;
};

static void record_runs(struct fair_thread *ft)
{
	struct slice_log *log = (struct slice_log *)ft->arg;
	u64 start = sched_clock(), last = start;

	while (!READ_ONCE(ft->stop)) {
		u64 now = sched_clock();

		/* A gap means another spinner ran: this run is over. */
		if (now - last > 200 * NSEC_PER_USEC) {
			if (log->nr < ARRAY_SIZE(log->runs))
				log->runs[log->nr++] = last - start;
			start = now;
		}
		last = now;
	}
}

static u64 median_run(struct slice_log *log)
{
	/* Insertion sort, skipping the first run (it began anywhere). */
	u64 *r = log->runs + 1;
	unsigned int n = log->nr > 1 ? log->nr - 1 : 0;

	for (unsigned int i = 1; i < n; i++)
		for (unsigned int j = i; j > 0 && r[j - 1] > r[j]; j--) {
			u64 t = r[j - 1];

			r[j - 1] = r[j];
			r[j] = t;
		}
	return n ? r[n / 2] : 0;
}

static void hrtick_ends_the_slice(struct ktest_case *tc)
{
	static struct fair_thread spin[MAX_SPINNERS];
	static struct slice_log logs[MAX_SPINNERS];
	unsigned int saved = sysctl_sched_features;
	int cpu = raw_smp_processor_id();
	struct rq *rq = cpu_rq(cpu);
	u64 until = ktime_get_ns() + 5 * NSEC_PER_SEC;
	unsigned int n = min_t(unsigned int, DIV_ROUND_UP(sysctl_sched_latency, 2 * NSEC_PER_MSEC),
			       min_t(unsigned int, sched_nr_latency, MAX_SPINNERS));

	while (!rq->hrtick_timer.base->cpu_base->hres_active && ktime_get_ns() < until)
		schedule_timeout_uninterruptible(1);
	if (!rq->hrtick_timer.base->cpu_base->hres_active) {
		ktest_note(tc, "timers not in high-resolution mode: skipped");
		return;
	}

	WRITE_ONCE(sysctl_sched_features, saved | (1U << __SCHED_FEAT_HRTICK));
	KTEST_EXPECT(tc, hrtick_enabled(rq));
	for (unsigned int i = 0; i < n; i++) {
		spin[i] = fair_thread{ .body = record_runs, .arg = &logs[i] };
		logs[i] = slice_log{};
		KTEST_ASSERT(tc, start_fair_thread(&spin[i], "ktest_slice"));
		KTEST_EXPECT_EQ(tc, set_cpus_allowed_ptr(spin[i].task, cpumask_of(cpu)), 0);
	}
	for (unsigned int i = 0; i < n; i++)
		wake_up_process(spin[i].task);
	msleep(100 * n);
	for (unsigned int i = 0; i < n; i++)
		WRITE_ONCE(spin[i].stop, true);
	for (unsigned int i = 0; i < n; i++)
		stop_fair_thread(&spin[i]);
	WRITE_ONCE(sysctl_sched_features, saved);

	ktest_note(tc, "%u spinners on CPU %d, latency %u ns", n, cpu, sysctl_sched_latency);
	for (unsigned int i = 0; i < n; i++) {
		u64 median = median_run(&logs[i]);

		ktest_note(tc, "spinner %u: %u runs, median %llu us", i, logs[i].nr, median / 1000);
		KTEST_EXPECT(tc, logs[i].nr >= 10);
		/* A slice is about 2 ms; the periodic check alone ends runs
		 * at a tick, 4 ms. */
		KTEST_EXPECT(tc, median > 0 && median < 3 * NSEC_PER_MSEC);
	}
}

/*
 * A wake-up that one processor makes onto another's run queue re-arms the
 * other's high-resolution tick through a cross-processor call.  The thread
 * running there holds preemption off meanwhile, so nothing on that
 * processor could have armed the timer itself.
 */

static void spin_without_preemption(struct fair_thread *ft)
{
	preempt_disable();
	WRITE_ONCE(ft->ran, true);
	while (!READ_ONCE(ft->stop))
		cpu_relax();
	preempt_enable();
}

static void note_ran(struct fair_thread *ft)
{
	WRITE_ONCE(ft->ran, true);
}

/* One wake-up onto target; false if the holder ran past its slice first
 * (a held-up host), when there is nothing to re-arm, or the timer was
 * firing when it was to be cancelled. */
static bool hrtick_armed_from_here(struct ktest_case *tc, int target)
{
	struct fair_thread hold = { .body = spin_without_preemption };
	struct fair_thread wakee = { .body = note_ran };
	struct rq *rq = cpu_rq(target);
	bool armed = false, idle_before;
	u64 until;

	if (!start_fair_thread(&hold, "ktest_hold") || !start_fair_thread(&wakee, "ktest_wakee")) {
		KTEST_EXPECT(tc, !"thread creation failed");
		stop_fair_thread(&hold);
		return true;
	}
	KTEST_EXPECT_EQ(tc, set_cpus_allowed_ptr(hold.task, cpumask_of(target)), 0);
	KTEST_EXPECT_EQ(tc, set_cpus_allowed_ptr(wakee.task, cpumask_of(target)), 0);
	wake_up_process(hold.task);
	until = sched_clock() + NSEC_PER_SEC;
	while (!READ_ONCE(hold.ran) && sched_clock() < until)
		cpu_relax();
	KTEST_EXPECT(tc, READ_ONCE(hold.ran));
	/* A slice the holder began with others queued there armed the
	 * timer: cancelled, only the wake-up can arm it again. */
	idle_before = hrtimer_try_to_cancel(&rq->hrtick_timer) >= 0;

	wake_up_process(wakee.task);
	until = sched_clock() + 100 * NSEC_PER_MSEC;
	while (!armed && sched_clock() < until)
		armed = hrtimer_active(&rq->hrtick_timer);
	KTEST_EXPECT(tc, !READ_ONCE(wakee.ran));

	WRITE_ONCE(hold.stop, true);
	until = sched_clock() + NSEC_PER_SEC;
	while (!READ_ONCE(wakee.ran) && sched_clock() < until)
		schedule_timeout_uninterruptible(1);
	KTEST_EXPECT(tc, READ_ONCE(wakee.ran));
	stop_fair_thread(&hold);
	stop_fair_thread(&wakee);
	if (!idle_before || !armed)
		ktest_note(tc, "timer %s before the wake-up, %s after",
			   idle_before ? "idle" : "firing", armed ? "armed" : "idle");
	return idle_before && armed;
}

static void hrtick_rearmed_from_another_processor(struct ktest_case *tc)
{
	unsigned int saved = sysctl_sched_features;
	int target = (int)cpumask_any_but(cpu_online_mask, raw_smp_processor_id());
	u64 until = ktime_get_ns() + 5 * NSEC_PER_SEC;
	bool armed = false;

	if (target >= (int)nr_cpu_ids) {
		ktest_note(tc, "needs 2 online processors: skipped");
		return;
	}
	while (!cpu_rq(target)->hrtick_timer.base->cpu_base->hres_active && ktime_get_ns() < until)
		schedule_timeout_uninterruptible(1);
	if (!cpu_rq(target)->hrtick_timer.base->cpu_base->hres_active) {
		ktest_note(tc, "timers not in high-resolution mode: skipped");
		return;
	}
	/* The waker itself enqueues on the other queue (no wake list). */
	WRITE_ONCE(sysctl_sched_features, (saved | (1U << __SCHED_FEAT_HRTICK)) &
						  ~(1U << __SCHED_FEAT_TTWU_QUEUE));
	for (int attempt = 0; attempt < 3 && !armed && !tc->failed; attempt++)
		armed = hrtick_armed_from_here(tc, target);
	WRITE_ONCE(sysctl_sched_features, saved);
	KTEST_EXPECT(tc, armed);
}

static struct ktest_case sched_fair_cases[] = {
	KTEST_CASE(nice_change_reweights_queued_task),
	KTEST_CASE(unused_cpus_hold_fresh_root_queues),
	KTEST_TIMED_CASE(processor_shared_by_nice_weight),
	KTEST_TIMED_CASE(processor_shared_on_the_tick),
	KTEST_TIMED_CASE(wakeup_places_and_preempts),
	KTEST_CASE(class_switches_ask_for_the_processor),
	KTEST_TIMED_CASE(yields_charge_only_elapsed_time),
	KTEST_TIMED_CASE(hrtick_ends_the_slice),
	KTEST_TIMED_CASE(hrtick_rearmed_from_another_processor),
};
KTEST_SUITE(sched_fair, sched_fair_cases);
