/* In-kernel suite rcu_tasks: a tasks-RCU grace period ends once every
 * task that was on a run queue has switched voluntarily; a task that
 * keeps running, preempted now and then but never switching of its own
 * accord, holds it.  Callbacks run in queueing order. */
#include <tarel/cpumask.h>
#include <tarel/delay.h>
#include <tarel/jiffies.h>
#include <tarel/ktest.h>
#include <tarel/string.h>

#include "rcu_ktest.h"
#include "tree.h"

struct tasks_case {
	struct helper spinner, writer;
	bool stop, spinning;
	unsigned long nvcsw_before, nvcsw_after;
	int stopped_at, synced_at;
};

static struct tasks_case tkc;

static void synchronize_rcu_tasks_completes(struct ktest_case *tc)
{
	struct marked_cb a, b;

	marked_cb_init(&a);
	marked_cb_init(&b);
	call_rcu_tasks(&a.head, marked_cb_fn);
	call_rcu_tasks(&b.head, marked_cb_fn);
	synchronize_rcu_tasks();
	/* One list, one thread: everything queued before has run. */
	KTEST_EXPECT(tc, a.ran_at > 0 && b.ran_at > a.ran_at);
	rcu_barrier_tasks();
}

/* Runs without a voluntary switch: on CPU 1 it just spins, beside the
 * others on CPU 0 it lets them run by being preempted. */
static int tasks_spinner(void *arg)
{
	tkc.nvcsw_before = current->nvcsw;
	WRITE_ONCE(tkc.spinning, true);
	while (!READ_ONCE(tkc.stop)) {
		if (task_cpu(current) == 0)
			preempt_self();
		else
			cpu_relax();
	}
	tkc.nvcsw_after = current->nvcsw;
	tkc.stopped_at = tick_event();
	return 0;
}

static int tasks_writer(void *arg)
{
	synchronize_rcu_tasks();
	tkc.synced_at = tick_event();
	return 0;
}

static void running_task_holds_the_grace_period(struct ktest_case *tc)
{
	on_cpu0 pin;
	unsigned int cpu = num_online_cpus() > 1 ? 1 : 0;
	unsigned long t0;

	memset(&tkc, 0, sizeof(tkc));
	if (!cpu)
		ktest_note(tc, "needs 2 CPUs to spin apart, 1 online: spins preempted on CPU 0");
	/* A normal task: on CPU 0 the tasks-RCU thread and the writer get
	 * their turns when it is preempted. */
	tkc.spinner.fn = tasks_spinner;
	init_completion(&tkc.spinner.exited);
	tkc.spinner.task = kthread_create_on_cpu(helper_main, &tkc.spinner, cpu, "rcu_tasks_spin");
	KTEST_ASSERT(tc, !IS_ERR(tkc.spinner.task));
	wake_up_process(tkc.spinner.task);
	KTEST_ASSERT(tc, yield_until([] { return READ_ONCE(tkc.spinning); }));

	KTEST_ASSERT(tc, create_helper(&tkc.writer, "rcu_tasks_sync", 1, tasks_writer, NULL));
	wake_up_process(tkc.writer.task);
	/* The scan finds the spinner on its run queue and keeps it. */
	KTEST_EXPECT(tc, yield_until([] { return READ_ONCE(tkc.spinner.task->rcu_tasks_holdout); }));
	/* Five seconds: long enough for a holdout report when the stall
	 * timeout is short (the boot tests judge the log). */
	t0 = jiffies;
	while (time_before(jiffies, t0 + 5 * HZ))
		msleep(20);
	KTEST_EXPECT_EQ(tc, READ_ONCE(tkc.synced_at), 0);
	KTEST_EXPECT(tc, READ_ONCE(tkc.spinner.task->rcu_tasks_holdout));

	WRITE_ONCE(tkc.stop, true);
	wait_for_completion(&tkc.spinner.exited);
	wait_for_completion(&tkc.writer.exited);
	KTEST_EXPECT_EQ(tc, tkc.nvcsw_after, tkc.nvcsw_before);
	KTEST_EXPECT(tc, tkc.synced_at > tkc.stopped_at);
}

static struct ktest_case rcu_tasks_cases[] = {
	KTEST_CASE(synchronize_rcu_tasks_completes),
	KTEST_CASE(running_task_holds_the_grace_period),
};
KTEST_SUITE(rcu_tasks, rcu_tasks_cases);
