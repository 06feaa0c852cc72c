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
