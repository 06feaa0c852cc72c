// Starting and stopping processors over a fake local APIC: the INIT and
// STARTUP sequence (ICR writes, delays, errors), the choice of the INIT
// delay, and the stop of the other processors (reboot vector, then NMI),
// with the delays counted instead of waited and test threads standing in
// for the other processors.
#include <gtest/gtest.h>

#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "../../../lib/klog_capture.h"
#include "support/host_smp.h"

#include <asm/apic.h>
#include <asm/irq_vectors.h>
#include <asm/nmi.h>
#include <asm/processor.h>
#include <tarel/cpu.h>
#include <tarel/cpumask.h>

extern "C" {
extern unsigned int init_udelay;
extern bool smp_no_nmi_ipi;
void smp_quirk_init_udelay(void);
int wakeup_secondary_cpu_via_init(int phys_apicid, unsigned long start_eip);
void native_stop_other_cpus(int wait);
void native_stop_other_cpus_reset(void);
}

namespace {

// ---- Delays: recorded and counted, never waited ----

std::vector<unsigned long> delays;
std::atomic<unsigned long> delayed_us;
bool record_delays;

// ---- The fake APIC ----

struct Icr {
	u32 low, high;
};
std::vector<Icr> icr_writes;
std::vector<u32> send_status;    // per wait for idle, in order; 0 when used up
std::vector<u32> accept_status;  // per ESR read after a STARTUP
unsigned int waits, esr_reads_after_startup;
bool startup_sent;

u32 fake_read(u32 reg)
{
	if (reg == APIC_LVR)
		return 5u << 16 | 0x14;  // five LVT entries past the first
	if (reg == APIC_ESR && startup_sent) {
		startup_sent = false;
		u32 v = esr_reads_after_startup < accept_status.size() ? accept_status[esr_reads_after_startup] : 0;
		esr_reads_after_startup++;
		return v;
	}
	return 0;
}

void fake_write(u32 reg, u32 v)
{
}

void fake_icr_write(u32 low, u32 high)
{
	icr_writes.push_back({ low, high });
}

u32 fake_safe_wait(void)
{
	u32 v = waits < send_status.size() ? send_status[waits] : 0;
	waits++;
	if (!icr_writes.empty() && (icr_writes.back().low & 0x700) == APIC_DM_STARTUP)
		startup_sent = true;
	return v;
}

// The other processors: which ignore the reboot vector, and what each IPI
// did.
std::vector<int> ignores_reboot;
std::vector<int> vectors_sent;
std::atomic<int> nmis_taken;

void stop_cpu(int cpu)
{
	set_cpu_online((unsigned int)cpu, false);
}

void take_nmi(int cpu)
{
	// A thread standing for cpu takes the NMI; the stop parks it.  The
	// delivery is complete when the processor is offline (a machine's NMI
	// takes no time on the sender's scale).
	std::thread([cpu] {
		tarel_host_become_cpu(cpu, nullptr);
		nmis_taken++;
		nmi_handle(NMI_LOCAL, nullptr);
	}).detach();
	while (cpu_online((unsigned int)cpu))
		sched_yield();
}

void fake_send_allbutself(int vector)
{
	vectors_sent.push_back(vector);
	for (unsigned int cpu = 1; cpu < 4; cpu++) {
		if (!cpu_online(cpu))
			continue;
		bool stuck = false;
		for (int c : ignores_reboot)
			stuck |= c == (int)cpu;
		if (vector == REBOOT_VECTOR && !stuck)
			stop_cpu((int)cpu);
		else if (vector == NMI_VECTOR)
			take_nmi((int)cpu);
	}
}

struct apic fake;

// ---- The NMI list: one registered handler is enough here ----

nmi_handler_t registered;
const char *registered_name;
unsigned long registered_flags;
bool refuse_registration;

} // namespace

extern "C" void __udelay(unsigned long usecs)
{
	if (record_delays)
		delays.push_back(usecs);
	delayed_us += usecs;
	sched_yield();
}

extern "C" int __register_nmi_handler(unsigned int type, struct nmiaction *action)
{
	if (refuse_registration)
		return -EINVAL;
	registered = action->handler;
	registered_name = action->name;
	registered_flags = action->flags;
	return 0;
}

extern "C" int nmi_handle(unsigned int type, struct pt_regs *regs)
{
	return registered ? registered(type, regs) : 0;
}

extern "C" void cpu_emergency_disable_virtualization(void)
{
}

// A stopped processor never returns: its thread goes offline and waits
// for the process to end.
extern "C" void stop_this_cpu(void *dummy)
{
	stop_cpu(raw_smp_processor_id());
	for (;;)
		pause();
}

namespace {

class SmpBoot : public ::testing::Test {
protected:
	struct apic *saved_apic;
	struct cpumask saved_online;

	void SetUp() override
	{
		saved_apic = apic;
		fake = apic_flat;
		fake.read = fake_read;
		fake.write = fake_write;
		fake.icr_write = fake_icr_write;
		fake.safe_wait_icr_idle = fake_safe_wait;
		fake.send_IPI_allbutself = fake_send_allbutself;
		apic = &fake;
		cpumask_copy(&saved_online, cpu_online_mask);
		delays.clear();
		delayed_us = 0;
		record_delays = false;
		icr_writes.clear();
		send_status.clear();
		accept_status.clear();
		waits = esr_reads_after_startup = 0;
		startup_sent = false;
		ignores_reboot.clear();
		vectors_sent.clear();
		nmis_taken = 0;
		registered = nullptr;
		refuse_registration = false;
		smp_no_nmi_ipi = false;
		native_stop_other_cpus_reset();
		klog::clear();
	}

	void TearDown() override
	{
		apic = saved_apic;
		cpumask_copy(&__cpu_online_mask, &saved_online);
		init_udelay = UINT_MAX;
	}
};

// ---- INIT and STARTUP ----

TEST_F(SmpBoot, InitStartupSequence)
{
	struct {
		const char *what;
		unsigned int udelay;
		std::vector<u32> send, accept;
		int startups;
		std::vector<unsigned long> delays;
		const char *message;
	} rows[] = {
		{ "modern processor: no INIT wait, 10 us STARTUP delays", 0, {}, {}, 2,
		  { 0, 10, 10, 10, 10 }, nullptr },
		{ "older processor: 10 ms INIT wait, 300/200 us", 10000, {}, {}, 2,
		  { 10000, 300, 200, 300, 200 }, nullptr },
		{ "a send error stops after the first STARTUP", 0, { 0, 0, APIC_ICR_BUSY }, {}, 1,
		  { 0, 10, 10 }, "smpboot: APIC never delivered???\n" },
		{ "an accept error stops after the first STARTUP", 0, {}, { 0x40 }, 1,
		  { 0, 10, 10 }, "smpboot: APIC delivery error (40)\n" },
		{ "an error on the second STARTUP is still reported", 0, {}, { 0, 0x04 }, 2,
		  { 0, 10, 10, 10, 10 }, "smpboot: APIC delivery error (4)\n" },
	};

	for (auto &r : rows) {
		SCOPED_TRACE(r.what);
		SetUp();
		init_udelay = r.udelay;
		send_status = r.send;
		accept_status = r.accept;
		record_delays = true;

		int ret = wakeup_secondary_cpu_via_init(3, 0x9a000);

		EXPECT_EQ(ret != 0, r.message != nullptr);
		ASSERT_EQ(icr_writes.size(), 2u + (unsigned int)r.startups);
		EXPECT_EQ(icr_writes[0].low, 0xc500u);  // level-triggered INIT, asserted
		EXPECT_EQ(icr_writes[1].low, 0x8500u);  // level-triggered INIT, de-asserted
		for (int j = 0; j < r.startups; j++)
			EXPECT_EQ(icr_writes[2 + j].low, 0x600u | 0x9a);  // STARTUP to page 0x9a
		for (auto &w : icr_writes)
			EXPECT_EQ(w.high, 3u);
		EXPECT_EQ(delays, r.delays);
		if (r.message)
			EXPECT_NE(klog::text.find(r.message), std::string::npos) << klog::text;
	}
}

TEST_F(SmpBoot, InitDelayByProcessor)
{
	struct cpuinfo_x86 saved = boot_cpu_data;
	struct {
		u8 vendor, family;
		unsigned int given, expect;
	} rows[] = {
		{ X86_VENDOR_INTEL, 6, UINT_MAX, 0 },
		{ X86_VENDOR_INTEL, 15, UINT_MAX, 10000 },
		{ X86_VENDOR_INTEL, 5, UINT_MAX, 10000 },
		{ X86_VENDOR_AMD, 15, UINT_MAX, 0 },
		{ X86_VENDOR_AMD, 23, UINT_MAX, 0 },
		{ X86_VENDOR_AMD, 14, UINT_MAX, 10000 },
		// "cpu_init_udelay=" is never replaced.
		{ X86_VENDOR_INTEL, 6, 500, 500 },
		{ X86_VENDOR_AMD, 6, 0, 0 },
	};

	for (auto &r : rows) {
		boot_cpu_data.x86_vendor = r.vendor;
		boot_cpu_data.x86 = r.family;
		init_udelay = r.given;
		smp_quirk_init_udelay();
		EXPECT_EQ(init_udelay, r.expect) << "vendor " << (int)r.vendor << " family " << (int)r.family;
	}
	boot_cpu_data = saved;
}

// ---- Stopping the others ----

void four_online()
{
	for (unsigned int cpu = 0; cpu < 4; cpu++)
		set_cpu_online(cpu, true);
}

TEST_F(SmpBoot, PoliteStopNeedsNoNmi)
{
	four_online();
	native_stop_other_cpus(0);
	EXPECT_EQ(num_online_cpus(), 1u);
	EXPECT_EQ(vectors_sent, std::vector<int>{ REBOOT_VECTOR });
	EXPECT_EQ(registered, nullptr);
	EXPECT_EQ(klog::text.find("Shutting down cpus with NMI"), std::string::npos);
}

TEST_F(SmpBoot, ProcessorIgnoringRebootVectorIsStoppedByNmi)
{
	four_online();
	ignores_reboot = { 2 };
	native_stop_other_cpus(0);

	EXPECT_EQ(num_online_cpus(), 1u);
	EXPECT_EQ(vectors_sent, (std::vector<int>{ REBOOT_VECTOR, NMI_VECTOR }));
	EXPECT_STREQ(registered_name, "smp_stop");
	EXPECT_TRUE(registered_flags & NMI_ACTION_AT_HEAD);
	EXPECT_NE(klog::text.find("Shutting down cpus with NMI\n"), std::string::npos);
	// The full second of the polite wait, then at most 10 ms more.
	EXPECT_GE(delayed_us.load(), 1000000u);
	EXPECT_LE(delayed_us.load(), 1000000u + 10000u);
	// The stopping processor's own NMI is only acknowledged.
	EXPECT_EQ(registered(NMI_LOCAL, nullptr), NMI_HANDLED);
	EXPECT_TRUE(cpu_online(0));
}

TEST_F(SmpBoot, NoNmiGivesUpAfterTheWait)
{
	four_online();
	ignores_reboot = { 2, 3 };
	smp_no_nmi_ipi = true;
	native_stop_other_cpus(0);

	EXPECT_EQ(vectors_sent, std::vector<int>{ REBOOT_VECTOR });
	EXPECT_EQ(nmis_taken.load(), 0);
	EXPECT_TRUE(cpu_online(2));
	EXPECT_TRUE(cpu_online(3));
	EXPECT_EQ(delayed_us.load(), 1000000u + 10000u);
}

TEST_F(SmpBoot, FailedRegistrationSkipsTheNmiNotTheWait)
{
	four_online();
	ignores_reboot = { 3 };
	refuse_registration = true;
	native_stop_other_cpus(0);

	EXPECT_EQ(vectors_sent, std::vector<int>{ REBOOT_VECTOR });
	EXPECT_TRUE(cpu_online(3));
	EXPECT_EQ(delayed_us.load(), 1000000u + 10000u);
}

TEST_F(SmpBoot, SecondStopReturnsAtOnce)
{
	four_online();
	native_stop_other_cpus(0);
	ASSERT_EQ(num_online_cpus(), 1u);

	// Another processor starts a stop of its own: the claim is taken.
	four_online();
	vectors_sent.clear();
	delayed_us = 0;
	std::thread([] {
		tarel_host_become_cpu(1, nullptr);
		native_stop_other_cpus(1);
	}).join();
	EXPECT_TRUE(vectors_sent.empty());
	EXPECT_EQ(delayed_us.load(), 0u);
	EXPECT_EQ(num_online_cpus(), 4u);
}

} // namespace
