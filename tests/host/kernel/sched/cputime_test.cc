// CPU-time accounting: where each tick is charged (task, usage field,
// steal), and cputime_adjust's split of the precise run time, which
// follows the sampled ratio without either part ever going backwards.
#include "fair_fixture.h"

#include <random>

#include <asm/paravirt.h>
#include <asm/preempt.h>
#include <tarel/kernel_stat.h>
#include <tarel/sched/cputime.h>

extern "C" {
// The entry points the paravirtual tables name (the time operations are
// what this test uses).
void native_iret(void) {}
void native_usergs_sysret64(void) {}
void native_load_gs_index(unsigned int) {}
}

namespace {

struct Split {
	u64 utime, stime;
	bool operator==(const Split &o) const { return utime == o.utime && stime == o.stime; }
};

std::ostream &operator<<(std::ostream &os, const Split &s)
{
	return os << "{u " << s.utime << ", s " << s.stime << "}";
}

Split adjust(struct prev_cputime *prev, u64 utime, u64 stime, u64 rtime)
{
	struct task_cputime curr = { .utime = utime, .stime = stime, .sum_exec_runtime = rtime };
	Split out{};

	cputime_adjust(&curr, prev, &out.utime, &out.stime);
	return out;
}

TEST(CputimeAdjust, SplitsInTheSampledRatioWithoutGoingBack)
{
	struct Case {
		const char *what;
		Split prev;
		u64 utime, stime, rtime;
		Split want;
	} cases[] = {
		{ "no system ticks: all user", { 0, 0 }, 100, 0, 1000, { 1000, 0 } },
		{ "no user ticks: all system", { 0, 0 }, 0, 100, 1000, { 0, 1000 } },
		{ "no ticks at all: all user", { 0, 0 }, 0, 0, 1000, { 1000, 0 } },
		{ "sampled ratio 3:1", { 0, 0 }, 300, 100, 1000, { 750, 250 } },
		{ "run time equal to the last sum", { 600, 400 }, 1, 1, 1000, { 600, 400 } },
		{ "run time went back", { 600, 400 }, 1, 1, 900, { 600, 400 } },
		{ "user part would shrink", { 700, 100 }, 100, 300, 1000, { 700, 300 } },
		{ "system part would shrink", { 100, 500 }, 300, 100, 1000, { 500, 500 } },
		{ "system stays, user takes the growth", { 100, 500 }, 1, 0, 1000, { 500, 500 } },
	};
	for (const Case &c : cases) {
		struct prev_cputime prev;

		prev_cputime_init(&prev);
		prev.utime = c.prev.utime;
		prev.stime = c.prev.stime;
		EXPECT_EQ(adjust(&prev, c.utime, c.stime, c.rtime), c.want) << c.what;
		EXPECT_EQ(prev.utime, c.want.utime) << c.what;
		EXPECT_EQ(prev.stime, c.want.stime) << c.what;
	}
}

// Random growing samples: each report sums to the run time when it grew,
// and neither part ever decreases.
TEST(CputimeAdjust, ReportsAreMonotonicUnderRandomSamples)
{
	std::mt19937_64 rng(7);
	struct prev_cputime prev;
	u64 utime = 0, stime = 0, rtime = 0;
	Split last{};

	prev_cputime_init(&prev);
	for (int i = 0; i < 20000; i++) {
		switch (rng() % 4) {
		case 0:
			utime += rng() % 4000000;
			break;
		case 1:
			stime += rng() % 4000000;
			break;
		default:
			break;
		}
		u64 before = rtime;
		// Mostly forwards, sometimes a reading that lags behind.
		rtime = (rng() % 8) ? rtime + rng() % 5000000 : rtime - std::min<u64>(rtime, rng() % 1000);
		Split s = adjust(&prev, utime, stime, rtime);

		ASSERT_GE(s.utime, last.utime) << "step " << i;
		ASSERT_GE(s.stime, last.stime) << "step " << i;
		if (rtime > last.utime + last.stime)
			ASSERT_EQ(s.utime + s.stime, rtime) << "step " << i;
		else
			ASSERT_EQ(s, last) << "step " << i;
		last = s;
		if (rtime < before)
			rtime = before;
	}
}

// Values past 32 bits are scaled by halving until they fit: the result
// stays within that rounding of the exact 128-bit quotient, which grows
// with the values (the total loses a bit with each halving).
TEST(CputimeAdjust, LargeValuesScaleWithoutOverflow)
{
	std::mt19937_64 rng(11);
	struct Range {
		u64 limit;
		int precision_bits;
	} ranges[] = { { 1ULL << 33, 24 }, { 1ULL << 40, 20 }, { 1ULL << 50, 11 } };

	for (const Range &range : ranges) {
		for (int i = 0; i < 5000; i++) {
			u64 stime = 1 + rng() % range.limit, utime = 1 + rng() % range.limit;
			u64 rtime = rng() % (range.limit * 2) + 1;
			struct prev_cputime prev;

			prev_cputime_init(&prev);
			Split s = adjust(&prev, utime, stime, rtime);
			unsigned __int128 exact = (unsigned __int128)stime * rtime / (stime + utime);
			u64 tolerance = (u64)(exact >> range.precision_bits) + 2;
			u64 got = s.stime;
			u64 diff = got > exact ? got - (u64)exact : (u64)exact - got;

			ASSERT_LE(diff, tolerance) << "stime " << stime << " utime " << utime
						   << " rtime " << rtime;
			ASSERT_EQ(s.utime + s.stime, rtime);
		}
	}

	struct Case {
		const char *what;
		u64 utime, stime, rtime;
		Split want;
	} cases[] = {
		{ "a product past 64 bits", 1ULL << 40, 1ULL << 40, 1ULL << 40,
		  { 1ULL << 39, 1ULL << 39 } },
		// The halvings would take the total to 0: divided exactly instead.
		{ "run time 2^23 times the sampled total", 1, 1ULL << 40, 1ULL << 63,
		  { 8388608, (1ULL << 63) - 8388608 } },
	};
	for (const Case &c : cases) {
		struct prev_cputime prev;

		prev_cputime_init(&prev);
		EXPECT_EQ(adjust(&prev, c.utime, c.stime, c.rtime), c.want) << c.what;
	}
}

u64 fake_steal;

unsigned long long fake_steal_clock(int cpu)
{
	return fake_steal;
}

class TickAccounting : public ::testing::Test {
protected:
	FairRqs rqs{ 1 };
	struct task_struct *task = nullptr;
	unsigned long long (*saved_steal_clock)(int) = pv_time_ops.steal_clock;

	void SetUp() override
	{
		task = rqs.task();
		memset(kcpustat_this_cpu, 0, sizeof(struct kernel_cpustat));
	}
	void TearDown() override
	{
		pv_time_ops.steal_clock = saved_steal_clock;
		static_branch_disable(&paravirt_steal_enabled);
	}

	static std::vector<u64> usage()
	{
		return std::vector<u64>(kcpustat_this_cpu->cpustat, kcpustat_this_cpu->cpustat + NR_STATS);
	}
};

TEST_F(TickAccounting, EachTickLandsInOneField)
{
	constexpr u64 kTick = 4000000;
	struct Case {
		const char *what;
		bool idle_task;
		int nice;
		bool user_tick;
		int hardirq_levels;
		bool serving_softirq;
		bool vcpu;
		int nr_iowait;
		enum cpu_usage_stat index;
		u64 utime, stime;
	} cases[] = {
		{ "user tick", false, 0, true, 1, false, false, 0, CPUTIME_USER, kTick, 0 },
		{ "user tick at nice 5", false, 5, true, 1, false, false, 0, CPUTIME_NICE, kTick, 0 },
		{ "kernel tick", false, 0, false, 1, false, false, 0, CPUTIME_SYSTEM, 0, kTick },
		{ "kernel tick serving a soft interrupt", false, 0, false, 1, true, false, 0,
		  CPUTIME_SOFTIRQ, 0, kTick },
		{ "kernel tick in a nested interrupt", false, 0, false, 2, false, false, 0,
		  CPUTIME_IRQ, 0, kTick },
		{ "idle task", true, 0, false, 1, false, false, 0, CPUTIME_IDLE, 0, 0 },
		{ "idle task with an I/O waiter", true, 0, false, 1, false, false, 1, CPUTIME_IOWAIT,
		  0, 0 },
		{ "idle task in a nested interrupt", true, 0, false, 2, false, false, 0, CPUTIME_IRQ,
		  0, kTick },
		{ "virtual processor", false, 0, false, 1, false, true, 0, CPUTIME_USER, kTick, 0 },
	};
	for (const Case &c : cases) {
		struct task_struct *p = c.idle_task ? rqs.idle(0) : task;
		unsigned int saved_flags = current->flags;

		SetUp();
		p->utime = p->stime = p->gtime = 0;
		p->static_prio = 120 + c.nice;
		p->flags = c.vcpu ? PF_VCPU : 0;
		if (c.serving_softirq)
			current->flags |= PF_SERVING_SOFTIRQ;
		atomic_set(&this_rq()->nr_iowait, c.nr_iowait);
		__preempt_count_add(c.hardirq_levels * (int)HARDIRQ_OFFSET);

		account_process_tick(p, c.user_tick);

		__preempt_count_sub(c.hardirq_levels * (int)HARDIRQ_OFFSET);
		current->flags = saved_flags;
		atomic_set(&this_rq()->nr_iowait, 0);

		std::vector<u64> want(NR_STATS, 0);
		want[c.index] = kTick;
		if (c.vcpu)
			want[CPUTIME_GUEST] = kTick;
		EXPECT_EQ(usage(), want) << c.what;
		EXPECT_EQ(p->utime, c.utime) << c.what;
		EXPECT_EQ(p->stime, c.stime) << c.what;
		EXPECT_EQ(p->gtime, c.vcpu ? kTick : 0) << c.what;
		p->static_prio = 120;
		p->flags = 0;
	}
}

TEST_F(TickAccounting, StolenTimeIsTakenFirst)
{
	pv_time_ops.steal_clock = fake_steal_clock;
	static_branch_enable(&paravirt_steal_enabled);
	fake_steal = this_rq()->prev_steal_time;

	// A quarter of the tick stolen: the rest is the task's.
	fake_steal += 1000000;
	__preempt_count_add((int)HARDIRQ_OFFSET);
	account_process_tick(task, 1);
	EXPECT_EQ(usage()[CPUTIME_STEAL], 1000000u);
	EXPECT_EQ(usage()[CPUTIME_USER], 3000000u);

	// A whole tick stolen (and more): steal only.
	fake_steal += 5000000;
	account_process_tick(task, 1);
	__preempt_count_sub((int)HARDIRQ_OFFSET);
	EXPECT_EQ(usage()[CPUTIME_STEAL], 6000000u);
	EXPECT_EQ(usage()[CPUTIME_USER], 3000000u);
	EXPECT_EQ(task->utime, 3000000u);

	// Skipped idle ticks less the steal since.
	fake_steal += 2000000;
	account_idle_ticks(3);
	EXPECT_EQ(usage()[CPUTIME_IDLE], 10000000u);
	EXPECT_EQ(usage()[CPUTIME_STEAL], 8000000u);
}

TEST_F(TickAccounting, SkippedIdleTicksWithoutSteal)
{
	account_idle_ticks(5);
	atomic_set(&this_rq()->nr_iowait, 2);
	account_idle_ticks(1);
	atomic_set(&this_rq()->nr_iowait, 0);
	EXPECT_EQ(usage()[CPUTIME_IDLE], 20000000u);
	EXPECT_EQ(usage()[CPUTIME_IOWAIT], 4000000u);
}

} // namespace
