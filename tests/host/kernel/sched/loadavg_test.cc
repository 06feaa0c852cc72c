// The load averages: the decay arithmetic, the global computation with
// its bulk catch-up after tickless periods, and the per-CPU folds at the
// tick and around tickless idle with the two side counters.
#include "fair_fixture.h"

#include <tarel/jiffies.h>
#include <tarel/sched/loadavg.h>

namespace {

TEST(CalcLoadN, AppliesThePowerOfTheFactorOnce)
{
	struct Case {
		unsigned long load, exp, active;
		unsigned int n;
		unsigned long want;
	} cases[] = {
		{ 5000, EXP_1, 2 * FIXED_1, 0, 5000 }, // factor 2048: unchanged
		{ 0, EXP_1, 2 * FIXED_1, 1, 328 },     // one plain step, rounded up
		{ 0, EXP_1, 2 * FIXED_1, 2, 630 },     // 1884^2 -> 1733
		{ 0, EXP_1, 2 * FIXED_1, 20, 3328 },   // factor 384
		{ 4096, EXP_15, 0, 1, 4074 },	       // falling: no round-up
		{ 4096, EXP_15, 0, 180, 1546 },	       // factor 773
		{ 3000, EXP_5, 2 * FIXED_1, 7, 3121 }, // factor 1822
		{ 10000, EXP_1, 0, 100000, 0 },	       // the factor underflows to 0
	};
	for (const Case &c : cases)
		EXPECT_EQ(calc_load_n(c.load, c.exp, c.active, c.n), c.want)
			<< c.load << " exp " << c.exp << " active " << c.active << " n " << c.n;

	// One period is the plain step.
	for (unsigned long load = 0; load < 20000; load += 997)
		EXPECT_EQ(calc_load_n(load, EXP_5, 3 * FIXED_1, 1), calc_load(load, EXP_5, 3 * FIXED_1));
}

TEST(CalcLoad, DecaysTowardsZeroWithoutEverRoundingUp)
{
	unsigned long load = 10 * FIXED_1;

	// 15 minutes of samples with nothing active.
	for (int i = 0; i < 180; i++) {
		unsigned long next = calc_load(load, EXP_15, 0);

		ASSERT_LE(next, load);
		ASSERT_TRUE(next < load || load == 0) << "stuck at " << load;
		load = next;
	}
	EXPECT_LT(load, 4 * FIXED_1);
}

class LoadAvg : public ::testing::Test {
protected:
	FairRqs rqs{ 2 };
	u64 saved_jiffies = jiffies_64;

	void SetUp() override
	{
		// Empty both side counters: each computation drains the one of
		// its sample and flips the index.
		for (int i = 0; i < 2; i++) {
			jiffies_64 = calc_load_update + 10;
			calc_global_load(0);
		}
		atomic_long_set(&calc_load_tasks, 0);
		for (unsigned long &a : avenrun)
			a = 0;
		calc_load_update = 100000;
		set_jiffies(90000);
	}

	void TearDown() override { jiffies_64 = saved_jiffies; }

	static void set_jiffies(unsigned long j) { jiffies_64 = j; }

	// What the three averages become after one sample with active tasks.
	static void expect_one_step(const unsigned long before[3], long active)
	{
		unsigned long a = active > 0 ? (unsigned long)active * FIXED_1 : 0;

		EXPECT_EQ(avenrun[0], calc_load(before[0], EXP_1, a));
		EXPECT_EQ(avenrun[1], calc_load(before[1], EXP_5, a));
		EXPECT_EQ(avenrun[2], calc_load(before[2], EXP_15, a));
	}
};

TEST_F(LoadAvg, ComputesTenTicksAfterTheSamplePoint)
{
	const unsigned long zero[3] = {};

	atomic_long_set(&calc_load_tasks, 3);
	for (unsigned long j : { 99999UL, 100000UL, 100009UL }) {
		set_jiffies(j);
		calc_global_load(0);
		EXPECT_EQ(avenrun[0], 0u) << "computed early at " << j;
		EXPECT_EQ(calc_load_update, 100000u);
	}
	set_jiffies(100010);
	calc_global_load(0);
	expect_one_step(zero, 3);
	EXPECT_EQ(calc_load_update, 100000u + LOAD_FREQ);
}

TEST_F(LoadAvg, LateCallCatchesUpInBulk)
{
	unsigned long start[3] = { 5 * FIXED_1, 4 * FIXED_1, 3 * FIXED_1 };
	const unsigned long exps[3] = { EXP_1, EXP_5, EXP_15 };

	for (int i = 0; i < 3; i++)
		avenrun[i] = start[i];
	atomic_long_set(&calc_load_tasks, 1);

	// 20 sample points passed while nobody computed.
	set_jiffies(100000 + 19 * LOAD_FREQ + 10);
	calc_global_load(0);
	for (int i = 0; i < 3; i++)
		EXPECT_EQ(avenrun[i],
			  calc_load_n(calc_load(start[i], exps[i], FIXED_1), exps[i], FIXED_1, 19))
			<< "average " << i;
	EXPECT_EQ(calc_load_update, 100000u + 20 * LOAD_FREQ);

	// The next sample point lies ahead: a second call changes nothing.
	unsigned long after = avenrun[0];
	calc_global_load(0);
	EXPECT_EQ(avenrun[0], after);
	EXPECT_GT(calc_load_update + 10, jiffies);
}

TEST_F(LoadAvg, NegativeCountIsZero)
{
	const unsigned long before[3] = { 4 * FIXED_1, 2 * FIXED_1, FIXED_1 };

	for (int i = 0; i < 3; i++)
		avenrun[i] = before[i];
	atomic_long_set(&calc_load_tasks, -3);
	set_jiffies(100010);
	calc_global_load(0);
	expect_one_step(before, 0);
}

TEST_F(LoadAvg, TickFoldsOncePerPeriod)
{
	struct rq *rq = rqs.rq(0);

	rq->calc_load_update = 100000;
	rq->calc_load_active = 0;
	rq->nr_running = 2;
	rq->nr_uninterruptible = 1;

	set_jiffies(99999);
	calc_global_load_tick(rq);
	EXPECT_EQ(atomic_long_read(&calc_load_tasks), 0);

	set_jiffies(100000);
	calc_global_load_tick(rq);
	EXPECT_EQ(atomic_long_read(&calc_load_tasks), 3);
	EXPECT_EQ(rq->calc_load_update, 100000u + LOAD_FREQ);

	// A later tick of the same period folds nothing, though the count moved.
	rq->nr_running = 5;
	set_jiffies(100005);
	calc_global_load_tick(rq);
	EXPECT_EQ(atomic_long_read(&calc_load_tasks), 3);

	// The dying CPU's fold discounts its own idle task.
	EXPECT_EQ(calc_load_fold_active(rq, 1), 5 - 1 + 1 - 3);
}

// A CPU going tickless before the window is counted in this sample; one
// going tickless inside the window only in the next, and exactly once.
TEST_F(LoadAvg, TicklessFoldsGoToTheSampleTheyBelongTo)
{
	struct rq *rq = this_rq();

	rq->calc_load_active = 0;
	rq->nr_uninterruptible = 0;

	// Before the sample point: two tasks, folded for this sample.
	rq->nr_running = 2;
	set_jiffies(99990);
	calc_load_nohz_start();
	set_jiffies(100010);
	calc_global_load(0);
	EXPECT_EQ(atomic_long_read(&calc_load_tasks), 2);

	// Inside the next sample's window the count rises to 3: folded for
	// the sample after that one.
	unsigned long next = calc_load_update; // 100000 + LOAD_FREQ
	rq->nr_running = 3;
	set_jiffies(next + 4);
	calc_load_nohz_start();
	set_jiffies(next + 10);
	calc_global_load(0);
	EXPECT_EQ(atomic_long_read(&calc_load_tasks), 2) << "counted in the closed sample";
	set_jiffies(next + LOAD_FREQ + 10);
	calc_global_load(0);
	EXPECT_EQ(atomic_long_read(&calc_load_tasks), 3);
}

TEST_F(LoadAvg, TicklessStopSkipsTheSampleAlreadyCounted)
{
	struct rq *rq = this_rq();
	struct Case {
		unsigned long jiffies, want;
	} cases[] = {
		{ 99990, 100000 },		// before the sample: fold at it
		{ 100004, 100000 + LOAD_FREQ }, // inside the window: counted already
		{ 100010, 100000 },		// past the window: fold at the next tick
	};
	for (const Case &c : cases) {
		set_jiffies(c.jiffies);
		rq->calc_load_update = 0;
		calc_load_nohz_stop();
		EXPECT_EQ(rq->calc_load_update, c.want) << "at " << c.jiffies;
	}
}

} // namespace
