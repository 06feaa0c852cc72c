/* Rate limits: the burst, the suppression report when the next interval
 * begins, and the cases that never count or never pass. */
#include <gtest/gtest.h>

#include <tarel/jiffies.h>
#include <tarel/ratelimit.h>
#include <tarel/spinlock.h>

#include <string>
#include <vector>

#include "klog_capture.h"

namespace {

struct step {
	unsigned long at; /* jiffies, relative to the start */
	int events;
	int passed; /* how many of them pass */
	const char *report; /* logged by the first of them, or "" */
};

struct rl_case {
	const char *what;
	int interval;
	int burst;
	unsigned long flags;
	std::vector<step> steps;
	int missed_after;
};

const rl_case rl_cases[] = {
	{ "burst of 10 in 5 s, then the report",
	  5 * HZ, 10, 0,
	  { { 0, 10, 10, "" },
	    { HZ / 2, 5, 0, "" },
	    { 5 * HZ, 1, 0, "" }, /* the last tick of the interval still counts */
	    { 5 * HZ + 1, 1, 1, "f: 6 callbacks suppressed\n" },
	    { 5 * HZ + 2, 9, 9, "" } },
	  0 },
	{ "nothing missed: no report",
	  5 * HZ, 10, 0,
	  { { 0, 3, 3, "" }, { 6 * HZ, 10, 10, "" }, { 6 * HZ + 1, 2, 0, "" } },
	  2 },
	{ "burst 0 refuses everything and reports it",
	  HZ, 0, 0,
	  { { 0, 4, 0, "" }, { HZ + 1, 1, 0, "f: 4 callbacks suppressed\n" } },
	  1 },
	{ "interval 0 never limits",
	  0, 1, 0,
	  { { 0, 100, 100, "" } },
	  0 },
	{ "report left to the owner on release",
	  HZ, 1, RATELIMIT_MSG_ON_RELEASE,
	  { { 0, 3, 1, "" }, { HZ + 1, 1, 1, "" } },
	  2 },
};

TEST(Ratelimit, BurstThenCallbacksSuppressed)
{
	for (const auto &c : rl_cases) {
		SCOPED_TRACE(c.what);
		const unsigned long base = 100000;
		struct ratelimit_state rs;

		ratelimit_state_init(&rs, c.interval, c.burst);
		ratelimit_set_flags(&rs, c.flags);
		for (const auto &s : c.steps) {
			SCOPED_TRACE(s.at);
			int passed = 0;

			jiffies_64 = base + s.at;
			klog::clear();
			for (int i = 0; i < s.events; i++)
				passed += ___ratelimit(&rs, "f") ? 1 : 0;
			EXPECT_EQ(passed, s.passed);
			EXPECT_EQ(klog::text, s.report);
		}
		EXPECT_EQ(rs.missed, c.missed_after);
	}
}

/* A caller finding the state locked is refused and not counted. */
TEST(Ratelimit, BusyStateRefusesWithoutCounting)
{
	struct ratelimit_state rs;

	jiffies_64 = 5000;
	ratelimit_state_init(&rs, HZ, 10);
	EXPECT_TRUE(___ratelimit(&rs, "f"));
	raw_spin_lock(&rs.lock);
	EXPECT_FALSE(___ratelimit(&rs, "f"));
	raw_spin_unlock(&rs.lock);
	EXPECT_EQ(rs.missed, 0);
	EXPECT_EQ(rs.printed, 1);
}

/* The interval arithmetic follows jiffies across its wrap. */
TEST(Ratelimit, IntervalAcrossJiffiesWrap)
{
	struct ratelimit_state rs;

	ratelimit_state_init(&rs, HZ, 1);
	jiffies_64 = (u64)-10;
	EXPECT_TRUE(___ratelimit(&rs, "f"));
	EXPECT_FALSE(___ratelimit(&rs, "f"));
	jiffies_64 = (u64)(HZ - 20); /* 9 + HZ - 20 < HZ ticks later */
	EXPECT_FALSE(___ratelimit(&rs, "f"));
	klog::clear();
	jiffies_64 = (u64)(HZ + 5);
	EXPECT_TRUE(___ratelimit(&rs, "f"));
	EXPECT_EQ(klog::text, "f: 2 callbacks suppressed\n");
}

} // namespace
