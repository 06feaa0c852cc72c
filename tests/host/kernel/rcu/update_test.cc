// The wait for grace periods of several flavours (__wait_rcu_gp) over
// fake queueing functions whose callbacks run only when the test fires
// them: one callback per distinct function, checktiny skipping call_rcu,
// and a return only once every queued callback ran.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/host_smp.h"

// Kernel headers last: they define macros that clash with the C++ library.
#include <tarel/rcupdate_wait.h>
#include <tarel/sched.h>

namespace {

std::mutex queued_lock;
std::vector<std::pair<char, rcu_head *>> queued;

void fake_queue(char flavour, rcu_head *head, rcu_callback_t func)
{
	std::lock_guard<std::mutex> g(queued_lock);
	head->func = func;
	queued.push_back({ flavour, head });
}

void fake_a(struct rcu_head *head, rcu_callback_t func)
{
	fake_queue('a', head, func);
}

size_t nqueued()
{
	std::lock_guard<std::mutex> g(queued_lock);
	return queued.size();
}

// Runs the first queued callback of the flavour.
bool fire(char flavour)
{
	rcu_head *h = nullptr;
	{
		std::lock_guard<std::mutex> g(queued_lock);
		for (auto it = queued.begin(); it != queued.end(); ++it) {
			if (it->first == flavour) {
				h = it->second;
				queued.erase(it);
				break;
			}
		}
	}
	if (!h)
		return false;
	h->func(h);
	return true;
}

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

} // namespace

// What the unit needs from the tree, the scheduler and power management.
extern "C" {
int rcu_scheduler_active = 2;
unsigned long long nr_context_switches(void)
{
	return 0;
}
int register_pm_notifier(struct notifier_block *nb)
{
	return 0;
}
void call_rcu(struct rcu_head *head, rcu_callback_t func)
{
	fake_queue('p', head, func);
}
void call_rcu_sched(struct rcu_head *head, rcu_callback_t func)
{
	fake_queue('s', head, func);
}
}

TEST(WaitRcuGp, QueuesOncePerFunctionAndWaitsForEach)
{
	struct Case {
		const char *name;
		bool checktiny;
		std::vector<call_rcu_func_t> calls;
		std::string want; // flavours queued, in order
	};
	const Case cases[] = {
		{ "the same function twice: one callback", false, { call_rcu_sched, call_rcu_sched }, "s" },
		{ "checktiny skips call_rcu", true, { call_rcu, call_rcu_sched }, "s" },
		{ "without checktiny call_rcu counts", false, { call_rcu, call_rcu_sched }, "ps" },
		{ "duplicates among others", false, { fake_a, call_rcu, fake_a, call_rcu, call_rcu_sched },
		  "aps" },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		std::vector<call_rcu_func_t> calls = c.calls;
		std::vector<rcu_synchronize> rs(calls.size());
		std::atomic<bool> returned{ false };

		queued.clear();
		std::thread waiter([&] {
			tarel_host_become_cpu(1, nullptr);
			__wait_rcu_gp(c.checktiny, (int)calls.size(), calls.data(), rs.data());
			returned = true;
		});
		ASSERT_TRUE(eventually([&] { return nqueued() == c.want.size(); }));
		std::string got;
		for (auto &q : queued)
			got += q.first;
		EXPECT_EQ(got, c.want);
		// Every callback but the last leaves the waiter waiting.
		for (size_t i = 0; i < c.want.size(); i++) {
			std::this_thread::sleep_for(std::chrono::milliseconds(20));
			EXPECT_FALSE(returned);
			ASSERT_TRUE(fire(c.want[i]));
		}
		EXPECT_TRUE(eventually([&] { return returned.load(); })) << "it waits once per callback";
		waiter.join();
		EXPECT_EQ(nqueued(), 0u);
	}
}
