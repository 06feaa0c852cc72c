// The x86 boot passes over the MADT, FADT and HPET on a fake physical
// memory, with a fake APIC and I/O APIC layer that records what the
// passes register: processors, interrupt sources, ELCR and penalty
// calls.  Also the interrupt-override and SCI routing, the ELCR on fake
// ports, the global lock, the boot options, the DMI quirk callbacks and
// the MP-table entry handlers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <asm/apic.h>
#include <asm/bitops.h>
#include <asm/i8259.h>
#include <asm/io_apic.h>
#include <asm/mpspec.h>
#include <asm/percpu_early.h>
#include <asm/processor.h>
#include <asm/x86_init.h>
#include <tarel/acpi.h>
#include <tarel/dmi.h>
#include <tarel/errno.h>
#include <tarel/ioport.h>

#include "../../../../drivers/acpi/acpi_host.h"
#include "../../../../drivers/acpi/fake_firmware.h"
#include "../../../../lib/klog_capture.h"

using acpi_test::count_of;
using acpi_test::has_line;

// --- The fake APIC and I/O APIC layers ---

namespace {
struct Registered {
	int apicid;
	int cpu;
};
std::vector<Registered> g_cpus;
std::vector<unsigned> g_ioapics; // GSI bases
std::vector<unsigned> g_elcr_level;
std::vector<std::vector<int>> g_penalties;
int g_blacklisted;
unsigned long g_lapic_address;
} // namespace

extern "C" {
extern u8 tarel_host_ports[0x10003];
extern bool acpi_verify_table_checksum;

// Boot memory for the HPET's resource: a few static blocks.
void *__alloc_bootmem(unsigned long size, unsigned long align, unsigned long goal)
{
	static unsigned char pool[8][128] __attribute__((aligned(64)));
	static int used;
	if (size > sizeof(pool[0]) || used == 8)
		return nullptr;
	return pool[used++];
}

int generic_processor_info(int apicid, int version)
{
	int cpu = (int)g_cpus.size();
	g_cpus.push_back({ apicid, cpu });
	num_processors++;
	return cpu;
}

void register_lapic_address(unsigned long address)
{
	g_lapic_address = address;
}

int mp_register_ioapic(int id, u32 address, u32 gsi_base, struct ioapic_domain_cfg *cfg)
{
	g_ioapics.push_back(gsi_base);
	return 0;
}

// One I/O APIC of 24 pins at GSI 0 once registered.
int mp_find_ioapic(u32 gsi)
{
	return !g_ioapics.empty() && gsi < 24 ? 0 : -1;
}

int mp_find_ioapic_pin(int ioapic, u32 gsi)
{
	return (int)gsi;
}

int mpc_ioapic_id(int ioapic)
{
	return 0;
}

void mp_save_irq(struct mpc_intsrc *m)
{
	mp_irqs[mp_irq_entries++] = *m;
}

void elcr_set_level_irq(unsigned int irq)
{
	g_elcr_level.push_back(irq);
}

void acpi_penalize_sci_irq(int irq, int trigger, int polarity)
{
	g_penalties.push_back({ irq, trigger, polarity });
}

int acpi_blacklisted(void)
{
	return g_blacklisted;
}
}

namespace {

constexpr unsigned long kRsdp = 0xf5a40;
constexpr unsigned long kRsdt = 0x200000;
constexpr unsigned long kFadt = 0x201000;
constexpr unsigned long kMadt = 0x202000;
constexpr unsigned long kHpet = 0x203000;

using Bytes = std::vector<unsigned char>;

Bytes lapic(unsigned char acpi_id, unsigned char id, bool enabled = true, unsigned char length = 8)
{
	Bytes e = { 0, length, acpi_id, id, (unsigned char)enabled, 0, 0, 0 };
	e.resize(length);
	return e;
}

Bytes ioapic(unsigned char id, unsigned address, unsigned gsi_base)
{
	Bytes e = { 1, 12, id, 0 };
	fw::put(e, 4, address);
	fw::put(e, 8, gsi_base);
	return e;
}

Bytes override_entry(unsigned char irq, unsigned gsi, unsigned short flags)
{
	Bytes e = { 2, 10, 0, irq };
	fw::put(e, 4, gsi);
	fw::put(e, 8, flags);
	return e;
}

Bytes lapic_nmi(unsigned char lint)
{
	return { 4, 6, 0xff, 0, 0, lint };
}

Bytes x2apic(unsigned id, unsigned uid, bool enabled)
{
	Bytes e = { 9, 16, 0, 0 };
	fw::put(e, 4, id);
	fw::put(e, 8, (unsigned)enabled);
	fw::put(e, 12, uid);
	return e;
}

// The pinned machine's MADT with `cpus` processors.
std::vector<Bytes> pc_madt(int cpus)
{
	std::vector<Bytes> m;
	for (int i = 0; i < cpus; i++)
		m.push_back(lapic((unsigned char)i, (unsigned char)i));
	m.push_back(ioapic(0, 0xfec00000, 0));
	m.push_back(override_entry(0, 2, 0));
	for (unsigned char irq : { 5, 9, 10, 11 })
		m.push_back(override_entry(irq, irq, 0xd));
	m.push_back(lapic_nmi(1));
	return m;
}

Bytes hpet_body(unsigned long long address, unsigned char space = 0, unsigned char sequence = 0)
{
	Bytes b;
	fw::put(b, 0, 0x8086a201u);
	b.push_back(space);
	b.push_back(64);
	b.push_back(0);
	b.push_back(0);
	fw::put(b, 8, address);
	b.push_back(sequence);
	fw::put(b, 17, (unsigned short)0x80);
	b.push_back(0);
	return b;
}

class AcpiBoot : public ::testing::Test {
protected:
	void SetUp() override
	{
		fw::mem.reset();
		klog::clear();
		memset(tarel_host_ports, 0, sizeof(tarel_host_ports));
		g_cpus.clear();
		g_ioapics.clear();
		g_elcr_level.clear();
		g_penalties.clear();
		g_blacklisted = 0;
		g_lapic_address = 0;
		mp_irq_entries = 0;
		num_processors = 0;
		disabled_cpus = 0;
		boot_cpu_physical_apicid = 0;
		boot_cpu_data.x86_capability[0] |= 1u << 9; // local APIC
		acpi_disabled = acpi_noirq = acpi_pci_disabled = 0;
		acpi_force = acpi_strict = 0;
		acpi_lapic = acpi_ioapic = 0;
		acpi_irq_model = ACPI_IRQ_MODEL_PIC;
		__acpi_register_gsi = acpi_register_gsi_pic;
		__acpi_unregister_gsi = nullptr;
		acpi_sci_override_gsi = ~0u;
		acpi_sci_flags = 0;
		acpi_skip_timer_override = acpi_fix_pin2_polarity = 0;
		acpi_verify_table_checksum = false;
		acpi_gbl_do_not_use_xsdt = 0;
		acpi_apic_instance = 0;
		smp_found_config = 0;
		skip_ioapic_setup = 0;
		hpet_address = 0;
		hpet_res = nullptr;
		hpet_force_user = false;
		pmtmr_ioport = 0;
		for (unsigned i = 0; i < 16; i++)
			isa_irq_to_gsi[i] = i;
	}

	// Tables at fixed places: the FADT always, the MADT and HPET when
	// given; then the boot passes as setup_arch runs them.
	void tables(const std::vector<Bytes> &madt, const Bytes *hpet = nullptr)
	{
		std::vector<unsigned long long> listed = { kFadt };
		fw::rsdp(kRsdp, 0, kRsdt);
		fw::table(kFadt, "FACP", fw::pc_fadt_body(0, 0));
		if (!madt.empty()) {
			Bytes body = { 0, 0, 0xe0, 0xfe, 1, 0, 0, 0 }; // 0xfee00000, PC-AT
			for (auto &e : madt)
				body.insert(body.end(), e.begin(), e.end());
			fw::table(kMadt, "APIC", body);
			listed.push_back(kMadt);
		}
		if (hpet) {
			fw::table(kHpet, "HPET", *hpet);
			listed.push_back(kHpet);
		}
		fw::root(kRsdt, "RSDT", listed);
	}

	void boot()
	{
		acpi_boot_table_init();
		early_acpi_boot_init();
		acpi_boot_init();
	}

	std::vector<int> sources_for(int isa_irq)
	{
		std::vector<int> flags;
		for (int i = 0; i < mp_irq_entries; i++)
			if (mp_irqs[i].srcbus == 0 && mp_irqs[i].srcbusirq == isa_irq)
				flags.push_back(mp_irqs[i].irqflag | (mp_irqs[i].dstirq << 8));
		return flags;
	}
};

TEST_F(AcpiBoot, ThePinnedMachinesTables)
{
	tables(pc_madt(4));
	boot();
	EXPECT_EQ(acpi_disabled, 0);
	EXPECT_EQ(g_cpus.size(), 4u);
	EXPECT_EQ(acpi_lapic, 1);
	EXPECT_EQ(acpi_ioapic, 1);
	EXPECT_EQ(smp_found_config, 1);
	EXPECT_EQ(acpi_irq_model, ACPI_IRQ_MODEL_IOAPIC);
	EXPECT_EQ(g_lapic_address, 0xfee00000ul);
	EXPECT_EQ(pmtmr_ioport, 0x608u);
	EXPECT_EQ(acpi_sci_override_gsi, 9u);
	EXPECT_TRUE(has_line(klog::text, "ACPI: PM-Timer IO Port: 0x608"));
	EXPECT_TRUE(has_line(klog::text, "ACPI: INT_SRC_OVR (bus 0 bus_irq 0 global_irq 2 dfl dfl)"));
	EXPECT_TRUE(has_line(klog::text, "ACPI: LAPIC_NMI (acpi_id[0xff] dfl dfl lint[0x1])"));
	EXPECT_TRUE(has_line(klog::text, "Using ACPI (MADT) for SMP configuration information"));
	EXPECT_EQ(count_of(klog::text, "Failed to find ioapic"), 0);

	// IRQ 0 goes to pin 2; ISA 2 lost its identity entry; the SCI's IRQ 9
	// has only its override (level, high); the others are identities.
	EXPECT_EQ(sources_for(0), std::vector<int>({ 0x200 }));
	EXPECT_EQ(sources_for(2), std::vector<int>());
	EXPECT_EQ(sources_for(9), std::vector<int>({ 0x90d }));
	EXPECT_EQ(sources_for(1), std::vector<int>({ 0x100 }));
	EXPECT_EQ(isa_irq_to_gsi[2], ~0u);
	EXPECT_EQ(mp_irq_entries, 15);
	// The SCI, level and high, gets the penalty call in MADT flag form.
	ASSERT_EQ(g_penalties.size(), 1u);
	EXPECT_EQ(g_penalties[0], std::vector<int>({ 9, 0x0c, 1 }));
	EXPECT_EQ(fw::mem.live_maps, 0);
}

TEST_F(AcpiBoot, ABadEntryDisablesAcpi)
{
	// A local APIC entry of 7 bytes.
	tables({ lapic(0, 0), lapic(1, 1, true, 7), ioapic(0, 0xfec00000, 0) });
	boot();
	EXPECT_TRUE(has_line(klog::text, "ACPI: Invalid BIOS MADT, disabling ACPI"));
	EXPECT_EQ(acpi_disabled, 1);
	EXPECT_EQ(acpi_noirq, 1);
	EXPECT_EQ(acpi_pci_disabled, 1);
	EXPECT_EQ(acpi_ioapic, 0);
	EXPECT_EQ(acpi_irq_model, ACPI_IRQ_MODEL_PIC);
}

TEST_F(AcpiBoot, X2apicEntries)
{
	struct {
		const char *what;
		std::vector<Bytes> madt;
		size_t cpus;
		int warnings;
	} cases[] = {
		{ "x2APIC entries alone give the processors", { x2apic(0, 0, true), x2apic(1, 1, true) }, 2, 0 },
		{ "an id the driver cannot address, enabled, warns",
		  { x2apic(0, 0, true), x2apic(300, 1, true) }, 1, 1 },
		{ "the same id disabled is skipped quietly", { x2apic(0, 0, true), x2apic(300, 1, false) }, 1, 0 },
		{ "an all-ones id is no processor", { x2apic(0, 0, true), x2apic(0xffffffff, 1, true) }, 1, 0 },
	};
	for (auto &c : cases) {
		SetUp();
		auto m = c.madt;
		m.push_back(ioapic(0, 0xfec00000, 0));
		tables(m);
		boot();
		EXPECT_EQ(acpi_lapic, 1) << c.what;
		EXPECT_EQ(g_cpus.size(), c.cpus) << c.what;
		EXPECT_EQ(count_of(klog::text, "ACPI: x2apic entry ignored\n"), c.warnings) << c.what;
	}
}

TEST_F(AcpiBoot, NoLocalApicEntriesKeepAcpiOn)
{
	tables({ ioapic(0, 0xfec00000, 0) });
	boot();
	EXPECT_TRUE(has_line(klog::text, "ACPI: No LAPIC entries present"));
	EXPECT_EQ(acpi_disabled, 0);
	EXPECT_EQ(acpi_ioapic, 0);
	EXPECT_EQ(g_cpus.size(), 0u);
}

TEST_F(AcpiBoot, NoIoapicEntriesLeaveTheLocalApics)
{
	tables({ lapic(0, 0), lapic(1, 1) });
	boot();
	EXPECT_TRUE(has_line(klog::text, "ACPI: No IOAPIC entries present"));
	EXPECT_TRUE(has_line(klog::text, "Using ACPI for processor (LAPIC) configuration information"));
	EXPECT_EQ(acpi_lapic, 1);
	EXPECT_EQ(acpi_ioapic, 0);

	SetUp();
	tables(pc_madt(2));
	skip_ioapic_setup = 1;
	boot();
	EXPECT_TRUE(has_line(klog::text, "ACPI: Skipping IOAPIC probe due to 'noapic' option."));
	EXPECT_EQ(acpi_ioapic, 0);
}

TEST_F(AcpiBoot, NoMadtDiscardsAFoundMpTable)
{
	tables({});
	smp_found_config = 1;
	boot();
	EXPECT_TRUE(has_line(klog::text, "ACPI: No APIC-table, disabling MPS"));
	EXPECT_EQ(smp_found_config, 0);
}

TEST_F(AcpiBoot, TimerOverride)
{
	struct {
		const char *what;
		unsigned short flags;
		bool fix_pin2;
		bool skip;
		std::vector<int> irq0;
		const char *line;
	} cases[] = {
		{ "active low on pin 2 forced high", 0x3, true, false, { 0x200 },
		  "ACPI: BIOS IRQ0 pin2 override: forcing polarity to high active." },
		{ "active low kept without the fix", 0x3, false, false, { 0x203 }, nullptr },
		{ "level becomes edge", 0xd, false, false, { 0x205 }, nullptr },
		{ "ignored on request", 0x0, false, true, { 0x000 }, "ACPI: BIOS IRQ0 override ignored." },
	};
	for (auto &c : cases) {
		SetUp();
		tables({ lapic(0, 0), ioapic(0, 0xfec00000, 0), override_entry(0, 2, c.flags) });
		acpi_fix_pin2_polarity = c.fix_pin2;
		acpi_skip_timer_override = c.skip;
		boot();
		// Ignored, IRQ 0 keeps its identity entry on pin 0.
		EXPECT_EQ(sources_for(0), c.irq0) << c.what;
		if (c.line)
			EXPECT_TRUE(has_line(klog::text, c.line)) << c.what;
	}
}

TEST_F(AcpiBoot, LegacyOverrides)
{
	g_ioapics.push_back(0);
	struct {
		const char *what;
		unsigned char irq;
		unsigned gsi;
		int ret;
		unsigned entry2;
		unsigned entry9;
	} cases[] = {
		{ "ISA 9 above the legacy range changes entry 9 only", 9, 20, 0, 2, 20 },
		{ "ISA 0 to GSI 2 invalidates entry 2", 0, 2, 0, ~0u, 9 },
		{ "bus IRQ 16 is refused", 16, 16, -EINVAL, 2, 9 },
	};
	for (auto &c : cases) {
		for (unsigned i = 0; i < 16; i++)
			isa_irq_to_gsi[i] = i;
		klog::clear();
		EXPECT_EQ(mp_override_legacy_irq(c.irq, 1, 1, c.gsi), c.ret) << c.what;
		EXPECT_EQ(isa_irq_to_gsi[2], c.entry2) << c.what;
		EXPECT_EQ(isa_irq_to_gsi[9], c.entry9) << c.what;
		if (c.ret)
			EXPECT_TRUE(has_line(klog::text, "Invalid bus_irq 16 for legacy override")) << c.what;
	}
	u32 gsi;
	isa_irq_to_gsi[2] = ~0u;
	EXPECT_EQ(acpi_isa_irq_to_gsi(9, &gsi), 0);
	EXPECT_EQ(gsi, 9u);
	EXPECT_EQ(acpi_isa_irq_to_gsi(2, &gsi), -1);
	EXPECT_EQ(acpi_isa_irq_to_gsi(16, &gsi), -1);

	// Without an I/O APIC serving the GSI nothing changes.
	g_ioapics.clear();
	for (unsigned i = 0; i < 16; i++)
		isa_irq_to_gsi[i] = i;
	EXPECT_EQ(mp_override_legacy_irq(0, 0, 0, 2), -ENODEV);
	EXPECT_EQ(isa_irq_to_gsi[0], 0u);
	EXPECT_TRUE(has_line(klog::text, "Failed to find ioapic for gsi : 2"));
}

TEST_F(AcpiBoot, SciRouting)
{
	g_ioapics.push_back(0);
	struct {
		const char *what;
		const char *options[2];
		unsigned short polarity, trigger;
		int flags;		// of the saved source
		std::vector<int> penalty;
	} cases[] = {
		{ "bus defaults are level and active low", {}, 0, 0, 0xf, { 9, 0x0c, 3 } },
		{ "edge and high as given", {}, 1, 1, 0x5, { 9, 0x04, 1 } },
		{ "\"acpi_sci=level\" then \"edge\" leaves edge", { "level", "edge" }, 0, 0, 0x7, { 9, 0x04, 3 } },
		{ "\"acpi_sci=low\" then \"high\" leaves high", { "low", "high" }, 0, 0, 0xd, { 9, 0x0c, 1 } },
	};
	for (auto &c : cases) {
		mp_irq_entries = 0;
		g_penalties.clear();
		acpi_sci_flags = 0;
		for (const char *o : c.options)
			if (o)
				EXPECT_EQ(acpi_test::option("acpi_sci", o), 0);
		acpi_sci_ioapic_setup(9, c.polarity, c.trigger, 9);
		ASSERT_EQ(mp_irq_entries, 1) << c.what;
		EXPECT_EQ(mp_irqs[0].irqflag, c.flags) << c.what;
		ASSERT_EQ(g_penalties.size(), 1u);
		EXPECT_EQ(g_penalties[0], c.penalty) << c.what;
		EXPECT_EQ(acpi_sci_override_gsi, 9u);
	}
	EXPECT_EQ(acpi_test::option("acpi_sci", "sideways"), -EINVAL);
	EXPECT_EQ(acpi_test::option("acpi_sci", nullptr), -EINVAL);
}

TEST_F(AcpiBoot, ElcrForTheSci)
{
	struct {
		const char *what;
		int noirq;
		unsigned irq;
		unsigned short trigger;
		unsigned old_value;
		unsigned new_value;
	} cases[] = {
		{ "level sets the bit and clears the rest", 0, 9, 3, 0x0c20, 0x0200 },
		{ "edge clears the bit", 1, 9, 1, 0x0220, 0x0020 },
		{ "under noirq the other bits stay", 1, 9, 3, 0x0c20, 0x0e20 },
		{ "an unknown code under noirq changes nothing", 1, 9, 2, 0x0c20, 0x0c20 },
		{ "an unknown code otherwise clears every bit", 0, 9, 2, 0x0c20, 0x0000 },
	};
	for (auto &c : cases) {
		klog::clear();
		acpi_noirq = c.noirq;
		tarel_host_ports[0x4d0] = (u8)c.old_value;
		tarel_host_ports[0x4d1] = (u8)(c.old_value >> 8);
		acpi_pic_sci_set_trigger(c.irq, c.trigger);
		unsigned now = tarel_host_ports[0x4d0] | (tarel_host_ports[0x4d1] << 8);
		EXPECT_EQ(now, c.new_value) << c.what;
		char line[64];
		snprintf(line, sizeof(line), "ACPI: setting ELCR to %04x (from %04x)", c.new_value, c.old_value);
		EXPECT_EQ(has_line(klog::text, line), c.new_value != c.old_value) << c.what;
	}
}

TEST_F(AcpiBoot, PicModelGsiRegistration)
{
	EXPECT_EQ(acpi_register_gsi(nullptr, 11, ACPI_LEVEL_SENSITIVE, ACPI_ACTIVE_LOW), 11);
	EXPECT_EQ(acpi_register_gsi(nullptr, 4, ACPI_EDGE_SENSITIVE, ACPI_ACTIVE_HIGH), 4);
	EXPECT_EQ(g_elcr_level, std::vector<unsigned>({ 11 }));
	unsigned int irq = 0;
	EXPECT_EQ(acpi_gsi_to_irq(7, &irq), 0);
	EXPECT_EQ(irq, 7u);
	// Unregistering does nothing in this model.
	acpi_unregister_gsi(11);
}

TEST_F(AcpiBoot, LocalApicRegistration)
{
	EXPECT_EQ(acpi_register_lapic(0x8000, 1, 1), -EINVAL);
	EXPECT_TRUE(has_line(klog::text, "ACPI: skipped apicid that is too big"));
	EXPECT_EQ(acpi_register_lapic(3, 1, 0), -EINVAL);
	EXPECT_EQ(disabled_cpus, 1u);
	EXPECT_EQ(acpi_register_lapic(0x7fff, 5, 1), 0);
	EXPECT_EQ(g_cpus.size(), 1u);
	EXPECT_EQ(early_per_cpu(x86_cpu_to_acpiid, 0), 5u);
}

TEST_F(AcpiBoot, Hpet)
{
	struct {
		const char *what;
		unsigned long long base;
		unsigned char space;
		bool force;
		int ret;
		unsigned long address;
		const char *line;
	} cases[] = {
		{ "the pinned machine's", 0xfed00000, 0, false, 0, 0xfed00000, "ACPI: HPET id: 0x8086a201 base: 0xfed00000" },
		{ "the bogus address without hpet=force", 0xfed0000000000000ULL, 0, false, 0, 0,
		  "ACPI: HPET id: 0x8086a201 base: 0xfed0000000000000 is bogus" },
		{ "the bogus address with hpet=force", 0xfed0000000000000ULL, 0, true, 0, 0xfed00000,
		  "ACPI: HPET id: 0x8086a201 base: 0xfed0000000000000 fixed up to 0xfed00000." },
		{ "zero", 0, 0, false, 0, 0, "ACPI: HPET id: 0x8086a201 base: 0x0 is invalid" },
		{ "in port space", 0x1000, 1, false, -1, 0, "ACPI: HPET timers must be located in memory." },
	};
	for (auto &c : cases) {
		SetUp();
		fw::table(kHpet, "HPET", hpet_body(c.base, c.space, 0));
		hpet_force_user = c.force;
		EXPECT_EQ(acpi_parse_hpet((struct acpi_table_header *)fw::mem.at(kHpet)), c.ret) << c.what;
		EXPECT_EQ(hpet_address, c.address) << c.what;
		EXPECT_TRUE(has_line(klog::text, c.line)) << c.what << "\n" << klog::text;
		EXPECT_EQ(hpet_res != nullptr, c.address != 0) << c.what;
	}
	// The resource as the tree will get it.
	SetUp();
	fw::table(kHpet, "HPET", hpet_body(0xfed00000, 0, 0));
	acpi_parse_hpet((struct acpi_table_header *)fw::mem.at(kHpet));
	ASSERT_NE(hpet_res, nullptr);
	EXPECT_STREQ(hpet_res->name, "HPET 0");
	EXPECT_EQ(hpet_res->start, 0xfed00000u);
	EXPECT_EQ(hpet_res->end, 0xfed003ffu);
}

TEST_F(AcpiBoot, GlobalLock)
{
	struct {
		const char *what;
		bool acquire;
		unsigned before, after;
		int ret;
	} cases[] = {
		{ "acquiring a free lock owns it", true, 0, 2, -1 },
		{ "acquiring an owned lock marks it pending", true, 2, 3, 0 },
		{ "releasing a pending lock asks for a signal", false, 3, 0, 1 },
		{ "releasing an owned lock", false, 2, 0, 0 },
		{ "other bits are kept", true, 0x10, 0x12, -1 },
	};
	for (auto &c : cases) {
		unsigned lock = c.before;
		int ret = c.acquire ? __acpi_acquire_global_lock(&lock) : __acpi_release_global_lock(&lock);
		EXPECT_EQ(ret, c.ret) << c.what;
		EXPECT_EQ(lock, c.after) << c.what;
	}
}

TEST_F(AcpiBoot, Options)
{
	struct {
		const char *name;
		const char *value;
		int ret;
		int disabled, noirq, pci_disabled;
	} cases[] = {
		{ "acpi", "off", 0, 1, 1, 1 },
		{ "acpi", "noirq", 0, 0, 1, 0 },
		{ "acpi", "rsdt", 0, 0, 0, 0 },
		{ "acpi", "bogus", -EINVAL, 0, 0, 0 },
		{ "acpi", nullptr, -EINVAL, 0, 0, 0 },
		{ "pci", "noacpi", 0, 0, 1, 1 },
		{ "pci", "nomsi", 0, 0, 0, 0 },
	};
	for (auto &c : cases) {
		SetUp();
		EXPECT_EQ(acpi_test::option(c.name, c.value), c.ret) << c.name << "=" << (c.value ? c.value : "");
		EXPECT_EQ(acpi_disabled, c.disabled) << c.name;
		EXPECT_EQ(acpi_noirq, c.noirq) << c.name;
		EXPECT_EQ(acpi_pci_disabled, c.pci_disabled) << c.name;
	}
	SetUp();
	acpi_test::option("acpi", "rsdt");
	EXPECT_EQ(acpi_gbl_do_not_use_xsdt, 1);
	acpi_test::option("acpi", "off");
	acpi_test::option("acpi", "force");
	EXPECT_EQ(acpi_disabled, 0);
	EXPECT_EQ(acpi_force, 1);

	// "acpi=off" leaves the tables unread.
	SetUp();
	tables(pc_madt(2));
	acpi_test::option("acpi", "off");
	boot();
	EXPECT_EQ(g_cpus.size(), 0u);
	EXPECT_EQ(count_of(klog::text, "ACPI:"), 0);
}

TEST_F(AcpiBoot, BlacklistedFirmware)
{
	for (int force : { 0, 1 }) {
		SetUp();
		tables(pc_madt(2));
		g_blacklisted = 1;
		acpi_force = force;
		acpi_boot_table_init();
		EXPECT_EQ(early_acpi_boot_init(), force ? 0 : 1);
		EXPECT_EQ(acpi_disabled, !force);
		EXPECT_TRUE(has_line(klog::text, force ? "ACPI: acpi=force override" : "ACPI: Disabling ACPI support"));
	}
}

TEST_F(AcpiBoot, DmiQuirkCallbacks)
{
	struct dmi_system_id d = {};
	d.ident = "Box";
	struct {
		const char *what;
		int (*cb)(const struct dmi_system_id *);
		int force;
		const char *line;
		int disabled, noirq, pci_disabled, no_xsdt;
	} cases[] = {
		{ "acpi off", dmi_disable_acpi, 0, "Box detected: acpi off", 1, 1, 1, 0 },
		{ "acpi off, forced", dmi_disable_acpi, 1, "Warning: DMI blacklist says broken, but acpi forced", 0, 0, 0, 0 },
		{ "noirq", disable_acpi_irq, 0, "Box detected: force use of acpi=noirq", 0, 1, 0, 0 },
		{ "noirq, forced", disable_acpi_irq, 1, nullptr, 0, 0, 0, 0 },
		{ "pci=noacpi", disable_acpi_pci, 0, "Box detected: force use of pci=noacpi", 0, 1, 1, 0 },
		{ "pci=noacpi, forced", disable_acpi_pci, 1, nullptr, 0, 0, 0, 0 },
		{ "rsdt", disable_acpi_xsdt, 0, "Box detected: force use of acpi=rsdt", 0, 0, 0, 1 },
		{ "rsdt, forced", disable_acpi_xsdt, 1, "Warning: DMI blacklist says broken, but acpi XSDT forced", 0, 0,
		  0, 0 },
	};
	for (auto &c : cases) {
		SetUp();
		acpi_force = c.force;
		EXPECT_EQ(c.cb(&d), 0) << c.what;
		if (c.line)
			EXPECT_TRUE(has_line(klog::text, c.line)) << c.what;
		else
			EXPECT_EQ(klog::text, "") << c.what;
		EXPECT_EQ(acpi_disabled, c.disabled) << c.what;
		EXPECT_EQ(acpi_noirq, c.noirq) << c.what;
		EXPECT_EQ(acpi_pci_disabled, c.pci_disabled) << c.what;
		EXPECT_EQ(acpi_gbl_do_not_use_xsdt, c.no_xsdt) << c.what;
	}
	// The timer-override quirk acts once, forced or not.
	SetUp();
	acpi_force = 1;
	dmi_ignore_irq0_timer_override(&d);
	dmi_ignore_irq0_timer_override(&d);
	EXPECT_EQ(acpi_skip_timer_override, 1);
	EXPECT_EQ(count_of(klog::text, "Box detected: Ignoring BIOS IRQ0 override"), 1);
}

TEST_F(AcpiBoot, MpTableEntries)
{
	struct mpc_cpu cpus[] = {
		{ MP_PROCESSOR, 0, 0x14, CPU_ENABLED | CPU_BOOTPROCESSOR, 0, 0, { 0, 0 } },
		{ MP_PROCESSOR, 1, 0x14, CPU_ENABLED, 0, 0, { 0, 0 } },
		{ MP_PROCESSOR, 2, 0x14, 0, 0, 0, { 0, 0 } },
	};
	boot_cpu_physical_apicid = -1U;
	for (auto &c : cpus)
		MP_processor_info(&c);
	EXPECT_TRUE(has_line(klog::text, "Processor #0 (Bootup-CPU)"));
	EXPECT_TRUE(has_line(klog::text, "Processor #1"));
	EXPECT_EQ(g_cpus.size(), 2u);
	EXPECT_EQ(disabled_cpus, 1u);
	EXPECT_EQ(boot_cpu_physical_apicid, 0u);

	struct mpc_bus buses[] = {
		{ MP_BUS, 0, { 'I', 'S', 'A', ' ', ' ', ' ' } },
		{ MP_BUS, 1, { 'P', 'C', 'I', ' ', ' ', ' ' } },
		{ MP_BUS, 2, { 'X', 'Y', 'Z', ' ', ' ', ' ' } },
	};
	for (auto &b : buses)
		MP_bus_info(&b);
	EXPECT_TRUE(test_bit(0, mp_bus_not_pci));
	EXPECT_FALSE(test_bit(1, mp_bus_not_pci));
	EXPECT_FALSE(test_bit(2, mp_bus_not_pci));
	EXPECT_TRUE(has_line(klog::text, "Unknown bustype XYZ    - ignoring"));

	gsi_top = 24;
	struct mpc_ioapic usable = { MP_IOAPIC, 2, 0x20, MPC_APIC_USABLE, 0xfec00000 };
	struct mpc_ioapic unusable = { MP_IOAPIC, 3, 0x20, 0, 0xfec01000 };
	MP_ioapic_info(&usable);
	MP_ioapic_info(&unusable);
	EXPECT_EQ(g_ioapics, std::vector<unsigned>({ 24 }));
}

// A local interrupt entry is only shown, and only with "apic=verbose":
// polarity and trigger are the two 2-bit fields of the flags.
TEST_F(AcpiBoot, MpLocalInterruptEntryShownWhenVerbose)
{
	// ExtINT on LINT0 and NMI on LINT1 of every APIC, active low and
	// level triggered on the second.
	struct mpc_lintsrc lint[] = {
		{ MP_LINTSRC, 3, 0, 0, 0, 0xff, 0 },
		{ MP_LINTSRC, 1, 0x000f, 1, 0x0a, 0x2, 1 },
	};
	const int saved = apic_verbosity;

	apic_verbosity = APIC_QUIET;
	for (auto &l : lint)
		MP_lintsrc_info(&l);
	EXPECT_EQ(klog::text, "");

	apic_verbosity = APIC_VERBOSE;
	for (auto &l : lint)
		MP_lintsrc_info(&l);
	apic_verbosity = saved;
	EXPECT_TRUE(has_line(klog::text,
			     "Lint: type 3, pol 0, trig 0, bus 00, IRQ 00, APIC ID ff, APIC LINT 00"));
	EXPECT_TRUE(has_line(klog::text,
			     "Lint: type 1, pol 3, trig 3, bus 01, IRQ 0a, APIC ID 2, APIC LINT 01"));
}

// Reduced hardware: the platform's timer and pre-vector hooks do nothing
// and the 8259 is replaced by the PIC that has no interrupts.
TEST_F(AcpiBoot, ReducedHardwareHasNoLegacyTimerOrPic)
{
	struct x86_init_ops saved_init = x86_init;
	struct legacy_pic *saved_pic = legacy_pic;

	acpi_generic_reduced_hw_init();
	EXPECT_EQ(x86_init.timers.timer_init, x86_init_noop);
	EXPECT_EQ(x86_init.irqs.pre_vector_init, x86_init_noop);
	EXPECT_EQ(legacy_pic, &null_legacy_pic);
	EXPECT_EQ(nr_legacy_irqs(), 0);

	x86_init = saved_init;
	legacy_pic = saved_pic;
}

} // namespace
