/* In-kernel suites of kernel threads: creation through kthreadd, stop
 * with the thread's result, names, binding, park and unpark, and a long
 * run of creations and stops that must give every stack back.
 *
 * The second park of a thread warns on purpose; kthread_cycles runs in a
 * boot of its own, whose log must show no warning at all. */
#include <tarel/err.h>
#include <tarel/errno.h>
#include <tarel/jiffies.h>
#include <tarel/kthread.h>
#include <tarel/ktest.h>
#include <tarel/mmzone.h>
#include <tarel/rcupdate.h>
#include <tarel/sched/task.h>
#include <tarel/string.h>
#include <tarel/vmstat.h>

/* Gives the processor away until the thread is off it in state. */
static void yield_until_inactive(struct task_struct *t, long state)
{
	while (READ_ONCE(t->state) != state || READ_ONCE(t->on_cpu))
		yield();
}

static int return_five(void *data)
{
	return 5;
}

static bool never_ran_function_ran;

static int never_ran(void *data)
{
	WRITE_ONCE(never_ran_function_ran, true);
	return 0;
}

static void stop_returns_result(struct ktest_case *tc)
{
	struct task_struct *t;

	t = kthread_create(return_five, nullptr, "ktest_five");
	KTEST_ASSERT(tc, !IS_ERR(t));
	/* The function may return before the stop: keep the task. */
	get_task_struct(t);
	wake_up_process(t);
	while (!READ_ONCE(t->exit_state))
		yield();
	KTEST_EXPECT_EQ(tc, kthread_stop(t), 5);
	put_task_struct(t);

	never_ran_function_ran = false;
	t = kthread_create(never_ran, nullptr, "ktest_never");
	KTEST_ASSERT(tc, !IS_ERR(t));
	KTEST_EXPECT_EQ(tc, kthread_stop(t), -EINTR);
	KTEST_EXPECT(tc, !never_ran_function_ran);
}

static int sleep_until_stopped(void *data)
{
	for (;;) {
		set_current_state(TASK_INTERRUPTIBLE);
		if (kthread_should_stop())
			break;
		if (kthread_should_park()) {
			__set_current_state(TASK_RUNNING);
			kthread_parkme();
			continue;
		}
		schedule();
	}
	__set_current_state(TASK_RUNNING);
	return 0;
}

static void name_and_binding(struct ktest_case *tc)
{
	struct task_struct *t;

	t = kthread_create(sleep_until_stopped, nullptr, "ktest_%s", "abcdefghijklmn");
	KTEST_ASSERT(tc, !IS_ERR(t));
	/* "ktest_abcdefghijklmn" is 20 characters. */
	KTEST_EXPECT(tc, !strcmp(t->comm, "ktest_abcdefghi"));
	KTEST_EXPECT_EQ(tc, strlen(t->comm), 15UL);
	KTEST_EXPECT(tc, !(t->flags & PF_NO_SETAFFINITY));
	KTEST_EXPECT_EQ(tc, cpumask_weight(&t->cpus_mask), num_possible_cpus());

	kthread_bind(t, 0);
	KTEST_EXPECT(tc, t->flags & PF_NO_SETAFFINITY);
	KTEST_EXPECT_EQ(tc, t->nr_cpus_allowed, 1);
	KTEST_EXPECT(tc, cpumask_test_cpu(0, &t->cpus_mask));
	KTEST_EXPECT_EQ(tc, cpumask_weight(&t->cpus_mask), 1U);
	KTEST_EXPECT_EQ(tc, kthread_stop(t), -EINTR);
}

static void park_and_unpark(struct ktest_case *tc)
{
	struct task_struct *t;

	t = kthread_run(sleep_until_stopped, nullptr, "ktest_park");
	KTEST_ASSERT(tc, !IS_ERR(t));

	KTEST_EXPECT_EQ(tc, kthread_park(t), 0);
	KTEST_EXPECT_EQ(tc, t->state, (long)TASK_PARKED);
	KTEST_EXPECT(tc, !t->on_cpu);
	/* Already asked: refused with a warning. */
	KTEST_EXPECT_EQ(tc, kthread_park(t), -EBUSY);

	kthread_unpark(t);
	yield_until_inactive(t, TASK_INTERRUPTIBLE);
	KTEST_EXPECT_EQ(tc, kthread_stop(t), 0);
}

struct self_park {
	int result;
	bool done;
};

static int park_self(void *data)
{
	struct self_park *sp = (struct self_park *)data;

	sp->result = kthread_park(current);
	WRITE_ONCE(sp->done, true);
	while (!kthread_should_stop()) {
		set_current_state(TASK_INTERRUPTIBLE);
		if (kthread_should_stop())
			break;
		schedule();
	}
	__set_current_state(TASK_RUNNING);
	return 0;
}

static void self_park_returns_at_once(struct ktest_case *tc)
{
	static struct self_park sp;
	struct task_struct *t;

	sp = {};
	t = kthread_run(park_self, &sp, "ktest_selfpark");
	KTEST_ASSERT(tc, !IS_ERR(t));
	while (!READ_ONCE(sp.done))
		yield();
	KTEST_EXPECT_EQ(tc, sp.result, 0);
	KTEST_EXPECT_EQ(tc, kthread_stop(t), 0);
}

struct other_sleep {
	bool go_on;
	bool woke_early;
};

/* Sleeps for a reason of its own: a flag that only the test sets. */
static int sleep_for_flag(void *data)
{
	struct other_sleep *os = (struct other_sleep *)data;

	for (;;) {
		set_current_state(TASK_INTERRUPTIBLE);
		if (READ_ONCE(os->go_on))
			break;
		schedule();
		if (!READ_ONCE(os->go_on))
			WRITE_ONCE(os->woke_early, true);
	}
	__set_current_state(TASK_RUNNING);
	ktest_sleep_until_stopped();
	return 0;
}

static void unpark_leaves_other_sleep(struct ktest_case *tc)
{
	static struct other_sleep os;
	struct task_struct *t;

	os = {};
	t = kthread_run(sleep_for_flag, &os, "ktest_sleeping");
	KTEST_ASSERT(tc, !IS_ERR(t));
	yield_until_inactive(t, TASK_INTERRUPTIBLE);

	kthread_unpark(t);
	KTEST_EXPECT_EQ(tc, t->state, (long)TASK_INTERRUPTIBLE);
	yield();
	KTEST_EXPECT(tc, !READ_ONCE(os.woke_early));

	WRITE_ONCE(os.go_on, true);
	wake_up_process(t);
	KTEST_EXPECT_EQ(tc, kthread_stop(t), 0);
	KTEST_EXPECT(tc, !os.woke_early);
}

static struct ktest_case kthread_cases[] = {
	KTEST_CASE(stop_returns_result),
	KTEST_CASE(name_and_binding),
	KTEST_CASE(park_and_unpark),
	KTEST_CASE(self_park_returns_at_once),
	KTEST_CASE(unpark_leaves_other_sleep),
};
KTEST_SUITE(kthread, kthread_cases);

static unsigned long kernel_stack_kb(void)
{
	unsigned long kb = 0;
	struct zone *zone;

	for (zone = first_online_zone(); zone; zone = next_zone(zone))
		if (populated_zone(zone))
			kb += zone_page_state_snapshot(zone, NR_KERNEL_STACK_KB);
	return kb;
}

#define CYCLES 1000

/* Yields until t is dead, off its processor and its own reference
 * dropped by the switch after its last: the case's and the reaper's are
 * left (the reaper's goes a grace period after the exit; waiting for it
 * here made each cycle a grace period long, minutes on four processors
 * of a loaded host).  Past a minute, which only a hang reaches, says
 * where it stands and gives up (the case then leaves the task
 * referenced). */
static bool wait_until_released(struct ktest_case *tc, struct task_struct *t, int cycle)
{
	unsigned long give_up = jiffies + 60 * HZ;

	while (READ_ONCE(t->state) != TASK_DEAD || READ_ONCE(t->on_cpu) ||
	       atomic_read(&t->usage) > 2) {
		if (time_after(jiffies, give_up)) {
			ktest_note(tc, "cycle %d: thread %d on CPU %u: state %ld, on_cpu %d, usage %d; runner on CPU %d at policy %u prio %d",
				   cycle, t->pid, task_cpu(t), READ_ONCE(t->state),
				   READ_ONCE(t->on_cpu), atomic_read(&t->usage), raw_smp_processor_id(),
				   current->policy, current->prio);
			return false;
		}
		yield();
	}
	return true;
}

static void stacks_come_back(struct ktest_case *tc)
{
	unsigned long start_kb;
	int start_threads;
	int failed = 0;

	/* Releases of tasks that ended earlier still under way (the tick
	 * runs their callbacks whenever it comes) are let through first. */
	rcu_barrier();
	start_kb = kernel_stack_kb();
	do {
		start_threads = (int)start_kb;
		rcu_barrier();
		start_kb = kernel_stack_kb();
	} while (start_kb != (unsigned long)start_threads);
	start_threads = nr_threads;
	for (int i = 0; i < CYCLES; i++) {
		struct task_struct *t = kthread_run(sleep_until_stopped, nullptr, "ktest_cycle");
		int ret;

		if (IS_ERR(t)) {
			failed++;
			continue;
		}
		/* -EINTR when the stop came before the thread first ran. */
		get_task_struct(t);
		ret = kthread_stop(t);
		if (ret != 0 && ret != -EINTR)
			failed++;
		/* The stop returns once the thread signalled its exit; its
		 * last switch may come later (a waking stopper may run ahead
		 * of it), and the task after it drops the dying one's own
		 * reference (a preemption may come between). */
		if (!wait_until_released(tc, t, i)) {
			failed++;
			break;
		}
		put_task_struct(t);
	}
	/* The reapers' puts run a grace period after the exits; the last
	 * put of each queues the release, a grace period later again. */
	rcu_barrier();
	rcu_barrier();
	KTEST_EXPECT_EQ(tc, failed, 0);
	/* Workers the deferred frees woke may have been started meanwhile:
	 * every stack still counted belongs to a live thread. */
	KTEST_EXPECT_EQ(tc, kernel_stack_kb() - start_kb,
			(unsigned long)(nr_threads - start_threads) * (THREAD_SIZE / 1024));
}

static struct ktest_case kthread_cycles_cases[] = {
	KTEST_CASE(stacks_come_back),
};
KTEST_SUITE(kthread_cycles, kthread_cycles_cases);
