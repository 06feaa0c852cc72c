/* In-kernel suite of time keeping on the pinned machine: the clocksources
 * listed by rating with the best one current and the HPET as watchdog,
 * the global tick device (the HPET in legacy-replacement mode, or the PIT
 * with "nohpet"), the clocks advancing with the HPET over 200 ms of busy
 * waiting, a million monotonic reads that never go back, udelay measured
 * by the HPET, and the delay loop taken from the TSC's rate. */
#include <asm/hpet.h>
#include <asm/io.h>
#include <asm/processor.h>
#include <asm/topology.h>
#include <asm/tsc.h>
#include <tarel/acpi_pmtmr.h>
#include <tarel/clockchips.h>
#include <tarel/clocksource.h>
#include <tarel/delay.h>
#include <tarel/i8253.h>
#include <tarel/irqflags.h>
#include <tarel/ktest.h>
#include <tarel/sched/clock.h>
#include <tarel/spinlock.h>
#include <tarel/string.h>
#include <tarel/timekeeping.h>

#include "tick-internal.h"

static bool hpet_present(void)
{
	return is_hpet_enabled();
}

static void clocksources_listed_by_rating(struct ktest_case *tc)
{
	char names[256], want[256] = "";

	/* A stable TSC is measured again against the HPET or PM timer a
	 * second after boot; "tsc" then replaces "tsc-early". */
	if (!check_tsc_unstable()) {
		u64 end = ktime_get() + 10 * NSEC_PER_SEC;

		while (strcmp(clocksource_current()->name, "tsc") && ktime_get() < end)
			msleep(10);
		strlcat(want, "tsc ", sizeof(want));
	}
	clocksource_list_names(names, sizeof(names));
	ktest_note(tc, "listed: %s", names);

	if (hpet_present())
		strlcat(want, "hpet ", sizeof(want));
	if (pmtmr_ioport)
		strlcat(want, "acpi_pm ", sizeof(want));
	strlcat(want, "refined-jiffies jiffies ", sizeof(want));
	KTEST_EXPECT(tc, !strcmp(names, want));

	/* The first listed is the current one. */
	KTEST_ASSERT(tc, clocksource_current());
	KTEST_EXPECT(tc, !strncmp(names, clocksource_current()->name, strlen(clocksource_current()->name)));

	/* The best trusted counter watches the others. */
	KTEST_ASSERT(tc, clocksource_watchdog_current());
	KTEST_EXPECT(tc, !strcmp(clocksource_watchdog_current()->name, hpet_present() ? "hpet" : pmtmr_ioport ? "acpi_pm" : "refined-jiffies"));
}

static void global_tick_device(struct ktest_case *tc)
{
	struct clock_event_device *dev = global_clock_event;

	KTEST_ASSERT(tc, dev);
	if (hpet_present()) {
		u32 cfg = hpet_readl(HPET_CFG);

		KTEST_EXPECT(tc, !strcmp(dev->name, "hpet"));
		KTEST_EXPECT(tc, cfg & HPET_CFG_ENABLE);
		KTEST_EXPECT(tc, cfg & HPET_CFG_LEGACY);
		return;
	}

	KTEST_EXPECT(tc, !strcmp(dev->name, "pit"));
	/* The periodic hook loads one tick's latch into channel 0. */
	clockevents_switch_state(dev, CLOCK_EVT_STATE_PERIODIC);
	KTEST_EXPECT_EQ(tc, clockevent_state_get(dev), CLOCK_EVT_STATE_PERIODIC);
	for (int i = 0; i < 3; i++) {
		unsigned long flags;
		unsigned int count;

		raw_spin_lock_irqsave(&i8253_lock, flags);
		outb(0x00, PIT_MODE); /* latch channel 0 */
		count = inb(PIT_CH0);
		count |= inb(PIT_CH0) << 8;
		raw_spin_unlock_irqrestore(&i8253_lock, flags);
		ktest_note(tc, "channel 0 count 0x%x", count);
		KTEST_EXPECT(tc, count <= 0x12A5);
		udelay(500);
	}
	clockevents_switch_state(dev, CLOCK_EVT_STATE_DETACHED);
}

/* 1 % slack on a range of HPET ticks (10 ns each). */
static bool within(u64 ns, u32 low_ticks, u32 high_ticks)
{
	return ns * 100 >= (u64)low_ticks * 10 * 99 && ns * 100 <= (u64)high_ticks * 10 * 101;
}

static void clocks_advance_with_the_hpet(struct ktest_case *tc)
{
	u64 mono, raw, fast, sched;
	u32 h0, h1, h2, h3;

	if (!hpet_present()) {
		ktest_note(tc, "no HPET: nothing to measure against");
		return;
	}

	/* Each clock is read between two HPET reads at both ends, so its
	 * advance lies between the inner and the outer HPET interval, even
	 * when the machine is preempted around a read. */
	h0 = hpet_readl(HPET_COUNTER);
	mono = ktime_get();
	raw = ktime_get_raw();
	fast = ktime_get_mono_fast_ns();
	sched = sched_clock();
	h1 = hpet_readl(HPET_COUNTER);
	/* 20,000,000 ticks of 10 ns. */
	while ((u32)((h2 = hpet_readl(HPET_COUNTER)) - h1) < 20000000)
		cpu_relax();
	mono = ktime_get() - mono;
	raw = ktime_get_raw() - raw;
	fast = ktime_get_mono_fast_ns() - fast;
	sched = sched_clock() - sched;
	h3 = hpet_readl(HPET_COUNTER);

	ktest_note(tc, "mono %llu raw %llu fast %llu sched %llu, HPET ticks %u..%u", mono, raw, fast, sched,
		   h2 - h1, h3 - h0);
	KTEST_EXPECT(tc, within(mono, h2 - h1, h3 - h0));
	KTEST_EXPECT(tc, within(raw, h2 - h1, h3 - h0));
	KTEST_EXPECT(tc, within(fast, h2 - h1, h3 - h0));
	KTEST_EXPECT(tc, within(sched, h2 - h1, h3 - h0));
}

static void monotonic_reads_never_go_back(struct ktest_case *tc)
{
	ktime_t last = ktime_get(), now;
	unsigned int backwards = 0;

	for (int i = 0; i < 1000000; i++) {
		now = ktime_get();
		if (now < last)
			backwards++;
		last = now;
	}
	KTEST_EXPECT_EQ(tc, backwards, 0U);
}

static void udelay_measured_by_the_hpet(struct ktest_case *tc)
{
	u32 start, ticks;

	if (!hpet_present()) {
		ktest_note(tc, "no HPET: nothing to measure against");
		return;
	}
	/* A busy host can only stretch a run: judge the shortest of a few. */
	ticks = ~0U;
	for (int i = 0; i < 5; i++) {
		u32 t;

		start = hpet_readl(HPET_COUNTER);
		udelay(10000);
		t = hpet_readl(HPET_COUNTER) - start;
		if (t < ticks)
			ticks = t;
	}
	ktest_note(tc, "udelay(10000) took at least %u HPET ticks", ticks);
	/* Never short: at least 10 ms at 100 MHz.  A delay loop runs as fast
	 * as the emulator lets it, so on a busy host the top is only a bound
	 * against a wrong unit: 100 ms. */
	KTEST_EXPECT(tc, ticks >= 1000000 && ticks <= 10000000);
}

static void delay_loop_from_the_tsc_rate(struct ktest_case *tc)
{
	KTEST_ASSERT(tc, tsc_khz);
	/* tsc_khz * 1000 / HZ, from the rate known at calibration: the
	 * refinement a second later moves the rate by 1 % at most. */
	unsigned long want = (unsigned long)tsc_khz * 4;

	ktest_note(tc, "lpj_fine %lu, now %lu", lpj_fine, want);
	KTEST_EXPECT(tc, lpj_fine >= want - want / 100 && lpj_fine <= want + want / 100);

	/* Other processors take the value of one of their package already
	 * up; the first of another package measures its own with the
	 * timer (a few per cent off under emulation), and the global count
	 * keeps the last one measured. */
	bool one_package = true;
	unsigned int cpu;

	for_each_online_cpu(cpu)
		one_package = one_package && topology_physical_package_id(cpu) ==
						     topology_physical_package_id(0);
	if (one_package)
		KTEST_EXPECT_EQ(tc, loops_per_jiffy, lpj_fine);
	else
		KTEST_EXPECT(tc, loops_per_jiffy >= lpj_fine - lpj_fine / 8 &&
				 loops_per_jiffy <= lpj_fine + lpj_fine / 8);
	if (loops_per_jiffy != lpj_fine)
		ktest_note(tc, "loops_per_jiffy %lu", loops_per_jiffy);
}

static struct ktest_case timekeeping_cases[] = {
	KTEST_CASE(clocksources_listed_by_rating),
	KTEST_CASE(global_tick_device),
	KTEST_TIMED_CASE(clocks_advance_with_the_hpet),
	KTEST_CASE(monotonic_reads_never_go_back),
	KTEST_TIMED_CASE(udelay_measured_by_the_hpet),
	KTEST_TIMED_CASE(delay_loop_from_the_tsc_rate),
};
KTEST_SUITE(timekeeping, timekeeping_cases);
