// Dynamic queue limits: starvation growth, slack shrinking after the hold
// time, the bounds, reset, and one event sequence run from counters at 0
// and near 2^32 giving the same limit after every step.
#include <climits>
#include <gtest/gtest.h>
#include <random>
#include <vector>

#include <tarel/dynamic_queue_limits.h>
#include <tarel/jiffies.h>

namespace {

struct Step {
	unsigned int queue, complete;
	unsigned long ticks;
};

// Runs steps: queue while there is room (at most step.queue), then
// complete up to step.complete of what is in flight; returns the limits.
std::vector<unsigned int> run(dql *d, const std::vector<Step> &steps)
{
	std::vector<unsigned int> limits;
	for (const Step &s : steps) {
		jiffies += s.ticks;
		if (s.queue && dql_avail(d) >= 0)
			dql_queued(d, s.queue);
		unsigned int inflight = d->num_queued - d->num_completed;
		dql_completed(d, s.complete < inflight ? s.complete : inflight);
		limits.push_back(d->limit);
	}
	return limits;
}

TEST(Dql, StarvedQueueGrowsAtOnce)
{
	dql d = {};
	dql_init(&d, 250);
	EXPECT_EQ(d.max_limit, 0x70000000U);
	dql_queued(&d, 1500);
	EXPECT_LT(dql_avail(&d), 0); // limit 0 stops the queue
	dql_completed(&d, 1500);      // nothing left in flight: starved
	EXPECT_EQ(d.limit, 1500U);
	EXPECT_EQ(d.adj_limit, 3000U);
	EXPECT_EQ(dql_avail(&d), 1500);
}

TEST(Dql, PersistentSlackShrinksTheLimitOncePerHoldTime)
{
	dql d = {};
	dql_init(&d, 10);
	d.limit = 10000;
	d.adj_limit = 10000;
	// Keep the queue busy, completing 1000 per step with 8000 slack.
	dql_queued(&d, 5000);
	dql_completed(&d, 1000);
	unsigned int after_first = d.limit;
	EXPECT_EQ(after_first, 10000U);
	for (int i = 0; i < 3; i++) {
		jiffies += 4;
		dql_queued(&d, 1000);
		dql_completed(&d, 1000);
	}
	EXPECT_LT(d.limit, 10000U); // cut once the hold time passed
	unsigned int cut = d.limit;
	jiffies += 1;
	dql_queued(&d, 1000);
	dql_completed(&d, 1000);
	EXPECT_EQ(d.limit, cut); // not again within the new hold period
}

TEST(Dql, BoundsAndReset)
{
	dql d = {};
	dql_init(&d, 10);
	d.max_limit = 2000;
	dql_queued(&d, 5000);
	dql_completed(&d, 5000);
	EXPECT_EQ(d.limit, 2000U);

	d.min_limit = 1800;
	d.limit = 1900;
	dql_queued(&d, 100);
	dql_completed(&d, 50);
	EXPECT_GE(d.limit, 1800U);

	unsigned int adj = d.adj_limit;
	dql_reset(&d);
	EXPECT_EQ(d.adj_limit, adj);
	EXPECT_EQ(d.limit, 0U);
	EXPECT_EQ(d.num_queued, 0U);
	EXPECT_EQ(d.lowest_slack, 0xffffffffU);
}

TEST(Dql, WrappingCountersDecideTheSame)
{
	std::mt19937 rng(2172);
	std::vector<Step> steps;
	for (int i = 0; i < 3000; i++)
		steps.push_back({ (unsigned int)(rng() % 4000), (unsigned int)(rng() % 5000),
				  (unsigned long)(rng() % 3) });

	unsigned long start = jiffies;
	dql a = {};
	dql_init(&a, 5);
	std::vector<unsigned int> plain = run(&a, steps);

	jiffies = start;
	dql b = {};
	dql_init(&b, 5);
	const unsigned int base = 0xffffffffU - 20000;
	b.num_queued = b.num_completed = b.prev_num_queued = base;
	b.adj_limit = base;
	std::vector<unsigned int> wrapped = run(&b, steps);

	ASSERT_EQ(plain.size(), wrapped.size());
	for (size_t i = 0; i < plain.size(); i++)
		ASSERT_EQ(plain[i], wrapped[i]) << "step " << i;
	EXPECT_LT(b.num_queued, base); // the counters did wrap
}

} // namespace
