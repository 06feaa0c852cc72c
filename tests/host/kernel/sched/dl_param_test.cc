// Deadline parameters and bandwidth arithmetic: the parameter check, the
// period default, the constant-bandwidth server's overflow test,
// replenishment, the zero-lag time, bandwidth ratios, the limits derived
// from the real-time settings, and admission on four processors.
#include <gtest/gtest.h>

#include <tarel/sched.h>

#include "../../../../kernel/sched/sched.h"

// The real-time settings the limits derive from (kernel/sched/rt.cc in
// the kernel); the cases set them.
extern "C" {
unsigned int sysctl_sched_rt_period = 1000000;
int sysctl_sched_rt_runtime = 950000;
}

namespace {

constexpr u64 ms = 1000000ULL;

struct sched_attr dl_attr(u64 runtime, u64 deadline, u64 period, u64 flags = 0)
{
	struct sched_attr attr = {};

	attr.sched_policy = SCHED_DEADLINE;
	attr.sched_runtime = runtime;
	attr.sched_deadline = deadline;
	attr.sched_period = period;
	attr.sched_flags = flags;
	return attr;
}

TEST(DlParam, CheckRefusesWhatCannotBeAServer)
{
	const struct {
		const char *what;
		struct sched_attr attr;
		bool ok;
	} cases[] = {
		{ "runtime 1023 ns", dl_attr(1023, 10 * ms, 10 * ms), false },
		{ "runtime 1024 ns", dl_attr(1024, 10 * ms, 10 * ms), true },
		{ "deadline 0", dl_attr(1 * ms, 0, 10 * ms), false },
		{ "deadline above a non-zero period", dl_attr(1 * ms, 20 * ms, 10 * ms), false },
		{ "period 0", dl_attr(1 * ms, 20 * ms, 0), true },
		{ "runtime above the deadline", dl_attr(11 * ms, 10 * ms, 20 * ms), false },
		{ "bit 63 of the deadline", dl_attr(1 * ms, (1ULL << 63) | ms, 0), false },
		{ "bit 63 of the period", dl_attr(1 * ms, 10 * ms, (1ULL << 63) | ms), false },
		{ "governor's flag skips the checks", dl_attr(0, 0, 0, SCHED_FLAG_SUGOV), true },
	};
	for (const auto &c : cases)
		EXPECT_EQ(__checkparam_dl(&c.attr), c.ok) << c.what;
}

TEST(DlParam, SetParamsAndRatios)
{
	struct task_struct p = {};
	struct sched_attr attr = dl_attr(3 * ms, 10 * ms, 0, SCHED_FLAG_RESET_ON_FORK |
							       SCHED_FLAG_RECLAIM);

	// Period 0 takes the deadline; only the class's flags are kept.
	__setparam_dl(&p, &attr);
	EXPECT_EQ(p.dl.dl_period, 10 * ms);
	EXPECT_EQ(p.dl.flags, (unsigned int)SCHED_FLAG_RECLAIM);
	EXPECT_EQ(p.dl.dl_bw, 314572ULL);
	EXPECT_EQ(p.dl.dl_density, 314572ULL);
	// The stored period is the deadline: a request of period 0 compares
	// as different.
	EXPECT_TRUE(dl_param_changed(&p, &attr));

	struct sched_attr out = {};
	out.sched_flags = SCHED_FLAG_RESET_ON_FORK | SCHED_FLAG_DL_OVERRUN;
	__getparam_dl(&p, &out);
	EXPECT_EQ(out.sched_flags, (u64)(SCHED_FLAG_RESET_ON_FORK | SCHED_FLAG_RECLAIM));
	EXPECT_EQ(out.sched_period, 10 * ms);

	// A constrained deadline: density and bandwidth differ.
	attr = dl_attr(3 * ms, 5 * ms, 10 * ms);
	EXPECT_TRUE(dl_param_changed(&p, &attr));
	__setparam_dl(&p, &attr);
	EXPECT_EQ(p.dl.dl_density, (3ULL << 20) / 5);
	EXPECT_FALSE(dl_param_changed(&p, &attr));

	__dl_clear_params(&p);
	EXPECT_EQ(p.dl.dl_bw, 0ULL);
	EXPECT_EQ(p.dl.pi_se, &p.dl);

	EXPECT_EQ(to_ratio(10 * ms, 3 * ms), 314572ULL);
	EXPECT_EQ(to_ratio(0, 3 * ms), 0ULL);
	EXPECT_EQ(to_ratio(10 * ms, RUNTIME_INF), 1048576ULL);
}

// 10 ms every 20 ms: waking with 5 ms left and 4 ms to go would need
// more than the reserved half; with 1 ms left it fits.
TEST(DlParam, OverflowTest)
{
	struct sched_dl_entity pi = {}, se = {};
	const u64 now = 1000 * ms;

	pi.dl_runtime = 10 * ms;
	pi.dl_deadline = 20 * ms;
	pi.dl_period = 20 * ms;
	se.deadline = now + 4 * ms;

	se.runtime = (s64)(5 * ms);
	EXPECT_TRUE(dl_entity_overflow(&se, &pi, now));
	se.runtime = (s64)(1 * ms);
	EXPECT_FALSE(dl_entity_overflow(&se, &pi, now));
	// Across a wrap of the clock the difference decides.
	se.deadline = 3 * ms;
	EXPECT_FALSE(dl_entity_overflow(&se, &pi, ~0ULL - ms));
}

TEST(DlParam, ReplenishPaysBackOverrunPeriodByPeriod)
{
	struct sched_dl_entity se = {};
	const u64 now = 1000 * ms;

	se.dl_runtime = 2 * ms;
	se.dl_deadline = 8 * ms;
	se.dl_period = 10 * ms;
	se.pi_se = &se;
	se.dl_throttled = 1;

	// -2.5 runtimes: three periods later with half a runtime.
	se.deadline = now + 5 * ms;
	se.runtime = -(s64)(5 * ms);
	EXPECT_FALSE(__replenish_dl_entity(&se, &se, now));
	EXPECT_EQ(se.deadline, now + 35 * ms);
	EXPECT_EQ(se.runtime, (s64)(1 * ms));
	EXPECT_FALSE(se.dl_throttled);

	// A yield forfeits what is left: one period on, a full runtime.
	se.dl_yielded = 1;
	se.runtime = (s64)(1500 * 1000);
	EXPECT_FALSE(__replenish_dl_entity(&se, &se, now));
	EXPECT_EQ(se.deadline, now + 45 * ms);
	EXPECT_EQ(se.runtime, (s64)(2 * ms));
	EXPECT_FALSE(se.dl_yielded);

	// Still behind the clock after paying back: a new instance.
	se.deadline = now - 100 * ms;
	se.runtime = 0;
	EXPECT_TRUE(__replenish_dl_entity(&se, &se, now));
	EXPECT_EQ(se.deadline, now + 8 * ms);
	EXPECT_EQ(se.runtime, (s64)(2 * ms));

	// A fair task boosted by a deadline donor starts from the donor's.
	struct sched_dl_entity fair = {};
	fair.runtime = 0;
	EXPECT_FALSE(__replenish_dl_entity(&fair, &se, now));
	EXPECT_EQ(fair.deadline, now + 8 * ms);
	EXPECT_EQ(fair.runtime, (s64)(2 * ms));
}

TEST(DlParam, ZeroLagTime)
{
	struct sched_dl_entity se = {};
	const u64 now = 1000 * ms;

	se.dl_runtime = 2 * ms;
	se.dl_period = 10 * ms;
	se.deadline = now + 6 * ms;

	// 1 ms left at the reserved rate lasts 5 ms: 1 ms from now.
	se.runtime = (s64)(1 * ms);
	EXPECT_EQ(dl_zerolag_time(&se, now), (s64)(1 * ms));
	// Nothing left: the deadline itself.
	se.runtime = 0;
	EXPECT_EQ(dl_zerolag_time(&se, now), (s64)(6 * ms));
	// An overrun is owed: past the deadline by what it took at the
	// reserved rate.
	se.runtime = -(s64)(2 * ms);
	EXPECT_EQ(dl_zerolag_time(&se, now), (s64)(16 * ms));
	// A deadline long gone: negative.
	se.runtime = (s64)(1 * ms);
	se.deadline = now - 8 * ms;
	EXPECT_EQ(dl_zerolag_time(&se, now), -(s64)(13 * ms));
	// A period of hours: runtime x period needs more than 64 bits.
	se.dl_runtime = 3600ULL * 1000 * ms;
	se.dl_period = 7200ULL * 1000 * ms;
	se.runtime = (s64)(3000ULL * 1000 * ms);
	se.deadline = now + 7000ULL * 1000 * ms;
	EXPECT_EQ(dl_zerolag_time(&se, now), (s64)(1000ULL * 1000 * ms));
}

TEST(DlParam, LimitsFromRealTimeSettings)
{
	struct dl_bw dl_b;
	struct dl_rq dl_rq = {};

	init_dl_bandwidth(&def_dl_bandwidth, 1000000000ULL, 950000000ULL);
	init_dl_bw(&dl_b);
	init_dl_rq_bw_ratio(&dl_rq);
	EXPECT_EQ(dl_b.bw, 996147ULL);
	EXPECT_EQ(dl_b.total_bw, 0ULL);
	EXPECT_EQ(dl_rq.bw_ratio, 269ULL);
	EXPECT_EQ(dl_rq.extra_bw, 996147ULL);

	sysctl_sched_rt_runtime = -1;
	init_dl_bw(&dl_b);
	init_dl_rq_bw_ratio(&dl_rq);
	EXPECT_EQ(dl_b.bw, RUNTIME_INF);
	EXPECT_EQ(dl_rq.bw_ratio, 256ULL);
	EXPECT_EQ(dl_rq.extra_bw, 1048576ULL);
	// Unlimited admits everything.
	dl_b.total_bw = 100ULL << 20;
	EXPECT_FALSE(__dl_overflow(&dl_b, 1, 0, 1ULL << 20));
	sysctl_sched_rt_runtime = 950000;
}

// On four processors a task of 10 ms every 10 ms fits while no more than
// 2936012 is admitted (4 x 996147 - 1048576).
TEST(DlParam, AdmissionOnFourProcessors)
{
	struct dl_bw dl_b = {};
	const u64 full = to_ratio(10 * ms, 10 * ms);

	dl_b.bw = 996147;
	const struct {
		u64 total;
		bool overflow;
	} cases[] = { { 0, false }, { 2936012, false }, { 2936013, true }, { 3984588, true } };
	for (const auto &c : cases) {
		dl_b.total_bw = c.total;
		EXPECT_EQ(__dl_overflow(&dl_b, 4, 0, full), c.overflow) << c.total;
	}
	// Replacing a task's bandwidth counts only the difference.
	dl_b.total_bw = 3984588;
	EXPECT_FALSE(__dl_overflow(&dl_b, 4, full, full));
	EXPECT_TRUE(__dl_overflow(&dl_b, 4, full, full + 1));
}

} // namespace
