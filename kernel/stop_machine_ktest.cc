/* In-kernel suite of the stoppers on the processors that are online:
 * the stopper thread of processor 0, the order and context of its works,
 * the preemption-leak report, stop-machine with its single active
 * processor while every other one spins with interrupts off, and the
 * refusals of a stopper that is off.  Booted also with
 * possible_cpus=4, where processors 1-3 are possible but never online. */
#include <tarel/cpumask.h>
#include <tarel/errno.h>
#include <tarel/irqflags.h>
#include <tarel/ktest.h>
#include <tarel/preempt.h>
#include <tarel/sched.h>
#include <tarel/smp.h>
#include <tarel/stop_machine.h>
#include <tarel/string.h>

#include "cpu_stop.h"

static int note_current(void *arg)
{
	*(struct task_struct **)arg = current;
	return 0;
}

static void stopper_thread_is_bound_to_its_cpu(struct ktest_case *tc)
{
	struct task_struct *t = nullptr;

	KTEST_EXPECT_EQ(tc, stop_one_cpu(0, note_current, &t), 0);
	KTEST_ASSERT(tc, t);
	KTEST_EXPECT(tc, !strcmp(t->comm, "migration/0"));
	KTEST_EXPECT_EQ(tc, t->nr_cpus_allowed, 1);
	KTEST_EXPECT(tc, cpumask_test_cpu(0, t->cpus_ptr));
}

struct work_log {
	int order[4];
	int n;
	bool preempt_off[4];
	bool irqs_off[4];
	int cpu[4];
};

struct logged {
	struct work_log *log;
	int id;
	int ret;
};

static int log_work(void *arg)
{
	struct logged *w = (struct logged *)arg;
	struct work_log *log = w->log;

	if (log->n < 4) {
		log->order[log->n] = w->id;
		log->preempt_off[log->n] = preempt_count() != 0;
		log->irqs_off[log->n] = irqs_disabled();
		log->cpu[log->n] = smp_processor_id();
		log->n++;
	}
	return w->ret;
}

static void works_run_in_queueing_order(struct ktest_case *tc)
{
	struct work_log log = {};
	struct logged a = { &log, 1, 0 }, b = { &log, 2, 0 }, c = { &log, 3, -ENOTTY };
	struct cpu_stop_work wa, wb;
	int me;

	/* Both queued before the stopper may run either. */
	me = get_cpu();
	KTEST_EXPECT(tc, stop_one_cpu_nowait(me, log_work, &a, &wa));
	KTEST_EXPECT(tc, stop_one_cpu_nowait(me, log_work, &b, &wb));
	put_cpu();
	/* A waited work behind them returns its function's result. */
	KTEST_EXPECT_EQ(tc, stop_one_cpu(me, log_work, &c), -ENOTTY);

	KTEST_ASSERT(tc, log.n == 3);
	for (int i = 0; i < 3; i++) {
		KTEST_EXPECT_EQ(tc, log.order[i], i + 1);
		KTEST_EXPECT(tc, log.preempt_off[i]);
		KTEST_EXPECT_EQ(tc, log.cpu[i], me);
	}
}

static int leak_preempt_count(void *arg)
{
	preempt_disable();
	return 0;
}

static int repair_preempt_count(void *arg)
{
	preempt_enable_no_resched();
	return 0;
}

static void leaked_preempt_count_is_reported(struct ktest_case *tc)
{
	struct work_log log = {};
	struct logged after = { &log, 1, 0 };
	struct cpu_stop_work leak, repair;
	int me;

	ktest_log_start();
	/* The repair runs in the same pass of the stopper, right after. */
	me = get_cpu();
	KTEST_EXPECT(tc, stop_one_cpu_nowait(me, leak_preempt_count, nullptr, &leak));
	KTEST_EXPECT(tc, stop_one_cpu_nowait(me, repair_preempt_count, nullptr, &repair));
	put_cpu();
	KTEST_EXPECT_EQ(tc, stop_one_cpu(me, log_work, &after), 0);
	ktest_log_stop();

	KTEST_EXPECT(tc, ktest_log_has("cpu_stop: leak_preempt_count"));
	KTEST_EXPECT(tc, ktest_log_has(") leaked preempt count"));
	/* The stopper goes on, with its count back to one for the work. */
	KTEST_EXPECT_EQ(tc, log.n, 1);
	KTEST_EXPECT(tc, log.preempt_off[0]);
}

static void stop_machine_runs_once_on_the_first_cpu(struct ktest_case *tc)
{
	struct work_log log = {};
	struct logged w = { &log, 1, 7 };

	KTEST_EXPECT_EQ(tc, stop_machine(log_work, &w, nullptr), 7);
	KTEST_ASSERT(tc, log.n == 1);
	KTEST_EXPECT(tc, log.irqs_off[0]);
	KTEST_EXPECT_EQ(tc, log.cpu[0], (int)cpumask_first(cpu_online_mask));
	KTEST_EXPECT(tc, !irqs_disabled());
}

static int do_nothing(void *arg)
{
	return 0;
}

static int nested_try(void *arg)
{
	/* The outer stop holds the multi-processor mutex. */
	*(int *)arg = try_stop_cpus(cpumask_of(smp_processor_id()), do_nothing, nullptr);
	return 0;
}

static void try_stop_cpus_refuses_while_another_stop_runs(struct ktest_case *tc)
{
	int nested = 0;

	KTEST_EXPECT_EQ(tc, stop_cpus(cpumask_of(0), nested_try, &nested), 0);
	KTEST_EXPECT_EQ(tc, nested, -EAGAIN);
}

static void stopper_of_offline_cpu_refuses(struct ktest_case *tc)
{
	struct work_log log = {};
	struct logged w = { &log, 1, 0 };
	struct cpu_stop_work work;

	/* No such processor at all. */
	KTEST_EXPECT_EQ(tc, stop_one_cpu(NR_CPUS + 1, log_work, &w), -ENOENT);
	KTEST_EXPECT_EQ(tc, stop_two_cpus(0, NR_CPUS, log_work, &w), -ENOENT);
	KTEST_EXPECT_EQ(tc, log.n, 0);

	unsigned int off = nr_cpu_ids, cpu;

	for_each_possible_cpu(cpu) {
		if (!cpu_online(cpu)) {
			off = cpu;
			break;
		}
	}
	if (off >= nr_cpu_ids) {
		ktest_note(tc, "needs a possible processor that is offline (possible_cpus=4)");
		return;
	}
	KTEST_EXPECT_EQ(tc, stop_one_cpu(off, log_work, &w), -ENOENT);
	KTEST_EXPECT(tc, !stop_one_cpu_nowait(off, log_work, &w, &work));
	KTEST_EXPECT(tc, work.disabled);
	KTEST_EXPECT_EQ(tc, stop_two_cpus(off, 0, log_work, &w), -ENOENT);
	KTEST_EXPECT_EQ(tc, stop_cpus(cpumask_of(off), log_work, &w), -ENOENT);
	KTEST_EXPECT_EQ(tc, log.n, 0);
}

/* What the function saw of the other processors while it ran. */
struct others_seen {
	int cpu;
	unsigned int others;
	unsigned int spinning_irqs_off;
	unsigned int not_spinning;
};

/* Turns of another processor's loop the function waits to see, and the
 * most turns of its own it waits for them: a processor that is really
 * spinning gives them long before. */
constexpr unsigned long SPINS_SEEN = 1000;
constexpr unsigned long LOOKS_MAX = 1UL << 24;

static int look_at_the_others(void *arg)
{
	struct others_seen *seen = (struct others_seen *)arg;
	unsigned int me = smp_processor_id(), cpu;

	seen->cpu = (int)me;
	for_each_online_cpu(cpu) {
		if (cpu == me)
			continue;
		struct multi_stop_seen *other = per_cpu_ptr(&multi_stop_seen, cpu);
		enum multi_stop_state state = READ_ONCE(other->state);
		unsigned long spins = READ_ONCE(other->spins), looks = 0;

		seen->others++;
		while (READ_ONCE(other->spins) - spins < SPINS_SEEN && ++looks < LOOKS_MAX)
			cpu_relax();
		/* It acknowledged interrupts off, is not gone, and turns. */
		if ((state == MULTI_STOP_DISABLE_IRQ || state == MULTI_STOP_RUN) &&
		    READ_ONCE(other->irqs_off) && looks < LOOKS_MAX &&
		    READ_ONCE(other->state) != MULTI_STOP_EXIT)
			seen->spinning_irqs_off++;
		else
			seen->not_spinning++;
	}
	return 0;
}

/* While the function runs on one processor, every other online one spins
 * in the rendezvous with its interrupts off. */
static void stop_machine_holds_every_other_processor(struct ktest_case *tc)
{
	struct others_seen seen = {};
	unsigned int cpu;

	if (num_online_cpus() < 2) {
		ktest_note(tc, "needs two processors online: skipped");
		return;
	}
	for_each_online_cpu(cpu) {
		WRITE_ONCE(per_cpu(multi_stop_seen, cpu).state, MULTI_STOP_NONE);
		WRITE_ONCE(per_cpu(multi_stop_seen, cpu).irqs_off, false);
	}
	KTEST_EXPECT_EQ(tc, stop_machine(look_at_the_others, &seen, nullptr), 0);
	KTEST_EXPECT_EQ(tc, seen.cpu, (int)cpumask_first(cpu_online_mask));
	KTEST_EXPECT_EQ(tc, seen.others, num_online_cpus() - 1);
	KTEST_EXPECT_EQ(tc, seen.spinning_irqs_off, seen.others);
	KTEST_EXPECT_EQ(tc, seen.not_spinning, 0U);
}

static struct ktest_case stop_machine_cases[] = {
	KTEST_CASE(stopper_thread_is_bound_to_its_cpu),
	KTEST_CASE(works_run_in_queueing_order),
	KTEST_CASE(leaked_preempt_count_is_reported),
	KTEST_CASE(stop_machine_runs_once_on_the_first_cpu),
	KTEST_CASE(stop_machine_holds_every_other_processor),
	KTEST_CASE(try_stop_cpus_refuses_while_another_stop_runs),
	KTEST_CASE(stopper_of_offline_cpu_refuses),
};
KTEST_SUITE(stop_machine, stop_machine_cases);
