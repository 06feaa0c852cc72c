// Notifier chains: priority order with registration order among equals,
// the stop bit, the bounded walk and its counter, removal (also of the
// running block), and the die chain's arguments.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <unistd.h>

#include <tarel/kdebug.h>
#include <tarel/notifier.h>
#include <tarel/start_kernel.h>

namespace {

struct Recorder {
	notifier_block nb;
	std::string name;
	int result;
	std::vector<std::string> *log;
};

int record(notifier_block *nb, unsigned long action, void *data)
{
	auto *r = reinterpret_cast<Recorder *>(nb); // nb is the first member
	r->log->push_back(r->name);
	return r->result;
}

struct Fixture {
	std::vector<std::string> log;
	std::vector<Recorder> blocks;

	// blocks given as (name, priority, result), registered in this order.
	Fixture(std::initializer_list<std::tuple<const char *, int, int>> rows)
	{
		blocks.reserve(rows.size());
		for (auto &[name, prio, res] : rows)
			blocks.push_back({ { record, nullptr, prio }, name, res, &log });
	}
};

std::string joined(const std::vector<std::string> &v)
{
	std::string s;
	for (auto &x : v)
		s += (s.empty() ? "" : ",") + x;
	return s;
}

struct OrderCase {
	const char *what;
	std::initializer_list<std::tuple<const char *, int, int>> blocks;
	const char *calls;
	int result;
};

TEST(Notifier, CallOrderAndResult)
{
	const OrderCase cases[] = {
		{ "equal priorities keep registration order",
		  { { "a10", 10, NOTIFY_OK }, { "b0", 0, NOTIFY_OK }, { "c10", 10, NOTIFY_DONE } },
		  "a10,c10,b0", NOTIFY_OK },
		{ "higher priority first whatever the order",
		  { { "low", -5, NOTIFY_OK }, { "high", 100, NOTIFY_DONE } }, "high,low", NOTIFY_OK },
		{ "a stop result ends the walk and is the chain's result",
		  { { "a", 3, NOTIFY_OK }, { "b", 2, NOTIFY_STOP }, { "c", 1, NOTIFY_OK } }, "a,b",
		  NOTIFY_STOP },
		{ "a veto stops too", { { "a", 0, NOTIFY_BAD }, { "b", 0, NOTIFY_OK } }, "a",
		  NOTIFY_BAD },
		{ "the last result counts, not the first",
		  { { "a", 0, NOTIFY_OK }, { "b", 0, NOTIFY_DONE } }, "a,b", NOTIFY_DONE },
		{ "an empty chain returns NOTIFY_DONE", {}, "", NOTIFY_DONE },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		Fixture f(c.blocks);
		ATOMIC_NOTIFIER_HEAD(atomic_chain);
		for (auto &b : f.blocks)
			EXPECT_EQ(atomic_notifier_chain_register(&atomic_chain, &b.nb), 0);
		EXPECT_EQ(atomic_notifier_call_chain(&atomic_chain, 7, nullptr), c.result);
		EXPECT_EQ(joined(f.log), c.calls);

		// The raw chain walks the same way.
		Fixture g(c.blocks);
		RAW_NOTIFIER_HEAD(raw_chain);
		for (auto &b : g.blocks)
			EXPECT_EQ(raw_notifier_chain_register(&raw_chain, &b.nb), 0);
		EXPECT_EQ(raw_notifier_call_chain(&raw_chain, 7, nullptr), c.result);
		EXPECT_EQ(joined(g.log), c.calls);

		// And the blocking chain, registered after start-up.
		Fixture h(c.blocks);
		BLOCKING_NOTIFIER_HEAD(blocking_chain);
		system_state = SYSTEM_RUNNING;
		for (auto &b : h.blocks)
			EXPECT_EQ(blocking_notifier_chain_register(&blocking_chain, &b.nb), 0);
		system_state = SYSTEM_BOOTING;
		EXPECT_EQ(blocking_notifier_call_chain(&blocking_chain, 7, nullptr), c.result);
		EXPECT_EQ(joined(h.log), c.calls);

		// And the SRCU chain, during start-up and after it.
		for (auto state : { SYSTEM_BOOTING, SYSTEM_RUNNING }) {
			Fixture k(c.blocks);
			srcu_notifier_head srcu_chain;
			srcu_init_notifier_head(&srcu_chain);
			system_state = state;
			for (auto &b : k.blocks)
				EXPECT_EQ(srcu_notifier_chain_register(&srcu_chain, &b.nb), 0);
			EXPECT_EQ(srcu_notifier_call_chain(&srcu_chain, 7, nullptr), c.result);
			EXPECT_EQ(joined(k.log), c.calls);
			system_state = SYSTEM_BOOTING;
			cleanup_srcu_struct(&srcu_chain.srcu);
		}
	}
}

TEST(Notifier, BoundedWalkCountsItsCalls)
{
	Fixture f({ { "a", 0, NOTIFY_OK }, { "b", 0, NOTIFY_OK }, { "c", 0, NOTIFY_OK } });
	ATOMIC_NOTIFIER_HEAD(chain);
	for (auto &b : f.blocks)
		atomic_notifier_chain_register(&chain, &b.nb);

	int calls = 0;
	EXPECT_EQ(__atomic_notifier_call_chain(&chain, 0, nullptr, 2, &calls), NOTIFY_OK);
	EXPECT_EQ(calls, 2);
	EXPECT_EQ(joined(f.log), "a,b");

	calls = 0;
	f.log.clear();
	EXPECT_EQ(__atomic_notifier_call_chain(&chain, 0, nullptr, 0, &calls), NOTIFY_DONE);
	EXPECT_EQ(calls, 0);
	EXPECT_TRUE(f.log.empty());

	// A stop counts as a call.
	f.blocks[0].result = NOTIFY_STOP;
	EXPECT_EQ(__atomic_notifier_call_chain(&chain, 0, nullptr, -1, &calls), NOTIFY_STOP);
	EXPECT_EQ(calls, 1);
}

TEST(Notifier, Unregister)
{
	Fixture f({ { "a", 0, NOTIFY_OK }, { "b", 0, NOTIFY_OK }, { "c", 0, NOTIFY_OK } });
	ATOMIC_NOTIFIER_HEAD(chain);
	for (auto &b : f.blocks)
		atomic_notifier_chain_register(&chain, &b.nb);

	EXPECT_EQ(atomic_notifier_chain_unregister(&chain, &f.blocks[1].nb), 0);
	EXPECT_EQ(atomic_notifier_chain_unregister(&chain, &f.blocks[1].nb), -ENOENT);
	atomic_notifier_call_chain(&chain, 0, nullptr);
	EXPECT_EQ(joined(f.log), "a,c");

	// The SRCU chain, after start-up: removal waits for the walks, and
	// an absent block is -ENOENT (-2).
	Fixture g({ { "a", 0, NOTIFY_OK }, { "b", 0, NOTIFY_OK } });
	srcu_notifier_head srcu_chain;
	srcu_init_notifier_head(&srcu_chain);
	system_state = SYSTEM_RUNNING;
	for (auto &b : g.blocks)
		srcu_notifier_chain_register(&srcu_chain, &b.nb);
	EXPECT_EQ(srcu_notifier_chain_unregister(&srcu_chain, &g.blocks[0].nb), 0);
	EXPECT_EQ(srcu_notifier_chain_unregister(&srcu_chain, &g.blocks[0].nb), -2);
	system_state = SYSTEM_BOOTING;
	srcu_notifier_call_chain(&srcu_chain, 0, nullptr);
	EXPECT_EQ(joined(g.log), "b");
	EXPECT_FALSE(srcu_readers_active(&srcu_chain.srcu));
	cleanup_srcu_struct(&srcu_chain.srcu);

	RAW_NOTIFIER_HEAD(raw);
	EXPECT_EQ(raw_notifier_chain_unregister(&raw, &f.blocks[0].nb), -ENOENT);
}

TEST(Notifier, ConditionalRegistrationSkipsABlockAlreadyThere)
{
	Fixture f({ { "a", 5, NOTIFY_OK }, { "b", 1, NOTIFY_OK } });
	BLOCKING_NOTIFIER_HEAD(chain);
	system_state = SYSTEM_RUNNING;
	EXPECT_EQ(blocking_notifier_chain_cond_register(&chain, &f.blocks[0].nb), 0);
	EXPECT_EQ(blocking_notifier_chain_cond_register(&chain, &f.blocks[1].nb), 0);
	EXPECT_EQ(blocking_notifier_chain_cond_register(&chain, &f.blocks[0].nb), 0);
	EXPECT_EQ(blocking_notifier_chain_cond_register(&chain, &f.blocks[1].nb), 0);
	EXPECT_EQ(blocking_notifier_chain_unregister(&chain, &f.blocks[1].nb), 0);
	EXPECT_EQ(blocking_notifier_chain_unregister(&chain, &f.blocks[1].nb), -ENOENT);
	system_state = SYSTEM_BOOTING;
	blocking_notifier_call_chain(&chain, 0, nullptr);
	EXPECT_EQ(joined(f.log), "a");
}

// The semaphore is held for writing by someone else: a call on an empty
// chain, and changes during start-up, must not wait for it (a wait would
// never end here; the alarm turns it into a failure).
int noop(notifier_block *, unsigned long, void *)
{
	return NOTIFY_DONE;
}

void use_chain_while_write_locked()
{
	alarm(2);
	BLOCKING_NOTIFIER_HEAD(chain);
	notifier_block nb = { noop, nullptr, 0 };

	down_write(&chain.rwsem);
	if (blocking_notifier_call_chain(&chain, 0, nullptr) != NOTIFY_DONE)
		_exit(1);
	system_state = SYSTEM_BOOTING;
	blocking_notifier_chain_register(&chain, &nb);
	blocking_notifier_chain_unregister(&chain, &nb);
	_exit(0);
}

TEST(NotifierDeathTest, NoSemaphoreForAnEmptyChainOrDuringStartUp)
{
	EXPECT_EXIT(use_chain_while_write_locked(), ::testing::ExitedWithCode(0), "");
}

// The SRCU chain's walk is the common one, inside a read section.
TEST(Notifier, SrcuChainWalksInsideAReadSection)
{
	Fixture f({ { "b", 9, NOTIFY_OK }, { "a", 0, NOTIFY_OK }, { "c", 0, NOTIFY_STOP },
		    { "d", 0, NOTIFY_OK } });
	srcu_notifier_head chain;
	srcu_init_notifier_head(&chain);
	chain.head = &f.blocks[0].nb;
	for (size_t i = 0; i + 1 < f.blocks.size(); i++)
		f.blocks[i].nb.next = &f.blocks[i + 1].nb;

	int calls = 0;
	EXPECT_EQ(__srcu_notifier_call_chain(&chain, 0, nullptr, -1, &calls), NOTIFY_STOP);
	EXPECT_EQ(joined(f.log), "b,a,c");
	EXPECT_EQ(calls, 3);
	EXPECT_FALSE(srcu_readers_active(&chain.srcu)) << "the read section is left";

	f.log.clear();
	EXPECT_EQ(srcu_notifier_call_chain(&chain, 0, nullptr), NOTIFY_STOP);
	EXPECT_EQ(joined(f.log), "b,a,c") << "the plain form walks the whole chain";
	cleanup_srcu_struct(&chain.srcu);
}

// A block that removes itself while being called: the walk goes on with
// the block that followed it.
RAW_NOTIFIER_HEAD(self_removing_chain);
int remove_self(notifier_block *nb, unsigned long, void *data)
{
	static_cast<std::vector<std::string> *>(data)->push_back("self");
	raw_notifier_chain_unregister(&self_removing_chain, nb);
	return NOTIFY_OK;
}
int after(notifier_block *, unsigned long, void *data)
{
	static_cast<std::vector<std::string> *>(data)->push_back("after");
	return NOTIFY_DONE;
}

TEST(Notifier, BlockMayRemoveItselfDuringTheWalk)
{
	notifier_block self = { remove_self, nullptr, 1 }, next = { after, nullptr, 0 };
	raw_notifier_chain_register(&self_removing_chain, &self);
	raw_notifier_chain_register(&self_removing_chain, &next);
	std::vector<std::string> log;
	EXPECT_EQ(raw_notifier_call_chain(&self_removing_chain, 0, &log), NOTIFY_DONE);
	EXPECT_EQ(joined(log), "self,after");
	log.clear();
	raw_notifier_call_chain(&self_removing_chain, 0, &log);
	EXPECT_EQ(joined(log), "after");
}

TEST(Notifier, ErrnoRoundTrip)
{
	for (int err : { 0, -EINVAL, -ENOMEM, -EBUSY })
		EXPECT_EQ(notifier_to_errno(notifier_from_errno(err)), err);
	EXPECT_EQ(notifier_from_errno(0), NOTIFY_OK);
	EXPECT_TRUE(notifier_from_errno(-EIO) & NOTIFY_STOP_MASK);
}

die_args seen;
unsigned long seen_val;
int die_watcher(notifier_block *, unsigned long val, void *data)
{
	seen = *static_cast<die_args *>(data);
	seen_val = val;
	return val == DIE_GPF ? NOTIFY_STOP : NOTIFY_DONE;
}

TEST(DieChain, PassesItsArgumentsAndTheStopResult)
{
	notifier_block nb = { die_watcher, nullptr, 0 };
	ASSERT_EQ(register_die_notifier(&nb), 0);
	pt_regs *regs = reinterpret_cast<pt_regs *>(0x1234);
	EXPECT_EQ(notify_die(DIE_GPF, "general protection fault", regs, 5, 13, 11), NOTIFY_STOP);
	EXPECT_EQ(seen_val, (unsigned long)DIE_GPF);
	EXPECT_EQ(seen.regs, regs);
	EXPECT_STREQ(seen.str, "general protection fault");
	EXPECT_EQ(seen.err, 5);
	EXPECT_EQ(seen.trapnr, 13);
	EXPECT_EQ(seen.signr, 11);
	EXPECT_EQ(notify_die(DIE_TRAP, "x", regs, 0, 6, 4), NOTIFY_DONE);
	EXPECT_EQ(unregister_die_notifier(&nb), 0);
	EXPECT_EQ(notify_die(DIE_GPF, "x", regs, 0, 13, 11), NOTIFY_DONE);
}

} // namespace
