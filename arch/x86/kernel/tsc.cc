/* The time-stamp counter: its rate, and its use as clocksource ("tsc-early",
 * then "tsc"), scheduler clock and delay timer.
 *
 * The rate comes from the processor where it says (CPUID 0x15/0x16, the
 * MSRs of some Atoms), else from timing the counter against the PIT, the
 * HPET or the PM timer: once early, before ACPI, and again at tsc_init if
 * that failed.  Declaring the TSC unstable is final for the boot.
 *
 * Each CPU converts cycles to nanoseconds with its own cyc2ns data in two
 * latched copies, so that sched_clock never waits and is safe anywhere;
 * writers run with interrupts off. */
#define pr_fmt(fmt) "tsc: " fmt

#include <asm/apic.h>
#include <asm/cpufeature.h>
#include <asm/hpet.h>
#include <asm/i8259.h>
#include <asm/io.h>
#include <asm/processor.h>
#include <asm/topology.h>
#include <asm/tsc.h>
#include <asm/x86_init.h>
#include <tarel/acpi_pmtmr.h>
#include <tarel/bug.h>
#include <tarel/clocksource.h>
#include <tarel/cpumask.h>
#include <tarel/delay.h>
#include <tarel/i8253.h>
#include <tarel/init.h>
#include <tarel/irqflags.h>
#include <tarel/jiffies.h>
#include <tarel/jump_label.h>
#include <tarel/ktime.h>
#include <tarel/percpu.h>
#include <tarel/preempt.h>
#include <tarel/printk.h>
#include <tarel/sched/clock.h>
#include <tarel/seqlock.h>
#include <tarel/smp.h>
#include <tarel/string.h>
#include <tarel/workqueue.h>

extern "C" {
unsigned int cpu_khz;
unsigned int tsc_khz;
int tsc_clocksource_reliable;
}

static int tsc_unstable;
extern bool tsc_async_resets;
static DEFINE_STATIC_KEY_FALSE(__use_tsc);

/* ---- Frequency calibration ---- */

/* PIT calibration loops: 10 ms, then 50 ms for virtual machines. */
#define CAL_MS 10
#define CAL_LATCH (PIT_TICK_RATE / (1000 / CAL_MS))
#define CAL_PIT_LOOPS 1000

#define CAL2_MS 50
#define CAL2_LATCH (PIT_TICK_RATE / (1000 / CAL2_MS))
#define CAL2_PIT_LOOPS 5000

/* A reference read bracketed by TSC reads this far apart was disturbed. */
#define SMI_TRESHOLD 50000

#define PMTMR_TICKS_PER_SEC 3579545

static inline bool has_legacy_pic(void)
{
	return nr_legacy_irqs() != 0;
}

extern "C" unsigned long native_calibrate_tsc(void)
{
	unsigned int eax_denominator, ebx_numerator, ecx_hz, edx;
	unsigned int crystal_khz;

	if (boot_cpu_data.x86_vendor != X86_VENDOR_INTEL)
		return 0;
	if (boot_cpu_data.cpuid_level < 0x15)
		return 0;

	eax_denominator = ebx_numerator = ecx_hz = edx = 0;
	cpuid(0x15, &eax_denominator, &ebx_numerator, &ecx_hz, &edx);
	if (ebx_numerator == 0 || eax_denominator == 0)
		return 0;

	crystal_khz = ecx_hz / 1000;
	if (crystal_khz == 0) {
		/* The crystal of processors that do not report it. */
		switch (boot_cpu_data.x86_model) {
		case 0x4e: /* Skylake mobile */
		case 0x5e: /* Skylake desktop */
		case 0x8e: /* Kaby Lake mobile */
		case 0x9e: /* Kaby Lake desktop */
			crystal_khz = 24000;
			break;
		case 0x5f: /* Denverton */
			crystal_khz = 25000;
			break;
		case 0x5c: /* Goldmont */
			crystal_khz = 19200;
			break;
		default:
			return 0;
		}
	}

	setup_force_cpu_cap(X86_FEATURE_TSC_KNOWN_FREQ);
	/* The Goldmont TSC does not drift from the crystal. */
	if (boot_cpu_data.x86_model == 0x5c)
		setup_force_cpu_cap(X86_FEATURE_TSC_RELIABLE);

	return crystal_khz * ebx_numerator / eax_denominator;
}

static unsigned long cpu_khz_from_cpuid(void)
{
	unsigned int eax_base_mhz, ebx, ecx, edx;

	if (boot_cpu_data.x86_vendor != X86_VENDOR_INTEL)
		return 0;
	if (boot_cpu_data.cpuid_level < 0x16)
		return 0;

	eax_base_mhz = ebx = ecx = edx = 0;
	cpuid(0x16, &eax_base_mhz, &ebx, &ecx, &edx);
	return eax_base_mhz * 1000;
}

/* Reads the PIT's channel 2 high byte until it differs from val; *tscp is
 * the last TSC seen with val, *deltap the uncertainty of that reading. */
static inline bool pit_verify_msb(unsigned char val)
{
	/* Ignore the low byte. */
	inb(0x42);
	return inb(0x42) == val;
}

static inline bool pit_expect_msb(unsigned char val, u64 *tscp, unsigned long *deltap)
{
	int count;
	u64 tsc = 0, prev_tsc = 0;

	for (count = 0; count < 50000; count++) {
		if (!pit_verify_msb(val))
			break;
		prev_tsc = tsc;
		tsc = rdtsc();
	}
	*deltap = (unsigned long)(rdtsc() - prev_tsc);
	*tscp = tsc;

	/* More than five reads: we really waited for the byte to change. */
	return count > 5;
}

/* 50 ms of the PIT at 256 counts per high byte: the most iterations. */
#define MAX_QUICK_PIT_MS 50
#define MAX_QUICK_PIT_ITERATIONS (MAX_QUICK_PIT_MS * PIT_TICK_RATE / 1000 / 256)

static unsigned long quick_pit_calibrate(void)
{
	int i;
	u64 tsc, delta;
	unsigned long d1, d2;

	if (!has_legacy_pic())
		return 0;

	/* Gate high, speaker off. */
	outb((inb(0x61) & ~0x02) | 0x01, 0x61);

	/* Channel 2, mode 0 (interrupt on terminal count), binary count,
	 * counting down from 0xffff. */
	outb(0xb0, 0x43);
	outb(0xff, 0x42);
	outb(0xff, 0x42);

	/* One read to let the count start. */
	pit_verify_msb(0);

	if (pit_expect_msb(0xff, &tsc, &d1)) {
		for (i = 1; i <= MAX_QUICK_PIT_ITERATIONS; i++) {
			if (!pit_expect_msb(0xff - i, &delta, &d2))
				break;

			delta -= tsc;

			/* The error never falls below 500 ppm in this run. */
			if (i == 1 && d1 + d2 >= (delta * MAX_QUICK_PIT_ITERATIONS) >> 11)
				return 0;

			/* Below 500 ppm: done, once the next byte is confirmed. */
			if (d1 + d2 >= delta >> 11)
				continue;
			if (!pit_verify_msb(0xfe - i))
				break;
			goto success;
		}
	}
	pr_info("Fast TSC calibration failed\n");
	return 0;

success:
	/* delta cycles took i * 256 PIT counts at PIT_TICK_RATE Hz. */
	delta *= PIT_TICK_RATE;
	delta /= (u64)i * 256 * 1000;
	pr_info("Fast TSC calibration using PIT\n");
	return (unsigned long)delta;
}

extern "C" unsigned long native_calibrate_cpu_early(void)
{
	unsigned long flags, fast_calibrate = cpu_khz_from_cpuid();

	if (!fast_calibrate)
		fast_calibrate = cpu_khz_from_msr();
	if (!fast_calibrate) {
		local_irq_save(flags);
		fast_calibrate = quick_pit_calibrate();
		local_irq_restore(flags);
	}
	return fast_calibrate;
}

/* The TSC rate against a PIT count of latch over ms milliseconds; ~0 when
 * the loop was too short or disturbed. */
static unsigned long pit_calibrate_tsc(u32 latch, unsigned long ms, int loopmin)
{
	u64 tsc, t1, t2, delta;
	unsigned long tscmin, tscmax;
	int pitcnt;

	if (!has_legacy_pic()) {
		/* Without a PIT keep the time of the calibration the same. */
		udelay(10 * USEC_PER_MSEC);
		udelay(10 * USEC_PER_MSEC);
		udelay(10 * USEC_PER_MSEC);
		udelay(10 * USEC_PER_MSEC);
		udelay(10 * USEC_PER_MSEC);
		return ~0UL;
	}

	/* Gate high, speaker off. */
	outb((inb(0x61) & ~0x02) | 0x01, 0x61);

	/* Channel 2, mode 0, binary, counting down from latch. */
	outb(0xb0, 0x43);
	outb(latch & 0xff, 0x42);
	outb(latch >> 8, 0x42);

	tsc = t1 = t2 = rdtsc();

	pitcnt = 0;
	tscmax = 0;
	tscmin = ~0UL;
	while ((inb(0x61) & 0x20) == 0) {
		t2 = rdtsc();
		delta = t2 - tsc;
		tsc = t2;
		if ((unsigned long)delta < tscmin)
			tscmin = (unsigned int)delta;
		if ((unsigned long)delta > tscmax)
			tscmax = (unsigned int)delta;
		pitcnt++;
	}

	/* Too few loops (a virtual machine's PIT), or one loop much longer
	 * than the shortest (an interrupt or SMI hit it). */
	if (pitcnt < loopmin || tscmax > 10 * tscmin)
		return ~0UL;

	delta = t2 - t1;
	return (unsigned long)(delta / ms);
}

/* A TSC read close around a read of the reference counter (the HPET's, or
 * the PM timer's when hpet is false); ~0 when every try was disturbed. */
static u64 tsc_read_refs(u64 *p, int hpet)
{
	u64 t1, t2;
	int i;

	for (i = 0; i < 5; i++) {
		t1 = rdtsc();
		if (hpet)
			*p = hpet_readl(HPET_COUNTER) & 0xFFFFFFFF;
		else
			*p = acpi_pm_read_early();
		t2 = rdtsc();
		if ((t2 - t1) < SMI_TRESHOLD)
			return t2;
	}
	return ULLONG_MAX;
}

/* kHz from deltatsc * 10^6 cycles against the HPET ticks ref1..ref2. */
static unsigned long calc_hpet_ref(u64 deltatsc, u64 hpet1, u64 hpet2)
{
	u64 tmp;

	if (hpet2 < hpet1)
		hpet2 += 0x100000000ULL;
	hpet2 -= hpet1;
	tmp = (u64)hpet2 * hpet_readl(HPET_PERIOD);
	tmp /= 1000000;
	if (!tmp)
		return ULONG_MAX;
	return (unsigned long)(deltatsc / tmp);
}

/* The same against the 24-bit PM timer. */
static unsigned long calc_pmtimer_ref(u64 deltatsc, u64 pm1, u64 pm2)
{
	u64 tmp;

	if (!pm1 && !pm2)
		return ULONG_MAX;

	if (pm2 < pm1)
		pm2 += (u64)ACPI_PM_OVRRUN;
	pm2 -= pm1;
	tmp = pm2 * 1000000000LL;
	tmp /= PMTMR_TICKS_PER_SEC;
	if (!(u32)tmp)
		return ULONG_MAX;
	return (unsigned long)(deltatsc / (u32)tmp);
}

extern "C" unsigned long pit_hpet_ptimer_calibrate_cpu(void)
{
	u64 tsc1, tsc2, delta, ref1, ref2;
	unsigned long tsc_pit_min = ULONG_MAX, tsc_ref_min = ULONG_MAX;
	unsigned long flags, latch, ms;
	int hpet = is_hpet_enabled(), i, loopmin;

	latch = CAL_LATCH;
	ms = CAL_MS;
	loopmin = CAL_PIT_LOOPS;

	for (i = 0; i < 3; i++) {
		unsigned long tsc_pit_khz;

		/* Reference reads around a PIT loop, interrupts off. */
		local_irq_save(flags);
		tsc1 = tsc_read_refs(&ref1, hpet);
		tsc_pit_khz = pit_calibrate_tsc((u32)latch, ms, loopmin);
		tsc2 = tsc_read_refs(&ref2, hpet);
		local_irq_restore(flags);

		if (tsc_pit_khz < tsc_pit_min)
			tsc_pit_min = tsc_pit_khz;

		/* No reference, or a disturbed read: next round. */
		if (ref1 == ref2)
			continue;
		if (tsc1 == ULLONG_MAX || tsc2 == ULLONG_MAX)
			continue;

		tsc2 = (tsc2 - tsc1) * 1000000LL;
		if (hpet)
			tsc2 = calc_hpet_ref(tsc2, ref1, ref2);
		else
			tsc2 = calc_pmtimer_ref(tsc2, ref1, ref2);

		if (tsc2 < tsc_ref_min)
			tsc_ref_min = (unsigned long)tsc2;

		/* Within 10 % of the PIT: take the reference value. */
		delta = ((u64)tsc_pit_min) * 100;
		delta /= tsc_ref_min;
		if (delta >= 90 && delta <= 110) {
			pr_info("PIT calibration matches %s. %d loops\n", hpet ? "HPET" : "PMTIMER", i + 1);
			return tsc_ref_min;
		}

		/* The PIT failed twice (as in virtual machines): a longer
		 * loop for the last round. */
		if (i == 1 && tsc_pit_min == ULONG_MAX) {
			latch = CAL2_LATCH;
			ms = CAL2_MS;
			loopmin = CAL2_PIT_LOOPS;
		}
	}

	if (tsc_pit_min == ULONG_MAX) {
		pr_warn("Unable to calibrate against PIT\n");

		if (!hpet && !ref1 && !ref2) {
			pr_notice("No reference (HPET/PMTIMER) available\n");
			return 0;
		}
		if (tsc_ref_min == ULONG_MAX) {
			pr_warn("HPET/PMTIMER calibration failed\n");
			return 0;
		}
		pr_info("using %s reference calibration\n", hpet ? "HPET" : "PMTIMER");
		return tsc_ref_min;
	}

	if (!hpet && !ref1 && !ref2) {
		pr_info("Using PIT calibration value\n");
		return tsc_pit_min;
	}

	if (tsc_ref_min == ULONG_MAX) {
		pr_warn("HPET/PMTIMER calibration failed. Using PIT calibration.\n");
		return tsc_pit_min;
	}

	/* Both worked but disagree: the PIT wins. */
	pr_warn("PIT calibration deviates from %s: %lu %lu\n", hpet ? "HPET" : "PMTIMER", tsc_pit_min,
		tsc_ref_min);
	pr_info("Using PIT calibration value\n");
	return tsc_pit_min;
}

extern "C" unsigned long native_calibrate_cpu(void)
{
	unsigned long tsc_freq = native_calibrate_cpu_early();

	if (!tsc_freq)
		tsc_freq = pit_hpet_ptimer_calibrate_cpu();
	return tsc_freq;
}

extern "C" void recalibrate_cpu_khz(void)
{
}

extern "C" bool determine_cpu_tsc_frequencies(bool early)
{
	/* Calibrated already: a second run is a programming error. */
	WARN_ON(cpu_khz || tsc_khz);

	if (early) {
		cpu_khz = (unsigned int)x86_platform.calibrate_cpu();
		tsc_khz = (unsigned int)x86_platform.calibrate_tsc();
	} else {
		/* The late pass runs with every reference available. */
		WARN_ON(x86_platform.calibrate_cpu != native_calibrate_cpu);
		cpu_khz = (unsigned int)pit_hpet_ptimer_calibrate_cpu();
	}

	/* The TSC value is trusted when the processor value is far off. */
	if (tsc_khz == 0)
		tsc_khz = cpu_khz;
	else if ((u64)(cpu_khz > tsc_khz ? cpu_khz - tsc_khz : tsc_khz - cpu_khz) * 10 > tsc_khz)
		cpu_khz = tsc_khz;

	if (tsc_khz == 0)
		return false;

	pr_info("Detected %lu.%03lu MHz processor\n", (unsigned long)cpu_khz / 1000,
		(unsigned long)cpu_khz % 1000);
	if (cpu_khz != tsc_khz)
		pr_info("Detected %lu.%03lu MHz TSC", (unsigned long)tsc_khz / 1000,
			(unsigned long)tsc_khz % 1000);
	return true;
}

extern "C" unsigned long calibrate_delay_is_known(void)
{
	unsigned int cpu = smp_processor_id(), sibling;

	/* A constant-rate TSC runs alike in every processor of a package:
	 * the delay loop of one that already started is good here too. */
	if (!boot_cpu_has(X86_FEATURE_CONSTANT_TSC))
		return 0;
	sibling = (unsigned int)cpumask_any_but(topology_core_cpumask(cpu), cpu);
	if (sibling < nr_cpu_ids)
		return cpu_data(sibling).loops_per_jiffy;
	return 0;
}

/* ---- The scheduler clock ---- */

struct cyc2ns {
	struct cyc2ns_data data[2];
	seqcount_t seq;
};

static DEFINE_PER_CPU(struct cyc2ns, cyc2ns);

extern "C" void cyc2ns_read_begin(struct cyc2ns_data *data)
{
	unsigned int seq, idx;

	preempt_disable();
	do {
		seq = this_cpu_ptr(&cyc2ns)->seq.sequence;
		idx = seq & 1;
		data->cyc2ns_offset = this_cpu_ptr(&cyc2ns)->data[idx].cyc2ns_offset;
		data->cyc2ns_mul = this_cpu_ptr(&cyc2ns)->data[idx].cyc2ns_mul;
		data->cyc2ns_shift = this_cpu_ptr(&cyc2ns)->data[idx].cyc2ns_shift;
	} while (unlikely(read_seqcount_retry(&this_cpu_ptr(&cyc2ns)->seq, seq)));
}

extern "C" void cyc2ns_read_end(void)
{
	preempt_enable_notrace();
}

static inline u64 mul_u64_u32_shr(u64 a, u32 mul, unsigned int shift)
{
	return (u64)(((unsigned __int128)a * mul) >> shift);
}

static inline u64 cycles_2_ns(u64 cyc)
{
	struct cyc2ns_data data;
	u64 ns;

	cyc2ns_read_begin(&data);
	ns = data.cyc2ns_offset;
	ns += mul_u64_u32_shr(cyc, data.cyc2ns_mul, data.cyc2ns_shift);
	cyc2ns_read_end();
	return ns;
}

/* Sets cpu's conversion so that the clock is continuous at tsc_now. */
static void __set_cyc2ns_scale(unsigned long khz, int cpu, unsigned long long tsc_now)
{
	unsigned long long ns_now;
	struct cyc2ns_data data;
	struct cyc2ns *c2n;

	ns_now = cycles_2_ns(tsc_now);

	clocks_calc_mult_shift(&data.cyc2ns_mul, &data.cyc2ns_shift, (u32)khz, NSEC_PER_MSEC, 0);

	/* The performance-event page exports the shift; its readers assume
	 * it is below 32. */
	if (data.cyc2ns_shift == 32) {
		data.cyc2ns_shift = 31;
		data.cyc2ns_mul >>= 1;
	}

	data.cyc2ns_offset = ns_now - mul_u64_u32_shr(tsc_now, data.cyc2ns_mul, data.cyc2ns_shift);

	c2n = per_cpu_ptr(&cyc2ns, cpu);

	raw_write_seqcount_latch(&c2n->seq);
	c2n->data[0] = data;
	raw_write_seqcount_latch(&c2n->seq);
	c2n->data[1] = data;
}

extern "C" void set_cyc2ns_scale(unsigned long khz, int cpu, unsigned long long tsc_now)
{
	unsigned long flags;

	local_irq_save(flags);
	sched_clock_idle_sleep_event();
	if (khz)
		__set_cyc2ns_scale(khz, cpu, tsc_now);
	sched_clock_idle_wakeup_event();
	local_irq_restore(flags);
}

/* The boot CPU's conversion starts with the data copies zeroed. */
static void cyc2ns_init_boot_cpu(void)
{
	struct cyc2ns *c2n = this_cpu_ptr(&cyc2ns);

	seqcount_init(&c2n->seq);
	__set_cyc2ns_scale(tsc_khz, smp_processor_id(), rdtsc());
}

/* Every other possible CPU starts with the boot CPU's conversion. */
static void cyc2ns_init_secondary_cpus(void)
{
	unsigned int cpu, this_cpu = smp_processor_id();
	struct cyc2ns_data *data = this_cpu_ptr(&cyc2ns)->data;

	for_each_possible_cpu(cpu) {
		struct cyc2ns *c2n = per_cpu_ptr(&cyc2ns, cpu);

		if (cpu == this_cpu)
			continue;
		seqcount_init(&c2n->seq);
		c2n->data[0] = data[0];
		c2n->data[1] = data[1];
	}
}

extern "C" u64 native_sched_clock(void)
{
	if (static_branch_likely(&__use_tsc)) {
		u64 tsc_now = rdtsc();

		return cycles_2_ns(tsc_now);
	}

	/* No TSC: ticks since boot (jiffies starts at INITIAL_JIFFIES). */
	return (jiffies_64 - INITIAL_JIFFIES) * (1000000000 / HZ);
}

extern "C" u64 native_sched_clock_from_tsc(u64 tsc)
{
	return cycles_2_ns(tsc);
}

#ifndef TAREL_HOSTED
/* Host test processes script the scheduler clock themselves
 * (tests/host/support/sched_clock.cc). */
extern "C" u64 sched_clock(void)
{
	return native_sched_clock();
}
#endif

extern "C" bool using_native_sched_clock(void)
{
	return true;
}

extern "C" u64 trace_clock_x86_tsc(void)
{
	return rdtsc_ordered();
}

static u64 cyc2ns_suspend;

extern "C" void tsc_save_sched_clock_state(void)
{
	if (!sched_clock_stable())
		return;
	cyc2ns_suspend = sched_clock();
}

/* Keeps sched_clock continuous across a suspend: the counter may have
 * restarted from 0. */
extern "C" void tsc_restore_sched_clock_state(void)
{
	unsigned long long offset;
	unsigned long flags;
	int cpu;

	if (!sched_clock_stable())
		return;

	local_irq_save(flags);

	this_cpu_ptr(&cyc2ns)->data[0].cyc2ns_offset = 0;
	this_cpu_ptr(&cyc2ns)->data[1].cyc2ns_offset = 0;

	offset = cyc2ns_suspend - sched_clock();

	for_each_possible_cpu(cpu) {
		per_cpu_ptr(&cyc2ns, cpu)->data[0].cyc2ns_offset = offset;
		per_cpu_ptr(&cyc2ns, cpu)->data[1].cyc2ns_offset = offset;
	}

	local_irq_restore(flags);
}

/* ---- Always Running Timer conversions ---- */

static u32 art_to_tsc_numerator;
static u32 art_to_tsc_denominator;
static u64 art_to_tsc_offset;
static struct clocksource *art_related_clocksource;

extern "C" struct system_counterval_t convert_art_to_tsc(u64 art)
{
	u64 tmp, res, rem;

	rem = art % art_to_tsc_denominator;
	res = (art / art_to_tsc_denominator) * art_to_tsc_numerator;
	tmp = rem * art_to_tsc_numerator;
	tmp /= art_to_tsc_denominator;
	res += tmp + art_to_tsc_offset;

	return (struct system_counterval_t){.cycles = res, .cs = art_related_clocksource};
}

extern "C" struct system_counterval_t convert_art_ns_to_tsc(u64 art_ns)
{
	u64 tmp, res, rem;

	rem = art_ns % USEC_PER_SEC;
	res = (art_ns / USEC_PER_SEC) * tsc_khz;
	tmp = rem * tsc_khz;
	tmp /= USEC_PER_SEC;
	res += tmp;

	return (struct system_counterval_t){.cycles = res, .cs = art_related_clocksource};
}

/* The ART's ratio to the TSC, where the processor has one. */
static void detect_art(void)
{
	unsigned int unused[2];

	if (boot_cpu_data.cpuid_level < 0x15)
		return;
	/* Not under a hypervisor, and only with a TSC that never stops and
	 * an adjust register kept in sync. */
	if (boot_cpu_has(X86_FEATURE_HYPERVISOR) || !boot_cpu_has(X86_FEATURE_NONSTOP_TSC) ||
	    !boot_cpu_has(X86_FEATURE_TSC_ADJUST) || tsc_async_resets)
		return;

	cpuid(0x15, &art_to_tsc_denominator, &art_to_tsc_numerator, unused, unused + 1);
	if (art_to_tsc_denominator < 1)
		return;

	rdmsrl(MSR_IA32_TSC_ADJUST, art_to_tsc_offset);
	setup_force_cpu_cap(X86_FEATURE_ART);
}

/* ---- The clocksources ---- */

static void tsc_resume(struct clocksource *cs)
{
	tsc_verify_tsc_adjust(true);
}

static u64 read_tsc(struct clocksource *cs)
{
	return (u64)rdtsc_ordered();
}

static void tsc_cs_mark_unstable(struct clocksource *cs)
{
	if (tsc_unstable)
		return;

	tsc_unstable = 1;
	if (using_native_sched_clock())
		clear_sched_clock_stable();
	pr_info("Marking TSC unstable due to clocksource watchdog\n");
}

static void tsc_cs_tick_stable(struct clocksource *cs)
{
	if (tsc_unstable)
		return;
	if (using_native_sched_clock())
		sched_clock_tick_stable();
}

static struct clocksource clocksource_tsc_early = {
	.read = read_tsc,
	.mask = CLOCKSOURCE_MASK(64),
	.archdata = {.vclock_mode = VCLOCK_TSC},
	.name = "tsc-early",
	.list = {&clocksource_tsc_early.list, &clocksource_tsc_early.list},
	.rating = 299,
	.flags = CLOCK_SOURCE_IS_CONTINUOUS | CLOCK_SOURCE_MUST_VERIFY,
	.resume = tsc_resume,
	.mark_unstable = tsc_cs_mark_unstable,
	.tick_stable = tsc_cs_tick_stable,
	.wd_list = {&clocksource_tsc_early.wd_list, &clocksource_tsc_early.wd_list},
};

static struct clocksource clocksource_tsc = {
	.read = read_tsc,
	.mask = CLOCKSOURCE_MASK(64),
	.archdata = {.vclock_mode = VCLOCK_TSC},
	.name = "tsc",
	.list = {&clocksource_tsc.list, &clocksource_tsc.list},
	.rating = 300,
	.flags = CLOCK_SOURCE_IS_CONTINUOUS | CLOCK_SOURCE_VALID_FOR_HRES | CLOCK_SOURCE_MUST_VERIFY,
	.resume = tsc_resume,
	.mark_unstable = tsc_cs_mark_unstable,
	.tick_stable = tsc_cs_tick_stable,
	.wd_list = {&clocksource_tsc.wd_list, &clocksource_tsc.wd_list},
};

extern "C" void mark_tsc_unstable(const char *reason)
{
	if (tsc_unstable)
		return;

	tsc_unstable = 1;
	if (using_native_sched_clock())
		clear_sched_clock_stable();
	pr_info("Marking TSC unstable due to %s\n", reason);

	clocksource_mark_unstable(&clocksource_tsc_early);
	clocksource_mark_unstable(&clocksource_tsc);
}

extern "C" int check_tsc_unstable(void)
{
	return tsc_unstable;
}

extern "C" int unsynchronized_tsc(void)
{
	if (!boot_cpu_has(X86_FEATURE_TSC) || tsc_unstable)
		return 1;

	/* Temporary: a clustered (multi-chassis) system is recognised by the
	 * APIC driver once it lands; no machine here is one. */

	if (boot_cpu_has(X86_FEATURE_CONSTANT_TSC))
		return 0;
	if (tsc_clocksource_reliable)
		return 0;

	/* Other vendors' TSCs may differ between sockets. */
	if (boot_cpu_data.x86_vendor != X86_VENDOR_INTEL && num_possible_cpus() > 1)
		return 1;
	return 0;
}

static int tsc_setup(char *str)
{
	if (!strcmp(str, "reliable"))
		tsc_clocksource_reliable = 1;
	if (!strncmp(str, "unstable", 8))
		mark_tsc_unstable("boot parameter");
	return 1;
}
__setup("tsc=", tsc_setup);

static int notsc_setup(char *str)
{
	mark_tsc_unstable("boot parameter notsc");
	return 1;
}
__setup("notsc", notsc_setup);

/* ---- Refinement a second after boot ---- */

static void tsc_refine_calibration_work(struct work_struct *work);
static DECLARE_DELAYED_WORK(tsc_irqwork, tsc_refine_calibration_work);

/* The refinement's two reference samples, one second apart. */
static u64 tsc_start = ULLONG_MAX, ref_start;
static int refine_hpet;

static void tsc_refine_calibration_work(struct work_struct *work)
{
	u64 tsc_stop, ref_stop, delta;
	unsigned long freq;
	int cpu;

	if (tsc_unstable)
		goto unreg;

	/* The first run takes the starting sample. */
	if (tsc_start == ULLONG_MAX) {
		refine_hpet = is_hpet_enabled();
		/* The second run, a second later (once the timer wheel runs
		 * timers). */
		queue_delayed_work(system_wq, &tsc_irqwork, HZ);
		tsc_start = tsc_read_refs(&ref_start, refine_hpet);
		return;
	}

	tsc_stop = tsc_read_refs(&ref_stop, refine_hpet);

	if (ref_start == ref_stop)
		goto out;
	if (tsc_start == ULLONG_MAX || tsc_stop == ULLONG_MAX)
		goto out;

	delta = tsc_stop - tsc_start;
	delta *= 1000000LL;
	if (refine_hpet)
		freq = calc_hpet_ref(delta, ref_start, ref_stop);
	else
		freq = calc_pmtimer_ref(delta, ref_start, ref_stop);

	/* More than 1 % off: keep the early value. */
	if ((freq > tsc_khz ? freq - tsc_khz : tsc_khz - freq) > tsc_khz / 100)
		goto out;

	tsc_khz = (unsigned int)freq;
	pr_info("Refined TSC clocksource calibration: %lu.%03lu MHz\n", (unsigned long)tsc_khz / 1000,
		(unsigned long)tsc_khz % 1000);

	/* The TSC-deadline timer's rate follows. */
	lapic_update_tsc_freq();

	for_each_possible_cpu(cpu)
		set_cyc2ns_scale(tsc_khz, cpu, tsc_stop);

out:
	if (tsc_unstable)
		goto unreg;

	if (boot_cpu_has(X86_FEATURE_ART))
		art_related_clocksource = &clocksource_tsc;
	clocksource_register_khz(&clocksource_tsc, tsc_khz);
unreg:
	clocksource_unregister(&clocksource_tsc_early);
}

static int init_tsc_clocksource(void)
{
	if (!boot_cpu_has(X86_FEATURE_TSC) || !tsc_khz)
		return 0;

	if (tsc_unstable)
		goto unreg;

	if (tsc_clocksource_reliable)
		clocksource_tsc.flags &= ~CLOCK_SOURCE_MUST_VERIFY;

	if (boot_cpu_has(X86_FEATURE_NONSTOP_TSC_S3))
		clocksource_tsc.flags |= CLOCK_SOURCE_SUSPEND_NONSTOP;

	/* A frequency the hardware told: nothing to refine. */
	if (boot_cpu_has(X86_FEATURE_TSC_KNOWN_FREQ)) {
		if (boot_cpu_has(X86_FEATURE_ART))
			art_related_clocksource = &clocksource_tsc;
		clocksource_register_khz(&clocksource_tsc, tsc_khz);
unreg:
		clocksource_unregister(&clocksource_tsc_early);
		return 0;
	}

	queue_delayed_work(system_wq, &tsc_irqwork, 0);
	return 0;
}
device_initcall(init_tsc_clocksource);

/* ---- Start-up ---- */

static void tsc_enable_sched_clock(void)
{
	/* Sanitise the boot CPU's adjust register before the first
	 * conversion. */
	tsc_store_and_check_tsc_adjust(true);
	cyc2ns_init_boot_cpu();
	static_branch_enable(&__use_tsc);
}

extern "C" void tsc_early_init(void)
{
	if (!boot_cpu_has(X86_FEATURE_TSC))
		return;
	if (!determine_cpu_tsc_frequencies(true))
		return;
	loops_per_jiffy = (unsigned long)tsc_khz * 1000 / HZ;

	tsc_enable_sched_clock();
}

extern "C" void tsc_init(void)
{
	/* The late calibration may use every reference. */
	if (x86_platform.calibrate_cpu == native_calibrate_cpu_early)
		x86_platform.calibrate_cpu = native_calibrate_cpu;

	if (!boot_cpu_has(X86_FEATURE_TSC)) {
		setup_clear_cpu_cap(X86_FEATURE_TSC_DEADLINE_TIMER);
		return;
	}

	if (!tsc_khz) {
		/* The early pass failed: try again with every reference. */
		if (!determine_cpu_tsc_frequencies(false)) {
			mark_tsc_unstable("could not calculate TSC khz");
			setup_clear_cpu_cap(X86_FEATURE_TSC_DEADLINE_TIMER);
			return;
		}
		tsc_enable_sched_clock();
	}

	cyc2ns_init_secondary_cpus();

	lpj_fine = (unsigned long)tsc_khz * 1000 / HZ;
	use_tsc_delay();

	if (boot_cpu_has(X86_FEATURE_TSC_RELIABLE))
		tsc_clocksource_reliable = 1;

	if (unsynchronized_tsc()) {
		mark_tsc_unstable("TSCs unsynchronized");
		return;
	}

	clocksource_register_khz(&clocksource_tsc_early, tsc_khz);
	detect_art();
}

/* For tests: the TSC clocksources and the scheduler clock's switch. */
struct clocksource *tsc_clocksource(bool early)
{
	return early ? &clocksource_tsc_early : &clocksource_tsc;
}

void tsc_test_set_cyc2ns_scale(unsigned long khz, int cpu, unsigned long long tsc_now)
{
	__set_cyc2ns_scale(khz, cpu, tsc_now);
}

void tsc_test_run_refinement(void)
{
	tsc_refine_calibration_work(&tsc_irqwork.work);
}

void tsc_test_reset_refinement(void)
{
	tsc_start = ULLONG_MAX;
}
