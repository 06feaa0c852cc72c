/* Run-once blocks: the body runs once, later calls only see the flag, and
 * the deferred work switches the site's key off. */
#include <gtest/gtest.h>

#include <tarel/once.h>

#include <thread>
#include <vector>

#include "support/host_services.h"

namespace {

int runs;

void body(int add)
{
	runs += add;
}

bool site()
{
	return DO_ONCE(body, 1);
}

bool slow_site()
{
	return DO_ONCE_SLOW(body, 10);
}

TEST(Once, BodyRunsOnceAndKeyIsSwitchedOff)
{
	runs = 0;
	EXPECT_TRUE(site());
	EXPECT_EQ(runs, 1);
	/* The switch-off is pending; the done flag already answers. */
	EXPECT_EQ(tarel_host_pending_work(), 1u);
	EXPECT_FALSE(site());
	EXPECT_EQ(runs, 1);

	EXPECT_EQ(tarel_host_run_work(), 1u);
	EXPECT_FALSE(site());
	EXPECT_EQ(tarel_host_pending_work(), 0u) << "a disabled key takes no lock and queues nothing";
	EXPECT_EQ(runs, 1);
}

TEST(Once, SlowFormRunsOnce)
{
	runs = 0;
	EXPECT_TRUE(slow_site());
	EXPECT_FALSE(slow_site());
	EXPECT_EQ(runs, 10);
	tarel_host_run_work();
}

/* Many threads racing to the first run: exactly one runs the body. */
int race_runs;
void race_body()
{
	race_runs++;
}

TEST(Once, ConcurrentFirstCallsRunTheBodyOnce)
{
	std::vector<std::thread> threads;
	std::atomic<int> winners{ 0 };

	for (int t = 0; t < 8; t++)
		threads.emplace_back([&] {
			if (DO_ONCE(race_body))
				winners++;
		});
	for (auto &t : threads)
		t.join();
	EXPECT_EQ(race_runs, 1);
	EXPECT_EQ(winners.load(), 1);
	tarel_host_run_work();
}

/* Without memory for the work record the key stays enabled: later calls
 * still find the done flag. */
int alloc_runs;
void alloc_body()
{
	alloc_runs++;
}

bool alloc_site()
{
	return DO_ONCE(alloc_body);
}

TEST(Once, AllocationFailureKeepsTheKeyButNotTheBody)
{
	tarel_host_slab_fail_after = 0;
	EXPECT_TRUE(alloc_site());
	tarel_host_slab_fail_after = -1;
	EXPECT_EQ(tarel_host_pending_work(), 0u);
	EXPECT_EQ(alloc_runs, 1);
	for (int i = 0; i < 3; i++)
		EXPECT_FALSE(alloc_site());
	EXPECT_EQ(alloc_runs, 1);
	EXPECT_EQ(tarel_host_pending_work(), 0u);
}

} // namespace
