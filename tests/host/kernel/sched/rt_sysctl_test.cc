// The settings of the real-time budget and the round-robin slice as a
// writer meets them: what each write is refused with, that a refused
// write leaves both values as they were and applies nothing, that an
// accepted one reaches every processor, and that concurrent writers never
// see each other's half-done writes.  The text conversion is a small
// stand-in for proc_dointvec; the rest of the scheduler is a fake that
// records what the handler applied, and whose deadline check refuses a
// limit below the bandwidth a fake root domain has admitted.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include <tarel/errno.h>
#include <tarel/sysctl.h>

#include "../../../../kernel/sched/sched.h"
#include "support/host_smp.h"

namespace {

// What the fake scheduler saw.
struct Applied {
	int constraints;  // sched_rt_global_constraints calls
	int rt_global;	  // sched_rt_do_global calls
	int dl_global;	  // sched_dl_do_global calls
	u64 rt_runtime;	  // the global runtime each saw, in ns
	u64 rt_period;
	bool invalid_seen; // an apply step ran on values that fail validation
};

Applied applied;
// The fake root domain: processors and admitted deadline bandwidth.
u64 admitted_bw;
int domain_cpus = 1;

bool globals_valid()
{
	return sysctl_sched_rt_period != 0 &&
	       (sysctl_sched_rt_runtime == -1 ||
		(unsigned int)sysctl_sched_rt_runtime <= sysctl_sched_rt_period);
}

void note_apply(int *count)
{
	(*count)++;
	applied.rt_runtime = global_rt_runtime();
	applied.rt_period = global_rt_period();
	if (!globals_valid())
		applied.invalid_seen = true;
}

} // namespace

extern "C" {
unsigned int sysctl_sched_rt_period = 1000000;
int sysctl_sched_rt_runtime = 950000;
int sysctl_sched_rr_timeslice = 100;
int sched_rr_timeslice = RR_TIMESLICE;

void sched_rt_global_constraints(void)
{
	note_apply(&applied.constraints);
}

void sched_rt_do_global(void)
{
	note_apply(&applied.rt_global);
}

void sched_dl_do_global(void)
{
	note_apply(&applied.dl_global);
}

int sched_dl_global_validate(void)
{
	u64 new_bw = to_ratio(global_rt_period(), global_rt_runtime());

	return new_bw * (u64)domain_cpus < admitted_bw ? -EBUSY : 0;
}

// One int as decimal text: a write stores the number (anything else is
// -EINVAL and stores nothing), a read produces it and a newline.
int proc_dointvec(struct ctl_table *table, int write, void __user *buffer, size_t *lenp,
		  loff_t *ppos)
{
	int *value = (int *)table->data;
	char text[32];

	if (write) {
		size_t n = *lenp < sizeof(text) - 1 ? *lenp : sizeof(text) - 1;
		char *end;
		long v;

		memcpy(text, (const void *)buffer, n);
		text[n] = 0;
		v = strtol(text, &end, 10);
		if (end == text || (*end && *end != '\n') || v < INT32_MIN || v > INT32_MAX)
			return -EINVAL;
		*value = (int)v;
	} else {
		int n = snprintf(text, sizeof(text), "%d\n", *value);

		if ((size_t)n > *lenp)
			n = (int)*lenp;
		memcpy((void *)buffer, text, (size_t)n);
		*lenp = (size_t)n;
	}
	*ppos += (loff_t)*lenp;
	return 0;
}
}

namespace {

struct ctl_table period_row = { "sched_rt_period_us", &sysctl_sched_rt_period, sizeof(int), 0644,
				nullptr, sched_rt_handler };
struct ctl_table runtime_row = { "sched_rt_runtime_us", &sysctl_sched_rt_runtime, sizeof(int), 0644,
				 nullptr, sched_rt_handler };
struct ctl_table slice_row = { "sched_rr_timeslice_ms", &sysctl_sched_rr_timeslice, sizeof(int),
			       0644, nullptr, sched_rr_handler };

int write_row(struct ctl_table *row, const char *text)
{
	std::string copy(text);
	size_t len = copy.size();
	loff_t pos = 0;

	return row->proc_handler(row, 1, (void __user *)copy.data(), &len, &pos);
}

std::string read_row(struct ctl_table *row)
{
	char buf[32] = {};
	size_t len = sizeof(buf) - 1;
	loff_t pos = 0;

	EXPECT_EQ(row->proc_handler(row, 0, (void __user *)buf, &len, &pos), 0);
	return std::string(buf, len);
}

void reset_settings()
{
	sysctl_sched_rt_period = 1000000;
	sysctl_sched_rt_runtime = 950000;
	sysctl_sched_rr_timeslice = 100;
	sched_rr_timeslice = RR_TIMESLICE;
	applied = Applied{};
	admitted_bw = 0;
	domain_cpus = 1;
}

struct BudgetCase {
	const char *what;
	struct ctl_table *row;
	const char *text;
	u64 admitted; // deadline bandwidth admitted on one processor
	int want;
	unsigned int want_period;
	int want_runtime;
};

TEST(SchedRtHandler, WritesCheckedThenApplied)
{
	const u64 three_of_ten = 3 * 314572; // three 3 ms / 10 ms servers

	const BudgetCase cases[] = {
		{ "period 0", &period_row, "0", 0, -EINVAL, 1000000, 950000 },
		{ "period below the runtime", &period_row, "900000", 0, -EINVAL, 1000000, 950000 },
		{ "runtime above the period", &runtime_row, "1000001", 0, -EINVAL, 1000000, 950000 },
		{ "runtime -2", &runtime_row, "-2", 0, -EINVAL, 1000000, 950000 },
		{ "runtime most negative", &runtime_row, "-2147483648", 0, -EINVAL, 1000000, 950000 },
		{ "not a number", &runtime_row, "lots", 0, -EINVAL, 1000000, 950000 },
		{ "limit below what is admitted", &runtime_row, "800000", three_of_ten, -EBUSY,
		  1000000, 950000 },
		{ "longer period lowering the limit", &period_row, "2000000", three_of_ten, -EBUSY,
		  1000000, 950000 },
		{ "limit still above what is admitted", &runtime_row, "900000", three_of_ten, 0,
		  1000000, 900000 },
		{ "runtime -1: unlimited", &runtime_row, "-1", three_of_ten, 0, 1000000, -1 },
		{ "runtime equal to the period", &runtime_row, "1000000", 0, 0, 1000000, 1000000 },
		{ "runtime 0", &runtime_row, "0", 0, 0, 1000000, 0 },
		{ "runtime 0 with servers admitted", &runtime_row, "0", three_of_ten, -EBUSY, 1000000,
		  950000 },
		{ "longer period", &period_row, "2000000", 0, 0, 2000000, 950000 },
	};

	for (const BudgetCase &c : cases) {
		SCOPED_TRACE(c.what);
		reset_settings();
		admitted_bw = c.admitted;
		EXPECT_EQ(write_row(c.row, c.text), c.want);
		EXPECT_EQ(sysctl_sched_rt_period, c.want_period);
		EXPECT_EQ(sysctl_sched_rt_runtime, c.want_runtime);
		if (c.want) {
			EXPECT_EQ(applied.constraints + applied.rt_global + applied.dl_global, 0)
				<< "a refused write applied something";
			continue;
		}
		// Every processor's budget, then the global one, then the
		// deadline limit, each on the new values.
		EXPECT_EQ(applied.constraints, 1);
		EXPECT_EQ(applied.rt_global, 1);
		EXPECT_EQ(applied.dl_global, 1);
		EXPECT_EQ(applied.rt_period, (u64)c.want_period * 1000);
		EXPECT_EQ(applied.rt_runtime,
			  c.want_runtime < 0 ? RUNTIME_INF : (u64)c.want_runtime * 1000);
	}
}

TEST(SchedRtHandler, ReadsApplyNothing)
{
	reset_settings();
	EXPECT_EQ(read_row(&period_row), "1000000\n");
	EXPECT_EQ(read_row(&runtime_row), "950000\n");
	EXPECT_EQ(applied.constraints + applied.rt_global + applied.dl_global, 0);
}

// One writer keeps trying a runtime that must be refused while another
// keeps changing the period: neither may see the other's value half-way,
// so every refusal and every acceptance is the writer's own, and the
// refused writer never restores over the accepted one.
TEST(SchedRtHandler, ConcurrentWritersDoNotMix)
{
	constexpr int kWrites = 20000;
	std::atomic<int> wrong_verdicts{ 0 }, ready{ 0 };
	auto start_together = [&] {
		ready++;
		while (ready.load() < 2)
			std::this_thread::yield();
	};

	reset_settings();
	std::thread refused([&] {
		tarel_host_become_cpu(1, nullptr);
		start_together();
		for (int i = 0; i < kWrites; i++)
			if (write_row(&runtime_row, "-2") != -EINVAL)
				wrong_verdicts++;
	});
	std::thread accepted([&] {
		tarel_host_become_cpu(2, nullptr);
		start_together();
		for (int i = 0; i < kWrites; i++)
			if (write_row(&period_row, i % 2 ? "1000000" : "2000000") != 0)
				wrong_verdicts++;
	});
	refused.join();
	accepted.join();

	EXPECT_EQ(wrong_verdicts, 0);
	EXPECT_FALSE(applied.invalid_seen);
	EXPECT_EQ(sysctl_sched_rt_runtime, 950000);
	EXPECT_EQ(sysctl_sched_rt_period, 1000000U);
	EXPECT_EQ(applied.rt_global, kWrites);
}

struct SliceCase {
	const char *text;
	int want_ticks;
	const char *reads;
};

// The slice follows each write in ticks of 4 ms, rounded up; 0 or less
// puts back 100 ms.  The setting reads back as written.
TEST(SchedRrHandler, SliceInTicks)
{
	const SliceCase cases[] = {
		{ "0", 25, "0\n" },   { "-5", 25, "-5\n" },	{ "1", 1, "1\n" },
		{ "10", 3, "10\n" },  { "100", 25, "100\n" }, { "1000", 250, "1000\n" },
	};

	reset_settings();
	for (const SliceCase &c : cases) {
		SCOPED_TRACE(c.text);
		sched_rr_timeslice = 7;
		EXPECT_EQ(write_row(&slice_row, c.text), 0);
		EXPECT_EQ(sched_rr_timeslice, c.want_ticks);
		EXPECT_EQ(read_row(&slice_row), c.reads);
	}
	// A refused text changes neither.
	EXPECT_EQ(write_row(&slice_row, "ten"), -EINVAL);
	EXPECT_EQ(sysctl_sched_rr_timeslice, 1000);
	EXPECT_EQ(sched_rr_timeslice, 250);
}

} // namespace
