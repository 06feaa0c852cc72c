// The scheduler clock on scripted raw and global clocks: the filtered
// per-processor clock never runs backwards nor more than a tick past its
// anchor, a remote read moves both clocks forward together, and the
// stable/unstable switch happens once, at the right time.
#include <gtest/gtest.h>

#include <string>

#include <tarel/sched/clock.h>
#include <tarel/start_kernel.h>
#include <tarel/timekeeping.h>

#include "../../lib/klog_capture.h"
#include "../../support/host_services.h"

extern "C" {
extern u64 tarel_host_clock_ns;
extern u64 tarel_host_gtod_ns;
extern u64 __gtod_offset;
extern u64 __sched_clock_offset;
extern int __sched_clock_stable_early;
void sched_clock_tick(void);

/* Global time as the test scripts it (linked ahead of the timekeeper). */
ktime_t ktime_get(void)
{
	return (ktime_t)tarel_host_gtod_ns;
}
}

namespace {

constexpr u64 TICK = 4000000;

struct Clocks {
	Clocks(u64 raw, u64 gtod)
	{
		tarel_host_clock_ns = raw;
		tarel_host_gtod_ns = gtod;
		__gtod_offset = 0;
	}
	// An anchor taken now, as a tick takes it.
	static sched_clock_data anchored(u64 clock)
	{
		return { tarel_host_clock_ns, tarel_host_gtod_ns, clock };
	}
};

TEST(SchedClockLocal, RawClockGoingBackReturnsThePreviousValue)
{
	Clocks c(1000, 50000);
	sched_clock_data scd = Clocks::anchored(0);

	tarel_host_clock_ns = 1500;
	EXPECT_EQ(sched_clock_local(&scd), 50500u);
	tarel_host_clock_ns = 1200;
	EXPECT_EQ(sched_clock_local(&scd), 50500u);
	tarel_host_clock_ns = 900; // before the anchor itself
	EXPECT_EQ(sched_clock_local(&scd), 50500u);
	tarel_host_clock_ns = 1600;
	EXPECT_EQ(sched_clock_local(&scd), 50600u);
}

TEST(SchedClockLocal, FarJumpIsHeldOneTickPastTheAnchor)
{
	Clocks c(1000, 50000);
	sched_clock_data scd = Clocks::anchored(0);

	tarel_host_clock_ns = 1000 + 10 * TICK;
	EXPECT_EQ(sched_clock_local(&scd), 50000 + TICK);
	tarel_host_clock_ns = 1000 + 20 * TICK;
	EXPECT_EQ(sched_clock_local(&scd), 50000 + TICK);

	// The next tick anchors again: time goes on from global time.
	tarel_host_gtod_ns = 50000 + 20 * TICK;
	scd.tick_raw = tarel_host_clock_ns;
	scd.tick_gtod = tarel_host_gtod_ns;
	tarel_host_clock_ns += 300;
	EXPECT_EQ(sched_clock_local(&scd), 50000 + 20 * TICK + 300);
}

TEST(SchedClockLocal, GlobalTimeOffsetApplies)
{
	Clocks c(1000, 50000);
	sched_clock_data scd = Clocks::anchored(0);

	__gtod_offset = 7;
	tarel_host_clock_ns = 1010;
	EXPECT_EQ(sched_clock_local(&scd), 50017u);
	__gtod_offset = 0;
}

TEST(SchedClockRemote, LaggingClockIsPulledForward)
{
	Clocks c(1000, 50000);
	sched_clock_data mine = Clocks::anchored(0);
	sched_clock_data remote = Clocks::anchored(50100);

	tarel_host_clock_ns = 1500; // this processor reads 50500
	EXPECT_EQ(sched_clock_remote(&mine, &remote), 50500u);
	EXPECT_EQ(remote.clock, 50500u);
	EXPECT_EQ(mine.clock, 50500u);

	// A remote clock ahead pulls this one forward instead.
	remote.clock = 52000;
	tarel_host_clock_ns = 1600;
	EXPECT_EQ(sched_clock_remote(&mine, &remote), 52000u);
	EXPECT_EQ(mine.clock, 52000u);
	EXPECT_EQ(remote.clock, 52000u);
}

TEST(SchedClock, ThroughTheTickAfterStartUp)
{
	Clocks c(1000, 50000);

	sched_clock_init();
	// The global offset makes the clock continue from the raw value.
	EXPECT_EQ(__gtod_offset, (u64)1000 - 50000);
	tarel_host_clock_ns = 1000 + 10 * TICK;
	EXPECT_EQ(sched_clock_cpu(0), 1000 + TICK);
	tarel_host_gtod_ns = 50000 + 10 * TICK;
	sched_clock_tick();
	EXPECT_EQ(sched_clock_cpu(0), 1000 + 10 * TICK);
}

TEST(SchedClockStability, ReportBeforeLateStartUpLeavesItUnstable)
{
	Clocks c(1000, 50000);

	klog::clear();
	sched_clock_init();
	clear_sched_clock_stable();
	EXPECT_EQ(tarel_host_pending_work(), 0u);
	EXPECT_EQ(sched_clock_init_late(), 0);
	EXPECT_FALSE(sched_clock_stable());
	EXPECT_EQ(klog::text.find("sched_clock: Marking"), std::string::npos);
}

TEST(SchedClockStability, ReportAfterLateStartUpQueuesOneSwitch)
{
	Clocks c(1000, 50000);

	u64 filtered;

	klog::clear();
	sched_clock_init();
	tarel_host_clock_ns += 100;
	filtered = sched_clock_cpu(0);
	ASSERT_EQ(sched_clock_init_late(), 0);
	ASSERT_TRUE(sched_clock_stable());
	EXPECT_EQ(klog::text.rfind("sched_clock: Marking stable (", 0), 0u) << klog::text;
	// Continuous: the stable clock reads what the filtered one did.
	EXPECT_EQ(sched_clock_cpu(0), filtered);

	clear_sched_clock_stable();
	EXPECT_EQ(tarel_host_pending_work(), 1u);
	// A second report while the switch is pending queues nothing more.
	clear_sched_clock_stable();
	EXPECT_EQ(tarel_host_pending_work(), 1u);
	EXPECT_EQ(tarel_host_run_work(), 1u);
	EXPECT_FALSE(sched_clock_stable());
	EXPECT_NE(klog::text.find("TSC found unstable after boot, most likely due to broken BIOS. "
				  "Use 'tsc=unstable'.\n"),
		  std::string::npos);
	EXPECT_NE(klog::text.find("sched_clock: Marking unstable ("), std::string::npos);

	// Once unstable, a report does nothing.
	clear_sched_clock_stable();
	EXPECT_EQ(tarel_host_pending_work(), 0u);
}

} // namespace
