// The counted changes of the preemption count: an underflow is refused
// and reported once; the count overflowing its byte is reported.
#include <gtest/gtest.h>

#include <cstring>

#include <tarel/debug_locks.h>
#include <tarel/preempt.h>

extern "C" {
extern unsigned int tarel_host_warn_count;
extern char tarel_host_warn_text[16][256];
}

namespace {

const char *last_warning()
{
	return tarel_host_warn_text[(tarel_host_warn_count - 1) % 16];
}

TEST(PreemptCount, UnderflowIsRefusedAndReportedOnce)
{
	unsigned int warnings = tarel_host_warn_count;

	debug_locks = 1;
	ASSERT_EQ(preempt_count(), 0);
	preempt_count_sub(1);
	EXPECT_EQ(preempt_count(), 0);
	ASSERT_EQ(tarel_host_warn_count, warnings + 1);
	EXPECT_STREQ(last_warning(), "DEBUG_LOCKS_WARN_ON(val > preempt_count())");
	// Lock debugging is off now: the next fault is refused silently.
	EXPECT_EQ(debug_locks, 0);
	preempt_count_sub(1);
	EXPECT_EQ(preempt_count(), 0);
	EXPECT_EQ(tarel_host_warn_count, warnings + 1);
}

TEST(PreemptCount, SubtractingBelowTheDisableDepthIsRefused)
{
	unsigned int warnings = tarel_host_warn_count;

	debug_locks = 1;
	// One soft-interrupt level, no preempt-disable level: taking one
	// preempt level off would borrow from the soft-interrupt count.
	preempt_count_add(SOFTIRQ_OFFSET);
	preempt_count_sub(1);
	EXPECT_EQ(preempt_count(), (int)SOFTIRQ_OFFSET);
	ASSERT_EQ(tarel_host_warn_count, warnings + 1);
	EXPECT_STREQ(last_warning(),
		     "DEBUG_LOCKS_WARN_ON((val < PREEMPT_MASK) && !(preempt_count() & PREEMPT_MASK))");
	preempt_count_sub(SOFTIRQ_OFFSET);
	EXPECT_EQ(preempt_count(), 0);
}

TEST(PreemptCount, NeedReschedBitIsKeptBySet)
{
	// Bit 31 set: no reschedule pending.
	EXPECT_EQ((unsigned int)raw_preempt_count(), 0x80000000U);
	set_preempt_need_resched();
	EXPECT_EQ(raw_preempt_count(), 0);
	preempt_count_set(3);
	EXPECT_EQ(raw_preempt_count(), 3);
	EXPECT_EQ(preempt_count(), 3);
	clear_preempt_need_resched();
	preempt_count_set(0);
	EXPECT_EQ((unsigned int)raw_preempt_count(), 0x80000000U);
}

TEST(PreemptCount, NearOverflowIsReported)
{
	unsigned int warnings = tarel_host_warn_count;

	debug_locks = 1;
	preempt_count_add(244);
	EXPECT_EQ(tarel_host_warn_count, warnings);
	preempt_count_add(1);
	ASSERT_EQ(tarel_host_warn_count, warnings + 1);
	EXPECT_STREQ(last_warning(),
		     "DEBUG_LOCKS_WARN_ON((preempt_count() & PREEMPT_MASK) >= PREEMPT_MASK - 10)");
	EXPECT_EQ(preempt_count(), 245);
	preempt_count_sub(245);
	EXPECT_EQ(preempt_count(), 0);
}

} // namespace
