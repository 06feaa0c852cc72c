// The local APIC code over a fake register bank: a copy of a driver whose
// register access goes to a map that records every write.  Covers the
// driver choice, IPI encodings, the bounded ICR wait, APIC-id helpers,
// the external-NMI option, the stale-interrupt clearing, the TSC-deadline
// errata rows and the timer calibration driven by scripted clocks.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "../../../../lib/klog_capture.h"

#include <asm/apic.h>
#include <asm/cpufeature.h>
#include <asm/hardirq.h>
#include <asm/processor.h>
#include <asm/tsc.h>
#include <tarel/clockchips.h>
#include <tarel/cpumask.h>
#include <tarel/errno.h>
#include <tarel/irqflags.h>
#include <tarel/percpu.h>
#include <tarel/timekeeping.h>

#include "../../../../../../arch/x86/kernel/apic/lapic_timer.h"
#include "../../../../../../kernel/time/tick-internal.h"

extern "C" int apic_set_extnmi(char *arg);

namespace {

void set_cap(unsigned int bit)
{
	boot_cpu_data.x86_capability[bit / 32] |= 1u << (bit % 32);
}
void clear_cap(unsigned int bit)
{
	boot_cpu_data.x86_capability[bit / 32] &= ~(1u << (bit % 32));
}

// ---- The fake register bank ----

std::map<u32, u32> regs;
std::vector<std::pair<u32, u32>> writes;
unsigned int icr_reads;
bool icr_stuck;   // the delivery-status bit never clears
u32 stale_isr;    // ISR word 0 reads this on every round
int isr_rounds;   // ...for this many rounds (negative: forever)

u32 fake_read(u32 reg)
{
	if (reg == APIC_ICR) {
		icr_reads++;
		if (icr_stuck)
			return regs[reg] | APIC_ICR_BUSY;
	}
	if (reg == APIC_ISR && isr_rounds) {
		if (isr_rounds > 0)
			isr_rounds--;
		return stale_isr;
	}
	return regs[reg];
}

void fake_write(u32 reg, u32 v)
{
	writes.push_back({ reg, v });
	regs[reg] = v;
}

struct apic fake_flat, fake_physflat;
struct apic *saved_apic;

std::vector<u32> written(u32 reg)
{
	std::vector<u32> out;
	for (auto &w : writes)
		if (w.first == reg)
			out.push_back(w.second);
	return out;
}

void set_mask(struct cpumask *m, int n)
{
	cpumask_clear(m);
	for (int i = 0; i < n; i++)
		cpumask_set_cpu(i, m);
}

class Apic : public ::testing::Test {
protected:
	struct cpumask saved_possible, saved_online;

	void SetUp() override
	{
		regs.clear();
		writes.clear();
		icr_reads = 0;
		icr_stuck = false;
		stale_isr = 0;
		isr_rounds = 0;
		klog::clear();
		saved_apic = apic;
		fake_flat = apic_flat;
		fake_physflat = apic_physflat;
		for (struct apic *a : { &fake_flat, &fake_physflat }) {
			a->read = fake_read;
			a->write = fake_write;
			a->eoi_write = fake_write;
		}
		apic = &fake_flat;
		cpumask_copy(&saved_possible, cpu_possible_mask);
		cpumask_copy(&saved_online, cpu_online_mask);
	}

	void TearDown() override
	{
		apic = saved_apic;
		cpumask_copy(&__cpu_possible_mask, &saved_possible);
		cpumask_copy(&__cpu_online_mask, &saved_online);
	}
};

// ---- Driver choice ----

TEST_F(Apic, PhysicalFlatTakesOverAboveEightProcessors)
{
	struct {
		int possible;
		const char *driver;
		bool switched;
	} cases[] = {
		{ 8, "flat", false },
		{ 9, "physical flat", true },
	};
	for (auto &c : cases) {
		apic = &apic_flat;
		klog::clear();
		set_mask(&__cpu_possible_mask, c.possible);
		default_setup_apic_routing();
		EXPECT_STREQ(apic->name, c.driver) << c.possible;
		EXPECT_EQ(klog::text.find("Switched APIC routing to physical flat.\n") != std::string::npos,
			  c.switched)
			<< c.possible;
	}
	// Chosen once, it stays chosen: no second message.
	klog::clear();
	set_mask(&__cpu_possible_mask, 2);
	default_setup_apic_routing();
	EXPECT_STREQ(apic->name, "physical flat");
	EXPECT_EQ(klog::text, "");
}

// ---- IPIs ----

TEST_F(Apic, FlatNmiToAllGoesByMaskOtherVectorsByShortcut)
{
	set_mask(&__cpu_online_mask, 2);
	apic->send_IPI_all(NMI_VECTOR);
	EXPECT_EQ(written(APIC_ICR2), std::vector<u32>{ 0x3u << 24 });
	EXPECT_EQ(written(APIC_ICR), std::vector<u32>{ APIC_DEST_LOGICAL | APIC_DM_NMI });

	writes.clear();
	apic->send_IPI_all(0xf0);
	EXPECT_TRUE(written(APIC_ICR2).empty());
	EXPECT_EQ(written(APIC_ICR), std::vector<u32>{ APIC_DEST_ALLINC | APIC_DEST_LOGICAL | 0xf0 });
}

TEST_F(Apic, FlatAllButSelfLeavesTheSenderOut)
{
	// Only the sender online: nothing is sent.
	set_mask(&__cpu_online_mask, 1);
	apic->send_IPI_allbutself(0xf0);
	EXPECT_TRUE(writes.empty());

	set_mask(&__cpu_online_mask, 3);
	apic->send_IPI_allbutself(0xf0);
	EXPECT_EQ(written(APIC_ICR2), std::vector<u32>{ 0x6u << 24 });
	EXPECT_EQ(written(APIC_ICR), std::vector<u32>{ APIC_DEST_LOGICAL | 0xf0 });
}

TEST_F(Apic, PhysicalIpisGoOneByOneToEachApicId)
{
	apic = &fake_physflat;
	set_mask(&__cpu_online_mask, 2);
	per_cpu(x86_cpu_to_apicid, 0) = 0;
	per_cpu(x86_cpu_to_apicid, 1) = 5;
	apic->send_IPI_allbutself(0xf1);
	EXPECT_EQ(written(APIC_ICR2), std::vector<u32>{ 5u << 24 });
	EXPECT_EQ(written(APIC_ICR), std::vector<u32>{ 0xf1u });
	writes.clear();
	apic->send_IPI_self(0xf6);
	EXPECT_EQ(written(APIC_ICR), std::vector<u32>{ APIC_DEST_SELF | 0xf6 });
	per_cpu(x86_cpu_to_apicid, 1) = BAD_APICID;
}

TEST_F(Apic, BoundedIcrWaitGivesUpAfter1001Reads)
{
	unsigned int retries = this_cpu_read(irq_stat.icr_read_retry_count);

	icr_stuck = true;
	EXPECT_EQ(native_safe_apic_wait_icr_idle(), (u32)APIC_ICR_BUSY);
	EXPECT_EQ(icr_reads, 1001u);
	EXPECT_EQ(this_cpu_read(irq_stat.icr_read_retry_count), retries + 1001);

	// Idle: one read, no retry.
	icr_stuck = false;
	icr_reads = 0;
	EXPECT_EQ(native_safe_apic_wait_icr_idle(), 0u);
	EXPECT_EQ(icr_reads, 1u);
}

// ---- Ids ----

TEST_F(Apic, PresentToApicIdOnlyForPresentProcessors)
{
	struct cpumask saved_present;
	cpumask_copy(&saved_present, cpu_present_mask);
	cpumask_clear(&__cpu_present_mask);
	cpumask_set_cpu(0, &__cpu_present_mask);
	u16 saved = per_cpu(x86_bios_cpu_apicid, 0);
	per_cpu(x86_bios_cpu_apicid, 0) = 7;

	EXPECT_EQ(default_cpu_present_to_apicid(0), 7);
	EXPECT_EQ(default_cpu_present_to_apicid(1), 0xFFFF);
	EXPECT_EQ(default_cpu_present_to_apicid(-1), 0xFFFF);
	EXPECT_EQ(default_cpu_present_to_apicid((int)nr_cpu_ids), 0xFFFF);

	per_cpu(x86_bios_cpu_apicid, 0) = saved;
	cpumask_copy(&__cpu_present_mask, &saved_present);
}

// ---- Options ----

TEST_F(Apic, ExternalNmiOptionComparesPrefixes)
{
	struct {
		const char *arg;
		int ret;
		int mode;
	} cases[] = {
		{ "all", 0, APIC_EXTNMI_ALL },	 { "allx", 0, APIC_EXTNMI_ALL },
		{ "none", 0, APIC_EXTNMI_NONE }, { "bsp", 0, APIC_EXTNMI_BSP },
		{ "non", -EINVAL, APIC_EXTNMI_BSP }, { "foo", -EINVAL, APIC_EXTNMI_BSP },
	};
	for (auto &c : cases) {
		apic_extnmi = APIC_EXTNMI_BSP;
		std::string arg = c.arg;
		EXPECT_EQ(apic_set_extnmi(arg.data()), c.ret) << c.arg;
		EXPECT_EQ(apic_extnmi, c.mode) << c.arg;
	}
	EXPECT_NE(klog::text.find("Unknown external NMI delivery mode `foo' ignored\n"), std::string::npos);
	EXPECT_EQ(apic_set_extnmi(nullptr), -EINVAL);
	apic_extnmi = APIC_EXTNMI_BSP;
}

// ---- Stale interrupts ----

TEST_F(Apic, StaleInServiceBitsAreAcknowledgedRoundByRound)
{
	// Two vectors in service for three rounds: two EOIs each round.
	stale_isr = 0x00000003;
	isr_rounds = 3;
	EXPECT_EQ(apic_pending_intr_clear(), 4);
	EXPECT_EQ(written(APIC_EOI).size(), 6u);
	EXPECT_EQ(klog::text.find("Stale IRR"), std::string::npos);
}

TEST_F(Apic, StaleInterruptsGiveUpAfter512Rounds)
{
	stale_isr = 0x80000000;
	isr_rounds = -1;
	regs[APIC_IRR + 0x70] = 0x1;
	EXPECT_EQ(apic_pending_intr_clear(), 512);
	EXPECT_EQ(written(APIC_EOI).size(), 512u);
	EXPECT_NE(klog::text.find("APIC: Stale IRR: "), std::string::npos);
	EXPECT_NE(klog::text.find(" ISR: "), std::string::npos);
}

// ---- TSC-deadline errata ----

TEST_F(Apic, DeadlineErrataRows)
{
	struct {
		u8 vendor, family, model, stepping;
		bool row;
		u32 rev;
	} cases[] = {
		{ X86_VENDOR_INTEL, 6, 0x56, 6, true, ~0U },      // no microcode is good
		{ X86_VENDOR_INTEL, 6, 0x56, 4, true, 0x0f00000c },
		{ X86_VENDOR_INTEL, 6, 0x3F, 2, true, 0x3a },
		{ X86_VENDOR_INTEL, 6, 0x55, 5, true, 0 },        // above stepping 4: any
		{ X86_VENDOR_INTEL, 6, 0x55, 2, true, ~0U },
		{ X86_VENDOR_INTEL, 6, 0x9E, 9, true, 0x52 },
		{ X86_VENDOR_INTEL, 6, 0x1A, 5, false, 0 },       // not listed
		{ X86_VENDOR_AMD, 6, 0x56, 6, false, 0 },         // Intel only
		{ X86_VENDOR_INTEL, 15, 0x56, 6, false, 0 },      // family 6 only
	};
	for (auto &c : cases) {
		struct cpuinfo_x86 ci = {};
		ci.x86_vendor = c.vendor;
		ci.x86 = c.family;
		ci.x86_model = c.model;
		ci.x86_stepping = c.stepping;
		u32 rev = 12345;
		EXPECT_EQ(lapic_deadline_min_rev(&ci, &rev), c.row) << std::hex << (int)c.model;
		if (c.row)
			EXPECT_EQ(rev, c.rev) << std::hex << (int)c.model;
	}
}

TEST_F(Apic, DeadlineTimerDroppedBelowTheRevision)
{
	struct cpuinfo_x86 saved = boot_cpu_data;
	boot_cpu_data.x86_vendor = X86_VENDOR_INTEL;
	boot_cpu_data.x86 = 6;
	boot_cpu_data.x86_model = 0x56;
	boot_cpu_data.x86_stepping = 6;
	boot_cpu_data.microcode = 0xfffffffe;
	clear_cap(X86_FEATURE_HYPERVISOR);
	set_cap(X86_FEATURE_TSC_DEADLINE_TIMER);

	EXPECT_FALSE(apic_validate_deadline_timer());
	EXPECT_FALSE(boot_cpu_has(X86_FEATURE_TSC_DEADLINE_TIMER));
	EXPECT_NE(klog::text.find("[Firmware Bug]: TSC_DEADLINE disabled due to Errata; please update microcode to version: 0xffffffff (or later)\n"),
		  std::string::npos);

	// Under a hypervisor the microcode is not the guest's business.
	boot_cpu_data = saved;
	boot_cpu_data.x86_vendor = X86_VENDOR_INTEL;
	boot_cpu_data.x86 = 6;
	boot_cpu_data.x86_model = 0x56;
	boot_cpu_data.x86_stepping = 6;
	set_cap(X86_FEATURE_TSC_DEADLINE_TIMER);
	set_cap(X86_FEATURE_HYPERVISOR);
	EXPECT_TRUE(apic_validate_deadline_timer());
	boot_cpu_data = saved;
}

// ---- Calibration ----

TEST_F(Apic, PmTimerWithinOnePercentConfirmsOtherwiseCorrects)
{
	struct {
		long deltapm;
		bool corrected;
	} cases[] = {
		{ 357954, false },	  { 357954 + 3578, false }, { 357954 - 3578, false },
		{ 357954 + 3579, true }, { 357954 - 3579, true },  { 300000, true },
	};
	for (auto &c : cases) {
		long delta = 6250000, deltatsc = 244500000;
		klog::clear();
		EXPECT_EQ(calibrate_by_pmtimer(c.deltapm, &delta, &deltatsc), 0) << c.deltapm;
		if (!c.corrected) {
			EXPECT_EQ(delta, 6250000) << c.deltapm;
			EXPECT_EQ(klog::text.find("not consistent"), std::string::npos);
		} else {
			EXPECT_EQ(delta, (long)(6250000ULL * 357954 / c.deltapm)) << c.deltapm;
			EXPECT_NE(klog::text.find("APIC calibration not consistent with PM-Timer: "),
				  std::string::npos);
		}
	}
	long delta = 1, deltatsc = 1;
	EXPECT_EQ(calibrate_by_pmtimer(0, &delta, &deltatsc), -1);
	klog::clear();
	delta = 6250000;
	EXPECT_EQ(calibrate_by_pmtimer(300000, &delta, &deltatsc), 0);
	EXPECT_NE(klog::text.find("APIC calibration not consistent with PM-Timer: 83ms instead of 100ms\n"),
		  std::string::npos);
	EXPECT_NE(klog::text.find("APIC delta adjusted to PM-Timer: 7457375 (6250000)\n"),
		  std::string::npos);
}

// Scripted clocks: jiffies advance by one per wait during the
// measurement, and the APIC counter drops `per_tick` per jiffy.  During
// verification every wait is one timer period: the handler runs, and the
// jiffies step so that 25 periods span `verify_jiffies`.
struct Script {
	unsigned long jiffies;
	unsigned long per_tick;
	unsigned long verify_jiffies;
	int period;
} script;

unsigned long fake_jiffies()
{
	return script.jiffies;
}
u32 fake_count()
{
	return (u32)(0x0fffffff - script.jiffies * script.per_tick);
}
u64 no_tsc()
{
	return 0;
}
u32 no_pm()
{
	return 0;
}
void fake_relax()
{
	struct clock_event_device *levt = this_cpu_ptr(&lapic_events);

	if (levt->event_handler && (regs[APIC_LVTT] & APIC_LVT_TIMER_PERIODIC) &&
	    !(regs[APIC_LVTT] & APIC_LVT_MASKED)) {
		script.jiffies = 1000 + script.period * script.verify_jiffies / 25;
		script.period++;
		levt->event_handler(levt);
		return;
	}
	script.jiffies++;
}

const struct lapic_cal_clocks scripted = {
	.tsc = no_tsc,
	.jiffies = fake_jiffies,
	.pm = no_pm,
	.apic_count = fake_count,
	.relax = fake_relax,
};

class Calibration : public Apic {
protected:
	struct clock_event_device saved_template, saved_levt;
	struct clock_event_device global = {};
	unsigned int saved_khz;

	void SetUp() override
	{
		static bool time_kept;

		/* Registering a device hands it to the tick, which reads the
		 * time. */
		if (!time_kept) {
			timekeeping_init();
			time_kept = true;
		}
		Apic::SetUp();
		saved_template = lapic_clockevent;
		saved_levt = *this_cpu_ptr(&lapic_events);
		saved_khz = tsc_khz;
		tsc_khz = 0;
		lapic_timer_frequency = 0;
		lapic_cal_clocks = &scripted;
		global_clock_event = &global;
		script = {};
		apic_verbosity = APIC_VERBOSE;
	}
	void TearDown() override
	{
		lapic_cal_clocks = &lapic_cal_real_clocks;
		global_clock_event = nullptr;
		lapic_clockevent = saved_template;
		*this_cpu_ptr(&lapic_events) = saved_levt;
		tsc_khz = saved_khz;
		lapic_timer_frequency = 0;
		apic_verbosity = APIC_QUIET;
		clear_cap(X86_FEATURE_TSC_DEADLINE_TIMER);
		Apic::TearDown();
	}
};

TEST_F(Calibration, JiffiesVerificationAcceptsTwoEitherSide)
{
	for (unsigned long deltaj = 22; deltaj <= 28; deltaj++) {
		script = {};
		script.per_tick = 62500; // 1 GHz bus: 1000000 counts per jiffy
		script.verify_jiffies = deltaj;
		*this_cpu_ptr(&lapic_events) = {};
		lapic_timer_frequency = 0;
		klog::clear();
		bool ok = deltaj >= 23 && deltaj <= 27;
		EXPECT_EQ(calibrate_APIC_clock(), ok ? 0 : -1) << deltaj;
		EXPECT_EQ(lapic_timer_frequency, 1000000u) << deltaj;
		EXPECT_NE(klog::text.find("... jiffies delta = " + std::to_string(deltaj) + "\n"),
			  std::string::npos)
			<< deltaj;
		EXPECT_EQ(klog::text.find("APIC timer disabled due to verification failure\n") ==
				  std::string::npos,
			  ok)
			<< deltaj;
		// The timer is left masked after the check.
		EXPECT_TRUE(regs[APIC_LVTT] & APIC_LVT_MASKED) << deltaj;
	}
}

TEST_F(Calibration, TooSlowATimerIsNotUsed)
{
	script.per_tick = 249; // 249 * 16 = 3984 counts per tick
	EXPECT_EQ(calibrate_APIC_clock(), -1);
	EXPECT_EQ(lapic_timer_frequency, 3984u);
	EXPECT_NE(klog::text.find("APIC frequency too slow, disabling apic timer\n"), std::string::npos);
	// It stays a dummy: nothing is registered later but the dummy.
	EXPECT_TRUE(lapic_clockevent.features & CLOCK_EVT_FEAT_DUMMY);
}

TEST_F(Calibration, DeadlineTimerNeedsNoMeasurement)
{
	set_cap(X86_FEATURE_TSC_DEADLINE_TIMER);
	tsc_khz = 2000000;
	EXPECT_EQ(calibrate_APIC_clock(), 0);
	EXPECT_TRUE(writes.empty());
	EXPECT_EQ(script.jiffies, 0u);

	lapic_clockevent.features &= ~CLOCK_EVT_FEAT_DUMMY;
	setup_APIC_timer();
	struct clock_event_device *levt = this_cpu_ptr(&lapic_events);
	EXPECT_STREQ(levt->name, "lapic-deadline");
	EXPECT_FALSE(levt->features & CLOCK_EVT_FEAT_PERIODIC);
	EXPECT_TRUE(levt->features & CLOCK_EVT_FEAT_ONESHOT);
	EXPECT_EQ(levt->min_delta_ticks, 0xFu);
	EXPECT_EQ(levt->max_delta_ticks, ~0UL);
	// Frequency tsc_khz * 125 (the TSC divided by 8): 250 MHz, 4 ns a tick.
	EXPECT_EQ(clockevent_delta2ns(1000, levt), 4000u);
	EXPECT_EQ(levt->cpumask, cpumask_of(smp_processor_id()));
	// Registered, it became this processor's tick device: handed back.
	EXPECT_EQ(tick_get_device(smp_processor_id())->evtdev, levt);
	unsigned long flags;
	local_irq_save(flags);
	tick_shutdown(smp_processor_id());
	local_irq_restore(flags);
	list_del(&levt->list);
}

} // namespace
