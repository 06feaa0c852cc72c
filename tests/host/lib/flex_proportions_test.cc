// Floating proportions: period aging of the global count, lazy catch-up
// of a type, the fraction's clamping, and the capped increment.
#include <climits>
#include <gtest/gtest.h>

#include <tarel/flex_proportions.h>

namespace {

struct Global {
	fprop_global p;
	Global()
	{
		EXPECT_EQ(fprop_global_init(&p, GFP_KERNEL), 0);
	}
	~Global()
	{
		fprop_global_destroy(&p);
	}
	void set_events(s64 n)
	{
		percpu_counter_set(&p.events, n);
	}
};

TEST(Fprop, NewPeriodsHalveTheGlobalCount)
{
	Global g;
	EXPECT_FALSE(fprop_new_period(&g.p, 1)); // only the initial 1
	EXPECT_EQ(g.p.period, 0U);

	g.set_events(100);
	EXPECT_TRUE(fprop_new_period(&g.p, 1));
	EXPECT_EQ(percpu_counter_sum(&g.p.events), 50);
	EXPECT_EQ(g.p.period, 1U);
	EXPECT_TRUE(fprop_new_period(&g.p, 2));
	EXPECT_EQ(percpu_counter_sum(&g.p.events), 12);
	EXPECT_TRUE(fprop_new_period(&g.p, 64));
	EXPECT_EQ(percpu_counter_sum(&g.p.events), 0);
	EXPECT_EQ(g.p.period, 67U);
}

TEST(Fprop, SingleTypeCatchesUpWhenRead)
{
	Global g;
	fprop_local_single pl;
	fprop_local_init_single(&pl);
	pl.events = 40;
	pl.period = 3;
	g.p.period = 5;
	g.set_events(1000);

	unsigned long num, den;
	fprop_fraction_single(&g.p, &pl, &num, &den);
	EXPECT_EQ(num, 10UL);
	EXPECT_EQ(den, 1000UL);
	EXPECT_EQ(pl.period, 5U);

	// A type above the (approximate) global count reports num/num.
	g.set_events(4);
	fprop_fraction_single(&g.p, &pl, &num, &den);
	EXPECT_EQ(num, 10UL);
	EXPECT_EQ(den, 10UL);

	// Nothing anywhere: 0/1.
	pl.events = 0;
	g.set_events(-3);
	fprop_fraction_single(&g.p, &pl, &num, &den);
	EXPECT_EQ(num, 0UL);
	EXPECT_EQ(den, 1UL);

	g.set_events(0);
	__fprop_inc_single(&g.p, &pl);
	EXPECT_EQ(pl.events, 1UL);
	EXPECT_EQ(percpu_counter_sum(&g.p.events), 1);

	// Sixty-four periods or more clear the count.
	pl.events = 1000;
	g.p.period += 70;
	fprop_fraction_single(&g.p, &pl, &num, &den);
	EXPECT_EQ(num, 0UL);
	fprop_local_destroy_single(&pl);
}

TEST(Fprop, PercpuTypeAgesAndIsCapped)
{
	Global g;
	fprop_local_percpu pl;
	ASSERT_EQ(fprop_local_init_percpu(&pl, GFP_KERNEL), 0);
	for (int i = 0; i < 64; i++)
		__fprop_inc_percpu(&g.p, &pl);
	EXPECT_EQ(percpu_counter_sum(&pl.events), 64);
	EXPECT_EQ(percpu_counter_sum(&g.p.events), 65);

	EXPECT_TRUE(fprop_new_period(&g.p, 2));
	unsigned long num, den;
	fprop_fraction_percpu(&g.p, &pl, &num, &den);
	EXPECT_EQ(percpu_counter_sum(&pl.events), 16);
	EXPECT_EQ(num, (unsigned long)percpu_counter_read_positive(&pl.events));

	// Capped at half: with 100 of 150 events the type is not counted;
	// with 100 of 10000 it is.
	percpu_counter_set(&pl.events, 100);
	percpu_counter_set(&g.p.events, 150);
	__fprop_inc_percpu_max(&g.p, &pl, 512);
	EXPECT_EQ(percpu_counter_sum(&pl.events), 100);
	EXPECT_EQ(percpu_counter_sum(&g.p.events), 150);
	percpu_counter_set(&g.p.events, 10000);
	__fprop_inc_percpu_max(&g.p, &pl, 512);
	EXPECT_EQ(percpu_counter_sum(&pl.events), 101);
	EXPECT_EQ(percpu_counter_sum(&g.p.events), 10001);
	percpu_counter_set(&g.p.events, 150);
	__fprop_inc_percpu_max(&g.p, &pl, 1024); // no cap
	EXPECT_EQ(percpu_counter_sum(&pl.events), 102);

	g.p.period += 64;
	fprop_fraction_percpu(&g.p, &pl, &num, &den);
	EXPECT_EQ(percpu_counter_sum(&pl.events), 0);
	fprop_local_destroy_percpu(&pl);
}

} // namespace
