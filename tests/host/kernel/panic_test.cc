// Taint flags: the letter table, the taint string, and the lock-debugging
// switch of add_taint.
#include <gtest/gtest.h>

#include <string>

#include "lib/klog_capture.h"

#include <tarel/panic.h>

extern "C" {
extern int debug_locks;
}

namespace {

class Taint : public ::testing::Test {
protected:
	void SetUp() override
	{
		tainted_mask = 0;
		debug_locks = 1;
		klog::clear();
	}
};

TEST_F(Taint, NoTaintIsNotTainted)
{
	EXPECT_STREQ(print_tainted(), "Not tainted");
}

TEST_F(Taint, LetterTableInBitOrder)
{
	const char want[] = "FSRMBUDAWCIOELKXT";

	for (unsigned int bit = 1; bit < TAINT_FLAGS_COUNT; bit++) {
		tainted_mask = 1UL << bit;
		std::string s = print_tainted();
		std::string expect = "Tainted: " + std::string(TAINT_FLAGS_COUNT - 1, ' ');
		expect[9 + bit - 1] = want[bit - 1];
		EXPECT_EQ(s, expect) << "bit " << bit;
	}
	EXPECT_FALSE(taint_flags[TAINT_WARN].module);
	EXPECT_TRUE(taint_flags[TAINT_OOT_MODULE].module);
}

TEST_F(Taint, WarnThenOops)
{
	add_taint(TAINT_WARN, LOCKDEP_STILL_OK);
	EXPECT_STREQ(print_tainted(), "Tainted:         W        ");
	add_taint(TAINT_DIE, LOCKDEP_NOW_UNRELIABLE);
	EXPECT_STREQ(print_tainted(), "Tainted:       D W        ");
	EXPECT_EQ(test_taint(TAINT_DIE), 1);
	EXPECT_EQ(test_taint(TAINT_USER), 0);
	EXPECT_EQ(get_taint(), (1UL << TAINT_DIE) | (1UL << TAINT_WARN));
}

TEST_F(Taint, LockDebuggingOffOnceWithOneMessage)
{
	add_taint(TAINT_WARN, LOCKDEP_STILL_OK);
	EXPECT_EQ(debug_locks, 1) << "a warning leaves lock debugging on";
	EXPECT_EQ(klog::text, "");

	add_taint(TAINT_DIE, LOCKDEP_NOW_UNRELIABLE);
	add_taint(TAINT_BAD_PAGE, LOCKDEP_NOW_UNRELIABLE);
	EXPECT_EQ(debug_locks, 0);
	EXPECT_EQ(klog::text, "Disabling lock debugging due to kernel taint\n");
}

TEST_F(Taint, OutOfRangeFlagRecordsNothing)
{
	add_taint(64, LOCKDEP_STILL_OK);
	add_taint(1000, LOCKDEP_STILL_OK);
	EXPECT_EQ(get_taint(), 0UL);
	EXPECT_EQ(test_taint(64), 0);
}

} // namespace
