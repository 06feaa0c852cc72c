/* The local APIC timer as each processor's tick device.
 *
 * It counts down the bus clock divided by 16 (periodic or one-shot), or,
 * with the TSC-deadline feature, fires when the TSC passes a deadline.
 * The counting rate is measured once on the boot processor over 25 ticks
 * (100 ms), against the TSC when its rate is known and the jiffies
 * otherwise, cross-checked by the ACPI PM timer or, when that cannot
 * confirm, by the global tick device.  Every processor then registers
 * its own copy of the template.
 *
 * The clocks the measurement reads come through lapic_cal_clocks, so
 * that the arithmetic and the verdicts can be driven by scripted clocks. */

#include <asm/apic.h>
#include <asm/cpufeature.h>
#include <asm/hardirq.h>
#include <asm/irq_regs.h>
#include <asm/msr.h>
#include <asm/processor.h>
#include <asm/ptrace.h>
#include <asm/tsc.h>
#include <tarel/acpi_pmtmr.h>
#include <tarel/clockchips.h>
#include <tarel/cpumask.h>
#include <tarel/init.h>
#include <tarel/irqflags.h>
#include <tarel/jiffies.h>
#include <tarel/percpu.h>
#include <tarel/printk.h>
#include <tarel/smp.h>
#include <tarel/spinlock.h>
#include <tarel/string.h>

#include "lapic_timer.h"

extern "C" {
unsigned int lapic_timer_frequency;
int disable_apic_timer;
int local_apic_timer_c2_ok;
}

/* The TSC-deadline device counts TSC cycles divided by this. */
#define TSC_DIVISOR 8
/* The calibration spans 100 ms of ticks. */
#define LAPIC_CAL_LOOPS (HZ / 10)
/* The PM timer's 100 ms, and 1 % of it. */
#define PMTMR_TICKS_PER_SEC 3579545
#define PM_100MS 357954
#define PM_100MS_TOLERANCE 3579

static int lapic_next_event(unsigned long delta, struct clock_event_device *evt);
static int lapic_next_deadline(unsigned long delta, struct clock_event_device *evt);
static int lapic_timer_shutdown(struct clock_event_device *evt);
static int lapic_timer_set_periodic(struct clock_event_device *evt);
static int lapic_timer_set_oneshot(struct clock_event_device *evt);
static void lapic_timer_broadcast(const struct cpumask *mask);

/* The template every processor's device is copied from; a dummy until
 * the timer proved usable. */
struct clock_event_device lapic_clockevent = {
	.event_handler = nullptr,
	.set_next_event = lapic_next_event,
	.shift = 32,
	.features = CLOCK_EVT_FEAT_PERIODIC | CLOCK_EVT_FEAT_ONESHOT | CLOCK_EVT_FEAT_C3STOP |
		    CLOCK_EVT_FEAT_DUMMY,
	.set_state_periodic = lapic_timer_set_periodic,
	.set_state_oneshot = lapic_timer_set_oneshot,
	.set_state_oneshot_stopped = lapic_timer_shutdown,
	.set_state_shutdown = lapic_timer_shutdown,
	.broadcast = lapic_timer_broadcast,
	.name = "lapic",
	.rating = 100,
	.irq = -1,
};
DEFINE_PER_CPU(struct clock_event_device, lapic_events);

/* ---- Boot options ---- */

static int __init parse_disable_apic_timer(char *arg)
{
	disable_apic_timer = 1;
	return 0;
}
early_param("noapictimer", parse_disable_apic_timer);

static int __init parse_nolapic_timer(char *arg)
{
	return parse_disable_apic_timer(arg);
}
early_param("nolapic_timer", parse_nolapic_timer);

static int __init parse_lapic_timer_c2_ok(char *arg)
{
	local_apic_timer_c2_ok = 1;
	return 0;
}
early_param("lapic_timer_c2_ok", parse_lapic_timer_c2_ok);

static int __init apic_set_pmtimer(char *s)
{
	/* What "notsc" does: the TSC is not trusted for time. */
	mark_tsc_unstable("boot parameter notsc");
	return 1;
}
__setup("apicpmtimer", apic_set_pmtimer);

/* ---- Programming ---- */

extern "C" void __setup_APIC_LVTT(unsigned int clocks, int oneshot, int irqen)
{
	u32 lvtt_value = LOCAL_TIMER_VECTOR, tmp_value;

	if (!oneshot)
		lvtt_value |= APIC_LVT_TIMER_PERIODIC;
	else if (boot_cpu_has(X86_FEATURE_TSC_DEADLINE_TIMER))
		lvtt_value |= APIC_LVT_TIMER_TSCDEADLINE;
	if (!irqen)
		lvtt_value |= APIC_LVT_MASKED;
	apic_write(APIC_LVTT, lvtt_value);

	if (lvtt_value & APIC_LVT_TIMER_TSCDEADLINE) {
		/* The deadline write must not pass the mode switch. */
		__asm__ __volatile__("mfence" ::: "memory");
		return;
	}

	tmp_value = apic_read(APIC_TDCR);
	apic_write(APIC_TDCR, (tmp_value & ~0xFU) | APIC_TDR_DIV_16);
	if (!oneshot)
		apic_write(APIC_TMICT, clocks / APIC_DIVISOR);
}

static int lapic_next_event(unsigned long delta, struct clock_event_device *evt)
{
	apic_write(APIC_TMICT, (u32)delta);
	return 0;
}

static int lapic_next_deadline(unsigned long delta, struct clock_event_device *evt)
{
	u64 tsc = rdtsc();

	wrmsrl(MSR_IA32_TSC_DEADLINE, tsc + (u64)delta * TSC_DIVISOR);
	return 0;
}

static int lapic_timer_shutdown(struct clock_event_device *evt)
{
	u32 v;

	if (evt->features & CLOCK_EVT_FEAT_DUMMY)
		return 0;
	v = apic_read(APIC_LVTT);
	v |= APIC_LVT_MASKED | LOCAL_TIMER_VECTOR;
	apic_write(APIC_LVTT, v);
	apic_write(APIC_TMICT, 0);
	return 0;
}

static int lapic_timer_set_periodic_oneshot(struct clock_event_device *evt, bool oneshot)
{
	if (evt->features & CLOCK_EVT_FEAT_DUMMY)
		return 0;
	__setup_APIC_LVTT(lapic_timer_frequency, oneshot, 1);
	return 0;
}

static int lapic_timer_set_periodic(struct clock_event_device *evt)
{
	return lapic_timer_set_periodic_oneshot(evt, false);
}

static int lapic_timer_set_oneshot(struct clock_event_device *evt)
{
	return lapic_timer_set_periodic_oneshot(evt, true);
}

static void lapic_timer_broadcast(const struct cpumask *mask)
{
	apic->send_IPI_mask(mask, LOCAL_TIMER_VECTOR);
}

/* ---- The TSC-deadline errata ---- */

static u32 hsx_deadline_rev(u8 stepping)
{
	switch (stepping) {
	case 0x02: return 0x3a;
	case 0x04: return 0x0f;
	}
	return ~0U;
}

static u32 bdx_deadline_rev(u8 stepping)
{
	switch (stepping) {
	case 0x02: return 0x00000011;
	case 0x03: return 0x0700000e;
	case 0x04: return 0x0f00000c;
	case 0x05: return 0x0e000003;
	}
	return ~0U;
}

static u32 skx_deadline_rev(u8 stepping)
{
	switch (stepping) {
	case 0x03: return 0x01000136;
	case 0x04: return 0x02000014;
	}
	if (stepping > 4)
		return 0;
	return ~0U;
}

/* Intel family 6: the first microcode revision whose TSC-deadline timer
 * works, fixed or by stepping. */
struct deadline_row {
	u8 model;
	u32 rev;
	u32 (*rev_of)(u8 stepping);
};

static constexpr struct deadline_row deadline_match[] = {
	{ 0x3F, 0, hsx_deadline_rev },
	{ 0x4F, 0x0b000020, nullptr },
	{ 0x56, 0, bdx_deadline_rev },
	{ 0x55, 0, skx_deadline_rev },
	{ 0x3C, 0x22, nullptr },
	{ 0x45, 0x20, nullptr },
	{ 0x46, 0x17, nullptr },
	{ 0x3D, 0x25, nullptr },
	{ 0x47, 0x17, nullptr },
	{ 0x4E, 0xb2, nullptr },
	{ 0x5E, 0xb2, nullptr },
	{ 0x8E, 0x52, nullptr },
	{ 0x9E, 0x52, nullptr },
};

extern "C" bool lapic_deadline_min_rev(const struct cpuinfo_x86 *c, u32 *rev)
{
	if (c->x86_vendor != X86_VENDOR_INTEL || c->x86 != 6)
		return false;
	for (const struct deadline_row &r : deadline_match) {
		if (r.model != c->x86_model)
			continue;
		*rev = r.rev_of ? r.rev_of(c->x86_stepping) : r.rev;
		return true;
	}
	return false;
}

extern "C" bool apic_validate_deadline_timer(void)
{
	u32 rev;

	if (!boot_cpu_has(X86_FEATURE_TSC_DEADLINE_TIMER))
		return false;
	if (boot_cpu_has(X86_FEATURE_HYPERVISOR))
		return true;
	if (!lapic_deadline_min_rev(&boot_cpu_data, &rev))
		return true;
	if (boot_cpu_data.microcode >= rev)
		return true;

	setup_clear_cpu_cap(X86_FEATURE_TSC_DEADLINE_TIMER);
	pr_err("[Firmware Bug]: TSC_DEADLINE disabled due to Errata; please update microcode to version: 0x%x (or later)\n",
	       rev);
	return false;
}

/* ---- Calibration ---- */

static u64 real_tsc(void)
{
	return boot_cpu_has(X86_FEATURE_TSC) ? rdtsc() : 0;
}
static unsigned long real_jiffies(void)
{
	return READ_ONCE(jiffies);
}
static u32 real_apic_count(void)
{
	return apic_read(APIC_TMCCT);
}
static void real_relax(void)
{
	cpu_relax();
}

const struct lapic_cal_clocks lapic_cal_real_clocks = {
	.tsc = real_tsc,
	.jiffies = real_jiffies,
	.pm = acpi_pm_read_early,
	.apic_count = real_apic_count,
	.relax = real_relax,
};
const struct lapic_cal_clocks *lapic_cal_clocks = &lapic_cal_real_clocks;

static int lapic_cal_loops = -1;
static long lapic_cal_t1, lapic_cal_t2;
static unsigned long long lapic_cal_tsc1, lapic_cal_tsc2;
static long lapic_cal_pm1, lapic_cal_pm2;
static unsigned long lapic_cal_j1, lapic_cal_j2;

/* One sample: the first at loop 0, the last at loop 25. */
static void lapic_cal_handler(struct clock_event_device *dev)
{
	unsigned long long tsc = lapic_cal_clocks->tsc();
	long tapic = lapic_cal_clocks->apic_count();
	unsigned long pm = lapic_cal_clocks->pm();

	int loop = READ_ONCE(lapic_cal_loops);

	WRITE_ONCE(lapic_cal_loops, loop + 1);
	switch (loop) {
	case 0:
		lapic_cal_t1 = tapic;
		lapic_cal_tsc1 = tsc;
		lapic_cal_pm1 = (long)pm;
		lapic_cal_j1 = lapic_cal_clocks->jiffies();
		break;
	case LAPIC_CAL_LOOPS:
		lapic_cal_t2 = tapic;
		lapic_cal_tsc2 = tsc;
		/* One wrap of the 24-bit counter. */
		if ((long)pm < lapic_cal_pm1)
			pm += 1UL << 24;
		lapic_cal_pm2 = (long)pm;
		lapic_cal_j2 = lapic_cal_clocks->jiffies();
		break;
	}
}

extern "C" int calibrate_by_pmtimer(long deltapm, long *delta, long *deltatsc)
{
	const long pm_100ms = PM_100MS, pm_thresh = PM_100MS_TOLERANCE;
	u64 res;

	apic_printk(APIC_VERBOSE, "... PM-Timer delta = %ld\n", deltapm);
	if (deltapm == 0)
		return -1;

	/* A delta within 1 % of 100 ms confirms the measurement. */
	if (deltapm > (pm_100ms - pm_thresh) && deltapm < (pm_100ms + pm_thresh)) {
		apic_printk(APIC_VERBOSE, "... PM-Timer result ok\n");
		return 0;
	}

	/* Otherwise the PM timer's 100 ms corrects the deltas. */
	res = ((u64)deltapm * 1000) / PMTMR_TICKS_PER_SEC;
	pr_warn("APIC calibration not consistent with PM-Timer: %ldms instead of 100ms\n", (long)res);

	res = ((u64)*delta * pm_100ms) / (u64)deltapm;
	pr_info("APIC delta adjusted to PM-Timer: %lu (%ld)\n", (unsigned long)res, *delta);
	*delta = (long)res;

	if (boot_cpu_has(X86_FEATURE_TSC)) {
		res = ((u64)*deltatsc * pm_100ms) / (u64)deltapm;
		apic_printk(APIC_VERBOSE, "TSC delta adjusted to PM-Timer: %lu (%ld)\n",
			    (unsigned long)res, *deltatsc);
		*deltatsc = (long)res;
	}
	return 0;
}

/* ticks per nsec scaled by 2^shift. */
static u32 div_sc(unsigned long ticks, unsigned long nsec, int shift)
{
	return (u32)(((u64)ticks << shift) / nsec);
}

static void lapic_set_deltas(u32 max_ticks)
{
	lapic_clockevent.max_delta_ns = clockevent_delta2ns(max_ticks, &lapic_clockevent);
	lapic_clockevent.max_delta_ticks = max_ticks;
	lapic_clockevent.min_delta_ns = clockevent_delta2ns(0xF, &lapic_clockevent);
	lapic_clockevent.min_delta_ticks = 0xF;
}

/* Waits for the next tick by the TSC, or by the jiffies without a TSC
 * rate. */
static void lapic_cal_wait_tick(u64 *tsc_start, u64 tsc_perj, unsigned long *jif_start)
{
	const struct lapic_cal_clocks *c = lapic_cal_clocks;

	if (tsc_perj) {
		while (c->tsc() - *tsc_start < tsc_perj)
			c->relax();
		*tsc_start += tsc_perj;
	} else {
		while (c->jiffies() == *jif_start)
			c->relax();
		*jif_start = c->jiffies();
	}
}

extern "C" int calibrate_APIC_clock(void)
{
	struct clock_event_device *levt = this_cpu_ptr(&lapic_events);
	const struct lapic_cal_clocks *c = lapic_cal_clocks;
	u64 tsc_perj = 0, tsc_start = 0;
	unsigned long jif_start, deltaj;
	long delta, deltatsc;
	int pm_referenced;

	if (boot_cpu_has(X86_FEATURE_TSC_DEADLINE_TIMER))
		return 0;

	/* A platform told the rate. */
	if (lapic_timer_frequency) {
		apic_printk(APIC_VERBOSE, "lapic timer already calibrated %d\n", lapic_timer_frequency);
		lapic_clockevent.mult = div_sc(lapic_timer_frequency / APIC_DIVISOR, TICK_NSEC,
					       (int)lapic_clockevent.shift);
		lapic_set_deltas(0x7FFFFF);
		lapic_clockevent.features &= ~CLOCK_EVT_FEAT_DUMMY;
		return 0;
	}

	apic_printk(APIC_VERBOSE, "Using local APIC timer interrupts.\n"
				  "calibrating APIC timer ...\n");

	local_irq_disable();
	/* The longest count, masked: only the counter is wanted. */
	__setup_APIC_LVTT(0xffffffff, 0, 0);
	jif_start = c->jiffies();
	if (tsc_khz) {
		tsc_start = c->tsc();
		tsc_perj = (u64)tsc_khz * 1000 / HZ;
	}
	WRITE_ONCE(lapic_cal_loops, 0);
	local_irq_enable();

	while (READ_ONCE(lapic_cal_loops) <= LAPIC_CAL_LOOPS) {
		lapic_cal_wait_tick(&tsc_start, tsc_perj, &jif_start);
		local_irq_disable();
		lapic_cal_handler(nullptr);
		local_irq_enable();
	}

	local_irq_disable();
	/* The counter runs down. */
	delta = lapic_cal_t1 - lapic_cal_t2;
	apic_printk(APIC_VERBOSE, "... lapic delta = %ld\n", delta);
	deltatsc = (long)(lapic_cal_tsc2 - lapic_cal_tsc1);

	pm_referenced = !calibrate_by_pmtimer(lapic_cal_pm2 - lapic_cal_pm1, &delta, &deltatsc);

	lapic_clockevent.mult = div_sc((unsigned long)delta, TICK_NSEC * LAPIC_CAL_LOOPS,
				       (int)lapic_clockevent.shift);
	lapic_set_deltas(0x7FFFFFFF);
	lapic_timer_frequency = (u32)((delta * APIC_DIVISOR) / LAPIC_CAL_LOOPS);

	apic_printk(APIC_VERBOSE, "..... delta %ld\n", delta);
	apic_printk(APIC_VERBOSE, "..... mult: %u\n", lapic_clockevent.mult);
	apic_printk(APIC_VERBOSE, "..... calibration result: %u\n", lapic_timer_frequency);
	if (boot_cpu_has(X86_FEATURE_TSC))
		apic_printk(APIC_VERBOSE, "..... CPU clock speed is %ld.%04ld MHz.\n",
			    (deltatsc / LAPIC_CAL_LOOPS) / (1000000 / HZ),
			    (deltatsc / LAPIC_CAL_LOOPS) % (1000000 / HZ));
	apic_printk(APIC_VERBOSE, "..... host bus clock speed is %u.%04u MHz.\n",
		    lapic_timer_frequency / (1000000 / HZ), lapic_timer_frequency % (1000000 / HZ));

	/* Fewer than 4000 counts per tick cannot time the tick. */
	if (lapic_timer_frequency < (1000000 / HZ)) {
		local_irq_enable();
		pr_warn("APIC frequency too slow, disabling apic timer\n");
		return -1;
	}

	levt->features &= ~CLOCK_EVT_FEAT_DUMMY;

	/* Without the PM timer's word, 25 periods of the timer must span
	 * 25 jiffies of the global tick device, within two. */
	if (!pm_referenced && global_clock_event) {
		apic_printk(APIC_VERBOSE, "... verify APIC timer\n");
		levt->event_handler = lapic_cal_handler;
		lapic_timer_set_periodic(levt);
		WRITE_ONCE(lapic_cal_loops, -1);
		local_irq_enable();
		while (READ_ONCE(lapic_cal_loops) <= LAPIC_CAL_LOOPS)
			c->relax();
		local_irq_disable();
		lapic_timer_shutdown(levt);

		deltaj = lapic_cal_j2 - lapic_cal_j1;
		apic_printk(APIC_VERBOSE, "... jiffies delta = %lu\n", deltaj);
		if (deltaj >= LAPIC_CAL_LOOPS - 2 && deltaj <= LAPIC_CAL_LOOPS + 2)
			apic_printk(APIC_VERBOSE, "... jiffies result ok\n");
		else
			levt->features |= CLOCK_EVT_FEAT_DUMMY;
	}
	local_irq_enable();

	if (levt->features & CLOCK_EVT_FEAT_DUMMY) {
		pr_warn("APIC timer disabled due to verification failure\n");
		return -1;
	}
	return 0;
}

/* ---- Registration ---- */

extern "C" void setup_APIC_timer(void)
{
	struct clock_event_device *levt = this_cpu_ptr(&lapic_events);

	if (boot_cpu_has(X86_FEATURE_ARAT)) {
		lapic_clockevent.features &= ~CLOCK_EVT_FEAT_C3STOP;
		/* Keeps running in deep idle: better than the HPET. */
		lapic_clockevent.rating = 150;
	}

	memcpy(levt, &lapic_clockevent, sizeof(*levt));
	levt->cpumask = cpumask_of(smp_processor_id());

	if (boot_cpu_has(X86_FEATURE_TSC_DEADLINE_TIMER)) {
		levt->name = "lapic-deadline";
		levt->features &= ~(CLOCK_EVT_FEAT_PERIODIC | CLOCK_EVT_FEAT_DUMMY);
		levt->set_next_event = lapic_next_deadline;
		clockevents_config_and_register(levt, tsc_khz * (1000 / TSC_DIVISOR), 0xF, ~0UL);
	} else {
		clockevents_register_device(levt);
	}
}

/* Temporary: the AMD E400 idle erratum's set-up belongs to the idle code,
 * which does not exist yet. */
extern "C" __weak void amd_e400_c1e_apic_setup(void)
{
}

extern "C" void __init setup_boot_APIC_clock(void)
{
	if (disable_apic_timer) {
		pr_info("Disabling APIC timer\n");
		/* Other processors get the tick by broadcast through it. */
		if (num_possible_cpus() > 1) {
			lapic_clockevent.mult = 1;
			setup_APIC_timer();
		}
		return;
	}

	if (calibrate_APIC_clock()) {
		if (num_possible_cpus() > 1)
			setup_APIC_timer();
		return;
	}

	lapic_clockevent.features &= ~CLOCK_EVT_FEAT_DUMMY;
	setup_APIC_timer();
	amd_e400_c1e_apic_setup();
}

extern "C" void setup_secondary_APIC_clock(void)
{
	setup_APIC_timer();
	amd_e400_c1e_apic_setup();
}

static void __lapic_update_tsc_freq(void *info)
{
	struct clock_event_device *levt = this_cpu_ptr(&lapic_events);

	if (!boot_cpu_has(X86_FEATURE_TSC_DEADLINE_TIMER))
		return;
	clockevents_update_freq(levt, tsc_khz * (1000 / TSC_DIVISOR));
}

extern "C" void lapic_update_tsc_freq(void)
{
	on_each_cpu(__lapic_update_tsc_freq, nullptr, 0);
}

extern "C" int setup_profiling_timer(unsigned int multiplier)
{
	return -EINVAL;
}

/* ---- The interrupt ---- */

static void local_apic_timer_interrupt(void)
{
	struct clock_event_device *evt = this_cpu_ptr(&lapic_events);

	if (!evt->event_handler) {
		pr_warn("Spurious LAPIC timer interrupt on cpu %d\n", smp_processor_id());
		lapic_timer_shutdown(evt);
		return;
	}
	inc_irq_stat(apic_timer_irqs);
	evt->event_handler(evt);
}

extern "C" void smp_apic_timer_interrupt(struct pt_regs *regs)
{
	struct pt_regs *old_regs = entering_ack_irq(regs);

	local_apic_timer_interrupt();
	exiting_irq(old_regs);
}
