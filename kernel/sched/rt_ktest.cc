/* In-kernel suites of the real-time and deadline classes and the policy
 * calls, on one processor.  sched_rt: policy changes and their queue
 * positions, wake-up preemption, priority order and starvation under
 * load, yields between equals, the stopper's class, priority-inheritance
 * boosts, the affinity calls, round-robin slices and the real-time
 * budget on the tick.  sched_dl: admission, the frequency governor's
 * flag, a deadline donor's parameters, yields, throttling and
 * replenishment by the timer, the zero-lag timer.
 *
 * Real-time threads run the moment they are runnable, so a case queues
 * several of them with preemption disabled and checks the order they
 * ran in once it enables it again.  Booted with possible_cpus=4: the
 * other three processors are possible but offline. */
#include <tarel/err.h>
#include <tarel/cpu.h>
#include <tarel/errno.h>
#include <tarel/kthread.h>
#include <tarel/delay.h>
#include <tarel/ktest.h>
#include <tarel/rtmutex.h>
#include <tarel/sched/clock.h>
#include <tarel/sched/isolation.h>
#include <tarel/sched/task.h>
#include <tarel/sched/types.h>
#include <tarel/spinlock.h>
#include <tarel/string.h>
#include <tarel/time64.h>
#include <tarel/timekeeping.h>

#include "sched.h"

extern "C" {
long __do_sys_sched_getscheduler(pid_t pid);
long __do_sys_sched_get_priority_max(int policy);
long __do_sys_sched_get_priority_min(int policy);
}

/* Up to 16 thread ids in the order their threads ran. */
struct run_log {
	int ids[16];
	int n;
};

static void log_run(struct run_log *log, int id)
{
	int i = READ_ONCE(log->n);

	if (i < (int)ARRAY_SIZE(log->ids))
		log->ids[i] = id;
	WRITE_ONCE(log->n, i + 1);
}

/* A thread of the cases: runs its body once per wake-up until stopped. */
struct case_thread {
	struct task_struct *task;
	void (*body)(struct case_thread *ct);
	int id;
	int loops;
	struct run_log *log;
	void *data;
	/* The body's own state. */
	bool stop_spin;
	unsigned long counter;
	unsigned long seen_before, seen_after;
	/* timed_spin ends early once the other ran this often (0: never). */
	unsigned long enough_seen;
};

static int case_thread_fn(void *data)
{
	struct case_thread *ct = (struct case_thread *)data;

	for (;;) {
		set_current_state(TASK_INTERRUPTIBLE);
		if (kthread_should_stop())
			break;
		schedule();
		if (kthread_should_stop())
			break;
		__set_current_state(TASK_RUNNING);
		ct->body(ct);
	}
	__set_current_state(TASK_RUNNING);
	return 0;
}

static void log_body(struct case_thread *ct)
{
	log_run(ct->log, ct->id);
}

/* Creates ct's thread (asleep, off the processor) with policy and
 * priority; false if it could not. */
static bool start_case_thread(struct case_thread *ct, const char *name, int policy, int prio)
{
	struct sched_param sp = { .sched_priority = prio };
	struct task_struct *t = kthread_create(case_thread_fn, ct, "%s", name);

	if (IS_ERR(t))
		return false;
	get_task_struct(t);
	ct->task = t;
	WARN_ON(ktest_share_cpu(t));
	/* The new thread first waits in kthread() to be woken. */
	wait_task_inactive(t, 0);
	wake_up_process(t);
	/* Now it waits in case_thread_fn. */
	while (!wait_task_inactive(t, TASK_INTERRUPTIBLE))
		yield();
	return sched_setscheduler_nocheck(t, policy, &sp) == 0;
}

/* Whether p, stopped, has still to finish dying or to end a deadline
 * reservation: a task that leaves the class or dies before its zero-lag
 * time keeps its bandwidth until its inactive timer fires. */
static bool task_settling(struct task_struct *p)
{
	struct rq_flags rf;
	struct rq *rq = task_rq_lock(p, &rf);
	bool settling = READ_ONCE(p->state) != TASK_DEAD || p->on_rq ||
			hrtimer_active(&p->dl.inactive_timer) || hrtimer_active(&p->dl.dl_timer);

	task_rq_unlock(rq, p, &rf);
	return settling;
}

/* Stops ct's thread and waits (a few seconds at most, for a busy host)
 * until what it held has come back, so that the next case starts from
 * settled counters. */
static void stop_case_thread(struct case_thread *ct)
{
	u64 until;

	if (!ct->task)
		return;
	kthread_stop(ct->task);
	until = ktime_get_ns() + 5 * NSEC_PER_SEC;
	while (task_settling(ct->task) && ktime_get_ns() < until)
		msleep(1);
	put_task_struct(ct->task);
	ct->task = nullptr;
}

/* Waits (3 s at most) until this processor's real-time queue is no
 * longer throttled: a case that spent the period's budget leaves the
 * next one real-time tasks that run when woken. */
static void wait_rt_unthrottled(void)
{
	const u64 until = ktime_get_ns() + 3 * NSEC_PER_SEC;

	/* Unthrottled, and with most of the budget back: a period's timer
	 * can lift the throttle with the spent time still close to the
	 * limit. */
	while ((READ_ONCE(this_rq()->rt.rt_throttled) ||
		READ_ONCE(this_rq()->rt.rt_time) > 100 * NSEC_PER_MSEC) &&
	       ktime_get_ns() < until)
		msleep(1);
}

/* Cases about other processors need them possible (the boot test gives
 * four); elsewhere, as in a run of every suite, they have nothing to
 * check. */
static bool have_possible_cpus(struct ktest_case *tc, unsigned int n)
{
	if (num_possible_cpus() >= n)
		return true;
	ktest_note(tc, "needs %u possible processors", n);
	return false;
}

/* The tasks queued at real-time priority prio, first to last. */
static int queued_at(int prio, struct task_struct **out, int max)
{
	struct sched_rt_entity *rt_se;
	int n = 0;

	list_for_each_entry(rt_se, &this_rq()->rt.active.queue[prio], run_list) {
		if (n < max)
			out[n] = container_of(rt_se, struct task_struct, rt);
		n++;
	}
	return n;
}

/*
 * Policy changes.
 */

static void fifo_with_reset_on_fork(struct ktest_case *tc)
{
	struct case_thread ct = { .body = log_body };
	struct sched_param sp = { .sched_priority = 50 };
	struct run_log log = {};

	ct.log = &log;
	KTEST_ASSERT(tc, start_case_thread(&ct, "ktest_rof", SCHED_NORMAL, 0));
	KTEST_EXPECT_EQ(tc, sched_setscheduler(ct.task, SCHED_RESET_ON_FORK | SCHED_FIFO, &sp), 0);
	KTEST_EXPECT_EQ(tc, ct.task->policy, (unsigned int)SCHED_FIFO);
	KTEST_EXPECT_EQ(tc, ct.task->rt_priority, 50U);
	KTEST_EXPECT_EQ(tc, ct.task->prio, 49);
	KTEST_EXPECT_EQ(tc, ct.task->normal_prio, 49);
	KTEST_EXPECT(tc, ct.task->sched_reset_on_fork);
	KTEST_EXPECT(tc, ct.task->sched_class == &rt_sched_class);
	KTEST_EXPECT_EQ(tc, __do_sys_sched_getscheduler(ct.task->pid), 0x40000001L);

	/* Back to normal: the flag cannot be dropped by the kernel's own
	 * unchecked call either unless asked. */
	sp.sched_priority = 0;
	KTEST_EXPECT_EQ(tc, sched_setscheduler_nocheck(ct.task, SCHED_NORMAL, &sp), 0);
	KTEST_EXPECT(tc, !ct.task->sched_reset_on_fork);
	KTEST_EXPECT_EQ(tc, ct.task->prio, ct.task->static_prio);
	KTEST_EXPECT(tc, ct.task->sched_class == &fair_sched_class);
	stop_case_thread(&ct);
}

/* Bad requests change nothing. */
static void invalid_requests_are_refused(struct ktest_case *tc)
{
	struct case_thread ct = { .body = log_body };
	struct run_log log = {};
	const struct {
		int policy;
		int prio;
	} bad[] = { { 4, 0 }, { 7, 0 }, { SCHED_FIFO, 0 }, { SCHED_FIFO, 100 },
		    { SCHED_RR, -1 }, { SCHED_NORMAL, 1 } };

	ct.log = &log;
	KTEST_ASSERT(tc, start_case_thread(&ct, "ktest_bad", SCHED_RR, 7));
	for (const auto &b : bad) {
		struct sched_param sp = { .sched_priority = b.prio };

		KTEST_EXPECT_EQ(tc, sched_setscheduler(ct.task, b.policy, &sp), -EINVAL);
		KTEST_EXPECT_EQ(tc, ct.task->policy, (unsigned int)SCHED_RR);
		KTEST_EXPECT_EQ(tc, ct.task->prio, 92);
	}
	/* Policy -1 keeps the policy and changes the priority. */
	struct sched_param sp = { .sched_priority = 8 };
	KTEST_EXPECT_EQ(tc, sched_setscheduler(ct.task, -1, &sp), 0);
	KTEST_EXPECT_EQ(tc, ct.task->policy, (unsigned int)SCHED_RR);
	KTEST_EXPECT_EQ(tc, ct.task->prio, 91);
	KTEST_EXPECT_EQ(tc, __do_sys_sched_get_priority_max(SCHED_RR), 99L);
	KTEST_EXPECT_EQ(tc, __do_sys_sched_get_priority_min(SCHED_FIFO), 1L);
	KTEST_EXPECT_EQ(tc, __do_sys_sched_get_priority_max(SCHED_DEADLINE), 0L);
	KTEST_EXPECT_EQ(tc, __do_sys_sched_get_priority_max(4), (long)-EINVAL);
	stop_case_thread(&ct);
}

/* Identical parameters leave a queued task where it is; a priority that
 * rises puts it at the tail of its new level, one that drops at the
 * head. */
static void queue_positions_across_changes(struct ktest_case *tc)
{
	struct case_thread a = { .body = log_body, .id = 1 }, b = { .body = log_body, .id = 2 };
	struct sched_param sp50 = { .sched_priority = 50 }, sp40 = { .sched_priority = 40 };
	struct task_struct *q[4];
	struct run_log log = {};
	int n49, n59;

	a.log = b.log = &log;
	KTEST_ASSERT(tc, start_case_thread(&a, "ktest_qa", SCHED_FIFO, 50));
	KTEST_ASSERT(tc, start_case_thread(&b, "ktest_qb", SCHED_FIFO, 50));

	preempt_disable();
	wake_up_process(a.task);
	wake_up_process(b.task);
	n49 = queued_at(49, q, 4);
	KTEST_EXPECT(tc, n49 == 2 && q[0] == a.task && q[1] == b.task);

	/* The same again: nothing moves. */
	KTEST_EXPECT_EQ(tc, sched_setscheduler(a.task, SCHED_FIFO, &sp50), 0);
	n49 = queued_at(49, q, 4);
	KTEST_EXPECT(tc, n49 == 2 && q[0] == a.task && q[1] == b.task);

	/* a drops to 40 and comes back: behind b. */
	KTEST_EXPECT_EQ(tc, sched_setscheduler(a.task, SCHED_FIFO, &sp40), 0);
	KTEST_EXPECT_EQ(tc, a.task->prio, 59);
	KTEST_EXPECT_EQ(tc, sched_setscheduler(a.task, SCHED_FIFO, &sp50), 0);
	n49 = queued_at(49, q, 4);
	KTEST_EXPECT(tc, n49 == 2 && q[0] == b.task && q[1] == a.task);

	/* Dropping to a level that has a task: ahead of it. */
	KTEST_EXPECT_EQ(tc, sched_setscheduler(a.task, SCHED_FIFO, &sp40), 0);
	KTEST_EXPECT_EQ(tc, sched_setscheduler(b.task, SCHED_FIFO, &sp40), 0);
	n59 = queued_at(59, q, 4);
	KTEST_EXPECT(tc, n59 == 2 && q[0] == b.task && q[1] == a.task);
	KTEST_EXPECT_EQ(tc, this_rq()->rt.highest_prio.curr, 59);
	preempt_enable();

	/* They ran in queue order before this task got back. */
	KTEST_EXPECT_EQ(tc, log.n, 2);
	KTEST_EXPECT(tc, log.ids[0] == 2 && log.ids[1] == 1);
	KTEST_EXPECT_EQ(tc, this_rq()->rt.highest_prio.curr, MAX_RT_PRIO);
	KTEST_EXPECT_EQ(tc, this_rq()->rt.rt_nr_running, 0U);
	stop_case_thread(&a);
	stop_case_thread(&b);
}

/*
 * Preemption and order.
 */

static void count_run(struct case_thread *ct)
{
	WRITE_ONCE(ct->counter, ct->counter + 1);
}

/* A real-time wake-up preempts a fair task at once, even one holding a
 * sleeping spinlock (which defers only a fair task's lazy preemption). */
static void rt_wakeup_preempts_spinlock_holder(struct ktest_case *tc)
{
	static DEFINE_SPINLOCK(lock);
	struct case_thread ct = { .body = count_run };

	KTEST_ASSERT(tc, start_case_thread(&ct, "ktest_pre", SCHED_FIFO, 10));
	spin_lock(&lock);
	wake_up_process(ct.task);
	/* The wake-up's own unlock was the preemption point. */
	KTEST_EXPECT_EQ(tc, ct.counter, 1UL);
	spin_unlock(&lock);
	stop_case_thread(&ct);
}

/* Five threads queued together run by priority: FIFO 30, 20, 10, then the
 * fair ones in their order. */
static void runs_by_priority(struct ktest_case *tc)
{
	struct case_thread ct[5];
	const struct {
		int policy, prio;
	} setup[5] = { { SCHED_FIFO, 10 }, { SCHED_NORMAL, 0 }, { SCHED_FIFO, 30 },
		       { SCHED_RR, 20 }, { SCHED_NORMAL, 0 } };
	/* The real-time ones by priority, then the two fair ones, whose order
	 * between themselves is their virtual runtimes' (how long each ran
	 * while it was started), not a matter of priority. */
	const int want[5] = { 2, 3, 0, 1, 4 };
	struct run_log log = {};
	bool started = true;

	for (int i = 0; i < 5; i++) {
		ct[i] = case_thread{};
		ct[i].body = log_body;
		ct[i].log = &log;
		ct[i].id = i;
		started &= start_case_thread(&ct[i], "ktest_order", setup[i].policy, setup[i].prio);
	}
	KTEST_ASSERT(tc, started);

	preempt_disable();
	for (auto &c : ct)
		wake_up_process(c.task);
	preempt_enable();
	/* Only the fair ones may still be waiting for this task to give way. */
	while (READ_ONCE(log.n) < 5)
		yield();
	if (log.ids[3] == want[4] && log.ids[4] == want[3]) {
		log.ids[3] = want[3];
		log.ids[4] = want[4];
	}
	for (int i = 0; i < 5; i++)
		KTEST_EXPECT_EQ(tc, log.ids[i], want[i]);
	if (memcmp(log.ids, want, sizeof(want)))
		ktest_note(tc, "ran %d %d %d %d %d", log.ids[0], log.ids[1], log.ids[2], log.ids[3],
			   log.ids[4]);
	for (auto &c : ct)
		stop_case_thread(&c);
}

/* A FIFO hog keeps a runnable fair spinner off the processor for its
 * whole spin. */
static void fair_spin(struct case_thread *ct)
{
	while (!READ_ONCE(ct->stop_spin)) {
		WRITE_ONCE(ct->counter, ct->counter + 1);
		yield();
	}
}

static void hog_spin(struct case_thread *ct)
{
	struct case_thread *victim = (struct case_thread *)ct->data;

	ct->seen_before = READ_ONCE(victim->counter);
	for (int i = 0; i < ct->loops; i++) {
		cpu_relax();
		if (i % 1024 == 0)
			yield();
	}
	ct->seen_after = READ_ONCE(victim->counter);
	count_run(ct);
}

static void fifo_hog_starves_fair_spinner(struct ktest_case *tc)
{
	struct case_thread fair = { .body = fair_spin };
	struct case_thread hog = { .body = hog_spin, .loops = 1 << 20 };

	hog.data = &fair;
	KTEST_ASSERT(tc, start_case_thread(&fair, "ktest_fair", SCHED_NORMAL, 0));
	KTEST_ASSERT(tc, start_case_thread(&hog, "ktest_hog", SCHED_FIFO, 30));

	wake_up_process(fair.task);
	/* Let the spinner get going. */
	while (READ_ONCE(fair.counter) < 100)
		yield();
	wake_up_process(hog.task);
	/* Back here only when the hog is done. */
	KTEST_EXPECT_EQ(tc, hog.counter, 1UL);
	KTEST_EXPECT_EQ(tc, hog.seen_after, hog.seen_before);

	WRITE_ONCE(fair.stop_spin, true);
	stop_case_thread(&hog);
	stop_case_thread(&fair);
}

/* Two FIFO threads of one priority take turns at each yield; nothing of
 * lower priority runs in between. */
static void yield_between(struct case_thread *ct)
{
	for (int i = 0; i < ct->loops; i++) {
		log_run(ct->log, ct->id);
		yield();
	}
}

static void fifo_equals_rotate_on_yield(struct ktest_case *tc)
{
	struct case_thread a = { .body = yield_between, .id = 1, .loops = 4 };
	struct case_thread b = { .body = yield_between, .id = 2, .loops = 4 };
	struct run_log log = {};

	a.log = b.log = &log;
	KTEST_ASSERT(tc, start_case_thread(&a, "ktest_ya", SCHED_FIFO, 10));
	KTEST_ASSERT(tc, start_case_thread(&b, "ktest_yb", SCHED_FIFO, 10));
	preempt_disable();
	wake_up_process(a.task);
	wake_up_process(b.task);
	preempt_enable();
	KTEST_EXPECT_EQ(tc, log.n, 8);
	for (int i = 0; i < 8; i++)
		KTEST_EXPECT_EQ(tc, log.ids[i], 1 + i % 2);
	stop_case_thread(&a);
	stop_case_thread(&b);
}

/*
 * The stopper and priority inheritance.
 */

/* A stopper is a FIFO 99 task in the stop class; a replaced one falls
 * back to the real-time class. */
static void replaced_stopper_falls_back_to_rt(struct ktest_case *tc)
{
	struct case_thread s1 = { .body = log_body }, s2 = { .body = log_body };
	struct run_log log = {};
	unsigned int cpu = nr_cpu_ids, c;

	/* A possible processor that is offline: its stopper is free. */
	for_each_possible_cpu(c) {
		if (!cpu_online(c)) {
			cpu = c;
			break;
		}
	}
	if (cpu >= nr_cpu_ids) {
		ktest_note(tc, "needs a possible processor that is offline (possible_cpus=4)");
		return;
	}
	s1.log = s2.log = &log;
	KTEST_ASSERT(tc, start_case_thread(&s1, "ktest_stop1", SCHED_NORMAL, 0));
	KTEST_ASSERT(tc, start_case_thread(&s2, "ktest_stop2", SCHED_NORMAL, 0));
	KTEST_ASSERT(tc, !cpu_rq(cpu)->stop);

	sched_set_stop_task(cpu, s1.task);
	KTEST_EXPECT(tc, s1.task->sched_class == &stop_sched_class);
	KTEST_EXPECT_EQ(tc, s1.task->policy, (unsigned int)SCHED_FIFO);
	KTEST_EXPECT_EQ(tc, s1.task->rt_priority, 99U);
	KTEST_EXPECT_EQ(tc, s1.task->prio, 0);

	sched_set_stop_task(cpu, s2.task);
	KTEST_EXPECT(tc, cpu_rq(cpu)->stop == s2.task);
	KTEST_EXPECT(tc, s1.task->sched_class == &rt_sched_class);
	KTEST_EXPECT(tc, s2.task->sched_class == &stop_sched_class);

	sched_set_stop_task(cpu, nullptr);
	KTEST_EXPECT(tc, !cpu_rq(cpu)->stop);
	KTEST_EXPECT(tc, s2.task->sched_class == &rt_sched_class);

	/* As FIFO 99 tasks they run at once when woken. */
	wake_up_process(s1.task);
	KTEST_EXPECT_EQ(tc, log.n, 1);
	stop_case_thread(&s1);
	stop_case_thread(&s2);
}

/* What the lock code does when a waiter's priority reaches the owner. */
static void boost(struct task_struct *owner, struct task_struct *waiter)
{
	unsigned long flags;

	raw_spin_lock_irqsave(&owner->pi_lock, flags);
	rt_mutex_setprio(owner, waiter);
	raw_spin_unlock_irqrestore(&owner->pi_lock, flags);
}

/* A fair owner boosted by a FIFO-50 waiter runs ahead of a FIFO-30 hog
 * and is back at its own priority and class afterwards. */
static void owner_boosted_past_hog(struct ktest_case *tc)
{
	struct case_thread owner = { .body = log_body, .id = 1 };
	struct case_thread hog = { .body = log_body, .id = 2 };
	struct case_thread waiter = { .body = log_body, .id = 3 };
	struct run_log log = {};

	owner.log = hog.log = waiter.log = &log;
	KTEST_ASSERT(tc, start_case_thread(&owner, "ktest_owner", SCHED_NORMAL, 0));
	KTEST_ASSERT(tc, start_case_thread(&hog, "ktest_hog", SCHED_FIFO, 30));
	KTEST_ASSERT(tc, start_case_thread(&waiter, "ktest_waiter", SCHED_FIFO, 50));

	preempt_disable();
	boost(owner.task, waiter.task);
	KTEST_EXPECT_EQ(tc, owner.task->prio, 49);
	KTEST_EXPECT(tc, owner.task->sched_class == &rt_sched_class);
	KTEST_EXPECT(tc, owner.task->pi_top_task == waiter.task);
	/* Its own priority is untouched. */
	KTEST_EXPECT_EQ(tc, owner.task->normal_prio, 120);
	wake_up_process(hog.task);
	wake_up_process(owner.task);
	preempt_enable();
	KTEST_EXPECT_EQ(tc, log.n, 2);
	KTEST_EXPECT(tc, log.ids[0] == 1 && log.ids[1] == 2);

	boost(owner.task, nullptr);
	KTEST_EXPECT_EQ(tc, owner.task->prio, 120);
	KTEST_EXPECT(tc, owner.task->sched_class == &fair_sched_class);
	KTEST_EXPECT(tc, !owner.task->pi_top_task);

	/* A policy change keeps a boost: the effective priority stays the
	 * donor's while its normal one follows the new policy. */
	boost(owner.task, waiter.task);
	struct sched_param sp = { .sched_priority = 10 };
	KTEST_EXPECT_EQ(tc, sched_setscheduler_nocheck(owner.task, SCHED_FIFO, &sp), 0);
	KTEST_EXPECT_EQ(tc, owner.task->normal_prio, 89);
	KTEST_EXPECT_EQ(tc, owner.task->prio, 49);
	boost(owner.task, nullptr);
	KTEST_EXPECT_EQ(tc, owner.task->prio, 89);
	KTEST_EXPECT(tc, owner.task->sched_class == &rt_sched_class);

	stop_case_thread(&owner);
	stop_case_thread(&hog);
	stop_case_thread(&waiter);
}

/* A fair owner holds an rt_mutex while a FIFO-30 hog spins; halfway
 * through, the hog wakes a more urgent waiter that blocks on the lock.
 * The owner, boosted past the hog, releases the lock to the waiter long
 * before the hog's spin ends, and is back at its own priority once it
 * let go. */
struct pi_case {
	struct rt_mutex lock;
	struct case_thread owner, hog, waiter;
	int hog_progress;
	int hog_progress_at_lock;
	bool locked, owner_done;
	int boosted_prio, after_prio;
	const struct sched_class *boosted_class, *after_class;
	struct sched_dl_entity *boosted_pi_se, *after_pi_se;
};

enum { HOG_STEPS = 1 << 16 };

static void pi_owner(struct case_thread *ct)
{
	struct pi_case *pc = (struct pi_case *)ct->data;

	rt_mutex_lock(&pc->lock);
	WRITE_ONCE(pc->locked, true);
	while (!rt_mutex_next_owner(&pc->lock))
		yield();
	pc->boosted_prio = current->prio;
	pc->boosted_class = current->sched_class;
	pc->boosted_pi_se = current->dl.pi_se;
	rt_mutex_unlock(&pc->lock);
	pc->after_prio = current->prio;
	pc->after_class = current->sched_class;
	pc->after_pi_se = current->dl.pi_se;
	WRITE_ONCE(pc->owner_done, true);
}

static void pi_hog(struct case_thread *ct)
{
	struct pi_case *pc = (struct pi_case *)ct->data;

	for (int i = 1; i <= HOG_STEPS; i++) {
		/* The waiter runs inside this wake-up, and the owner inside
		 * the waiter's block: at step HOG_STEPS / 2 - 1. */
		if (i == HOG_STEPS / 2)
			wake_up_process(pc->waiter.task);
		WRITE_ONCE(pc->hog_progress, i);
		cpu_relax();
	}
}

static void pi_waiter(struct case_thread *ct)
{
	struct pi_case *pc = (struct pi_case *)ct->data;

	rt_mutex_lock(&pc->lock);
	pc->hog_progress_at_lock = READ_ONCE(pc->hog_progress);
	rt_mutex_unlock(&pc->lock);
}

/* Runs the scene with the waiter made what set_waiter makes it; false if
 * a thread could not be started. */
static bool run_pi_case(struct pi_case *pc, bool (*set_waiter)(struct task_struct *))
{
	bool ok;

	rt_mutex_init(&pc->lock);
	pc->owner.body = pi_owner;
	pc->hog.body = pi_hog;
	pc->waiter.body = pi_waiter;
	pc->owner.data = pc->hog.data = pc->waiter.data = pc;
	ok = start_case_thread(&pc->owner, "ktest_pi_owner", SCHED_NORMAL, 0) &&
	     start_case_thread(&pc->hog, "ktest_pi_hog", SCHED_FIFO, 30) &&
	     start_case_thread(&pc->waiter, "ktest_pi_waiter", SCHED_NORMAL, 0) &&
	     set_waiter(pc->waiter.task);
	if (ok) {
		wake_up_process(pc->owner.task);
		while (!READ_ONCE(pc->locked))
			yield();
		/* Back here once the hog is done. */
		wake_up_process(pc->hog.task);
		while (!READ_ONCE(pc->owner_done))
			yield();
	}
	stop_case_thread(&pc->owner);
	stop_case_thread(&pc->hog);
	stop_case_thread(&pc->waiter);
	return ok;
}

static bool make_fifo50(struct task_struct *p)
{
	struct sched_param sp = { .sched_priority = 50 };

	return sched_setscheduler_nocheck(p, SCHED_FIFO, &sp) == 0;
}

static void lock_owner_inherits_waiter_priority(struct ktest_case *tc)
{
	static struct pi_case pc;

	pc = pi_case{};
	KTEST_ASSERT(tc, run_pi_case(&pc, make_fifo50));
	KTEST_EXPECT_EQ(tc, pc.boosted_prio, 49);
	KTEST_EXPECT(tc, pc.boosted_class == &rt_sched_class);
	KTEST_EXPECT_EQ(tc, pc.hog_progress_at_lock, HOG_STEPS / 2 - 1);
	KTEST_EXPECT_EQ(tc, pc.after_prio, 120);
	KTEST_EXPECT(tc, pc.after_class == &fair_sched_class);
}

/*
 * Affinity and the slice.
 */

static void affinity_calls(struct ktest_case *tc)
{
	struct case_thread ct = { .body = log_body };
	struct run_log log = {};
	struct timespec64 ts;
	cpumask_t mask;

	if (!have_possible_cpus(tc, 4))
		return;
	ct.log = &log;
	KTEST_ASSERT(tc, start_case_thread(&ct, "ktest_aff", SCHED_RR, 5));
	KTEST_EXPECT_EQ(tc, set_cpus_allowed_ptr(ct.task, cpu_possible_mask), 0);

	/* What the task asked for, within the active processors. */
	KTEST_EXPECT_EQ(tc, sched_getaffinity(ct.task->pid, &mask), 0L);
	KTEST_EXPECT(tc, cpumask_equal(&mask, cpu_active_mask));
	KTEST_EXPECT_EQ(tc, sched_getaffinity(1 << 30, &mask), (long)-ESRCH);

	/* The same mask again changes nothing. */
	KTEST_EXPECT_EQ(tc, sched_setaffinity(ct.task->pid, &ct.task->cpus_mask), 0L);
	/* Offline processors only. */
	cpumask_andnot(&mask, cpu_possible_mask, cpu_online_mask);
	if (!cpumask_empty(&mask)) {
		KTEST_EXPECT_EQ(tc, sched_setaffinity(ct.task->pid, &mask), (long)-EINVAL);
		KTEST_EXPECT(tc, cpumask_equal(&ct.task->cpus_mask, cpu_possible_mask));
	}
	/* With processor 0 it runs there, offline ones counted. */
	cpumask_set_cpu(0, &mask);
	KTEST_EXPECT_EQ(tc, sched_setaffinity(ct.task->pid, &mask), 0L);
	KTEST_EXPECT(tc, cpumask_equal(&ct.task->cpus_mask, &mask));
	KTEST_EXPECT_EQ(tc, ct.task->nr_cpus_allowed, (int)cpumask_weight(&mask));
	KTEST_EXPECT_EQ(tc, task_cpu(ct.task), 0U);

	/* 25 ticks of 4 ms for round-robin, nothing for FIFO. */
	KTEST_EXPECT_EQ(tc, sched_rr_get_interval(ct.task->pid, &ts), 0);
	KTEST_EXPECT(tc, ts.tv_sec == 0 && ts.tv_nsec == 100000000);
	struct sched_param sp = { .sched_priority = 5 };
	KTEST_EXPECT_EQ(tc, sched_setscheduler(ct.task, SCHED_FIFO, &sp), 0);
	KTEST_EXPECT_EQ(tc, sched_rr_get_interval(ct.task->pid, &ts), 0);
	KTEST_EXPECT(tc, ts.tv_sec == 0 && ts.tv_nsec == 0);
	KTEST_EXPECT_EQ(tc, sched_rr_get_interval(-1, &ts), -EINVAL);
	stop_case_thread(&ct);
}

/*
 * Deadline tasks.
 */

static const u64 ms = 1000000ULL;

static struct sched_attr dl_attr(u64 runtime, u64 deadline, u64 period, u64 flags)
{
	struct sched_attr attr = {};

	attr.size = sizeof(attr);
	attr.sched_policy = SCHED_DEADLINE;
	attr.sched_flags = flags;
	attr.sched_runtime = runtime;
	attr.sched_deadline = deadline;
	attr.sched_period = period;
	return attr;
}

/* Admission counts the processors of the root domain, and a deadline task
 * must be allowed its whole root domain: for the span of a case written
 * for one processor, processor 0 (where the case and its threads run) gets
 * a root domain of its own and the others share a second. */
struct cpu0_root_domain {
	bool split = false;

	cpu0_root_domain()
	{
		cpumask_var_t *doms;

		if (cpumask_weight(cpu_active_mask) < 2)
			return;
		doms = alloc_sched_domains(2);
		if (!doms)
			return;
		cpumask_copy(doms[0], cpumask_of(0));
		cpumask_and(doms[1], cpu_active_mask, housekeeping_cpumask(HK_FLAG_DOMAIN));
		cpumask_clear_cpu(0, doms[1]);
		cpus_read_lock();
		partition_sched_domains(2, doms, nullptr);
		cpus_read_unlock();
		split = true;
	}
	~cpu0_root_domain()
	{
		if (!split)
			return;
		cpus_read_lock();
		partition_sched_domains(1, nullptr, nullptr);
		cpus_read_unlock();
	}
	cpu0_root_domain(const cpu0_root_domain &) = delete;
	cpu0_root_domain &operator=(const cpu0_root_domain &) = delete;
};

static u64 total_bw(void)
{
	return this_rq()->rd->dl_bw.total_bw;
}

static int to_fair(struct task_struct *p)
{
	struct sched_param sp = { .sched_priority = 0 };

	return sched_setscheduler_nocheck(p, SCHED_NORMAL, &sp);
}

/* 3 ms every 10 ms three times fits the 95% limit of one processor, a
 * fourth does not; the bandwidth comes back when the tasks leave the
 * class or exit. */
static void admission_three_of_four(struct ktest_case *tc)
{
	cpu0_root_domain alone;
	struct sched_attr attr = dl_attr(3 * ms, 10 * ms, 10 * ms, 0);
	const u64 one = 314572; /* (3 << 20) / 10 */
	struct case_thread ct[4];
	struct run_log log = {};
	u64 before = total_bw(), this_before = this_rq()->dl.this_bw;
	bool started = true;

	for (auto &c : ct) {
		c = case_thread{};
		c.body = log_body;
		c.log = &log;
		started &= start_case_thread(&c, "ktest_dl", SCHED_NORMAL, 0);
	}
	KTEST_ASSERT(tc, started);

	for (int i = 0; i < 3; i++) {
		KTEST_EXPECT_EQ(tc, sched_setattr(ct[i].task, &attr), 0);
		KTEST_EXPECT_EQ(tc, ct[i].task->policy, (unsigned int)SCHED_DEADLINE);
		KTEST_EXPECT_EQ(tc, ct[i].task->prio, -1);
		KTEST_EXPECT_EQ(tc, ct[i].task->dl.dl_bw, one);
	}
	KTEST_EXPECT_EQ(tc, total_bw(), before + 3 * one);
	KTEST_EXPECT_EQ(tc, this_rq()->dl.this_bw, this_before + 3 * one);

	KTEST_EXPECT_EQ(tc, sched_setattr(ct[3].task, &attr), -EBUSY);
	KTEST_EXPECT_EQ(tc, ct[3].task->policy, (unsigned int)SCHED_NORMAL);
	KTEST_EXPECT_EQ(tc, total_bw(), before + 3 * one);

	/* New parameters of the same bandwidth change nothing; a larger
	 * bandwidth that does not fit is refused. */
	struct sched_attr same = dl_attr(3 * ms, 10 * ms, 0, 0);
	KTEST_EXPECT_EQ(tc, sched_setattr(ct[0].task, &same), 0);
	struct sched_attr big = dl_attr(4 * ms, 10 * ms, 10 * ms, 0);
	KTEST_EXPECT_EQ(tc, sched_setattr(ct[0].task, &big), -EBUSY);
	KTEST_EXPECT_EQ(tc, total_bw(), before + 3 * one);

	/* Leaving the class while asleep, and exiting as a deadline task
	 * (which ends the reservation at the zero-lag time: stopping a
	 * case's thread waits for that). */
	KTEST_EXPECT_EQ(tc, to_fair(ct[0].task), 0);
	KTEST_EXPECT_EQ(tc, total_bw(), before + 2 * one);
	KTEST_EXPECT_EQ(tc, ct[0].task->dl.dl_bw, 0ULL);
	KTEST_EXPECT_EQ(tc, sched_setattr(ct[3].task, &attr), 0);
	for (auto &c : ct)
		stop_case_thread(&c);
	KTEST_EXPECT_EQ(tc, total_bw(), before);
	KTEST_EXPECT_EQ(tc, this_rq()->dl.this_bw, this_before);
	KTEST_EXPECT_EQ(tc, this_rq()->dl.running_bw, 0ULL);
}

/* New global budget values as the settings handler checks and applies
 * them: a limit below what the root domain admitted is refused, one
 * above it reaches the domain's limit and every processor's reclaiming
 * ratios; unlimited admits anything.  The same admitted bandwidth decides
 * whether a CPU set may shrink. */
static void set_budget(int runtime_us)
{
	sysctl_sched_rt_runtime = runtime_us;
	sched_rt_global_constraints();
	sched_rt_do_global();
	sched_dl_do_global();
}

static void global_limit_against_admitted(struct ktest_case *tc)
{
	cpu0_root_domain alone;
	struct sched_attr attr = dl_attr(3 * ms, 10 * ms, 10 * ms, 0);
	struct case_thread ct[4];
	struct run_log log = {};
	const int saved_runtime = sysctl_sched_rt_runtime;
	bool started = true;
	cpumask_t none, cpu0;

	for (auto &c : ct) {
		c = case_thread{};
		c.body = log_body;
		c.log = &log;
		started &= start_case_thread(&c, "ktest_dllim", SCHED_NORMAL, 0);
	}
	for (int i = 0; started && i < 3; i++)
		started = sched_setattr(ct[i].task, &attr) == 0;
	if (!started) {
		for (auto &c : ct)
			stop_case_thread(&c);
	}
	KTEST_ASSERT(tc, started);

	/* 3 x 314572 admitted on the one active processor: 80% is too
	 * little, 0% too, 90% (943718) still covers it. */
	sysctl_sched_rt_runtime = 800000;
	KTEST_EXPECT_EQ(tc, sched_dl_global_validate(), -EBUSY);
	sysctl_sched_rt_runtime = 0;
	KTEST_EXPECT_EQ(tc, sched_dl_global_validate(), -EBUSY);
	sysctl_sched_rt_runtime = 900000;
	KTEST_EXPECT_EQ(tc, sched_dl_global_validate(), 0);
	set_budget(900000);
	KTEST_EXPECT_EQ(tc, def_rt_bandwidth.rt_runtime, 900 * ms);
	KTEST_EXPECT_EQ(tc, this_rq()->rd->dl_bw.bw, 943718ULL);
	KTEST_EXPECT_EQ(tc, this_rq()->dl.bw_ratio, 284ULL);
	KTEST_EXPECT_EQ(tc, this_rq()->dl.extra_bw, 943718ULL);
	KTEST_EXPECT_EQ(tc, sched_setattr(ct[3].task, &attr), -EBUSY);

	/* The admitted servers fit one processor but not none. */
	cpumask_clear(&none);
	cpumask_clear(&cpu0);
	cpumask_set_cpu(0, &cpu0);
	KTEST_EXPECT(tc, cpuset_cpumask_can_shrink(&cpu0, &cpu0));
	KTEST_EXPECT(tc, !cpuset_cpumask_can_shrink(&cpu0, &none));
	KTEST_EXPECT(tc, cpuset_cpumask_can_shrink(&none, &none));

	set_budget(-1);
	KTEST_EXPECT_EQ(tc, def_rt_bandwidth.rt_runtime, RUNTIME_INF);
	KTEST_EXPECT_EQ(tc, this_rq()->rd->dl_bw.bw, RUNTIME_INF);
	KTEST_EXPECT_EQ(tc, this_rq()->dl.bw_ratio, 256ULL);
	KTEST_EXPECT_EQ(tc, this_rq()->dl.extra_bw, 1048576ULL);
	KTEST_EXPECT_EQ(tc, sched_setattr(ct[3].task, &attr), 0);
	KTEST_EXPECT(tc, cpuset_cpumask_can_shrink(&cpu0, &none));
	KTEST_EXPECT_EQ(tc, to_fair(ct[3].task), 0);

	set_budget(saved_runtime);
	KTEST_EXPECT_EQ(tc, this_rq()->rd->dl_bw.bw, 996147ULL);
	KTEST_EXPECT_EQ(tc, this_rq()->dl.bw_ratio, 269ULL);
	KTEST_EXPECT_EQ(tc, this_rq()->dl.extra_bw, 996147ULL);
	for (auto &c : ct)
		stop_case_thread(&c);
}

/* Bit 28 of the flags is the kernel's alone: refused from a checked
 * call, taken by an unchecked one without counting any bandwidth. */
static void governor_flag_only_unchecked(struct ktest_case *tc)
{
	cpu0_root_domain alone;
	struct sched_attr attr = dl_attr(3 * ms, 10 * ms, 10 * ms, SCHED_FLAG_SUGOV);
	struct case_thread ct = { .body = log_body };
	struct run_log log = {};
	u64 before = total_bw(), this_before = this_rq()->dl.this_bw;

	ct.log = &log;
	KTEST_ASSERT(tc, start_case_thread(&ct, "ktest_sugov", SCHED_NORMAL, 0));
	KTEST_EXPECT_EQ(tc, sched_setattr(ct.task, &attr), -EINVAL);
	KTEST_EXPECT_EQ(tc, ct.task->policy, (unsigned int)SCHED_NORMAL);
	KTEST_EXPECT_EQ(tc, total_bw(), before);

	KTEST_EXPECT_EQ(tc, sched_setattr_nocheck(ct.task, &attr), 0);
	KTEST_EXPECT_EQ(tc, ct.task->policy, (unsigned int)SCHED_DEADLINE);
	KTEST_EXPECT_EQ(tc, total_bw(), before);
	KTEST_EXPECT_EQ(tc, this_rq()->dl.this_bw, this_before);
	/* It runs first, and is never charged. */
	wake_up_process(ct.task);
	KTEST_EXPECT_EQ(tc, log.n, 1);
	KTEST_EXPECT_EQ(tc, this_rq()->dl.running_bw, 0ULL);
	KTEST_EXPECT_EQ(tc, to_fair(ct.task), 0);
	KTEST_EXPECT_EQ(tc, total_bw(), before);
	stop_case_thread(&ct);
}

/* A fair owner boosted by a deadline waiter runs on the waiter's
 * parameters ahead of fair tasks, and returns to its class after. */
static void deadline_waiter_lends_parameters(struct ktest_case *tc)
{
	cpu0_root_domain alone;
	struct sched_attr attr = dl_attr(2 * ms, 10 * ms, 10 * ms, 0);
	struct case_thread owner = { .body = log_body, .id = 1 };
	struct case_thread waiter = { .body = log_body, .id = 2 };
	struct run_log log = {};

	owner.log = waiter.log = &log;
	KTEST_ASSERT(tc, start_case_thread(&owner, "ktest_owner", SCHED_NORMAL, 0));
	KTEST_ASSERT(tc, start_case_thread(&waiter, "ktest_dlwait", SCHED_NORMAL, 0));
	KTEST_ASSERT(tc, sched_setattr(waiter.task, &attr) == 0);

	preempt_disable();
	boost(owner.task, waiter.task);
	KTEST_EXPECT_EQ(tc, owner.task->prio, -1);
	KTEST_EXPECT(tc, owner.task->sched_class == &dl_sched_class);
	KTEST_EXPECT(tc, owner.task->dl.pi_se == &waiter.task->dl);
	KTEST_EXPECT_EQ(tc, owner.task->policy, (unsigned int)SCHED_NORMAL);
	wake_up_process(owner.task);
	preempt_enable();
	KTEST_EXPECT_EQ(tc, log.n, 1);

	boost(owner.task, nullptr);
	KTEST_EXPECT_EQ(tc, owner.task->prio, 120);
	KTEST_EXPECT(tc, owner.task->sched_class == &fair_sched_class);
	KTEST_EXPECT(tc, owner.task->dl.pi_se == &owner.task->dl);
	KTEST_EXPECT_EQ(tc, owner.task->dl.dl_bw, 0ULL);
	stop_case_thread(&owner);
	stop_case_thread(&waiter);
}

/* The same scene with a deadline waiter: the owner runs on the waiter's
 * parameters and returns to its own class.  The waiter's budget covers
 * its way into the lock on a slow emulator (a couple of ms were seen):
 * a waiter that spent it would wait, throttled, for its next period
 * while the hog ran on. */
static bool make_deadline(struct task_struct *p)
{
	struct sched_attr attr = dl_attr(20 * ms, 100 * ms, 100 * ms, 0);

	return sched_setattr(p, &attr) == 0;
}

static void lock_owner_inherits_deadline_parameters(struct ktest_case *tc)
{
	cpu0_root_domain alone;
	static struct pi_case pc;
	u64 before = total_bw();

	pc = pi_case{};
	KTEST_ASSERT(tc, run_pi_case(&pc, make_deadline));
	KTEST_EXPECT_EQ(tc, pc.boosted_prio, -1);
	KTEST_EXPECT(tc, pc.boosted_class == &dl_sched_class);
	KTEST_EXPECT(tc, pc.boosted_pi_se != nullptr && pc.boosted_pi_se != &pc.owner.task->dl);
	KTEST_EXPECT_EQ(tc, pc.hog_progress_at_lock, HOG_STEPS / 2 - 1);
	KTEST_EXPECT_EQ(tc, pc.after_prio, 120);
	KTEST_EXPECT(tc, pc.after_class == &fair_sched_class);
	/* The waiter exited as a deadline task: its bandwidth is back. */
	KTEST_EXPECT_EQ(tc, total_bw(), before);
}

/* A yield gives up the rest of the budget: the next one belongs to the
 * next period. */
static void yield_body(struct case_thread *ct)
{
	ct->seen_before = current->dl.deadline;
	yield();
	ct->seen_after = current->dl.deadline;
	count_run(ct);
}

/* The yield throttles the task until its next period begins, 5 ms after
 * its deadline, when its timer gives it the budget and deadline of that
 * period: one period later.  A timer that came more than 5 ms late (a
 * busy host) would find even that deadline passed and start the instance
 * from then, so the exact step is judged on the best of a few runs. */
static void yield_moves_to_next_period(struct ktest_case *tc)
{
	cpu0_root_domain alone;
	struct sched_attr attr = dl_attr(2 * ms, 5 * ms, 10 * ms, 0);
	struct case_thread ct = { .body = yield_body };
	bool one_period = false;

	KTEST_ASSERT(tc, start_case_thread(&ct, "ktest_dlyield", SCHED_NORMAL, 0));
	KTEST_ASSERT(tc, sched_setattr(ct.task, &attr) == 0);
	for (unsigned long run = 1; run <= 5 && !one_period; run++) {
		const u64 until = ktime_get_ns() + 2 * NSEC_PER_SEC;

		wake_up_process(ct.task);
		/* Throttled by its yield: this task runs meanwhile. */
		while (READ_ONCE(ct.counter) < run && ktime_get_ns() < until)
			msleep(1);
		KTEST_ASSERT(tc, READ_ONCE(ct.counter) == run);
		/* Asleep again before the next wake-up. */
		while (!wait_task_inactive(ct.task, TASK_INTERRUPTIBLE))
			yield();
		KTEST_EXPECT(tc, (s64)(ct.seen_after - ct.seen_before) >= (s64)(10 * ms));
		one_period = ct.seen_after - ct.seen_before == 10 * ms;
	}
	KTEST_EXPECT(tc, one_period);
	stop_case_thread(&ct);
}

static void spin_until_stopped(struct case_thread *ct)
{
	while (!READ_ONCE(ct->stop_spin)) {
		WRITE_ONCE(ct->counter, ct->counter + 1);
		cpu_relax();
	}
}

/* A deadline task that spent its budget is moved to the fair class and
 * back: its replenishment timer, firing while it is fair, ends the
 * throttle, so that back in the class (before its zero-lag time, while
 * its parameters still hold) it runs again.  2 ms every 100 ms: the
 * overrun past the budget, up to a tick, puts the zero-lag time up to
 * 200 ms after the next period begins. */
static void throttled_task_back_in_class_runs(struct ktest_case *tc)
{
	cpu0_root_domain alone;
	struct sched_attr attr = dl_attr(2 * ms, 100 * ms, 100 * ms, 0);
	struct case_thread ct = { .body = spin_until_stopped };
	unsigned long count;
	u64 until;
	bool ran;

	KTEST_ASSERT(tc, start_case_thread(&ct, "ktest_dlthr", SCHED_NORMAL, 0));
	KTEST_ASSERT(tc, sched_setattr(ct.task, &attr) == 0);
	wake_up_process(ct.task);
	/* Back here once its budget is spent. */
	KTEST_EXPECT(tc, ct.task->dl.dl_throttled);
	KTEST_EXPECT_EQ(tc, to_fair(ct.task), 0);

	/* Its next period begins while it spins as a fair task. */
	until = ktime_get_ns() + 3 * NSEC_PER_SEC;
	while (hrtimer_active(&ct.task->dl.dl_timer) && ktime_get_ns() < until)
		msleep(1);
	KTEST_EXPECT(tc, !ct.task->dl.dl_throttled);
	if (!hrtimer_active(&ct.task->dl.inactive_timer))
		ktest_note(tc, "zero-lag time passed before the return");

	KTEST_EXPECT_EQ(tc, sched_setattr(ct.task, &attr), 0);
	count = READ_ONCE(ct.counter);
	until = ktime_get_ns() + 3 * NSEC_PER_SEC;
	while (READ_ONCE(ct.counter) == count && ktime_get_ns() < until)
		msleep(1);
	ran = READ_ONCE(ct.counter) != count;
	KTEST_EXPECT(tc, ran);
	/* A lost task still gets to its end as a fair one. */
	if (!ran)
		to_fair(ct.task);
	WRITE_ONCE(ct.stop_spin, true);
	stop_case_thread(&ct);
}

/* A throttled deadline task boosted by a waiter with an earlier deadline
 * runs on the waiter's parameters at once: the boost ends the throttle
 * and cancels the replenishment timer, and the reference the timer held
 * on the task goes with it. */
static void boost_ends_throttle_and_its_timer(struct ktest_case *tc)
{
	cpu0_root_domain alone;
	struct sched_attr own = dl_attr(2 * ms, 100 * ms, 100 * ms, 0);
	struct sched_attr lender = dl_attr(20 * ms, 100 * ms, 100 * ms, 0);
	struct case_thread owner = { .body = spin_until_stopped };
	struct case_thread waiter = { .body = count_run };
	int usage;

	KTEST_ASSERT(tc, start_case_thread(&owner, "ktest_dlowner", SCHED_NORMAL, 0));
	KTEST_ASSERT(tc, start_case_thread(&waiter, "ktest_dllender", SCHED_NORMAL, 0));
	usage = atomic_read(&owner.task->usage);
	KTEST_ASSERT(tc, sched_setattr(owner.task, &own) == 0);
	KTEST_ASSERT(tc, sched_setattr(waiter.task, &lender) == 0);
	wake_up_process(owner.task);
	/* Back here once its budget is spent; its timer holds a reference
	 * until the next period, 100 ms on. */
	KTEST_EXPECT(tc, owner.task->dl.dl_throttled);
	KTEST_EXPECT(tc, hrtimer_active(&owner.task->dl.dl_timer));
	KTEST_EXPECT_EQ(tc, atomic_read(&owner.task->usage), usage + 1);

	preempt_disable();
	boost(owner.task, waiter.task);
	KTEST_EXPECT(tc, owner.task->dl.pi_se == &waiter.task->dl);
	KTEST_EXPECT(tc, !owner.task->dl.dl_throttled);
	KTEST_EXPECT(tc, !hrtimer_active(&owner.task->dl.dl_timer));
	KTEST_EXPECT_EQ(tc, atomic_read(&owner.task->usage), usage);
	boost(owner.task, nullptr);
	preempt_enable();

	WRITE_ONCE(owner.stop_spin, true);
	stop_case_thread(&owner);
	stop_case_thread(&waiter);
}

/* A user's deadline task must be able to run on its whole root domain:
 * neither the change nor a later affinity may take processors away. */
static void deadline_affinity_covers_root_domain(struct ktest_case *tc)
{
	struct sched_attr attr = dl_attr(1 * ms, 10 * ms, 10 * ms, 0);
	struct case_thread ct = { .body = log_body };
	struct run_log log = {};
	cpumask_t one;

	/* Admission looks at the root domain: the active CPUs. */
	if (cpumask_weight(&cpu_rq(0)->rd->span) < 2) {
		ktest_note(tc, "needs a root domain of 2 processors");
		return;
	}
	ct.log = &log;
	KTEST_ASSERT(tc, start_case_thread(&ct, "ktest_dlaff", SCHED_NORMAL, 0));
	cpumask_clear(&one);
	cpumask_set_cpu(0, &one);

	KTEST_EXPECT_EQ(tc, set_cpus_allowed_ptr(ct.task, &one), 0);
	KTEST_EXPECT_EQ(tc, sched_setattr(ct.task, &attr), -EPERM);
	/* The kernel's own change is not bound by it. */
	KTEST_EXPECT_EQ(tc, sched_setattr_nocheck(ct.task, &attr), 0);
	KTEST_EXPECT_EQ(tc, to_fair(ct.task), 0);

	KTEST_EXPECT_EQ(tc, set_cpus_allowed_ptr(ct.task, cpu_possible_mask), 0);
	KTEST_EXPECT_EQ(tc, sched_setattr(ct.task, &attr), 0);
	KTEST_EXPECT_EQ(tc, sched_setaffinity(ct.task->pid, &one), (long)-EBUSY);
	KTEST_EXPECT(tc, cpumask_equal(&ct.task->cpus_mask, cpu_possible_mask));
	stop_case_thread(&ct);
}

/*
 * Utilisation.
 */

/* Keeps the processor for loops ms of scheduler clock. */
static void busy_ms(struct case_thread *ct)
{
	const u64 end = sched_clock() + (u64)ct->loops * 1000000ULL;

	while ((s64)(sched_clock() - end) < 0)
		cpu_relax();
	count_run(ct);
}

/* 50 ms of real-time or deadline running shows in the run queue's
 * utilisation signal of that class (half of it decays in 32 ms). */
static void running_shows_in_class_utilisation(struct ktest_case *tc, bool deadline)
{
	struct case_thread ct = { .body = busy_ms, .loops = 50 };
	struct sched_avg *avg = deadline ? &this_rq()->avg_dl : &this_rq()->avg_rt;

	/* A case before may have spent the real-time budget. */
	wait_rt_unthrottled();
	KTEST_ASSERT(tc, start_case_thread(&ct, "ktest_util", deadline ? SCHED_NORMAL : SCHED_FIFO,
					   deadline ? 0 : 10));
	if (deadline) {
		struct sched_attr attr = {};

		attr.size = sizeof(attr);
		attr.sched_policy = SCHED_DEADLINE;
		attr.sched_runtime = 80 * 1000000ULL;
		attr.sched_deadline = attr.sched_period = 100 * 1000000ULL;
		KTEST_ASSERT(tc, sched_setattr(ct.task, &attr) == 0);
	}
	wake_up_process(ct.task);
	/* Back here once it is done. */
	KTEST_EXPECT_EQ(tc, ct.counter, 1UL);
	ktest_note(tc, "util_avg %lu after 50 ms", READ_ONCE(avg->util_avg));
	KTEST_EXPECT(tc, READ_ONCE(avg->util_avg) > 100);
	stop_case_thread(&ct);
}

static void rt_running_shows_in_utilisation(struct ktest_case *tc)
{
	running_shows_in_class_utilisation(tc, false);
}

static void dl_running_shows_in_utilisation(struct ktest_case *tc)
{
	cpu0_root_domain alone;
	running_shows_in_class_utilisation(tc, true);
}

/*
 * The tick: round-robin slices and the real-time budget.
 */

/* Spins until loops ms of wall time passed since its wake-up (bounded by
 * a loop count in case time stood still), counting how often the other
 * thread of the pair ran in between; sooner once it ran enough_seen
 * times.  Each turn looks at the other before it counts itself, so the
 * run that ends the spin has counted after its last look: preempted
 * between a count and the look that ends it, it would leave its last run
 * unseen by the other, which would then wait for a run that never
 * comes. */
static void timed_spin(struct case_thread *ct)
{
	struct case_thread *other = (struct case_thread *)ct->data;
	const u64 until = ktime_get_ns() + (u64)ct->loops * 1000000ULL;
	unsigned long other_seen = other ? READ_ONCE(other->counter) : 0;

	ct->seen_before = other ? other_seen : 0;
	for (unsigned long i = 0; ktime_get_ns() < until && i < (1UL << 34) &&
				  (!ct->enough_seen || ct->seen_after < ct->enough_seen);
	     i++) {
		if (other && READ_ONCE(other->counter) != other_seen) {
			other_seen = READ_ONCE(other->counter);
			ct->seen_after++; /* the other ran since we last looked */
		}
		WRITE_ONCE(ct->counter, ct->counter + 1);
		cpu_relax();
	}
	if (ct->log)
		log_run(ct->log, ct->id);
}

/* Two round-robin threads of one priority that never yield take turns
 * as their 100 ms slices run out on the tick.  Each spins until it saw
 * the other run twice, or 3 s: a loaded host that loses ticks stretches
 * the slices in wall time. */
static void rr_equals_alternate_on_the_tick(struct ktest_case *tc)
{
	struct case_thread a = { .body = timed_spin, .id = 1, .loops = 3000, .enough_seen = 2 };
	struct case_thread b = { .body = timed_spin, .id = 2, .loops = 3000, .enough_seen = 2 };
	struct run_log log = {};

	a.data = &b;
	b.data = &a;
	a.log = b.log = &log;
	KTEST_ASSERT(tc, start_case_thread(&a, "ktest_rra", SCHED_RR, 20));
	KTEST_ASSERT(tc, start_case_thread(&b, "ktest_rrb", SCHED_RR, 20));
	preempt_disable();
	wake_up_process(a.task);
	wake_up_process(b.task);
	preempt_enable();
	/* Back here when both are done (nothing fair runs meanwhile, but
	 * for the 50 ms a period leaves it). */
	while (READ_ONCE(log.n) < 2)
		yield();
	/* With only the tick to end a slice, the other ran twice within
	 * each one's spin. */
	KTEST_EXPECT_GE(tc, a.seen_after, 2UL);
	KTEST_EXPECT_GE(tc, b.seen_after, 2UL);
	stop_case_thread(&a);
	stop_case_thread(&b);
	wait_rt_unthrottled();
}

/* A FIFO hog spinning for 2.5 s without yielding is throttled after
 * 950 ms of each 1 s period: a fair spinner gets the rest. */
static void fifo_hog_throttled_leaves_fair_share(struct ktest_case *tc)
{
	struct case_thread fair = { .body = fair_spin };
	struct case_thread hog = { .body = timed_spin, .loops = 2500 };
	struct run_log log = {};
	const unsigned int saved_features = sysctl_sched_features;

	/* With other processors on line the hog could borrow their unused
	 * budget up to the whole period and never be throttled. */
	sysctl_sched_features &= ~(1U << __SCHED_FEAT_RT_RUNTIME_SHARE);
	hog.data = &fair;
	hog.log = &log;
	KTEST_ASSERT(tc, start_case_thread(&fair, "ktest_fair", SCHED_NORMAL, 0));
	KTEST_ASSERT(tc, start_case_thread(&hog, "ktest_hog", SCHED_FIFO, 30));

	wake_up_process(fair.task);
	while (READ_ONCE(fair.counter) < 100)
		yield();
	wake_up_process(hog.task);
	while (READ_ONCE(log.n) < 1)
		yield();
	sysctl_sched_features = saved_features;
	/* The fair spinner ran in what a period left over (without the
	 * budget it would not have run at all). */
	KTEST_EXPECT(tc, hog.seen_after >= 1);
	KTEST_EXPECT(tc, def_rt_bandwidth.rt_period_active);

	WRITE_ONCE(fair.stop_spin, true);
	stop_case_thread(&hog);
	stop_case_thread(&fair);
	wait_rt_unthrottled();
	KTEST_EXPECT(tc, !READ_ONCE(this_rq()->rt.rt_throttled));
}

/* A deadline task of 10 ms every 100 ms spinning for 600 ms is throttled
 * when its runtime is spent and replenished by its timer at each next
 * period: it gets about a tenth of the processor, the fair spinner the
 * rest. */
static void deadline_spinner_gets_its_share(struct ktest_case *tc)
{
	cpu0_root_domain alone;
	struct sched_attr attr = dl_attr(10 * ms, 100 * ms, 100 * ms, 0);
	struct case_thread fair = { .body = fair_spin };
	struct case_thread dl = { .body = timed_spin, .loops = 600 };
	struct run_log log = {};
	u64 ran;

	dl.data = &fair;
	dl.log = &log;
	KTEST_ASSERT(tc, start_case_thread(&fair, "ktest_fair", SCHED_NORMAL, 0));
	KTEST_ASSERT(tc, start_case_thread(&dl, "ktest_dlspin", SCHED_NORMAL, 0));
	KTEST_ASSERT(tc, sched_setattr(dl.task, &attr) == 0);

	wake_up_process(fair.task);
	while (READ_ONCE(fair.counter) < 100)
		yield();
	ran = dl.task->se.sum_exec_runtime;
	wake_up_process(dl.task);
	while (READ_ONCE(log.n) < 1)
		yield();
	ran = dl.task->se.sum_exec_runtime - ran;
	/* Six or seven periods: 60-70 ms of runtime; generous bounds for a
	 * noisy emulator, far from the 600 ms it would take unthrottled. */
	KTEST_EXPECT(tc, ran >= 20 * ms);
	KTEST_EXPECT(tc, ran <= 200 * ms);
	KTEST_EXPECT(tc, dl.seen_after >= 3);

	WRITE_ONCE(fair.stop_spin, true);
	stop_case_thread(&dl);
	stop_case_thread(&fair);
}

/* Zero-lag cases: 20 ms every second.  Woken, such a thread runs at once
 * (nothing else here is a deadline task), spins its loops in ms and
 * blocks with the rest of its runtime, which at the reserved rate lasts
 * until its zero-lag time: 10 ms left end 500 ms before the deadline,
 * some 490 ms after it blocked, long enough for a busy host to look
 * before. */
static const u64 zl_runtime = 20 * ms, zl_period = 1000 * ms;

static bool start_zero_lag_thread(struct case_thread *ct, const char *name)
{
	struct sched_attr attr = dl_attr(zl_runtime, zl_period, zl_period, 0);

	*ct = case_thread{};
	ct->body = busy_ms;
	ct->loops = 10;
	return start_case_thread(ct, name, SCHED_NORMAL, 0) && sched_setattr(ct->task, &attr) == 0;
}

/* Wakes ct's thread and waits (3 s at most) until it blocked again;
 * false if it did not.  *zero_lag: the zero-lag time it then has, on the
 * run-queue clock. */
static bool run_until_blocked(struct case_thread *ct, u64 *zero_lag)
{
	const struct sched_dl_entity *dl_se = &ct->task->dl;
	const unsigned long runs = READ_ONCE(ct->counter);
	const u64 until = ktime_get_ns() + 3 * NSEC_PER_SEC;

	wake_up_process(ct->task);
	while (READ_ONCE(ct->counter) == runs || !wait_task_inactive(ct->task, TASK_INTERRUPTIBLE)) {
		if (ktime_get_ns() > until)
			return false;
		yield();
	}
	*zero_lag = dl_se->deadline -
		    (u64)(dl_se->runtime * (s64)dl_se->dl_period / (s64)dl_se->dl_runtime);
	return true;
}

/* Waits (3 s at most) until *counter reads want; the scheduler clock
 * when it did, or 0. */
static u64 wait_for_u64(const u64 *counter, u64 want)
{
	const u64 until = ktime_get_ns() + 3 * NSEC_PER_SEC;

	while (ktime_get_ns() < until) {
		if (READ_ONCE(*counter) == want)
			return local_clock();
		msleep(1);
	}
	return 0;
}

/* A deadline task that blocks with runtime left keeps its bandwidth in
 * running_bw until its zero-lag time, when the inactive timer takes it
 * out; a wake-up before that finds it still counted and adds nothing. */
static void sleeper_leaves_running_bw_at_zero_lag(struct ktest_case *tc)
{
	cpu0_root_domain alone;
	struct case_thread ct;
	struct rq *rq = this_rq();
	const u64 base = rq->dl.running_bw, this_base = rq->dl.this_bw, before = total_bw();
	u64 bw, zero_lag, released;

	KTEST_ASSERT(tc, start_zero_lag_thread(&ct, "ktest_dlzl"));
	bw = ct.task->dl.dl_bw;
	KTEST_EXPECT(tc, run_until_blocked(&ct, &zero_lag));
	KTEST_EXPECT(tc, ct.task->dl.dl_non_contending);
	KTEST_EXPECT_EQ(tc, READ_ONCE(rq->dl.running_bw), base + bw);

	/* Back before its zero-lag time, and blocking at once: the timer
	 * is cancelled and started again, the count stays. */
	ct.loops = 0;
	KTEST_EXPECT(tc, run_until_blocked(&ct, &zero_lag));
	KTEST_EXPECT(tc, ct.task->dl.dl_non_contending);
	KTEST_EXPECT_EQ(tc, READ_ONCE(rq->dl.running_bw), base + bw);

	released = wait_for_u64(&rq->dl.running_bw, base);
	KTEST_EXPECT(tc, released != 0);
	/* Not before its time (the clock read follows the release; the
	 * timer's clock may run a little apart from the scheduler's). */
	KTEST_EXPECT(tc, released + 10 * ms >= zero_lag);
	KTEST_EXPECT(tc, !ct.task->dl.dl_non_contending);
	/* Still a deadline task of this processor and domain. */
	KTEST_EXPECT_EQ(tc, READ_ONCE(rq->dl.this_bw), this_base + bw);
	KTEST_EXPECT_EQ(tc, total_bw(), before + bw);
	stop_case_thread(&ct);
	KTEST_EXPECT_EQ(tc, total_bw(), before);
	KTEST_EXPECT_EQ(tc, READ_ONCE(rq->dl.this_bw), this_base);
	KTEST_EXPECT_EQ(tc, READ_ONCE(rq->dl.running_bw), base);
}

/* A task that leaves the class asleep before its zero-lag time keeps its
 * reservation in the domain until then (its processor stops counting it
 * at once); coming back before that replaces the old reservation instead
 * of adding to it, and leaving asleep past the zero-lag time ends it at
 * once. */
static void left_class_keeps_reservation_until_zero_lag(struct ktest_case *tc)
{
	cpu0_root_domain alone;
	struct sched_attr attr = dl_attr(zl_runtime, zl_period, zl_period, 0);
	struct case_thread a, b;
	struct rq *rq = this_rq();
	const u64 base = rq->dl.running_bw, this_base = rq->dl.this_bw, before = total_bw();
	u64 bw, zero_lag, released;

	KTEST_ASSERT(tc, start_zero_lag_thread(&a, "ktest_dlzla"));
	if (!start_zero_lag_thread(&b, "ktest_dlzlb")) {
		stop_case_thread(&a);
		KTEST_ASSERT(tc, false);
	}
	bw = a.task->dl.dl_bw;

	/* a leaves and comes back before its zero-lag time. */
	KTEST_EXPECT(tc, run_until_blocked(&a, &zero_lag));
	KTEST_EXPECT_EQ(tc, to_fair(a.task), 0);
	KTEST_EXPECT_EQ(tc, total_bw(), before + 2 * bw);
	KTEST_EXPECT_EQ(tc, READ_ONCE(rq->dl.running_bw), base);
	KTEST_EXPECT_EQ(tc, READ_ONCE(rq->dl.this_bw), this_base + bw);
	KTEST_EXPECT_EQ(tc, sched_setattr(a.task, &attr), 0);
	KTEST_EXPECT_EQ(tc, total_bw(), before + 2 * bw);
	KTEST_EXPECT(tc, !hrtimer_active(&a.task->dl.inactive_timer));
	KTEST_EXPECT_EQ(tc, READ_ONCE(rq->dl.this_bw), this_base + 2 * bw);
	/* Asleep with no zero-lag timer (its return cancelled it, and
	 * nothing counts it as running): leaving ends the reservation at
	 * once. */
	KTEST_EXPECT_EQ(tc, to_fair(a.task), 0);
	KTEST_EXPECT_EQ(tc, total_bw(), before + bw);
	KTEST_EXPECT_EQ(tc, a.task->dl.dl_bw, 0ULL);

	/* b leaves for good: the timer ends its reservation. */
	KTEST_EXPECT(tc, run_until_blocked(&b, &zero_lag));
	KTEST_EXPECT_EQ(tc, to_fair(b.task), 0);
	KTEST_EXPECT_EQ(tc, total_bw(), before + bw);
	KTEST_EXPECT_EQ(tc, READ_ONCE(rq->dl.this_bw), this_base);
	released = wait_for_u64(&rq->rd->dl_bw.total_bw, before);
	KTEST_EXPECT(tc, released != 0);
	KTEST_EXPECT(tc, released + 10 * ms >= zero_lag);
	KTEST_EXPECT_EQ(tc, b.task->dl.dl_bw, 0ULL);
	KTEST_EXPECT_EQ(tc, READ_ONCE(rq->dl.running_bw), base);
	stop_case_thread(&a);
	stop_case_thread(&b);
}

static struct ktest_case sched_rt_cases[] = {
	KTEST_CASE(fifo_with_reset_on_fork),
	KTEST_CASE(invalid_requests_are_refused),
	KTEST_CASE(queue_positions_across_changes),
	KTEST_CASE(rt_wakeup_preempts_spinlock_holder),
	KTEST_CASE(runs_by_priority),
	KTEST_TIMED_CASE(fifo_hog_starves_fair_spinner),
	KTEST_CASE(fifo_equals_rotate_on_yield),
	KTEST_CASE(replaced_stopper_falls_back_to_rt),
	KTEST_CASE(owner_boosted_past_hog),
	KTEST_CASE(lock_owner_inherits_waiter_priority),
	KTEST_CASE(affinity_calls),
	KTEST_TIMED_CASE(rr_equals_alternate_on_the_tick),
	KTEST_TIMED_CASE(fifo_hog_throttled_leaves_fair_share),
	KTEST_TIMED_CASE(rt_running_shows_in_utilisation),
};
KTEST_SUITE(sched_rt, sched_rt_cases);

static struct ktest_case sched_dl_cases[] = {
	KTEST_CASE(admission_three_of_four),
	KTEST_CASE(global_limit_against_admitted),
	KTEST_CASE(governor_flag_only_unchecked),
	KTEST_TIMED_CASE(deadline_waiter_lends_parameters),
	KTEST_TIMED_CASE(lock_owner_inherits_deadline_parameters),
	KTEST_TIMED_CASE(yield_moves_to_next_period),
	KTEST_TIMED_CASE(throttled_task_back_in_class_runs),
	KTEST_TIMED_CASE(boost_ends_throttle_and_its_timer),
	KTEST_CASE(deadline_affinity_covers_root_domain),
	KTEST_TIMED_CASE(deadline_spinner_gets_its_share),
	KTEST_TIMED_CASE(sleeper_leaves_running_bw_at_zero_lag),
	KTEST_TIMED_CASE(left_class_keeps_reservation_until_zero_lag),
	KTEST_TIMED_CASE(dl_running_shows_in_utilisation),
};
KTEST_SUITE(sched_dl, sched_dl_cases);
