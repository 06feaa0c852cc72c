// The reader check of sleepable RCU's grace period (try_check_zero) on a
// real domain: how many passes it makes (counted by the 5-microsecond
// waits between them) with and without readers, with an expedited grace
// period wanted or not.
#include <gtest/gtest.h>

#include <memory>

// Kernel headers last: they define macros that clash with the C++ library.
#include <tarel/srcu.h>

extern "C" bool try_check_zero(struct srcu_struct *sp, int idx, int trycount);

namespace {
int udelays;
}

// What the unit needs from the rest of RCU, and the wait it makes
// between passes, counted.
extern "C" {
struct workqueue_struct *rcu_gp_wq;
int rcu_scheduler_active = 2;
bool rcu_tick_seen = true;
bool rcu_gp_is_normal(void)
{
	return false;
}
bool rcu_gp_is_expedited(void)
{
	return false;
}
void wakeme_after_rcu(struct rcu_head *head)
{
}
void __udelay(unsigned long usecs)
{
	udelays++;
}
}

TEST(Srcu, TryCheckZeroPasses)
{
	struct Case {
		const char *name;
		int reader_slot; // -1: none
		int check_slot;
		int trycount;
		bool expedited;
		bool want;
		int want_waits;
	};
	const Case cases[] = {
		{ "no reader: drained at once", -1, 0, 1, false, true, 0 },
		{ "no reader, expedited wanted: at once too", -1, 0, 2, true, true, 0 },
		{ "a reader: one pass at trycount 1", 0, 0, 1, false, false, 0 },
		{ "a reader, expedited wanted: two passes", 0, 0, 1, true, false, 1 },
		{ "a reader at trycount 2: two passes", 0, 0, 2, false, false, 1 },
		{ "a reader at trycount 2, expedited: three passes", 0, 0, 2, true, false, 2 },
		{ "a reader of the other slot does not count", 0, 1, 1, false, true, 0 },
	};
	auto sp = std::make_unique<srcu_struct>();
	ASSERT_EQ(init_srcu_struct(sp.get()), 0);
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		int idx = -1;

		if (c.reader_slot >= 0) {
			idx = __srcu_read_lock(sp.get());
			ASSERT_EQ(idx, c.reader_slot);
		}
		if (c.expedited)
			sp->srcu_gp_seq_needed_exp = sp->srcu_gp_seq + 4;
		udelays = 0;
		EXPECT_EQ(try_check_zero(sp.get(), c.check_slot, c.trycount), c.want);
		EXPECT_EQ(udelays, c.want_waits);
		EXPECT_EQ(srcu_readers_active(sp.get()), idx >= 0);
		sp->srcu_gp_seq_needed_exp = sp->srcu_gp_seq;
		if (idx >= 0)
			__srcu_read_unlock(sp.get(), idx);
	}
	EXPECT_FALSE(srcu_readers_active(sp.get()));
	cleanup_srcu_struct(sp.get());
	EXPECT_EQ(sp->sda, nullptr);
}
