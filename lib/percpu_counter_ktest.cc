/* In-kernel suite of per-CPU counters with four possible processors, one
 * of them online: a delta in an offline processor's slot is outside the
 * exact sum, cleared by a set, and folded when that processor is declared
 * dead. */
#include <tarel/cpumask.h>
#include <tarel/kernel.h>
#include <tarel/ktest.h>
#include <tarel/percpu.h>
#include <tarel/percpu_counter.h>

static void offline_cpu_delta(struct ktest_case *tc)
{
	struct percpu_counter c;

	/* Needs an offline processor 2 (possible_cpus=4 on one processor). */
	if (num_possible_cpus() < 3 || cpu_online(2)) {
		ktest_note(tc, "no offline processor 2: skipped");
		return;
	}
	KTEST_ASSERT(tc, percpu_counter_init(&c, 100, GFP_KERNEL) == 0);

	*per_cpu_ptr(c.counters, 2) = 7;
	KTEST_EXPECT_EQ(tc, percpu_counter_sum(&c), 100);
	percpu_counter_set(&c, 50);
	KTEST_EXPECT_EQ(tc, *per_cpu_ptr(c.counters, 2), 0);

	*per_cpu_ptr(c.counters, 2) = -9;
	KTEST_EXPECT_EQ(tc, percpu_counter_cpu_dead(2), 0);
	KTEST_EXPECT_EQ(tc, percpu_counter_read(&c), 41);
	KTEST_EXPECT_EQ(tc, *per_cpu_ptr(c.counters, 2), 0);
	KTEST_EXPECT_EQ(tc, percpu_counter_batch, (int)max(32U, 2 * num_online_cpus()));
	percpu_counter_destroy(&c);
}

/* This processor's delta: folded at the batch, the rest summed. */
static void this_cpu_folds_at_the_batch(struct ktest_case *tc)
{
	struct percpu_counter c;

	KTEST_ASSERT(tc, percpu_counter_init(&c, 0, GFP_KERNEL) == 0);
	for (int i = 0; i < 31; i++)
		percpu_counter_add_batch(&c, 1, 32);
	KTEST_EXPECT_EQ(tc, percpu_counter_read(&c), 0);
	percpu_counter_add_batch(&c, 1, 32);
	KTEST_EXPECT_EQ(tc, percpu_counter_read(&c), 32);
	percpu_counter_add_batch(&c, 5, 32);
	KTEST_EXPECT_EQ(tc, percpu_counter_sum(&c), 37);
	percpu_counter_destroy(&c);
}

static struct ktest_case percpu_counter_cases[] = {
	KTEST_CASE(offline_cpu_delta),
	KTEST_CASE(this_cpu_folds_at_the_batch),
};
KTEST_SUITE(percpu_counter, percpu_counter_cases);
