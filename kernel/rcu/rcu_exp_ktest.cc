/* In-kernel suite rcu_exp: expedited grace periods.  After start-up
 * rcu_normal is set and an expedited request is served by a normal grace
 * period; the other cases clear it for their duration.  A preempted
 * reader holds an expedited grace period through exp_tasks, a running one
 * through its unlock; CPUs that are idle take no interrupt; with one CPU
 * the sched flavour's expedited grace period is the caller itself. */
#include <asm/hardirq.h>
#include <tarel/cpumask.h>
#include <tarel/ktest.h>
#include <tarel/smp.h>
#include <tarel/string.h>

#include "rcu_ktest.h"
#include "tree.h"

extern "C" int rcu_normal;

/* Clears rcu_normal for a case and restores it. */
struct normal_off {
	int saved;
	normal_off() : saved(READ_ONCE(rcu_normal)) { WRITE_ONCE(rcu_normal, 0); }
	~normal_off() { WRITE_ONCE(rcu_normal, saved); }
};

static unsigned long switches(void)
{
	return current->nvcsw + current->nivcsw;
}

static void rcu_normal_serves_expedited_by_a_normal_grace_period(struct ktest_case *tc)
{
	unsigned long exp = READ_ONCE(rcu_preempt_state.expedited_sequence);
	unsigned long snap = get_state_synchronize_rcu();

	KTEST_EXPECT_EQ(tc, READ_ONCE(rcu_normal), 1);
	KTEST_EXPECT(tc, rcu_gp_is_normal());
	synchronize_rcu_expedited();
	KTEST_EXPECT(tc, rcu_seq_done(&rcu_preempt_state.gp_seq, snap));
	KTEST_EXPECT_EQ(tc, READ_ONCE(rcu_preempt_state.expedited_sequence), exp);
}

static void one_cpu_sched_expedited_starts_nothing(struct ktest_case *tc)
{
	normal_off off;
	unsigned long exp, sw;

	if (num_online_cpus() > 1) {
		ktest_note(tc, "needs 1 CPU, %u online: skipped", num_online_cpus());
		return;
	}
	exp = READ_ONCE(rcu_sched_state.expedited_sequence);
	sw = switches();
	synchronize_sched_expedited();
	KTEST_EXPECT_EQ(tc, switches(), sw);
	KTEST_EXPECT_EQ(tc, READ_ONCE(rcu_sched_state.expedited_sequence), exp);
}

/* ---- A reader preempted in its section ---- */

struct exp_case {
	struct helper w;
	int done_at;
	bool reader_is_exp_tasks;
};

static struct exp_case ec;

static int exp_writer(void *arg)
{
	synchronize_rcu_expedited();
	ec.done_at = tick_event();
	return 0;
}

static void preempted_reader_holds_expedited_until_unlock(struct ktest_case *tc)
{
	on_cpu0 pin;
	normal_off off;
	struct rcu_node *leaf = per_cpu_ptr(&rcu_preempt_data, 0)->mynode;
	unsigned long exp = READ_ONCE(rcu_preempt_state.expedited_sequence);
	int unlocked_at;

	memset(&ec, 0, sizeof(ec));
	KTEST_ASSERT(tc, create_helper(&ec.w, "rcu_exp_writer", 10, exp_writer, NULL));
	rcu_read_lock();
	wake_up_process(ec.w.task); /* preempts this reader */
	KTEST_EXPECT(tc, current->rcu_read_unlock_special.b.blocked);
	KTEST_EXPECT(tc, preempt_until([&] {
		return READ_ONCE(leaf->exp_tasks) == &current->rcu_node_entry;
	}));
	preempt_self_times(1000);
	KTEST_EXPECT_EQ(tc, READ_ONCE(ec.done_at), 0);
	unlocked_at = tick_event();
	rcu_read_unlock();
	wait_for_completion(&ec.w.exited);

	KTEST_EXPECT(tc, ec.done_at > unlocked_at);
	KTEST_EXPECT(tc, READ_ONCE(leaf->exp_tasks) == NULL);
	KTEST_EXPECT_EQ(tc, READ_ONCE(rcu_preempt_state.expedited_sequence) - exp, 4UL);
}

/* ---- Several CPUs ---- */

struct spinner {
	struct helper h;
	bool in_section;
	bool stop;
	bool inside;
};

static struct spinner spinners[3];

/* A preemptible loop that never switches voluntarily, inside a read
 * section when asked.  It runs in the fair class: other threads of its
 * processor may be preempted inside their own read sections when it
 * starts, and an expedited grace period waits for them.  They must get
 * to their unlocks, by their share or lent the boost priority; a FIFO
 * spinner at that priority would keep them off the processor for good. */
static int spin_fn(void *arg)
{
	struct spinner *s = (struct spinner *)arg;

	if (s->in_section)
		rcu_read_lock();
	WRITE_ONCE(s->inside, true);
	while (!READ_ONCE(s->stop))
		cpu_relax();
	if (s->in_section)
		rcu_read_unlock();
	return 0;
}

static bool start_spinner(struct spinner *s, unsigned int cpu, bool in_section)
{
	memset(s, 0, sizeof(*s));
	s->in_section = in_section;
	if (!create_helper_on(&s->h, "rcu_exp_spin", 0, spin_fn, s, cpu))
		return false;
	wake_up_process(s->h.task);
	return yield_until([&] { return READ_ONCE(s->inside); });
}

static void stop_spinner(struct spinner *s)
{
	WRITE_ONCE(s->stop, true);
	wait_for_completion(&s->h.exited);
}

/* A fair thread of processor 1 inside its read section until the
 * spinner has run there: the spinner's start preempts it in the section,
 * and the case's first expedited grace period waits for it. */
static struct helper early_reader;
static bool early_reader_inside;

static int early_reader_fn(void *arg)
{
	rcu_read_lock();
	WRITE_ONCE(early_reader_inside, true);
	while (!READ_ONCE(spinners[0].inside))
		cpu_relax();
	rcu_read_unlock();
	return 0;
}

static void idle_cpu_takes_no_interrupt(struct ktest_case *tc)
{
	on_cpu0 pin;
	normal_off off;
	unsigned int calls3;
	unsigned long p, s;

	if (num_online_cpus() < 4) {
		ktest_note(tc, "needs 4 CPUs, %u online: skipped", num_online_cpus());
		return;
	}
	WRITE_ONCE(early_reader_inside, false);
	KTEST_ASSERT(tc, create_helper_on(&early_reader, "rcu_exp_reader", 0, early_reader_fn, NULL, 1));
	wake_up_process(early_reader.task);
	KTEST_ASSERT(tc, yield_until([] { return READ_ONCE(early_reader_inside); }));
	KTEST_ASSERT(tc, start_spinner(&spinners[0], 1, false));
	KTEST_ASSERT(tc, start_spinner(&spinners[1], 2, false));
	/* Other work can call on processor 3 meanwhile (a kernel range
	 * flush after a deferred free, say): the best of three rounds. */
	for (int round = 0; round < 3; round++) {
		calls3 = READ_ONCE(per_cpu(irq_stat, 3).irq_call_count);
		p = READ_ONCE(rcu_preempt_state.expedited_sequence);
		s = READ_ONCE(rcu_sched_state.expedited_sequence);
		synchronize_rcu_expedited();
		synchronize_sched_expedited();
		KTEST_EXPECT_EQ(tc, READ_ONCE(rcu_preempt_state.expedited_sequence) - p, 4UL);
		KTEST_EXPECT_EQ(tc, READ_ONCE(rcu_sched_state.expedited_sequence) - s, 4UL);
		calls3 = READ_ONCE(per_cpu(irq_stat, 3).irq_call_count) - calls3;
		if (!calls3)
			break;
		ktest_note(tc, "processor 3 took %u calls", calls3);
	}
	KTEST_EXPECT_EQ(tc, calls3, 0U);
	stop_spinner(&spinners[0]);
	stop_spinner(&spinners[1]);
	wait_for_completion(&early_reader.exited);
}

static void running_reader_holds_expedited_until_unlock(struct ktest_case *tc)
{
	on_cpu0 pin;
	normal_off off;
	int unlocked_at;

	if (num_online_cpus() < 2) {
		ktest_note(tc, "needs 2 CPUs, %u online: skipped", num_online_cpus());
		return;
	}
	memset(&ec, 0, sizeof(ec));
	KTEST_ASSERT(tc, start_spinner(&spinners[2], 1, true));
	KTEST_ASSERT(tc, create_helper(&ec.w, "rcu_exp_writer", 10, exp_writer, NULL));
	wake_up_process(ec.w.task);
	/* The interrupt finds the reader running and asks it for a report
	 * at its unlock; or, if something of a higher priority preempted it
	 * on its processor first, it waits queued as a blocked reader.  The
	 * grace period waits for the unlock either way. */
	KTEST_EXPECT(tc, yield_until([&] {
		struct task_struct *t = spinners[2].h.task;

		return READ_ONCE(t->rcu_read_unlock_special.b.exp_need_qs) ||
		       READ_ONCE(t->rcu_read_unlock_special.b.blocked);
	}));
	if (READ_ONCE(spinners[2].h.task->rcu_read_unlock_special.b.blocked))
		ktest_note(tc, "the reader was preempted: waited as a blocked one");
	for (int i = 0; i < 1000; i++)
		yield();
	KTEST_EXPECT_EQ(tc, READ_ONCE(ec.done_at), 0);
	unlocked_at = tick_event();
	stop_spinner(&spinners[2]);
	wait_for_completion(&ec.w.exited);
	KTEST_EXPECT(tc, ec.done_at > unlocked_at);
}

static struct ktest_case rcu_exp_cases[] = {
	KTEST_CASE(rcu_normal_serves_expedited_by_a_normal_grace_period),
	KTEST_CASE(one_cpu_sched_expedited_starts_nothing),
	KTEST_CASE(preempted_reader_holds_expedited_until_unlock),
	KTEST_CASE(idle_cpu_takes_no_interrupt),
	KTEST_CASE(running_reader_holds_expedited_until_unlock),
};
KTEST_SUITE(rcu_exp, rcu_exp_cases);
