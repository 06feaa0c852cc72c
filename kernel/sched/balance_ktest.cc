/* In-kernel suite of the domains, root domains and explicit moves as one
 * processor sees them after SMP start-up.  Spreading, pushes and CPU
 * take-down need other processors: their cases say so when booted with
 * one. */
#include <tarel/cpumask.h>
#include <tarel/errno.h>
#include <tarel/err.h>
#include <tarel/jiffies.h>
#include <tarel/ktest.h>
#include <tarel/kthread.h>
#include <tarel/sched.h>
#include <tarel/sched/isolation.h>
#include <tarel/sched/loadavg.h>
#include <tarel/sched/task.h>

#include "sched.h"

/* Boot built the domains of the active CPUs: one CPU alone attaches no
 * hierarchy, in a root domain of its own, and balances with nobody. */
static void domains_after_start_up(struct ktest_case *tc)
{
	struct rq *rq = cpu_rq(0);

	KTEST_EXPECT(tc, sched_smp_initialized);
	KTEST_ASSERT(tc, rq->rd);
	KTEST_EXPECT(tc, cpumask_test_cpu(0, &rq->rd->span));
	KTEST_EXPECT(tc, cpumask_test_cpu(0, &rq->rd->online));
	KTEST_EXPECT_EQ(tc, max_load_balance_interval, (unsigned long)(HZ * num_online_cpus() / 10));
	if (cpumask_weight(cpu_active_mask) > 1) {
		ktest_note(tc, "the one-CPU checks need one active processor");
		return;
	}
	KTEST_EXPECT(tc, rq->rd != &def_root_domain);
	KTEST_EXPECT_EQ(tc, cpumask_weight(&rq->rd->span), 1U);
	KTEST_EXPECT_EQ(tc, rq->sd, (struct sched_domain *)nullptr);
	KTEST_EXPECT_EQ(tc, per_cpu(sd_llc_size, 0), 1);
	KTEST_EXPECT_EQ(tc, per_cpu(sd_llc_id, 0), 0);
	/* The first load-average sample lies ahead. */
	KTEST_EXPECT(tc, time_before(jiffies, calc_load_update + 10 + LOAD_FREQ));
}

static int sleep_until_stopped(void *data)
{
	ktest_sleep_until_stopped();
	return 0;
}

/* Moves that need no stopper: to the task's own CPU, and the refusals. */
static void explicit_moves_refused_or_trivial(struct ktest_case *tc)
{
	struct task_struct *t = kthread_create(sleep_until_stopped, nullptr, "ktest_swap");
	cpumask_t zero;

	KTEST_ASSERT(tc, !IS_ERR(t));
	get_task_struct(t);
	KTEST_EXPECT_EQ(tc, ktest_share_cpu(t), 0);
	wake_up_process(t);

	KTEST_EXPECT_EQ(tc, migrate_task_to(current, (int)task_cpu(current)), 0);
	/* Both on this CPU: nothing to exchange. */
	KTEST_EXPECT_EQ(tc, migrate_swap(current, t, (int)task_cpu(t), (int)task_cpu(current)),
			-EINVAL);
	if (num_possible_cpus() > 1) {
		cpumask_clear(&zero);
		cpumask_set_cpu(0, &zero);
		KTEST_EXPECT_EQ(tc, set_cpus_allowed_ptr(t, &zero), 0);
		/* Outside the task's mask. */
		KTEST_EXPECT_EQ(tc, migrate_task_to(t, 1), -EINVAL);
		/* An inactive CPU takes no swap. */
		if (!cpu_active(1))
			KTEST_EXPECT_EQ(tc, migrate_swap(current, t, 1, 0), -EINVAL);
	} else {
		ktest_note(tc, "the refusals for another CPU need two possible processors");
	}
	kthread_stop(t);
	put_task_struct(t);
}

static struct ktest_case sched_lb_cases[] = {
	KTEST_CASE(domains_after_start_up),
	KTEST_CASE(explicit_moves_refused_or_trivial),
};
KTEST_SUITE(sched_lb, sched_lb_cases);
