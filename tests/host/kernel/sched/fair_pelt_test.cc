// Per-entity load tracking: the decay arithmetic, accumulation against a
// scripted clock, attaching, removing and the initial averages of a task.
#include "fair_fixture.h"

#include <atomic>
#include <cmath>
#include <thread>

namespace {

TEST(PeltTable, HoldsTheTruncatedPowersOfTheHalfLife)
{
	EXPECT_EQ(runnable_avg_yN_inv[0], 4294967295u);
	EXPECT_EQ(runnable_avg_yN_inv[31], 2194507416u);
	// floor((2^32 - 1) * 2^(-k/32)) gives every stored value.
	for (int k = 0; k < LOAD_AVG_PERIOD; k++)
		EXPECT_EQ(runnable_avg_yN_inv[k],
			  (u32)floorl(4294967295.0L * exp2l(-(long double)k / 32)))
			<< "entry " << k;
}

TEST(DecayLoad, HalvesEveryThirtyTwoPeriodsAndEndsAtZero)
{
	struct Case {
		u64 val, periods, want;
	} cases[] = {
		{ 47742, 0, 47741 }, // entry 0 is just below 1
		{ 1ULL << 40, 32, (1ULL << 39) - (1ULL << 7) },
		{ 1ULL << 40, 64, (1ULL << 38) - (1ULL << 6) },
		{ ~0ULL, 2015, 1 }, // 3 * y^31
		{ ~0ULL, 2016, 0 },
		{ ~0ULL, 2017, 0 },
		{ 1, 1ULL << 40, 0 },
	};

	for (const Case &c : cases)
		EXPECT_EQ(decay_load(c.val, c.periods), c.want) << c.val << " over " << c.periods;

	// Any value: 32 periods halve it, up to the table's rounding.
	for (u64 val = 3; val < (1ULL << 62); val = val * 7 + 1)
		EXPECT_NEAR((double)decay_load(val, 32), (double)val / 2, (double)val / 2e9 + 2) << val;
}

TEST(AccumulateSegments, MatchesTheSeriesAndSaturates)
{
	// One boundary: the rest of the old period decays once, the new one
	// counts as it stands.
	EXPECT_EQ(__accumulate_pelt_segments(1, 1000, 24), (u32)decay_load(1000, 1) + 24);
	// Beyond 2016 periods only the full sum is left.
	EXPECT_EQ(__accumulate_pelt_segments(5000, 1000, 24), 46718u + 24);
}

// An entity and its queue on one CPU, brought up to date by hand.
struct PeltFixture {
	FairRqs f;
	struct task_struct *p = f.task();
	struct sched_entity *se = &p->se;
	struct cfs_rq *cfs = f.cfs();

	PeltFixture()
	{
		memset(&se->avg, 0, sizeof(se->avg));
		se->avg.last_update_time = 1ULL << 30;
	}

	int update(u64 now) { return __update_load_avg_se(now, 0, cfs, se); }
};

TEST(PeltUpdate, LessThanAUnitChangesNothing)
{
	PeltFixture x;
	const u64 start = x.se->avg.last_update_time;

	x.se->on_rq = 1;
	x.se->avg.load_sum = 777;
	EXPECT_EQ(x.update(start + 1023), 0);
	EXPECT_EQ(x.se->avg.last_update_time, start);
	EXPECT_EQ(x.se->avg.load_sum, 777u);
	EXPECT_EQ(x.se->avg.period_contrib, 0u);

	// A unit and a half: one unit counted, the rest waits.
	EXPECT_EQ(x.update(start + 1536), 0);
	EXPECT_EQ(x.se->avg.last_update_time, start + 1024);
	EXPECT_EQ(x.se->avg.load_sum, 778u);
	EXPECT_EQ(x.se->avg.period_contrib, 1u);
}

TEST(PeltUpdate, BackwardsClockOnlyResetsTheStamp)
{
	PeltFixture x;
	const u64 start = x.se->avg.last_update_time;

	x.se->on_rq = 1;
	x.se->avg.load_sum = 5000;
	x.se->avg.util_sum = 6000;
	x.se->avg.period_contrib = 100;
	x.se->avg.load_avg = 99;
	EXPECT_EQ(x.update(start - 5000), 0);
	EXPECT_EQ(x.se->avg.last_update_time, start - 5000);
	EXPECT_EQ(x.se->avg.load_sum, 5000u);
	EXPECT_EQ(x.se->avg.util_sum, 6000u);
	EXPECT_EQ(x.se->avg.period_contrib, 100u);
	EXPECT_EQ(x.se->avg.load_avg, 99u);
}

TEST(PeltUpdate, LongRunnableAndRunningEntitiesConverge)
{
	PeltFixture x;
	u64 now = x.se->avg.last_update_time;

	x.se->on_rq = 1;
	x.cfs->curr = x.se;
	// 3 s of updates 0.3 ms apart, ending inside a period.
	for (int i = 0; i < 10000; i++) {
		now += 300000;
		x.update(now);
	}
	x.cfs->curr = nullptr;

	u32 contrib = x.se->avg.period_contrib;
	EXPECT_NEAR((double)x.se->avg.load_sum, 46718.0 + contrib, 2.0);
	EXPECT_NEAR((double)x.se->avg.util_avg, 1024.0, 1.0);
	EXPECT_NEAR((double)x.se->avg.load_avg, 1024.0, 1.0) << "a nice-0 weight";
	EXPECT_LE(x.se->avg.util_avg, 1024u);

	// Asleep for 32 periods: half.  For more than 2016: nothing at all.
	x.se->on_rq = 0;
	u64 half = x.se->avg.load_sum / 2;
	now += 32 * 1024 * 1024;
	x.update(now);
	EXPECT_NEAR((double)x.se->avg.load_sum, (double)half, 2.0);
	now += 2017ULL * 1024 * 1024;
	x.update(now);
	EXPECT_EQ(x.se->avg.load_sum, 0u);
	EXPECT_EQ(x.se->avg.util_sum, 0u);
	EXPECT_EQ(x.se->avg.load_avg, 0u);
	EXPECT_EQ(x.se->avg.util_avg, 0u);
}

TEST(PeltUpdate, RealTimeSignalFollowsTheRunningClass)
{
	FairRqs f;
	struct rq *rq = f.rq();
	u64 now = 1ULL << 30;

	rq->avg_rt.last_update_time = now;
	for (int i = 0; i < 3000; i++) {
		now += 1000000;
		update_rt_rq_load_avg(now, rq, 1);
	}
	EXPECT_NEAR((double)rq->avg_rt.util_avg, 1024.0, 1.0);
	EXPECT_EQ(rq->avg_dl.util_avg, 0u);
	now += 3000ULL * 1000000;
	EXPECT_EQ(update_rt_rq_load_avg(now, rq, 0), 1);
	EXPECT_EQ(rq->avg_rt.util_avg, 0u);
}

TEST(Attach, RebuildsSumsWithTheQueueDivider)
{
	FairRqs f;
	struct task_struct *p = f.task();
	struct cfs_rq *cfs = f.cfs();

	cfs->avg.last_update_time = 123 << 10;
	cfs->avg.period_contrib = 0;
	p->se.avg.util_avg = 300;
	p->se.avg.load_avg = 512;
	attach_entity_load_avg(cfs, &p->se, 0);

	EXPECT_EQ(p->se.avg.util_sum, 300u * 46718);
	EXPECT_EQ(p->se.avg.load_sum, 512u * 46718 / 1024);
	EXPECT_EQ(p->se.avg.runnable_load_sum, p->se.avg.load_sum);
	EXPECT_EQ(p->se.avg.last_update_time, 123u << 10);
	EXPECT_EQ(cfs->avg.util_avg, 300u);
	EXPECT_EQ(cfs->avg.load_avg, 512u);
	EXPECT_EQ(cfs->avg.load_sum, 1024 * p->se.avg.load_sum);
	EXPECT_TRUE(cfs->propagate);

	detach_entity_load_avg(cfs, &p->se);
	EXPECT_EQ(cfs->avg.util_avg, 0u);
	EXPECT_EQ(cfs->avg.util_sum, 0u);
	EXPECT_EQ(cfs->avg.load_avg, 0u);
	EXPECT_EQ(cfs->avg.load_sum, 0u);
}

TEST(NewTask, StartsFullyLoadedWithHalfTheSpareCapacity)
{
	struct Case {
		const char *what;
		unsigned long queue_util, queue_load;
		int nice;
		unsigned long load, util;
	} cases[] = {
		{ "idle queue", 0, 0, 0, 1024, 512 },
		{ "nice 5 on an idle queue", 0, 0, 5, 335, 512 },
		// Its weight's share of the queue's utilisation, capped at half
		// of what is left.
		{ "busy queue, light task", 600, 1ULL << 30, 0, 1024, 600UL * 1048576 / ((1UL << 30) + 1) },
		{ "busy queue, capped", 600, 1000, 0, 1024, 212 },
		{ "full queue", 1024, 2048, 0, 1024, 0 },
	};

	for (const Case &c : cases) {
		FairRqs f;
		struct task_struct *p = f.task(c.nice);
		struct cfs_rq *cfs = f.cfs();

		f.at(5 * kMs);
		cfs->avg.last_update_time = 5 * kMs; // nothing to age
		cfs->avg.util_avg = c.queue_util;
		cfs->avg.load_avg = c.queue_load;
		EXPECT_EQ(p->se.avg.load_avg, c.load) << c.what;
		post_init_entity_util_avg(&p->se);
		EXPECT_EQ(p->se.avg.util_avg, c.util) << c.what;
		// Attached: it carries the queue's time base.
		EXPECT_EQ(p->se.avg.last_update_time, cfs->avg.last_update_time) << c.what;
		EXPECT_EQ(cfs->avg.load_avg, c.queue_load + c.load) << c.what;
	}
}

TEST(NewTask, OutsideTheFairClassIsOnlyStamped)
{
	FairRqs f;
	struct task_struct *p = f.task();

	p->sched_class = &rt_sched_class;
	f.at(7 << 20);
	post_init_entity_util_avg(&p->se);
	EXPECT_EQ(p->se.avg.last_update_time, 7u << 20);
	EXPECT_EQ(f.cfs()->avg.load_avg, 0u);
}

TEST(RemovedLoad, NeverLeavesANegativeValue)
{
	FairRqs f;
	struct task_struct *p = f.task();
	struct cfs_rq *cfs = f.cfs();

	f.at(0);
	cfs->avg.last_update_time = 0;
	cfs->avg.util_avg = 100;
	cfs->avg.util_sum = 100 * 46718;
	cfs->avg.load_avg = 50;
	cfs->avg.load_sum = 50 * 46718;
	// More than the queue holds.
	p->se.avg.util_avg = 400;
	p->se.avg.load_avg = 3000;
	p->se.avg.load_sum = 40000;
	p->se.avg.last_update_time = 0;
	remove_entity_load_avg(&p->se);
	EXPECT_EQ(cfs->removed.nr, 1);

	// The queue's next update folds it in.
	update_load_avg(cfs, &f.task()->se, 0);
	EXPECT_EQ(cfs->removed.nr, 0);
	EXPECT_EQ(cfs->avg.util_avg, 0u);
	EXPECT_EQ(cfs->avg.util_sum, 0u);
	EXPECT_EQ(cfs->avg.load_avg, 0u);
	EXPECT_EQ(cfs->avg.load_sum, 0u);
	EXPECT_EQ(cfs->prop_runnable_sum, -40000);
}

// Entities of one queue leave from several CPUs at once, without the
// queue's run-queue lock, while the queue's owner keeps folding what
// they left in: every unit removed is taken exactly once.
TEST(RemovedLoad, ConcurrentDeparturesAreAllFoldedIn)
{
	constexpr int kThreads = 4, kPerThread = 5000;
	FairRqs f;
	struct cfs_rq *cfs = f.cfs();
	struct task_struct *owner_se_task = f.task();
	std::atomic<int> running{ kThreads };

	cfs->avg.util_avg = 1UL << 40;
	cfs->avg.load_avg = 1UL << 40;
	cfs->avg.util_sum = 0;
	cfs->avg.load_sum = 1ULL << 60;

	std::vector<std::thread> threads;
	for (int t = 0; t < kThreads; t++) {
		threads.emplace_back([&, t] {
			tarel_host_become_cpu(t + 1, nullptr);
			struct sched_entity se = {};

			se.cfs_rq = cfs;
			se.load.weight = NICE_0_LOAD;
			for (int i = 0; i < kPerThread; i++) {
				se.avg = {};
				se.avg.util_avg = 1;
				se.avg.load_avg = 3;
				remove_entity_load_avg(&se);
			}
			running--;
		});
	}

	// The owner, under its run-queue lock as the class always is.
	while (running.load() > 0) {
		unsigned long flags;

		raw_spin_lock_irqsave(&f.rq()->lock, flags);
		f.at(0);
		update_load_avg(cfs, &owner_se_task->se, 0);
		raw_spin_unlock_irqrestore(&f.rq()->lock, flags);
	}
	for (auto &t : threads)
		t.join();
	f.at(0);
	update_load_avg(cfs, &owner_se_task->se, 0);

	EXPECT_EQ(cfs->removed.nr, 0);
	EXPECT_EQ(cfs->avg.util_avg, (1UL << 40) - kThreads * kPerThread);
	EXPECT_EQ(cfs->avg.load_avg, (1UL << 40) - 3UL * kThreads * kPerThread);
}

} // namespace
