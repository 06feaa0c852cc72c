/* In-kernel suite of cross-CPU calls on one processor: a call to this
 * processor runs here at once with interrupts off; a call to a processor
 * that is not online fails and leaves the sender's record free.  Booted
 * also with possible_cpus=4, where processors 1-3 are possible but never
 * online. */
#include <tarel/cpumask.h>
#include <tarel/errno.h>
#include <tarel/irqflags.h>
#include <tarel/kernel.h>
#include <tarel/ktest.h>
#include <tarel/preempt.h>
#include <tarel/smp.h>

struct ran_here {
	int count;
	int cpu;
	bool irqs_off;
};

static void note_here(void *info)
{
	struct ran_here *r = (struct ran_here *)info;

	r->count++;
	r->cpu = smp_processor_id();
	r->irqs_off = irqs_disabled();
}

static void mask_of_this_cpu_runs_here(struct ktest_case *tc)
{
	struct ran_here r = {};
	int me = get_cpu();

	on_each_cpu_mask(cpumask_of(me), note_here, &r, true);
	put_cpu();
	KTEST_EXPECT_EQ(tc, r.count, 1);
	KTEST_EXPECT_EQ(tc, r.cpu, me);
	KTEST_EXPECT(tc, r.irqs_off);
	KTEST_EXPECT(tc, !irqs_disabled());

	/* A mask without this processor and no other online: nothing. */
	r.count = 0;
	on_each_cpu_mask(cpumask_of(me + 1), note_here, &r, true);
	KTEST_EXPECT_EQ(tc, r.count, 0);
}

static void single_call_to_self(struct ktest_case *tc)
{
	for (int wait = 0; wait <= 1; wait++) {
		struct ran_here r = {};

		KTEST_EXPECT_EQ(tc, smp_call_function_single(smp_processor_id(), note_here, &r, wait), 0);
		KTEST_EXPECT_EQ(tc, r.count, 1);
		KTEST_EXPECT(tc, r.irqs_off);
	}
}

static void offline_target_leaves_record_free(struct ktest_case *tc)
{
	struct ran_here r = {};

	ktest_note(tc, "%u possible, %u online", num_possible_cpus(), num_online_cpus());
	KTEST_ASSERT(tc, !cpu_online(1));
	/* Without waiting the sender's own record is used: a second call
	 * would spin forever if the first left it locked. */
	KTEST_EXPECT_EQ(tc, smp_call_function_single(1, note_here, &r, 0), -ENXIO);
	KTEST_EXPECT_EQ(tc, smp_call_function_single(1, note_here, &r, 0), -ENXIO);
	KTEST_EXPECT_EQ(tc, smp_call_function_single(1, note_here, &r, 1), -ENXIO);
	KTEST_EXPECT_EQ(tc, smp_call_function_single(NR_CPUS, note_here, &r, 0), -ENXIO);
	KTEST_EXPECT_EQ(tc, r.count, 0);
	/* And this processor is still served. */
	KTEST_EXPECT_EQ(tc, smp_call_function_single(smp_processor_id(), note_here, &r, 0), 0);
	KTEST_EXPECT_EQ(tc, r.count, 1);
}

static void each_cpu_and_any_cpu_run_here(struct ktest_case *tc)
{
	struct ran_here r = {};

	KTEST_EXPECT_EQ(tc, on_each_cpu(note_here, &r, 1), 0);
	KTEST_EXPECT_EQ(tc, r.count, 1);
	KTEST_EXPECT(tc, r.irqs_off);

	KTEST_EXPECT_EQ(tc, smp_call_function_any(cpu_possible_mask, note_here, &r, 1), 0);
	KTEST_EXPECT_EQ(tc, r.count, 2);
	/* Others only: there are none online. */
	KTEST_EXPECT_EQ(tc, smp_call_function(note_here, &r, 1), 0);
	KTEST_EXPECT_EQ(tc, r.count, 2);
	kick_all_cpus_sync();
}

static struct ktest_case smp_call_cases[] = {
	KTEST_CASE(mask_of_this_cpu_runs_here),
	KTEST_CASE(single_call_to_self),
	KTEST_CASE(offline_target_leaves_record_free),
	KTEST_CASE(each_cpu_and_any_cpu_run_here),
};
KTEST_SUITE(smp_call, smp_call_cases);
