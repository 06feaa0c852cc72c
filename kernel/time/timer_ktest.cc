/* In-kernel suite "timers": the wheel and the sleeps on the running tick,
 * on one processor.  Timers expire in "ktimersoftd/0" after jiffies passed
 * them; many timers each run once, never early; deleting a running timer
 * waits for its callback and boosts the expiry thread past a spinning
 * real-time thread; the sleeps last at least what they promise; hard and
 * soft hrtimers run where they belong.
 *
 * Times are bounded by ktime_get with generous margins: under emulation a
 * tick can come late. */
#include <tarel/completion.h>
#include <tarel/delay.h>
#include <tarel/err.h>
#include <tarel/hrtimer.h>
#include <tarel/jiffies.h>
#include <tarel/kthread.h>
#include <tarel/ktest.h>
#include <tarel/preempt.h>
#include <tarel/sched.h>
#include <tarel/sched/task.h>
#include <tarel/sched/types.h>
#include <tarel/slab.h>
#include <tarel/string.h>
#include <tarel/timekeeping.h>
#include <tarel/timer.h>

#include "time_ktest.h"

using time_ktest::wait_flag;

static void spin_ns(u64 ns)
{
	ktime_t end = ktime_get() + (ktime_t)ns;

	while (ktime_get() < end)
		cpu_relax();
}

/* ---- Expiry ---- */

struct seen {
	struct timer_list timer;
	unsigned long expires;
	unsigned long delta;
	unsigned long ran_at;
	int runs;
	char comm[TASK_COMM_LEN];
	bool done;
};

static void seen_fn(struct timer_list *t)
{
	struct seen *s = container_of(t, struct seen, timer);

	s->ran_at = jiffies;
	s->runs++;
	memcpy(s->comm, current->comm, sizeof(s->comm));
	WRITE_ONCE(s->done, true);
}

static void runs_in_ktimersoftd_after_its_jiffy(struct ktest_case *tc)
{
	struct seen s = {};

	timer_setup(&s.timer, seen_fn, 0);
	s.expires = jiffies + 1;
	mod_timer(&s.timer, s.expires);
	KTEST_EXPECT(tc, wait_flag(&s.done, 2000));
	del_timer_sync(&s.timer);

	KTEST_EXPECT(tc, time_after(s.ran_at, s.expires));
	KTEST_EXPECT_EQ(tc, s.runs, 1);
	KTEST_EXPECT(tc, !strcmp(s.comm, "ktimersoftd/0"));
}

/* The slot width of a timer queued delta jiffies ahead (levels 0-2). */
static unsigned long granule(unsigned long delta)
{
	if (delta < 63)
		return 1;
	if (delta < 504)
		return 8;
	return 64;
}

/* One batch; returns how many ran later than a granule and two ticks. */
static int run_batch(struct ktest_case *tc, struct seen *timers, int n, unsigned long seed)
{
	unsigned long rnd = seed;
	int late = 0;

	memset(timers, 0, n * sizeof(*timers));
	for (int i = 0; i < n; i++) {
		rnd = rnd * 6364136223846793005UL + 1442695040888963407UL;
		timers[i].delta = 1 + (rnd >> 33) % 600;
		timer_setup(&timers[i].timer, seen_fn, 0);
		timers[i].expires = jiffies + timers[i].delta;
		mod_timer(&timers[i].timer, timers[i].expires);
	}
	/* 600 jiffies are 2.4 s. */
	for (int i = 0; i < n; i++)
		if (!wait_flag(&timers[i].done, 10000))
			break;

	for (int i = 0; i < n; i++) {
		struct seen *s = &timers[i];

		del_timer_sync(&s->timer);
		if (!s->done) {
			ktest_note(tc, "timer %d (%lu ahead) never ran", i, s->delta);
			KTEST_EXPECT(tc, s->done);
			continue;
		}
		KTEST_EXPECT_EQ(tc, s->runs, 1);
		KTEST_EXPECT(tc, time_after(s->ran_at, s->expires));
		if (s->ran_at - s->expires > granule(s->delta) + 2) {
			ktest_note(tc, "timer %d (%lu ahead) ran %lu late", i, s->delta, s->ran_at - s->expires);
			late++;
		}
	}
	return late;
}

/* Every timer runs once and never early, every batch; a busy host can
 * hold the tick back, so lateness is judged on the best of a few. */
static void many_timers_run_once_never_early(struct ktest_case *tc)
{
	const int n = 200;
	struct seen *timers = (struct seen *)kcalloc(n, sizeof(*timers), GFP_KERNEL);
	int late = 0;

	KTEST_ASSERT(tc, timers);
	for (int attempt = 0; attempt < 3; attempt++) {
		late = run_batch(tc, timers, n, 12345 + (unsigned long)attempt);
		if (!late)
			break;
	}
	KTEST_EXPECT_EQ(tc, late, 0);
	kfree(timers);
}

/* ---- Deleting a running timer, and the expiry lock's boost ----
 *
 * The callback (or soft hrtimer) runs 50 ms of work in "ktimersoftd/0"
 * (FIFO 1).  As it starts, it wakes a FIFO-20 hog that spins 500 ms, which
 * starves it.  A FIFO-30 deleter wakes 10 ms later: while the callback
 * runs it cannot delete, and it waits on the expiry lock, which lends the
 * expiry thread its priority past the hog, so its wait ends long before
 * the hog's spin. */

struct pi_case {
	struct timer_list timer;
	struct hrtimer hrtimer;
	bool use_hrtimer;
	struct task_struct *hog;
	struct completion hog_done, deleter_done;
	ktime_t hog_end, deleted_at, callback_end;
	bool callback_started, callback_finished;
	int try_result, del_result;
	bool finished_before_del;
};

static void pi_callback_work(struct pi_case *pc)
{
	WRITE_ONCE(pc->callback_started, true);
	wake_up_process(pc->hog);
	spin_ns(50 * NSEC_PER_MSEC);
	pc->callback_end = ktime_get();
	WRITE_ONCE(pc->callback_finished, true);
}

static void pi_timer_fn(struct timer_list *t)
{
	pi_callback_work(container_of(t, struct pi_case, timer));
}

static enum hrtimer_restart pi_hrtimer_fn(struct hrtimer *t)
{
	pi_callback_work(container_of(t, struct pi_case, hrtimer));
	return HRTIMER_NORESTART;
}

static int pi_hog_fn(void *data)
{
	struct pi_case *pc = (struct pi_case *)data;

	set_current_state(TASK_UNINTERRUPTIBLE);
	schedule();
	spin_ns(500 * NSEC_PER_MSEC);
	pc->hog_end = ktime_get();
	complete(&pc->hog_done);
	return 0;
}

static int pi_deleter_fn(void *data)
{
	struct pi_case *pc = (struct pi_case *)data;
	ktime_t nap = 10 * NSEC_PER_MSEC;

	if (pc->use_hrtimer)
		hrtimer_start(&pc->hrtimer, NSEC_PER_MSEC, HRTIMER_MODE_REL_SOFT);
	else
		mod_timer(&pc->timer, jiffies + 1);

	/* A hard-interrupt wake-up: the expiry thread is busy. */
	while (!READ_ONCE(pc->callback_started)) {
		set_current_state(TASK_UNINTERRUPTIBLE);
		schedule_hrtimeout(&nap, HRTIMER_MODE_REL_HARD);
	}
	set_current_state(TASK_UNINTERRUPTIBLE);
	schedule_hrtimeout(&nap, HRTIMER_MODE_REL_HARD);

	if (pc->use_hrtimer) {
		pc->try_result = hrtimer_try_to_cancel(&pc->hrtimer);
		pc->del_result = hrtimer_cancel(&pc->hrtimer);
	} else {
		pc->try_result = try_to_del_timer_sync(&pc->timer);
		pc->del_result = del_timer_sync(&pc->timer);
	}
	pc->deleted_at = ktime_get();
	pc->finished_before_del = READ_ONCE(pc->callback_finished);
	complete(&pc->deleter_done);
	return 0;
}

static struct task_struct *start_fifo(int (*fn)(void *), void *data, const char *name, int prio)
{
	struct sched_param sp = { .sched_priority = prio };
	struct task_struct *t = kthread_create(fn, data, "%s", name);

	if (IS_ERR(t))
		return t;
	sched_setscheduler_nocheck(t, SCHED_FIFO, &sp);
	return t;
}

static void run_pi_case(struct ktest_case *tc, bool use_hrtimer)
{
	struct pi_case *pc = (struct pi_case *)kzalloc(sizeof(*pc), GFP_KERNEL);
	struct task_struct *deleter;

	KTEST_ASSERT(tc, pc);
	pc->use_hrtimer = use_hrtimer;
	init_completion(&pc->hog_done);
	init_completion(&pc->deleter_done);
	timer_setup(&pc->timer, pi_timer_fn, 0);
	hrtimer_init(&pc->hrtimer, CLOCK_MONOTONIC, HRTIMER_MODE_REL_SOFT);
	pc->hrtimer.function = pi_hrtimer_fn;

	pc->hog = start_fifo(pi_hog_fn, pc, "timers-hog", 20);
	if (IS_ERR(pc->hog)) {
		KTEST_EXPECT(tc, !IS_ERR(pc->hog));
		kfree(pc);
		return;
	}
	/* The hog sleeps in its function before the timer can wake it. */
	wake_up_process(pc->hog);
	while (!wait_task_inactive(pc->hog, TASK_UNINTERRUPTIBLE))
		schedule_timeout_uninterruptible(1);

	deleter = start_fifo(pi_deleter_fn, pc, "timers-deleter", 30);
	if (IS_ERR(deleter)) {
		KTEST_EXPECT(tc, !IS_ERR(deleter));
		wake_up_process(pc->hog);
		wait_for_completion(&pc->hog_done);
		kfree(pc);
		return;
	}
	wake_up_process(deleter);

	KTEST_EXPECT(tc, wait_for_completion_timeout(&pc->deleter_done, 10 * HZ));
	KTEST_EXPECT(tc, wait_for_completion_timeout(&pc->hog_done, 10 * HZ));
	if (!completion_done(&pc->hog_done) || !completion_done(&pc->deleter_done)) {
		/* Leaking is safer than freeing under a running thread. */
		ktest_note(tc, "threads did not finish");
		return;
	}

	KTEST_EXPECT_EQ(tc, pc->try_result, -1);
	KTEST_EXPECT_EQ(tc, pc->del_result, 0);
	KTEST_EXPECT(tc, pc->finished_before_del);
	KTEST_EXPECT(tc, pc->callback_end <= pc->deleted_at);
	/* Boosted past the hog: the wait ended long before the hog's spin. */
	if (pc->deleted_at >= pc->hog_end)
		ktest_note(tc, "deleted %lld us after the hog's spin ended",
			   (long long)((pc->deleted_at - pc->hog_end) / 1000));
	KTEST_EXPECT(tc, pc->deleted_at < pc->hog_end);
	kfree(pc);
}

static void del_timer_sync_waits_and_boosts(struct ktest_case *tc)
{
	run_pi_case(tc, false);
}

static void hrtimer_cancel_waits_and_boosts(struct ktest_case *tc)
{
	run_pi_case(tc, true);
}

/* ---- Sleeps ---- */

/* The jiffy sleeps are judged in jiffies: the wheel counts those, and a
 * tick that came late and caught up several at once may end a sleep of
 * two jiffies less than a jiffy of wall time after it began.  The
 * high-resolution ones are judged on the clock. */
static void sleeps_last_at_least_their_time(struct ktest_case *tc)
{
	struct Case {
		const char *what;
		int kind;
		unsigned long min_jiffies;
		u64 min_ns;
	};
	const Case cases[] = {
		{"msleep(1): two jiffies", 0, 2, 0},
		{"msleep(100): 26 jiffies", 1, 26, 0},
		{"usleep_range(1000, 2000)", 2, 0, NSEC_PER_MSEC},
		{"schedule_hrtimeout_range of 1 ms", 3, 0, NSEC_PER_MSEC},
	};
	for (const Case &c : cases) {
		unsigned long j0 = jiffies;
		ktime_t start = ktime_get();
		int ret = 0;

		switch (c.kind) {
		case 0:
			msleep(1);
			break;
		case 1:
			msleep(100);
			break;
		case 2:
			usleep_range(1000, 2000);
			break;
		default: {
			ktime_t t = NSEC_PER_MSEC;

			set_current_state(TASK_UNINTERRUPTIBLE);
			ret = schedule_hrtimeout_range(&t, 0, HRTIMER_MODE_REL);
			break;
		}
		}
		u64 took = (u64)(ktime_get() - start);
		unsigned long took_jiffies = jiffies - j0;
		bool long_enough = took_jiffies >= c.min_jiffies && took >= c.min_ns;

		if (!long_enough)
			ktest_note(tc, "%s took %llu ns, %lu jiffies", c.what, (unsigned long long)took,
				   took_jiffies);
		KTEST_EXPECT(tc, long_enough);
		KTEST_EXPECT_EQ(tc, ret, 0);
	}
}

static void wrong_timeout_is_reported(struct ktest_case *tc)
{
	long ret;

	ktest_log_start();
	set_current_state(TASK_INTERRUPTIBLE);
	ret = schedule_timeout(-1);
	ktest_log_stop();
	KTEST_EXPECT_EQ(tc, ret, 0L);
	KTEST_EXPECT_EQ(tc, current->state, (long)TASK_RUNNING);
	KTEST_EXPECT(tc, ktest_log_has("schedule_timeout: wrong timeout value ffffffffffffffff"));
}

static void zero_timeout_waits_for_the_next_pass(struct ktest_case *tc)
{
	unsigned long j0 = jiffies;

	set_current_state(TASK_UNINTERRUPTIBLE);
	KTEST_EXPECT_EQ(tc, schedule_timeout(0), 0L);
	KTEST_EXPECT(tc, time_after(jiffies, j0));
}

/* ---- hrtimer contexts ---- */

struct ctx_probe {
	struct hrtimer t;
	bool hardirq;
	char comm[TASK_COMM_LEN];
	bool done;
};

static enum hrtimer_restart ctx_fn(struct hrtimer *t)
{
	struct ctx_probe *p = container_of(t, struct ctx_probe, t);

	p->hardirq = in_irq();
	memcpy(p->comm, current->comm, sizeof(p->comm));
	WRITE_ONCE(p->done, true);
	return HRTIMER_NORESTART;
}

static void hrtimers_run_in_their_context(struct ktest_case *tc)
{
	struct ctx_probe hard = {}, soft = {};

	hrtimer_init(&hard.t, CLOCK_MONOTONIC, HRTIMER_MODE_REL_HARD);
	hard.t.function = ctx_fn;
	hrtimer_init(&soft.t, CLOCK_MONOTONIC, HRTIMER_MODE_REL_SOFT);
	soft.t.function = ctx_fn;
	hrtimer_start(&hard.t, NSEC_PER_MSEC, HRTIMER_MODE_REL_HARD);
	hrtimer_start(&soft.t, NSEC_PER_MSEC, HRTIMER_MODE_REL_SOFT);
	KTEST_EXPECT(tc, wait_flag(&hard.done, 2000));
	KTEST_EXPECT(tc, wait_flag(&soft.done, 2000));
	hrtimer_cancel(&hard.t);
	hrtimer_cancel(&soft.t);

	KTEST_EXPECT(tc, hard.hardirq);
	KTEST_EXPECT(tc, !soft.hardirq);
	KTEST_EXPECT(tc, !strcmp(soft.comm, "ktimersoftd/0"));
}

static struct ktest_case timers_cases[] = {
	KTEST_CASE(runs_in_ktimersoftd_after_its_jiffy),
	KTEST_TIMED_CASE(many_timers_run_once_never_early),
	KTEST_TIMED_CASE(del_timer_sync_waits_and_boosts),
	KTEST_TIMED_CASE(hrtimer_cancel_waits_and_boosts),
	KTEST_TIMED_CASE(sleeps_last_at_least_their_time),
	KTEST_CASE(zero_timeout_waits_for_the_next_pass),
	KTEST_CASE(wrong_timeout_is_reported),
	KTEST_CASE(hrtimers_run_in_their_context),
};
KTEST_SUITE(timers, timers_cases);
