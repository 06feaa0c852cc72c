// Weight arithmetic, scheduling periods and the latency tunables of the
// fair class.
#include "fair_fixture.h"

#include <cstring>

#include <tarel/errno.h>
#include <tarel/sysctl.h>

namespace {

// The exact quotient delta * weight / lw_weight against __calc_delta,
// which multiplies by the stored inverse: the stored inverse is 2^32 /
// weight rounded either way, and the result is truncated, so the two
// differ by at most delta * fact * |inverse * w - 2^32| / (w * 2^32) + 1.
TEST(CalcDelta, AgreesWithExactDivisionForEveryNiceLevel)
{
	const u64 deltas[] = { 0, 1, 999, 4000000, 6000000, 1ULL << 32, (1ULL << 40) - 1, 1ULL << 40 };

	for (int i = 0; i < 40; i++) {
		u64 w = (u64)sched_prio_to_weight[i];
		u64 inverse = sched_prio_to_wmult[i];
		u64 off = inverse * w > (1ULL << 32) ? inverse * w - (1ULL << 32) : (1ULL << 32) - inverse * w;

		for (u64 delta : deltas) {
			struct load_weight lw = { (unsigned long)(w << 10), (u32)inverse };
			u64 got = __calc_delta(delta, NICE_0_LOAD, &lw);
			unsigned __int128 exact = (unsigned __int128)delta * 1024 / w;
			unsigned __int128 bound = (unsigned __int128)delta * 1024 * off / (w << 32) + 1;
			unsigned __int128 diff = got > exact ? got - exact : exact - got;

			EXPECT_LE((u64)diff, (u64)bound) << "nice " << i - 20 << " delta " << delta;
		}
	}
}

TEST(CalcDelta, NiceZeroPassesDeltasThrough)
{
	struct sched_entity se = {};

	se.load.weight = NICE_0_LOAD;
	se.load.inv_weight = 4194304;
	for (u64 delta : { 0ULL, 1ULL, 12345ULL, 1ULL << 50, ~0ULL })
		EXPECT_EQ(calc_delta_fair(delta, &se), delta);

	// Any other weight scales: nice 5 runs its virtual clock 1024/335
	// times faster.
	se.load.weight = 335UL << 10;
	se.load.inv_weight = 12820798;
	EXPECT_NEAR((double)calc_delta_fair(335000, &se), 1024000.0, 2.0);
}

TEST(CalcDelta, InverseIsCachedFromTheWeight)
{
	struct Case {
		const char *what;
		unsigned long weight;
		u32 inverse;
	} cases[] = {
		{ "zero weight", 0, 0xffffffffU },
		{ "nice 0", NICE_0_LOAD, 0xffffffffU / 1024 },
		{ "a tiny weight counts as 2", 1, 0xffffffffU / 2 },
		{ "a weight beyond 32 bits", 0x1ffffffffUL << 10, 1 },
	};

	for (const Case &c : cases) {
		struct load_weight lw = { c.weight, 0 };

		__calc_delta(1000, NICE_0_LOAD, &lw);
		EXPECT_EQ(lw.inv_weight, c.inverse) << c.what;
	}

	// A cached inverse is used as it stands.
	struct load_weight lw = { NICE_0_LOAD, 0x7fffffff };
	EXPECT_EQ(__calc_delta(1ULL << 20, NICE_0_LOAD, &lw), (1ULL << 20) * 1024 * 0x7fffffffULL >> 32);
	// A zero weight asked for gives 0.
	EXPECT_EQ(__calc_delta(1ULL << 30, 0, &lw), 0u);
}

TEST(SchedPeriod, EightEntitiesShareOneLatencyNineStretchIt)
{
	FairRqs f;
	struct task_struct *p[9];

	f.at(0);
	for (auto &t : p)
		t = f.task();
	for (int i = 0; i < 8; i++)
		f.enqueue(p[i], 0);

	EXPECT_EQ(__sched_period(f.cfs()->nr_running), 6 * kMs);
	EXPECT_NEAR((double)sched_slice(f.cfs(), &p[0]->se), 750000.0, 2.0);
	// The entity not yet queued counts as the ninth.
	EXPECT_NEAR((double)sched_slice(f.cfs(), &p[8]->se), 750000.0, 2.0);

	f.enqueue(p[8], 0);
	EXPECT_EQ(__sched_period(f.cfs()->nr_running), 6750000u);
	for (auto *t : p)
		EXPECT_NEAR((double)sched_slice(f.cfs(), &t->se), 750000.0, 2.0);
}

TEST(SchedPeriod, SlicesFollowWeights)
{
	FairRqs f;
	struct task_struct *heavy = f.task(0), *light = f.task(5);

	f.at(0);
	f.enqueue(heavy, 0);
	f.enqueue(light, 0);
	// 6 ms shared 1024:335.
	EXPECT_NEAR((double)sched_slice(f.cfs(), &heavy->se), 6e6 * 1024 / 1359, 3.0);
	EXPECT_NEAR((double)sched_slice(f.cfs(), &light->se), 6e6 * 335 / 1359, 3.0);
}

// Writes through the update handler, with the handler's row bounds.
struct SysctlRow {
	int min = 100000, max = 1000000000;
	struct ctl_table table = {};

	explicit SysctlRow(unsigned int *var)
	{
		table.procname = "sched_latency_ns";
		table.data = var;
		table.maxlen = sizeof(*var);
		table.mode = 0644;
		table.extra1 = &min;
		table.extra2 = &max;
	}

	int write(const char *text)
	{
		size_t len = strlen(text);
		loff_t pos = 0;

		return sched_proc_update_handler(&table, 1, (void *)text, &len, &pos);
	}
};

TEST(SchedProcUpdateHandler, RecomputesNrLatencyAndNormalizedValues)
{
	struct Case {
		const char *latency;
		unsigned int nr_latency;
	} cases[] = {
		{ "6000000", 8 },
		{ "6000001", 9 },
		{ "750000", 1 },
		{ "24000000", 32 },
	};
	FairRqs f;
	SysctlRow row(&sysctl_sched_latency);

	sysctl_sched_min_granularity = 750000;
	for (const Case &c : cases) {
		ASSERT_EQ(row.write(c.latency), 0) << c.latency;
		EXPECT_EQ(sched_nr_latency, c.nr_latency) << c.latency;
		// One CPU with logarithmic scaling: factor 1.
		EXPECT_EQ(normalized_sysctl_sched_latency, sysctl_sched_latency) << c.latency;
		EXPECT_EQ(normalized_sysctl_sched_min_granularity, 750000u) << c.latency;
	}
}

TEST(SchedProcUpdateHandler, RefusedWriteChangesNothing)
{
	FairRqs f;
	SysctlRow row(&sysctl_sched_latency);

	EXPECT_EQ(row.write("99999"), -EINVAL);
	EXPECT_EQ(sysctl_sched_latency, 6000000u);
	EXPECT_EQ(sched_nr_latency, 8u);
}

TEST(SchedProcUpdateHandler, NormalizesByTheCpuFactor)
{
	FairRqs f(4); // logarithmic: 1 + log2(4) = 3
	SysctlRow row(&sysctl_sched_latency);

	ASSERT_EQ(row.write("9000000"), 0);
	EXPECT_EQ(normalized_sysctl_sched_latency, 3000000u);
	EXPECT_EQ(normalized_sysctl_sched_min_granularity, 750000u / 3);
	EXPECT_EQ(normalized_sysctl_sched_wakeup_granularity, 1000000u / 3);
	// The next on-line event rescales from there.
	update_sysctl();
	EXPECT_EQ(sysctl_sched_latency, 9000000u);
}

TEST(TunableScaling, FactorFollowsModeAndCpuCount)
{
	const unsigned int log_factors[] = { 1, 2, 2, 3, 3, 3, 3, 4 };

	for (int n = 1; n <= 8; n++) {
		FairRqs f(n);

		sysctl_sched_tunable_scaling = SCHED_TUNABLESCALING_LOG;
		EXPECT_EQ(get_update_sysctl_factor(), log_factors[n - 1]) << n << " CPUs";
		sysctl_sched_tunable_scaling = SCHED_TUNABLESCALING_NONE;
		EXPECT_EQ(get_update_sysctl_factor(), 1u) << n << " CPUs";
		sysctl_sched_tunable_scaling = SCHED_TUNABLESCALING_LINEAR;
		EXPECT_EQ(get_update_sysctl_factor(), (unsigned int)n) << n << " CPUs";
	}
}

TEST(TunableScaling, SixteenCpusCountAsEight)
{
	FairRqs f(8);

	// Eight more CPUs on line than the fixture has run queues for: only
	// the count matters, and it stops at 8.
	for (int cpu = 8; cpu < 16; cpu++)
		cpumask_set_cpu(cpu, &__cpu_online_mask);
	sysctl_sched_tunable_scaling = SCHED_TUNABLESCALING_LINEAR;
	EXPECT_EQ(get_update_sysctl_factor(), 8u);
	update_sysctl();
	EXPECT_EQ(sysctl_sched_latency, 48000000u);
	EXPECT_EQ(sysctl_sched_min_granularity, 6000000u);
	EXPECT_EQ(sysctl_sched_wakeup_granularity, 8000000u);

	sysctl_sched_tunable_scaling = SCHED_TUNABLESCALING_LOG;
	update_sysctl();
	EXPECT_EQ(sysctl_sched_latency, 24000000u);
	EXPECT_EQ(sysctl_sched_min_granularity, 3000000u);
	EXPECT_EQ(sysctl_sched_wakeup_granularity, 4000000u);
	for (int cpu = 8; cpu < 16; cpu++)
		cpumask_clear_cpu(cpu, &__cpu_online_mask);
}

} // namespace
