// The time data published for user programs: what one update of a fake
// timekeeper leaves in the vvar page.
#include <gtest/gtest.h>

#include <asm/vgtod.h>
#include <tarel/clocksource.h>
#include <tarel/time64.h>
#include <tarel/timekeeper_internal.h>

namespace {

constexpr u32 kShift = 8;

struct Fixture : ::testing::Test {
	struct clocksource cs = {};
	struct timekeeper tk = {};

	void SetUp() override
	{
		cs.archdata.vclock_mode = VCLOCK_TSC;
		tk.tkr_mono.clock = &cs;
		tk.tkr_mono.shift = kShift;
		tk.tkr_mono.mult = 0x123456;
		tk.tkr_mono.mask = CLOCKSOURCE_MASK(64);
		tk.tkr_mono.cycle_last = 0xabcdef;
		vclocks_used = 0;
	}
};

TEST_F(Fixture, MonotonicAndCoarseTimesCarryIntoTheSecond)
{
	struct vsyscall_gtod_data *v = vsyscall_gtod();
	const u64 fraction = 0x5a; // below one shifted nanosecond
	struct Case {
		s64 wall_ns;
		struct timespec64 wtm;
		long mono_sec, mono_ns, coarse_sec, coarse_ns;
	};
	// Wall seconds 1000: monotonic is wall + wall_to_monotonic.
	static const Case cases[] = {
		{ 999999999, { -900, 1 }, 101, 0, 101, 0 },
		{ 999999999, { -900, 999999999 }, 101, 999999998, 101, 999999998 },
		{ 0, { -900, 0 }, 100, 0, 100, 0 },
		{ 500000000, { -1000, 600000000 }, 1, 100000000, 1, 100000000 },
	};

	for (const Case &c : cases) {
		unsigned int seq = v->seq;

		tk.xtime_sec = 1000;
		tk.tkr_mono.xtime_nsec = ((u64)c.wall_ns << kShift) + fraction;
		tk.wall_to_monotonic = c.wtm;
		update_vsyscall(&tk);

		SCOPED_TRACE(c.wall_ns);
		SCOPED_TRACE(c.wtm.tv_nsec);
		EXPECT_EQ(v->seq, seq + 2);
		EXPECT_EQ(v->seq % 2, 0u);
		EXPECT_EQ(v->vclock_mode, VCLOCK_TSC);
		EXPECT_EQ(v->cycle_last, 0xabcdefu);
		EXPECT_EQ(v->mask, ~0ULL);
		EXPECT_EQ(v->mult, 0x123456u);
		EXPECT_EQ(v->shift, kShift);
		EXPECT_EQ(v->wall_time_sec, 1000);
		EXPECT_EQ(v->wall_time_snsec, tk.tkr_mono.xtime_nsec);
		EXPECT_EQ(v->monotonic_time_sec, c.mono_sec);
		EXPECT_EQ(v->monotonic_time_snsec, ((u64)c.mono_ns << kShift) + fraction);
		EXPECT_EQ(v->wall_time_coarse_sec, 1000);
		EXPECT_EQ(v->wall_time_coarse_nsec, c.wall_ns);
		EXPECT_EQ(v->monotonic_time_coarse_sec, c.coarse_sec);
		EXPECT_EQ(v->monotonic_time_coarse_nsec, c.coarse_ns);
	}
}

TEST_F(Fixture, EachPublishedModeIsRemembered)
{
	cs.archdata.vclock_mode = VCLOCK_NONE;
	update_vsyscall(&tk);
	EXPECT_EQ(vsyscall_gtod()->vclock_mode, VCLOCK_NONE);
	cs.archdata.vclock_mode = VCLOCK_TSC;
	update_vsyscall(&tk);
	EXPECT_EQ(vclocks_used, 0x3);
}

TEST_F(Fixture, TimeZoneIsCopied)
{
	struct timezone saved = sys_tz;

	sys_tz = { -60, 3 };
	update_vsyscall_tz();
	EXPECT_EQ(vsyscall_gtod()->tz_minuteswest, -60);
	EXPECT_EQ(vsyscall_gtod()->tz_dsttime, 3);
	sys_tz = saved;
}

// The page the vDSO maps: time data at its fixed place.
TEST(VvarPage, TimeDataSitsAtByte128OfItsOwnPage)
{
	EXPECT_EQ((uintptr_t)&__vvar_page % 4096, 0u);
	EXPECT_EQ((uintptr_t)vsyscall_gtod() - (uintptr_t)&__vvar_page, 128u);
}

} // namespace
