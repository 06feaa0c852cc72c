/* The TSC's rate and conversions on a simulated machine: a virtual clock
 * that every TSC read and port access advances, a PIT whose channel 2
 * counts from what was programmed, and an HPET counter at 100 MHz.  The
 * cases: the CPUID crystal table, the PIT against the HPET, the quick PIT
 * calibration and its early give-up, the continuity of the scheduler
 * clock at a rate change, the refinement's 1 % rule, the boot CPU's adjust
 * register, and the warp test on two threads. */
#include <gtest/gtest.h>

#include "../../../lib/klog_capture.h"
#include "../../../support/fake_cpu.h"

#include <asm/cpufeature.h>
#include <asm/hpet.h>
#include <asm/processor.h>
#include <asm/tsc.h>
#include <tarel/clocksource.h>
#include <tarel/i8253.h>

#include <atomic>
#include <string>
#include <thread>

struct clocksource *tsc_clocksource(bool early);
void tsc_test_run_refinement(void);
void tsc_test_reset_refinement(void);
void tsc_test_set_cyc2ns_scale(unsigned long khz, int cpu, unsigned long long tsc_now);

extern "C" {
extern u64 (*tarel_host_rdtsc)(void);
extern bool (*tarel_host_port_read)(u16 port, int size, u32 *val);
extern bool (*tarel_host_port_write)(u16 port, u32 value, int size);
}

namespace {

/* The simulated machine. */
struct Machine {
	u64 t_ns = 1000000;
	u64 rdtsc_cost_ns = 1000;
	u64 port_cost_ns = 0;
	u64 tsc_khz = 2000000;
	/* The PIT runs this many parts per thousand fast. */
	s64 pit_skew_permille = 0;
	bool hpet = true;

	/* PIT channel 2. */
	u32 latch = 0;
	int write_phase = 0, read_phase = 0;
	u64 pit_start_ns = 0;
	u8 port61 = 0;

	u64 pit_ticks() const
	{
		u64 elapsed = t_ns - pit_start_ns;

		return (u64)((unsigned __int128)elapsed * PIT_TICK_RATE * (1000 + pit_skew_permille) /
			     1000 / 1000000000ULL);
	}
	u32 pit_count() const
	{
		u64 ticks = pit_ticks();

		return ticks >= latch ? 0 : latch - (u32)ticks;
	}
};

Machine m;

u64 fake_rdtsc(void)
{
	m.t_ns += m.rdtsc_cost_ns;
	return (u64)((unsigned __int128)m.t_ns * m.tsc_khz / 1000000);
}

bool fake_port_read(u16 port, int size, u32 *val)
{
	m.t_ns += m.port_cost_ns;
	if (port == 0x61) {
		*val = m.port61 | (m.pit_ticks() >= m.latch ? 0x20 : 0);
		return true;
	}
	if (port == 0x42) {
		u32 count = m.pit_count();

		*val = m.read_phase++ & 1 ? (count >> 8) & 0xff : count & 0xff;
		return true;
	}
	return false;
}

bool fake_port_write(u16 port, u32 value, int size)
{
	if (port == 0x61) {
		m.port61 = (u8)(value & 0x03);
		return true;
	}
	if (port == 0x43) {
		m.write_phase = 0;
		m.read_phase = 0;
		return true;
	}
	if (port == 0x42) {
		if (m.write_phase++ == 0) {
			m.latch = value & 0xff;
		} else {
			m.latch |= (value & 0xff) << 8;
			m.pit_start_ns = m.t_ns;
		}
		return true;
	}
	return false;
}

class Tsc : public ::testing::Test {
protected:
	void SetUp() override
	{
		m = Machine();
		tarel_host_rdtsc = fake_rdtsc;
		tarel_host_port_read = fake_port_read;
		tarel_host_port_write = fake_port_write;
		klog::clear();
	}
	void TearDown() override
	{
		tarel_host_rdtsc = nullptr;
		tarel_host_port_read = nullptr;
		tarel_host_port_write = nullptr;
	}
};

bool logged(const std::string &what)
{
	return klog::text.find(what) != std::string::npos;
}

} // namespace

/* The HPET as the calibration sees it: a 100 MHz counter of the machine's
 * time. */
extern "C" int is_hpet_enabled(void)
{
	return m.hpet;
}

extern "C" unsigned int hpet_readl(unsigned int a)
{
	if (a == HPET_PERIOD)
		return 10000000; /* fs: 100 MHz */
	if (a == HPET_COUNTER)
		return (unsigned int)(m.t_ns / 10);
	return 0;
}

namespace {

TEST_F(Tsc, CrystalFrequencyFromCpuid)
{
	struct Case {
		const char *what;
		u8 model;
		u32 denominator, numerator, crystal_hz;
		unsigned long khz;
		bool known;
	};
	const Case cases[] = {
		{"Skylake without a crystal value", 0x5e, 2, 200, 0, 2400000, true},
		{"crystal reported", 0x55, 2, 168, 25000000, 2100000, true},
		{"unknown model without a crystal value", 0x3c, 2, 200, 0, 0, false},
		{"ratio part 0", 0x5e, 0, 200, 0, 0, false},
	};
	for (const Case &c : cases) {
		fake_cpu_reset();
		boot_cpu_data.x86_vendor = X86_VENDOR_INTEL;
		boot_cpu_data.x86_model = c.model;
		boot_cpu_data.cpuid_level = 0x15;
		__clear_cap_bit(boot_cpu_data.x86_capability, X86_FEATURE_TSC_KNOWN_FREQ);
		fake_cpu_set_cpuid(0x15, 0, c.denominator, c.numerator, c.crystal_hz, 0);
		EXPECT_EQ(native_calibrate_tsc(), c.khz) << c.what;
		EXPECT_EQ(boot_cpu_has(X86_FEATURE_TSC_KNOWN_FREQ), c.known) << c.what;
	}
}

TEST_F(Tsc, PitAgainstHpet)
{
	struct Case {
		const char *what;
		s64 skew_permille;
		const char *line;
		unsigned long khz;
	};
	/* A PIT running 5 % fast makes the TSC look 5 % slow. */
	const Case cases[] = {
		{"5 % apart: the HPET value after one round", 50, "tsc: PIT calibration matches HPET. 1 loops", 2000000},
		{"15 % apart: three rounds, the PIT value", 150, "tsc: PIT calibration deviates from HPET: ", 0},
	};
	for (const Case &c : cases) {
		m = Machine();
		m.pit_skew_permille = c.skew_permille;
		klog::clear();
		unsigned long khz = pit_hpet_ptimer_calibrate_cpu();
		EXPECT_TRUE(logged(c.line)) << c.what << "\n" << klog::text;
		if (c.khz) {
			EXPECT_NEAR((double)khz, (double)c.khz, c.khz * 0.001) << c.what;
		} else {
			/* 10 ms of PIT took 10 ms / 1.15 of TSC. */
			EXPECT_NEAR((double)khz, 2000000 / 1.15, 2000000 * 0.002) << c.what;
			EXPECT_TRUE(logged("tsc: Using PIT calibration value")) << klog::text;
		}
	}
}

TEST_F(Tsc, QuickPitCalibration)
{
	/* A port access takes 1 µs: well within 500 ppm over the run. */
	m.port_cost_ns = 1000;
	m.rdtsc_cost_ns = 20;
	boot_cpu_data.x86_vendor = X86_VENDOR_AMD;
	unsigned long khz = native_calibrate_cpu_early();
	EXPECT_TRUE(logged("tsc: Fast TSC calibration using PIT")) << klog::text;
	EXPECT_NEAR((double)khz, 2000000, 2000000 * 0.0005);

	/* Port accesses so slow that the first step's uncertainty already
	 * exceeds what 233 steps could bring below 500 ppm: a silent 0. */
	m = Machine();
	m.port_cost_ns = 10000;
	klog::clear();
	EXPECT_EQ(native_calibrate_cpu_early(), 0UL);
	EXPECT_FALSE(logged("Fast TSC calibration")) << klog::text;
}

TEST_F(Tsc, SchedClockContinuousAtRateChange)
{
	tsc_test_set_cyc2ns_scale(2000000, 0, 1000000000ULL);
	u64 at_change = native_sched_clock_from_tsc(5000000000ULL);

	tsc_test_set_cyc2ns_scale(2100000, 0, 5000000000ULL);
	EXPECT_EQ(native_sched_clock_from_tsc(5000000000ULL), at_change);
	/* 2.1 GHz from then on: 2.1e9 cycles are one more second. */
	EXPECT_NEAR((double)(native_sched_clock_from_tsc(5000000000ULL + 2100000000ULL) - at_change), 1e9, 2);
}

TEST_F(Tsc, RefinementWithinOnePercent)
{
	struct Case {
		const char *what;
		u64 real_khz;
		bool taken;
	};
	const Case cases[] = {
		{"0.5 % off: taken", 2010000, true},
		{"2 % off: ignored", 2040000, false},
	};
	for (const Case &c : cases) {
		m = Machine();
		m.tsc_khz = c.real_khz;
		tsc_khz = 2000000;
		tsc_test_reset_refinement();
		klog::clear();
		tsc_test_run_refinement();
		m.t_ns += 1000000000;
		tsc_test_run_refinement();
		if (c.taken) {
			EXPECT_NEAR((double)tsc_khz, (double)c.real_khz, 5) << c.what;
			EXPECT_TRUE(logged("tsc: Refined TSC clocksource calibration: 2010.0")) << klog::text;
		} else {
			EXPECT_EQ(tsc_khz, 2000000U) << c.what;
			EXPECT_FALSE(logged("Refined")) << klog::text;
		}
		/* "tsc" is registered either way, at the rate kept. */
		EXPECT_FALSE(list_empty(&tsc_clocksource(false)->list)) << c.what;
		clocksource_unregister(tsc_clocksource(false));
	}
}

TEST_F(Tsc, BootCpuAdjustRegisterForcedToZero)
{
	fake_cpu_reset();
	fake_cpu_set_msr(MSR_IA32_TSC_ADJUST, 5000);
	setup_force_cpu_cap(X86_FEATURE_TSC_ADJUST);
	EXPECT_FALSE(tsc_store_and_check_tsc_adjust(true));
	EXPECT_TRUE(logged("[Firmware Bug]: TSC ADJUST: CPU0: 5000 force to 0")) << klog::text;
	EXPECT_EQ(fake_cpu_msr(MSR_IA32_TSC_ADJUST), 0ULL);
}

/* The warp test: both threads read a counter that moves in steps of
 * 2^24 cycles (a few milliseconds), the target's 256 steps (about a
 * second) behind plus whatever it wrote to its adjust register.  A
 * hand-over of the lock between two host threads takes from a few hundred
 * cycles to a time slice of other work on a loaded machine: the lag
 * outlasts any of them, so every round sees the warp, and in coarse steps
 * nearly every hand-over sees the whole lag, so the first round measures
 * all of it and the compensation is exact. */
thread_local bool is_target;
constexpr u64 kWarpStep = 1ULL << 24;
constexpr u64 kWarpLag = 256 * kWarpStep;

u64 warp_rdtsc(void)
{
	u32 lo, hi;

	__asm__ __volatile__("lfence; rdtsc" : "=a"(lo), "=d"(hi));
	u64 v = (((u64)hi << 32) | lo) & ~(kWarpStep - 1);
	if (is_target)
		v = v - kWarpLag + fake_cpu_msr(MSR_IA32_TSC_ADJUST);
	return v;
}

void run_warp_test()
{
	std::thread target([] {
		is_target = true;
		check_tsc_sync_target();
	});
	check_tsc_sync_source(1);
	target.join();
}

TEST_F(Tsc, WarpCompensatedThroughTheAdjustRegister)
{
	fake_cpu_reset();
	fake_cpu_set_msr(MSR_IA32_TSC_ADJUST, 0);
	setup_force_cpu_cap(X86_FEATURE_TSC);
	setup_force_cpu_cap(X86_FEATURE_CONSTANT_TSC);
	setup_force_cpu_cap(X86_FEATURE_TSC_ADJUST);
	/* A round lasts 20 ms of this rate: ten times the real rate gives
	 * rounds of about 200 ms, long enough for both threads to run at
	 * once even on a host busy with other builds. */
	tsc_khz = 30000000;
	tarel_host_rdtsc = warp_rdtsc;

	run_warp_test();
	EXPECT_FALSE(check_tsc_unstable()) << klog::text;
	EXPECT_TRUE(logged("TSC ADJUST compensate: CPU")) << klog::text;
	/* The register took back the lag, or all but a step of it where
	 * every hand-over of a round crossed a step. */
	EXPECT_GE(fake_cpu_msr(MSR_IA32_TSC_ADJUST), kWarpLag - kWarpStep);
	EXPECT_LE(fake_cpu_msr(MSR_IA32_TSC_ADJUST), kWarpLag);
}

TEST_F(Tsc, WarpWithoutAdjustRegisterMarksUnstable)
{
	fake_cpu_reset();
	setup_force_cpu_cap(X86_FEATURE_TSC);
	setup_force_cpu_cap(X86_FEATURE_CONSTANT_TSC);
	__clear_cap_bit(boot_cpu_data.x86_capability, X86_FEATURE_TSC_ADJUST);
	tsc_khz = 30000000;
	tarel_host_rdtsc = warp_rdtsc;

	run_warp_test();
	EXPECT_TRUE(check_tsc_unstable());
	EXPECT_TRUE(logged("turning off TSC clock.")) << klog::text;
	EXPECT_TRUE(logged("tsc: Marking TSC unstable due to check_tsc_sync_source failed")) << klog::text;
}

} // namespace
