// I/O APIC registration and the interrupt-source table over fake register
// windows: each fake I/O APIC answers at a physical address with its id in
// register 0, version and size in register 1, and records writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "lib/klog_capture.h"

#include <asm/io_apic.h>
#include <asm/mpspec.h>
#include <asm/hw_irq.h>
#include <asm/x86_init.h>
#include <tarel/bitops.h>
#include <tarel/errno.h>
#include <cstring>

namespace {

struct FakeIoApic {
	u32 regs[0x40];
	bool sticky_id = true;  // whether a write to the id register sticks
	bool stuck_irr = false; // remote IRR never clears
};
std::vector<u32> eois;   // vectors written to an EOI register
std::vector<u32> writes; // low words of redirection entries written
std::map<u32, FakeIoApic> chips; // by physical address

FakeIoApic &chip_of(unsigned int apic)
{
	auto it = chips.find(mpc_ioapic_addr((int)apic));
	EXPECT_NE(it, chips.end());
	return it->second;
}

unsigned int fake_read(unsigned int apic, unsigned int reg)
{
	return chip_of(apic).regs[reg];
}

void add_chip(u32 address, u8 id, u8 version, u8 entries, bool all_ones = false)
{
	FakeIoApic c = {};
	if (all_ones) {
		memset(c.regs, 0xff, sizeof(c.regs));
	} else {
		c.regs[0] = (u32)id << 24;
		c.regs[1] = version | ((u32)(entries - 1) << 16);
	}
	chips[address] = c;
}

struct ioapic_domain_cfg cfg = {IOAPIC_DOMAIN_LEGACY, nullptr, nullptr};

class IoApic : public ::testing::Test {
protected:
	void SetUp() override
	{
		chips.clear();
		klog::clear();
		x86_apic_ops.io_apic_read = fake_read;
		mp_irq_entries = 0;
		memset(mp_irqs, 0, sizeof(mp_irqs));
		memset(mp_bus_not_pci, 0, sizeof(mp_bus_not_pci));
		skip_ioapic_setup = 0;
	}
	void TearDown() override
	{
		// Unregister every I/O APIC the case registered.
		for (u32 base : {0u, 24u, 48u, 64u, 100u, 200u})
			while (mp_ioapic_registered(base))
				EXPECT_EQ(mp_unregister_ioapic(base), 0);
		nr_ioapics = 0;
		gsi_top = 0;
	}
};

} // namespace

// The fake window's writes: register 0's id sticks unless the chip refuses.
// Remote IRR is read-only: it survives a write unless the entry turns
// from level to edge.
extern "C" void io_apic_write(unsigned int apic, unsigned int reg, unsigned int value)
{
	FakeIoApic &c = chip_of(apic);
	constexpr u32 level = 1u << 15, irr = 1u << 14;
	if (reg == 0 && !c.sticky_id)
		return;
	if (reg >= 0x10 && !(reg & 1)) {
		u32 old = c.regs[reg];
		u32 keep = old & irr;
		if ((old & level) && !(value & level) && !c.stuck_irr)
			keep = 0;
		value = (value & ~irr) | keep;
		writes.push_back(value);
	}
	c.regs[reg] = value;
}

// The EOI register clears remote IRR of the pins with that vector.
extern "C" void io_apic_eoi(unsigned int apic, unsigned int vector)
{
	FakeIoApic &c = chip_of(apic);
	eois.push_back(vector);
	for (unsigned int r = 0x10; r < 0x40; r += 2)
		if ((c.regs[r] & 0xff) == vector && !c.stuck_irr)
			c.regs[r] &= ~(1u << 14);
}

namespace {

TEST_F(IoApic, RegistersTheFirmwaresIoApic)
{
	add_chip(0xfec00000, 0, 0x20, 24);
	ASSERT_EQ(mp_register_ioapic(0, 0xfec00000, 0, &cfg), 0);
	EXPECT_NE(klog::text.find("IOAPIC[0]: apic_id 0, version 32, address 0xfec00000, GSI 0-23"),
		  std::string::npos)
		<< klog::text;
	EXPECT_EQ(nr_ioapics, 1);
	EXPECT_EQ(gsi_top, 24u);
	EXPECT_EQ(mpc_ioapic_id(0), 0);
	EXPECT_TRUE(mp_ioapic_registered(0));
	EXPECT_EQ(mp_find_ioapic(23), 0);
	EXPECT_EQ(mp_find_ioapic_pin(0, 20), 20);

	klog::clear();
	EXPECT_EQ(mp_find_ioapic(24), -1);
	EXPECT_NE(klog::text.find("ERROR: Unable to locate IOAPIC for GSI 24"), std::string::npos);
}

// The lowest dynamic interrupt number, before any I/O APIC has a legacy or
// strict domain: the caller's bound without GSIs, else above them.
TEST_F(IoApic, DynamicNumbersStartAboveTheGsis)
{
	EXPECT_EQ(arch_dynirq_lower_bound(5), 5u);
	add_chip(0xfec00000, 0, 0x20, 24);
	ASSERT_EQ(mp_register_ioapic(0, 0xfec00000, 0, &cfg), 0);
	EXPECT_EQ(arch_dynirq_lower_bound(5), 24u);
}

TEST_F(IoApic, RefusedRegistrations)
{
	add_chip(0xfec00000, 0, 0x20, 24);
	add_chip(0xfec01000, 1, 0x20, 24);
	add_chip(0xfec02000, 2, 0x11, 8, true);
	ASSERT_EQ(mp_register_ioapic(0, 0xfec00000, 0, &cfg), 0);

	const struct {
		const char *what;
		u32 address, gsi_base;
		int want;
		const char *message;
	} cases[] = {
		{"zero address", 0, 24, -EINVAL, "Bogus (zero) I/O APIC address found, skipping!"},
		{"address taken", 0xfec00000, 24, -EEXIST, "address 0xfec00000 conflicts with IOAPIC0"},
		{"GSI base inside another range", 0xfec01000, 20, -ENOSPC,
		 "GSI range [20-43] for new IOAPIC conflicts with GSI[0-23]"},
		{"registers read all ones", 0xfec02000, 100, -ENODEV,
		 "I/O APIC 0xfec02000 registers return all ones, skipping!"},
	};
	for (const auto &c : cases) {
		klog::clear();
		EXPECT_EQ(mp_register_ioapic(1, c.address, c.gsi_base, &cfg), c.want) << c.what;
		EXPECT_NE(klog::text.find(c.message), std::string::npos) << c.what << ": " << klog::text;
		EXPECT_EQ(nr_ioapics, 1) << c.what;
		EXPECT_EQ(gsi_top, 24u) << c.what;
	}
	// No slot was used: the next good one takes index 1.
	ASSERT_EQ(mp_register_ioapic(1, 0xfec01000, 24, &cfg), 0);
	EXPECT_EQ(nr_ioapics, 2);
	EXPECT_EQ(mp_find_ioapic(30), 1);
	EXPECT_EQ(mp_find_ioapic_pin(1, 30), 6);
}

// A GSI range that covers an earlier one's end is refused as well.
TEST_F(IoApic, RangeEndingInsideAnotherIsRefused)
{
	add_chip(0xfec00000, 0, 0x20, 24);
	add_chip(0xfec01000, 1, 0x20, 24);
	ASSERT_EQ(mp_register_ioapic(0, 0xfec00000, 24, &cfg), 0);
	EXPECT_EQ(mp_register_ioapic(1, 0xfec01000, 10, &cfg), -ENOSPC);
	EXPECT_NE(klog::text.find("GSI range [10-33] for new IOAPIC conflicts with GSI[24-47]"),
		  std::string::npos);
}

TEST_F(IoApic, TakenIdsGiveWay)
{
	add_chip(0xfec00000, 0, 0x20, 8);
	add_chip(0xfec01000, 5, 0x20, 8); // its register holds a free id
	add_chip(0xfec02000, 0, 0x20, 8); // its register's id is taken too
	add_chip(0xfec03000, 0, 0x20, 8);
	ASSERT_EQ(mp_register_ioapic(0, 0xfec00000, 0, &cfg), 0);

	ASSERT_EQ(mp_register_ioapic(0, 0xfec01000, 24, &cfg), 0);
	EXPECT_EQ(mpc_ioapic_id(1), 5);
	EXPECT_NE(klog::text.find("IOAPIC[1]: Using reg apic_id 5 instead of 0"), std::string::npos);

	ASSERT_EQ(mp_register_ioapic(5, 0xfec02000, 48, &cfg), 0);
	EXPECT_EQ(mpc_ioapic_id(2), 1); // lowest free, written back
	EXPECT_EQ(chips[0xfec02000].regs[0] >> 24, 1u);

	// A register that does not take the new id is a fatal inconsistency.
	chips[0xfec03000].sticky_id = false;
	EXPECT_DEATH(mp_register_ioapic(0, 0xfec03000, 64, &cfg), "kernel BUG");
}

TEST_F(IoApic, UnregisterFreesTheSlot)
{
	add_chip(0xfec00000, 0, 0x20, 24);
	ASSERT_EQ(mp_register_ioapic(0, 0xfec00000, 0, &cfg), 0);
	EXPECT_EQ(mp_unregister_ioapic(24), -ENODEV);
	EXPECT_NE(klog::text.find("can't find IOAPIC for GSI 24"), std::string::npos);
	EXPECT_EQ(mp_unregister_ioapic(0), 0);
	EXPECT_FALSE(mp_ioapic_registered(0));
	// The address is free again.
	EXPECT_EQ(mp_register_ioapic(0, 0xfec00000, 0, &cfg), 0);
}

struct mpc_intsrc source(u8 bus, u8 bus_irq, u16 flags, u8 pin, u8 dstapic = 0)
{
	struct mpc_intsrc m = {};
	m.type = MP_INTSRC;
	m.irqtype = mp_INT;
	m.irqflag = flags;
	m.srcbus = bus;
	m.srcbusirq = bus_irq;
	m.dstapic = dstapic;
	m.dstirq = pin;
	return m;
}

TEST_F(IoApic, DuplicateSourceIsNotCounted)
{
	struct mpc_intsrc a = source(0, 9, 0xd, 9), b = source(0, 9, 0xf, 9);
	mp_save_irq(&a);
	mp_save_irq(&a);
	mp_save_irq(&b); // differs in its flags
	EXPECT_EQ(mp_irq_entries, 2);
}

TEST_F(IoApic, SourceTableOverflowPanics)
{
	EXPECT_DEATH(
		{
			for (int i = 0; i < MAX_IRQ_SOURCES; i++) {
				struct mpc_intsrc m = source((u8)(i >> 8), (u8)i, 0, 0);
				mp_save_irq(&m);
			}
		},
		"Max # of irq sources exceeded!!");
}

// Trigger (1 = level) and polarity (1 = low) of a pin from its source
// entry, on an ISA bus (0) and a PCI bus (1).
TEST_F(IoApic, AttributesOfSourceEntries)
{
	add_chip(0xfec00000, 2, 0x20, 24);
	ASSERT_EQ(mp_register_ioapic(2, 0xfec00000, 0, &cfg), 0);
	set_bit(0, mp_bus_not_pci);

	const struct {
		const char *what;
		u8 bus;
		u16 flags;
		u8 dstapic;
		int trigger, polarity;
		const char *message;
	} cases[] = {
		{"ISA bus default: edge, high", 0, 0x0, 2, 0, 0, nullptr},
		{"PCI bus default: level, low", 1, 0x0, 2, 1, 1, nullptr},
		{"edge, active high", 1, 0x5, 2, 0, 0, nullptr},
		{"level, active high (the pc machine's overrides)", 0, 0xd, 2, 1, 0, nullptr},
		{"level, active low", 0, 0xf, 0xff, 1, 1, nullptr},
		{"reserved polarity", 0, 0x6, 2, 0, 1, "IOAPIC: Invalid polarity: 2, defaulting to low"},
		{"reserved trigger", 0, 0x9, 2, 1, 0, "IOAPIC: Invalid trigger mode 2 defaulting to level"},
	};
	for (const auto &c : cases) {
		mp_irq_entries = 0;
		klog::clear();
		struct mpc_intsrc m = source(c.bus, 5, c.flags, 5, c.dstapic);
		mp_save_irq(&m);
		int trigger = -1, polarity = -1;
		ASSERT_EQ(acpi_get_override_irq(5, &trigger, &polarity), 0) << c.what;
		EXPECT_EQ(trigger, c.trigger) << c.what;
		EXPECT_EQ(polarity, c.polarity) << c.what;
		if (c.message)
			EXPECT_NE(klog::text.find(c.message), std::string::npos) << c.what;
	}

	int trigger, polarity;
	EXPECT_EQ(acpi_get_override_irq(6, &trigger, &polarity), -1); // no entry for pin 6
	struct mpc_intsrc other = source(0, 7, 0, 7, 3);                 // another I/O APIC's
	mp_save_irq(&other);
	EXPECT_EQ(acpi_get_override_irq(7, &trigger, &polarity), -1);
	skip_ioapic_setup = 1;
	EXPECT_EQ(acpi_get_override_irq(5, &trigger, &polarity), -1);
}

TEST_F(IoApic, IsaLineLookups)
{
	add_chip(0xfec00000, 2, 0x20, 24);
	ASSERT_EQ(mp_register_ioapic(2, 0xfec00000, 0, &cfg), 0);
	set_bit(0, mp_bus_not_pci);
	struct mpc_intsrc timer = source(0, 0, 0, 2, 2), pci = source(1, 4, 0, 16, 2);
	mp_save_irq(&pci);
	mp_save_irq(&timer);

	EXPECT_EQ(find_isa_irq_pin(0, mp_INT), 2);
	EXPECT_EQ(find_isa_irq_apic(0, mp_INT), 0);
	EXPECT_EQ(find_isa_irq_pin(0, mp_ExtINT), -1);
	EXPECT_EQ(find_isa_irq_pin(4, mp_INT), -1); // only on a PCI bus
	EXPECT_EQ(find_isa_irq_apic(4, mp_INT), -1);
}

// ---- Redirection entries over the fake window ----

constexpr u32 kMasked = 1u << 16, kLevel = 1u << 15, kRemoteIrr = 1u << 14;

struct EntryFixture : IoApic {
	void SetUp() override
	{
		IoApic::SetUp();
		eois.clear();
	}
	u32 &low(u32 address, int pin) { return chips[address].regs[0x10 + 2 * pin]; }
};

TEST_F(EntryFixture, ClearingAPinWithRemoteIrrSendsItsEoi)
{
	const struct {
		const char *what;
		u8 version;
		u32 entry;     // low word before
		bool eoi_reg;  // EOI through the register (else by rewriting)
	} cases[] = {
		{"edge entry, version 0x20: rewritten as level, EOI register", 0x20, 0x31 | kRemoteIrr, true},
		{"level entry, version 0x20", 0x20, 0x32 | kLevel | kRemoteIrr, true},
		{"edge entry, version 0x11: level -> edge -> level rewrite", 0x11, 0x33 | kRemoteIrr, false},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		add_chip(0xfec00000, 0, c.version, 24);
		ASSERT_EQ(mp_register_ioapic(0, 0xfec00000, 0, &cfg), 0);
		low(0xfec00000, 3) = c.entry;
		chips[0xfec00000].regs[0x11 + 6] = 0x01000000;
		eois.clear();
		writes.clear();
		klog::clear();

		clear_IO_APIC_pin(0, 3);
		if (c.eoi_reg) {
			ASSERT_EQ(eois.size(), 1u);
			EXPECT_EQ(eois[0], (c.entry & 0xff));
		} else {
			EXPECT_TRUE(eois.empty());
		}
		if (!(c.entry & kLevel)) // the level rewrite precedes the EOI
			EXPECT_NE(std::find(writes.begin(), writes.end(), c.entry | kLevel | kMasked),
				  writes.end());
		EXPECT_EQ(low(0xfec00000, 3), kMasked);
		EXPECT_EQ(chips[0xfec00000].regs[0x11 + 6], 0u);
		EXPECT_EQ(klog::text.find("Unable to reset IRR"), std::string::npos);
		EXPECT_EQ(mp_unregister_ioapic(0), 0);
	}
}

TEST_F(EntryFixture, StuckRemoteIrrIsReportedAndSmiLeftAlone)
{
	add_chip(0xfec00000, 4, 0x20, 24);
	ASSERT_EQ(mp_register_ioapic(4, 0xfec00000, 0, &cfg), 0);
	chips[0xfec00000].stuck_irr = true;
	low(0xfec00000, 5) = 0x40 | kLevel | kRemoteIrr;
	low(0xfec00000, 6) = 0x41 | (2u << 8); // SMI delivery
	clear_IO_APIC_pin(0, 5);
	EXPECT_NE(klog::text.find("Unable to reset IRR for apic: 4, pin :5"), std::string::npos);
	EXPECT_EQ(low(0xfec00000, 5), kMasked | kRemoteIrr);
	clear_IO_APIC_pin(0, 6);
	EXPECT_EQ(low(0xfec00000, 6), 0x41u | (2u << 8));
}

// The first I/O APIC came at boot, before saved arrays exist; the second
// is hot-plugged and has one.
TEST_F(EntryFixture, SaveWithoutAnArrayStillSavesTheOthersAndResumeRestores)
{
	add_chip(0xfec00000, 1, 0x20, 8);
	add_chip(0xfec01000, 2, 0x20, 8);
	ASSERT_EQ(mp_register_ioapic(1, 0xfec00000, 0, &cfg), 0);
	ioapic_initialized = 1;
	ASSERT_EQ(mp_register_ioapic(2, 0xfec01000, 24, &cfg), 0);
	ioapic_initialized = 0;
	low(0xfec01000, 1) = 0x45 | kLevel;

	EXPECT_EQ(save_ioapic_entries(), -ENOMEM);

	// The firmware reset the second one's id and entries over a sleep.
	chips[0xfec01000].regs[0] = 0;
	low(0xfec01000, 1) = kMasked;
	writes.clear();
	ioapic_resume();
	EXPECT_EQ(chips[0xfec01000].regs[0] >> 24, 2u);
	EXPECT_EQ(low(0xfec01000, 1), 0x45u | kLevel);
	EXPECT_EQ(chips[0xfec00000].regs[0] >> 24, 1u);

	// Masking leaves the saved copy unmasked for the next restore.
	mask_ioapic_entries();
	EXPECT_EQ(low(0xfec01000, 1), 0x45u | kLevel | kMasked);
	restore_ioapic_entries();
	EXPECT_EQ(low(0xfec01000, 1), 0x45u | kLevel);
}

} // namespace

// ---- Pins, chips and the timer check, each in a child process ----
//
// The pins get interrupt numbers in a real I/O APIC domain over a fake
// vector domain (legacy lines keep ISA vector 0x30 + irq, others get 0x41
// on); the 8259 and the local APIC are fakes that record what is done to
// them.  The I/O APIC set-up cannot be undone, so every case runs in a
// child of its own, and checks there; the log goes to standard error.

#include <asm/apic.h>
#include <asm/cpufeature.h>
#include <asm/hw_irq.h>
#include <asm/i8259.h>
#include <asm/msr.h>
#include <tarel/irq.h>
#include <tarel/irqdesc.h>
#include <tarel/irqdomain.h>
#include <tarel/jiffies.h>
#include <tarel/radix-tree.h>
#include <unistd.h>

namespace {

#define CK(c)                                                                    \
	do {                                                                     \
		if (!(c)) {                                                      \
			fprintf(stderr, "check failed at line %d: %s\n", __LINE__, #c); \
			_exit(1);                                                \
		}                                                                \
	} while (0)

// The fake vector domain: chip data is the line's irq_cfg.
struct irq_cfg vcfg[64];
unsigned int next_vector;

int vec_set_affinity(struct irq_data *d, const struct cpumask *m, bool force)
{
	return IRQ_SET_MASK_OK;
}
void vec_ack(struct irq_data *d) {}
struct irq_chip vec_chip = {.name = "APIC", .irq_ack = vec_ack, .irq_set_affinity = vec_set_affinity};

int vec_alloc(struct irq_domain *d, unsigned int virq, unsigned int nr, void *arg)
{
	struct irq_alloc_info *info = (struct irq_alloc_info *)arg;
	struct irq_cfg *cfg = &vcfg[virq];

	cfg->dest_apicid = 0;
	cfg->vector = (info->flags & X86_IRQ_ALLOC_LEGACY) ? 0x30 + virq : next_vector++;
	return irq_domain_set_hwirq_and_chip(d, virq, virq, &vec_chip, cfg);
}

const struct irq_domain_ops vec_ops = {.alloc = vec_alloc, .free = irq_domain_free_irqs_common};

// The fake 8259.
std::string pic_log;
void pic_mask(unsigned int irq) { pic_log += "mask" + std::to_string(irq) + " "; }
void pic_unmask(unsigned int irq) { pic_log += "unmask" + std::to_string(irq) + " "; }
void pic_init(int auto_eoi) { pic_log += "init" + std::to_string(auto_eoi) + " "; }
int pic_pending(unsigned int irq) { return 0; }
void pic_make_irq(unsigned int irq) { pic_log += "make" + std::to_string(irq) + " "; }
struct legacy_pic fake_pic = {
	.nr_legacy_irqs = 16,
	.mask = pic_mask,
	.unmask = pic_unmask,
	.init = pic_init,
	.irq_pending = pic_pending,
	.make_irq = pic_make_irq,
};

// The fake local APIC: LVT0, the TMR, EOIs.
u32 lvt0, tmr[8];
int lapic_eois;
u32 lapic_read(u32 reg)
{
	if (reg == APIC_LVT0)
		return lvt0;
	if (reg >= APIC_TMR && reg < APIC_TMR + 0x80)
		return tmr[(reg - APIC_TMR) / 0x10];
	if (reg == APIC_LVR)
		return 0x14;
	return 0;
}
void lapic_write(u32 reg, u32 v)
{
	if (reg == APIC_LVT0)
		lvt0 = v;
}
void lapic_eoi_write(u32 reg, u32 v) { lapic_eois++; }
struct apic fake_lapic = {};

// The timer: it ticks on a route that is wired (the scenario says which)
// and set up.  Every TSC read passes 1,000,000 cycles.
struct Wiring {
	int live_pin = -1;     // the I/O APIC 0 pin the 8254 reaches
	bool lint0_fixed = false; // IRQ 0 reaches LINT0 as a fixed vector
	bool lint0_extint = false; // ... or as ExtINT
} wiring;
u64 tsc;

bool timer_routed()
{
	if (wiring.live_pin >= 0) {
		u32 lo = chips[0xfec00000].regs[0x10 + 2 * wiring.live_pin];
		if (!(lo & kMasked) && (lo & 0xff) == 0x30)
			return true;
	}
	if (wiring.lint0_fixed && lvt0 == (APIC_DM_FIXED | 0x30))
		return true;
	return wiring.lint0_extint && lvt0 == APIC_DM_EXTINT;
}

u64 fake_rdtsc(void)
{
	tsc += 1000000;
	if (timer_routed())
		jiffies++;
	return tsc;
}

struct irq_alloc_info level_low()
{
	struct irq_alloc_info info;
	ioapic_set_alloc_attr(&info, NUMA_NO_NODE, 1, 1);
	return info;
}

struct irq_alloc_info edge_high()
{
	struct irq_alloc_info info;
	ioapic_set_alloc_attr(&info, NUMA_NO_NODE, 0, 0);
	return info;
}

struct ioapic_domain_cfg mp_cfg = {IOAPIC_DOMAIN_LEGACY, &mp_ioapic_irqdomain_ops, nullptr};

struct Machine : IoApic {
	void SetUp() override
	{
		IoApic::SetUp();
		static bool once = [] {
			radix_tree_init();
			return true;
		}();
		(void)once;
		eois.clear();
		pic_log.clear();
		next_vector = 0x41;
		lvt0 = APIC_LVT_MASKED;
		memset(tmr, 0, sizeof(tmr));
		lapic_eois = 0;
		wiring = Wiring();
		no_timer_check = 0;
		fake_lapic.read = lapic_read;
		fake_lapic.write = lapic_write;
		fake_lapic.eoi_write = lapic_eoi_write;
		fake_lapic.irq_delivery_mode = 0;
		fake_lapic.irq_dest_mode = 0;
		add_chip(0xfec00000, 0, 0x20, 24);
		// The firmware leaves every entry masked.
		for (int pin = 0; pin < 24; pin++)
			low(pin) = kMasked;
		set_bit(0, mp_bus_not_pci); // bus 0 is ISA, bus 1 PCI
	}

	// In the child: the machine as the firmware describes it.
	void boot_child(bool set_up_pins)
	{
		apic = &fake_lapic;
		legacy_pic = &fake_pic;
		tarel_host_rdtsc = fake_rdtsc;
		set_cpu_cap(&boot_cpu_data, X86_FEATURE_TSC);
		CK(irq_alloc_descs(0, 0, 16, NUMA_NO_NODE) == 0);
		x86_vector_domain = irq_domain_create_tree(nullptr, &vec_ops, nullptr);
		CK(x86_vector_domain);
		if (!set_up_pins)
			ioapic_initialized = 1; // the domain comes with the registration
		CK(mp_register_ioapic(0, 0xfec00000, 0, &mp_cfg) == 0);
	}

	// ISA IRQ irq on pin, with MP flags.
	void isa_source(u8 irq, u8 pin, u16 flags) { save(0, irq, pin, flags); }
	void save(u8 bus, u8 busirq, u8 pin, u16 flags)
	{
		struct mpc_intsrc m = {};
		m.type = MP_INTSRC;
		m.irqtype = mp_INT;
		m.irqflag = flags;
		m.srcbus = bus;
		m.srcbusirq = busirq;
		m.dstapic = 0;
		m.dstirq = pin;
		mp_save_irq(&m);
	}
	u32 &low(int pin) { return chips[0xfec00000].regs[0x10 + 2 * pin]; }
};

bool has(const char *what)
{
	return klog::text.find(what) != std::string::npos;
}

TEST_F(Machine, PinsGetNumbersWithTheirAttributes)
{
	EXPECT_EXIT(
		([&] {
			isa_source(9, 9, 0xd); // level, active high
			isa_source(2, 22, 0);  // a bogus table naming the cascade
			boot_child(false);

			CK(mp_map_gsi_to_irq(22, IOAPIC_MAP_ALLOC, nullptr) == -EINVAL);

			// A free GSI: its own number, level and active low.
			struct irq_alloc_info ll = level_low(), eh = edge_high();
			CK(mp_map_gsi_to_irq(20, IOAPIC_MAP_ALLOC, &ll) == 20);
			struct irq_data *d = irq_get_irq_data(20);
			CK(!strcmp(d->chip->name, "IO-APIC"));
			CK(irq_to_desc(20)->handle_irq == handle_fasteoi_irq);
			CK(low(20) & kMasked); // until started
			CK(mp_map_gsi_to_irq(20, IOAPIC_MAP_ALLOC, &eh) == -EBUSY);
			CK(mp_map_gsi_to_irq(20, IOAPIC_MAP_ALLOC, &ll) == 20);
			CK(mp_map_gsi_to_irq(20, 0, nullptr) == 20);
			CK(mp_map_gsi_to_irq(21, 0, nullptr) == -ENOENT);
			mp_unmap_irq(20);
			CK(irq_find_mapping(d->domain, 20) == 20u);
			mp_unmap_irq(20);
			CK(mp_map_gsi_to_irq(20, 0, nullptr) == -ENOENT);

			// A legacy line: its first user may change the attributes,
			// later ones must agree.
			CK(mp_map_gsi_to_irq(9, IOAPIC_MAP_ALLOC, &eh) == 9);
			CK(irq_to_desc(9)->handle_irq == handle_edge_irq);
			CK(mp_map_gsi_to_irq(9, IOAPIC_MAP_ALLOC, &ll) == 9);
			CK(irq_to_desc(9)->handle_irq == handle_fasteoi_irq);
			CK(mp_map_gsi_to_irq(9, IOAPIC_MAP_ALLOC, &eh) == -EBUSY);
			// The legacy line keeps its ISA vector.
			CK(irq_cfg(9)->vector == 0x39);
			_exit(0);
		}()),
		::testing::ExitedWithCode(0), "");
}

TEST_F(Machine, PciLookupFallsBackToTheFirstSlotMatch)
{
	EXPECT_EXIT(
		([&] {
			save(1, 3 << 2 | 1, 17, 0xf); // slot 3 INTB
			save(1, 4 << 2 | 0, 19, 0xf); // slot 4 INTA
			boot_child(false);

			CK(IO_APIC_get_PCI_irq_vector(1, 3, 0) == 17); // no INTA: fuzzy
			CK(IO_APIC_get_PCI_irq_vector(1, 4, 0) == 19);
			CK(IO_APIC_get_PCI_irq_vector(1, 5, 0) == -1);
			CK(IO_APIC_get_PCI_irq_vector(0, 3, 0) == -1); // ISA bus
			save(1, 3 << 2 | 0, 18, 0xf); // slot 3 INTA after all
			CK(IO_APIC_get_PCI_irq_vector(1, 3, 0) == 18);
			_exit(0);
		}()),
		::testing::ExitedWithCode(0), "");
}

// A level interrupt whose TMR bit is clear at its EOI came as an edge: it
// is counted and the pins get an explicit EOI; with the bit set the local
// APIC's EOI reaches them by itself.
TEST_F(Machine, LevelEoiWithoutTmrBitIsSentToThePins)
{
	EXPECT_EXIT(
		([&] {
			boot_child(false);
			struct irq_alloc_info ll = level_low();
			CK(mp_map_gsi_to_irq(21, IOAPIC_MAP_ALLOC, &ll) == 21);
			struct irq_data *d = irq_get_irq_data(21);
			unsigned int vector = irq_cfg(21)->vector;
			CK(vector == 0x41);

			int before = atomic_read(&irq_mis_count);
			d->chip->irq_eoi(d);
			CK(atomic_read(&irq_mis_count) == before + 1);
			CK(eois == std::vector<u32>({vector}));
			CK(lapic_eois == 1);

			tmr[vector / 32] = 1u << (vector % 32);
			d->chip->irq_eoi(d);
			CK(atomic_read(&irq_mis_count) == before + 1);
			CK(eois.size() == 1);
			CK(lapic_eois == 2);
			_exit(0);
		}()),
		::testing::ExitedWithCode(0), "");
}

// The machine's own table: IRQ 0 on pin 2, working there.
TEST_F(Machine, TimerWorkingThroughItsPinShowsOnlyTheTimerLine)
{
	EXPECT_EXIT(
		([&] {
			isa_source(0, 2, 0);
			for (u8 irq = 1; irq < 16; irq++)
				if (irq != 2)
					isa_source(irq, irq, irq == 9 ? 0xd : 0);
			wiring.live_pin = 2;
			boot_child(true);
			enable_IO_APIC();
			setup_IO_APIC();

			CK(has("..TIMER: vector=0x30 apic1=0 pin1=2 apic2=-1 pin2=-1\n"));
			CK(!has("...trying"));
			CK(!has("8254 timer not connected"));
			CK(!(low(2) & kMasked) && (low(2) & 0xff) == 0x30);
			CK(!strcmp(irq_get_irq_data(0)->chip->name, "IO-APIC"));
			CK(irq_to_desc(0)->handle_irq == handle_edge_irq);
			// Level lines stay masked until started; IRQ 2 is the
			// 8259's; every other legacy line moved to the I/O APIC.
			CK(low(9) & kMasked);
			CK(!strcmp(irq_get_irq_data(9)->chip->name, "IO-APIC"));
			CK(irq_to_desc(9)->handle_irq == handle_fasteoi_irq);
			CK(io_apic_irqs == ~(1UL << 2));
			CK(ioapic_initialized == 1);
			_exit(0);
		}()),
		::testing::ExitedWithCode(0), "");
}

// No timer entry and no pin of the 8259: straight to the virtual wire.
TEST_F(Machine, TimerWithoutAnyPinGoesToTheVirtualWire)
{
	EXPECT_EXIT(
		([&] {
			isa_source(1, 1, 0);
			wiring.lint0_fixed = true;
			boot_child(true);
			enable_IO_APIC();
			setup_IO_APIC();

			CK(has("..TIMER: vector=0x30 apic1=-1 pin1=-1 apic2=-1 pin2=-1\n"));
			CK(!has("through the 8259A"));
			CK(has("...trying to set up timer as Virtual Wire IRQ...\n..... works.\n"));
			CK(!strcmp(irq_get_irq_data(0)->chip->name, "local-APIC"));
			CK(lvt0 == (APIC_DM_FIXED | 0x30));
			_exit(0);
		}()),
		::testing::ExitedWithCode(0), "");
}

// A timer that ticks nowhere: all four routes, then the panic.
TEST_F(Machine, TimerWorkingNowherePanics)
{
	EXPECT_DEATH(
		([&] {
			isa_source(0, 2, 0);
			// The 8259 enters pin 0 as an unmasked ExtINT entry.
			chips[0xfec00000].regs[0x10] = dest_ExtINT << 8;
			boot_child(true);
			enable_IO_APIC();
			setup_IO_APIC();
			_exit(0);
		}()),
		"\\.\\.TIMER: vector=0x30 apic1=0 pin1=2 apic2=0 pin2=0\n"
		"\\.\\.MP-BIOS bug: 8254 timer not connected to IO-APIC\n"
		"\\.\\.\\.trying to set up timer \\(IRQ0\\) through the 8259A \\.\\.\\.\n"
		"\\.\\.\\.\\.\\. \\(found apic 0 pin 0\\) \\.\\.\\.\n"
		"\\.\\.\\.\\.\\.\\.\\. failed\\.\n"
		"\\.\\.\\.trying to set up timer as Virtual Wire IRQ\\.\\.\\.\n"
		"\\.\\.\\.\\.\\. failed\\.\n"
		"\\.\\.\\.trying to set up timer as ExtINT IRQ\\.\\.\\.\n"
		"(.|\n)*\\.\\.\\.\\.\\. failed :\\(\\.\n"
		"(.|\n)*IO-APIC \\+ timer doesn't work!  Boot with apic=debug and send a report.  "
		"Then try booting with the 'noapic' option\\.");
}

// "no_timer_check": the first route is taken without a test.
TEST_F(Machine, NoTimerCheckTakesTheFirstRoute)
{
	EXPECT_EXIT(
		([&] {
			isa_source(0, 2, 0);
			no_timer_check = 1;
			boot_child(true);
			enable_IO_APIC();
			setup_IO_APIC();
			CK(has("..TIMER: vector=0x30 apic1=0 pin1=2"));
			CK(!has("...trying"));
			CK(!(low(2) & kMasked));
			_exit(0);
		}()),
		::testing::ExitedWithCode(0), "");
}

} // namespace
