// rcu_sync over a fake grace-period layer: queued callbacks run only when
// the test lets a grace period pass, and a writer's grace-period wait can
// be held open.  The sequences of writers entering and leaving, the two
// writers' hand-over, the destructor with a callback pending, and which
// flavour each type uses.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "support/host_smp.h"

// Kernel headers last: they define macros that clash with the C++ library.
#include <tarel/rcu_sync.h>
#include <tarel/sched.h>

namespace {

enum Flavour { PREEMPT, SCHED, NR_FLAVOURS };

// The fake layer: per flavour, the callbacks waiting for a grace period
// and how often each operation was used.
struct FakeGp {
	std::vector<rcu_head *> queued[NR_FLAVOURS];
	int calls[NR_FLAVOURS], syncs[NR_FLAVOURS], barriers[NR_FLAVOURS];
	std::atomic<bool> hold_sync{ false };
	std::atomic<int> syncs_waiting{ 0 };

	void reset()
	{
		for (int f = 0; f < NR_FLAVOURS; f++) {
			queued[f].clear();
			calls[f] = syncs[f] = barriers[f] = 0;
		}
		hold_sync = false;
		syncs_waiting = 0;
	}
	// One grace period: the callbacks queued so far run; those they
	// queue wait for the next one.
	void pass(Flavour f)
	{
		std::vector<rcu_head *> now;
		now.swap(queued[f]);
		for (rcu_head *h : now)
			h->func(h);
	}
	void call(Flavour f, rcu_head *h, rcu_callback_t func)
	{
		h->func = func;
		calls[f]++;
		queued[f].push_back(h);
	}
	void sync(Flavour f)
	{
		syncs[f]++;
		syncs_waiting++;
		while (hold_sync)
			std::this_thread::yield();
		syncs_waiting--;
	}
	// Every callback queued before the barrier has run.
	void wait_all(Flavour f)
	{
		barriers[f]++;
		pass(f);
	}
};

FakeGp gp;

bool eventually(const std::function<bool()> &pred)
{
	auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
	while (!pred()) {
		if (std::chrono::steady_clock::now() > end)
			return false;
		std::this_thread::yield();
	}
	return true;
}

enum { GP_IDLE = 0, GP_PENDING, GP_PASSED };
enum { CB_IDLE = 0, CB_PENDING, CB_REPLAY };

class RcuSync : public ::testing::Test {
protected:
	struct rcu_sync rss;

	void SetUp() override
	{
		gp.reset();
		rcu_sync_init(&rss, RCU_SCHED_SYNC);
	}
	void TearDown() override { gp.reset(); }
};

} // namespace

// The grace-period layer the unit calls, replaced by the fake.
extern "C" {
void call_rcu(struct rcu_head *head, rcu_callback_t func)
{
	gp.call(PREEMPT, head, func);
}
void call_rcu_sched(struct rcu_head *head, rcu_callback_t func)
{
	gp.call(SCHED, head, func);
}
void synchronize_rcu(void)
{
	gp.sync(PREEMPT);
}
void synchronize_sched(void)
{
	gp.sync(SCHED);
}
void rcu_barrier(void)
{
	gp.wait_all(PREEMPT);
}
void rcu_barrier_sched(void)
{
	gp.wait_all(SCHED);
}
}

TEST_F(RcuSync, EnterExitEnterKeepsTheSlowPath)
{
	rcu_sync_enter(&rss);
	EXPECT_EQ(gp.syncs[SCHED], 1);
	EXPECT_EQ(rss.gp_state, GP_PASSED);
	EXPECT_FALSE(rcu_sync_is_idle(&rss));

	rcu_sync_exit(&rss);
	EXPECT_EQ(rss.cb_state, CB_PENDING);
	EXPECT_EQ(gp.queued[SCHED].size(), 1u);

	// Back before the callback ran: no wait, no second grace period.
	rcu_sync_enter(&rss);
	EXPECT_EQ(gp.syncs[SCHED], 1);
	EXPECT_EQ(rss.gp_count, 1);

	gp.pass(SCHED);
	EXPECT_EQ(rss.cb_state, CB_IDLE);
	EXPECT_EQ(rss.gp_state, GP_PASSED) << "the writer is in: readers stay on the slow path";
	EXPECT_TRUE(gp.queued[SCHED].empty());

	rcu_sync_exit(&rss);
	gp.pass(SCHED);
	EXPECT_EQ(rss.gp_state, GP_IDLE);
	EXPECT_TRUE(rcu_sync_is_idle(&rss));
}

TEST_F(RcuSync, ExitEnterExitReplaysOneMoreGracePeriod)
{
	rcu_sync_enter(&rss);
	rcu_sync_exit(&rss);
	rcu_sync_enter(&rss);
	rcu_sync_exit(&rss);
	EXPECT_EQ(rss.cb_state, CB_REPLAY);
	EXPECT_EQ(gp.calls[SCHED], 1) << "the pending callback is not queued twice";

	gp.pass(SCHED);
	EXPECT_EQ(rss.cb_state, CB_PENDING);
	EXPECT_EQ(rss.gp_state, GP_PASSED) << "readers of the second writer's time may still be about";
	EXPECT_EQ(gp.queued[SCHED].size(), 1u);

	gp.pass(SCHED);
	EXPECT_EQ(rss.cb_state, CB_IDLE);
	EXPECT_EQ(rss.gp_state, GP_IDLE);
	EXPECT_EQ(gp.calls[SCHED], 2);
	EXPECT_EQ(gp.syncs[SCHED], 1);
}

TEST_F(RcuSync, SecondWriterSleepsUntilTheFirstGracePeriodPassed)
{
	std::atomic<bool> first_in{ false }, second_in{ false };

	gp.hold_sync = true;
	std::thread a([&] {
		tarel_host_become_cpu(1, nullptr);
		rcu_sync_enter(&rss);
		first_in = true;
	});
	ASSERT_TRUE(eventually([] { return gp.syncs_waiting == 1; }));
	EXPECT_EQ(READ_ONCE(rss.gp_state), GP_PENDING);

	std::thread b([&] {
		tarel_host_become_cpu(2, nullptr);
		rcu_sync_enter(&rss);
		second_in = true;
	});
	ASSERT_TRUE(eventually([&] { return READ_ONCE(rss.gp_count) == 2; }));
	// The second writer waits, and waits for no grace period of its own.
	std::this_thread::sleep_for(std::chrono::milliseconds(50));
	EXPECT_FALSE(second_in);
	EXPECT_FALSE(first_in);
	EXPECT_EQ(gp.syncs[SCHED], 1);

	gp.hold_sync = false;
	a.join();
	b.join();
	EXPECT_TRUE(first_in);
	EXPECT_TRUE(second_in);
	EXPECT_EQ(rss.gp_state, GP_PASSED);
	EXPECT_EQ(rss.gp_count, 2);
	EXPECT_EQ(gp.syncs[SCHED], 1);

	rcu_sync_exit(&rss);
	EXPECT_EQ(gp.calls[SCHED], 0) << "a writer is still in";
	rcu_sync_exit(&rss);
	gp.pass(SCHED);
	EXPECT_EQ(rss.gp_state, GP_IDLE);
	tarel_host_become_cpu(0, &init_task);
}

TEST_F(RcuSync, DestructorWaitsForThePendingCallback)
{
	struct Case {
		const char *name;
		int exits; // writer rounds before the destructor
		int want_barriers;
	};
	const Case cases[] = {
		{ "never entered: nothing to wait for", 0, 0 },
		{ "callback pending", 1, 1 },
		{ "callback to replay: one grace period is enough now", 2, 1 },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		gp.reset();
		rcu_sync_init(&rss, RCU_SCHED_SYNC);
		for (int i = 0; i < c.exits; i++) {
			rcu_sync_enter(&rss);
			rcu_sync_exit(&rss);
		}
		rcu_sync_dtor(&rss);
		EXPECT_EQ(gp.barriers[SCHED], c.want_barriers);
		EXPECT_EQ(rss.cb_state, CB_IDLE);
		EXPECT_EQ(rss.gp_state, GP_IDLE);
		EXPECT_TRUE(gp.queued[SCHED].empty());
	}
}

TEST(RcuSyncTypes, EachTypeUsesItsFlavour)
{
	struct Case {
		enum rcu_sync_type type;
		Flavour f;
	};
	const Case cases[] = { { RCU_SYNC, PREEMPT }, { RCU_SCHED_SYNC, SCHED }, { RCU_BH_SYNC, PREEMPT } };
	for (const auto &c : cases) {
		struct rcu_sync rss;

		SCOPED_TRACE(c.type);
		gp.reset();
		rcu_sync_init(&rss, c.type);
		rcu_sync_enter(&rss);
		rcu_sync_exit(&rss);
		rcu_sync_enter(&rss);
		rcu_sync_exit(&rss);
		rcu_sync_dtor(&rss);
		Flavour other = c.f == SCHED ? PREEMPT : SCHED;
		EXPECT_EQ(gp.syncs[c.f], 1);
		EXPECT_EQ(gp.calls[c.f], 1);
		EXPECT_EQ(gp.barriers[c.f], 1);
		EXPECT_EQ(gp.syncs[other] + gp.calls[other] + gp.barriers[other], 0);
		EXPECT_EQ(rss.gp_state, GP_IDLE);
	}
}
