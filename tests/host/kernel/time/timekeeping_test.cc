/* Clocksources, the timekeeper and NTP over fake counters: the frequency
 * set-up of the real counters' rates, the watchdog's skew and read-back
 * rules, accumulation in doubling chunks, the borrowed second, leap
 * seconds, the adjtime slew and the adjtimex bounds. */
#include <gtest/gtest.h>

#include "../../lib/klog_capture.h"

/* The C library has its own struct timex: the kernel's is the same block
 * under another name here (the functions have C linkage). */
#define timex ktimex

#include <tarel/clocksource.h>
#include <tarel/jiffies.h>
#include <tarel/timekeeper_internal.h>
#include <tarel/timekeeping.h>
#include <tarel/timex.h>

#include "../../../../kernel/time/tick-internal.h"

#include <climits>
#include <string>

void timekeeping_snapshot(struct timekeeper *out);
void timekeeping_advance_freq(void);
unsigned int timekeeping_chunks(u32 *out, unsigned int max);
void timekeeping_modify(void (*fn)(struct timekeeper *tk, void *arg), void *arg);
u64 ntp_tick_length_base(void);
int ntp_time_state(void);

namespace {

/* A counter the test moves by hand; each read adds step (a counter that
 * runs while it is read). */
struct FakeClock {
	struct clocksource cs {};
	u64 now = 0;
	u64 step = 0;

	static u64 read(struct clocksource *c)
	{
		FakeClock *f = container_of(c, FakeClock, cs);
		u64 v = f->now;

		f->now += f->step;
		return v;
	}

	FakeClock(const char *name, int rating, unsigned long flags, u64 mask = ~0ULL)
	{
		cs.read = read;
		cs.mask = mask;
		cs.name = name;
		cs.rating = rating;
		cs.flags = flags;
		INIT_LIST_HEAD(&cs.list);
		INIT_LIST_HEAD(&cs.wd_list);
	}
};

void start_time_keeping()
{
	static bool done;

	if (!done) {
		timekeeping_init();
		done = true;
	}
}

bool contains(const std::string &text, const std::string &what)
{
	return text.find(what) != std::string::npos;
}

TEST(ClocksourceFrequency, RatesOfTheMachinesCounters)
{
	struct Case {
		const char *what;
		u64 mask;
		u32 scale, freq;
		u32 mult, shift;
		u64 max_idle_ns;
	};
	/* The counters of the pinned machine at their rates. */
	const Case cases[] = {
		{"hpet", 0xffffffff, 1, 100000000, 2684354560U, 28, 19112604467ULL},
		{"acpi_pm", 0xffffff, 1, 3579545, 0, 0, 2085701024ULL},
	};
	for (const Case &c : cases) {
		struct clocksource cs {};

		cs.name = c.what;
		cs.mask = c.mask;
		klog::clear();
		__clocksource_update_freq_scale(&cs, c.scale, c.freq);
		if (c.mult) {
			EXPECT_EQ(cs.mult, c.mult) << c.what;
			EXPECT_EQ(cs.shift, c.shift) << c.what;
		}
		EXPECT_EQ(cs.max_idle_ns, c.max_idle_ns) << c.what;
		char line[160];
		snprintf(line, sizeof(line), "clocksource: %s: mask: 0x%llx max_cycles: 0x%llx, max_idle_ns: %llu ns",
			 c.what, (unsigned long long)c.mask, (unsigned long long)cs.max_cycles,
			 (unsigned long long)c.max_idle_ns);
		EXPECT_TRUE(contains(klog::text, line)) << klog::text;
	}
	/* The acpi_pm line of the boot: the whole 24-bit counter. */
	struct clocksource pm {};
	pm.name = "acpi_pm";
	pm.mask = 0xffffff;
	__clocksource_update_freq_scale(&pm, 1, 3579545);
	EXPECT_EQ(pm.max_cycles, 0xffffffULL);
}

TEST(ClocksourceFrequency, JiffiesAndRefinedJiffies)
{
	klog::clear();
	ASSERT_EQ(__clocksource_register_scale(&clocksource_jiffies, 1, 0), 0);
	EXPECT_TRUE(contains(klog::text, "clocksource: jiffies: mask: 0xffffffff max_cycles: 0xffffffff, "
					 "max_idle_ns: 7645041785100000 ns"))
		<< klog::text;

	/* The PIT's rate behind the tick. */
	klog::clear();
	ASSERT_EQ(register_refined_jiffies(1193182), 0);
	EXPECT_EQ(refined_jiffies.mult, 1024064000U);
	EXPECT_EQ(refined_jiffies.rating, 2);
	EXPECT_TRUE(contains(klog::text, "clocksource: refined-jiffies: mask: 0xffffffff max_cycles: 0xffffffff, "
					 "max_idle_ns: 7645519600211568 ns"))
		<< klog::text;
}

TEST(ClocksourceFrequency, MultShiftConvertsExactly)
{
	u32 mult, shift;

	/* 1 GHz to ns is the identity: mult is a power of two. */
	clocks_calc_mult_shift(&mult, &shift, 1000000000, 1000000000, 600);
	EXPECT_EQ((u64)mult, 1ULL << shift);
	EXPECT_EQ(clocks_calc_max_nsecs(mult, shift, 0, 0xffffffff, nullptr), 0xffffffffULL / 2);
}

/* The watchdog at 1 GHz and a watched counter at 1 GHz: nanoseconds are
 * cycles, so skews are exact. */
class Watchdog : public ::testing::Test {
protected:
	static FakeClock wd;
	static bool registered;

	void SetUp() override
	{
		start_time_keeping();
		if (!registered) {
			ASSERT_EQ(clocksource_register_hz(&wd.cs, 1000000000), 0);
			registered = true;
		}
		ASSERT_EQ(clocksource_watchdog_current(), &wd.cs);
		wd.step = 0;
	}

	/* A fresh watched counter, with its first sample taken. */
	void watch(FakeClock &cs)
	{
		ASSERT_EQ(clocksource_register_hz(&cs.cs, 1000000000), 0);
		clocksource_watchdog(nullptr);
		ASSERT_TRUE(cs.cs.flags & CLOCK_SOURCE_WATCHDOG);
	}
};
FakeClock Watchdog::wd("fake-wd", 400, CLOCK_SOURCE_IS_CONTINUOUS);
bool Watchdog::registered;

TEST_F(Watchdog, SkewOfASixteenthSecondIsTolerated)
{
	struct Case {
		const char *name;
		u64 skew;
		bool unstable;
	};
	static FakeClock clocks[] = {
		{"skew-exact", 100, CLOCK_SOURCE_MUST_VERIFY | CLOCK_SOURCE_IS_CONTINUOUS},
		{"skew-over", 100, CLOCK_SOURCE_MUST_VERIFY | CLOCK_SOURCE_IS_CONTINUOUS},
	};
	const Case cases[] = {{"skew-exact", 62500000, false}, {"skew-over", 62500001, true}};

	for (int i = 0; i < 2; i++) {
		watch(clocks[i]);
		klog::clear();
		wd.now += 500000000;
		clocks[i].now += 500000000 + cases[i].skew;
		clocksource_watchdog(nullptr);
		EXPECT_EQ(!!(clocks[i].cs.flags & CLOCK_SOURCE_UNSTABLE), cases[i].unstable) << cases[i].name;
		EXPECT_EQ(contains(klog::text, std::string("Marking clocksource '") + cases[i].name +
							 "' as unstable because the skew is too large:"),
			  cases[i].unstable)
			<< klog::text;
		if (!cases[i].unstable)
			/* A good comparison makes a continuous counter fit for
			 * high resolution. */
			EXPECT_TRUE(clocks[i].cs.flags & CLOCK_SOURCE_VALID_FOR_HRES);
	}
}

TEST_F(Watchdog, SlowReadBacksAreRetriedThenMarkUnstable)
{
	static FakeClock slow("readback-slow", 100, CLOCK_SOURCE_MUST_VERIFY | CLOCK_SOURCE_IS_CONTINUOUS);

	watch(slow);
	klog::clear();
	/* Each watchdog read is 150 µs after the one before. */
	wd.step = 150000;
	clocksource_watchdog(nullptr);
	wd.step = 0;
	EXPECT_TRUE(slow.cs.flags & CLOCK_SOURCE_UNSTABLE);
	EXPECT_TRUE(contains(klog::text, "fake-wd read-back delay of 150000ns, attempt 4, marking unstable"))
		<< klog::text;
}

/* Slow only for the first reads: succeeds at the third attempt. */
u64 read_slow_twice(struct clocksource *c);
FakeClock *slow_twice_wd;
int slow_twice_reads;

u64 read_slow_twice(struct clocksource *c)
{
	/* Reads 1-4 are the first two attempts (two watchdog reads each). */
	u64 v = slow_twice_wd->now;

	slow_twice_wd->now += ++slow_twice_reads <= 4 ? 150000 : 10;
	return v;
}

TEST_F(Watchdog, SuccessAfterTwoRetriesIsLogged)
{
	static FakeClock cs("readback-retried", 100, CLOCK_SOURCE_MUST_VERIFY | CLOCK_SOURCE_IS_CONTINUOUS);

	watch(cs);
	klog::clear();
	slow_twice_wd = &wd;
	slow_twice_reads = 0;
	wd.cs.read = read_slow_twice;
	clocksource_watchdog(nullptr);
	wd.cs.read = FakeClock::read;
	EXPECT_FALSE(cs.cs.flags & CLOCK_SOURCE_UNSTABLE);
	EXPECT_TRUE(contains(klog::text, "fake-wd retried 2 times before success")) << klog::text;
}

TEST(Clocksource, BackwardsCounterReadsAsNoTime)
{
	EXPECT_EQ(clocksource_delta(100, 200, ~0ULL), 0ULL);
	EXPECT_EQ(clocksource_delta(0x10, 0xfffffff0, 0xffffffff), 0x20ULL);
	EXPECT_EQ(clocksource_delta(0x10, 0x70000000, 0xffffffff), 0ULL);
}

TEST(Clocksource, UnameRules)
{
	char dst[CS_NAME_LEN];
	std::string long_name(32, 'x');

	EXPECT_EQ(sysfs_get_uname("tsc\n", dst, 4), 4);
	EXPECT_STREQ(dst, "tsc");
	EXPECT_EQ(sysfs_get_uname(long_name.c_str(), dst, 32), -EINVAL);
	EXPECT_EQ(sysfs_get_uname("", dst, 0), -EINVAL);
}

/* The timekeeper on a 1 GHz counter: cycles are nanoseconds. */
class Timekeeper : public ::testing::Test {
protected:
	static FakeClock clock;
	static bool installed;

	void SetUp() override
	{
		start_time_keeping();
		if (!installed) {
			__clocksource_update_freq_scale(&clock.cs, 1, 1000000000);
			clock.now = 1000;
			ASSERT_EQ(timekeeping_notify(&clock.cs), 0);
			installed = true;
		}
		/* NTP at its nominal tick. */
		struct timex tx {};
		struct timespec64 ts {};
		s32 tai = 0;
		tx.modes = ADJ_STATUS | ADJ_FREQUENCY | ADJ_TICK | ADJ_MAXERROR;
		tx.status = 0;
		tx.tick = 10000;
		tx.maxerror = 0;
		__do_adjtimex(&tx, &ts, &tai);
		ASSERT_EQ(ntp_tick_length(), ntp_tick_length_base());
		/* Everything due accumulated. */
		update_wall_time();
		timekeeping_chunks(nullptr, 0);
	}
};
FakeClock Timekeeper::clock("fake-tk", 500, CLOCK_SOURCE_IS_CONTINUOUS | CLOCK_SOURCE_VALID_FOR_HRES);
bool Timekeeper::installed;

TEST_F(Timekeeper, BackwardsCounterStandsStill)
{
	ktime_t before = ktime_get();

	clock.now -= 100;
	EXPECT_EQ(ktime_get(), before);
	clock.now += 100;
}

TEST_F(Timekeeper, StoppedTickAccumulatesInDoublingChunks)
{
	u32 chunks[32];
	ktime_t before = ktime_get(), raw_before = ktime_get_raw();

	/* 10 s: 2500 intervals of 4 ms. */
	clock.now += 10ULL * 1000000000;
	update_wall_time();
	unsigned int n = timekeeping_chunks(chunks, 32);
	const u32 want[] = {512, 512, 512, 512, 256, 128, 64, 4};
	ASSERT_EQ(n, sizeof(want) / sizeof(want[0]));
	for (unsigned int i = 0; i < n; i++)
		EXPECT_EQ(chunks[i], want[i]) << i;
	EXPECT_EQ(ktime_get() - before, 10LL * 1000000000);
	EXPECT_EQ(ktime_get_raw() - raw_before, 10LL * 1000000000);
}

TEST_F(Timekeeper, ReadersAgreeAfterAnAdvance)
{
	clock.now += 123456789;
	update_wall_time();
	ktime_t mono = ktime_get();
	EXPECT_EQ((ktime_t)ktime_get_mono_fast_ns(), mono);
	EXPECT_EQ(ktime_get_real(), mono + ktime_get_with_offset(TK_OFFS_REAL) - mono);
	struct timespec64 ts;
	ktime_get_ts64(&ts);
	EXPECT_EQ(timespec64_to_ktime(ts), mono);
}

void borrow_setup(struct timekeeper *tk, void *arg)
{
	tk->tkr_mono.xtime_nsec = 0;
	/* Behind NTP: the multiplier goes one unit up. */
	tk->ntp_error = 1LL << 40;
}

TEST_F(Timekeeper, NegativeRemainderBorrowsASecondOnce)
{
	struct timekeeper before, after;
	struct timex tx {};
	struct timespec64 ts {};
	s32 tai = 0;

	timekeeping_modify(borrow_setup, nullptr);
	timekeeping_snapshot(&before);
	clock.now += 1000;
	timekeeping_advance_freq();
	timekeeping_snapshot(&after);
	EXPECT_EQ(after.tkr_mono.mult, before.tkr_mono.mult + 1);
	EXPECT_EQ(after.xtime_sec, before.xtime_sec - 1);
	EXPECT_EQ(after.skip_second_overflow, 1U);

	/* The carry back into that second skips second_overflow (which
	 * would grow maxerror by 500). */
	tx.modes = ADJ_MAXERROR;
	tx.maxerror = 0;
	__do_adjtimex(&tx, &ts, &tai);
	clock.now += 500000000;
	update_wall_time();
	timekeeping_snapshot(&after);
	EXPECT_EQ(after.skip_second_overflow, 0U);
	tx.modes = 0;
	__do_adjtimex(&tx, &ts, &tai);
	EXPECT_EQ(tx.maxerror, 0);

	clock.now += 1000000000;
	update_wall_time();
	tx.modes = 0;
	__do_adjtimex(&tx, &ts, &tai);
	EXPECT_EQ(tx.maxerror, 500);
}

void move_to_before_midnight(struct timekeeper *tk, void *arg)
{
	/* Wall clock to 2 s before the end of the day, monotonic unchanged. */
	s64 d = 86400 * 2 - 2 - (s64)tk->xtime_sec;

	tk->xtime_sec += d;
	tk->tkr_mono.xtime_nsec = 0;
	tk->wall_to_monotonic.tv_sec -= d;
	tk->offs_real += d * 1000000000LL;
	tk->offs_tai += d * 1000000000LL;
}

TEST_F(Timekeeper, InsertedLeapSecondStepsBack)
{
	struct timex tx {};
	struct timespec64 ts {};
	s32 tai = 0;
	unsigned int cwsseq = ~0U;
	ktime_t offs_real, offs_boot, offs_tai;

	timekeeping_modify(move_to_before_midnight, nullptr);
	tx.modes = ADJ_STATUS;
	tx.status = STA_INS;
	__do_adjtimex(&tx, &ts, &tai);

	/* The next second arms the insertion at midnight. */
	clock.now += 1000000000;
	update_wall_time();
	ASSERT_EQ(ntp_time_state(), TIME_INS);
	ktime_get_update_offsets_now(&cwsseq, &offs_real, &offs_boot, &offs_tai);
	ktime_t real_before = offs_real;

	/* Monotonic time reaches the leap: timers see the offset 1 s less
	 * before the tick applies it. */
	clock.now += 1000000000;
	cwsseq = ~0U;
	ktime_get_update_offsets_now(&cwsseq, &offs_real, &offs_boot, &offs_tai);
	EXPECT_EQ(offs_real, real_before - 1000000000);

	klog::clear();
	update_wall_time();
	EXPECT_TRUE(contains(klog::text, "Clock: inserting leap second 23:59:60 UTC")) << klog::text;
	EXPECT_EQ(ktime_get_real_seconds(), 86400 * 2 - 1);
	EXPECT_EQ(ntp_time_state(), TIME_OOP);
}

TEST(Ntp, AdjtimeSlewsFiveHundredMicrosecondsASecond)
{
	struct timex tx {};
	struct timespec64 ts {};
	s32 tai = 0;

	ntp_clear();
	tx.modes = ADJ_ADJTIME;
	tx.offset = 1200;
	__do_adjtimex(&tx, &ts, &tai);

	const s64 per_second_ns[] = {500000, 500000, 200000};
	for (s64 ns : per_second_ns) {
		second_overflow(10);
		/* The slew is spread over 250 ticks. */
		EXPECT_EQ((s64)(ntp_tick_length() - ntp_tick_length_base()), (ns / 250) << 32);
	}
	second_overflow(11);
	EXPECT_EQ(ntp_tick_length(), ntp_tick_length_base());
}

TEST(Ntp, AdjtimexBounds)
{
	struct Case {
		const char *what;
		unsigned int modes;
		long value;
		long want;
		long (*read)(const struct timex &);
	};
	auto constant = [](const struct timex &t) { return t.constant; };
	auto maxerror = [](const struct timex &t) { return t.maxerror; };
	auto esterror = [](const struct timex &t) { return t.esterror; };
	auto taiv = [](const struct timex &t) { return (long)t.tai; };
	auto freq = [](const struct timex &t) { return t.freq; };
	const Case cases[] = {
		{"microsecond time constant 8", ADJ_TIMECONST | ADJ_MICRO, 8, 10, constant},
		{"nanosecond time constant 8", ADJ_TIMECONST | ADJ_NANO, 8, 8, constant},
		{"time constant LONG_MAX", ADJ_TIMECONST | ADJ_MICRO, LONG_MAX, 10, constant},
		{"time constant LONG_MIN", ADJ_TIMECONST | ADJ_MICRO, LONG_MIN, 0, constant},
		{"maxerror LONG_MAX", ADJ_MAXERROR, LONG_MAX, 16000000, maxerror},
		{"maxerror negative", ADJ_MAXERROR, -5, 0, maxerror},
		{"esterror is a plain copy", ADJ_ESTERROR, LONG_MAX, LONG_MAX, esterror},
		{"tai 100000", ADJ_TAI, 100000, 100000, taiv},
		{"tai 100001 ignored", ADJ_TAI, 100001, 100000, taiv},
		{"tai -1 ignored", ADJ_TAI, -1, 100000, taiv},
		{"frequency 10,000,000", ADJ_FREQUENCY, 10000000, 10000000, freq},
		{"frequency LONG_MAX clamped", ADJ_FREQUENCY, LONG_MAX, 32768000, freq},
		{"frequency LONG_MIN clamped", ADJ_FREQUENCY, LONG_MIN, -32768000, freq},
	};
	s32 tai = 0;

	for (const Case &c : cases) {
		struct timex tx {};
		struct timespec64 ts {};

		tx.modes = c.modes;
		if (c.modes & ADJ_MAXERROR)
			tx.maxerror = c.value;
		else if (c.modes & ADJ_ESTERROR)
			tx.esterror = c.value;
		else if (c.modes & ADJ_FREQUENCY)
			tx.freq = c.value;
		else
			tx.constant = c.value;
		__do_adjtimex(&tx, &ts, &tai);
		EXPECT_EQ(c.read(tx), c.want) << c.what;
	}

	/* The clamped maximum keeps growing cleanly (UBSan watches). */
	struct timex tx {};
	struct timespec64 ts {};
	tx.modes = ADJ_MAXERROR;
	tx.maxerror = LONG_MAX;
	__do_adjtimex(&tx, &ts, &tai);
	second_overflow(12);
	tx.modes = 0;
	__do_adjtimex(&tx, &ts, &tai);
	EXPECT_EQ(tx.maxerror, 16000000);
	EXPECT_TRUE(tx.status & STA_UNSYNC);

	tx = {};
	tx.modes = ADJ_FREQUENCY;
	__do_adjtimex(&tx, &ts, &tai);
	ntp_clear();
}

} // namespace
