/* In-kernel suite rcu_barrier: the barrier waits for every callback
 * queued before it, on every online CPU, even behind a grace period that
 * a preempted reader holds; it asks no grace period when every list is
 * empty; callers that arrive while one runs share one further cycle.
 *
 * The test thread is the reader: helpers at FIFO 10 preempt it inside its
 * read section, queue callbacks and call the barrier, which then sleeps
 * until the reader leaves. */
#include <tarel/cpumask.h>
#include <tarel/delay.h>
#include <tarel/ktest.h>
#include <tarel/smp.h>
#include <tarel/string.h>

#include "rcu_ktest.h"
#include "tree.h"

#define CBS_PER_CPU 100

static struct rcu_head barrier_heads[NR_CPUS > 4 ? 4 : NR_CPUS][CBS_PER_CPU];
static int barrier_runs;
static int barrier_queued;

/* Slow away from CPU 0, where the barrier's waiter runs: a barrier that
 * missed another CPU's callbacks would return before they all ran. */
static void barrier_count_cb(struct rcu_head *head)
{
	if (raw_smp_processor_id() != 0)
		udelay(200);
	__atomic_add_fetch(&barrier_runs, 1, __ATOMIC_SEQ_CST);
}

struct queue_req {
	void (*call)(struct rcu_head *head, rcu_callback_t func);
};

/* On the target CPU, from its call-function interrupt. */
static void queue_on_this_cpu(void *info)
{
	struct queue_req *req = (struct queue_req *)info;
	int cpu = smp_processor_id();

	for (int i = 0; i < CBS_PER_CPU; i++)
		req->call(&barrier_heads[cpu][i], barrier_count_cb);
	__atomic_add_fetch(&barrier_queued, CBS_PER_CPU, __ATOMIC_SEQ_CST);
}

/* CBS_PER_CPU callbacks on each online CPU (at most four). */
static void queue_everywhere(void (*call)(struct rcu_head *head, rcu_callback_t func))
{
	struct queue_req req = { call };
	int cpu;

	for_each_online_cpu(cpu)
		if (cpu < (int)ARRAY_SIZE(barrier_heads))
			(void)smp_call_function_single(cpu, queue_on_this_cpu, &req, 1);
}

static bool all_lists_empty(struct rcu_state *rsp)
{
	int cpu;

	for_each_online_cpu(cpu)
		if (rcu_segcblist_n_cbs(&per_cpu_ptr(rsp->rda, cpu)->cblist))
			return false;
	return true;
}

/* ---- Behind a preempted reader ---- */

struct barrier_case {
	struct helper first, late[2];
	bool done[3];
	int seen_runs_before_unlock, runs_at_return;
};

static struct barrier_case bc;

static int first_barrier(void *arg)
{
	queue_everywhere(call_rcu);
	rcu_barrier();
	bc.runs_at_return = READ_ONCE(barrier_runs);
	WRITE_ONCE(bc.done[0], true);
	return 0;
}

static int late_barrier(void *arg)
{
	rcu_barrier();
	WRITE_ONCE(bc.done[1 + (int)(unsigned long)arg], true);
	return 0;
}

/* Whether t sleeps (on the barrier's completion or mutex). */
static bool sleeping(struct task_struct *t)
{
	return READ_ONCE(t->state) != TASK_RUNNING;
}

static void barrier_waits_behind_a_preempted_reader(struct ktest_case *tc)
{
	on_cpu0 pin;
	unsigned long seq_before;
	int want;

	memset(&bc, 0, sizeof(bc));
	barrier_runs = barrier_queued = 0;
	rcu_barrier();
	seq_before = READ_ONCE(rcu_preempt_state.barrier_sequence);
	if (num_online_cpus() < 2)
		ktest_note(tc, "needs 2 CPUs for callbacks on each, 1 online: CPU 0 only");

	KTEST_ASSERT(tc, create_helper(&bc.first, "rcu_barrier0", 10, first_barrier, NULL));
	for (int i = 0; i < 2; i++)
		KTEST_ASSERT(tc, create_helper(&bc.late[i], "rcu_barrier_late", 10, late_barrier,
					       (void *)(unsigned long)i));

	rcu_read_lock();
	/* Each helper preempts this reader and sleeps in its barrier: the
	 * first on the completion, the late ones on the mutex. */
	wake_up_process(bc.first.task);
	KTEST_EXPECT(tc, current->rcu_read_unlock_special.b.blocked);
	KTEST_EXPECT(tc, sleeping(bc.first.task));
	wake_up_process(bc.late[0].task);
	wake_up_process(bc.late[1].task);
	KTEST_EXPECT(tc, sleeping(bc.late[0].task) && sleeping(bc.late[1].task));
	/* Let the grace-period machinery run: it must not get past us. */
	preempt_self_times(1000);
	bc.seen_runs_before_unlock = READ_ONCE(barrier_runs);
	KTEST_EXPECT(tc, !READ_ONCE(bc.done[0]) && !READ_ONCE(bc.done[1]) && !READ_ONCE(bc.done[2]));
	rcu_read_unlock();

	for (int i = 0; i < 3; i++)
		wait_for_completion(i ? &bc.late[i - 1].exited : &bc.first.exited);
	want = READ_ONCE(barrier_queued);
	ktest_note(tc, "%d callbacks on %u CPUs", want, num_online_cpus());
	KTEST_EXPECT_EQ(tc, bc.seen_runs_before_unlock, 0);
	KTEST_EXPECT_EQ(tc, want, CBS_PER_CPU * (int)min(num_online_cpus(), 4U));
	KTEST_EXPECT_EQ(tc, bc.runs_at_return, want);
	KTEST_EXPECT_EQ(tc, READ_ONCE(barrier_runs), want);
	/* The first barrier's cycle and one more for both late callers. */
	KTEST_EXPECT_EQ(tc, READ_ONCE(rcu_preempt_state.barrier_sequence) - seq_before, 8UL);
}

static void sched_barrier_waits_for_every_callback(struct ktest_case *tc)
{
	unsigned long seq_before = READ_ONCE(rcu_sched_state.barrier_sequence);

	barrier_runs = barrier_queued = 0;
	queue_everywhere(call_rcu_sched);
	rcu_barrier_sched();
	KTEST_EXPECT_EQ(tc, READ_ONCE(barrier_runs), READ_ONCE(barrier_queued));
	KTEST_EXPECT(tc, barrier_queued > 0);
	KTEST_EXPECT_EQ(tc, READ_ONCE(rcu_sched_state.barrier_sequence) - seq_before, 4UL);
}

/* Nothing queued anywhere: the barrier completes on its own reference
 * and no grace period is asked for. */
static void empty_lists_need_no_grace_period(struct ktest_case *tc)
{
	struct rcu_state *flavours[] = { &rcu_preempt_state, &rcu_sched_state };

	for (struct rcu_state *rsp : flavours) {
		bool seen = false;

		/* Something in the background may queue a callback now
		 * and then: a few tries. */
		for (int tries = 0; tries < 5 && !seen; tries++) {
			unsigned long gp, seq;

			_rcu_barrier(rsp);
			/* Let a grace period that the last callbacks asked
			 * for end. */
			synchronize_rcu();
			_rcu_barrier(rsp);
			if (!all_lists_empty(rsp))
				continue;
			gp = READ_ONCE(rsp->gp_seq);
			seq = READ_ONCE(rsp->barrier_sequence);
			_rcu_barrier(rsp);
			if (READ_ONCE(rsp->gp_seq) != gp)
				continue;
			seen = true;
			KTEST_EXPECT_EQ(tc, READ_ONCE(rsp->barrier_sequence) - seq, 4UL);
		}
		ktest_note(tc, "%s: gp_seq unchanged by an empty barrier: %s", rsp->name,
			   seen ? "yes" : "no");
		KTEST_EXPECT(tc, seen);
	}
}

static struct ktest_case rcu_barrier_cases[] = {
	KTEST_CASE(empty_lists_need_no_grace_period),
	KTEST_CASE(barrier_waits_behind_a_preempted_reader),
	KTEST_CASE(sched_barrier_waits_for_every_callback),
};
KTEST_SUITE(rcu_barrier, rcu_barrier_cases);
