// The priority-inheriting mutex with fake tasks and threads as
// processors: who may take a lock ahead of its top waiter, the waiter
// order, the chain walk's boosting and deboosting, deadlock detection,
// the walk's depth limit, the proxy start on a blocked task, and the
// saved state of a sleeping-spinlock waiter.  Priorities are observed
// through the host's rt_mutex_setprio, which only records them.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "lib/klog_capture.h"
#include "support/host_smp.h"

// Kernel headers last: they define macros that clash with the C++ library.
#include <asm/bitops.h>
#include <tarel/errno.h>
#include <tarel/sched.h>
#include <tarel/sched/signal.h>
#include <tarel/spinlock.h>

#include "../../../../kernel/locking/rtmutex_common.h"

namespace {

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

struct FakeTask {
	struct task_struct t;

	FakeTask(pid_t pid, const char *comm, int prio, u64 deadline = 0)
	{
		tarel_host_init_task(&t, pid, comm);
		t.prio = t.normal_prio = t.static_prio = prio;
		t.dl.deadline = deadline;
	}
	int prio() const { return READ_ONCE(t.prio); }
	bool blocked() const { return rt_mutex_real_waiter(READ_ONCE(t.pi_blocked_on)); }
};

// A thread that runs as task t on processor cpu.
class TaskThread {
	std::thread thread_;

public:
	TaskThread(int cpu, FakeTask *task, std::function<void()> body)
		: thread_([cpu, task, body] {
			  tarel_host_become_cpu(cpu, &task->t);
			  body();
		  })
	{
	}
	~TaskThread()
	{
		if (thread_.joinable())
			thread_.join();
	}
	void join() { thread_.join(); }
};

void send_signal(struct task_struct *t, int sig)
{
	if (sig == SIGKILL)
		sigaddset(&t->pending.signal, SIGKILL);
	tarel_host_signal_wake_up(t, sig == SIGKILL);
}

struct rt_mutex_waiter *top_of(struct rt_mutex *lock)
{
	return rt_mutex_top_waiter(lock);
}

unsigned long owner_word(struct rt_mutex *lock)
{
	return (unsigned long)READ_ONCE(lock->owner);
}

// Queues w for task on lock, as a blocking task does before it sleeps.
void queue_waiter(struct rt_mutex *lock, struct rt_mutex_waiter *w, FakeTask *task)
{
	rt_mutex_init_waiter(w, false);
	raw_spin_lock_irq(&lock->wait_lock);
	EXPECT_EQ(task_blocks_on_rt_mutex(lock, w, &task->t, RT_MUTEX_MIN_CHAINWALK), 0);
	raw_spin_unlock_irq(&lock->wait_lock);
}

constexpr u64 kWrapEdge = ~0ULL - 4; // five before the deadline counter wraps

TEST(RtMutex, StealRuleAgainstTheTopWaiter)
{
	enum Rel { kHigher, kEqual, kLower };
	struct Case {
		const char *what;
		int top_prio, prio;
		u64 top_deadline, deadline;
		bool normal, lateral; // expected steal in each mode
	} cases[] = {
		{ "normal task, higher priority", 120, 110, 0, 0, true, true },
		{ "normal task, equal priority", 120, 120, 0, 0, false, true },
		{ "normal task, lower priority", 120, 130, 0, 0, false, false },
		{ "real-time task, higher priority", 50, 40, 0, 0, true, true },
		{ "real-time task, equal priority: never laterally", 50, 50, 0, 0, false, false },
		{ "real-time task, lower priority", 50, 60, 0, 0, false, false },
		{ "real-time task against a normal top waiter", 120, 99, 0, 0, true, true },
		{ "deadline task, earlier deadline", -1, -1, 2000, 1000, true, true },
		{ "deadline task, same deadline: never laterally", -1, -1, 1000, 1000, false, false },
		{ "deadline task, later deadline", -1, -1, 1000, 2000, false, false },
		{ "deadline across the wrap: 3 is after the edge", -1, -1, kWrapEdge, 3, false, false },
		{ "deadline across the wrap: the edge is before 3", -1, -1, 3, kWrapEdge, true, true },
	};
	for (const Case &c : cases) {
		for (int mode : { STEAL_NORMAL, STEAL_LATERAL }) {
			SCOPED_TRACE(std::string(c.what) + (mode ? " (lateral)" : " (normal)"));
			DEFINE_RT_MUTEX(lock);
			FakeTask top(2, "top", c.top_prio, c.top_deadline);
			FakeTask cand(3, "cand", c.prio, c.deadline);
			struct rt_mutex_waiter w;
			bool want = mode == STEAL_LATERAL ? c.lateral : c.normal;

			queue_waiter(&lock, &w, &top);
			raw_spin_lock_irq(&lock.wait_lock);
			int got = __try_to_take_rt_mutex(&lock, &cand.t, nullptr, mode);
			raw_spin_unlock_irq(&lock.wait_lock);
			EXPECT_EQ(got, want);
			if (got) {
				// Owned, waiters remain: the bit stays, and the
				// new owner stands for the top waiter.
				EXPECT_EQ(owner_word(&lock), (unsigned long)&cand.t | 1);
				EXPECT_EQ(task_top_pi_waiter(&cand.t), &w);
			} else {
				EXPECT_EQ(owner_word(&lock), 1ul) << "looked at: bit set, still free";
			}
		}
	}
}

// Waiters queue by priority, deadline tasks by deadline (by signed
// difference), equal ones in arrival order.
TEST(RtMutex, WaiterOrder)
{
	struct Arrival {
		int prio;
		u64 deadline;
		int top_after; // index of the top waiter once this one is queued
	} arrivals[] = {
		{ 120, 0, 0 },
		{ 120, 0, 0 },	       // equal: behind the first
		{ 110, 0, 2 },	       // more urgent: first
		{ 50, 0, 3 },	       // real-time beats normal
		{ -1, kWrapEdge, 4 },  // deadline beats real-time
		{ -1, 3, 4 },	       // after the wrap: later than the edge
		{ -1, kWrapEdge - 1, 6 }, // earlier than the edge
		{ -1, kWrapEdge - 1, 6 }, // equal deadline: arrival order
	};
	DEFINE_RT_MUTEX(lock);
	std::vector<std::unique_ptr<FakeTask>> tasks;
	std::vector<struct rt_mutex_waiter> w(std::size(arrivals));

	for (size_t i = 0; i < std::size(arrivals); i++) {
		tasks.emplace_back(new FakeTask(10 + i, "waiter", arrivals[i].prio, arrivals[i].deadline));
		queue_waiter(&lock, &w[i], tasks[i].get());
		EXPECT_EQ(top_of(&lock), &w[arrivals[i].top_after]) << "after arrival " << i;
	}

	// Taking the lock off the front in turn gives the whole order.
	const int order[] = { 6, 7, 4, 5, 3, 2, 0, 1 };
	for (int i : order) {
		ASSERT_EQ(top_of(&lock), &w[i]);
		raw_spin_lock_irq(&lock.wait_lock);
		ASSERT_EQ(__try_to_take_rt_mutex(&lock, &tasks[i]->t, &w[i], STEAL_NORMAL), 1);
		// Released to the next top waiter.
		WRITE_ONCE(lock.owner, (struct task_struct *)1);
		raw_spin_unlock_irq(&lock.wait_lock);
	}
	EXPECT_EQ(top_of(&lock), nullptr);
}

TEST(RtMutex, TrylockOfAFreeLockWithTheBitAndNoWaitersClearsTheBit)
{
	DEFINE_RT_MUTEX(lock);

	WRITE_ONCE(lock.owner, (struct task_struct *)1);
	EXPECT_EQ(rt_mutex_trylock(&lock), 1);
	EXPECT_EQ(owner_word(&lock), (unsigned long)current);
	rt_mutex_unlock(&lock);
	EXPECT_EQ(owner_word(&lock), 0ul);
}

// A holds L1; B holds L2 and waits for L1; C holds L3 and waits for L2.
// D, more urgent, waits for L3: every owner along the chain runs at D's
// priority; when D gives up (a signal), all go back.
TEST(RtMutex, ChainWalkBoostsEveryOwnerAndDeboostsOnRemoval)
{
	DEFINE_RT_MUTEX(l1);
	DEFINE_RT_MUTEX(l2);
	DEFINE_RT_MUTEX(l3);
	FakeTask a(21, "A", 120), b(22, "B", 125), c(23, "C", 130), d(24, "D", 40);
	std::atomic<bool> release{ false };
	std::atomic<int> d_result{ 1 };

	tarel_host_become_cpu(0, &a.t);
	rt_mutex_lock(&l1);

	TaskThread tb(1, &b, [&] {
		rt_mutex_lock(&l2);
		rt_mutex_lock(&l1);
		rt_mutex_unlock(&l1);
		rt_mutex_unlock(&l2);
	});
	ASSERT_TRUE(eventually([&] { return b.blocked(); }));
	TaskThread tc(2, &c, [&] {
		rt_mutex_lock(&l3);
		rt_mutex_lock(&l2);
		rt_mutex_unlock(&l2);
		while (!release)
			std::this_thread::yield();
		rt_mutex_unlock(&l3);
	});
	ASSERT_TRUE(eventually([&] { return c.blocked(); }));
	EXPECT_EQ(a.prio(), 120) << "B (125) lends A nothing";
	EXPECT_EQ(b.prio(), 125) << "C (130) lends B nothing";

	TaskThread td(3, &d, [&] { d_result = rt_mutex_lock_interruptible(&l3); });
	EXPECT_TRUE(eventually([&] { return a.prio() == 40 && b.prio() == 40 && c.prio() == 40; }))
		<< "A " << a.prio() << ", B " << b.prio() << ", C " << c.prio();
	EXPECT_EQ(d.prio(), 40);

	send_signal(&d.t, 10);
	ASSERT_TRUE(eventually([&] { return d_result != 1; }));
	EXPECT_EQ(d_result, -EINTR);
	td.join();
	EXPECT_EQ(a.prio(), 120);
	EXPECT_EQ(b.prio(), 125);
	EXPECT_EQ(c.prio(), 130);

	rt_mutex_unlock(&l1);
	release = true;
	tb.join();
	tc.join();
	EXPECT_EQ(owner_word(&l1) | owner_word(&l2) | owner_word(&l3), 0ul);
	tarel_host_become_cpu(0, &init_task);
}

// Main (M) holds L1; B holds L2 and waits for L1.  M asking for L2 with
// full detection closes the cycle.
TEST(RtMutex, CycleUnderFullDetectionIsADeadlock)
{
	DEFINE_RT_MUTEX(l1);
	DEFINE_RT_MUTEX(l2);
	FakeTask m(31, "M", 120), b(32, "B", 120);
	struct rt_mutex_waiter w;

	tarel_host_become_cpu(0, &m.t);
	rt_mutex_lock(&l1);
	TaskThread tb(1, &b, [&] {
		rt_mutex_lock(&l2);
		rt_mutex_lock(&l1);
		rt_mutex_unlock(&l1);
		rt_mutex_unlock(&l2);
	});
	ASSERT_TRUE(eventually([&] { return b.blocked(); }));

	rt_mutex_init_waiter(&w, false);
	EXPECT_EQ(rt_mutex_start_proxy_lock(&l2, &w, &m.t), -EDEADLK);
	EXPECT_EQ(m.t.pi_blocked_on, nullptr);
	EXPECT_EQ(top_of(&l2), nullptr) << "the waiter was removed";

	rt_mutex_unlock(&l1);
	tb.join();
	tarel_host_become_cpu(0, &init_task);
}

// A chain of owners, each blocked on the next lock down: T0 holds L0,
// T1 holds L1 and waits for L0, ...  Main starts a proxy acquisition of
// the top lock, which walks one step per blocked owner.
class Chain {
	std::vector<std::unique_ptr<FakeTask>> tasks_;
	std::vector<std::unique_ptr<struct rt_mutex>> locks_;
	std::vector<std::unique_ptr<TaskThread>> threads_;
	std::atomic<bool> release_{ false };

public:
	// blocked owners above T0 (which main plays)
	explicit Chain(int blocked, FakeTask *t0)
	{
		for (int i = 0; i <= blocked; i++) {
			locks_.emplace_back(new struct rt_mutex);
			__rt_mutex_init(locks_.back().get(), nullptr, nullptr);
		}
		rt_mutex_lock(locks_[0].get());
		for (int i = 1; i <= blocked; i++) {
			tasks_.emplace_back(new FakeTask(100 + i, "chain", 120));
			FakeTask *t = tasks_.back().get();
			struct rt_mutex *mine = locks_[i].get(), *below = locks_[i - 1].get();
			threads_.emplace_back(new TaskThread(i, t, [mine, below] {
				rt_mutex_lock(mine);
				rt_mutex_lock(below);
				rt_mutex_unlock(below);
				rt_mutex_unlock(mine);
			}));
			EXPECT_TRUE(eventually([t] { return t->blocked(); }));
		}
		(void)t0;
	}
	struct rt_mutex *top() { return locks_.back().get(); }
	~Chain()
	{
		rt_mutex_unlock(locks_[0].get());
		threads_.clear();
	}
};

TEST(RtMutex, ChainWalkDepthLimit)
{
	FakeTask m(41, "walker", 120);
	const int saved = max_lock_depth;
	const std::string msg = "Maximum lock depth 3 reached task: walker (41)\n";
	auto count = [](const std::string &text, const std::string &m) {
		size_t n = 0;
		for (size_t p = text.find(m); p != std::string::npos; p = text.find(m, p + 1))
			n++;
		return n;
	};
	auto proxy = [&](int blocked) {
		FakeTask t0(40, "t0", 120);
		tarel_host_become_cpu(0, &t0.t);
		Chain chain(blocked, &t0);
		struct rt_mutex_waiter w;
		rt_mutex_init_waiter(&w, false);
		int ret = rt_mutex_start_proxy_lock(chain.top(), &w, &m.t);
		if (ret == 0) {
			// Queued: take the waiter off again.
			raw_spin_lock_irq(&chain.top()->wait_lock);
			tarel_host_become_cpu(0, &m.t);
			remove_waiter(chain.top(), &w);
			tarel_host_become_cpu(0, &t0.t);
			raw_spin_unlock_irq(&chain.top()->wait_lock);
		}
		return ret;
	};

	klog::clear();
	max_lock_depth = 3;
	EXPECT_EQ(proxy(3), 0) << "three steps pass";
	EXPECT_EQ(klog::text.find("Maximum lock depth"), std::string::npos);
	EXPECT_EQ(proxy(4), -EDEADLK) << "the fourth fails";
	EXPECT_EQ(proxy(4), -EDEADLK);
	EXPECT_EQ(count(klog::text, msg), 1u) << klog::text;

	max_lock_depth = 2;
	EXPECT_EQ(proxy(3), -EDEADLK);
	EXPECT_EQ(count(klog::text, "Maximum lock depth 2 reached task: walker (41)\n"), 1u)
		<< "a new limit warns again";

	max_lock_depth = saved;
	tarel_host_become_cpu(0, &init_task);
}

TEST(RtMutex, ProxyStartOnABlockedTaskIsRefusedAndLeavesIt)
{
	DEFINE_RT_MUTEX(lock);
	FakeTask holder(51, "holder", 120), t(52, "t", 120);
	struct rt_mutex_waiter w, other;
	struct rt_mutex_waiter *const markers[] = { PI_WAKEUP_INPROGRESS, &other };

	tarel_host_become_cpu(0, &holder.t);
	rt_mutex_lock(&lock);
	for (struct rt_mutex_waiter *marker : markers) {
		t.t.pi_blocked_on = marker;
		rt_mutex_init_waiter(&w, false);
		EXPECT_EQ(rt_mutex_start_proxy_lock(&lock, &w, &t.t), -EAGAIN);
		EXPECT_EQ(t.t.pi_blocked_on, marker);
		EXPECT_EQ(t.prio(), 120);
		EXPECT_EQ(top_of(&lock), nullptr);
		EXPECT_EQ(owner_word(&lock), (unsigned long)&holder.t | 1);
	}
	t.t.pi_blocked_on = nullptr;
	rt_mutex_unlock(&lock);
	EXPECT_EQ(owner_word(&lock), 0ul);
	tarel_host_become_cpu(0, &init_task);
}

// A task that set itself interruptible and then waits for a contended
// spinlock_t: an ordinary wake-up meanwhile is not lost (it leaves the
// lock running); without one it leaves as it came.
TEST(SleepingSpinlock, WaiterKeepsItsStateAcrossTheLockSleep)
{
	for (bool woken : { false, true }) {
		SCOPED_TRACE(woken ? "woken while waiting" : "not woken");
		DEFINE_SPINLOCK(lock);
		FakeTask holder(61, "holder", 120), waiter(62, "waiter", 120);
		std::atomic<long> state_after{ -1 };
		std::atomic<bool> in_lock{ false };

		tarel_host_become_cpu(0, &holder.t);
		spin_lock(&lock);
		TaskThread tw(1, &waiter, [&] {
			set_current_state(TASK_INTERRUPTIBLE);
			spin_lock(&lock);
			state_after = current->state;
			in_lock = true;
			spin_unlock(&lock);
			__set_current_state(TASK_RUNNING);
		});
		ASSERT_TRUE(eventually([&] { return waiter.blocked(); }));
		EXPECT_EQ(waiter.t.saved_state, TASK_INTERRUPTIBLE);
		EXPECT_EQ(waiter.t.state, TASK_UNINTERRUPTIBLE);
		if (woken) {
			EXPECT_EQ(wake_up_state(&waiter.t, TASK_INTERRUPTIBLE), 1);
			EXPECT_EQ(waiter.t.saved_state, TASK_RUNNING);
		}
		EXPECT_FALSE(in_lock) << "an ordinary wake-up does not end the lock sleep";
		spin_unlock(&lock);
		tw.join();
		EXPECT_EQ(state_after, woken ? TASK_RUNNING : TASK_INTERRUPTIBLE);
		EXPECT_EQ(waiter.t.sleeping_lock, 0);
		EXPECT_EQ(waiter.t.migrate_disable, 0);
	}
	tarel_host_become_cpu(0, &init_task);
}

} // namespace
