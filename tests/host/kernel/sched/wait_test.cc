// Wait queues, simple wait queues, completions and bit waits: the wake-up
// walk with test wake functions, its bounded lock holds, the waiting
// helpers' edge cases, and round trips between two threads through each
// primitive.  Sleeping threads really block (support/sched.cc), so a lost
// wake-up hangs the round trips.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/host_smp.h"

// Kernel headers last: they define macros that clash with the C++ library.
#include <asm/bitops.h>
#include <tarel/completion.h>
#include <tarel/errno.h>
#include <tarel/sched.h>
#include <tarel/swait.h>
#include <tarel/wait.h>
#include <tarel/wait_bit.h>

namespace {

// A queue of entries whose wake functions record their calls.
struct Recorder {
	struct Entry {
		struct wait_queue_entry wq;
		Recorder *rec;
		int id;
		int result;
	};
	std::vector<int> calls;
	std::vector<int> flags_seen;
	std::vector<Entry> entries;

	static int wake(struct wait_queue_entry *wq, unsigned mode, int flags, void *key)
	{
		Entry *e = container_of(wq, Entry, wq);
		e->rec->calls.push_back(e->id);
		e->rec->flags_seen.push_back(flags);
		return e->result;
	}

	explicit Recorder(size_t n) : entries(n) {}

	void add(struct wait_queue_head *wq, int id, bool exclusive, int result = 1)
	{
		Entry &e = entries[id];
		init_waitqueue_func_entry(&e.wq, wake);
		e.rec = this;
		e.id = id;
		e.result = result;
		if (exclusive)
			add_wait_queue_exclusive(wq, &e.wq);
		else
			add_wait_queue(wq, &e.wq);
	}
};

// Two non-exclusive entries (0, 1) go to the front, three exclusive ones
// (2, 3, 4) to the back.
TEST(WaitQueue, WakeUpWalk)
{
	struct Case {
		const char *what;
		int nr_exclusive;
		int failing; // entry whose function returns -1, or -1
		std::vector<int> called;
	} cases[] = {
		{ "one exclusive: every non-exclusive, then the first exclusive", 1, -1, { 1, 0, 2 } },
		{ "two exclusive", 2, -1, { 1, 0, 2, 3 } },
		{ "0 wakes all", 0, -1, { 1, 0, 2, 3, 4 } },
		{ "a negative count wakes all", -1, -1, { 1, 0, 2, 3, 4 } },
		{ "a negative result ends the walk", 0, 0, { 1, 0 } },
		{ "a negative result of an exclusive entry ends it too", 0, 3, { 1, 0, 2, 3 } },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		DECLARE_WAIT_QUEUE_HEAD(wq);
		Recorder rec(5);
		for (int i = 0; i < 5; i++)
			rec.add(&wq, i, i >= 2, i == c.failing ? -1 : 1);
		__wake_up(&wq, TASK_NORMAL, c.nr_exclusive, nullptr);
		EXPECT_EQ(rec.calls, c.called);
	}
}

// Entries not woken (result 0) do not count against nr_exclusive.
TEST(WaitQueue, ExclusiveEntriesThatRefuseDoNotCount)
{
	DECLARE_WAIT_QUEUE_HEAD(wq);
	Recorder rec(3);
	rec.add(&wq, 0, true, 0);
	rec.add(&wq, 1, true, 1);
	rec.add(&wq, 2, true, 1);
	__wake_up(&wq, TASK_NORMAL, 1, nullptr);
	EXPECT_EQ(rec.calls, (std::vector<int>{ 0, 1 }));
}

// 200 entries: each lock hold calls at most 65 wake functions and leaves
// a bookmark behind the last one.
TEST(WaitQueue, LongQueuesAreWalkedInBoundedPieces)
{
	DECLARE_WAIT_QUEUE_HEAD(wq);
	Recorder rec(200);
	for (int i = 0; i < 200; i++)
		rec.add(&wq, i, false);

	struct wait_queue_entry bookmark;
	std::vector<size_t> holds;
	bookmark.flags = 0;
	bookmark.private_ = nullptr;
	bookmark.func = nullptr;
	INIT_LIST_HEAD(&bookmark.entry);
	do {
		size_t before = rec.calls.size();
		spin_lock(&wq.lock);
		__wake_up_locked_key_bookmark(&wq, TASK_NORMAL, nullptr, &bookmark);
		spin_unlock(&wq.lock);
		holds.push_back(rec.calls.size() - before);
	} while (bookmark.flags & WQ_FLAG_BOOKMARK);
	EXPECT_EQ(holds, (std::vector<size_t>{ 65, 65, 65, 5 }));
	for (int i = 0; i < 200; i++)
		ASSERT_EQ(rec.calls[i], 199 - i) << "each entry exactly once, front to back";

	rec.calls.clear();
	__wake_up(&wq, TASK_NORMAL, 0, nullptr);
	EXPECT_EQ(rec.calls.size(), 200u) << "__wake_up walks all pieces";
}

TEST(WaitQueue, SyncWakeUpOnlyForOneWaiter)
{
	DECLARE_WAIT_QUEUE_HEAD(wq);
	Recorder rec(3);
	for (int i = 0; i < 3; i++)
		rec.add(&wq, i, true);
	__wake_up_sync_key(&wq, TASK_NORMAL, 1, nullptr);
	__wake_up_sync_key(&wq, TASK_NORMAL, 2, nullptr);
	EXPECT_EQ(rec.flags_seen, (std::vector<int>{ 1 /* synchronous */, 0, 0 }));
	__wake_up_sync_key(nullptr, TASK_NORMAL, 1, nullptr);
}

TEST(WaitQueue, DoWaitIntrWithASignalPendingReturnsWithTheEntryQueued)
{
	struct task_struct t;
	DECLARE_WAIT_QUEUE_HEAD(wq);

	tarel_host_init_task(&t, 7, "sig");
	tarel_host_become_cpu(0, &t);
	set_bit(TIF_SIGPENDING, &t.thread_info.flags);
	DEFINE_WAIT(wait);
	spin_lock(&wq.lock);
	EXPECT_EQ(do_wait_intr(&wq, &wait), -ERESTARTSYS);
	EXPECT_EQ(rt_mutex_is_locked(&wq.lock.lock), true);
	EXPECT_EQ(READ_ONCE(wq.lock.lock.owner), &t) << "still held by the caller";
	EXPECT_EQ(wq.head.next, &wait.entry);
	EXPECT_EQ(t.state, TASK_INTERRUPTIBLE);
	__remove_wait_queue(&wq, &wait);
	spin_unlock(&wq.lock);
	tarel_host_become_cpu(0, &init_task);
}

TEST(WaitQueue, WaitWokenAfterAWakeUpReturnsAtOnce)
{
	DECLARE_WAIT_QUEUE_HEAD(wq);
	DEFINE_WAIT_FUNC(wait, woken_wake_function);

	add_wait_queue(&wq, &wait);
	wake_up(&wq);
	EXPECT_TRUE(wait.flags & WQ_FLAG_WOKEN);
	EXPECT_EQ(wait_woken(&wait, TASK_INTERRUPTIBLE, 1234), 1234);
	EXPECT_FALSE(wait.flags & WQ_FLAG_WOKEN);
	EXPECT_EQ(current->state, TASK_RUNNING);
	remove_wait_queue(&wq, &wait);
}

TEST(WaitQueue, PrepareToWaitEventRefusesOnlyForSignalsTheStateAdmits)
{
	struct task_struct t;
	struct Case {
		const char *what;
		int state;
		bool sigkill;
		long want;
	} cases[] = {
		{ "uninterruptible never fails", TASK_UNINTERRUPTIBLE, true, 0 },
		{ "killable, ordinary signal: waits", TASK_KILLABLE, false, 0 },
		{ "killable, SIGKILL", TASK_KILLABLE, true, -ERESTARTSYS },
		{ "interruptible, ordinary signal", TASK_INTERRUPTIBLE, false, -ERESTARTSYS },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		DECLARE_WAIT_QUEUE_HEAD(wq);
		struct wait_queue_entry wait;

		tarel_host_init_task(&t, 8, "sig");
		tarel_host_become_cpu(0, &t);
		set_bit(TIF_SIGPENDING, &t.thread_info.flags);
		if (c.sigkill)
			sigaddset(&t.pending.signal, SIGKILL);
		init_wait_entry(&wait, 0);
		EXPECT_EQ(prepare_to_wait_event(&wq, &wait, c.state), c.want);
		EXPECT_EQ(list_empty(&wq.head), c.want != 0) << "refused: left unqueued";
		finish_wait(&wq, &wait);
		tarel_host_become_cpu(0, &init_task);
	}
}

// Ping-pong between two threads; each primitive in turn.
constexpr long kRoundTrips = 100000;

struct PingPong {
	virtual ~PingPong() = default;
	// Waits for this side's turn; passes the turn on.
	virtual void wait_turn(int side) = 0;
	virtual void pass_turn(int side) = 0;
};

void run_ping_pong(PingPong *pp)
{
	std::atomic<long> rounds[2] = { { 0 }, { 0 } };
	auto side = [&](int me) {
		tarel_host_become_cpu(me + 1, nullptr);
		for (long i = 0; i < kRoundTrips; i++) {
			pp->wait_turn(me);
			rounds[me]++;
			pp->pass_turn(me);
		}
	};
	std::thread a(side, 0), b(side, 1);
	a.join();
	b.join();
	EXPECT_EQ(rounds[0], kRoundTrips);
	EXPECT_EQ(rounds[1], kRoundTrips);
}

struct WaitQueuePingPong : PingPong {
	DECLARE_WAIT_QUEUE_HEAD(wq);
	std::atomic<int> turn{ 0 };

	void wait_turn(int side) override { wait_event(wq, turn.load() == side); }
	void pass_turn(int side) override
	{
		turn = !side;
		wake_up(&wq);
	}
};

struct CompletionPingPong : PingPong {
	struct completion done[2];

	CompletionPingPong()
	{
		init_completion(&done[0]);
		init_completion(&done[1]);
		complete(&done[0]);
	}
	void wait_turn(int side) override { wait_for_completion(&done[side]); }
	void pass_turn(int side) override { complete(&done[!side]); }
};

struct SwaitPingPong : PingPong {
	struct swait_queue_head q[2];
	std::atomic<int> turn{ 0 };

	SwaitPingPong()
	{
		init_swait_queue_head(&q[0]);
		init_swait_queue_head(&q[1]);
	}
	void wait_turn(int side) override { swait_event_exclusive(q[side], turn.load() == side); }
	void pass_turn(int side) override
	{
		turn = !side;
		swake_up_one(&q[!side]);
	}
};

// A side may go while its word's bit is clear.
struct BitPingPong : PingPong {
	unsigned long word[2] = { 0, 1 };

	void wait_turn(int side) override
	{
		EXPECT_EQ(wait_on_bit(&word[side], 0, TASK_UNINTERRUPTIBLE), 0);
		set_bit(0, &word[side]);
	}
	void pass_turn(int side) override
	{
		clear_bit(0, &word[!side]);
		smp_mb__after_atomic();
		wake_up_bit(&word[!side], 0);
	}
};

TEST(Waiting, RoundTripsBetweenTwoThreadsLoseNoWakeUp)
{
	wait_bit_init(); /* as start-up does */
	struct Case {
		const char *what;
		std::function<PingPong *()> make;
	} cases[] = {
		{ "wait queue", [] { return new WaitQueuePingPong; } },
		{ "completion", [] { return new CompletionPingPong; } },
		{ "simple wait queue", [] { return new SwaitPingPong; } },
		{ "bit wait", [] { return new BitPingPong; } },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		std::unique_ptr<PingPong> pp(c.make());
		run_ping_pong(pp.get());
	}
}

TEST(Completion, CountsSignalsAndCompleteAllStays)
{
	DECLARE_COMPLETION(x);

	EXPECT_FALSE(completion_done(&x));
	complete(&x);
	complete(&x);
	EXPECT_TRUE(completion_done(&x));
	EXPECT_TRUE(try_wait_for_completion(&x));
	EXPECT_TRUE(try_wait_for_completion(&x));
	EXPECT_FALSE(try_wait_for_completion(&x));
	EXPECT_FALSE(completion_done(&x));

	complete(&x);
	EXPECT_EQ(wait_for_completion_timeout(&x, 0), 1ul) << "done at once counts as success";
	EXPECT_EQ(x.done, 0u);

	complete_all(&x);
	for (int i = 0; i < 3; i++)
		wait_for_completion(&x);
	complete(&x);
	EXPECT_EQ(x.done, 4294967295u);
}

} // namespace
