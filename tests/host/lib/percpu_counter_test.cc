// Per-CPU counters on the host's single per-CPU copy (CPU 0): folding at
// the batch, the exact sum, the compare that decides from the shared count
// alone when it can, and folding a dead CPU's delta.  Several CPUs' deltas
// are checked in the in-kernel suite.
#include <climits>
#include <gtest/gtest.h>

#include <tarel/cpumask.h>
#include <tarel/percpu.h>
#include <tarel/percpu_counter.h>

namespace {

s32 &delta(percpu_counter &c)
{
	return *per_cpu_ptr(c.counters, 0);
}

TEST(PercpuCounter, FoldsAtTheBatch)
{
	percpu_counter c;
	ASSERT_EQ(percpu_counter_init(&c, 0, GFP_KERNEL), 0);
	for (int i = 0; i < 31; i++)
		percpu_counter_add_batch(&c, 1, 32);
	EXPECT_EQ(percpu_counter_read(&c), 0);
	EXPECT_EQ(delta(c), 31);
	percpu_counter_add_batch(&c, 1, 32);
	EXPECT_EQ(percpu_counter_read(&c), 32);
	EXPECT_EQ(delta(c), 0);

	percpu_counter_add_batch(&c, -40, 32); // folded at once
	EXPECT_EQ(percpu_counter_read(&c), -8);
	EXPECT_EQ(delta(c), 0);
	EXPECT_EQ(percpu_counter_read_positive(&c), 0);
	percpu_counter_add_batch(&c, 5, 32);
	EXPECT_EQ(percpu_counter_sum(&c), -3);

	percpu_counter_set(&c, 100);
	EXPECT_EQ(delta(c), 0);
	EXPECT_EQ(percpu_counter_sum(&c), 100);
	percpu_counter_inc(&c);
	percpu_counter_dec(&c);
	percpu_counter_dec(&c);
	EXPECT_EQ(percpu_counter_sum(&c), 99);

	percpu_counter_destroy(&c);
	EXPECT_EQ(c.counters, nullptr);
	percpu_counter_destroy(&c); // harmless
}

// A planted delta shows whether compare summed.
TEST(PercpuCounter, CompareSumsOnlyWhenClose)
{
	percpu_counter c;
	ASSERT_EQ(percpu_counter_init(&c, 0, GFP_KERNEL), 0);
	s64 spread = 32LL * num_online_cpus();

	c.count = spread + 1;
	delta(c) = -(s32)(2 * spread + 10);
	EXPECT_EQ(__percpu_counter_compare(&c, 0, 32), 1); // from count alone

	c.count = spread;
	EXPECT_EQ(__percpu_counter_compare(&c, 0, 32), -1); // summed
	delta(c) = -(s32)spread;
	EXPECT_EQ(__percpu_counter_compare(&c, 0, 32), 0);
	c.count = -spread - 1;
	delta(c) = 1000;
	EXPECT_EQ(__percpu_counter_compare(&c, 0, 32), -1);
	percpu_counter_destroy(&c);
}

TEST(PercpuCounter, DeadCpuDeltaIsFolded)
{
	percpu_counter a, b;
	ASSERT_EQ(percpu_counter_init(&a, 10, GFP_KERNEL), 0);
	ASSERT_EQ(percpu_counter_init(&b, 0, GFP_KERNEL), 0);
	delta(a) = 7;
	delta(b) = -3;
	EXPECT_EQ(percpu_counter_cpu_dead(0), 0);
	EXPECT_EQ(percpu_counter_read(&a), 17);
	EXPECT_EQ(percpu_counter_read(&b), -3);
	EXPECT_EQ(delta(a), 0);
	EXPECT_EQ(percpu_counter_batch, (int)std::max(32U, 2 * num_online_cpus()));
	percpu_counter_destroy(&a);
	percpu_counter_destroy(&b);
}

} // namespace
