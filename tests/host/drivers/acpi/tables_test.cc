// Locating the firmware's ACPI tables on a fake physical memory: the root
// pointer's scan, the root table's choice and checks, the recorded list
// with the FADT's DSDT and FACS, the FADT copy, look-ups by instance, the
// early reservations, table upgrades from an archive area, and the entry
// walker over a MADT.
#include <gtest/gtest.h>

#include <string>

#include <tarel/acpi.h>
#include <tarel/errno.h>

#include "../../lib/klog_capture.h"
#include "acpi_host.h"
#include "fake_firmware.h"

using acpi_test::count_of;
using acpi_test::has_line;

extern "C" bool acpi_verify_table_checksum;

namespace {

constexpr unsigned long kEbda = 0x9fc00;
constexpr unsigned long kBiosRsdp = 0xf5a40;
constexpr unsigned long kRsdt = 0x200000;
constexpr unsigned long kXsdt = 0x200400;
constexpr unsigned long kFadt = 0x201000;
constexpr unsigned long kMadt = 0x202000;
constexpr unsigned long kDsdt = 0x203000;
constexpr unsigned long kFacs = 0x204000;
constexpr unsigned long kArea = 0x300000;

class AcpiTables : public ::testing::Test {
protected:
	void SetUp() override
	{
		fw::mem.reset();
		klog::clear();
		acpi_gbl_do_not_use_xsdt = 0;
		acpi_gbl_use32_bit_fadt_addresses = 0;
		acpi_tables_addr = 0;
		all_tables_size = 0;
		acpi_initrd_installed = 0;
		acpi_apic_instance = 0;
		acpi_disabled = 0;
		acpi_permanent_mmap = false;
		acpi_rsdp = 0;
		acpi_verify_table_checksum = false;
		// The BIOS data area names the EBDA's segment.
		unsigned short seg = kEbda >> 4;
		memcpy(fw::mem.at(0x40e), &seg, 2);
	}

	// The pinned machine's shape: an RSDT listing the FADT and a MADT,
	// the FADT naming the DSDT and the FACS.
	void pc_tables(unsigned long rsdp_at = kBiosRsdp)
	{
		fw::rsdp(rsdp_at, 0, kRsdt);
		fw::root(kRsdt, "RSDT", { kFadt, kMadt });
		fw::table(kFadt, "FACP", fw::pc_fadt_body(kFacs, kDsdt));
		fw::table(kMadt, "APIC", std::vector<unsigned char>(8 + 8, 0));
		fw::table(kDsdt, "DSDT", std::vector<unsigned char>(20, 0x5a));
		fw::facs(kFacs);
	}

	std::string sig(int i) { return std::string(initial_tables[i].signature.ascii, 4); }
};

TEST_F(AcpiTables, RootPointerScan)
{
	struct {
		const char *what;
		void (*layout)();
		acpi_status status;
		unsigned long found;
	} cases[] = {
		{ "in the EBDA's first KiB", [] { fw::rsdp(kEbda + 0x40, 0, kRsdt); }, AE_OK, kEbda + 0x40 },
		{ "in the BIOS area", [] { fw::rsdp(kBiosRsdp, 0, kRsdt); }, AE_OK, kBiosRsdp },
		{ "the EBDA wins over the BIOS area",
		  [] {
			  fw::rsdp(kBiosRsdp, 0, kRsdt);
			  fw::rsdp(kEbda + 0x3f0, 0, kRsdt);
		  },
		  AE_OK, kEbda + 0x3f0 },
		{ "past the EBDA's first KiB is not looked at", [] { fw::rsdp(kEbda + 0x400, 0, kRsdt); },
		  AE_NOT_FOUND, 0 },
		{ "off a 16-byte boundary is not looked at", [] { fw::rsdp(kBiosRsdp + 8, 0, kRsdt); },
		  AE_NOT_FOUND, 0 },
		{ "a bad checksum is skipped for the next good one",
		  [] {
			  fw::rsdp(0xe0000, 0, kRsdt, 0, true);
			  fw::rsdp(0xe0100, 0, kRsdt);
		  },
		  AE_OK, 0xe0100 },
		{ "revision 2 needs its extended checksum too",
		  [] {
			  fw::rsdp(0xe0000, 2, kRsdt, kXsdt, false, true);
			  fw::rsdp(0xe0200, 2, kRsdt, kXsdt);
		  },
		  AE_OK, 0xe0200 },
		{ "revision 0 has no extended checksum", [] { fw::rsdp(0xfffe0, 0, kRsdt); }, AE_OK, 0xfffe0 },
		{ "nothing anywhere", [] {}, AE_NOT_FOUND, 0 },
	};
	for (auto &c : cases) {
		SetUp();
		c.layout();
		acpi_physical_address pa = 0;
		EXPECT_EQ(acpi_find_root_pointer(&pa), c.status) << c.what;
		if (c.status == AE_OK)
			EXPECT_EQ(pa, c.found) << c.what;
		EXPECT_EQ(fw::mem.live_maps, 0) << c.what;
	}
}

TEST_F(AcpiTables, RootTableChoice)
{
	struct {
		const char *what;
		unsigned char revision;
		bool xsdt_address;
		bool do_not_use_xsdt;
		const char *first;
	} cases[] = {
		{ "revision 2 with an XSDT uses it", 2, true, false, "XXXX" },
		{ "\"acpi=rsdt\" takes the RSDT", 2, true, true, "RRRR" },
		{ "revision 2 without an XSDT address takes the RSDT", 2, false, false, "RRRR" },
		{ "revision 0 always takes the RSDT", 0, true, false, "RRRR" },
	};
	for (auto &c : cases) {
		SetUp();
		fw::rsdp(kBiosRsdp, c.revision, kRsdt, c.xsdt_address ? kXsdt : 0);
		fw::root(kRsdt, "RSDT", { 0x210000 });
		fw::root(kXsdt, "XSDT", { 0x211000 });
		fw::table(0x210000, "RRRR", {});
		fw::table(0x211000, "XXXX", {});
		acpi_gbl_do_not_use_xsdt = c.do_not_use_xsdt;
		ASSERT_EQ(acpi_locate_initial_tables(), 0) << c.what;
		EXPECT_EQ(sig(0), c.first) << c.what;
		EXPECT_EQ(initial_tables[1].address, 0u) << c.what;
		EXPECT_EQ(fw::mem.live_maps, 0) << c.what;
	}
}

TEST_F(AcpiTables, ABadRootTableIsRefused)
{
	struct {
		const char *what;
		void (*layout)();
	} cases[] = {
		{ "bad checksum", [] { fw::root(kRsdt, "RSDT", { kFadt }, true); } },
		{ "wrong signature", [] { fw::root(kRsdt, "RSDX", { kFadt }); } },
		{ "shorter than a header",
		  [] {
			  fw::root(kRsdt, "RSDT", {});
			  unsigned len = 20;
			  memcpy(fw::mem.at(kRsdt + 4), &len, 4);
		  } },
	};
	for (auto &c : cases) {
		SetUp();
		fw::rsdp(kBiosRsdp, 0, kRsdt);
		fw::table(kFadt, "FACP", fw::pc_fadt_body(0, 0));
		c.layout();
		EXPECT_EQ(acpi_locate_initial_tables(), -EINVAL) << c.what;
		EXPECT_EQ(fw::mem.live_maps, 0) << c.what;
	}
	// No root pointer at all fails the same way.
	SetUp();
	EXPECT_EQ(acpi_locate_initial_tables(), -EINVAL);
}

TEST_F(AcpiTables, TheFadtAddsItsDsdtAndFacsAfterTheListedTables)
{
	pc_tables();
	ASSERT_EQ(acpi_locate_initial_tables(), 0);
	EXPECT_EQ(sig(0), "FACP");
	EXPECT_EQ(sig(1), "APIC");
	EXPECT_EQ(sig(2), "DSDT");
	EXPECT_EQ(initial_tables[2].address, kDsdt);
	EXPECT_EQ(initial_tables[2].length, 36u + 20);
	EXPECT_EQ(sig(3), "FACS");
	EXPECT_EQ(initial_tables[3].address, kFacs);
	EXPECT_EQ(initial_tables[4].address, 0u);
	EXPECT_TRUE(has_line(klog::text, "ACPI: Early table checksum verification disabled"));

	// The 64-bit pointers win when they are set.
	SetUp();
	pc_tables();
	auto body = fw::pc_fadt_body(kFacs, kDsdt);
	body.resize(sizeof(struct acpi_table_fadt) - 36);
	unsigned long long x_facs = 0x205000, x_dsdt = 0x206000;
	memcpy(body.data() + offsetof(struct acpi_table_fadt, Xfacs) - 36, &x_facs, 8);
	memcpy(body.data() + offsetof(struct acpi_table_fadt, Xdsdt) - 36, &x_dsdt, 8);
	fw::table(kFadt, "FACP", body, false, 3);
	fw::table(x_dsdt, "DSDT", {});
	fw::facs(x_facs);
	ASSERT_EQ(acpi_locate_initial_tables(), 0);
	EXPECT_EQ(initial_tables[2].address, x_dsdt);
	EXPECT_EQ(initial_tables[3].address, x_facs);
}

TEST_F(AcpiTables, Table129IsDroppedWithAWarning)
{
	std::vector<unsigned long long> entries;
	for (int i = 0; i < 129; i++) {
		char s[5];
		snprintf(s, sizeof(s), "T%03d", i);
		fw::table(0x220000 + i * 0x100, s, {});
		entries.push_back(0x220000 + i * 0x100);
	}
	fw::rsdp(kBiosRsdp, 0, kRsdt);
	fw::root(kRsdt, "RSDT", entries);
	ASSERT_EQ(acpi_locate_initial_tables(), 0);
	EXPECT_EQ(sig(127), "T127");
	EXPECT_TRUE(has_line(klog::text, "ACPI: table list full (128 entries): T128 at 0x228000 dropped"));
	EXPECT_EQ(count_of(klog::text, "dropped"), 1);
}

TEST_F(AcpiTables, ValidationDropsTablesWithBadChecksums)
{
	for (bool verify : { false, true }) {
		SetUp();
		pc_tables();
		fw::table(kMadt, "APIC", std::vector<unsigned char>(16, 0), true);
		// The FACS has no checksum to fail.
		memset(fw::mem.at(kFacs + 8), 0x77, 8);
		acpi_gbl_enable_table_validation = 0;
		if (verify)
			acpi_test::option("acpi_force_table_verification", nullptr);
		ASSERT_EQ(acpi_locate_initial_tables(), 0);
		struct acpi_table_header *t = nullptr;
		EXPECT_EQ(acpi_get_table("APIC", 0, &t), verify ? AE_NOT_FOUND : AE_OK);
		if (t)
			acpi_put_table(t);
		EXPECT_EQ(acpi_get_table("FACS", 0, &t), AE_OK);
		acpi_put_table(t);
		EXPECT_TRUE(has_line(klog::text, verify ? "ACPI: Early table checksum verification enabled"
							: "ACPI: Early table checksum verification disabled"));
	}
}

TEST_F(AcpiTables, InstancesZeroAndOneNameTheFirstTwoTheSecond)
{
	fw::rsdp(kBiosRsdp, 0, kRsdt);
	fw::root(kRsdt, "RSDT", { 0x210000, 0x211000 });
	fw::table(0x210000, "SSDT", { 1 });
	fw::table(0x211000, "SSDT", { 2 });
	ASSERT_EQ(acpi_locate_initial_tables(), 0);

	struct acpi_table_header *t0, *t1, *t2, *t3 = nullptr;
	ASSERT_EQ(acpi_get_table("SSDT", 0, &t0), AE_OK);
	ASSERT_EQ(acpi_get_table("SSDT", 1, &t1), AE_OK);
	ASSERT_EQ(acpi_get_table("SSDT", 2, &t2), AE_OK);
	EXPECT_EQ(acpi_get_table("SSDT", 3, &t3), AE_NOT_FOUND);
	EXPECT_EQ(t0, t1);
	EXPECT_EQ(((unsigned char *)t0)[36], 1);
	EXPECT_EQ(((unsigned char *)t2)[36], 2);
	// One mapping per table, however often it is held.
	EXPECT_EQ(fw::mem.live_maps, 2);
	acpi_put_table(t0);
	EXPECT_EQ(fw::mem.live_maps, 2);
	acpi_put_table(t1);
	acpi_put_table(t2);
	EXPECT_EQ(fw::mem.live_maps, 0);
	EXPECT_EQ(acpi_get_table(nullptr, 0, &t3), AE_BAD_PARAMETER);
}

TEST_F(AcpiTables, ARevisionOneFadtGetsGenericAddressBlocks)
{
	pc_tables();
	ASSERT_EQ(acpi_locate_initial_tables(), 0);
	const struct acpi_table_fadt &f = acpi_gbl_FADT;
	struct {
		const char *what;
		const struct acpi_generic_address &gas;
		unsigned long long address;
		unsigned width;
	} cases[] = {
		{ "PM1a events", f.xpm1a_event_block, 0x600, 32 },
		{ "PM1a control", f.xpm1a_control_block, 0x604, 16 },
		{ "PM timer", f.xpm_timer_block, 0x608, 32 },
		{ "GPE0", f.xgpe0_block, 0xafe0, 32 },
		{ "PM1b events (none)", f.xpm1b_event_block, 0, 0 },
		{ "GPE1 (none)", f.xgpe1_block, 0, 0 },
	};
	for (auto &c : cases) {
		EXPECT_EQ(c.gas.address, c.address) << c.what;
		EXPECT_EQ(c.gas.bit_width, c.width) << c.what;
		EXPECT_EQ(c.gas.space_id, c.address ? ACPI_ADR_SPACE_SYSTEM_IO : 0) << c.what;
	}
	EXPECT_EQ(f.header.length, 116u);
	EXPECT_EQ(f.sci_interrupt, 9);
	// Zero past the firmware's 116 bytes.
	EXPECT_EQ(f.Xdsdt, 0u);
	EXPECT_EQ(f.reset_register.address, 0u);
	EXPECT_EQ(acpi_gbl_reduced_hardware, 0);
}

TEST_F(AcpiTables, ExtendedBlocksStayUnlessThe32BitAddressesAreForced)
{
	for (bool force32 : { false, true }) {
		SetUp();
		pc_tables();
		auto body = fw::pc_fadt_body(kFacs, kDsdt);
		body.resize(sizeof(struct acpi_table_fadt) - 36);
		struct acpi_generic_address x = { ACPI_ADR_SPACE_SYSTEM_IO, 32, 0, 3, 0xb008 };
		memcpy(body.data() + offsetof(struct acpi_table_fadt, xpm_timer_block) - 36, &x, sizeof(x));
		unsigned flags = ACPI_FADT_HW_REDUCED;
		memcpy(body.data() + offsetof(struct acpi_table_fadt, flags) - 36, &flags, 4);
		fw::table(kFadt, "FACP", body, false, 5);
		if (force32)
			acpi_test::option("acpi_force_32bit_fadt_addr", nullptr);
		ASSERT_EQ(acpi_locate_initial_tables(), 0);
		EXPECT_EQ(acpi_gbl_FADT.xpm_timer_block.address, force32 ? 0x608u : 0xb008u);
		EXPECT_EQ(acpi_gbl_FADT.xpm_timer_block.access_width, force32 ? 0 : 3);
		EXPECT_EQ(acpi_gbl_reduced_hardware, 1);
		if (force32)
			EXPECT_TRUE(has_line(klog::text, "ACPI: Forcing 32 Bit FADT addresses"));
	}
}

TEST_F(AcpiTables, OneReservationLinePerRecordedTable)
{
	pc_tables();
	ASSERT_EQ(acpi_locate_initial_tables(), 0);
	klog::clear();
	acpi_reserve_initial_tables();
	EXPECT_EQ(klog::text,
		  "ACPI: Reserving FACP table memory at [mem 0x201000-0x201073]\n"
		  "ACPI: Reserving APIC table memory at [mem 0x202000-0x202033]\n"
		  "ACPI: Reserving DSDT table memory at [mem 0x203000-0x203037]\n"
		  "ACPI: Reserving FACS table memory at [mem 0x204000-0x20403f]\n");
}

TEST_F(AcpiTables, ApicInstanceOption)
{
	struct {
		const char *value;
		int ret;
		int instance;
		const char *line;
	} cases[] = {
		{ "2", 0, 2, "ACPI: Shall use APIC/MADT table 2" },
		{ "0x3", 0, 3, "ACPI: Shall use APIC/MADT table 3" },
		{ nullptr, -EINVAL, 0, nullptr },
		{ "two", -EINVAL, 0, nullptr },
	};
	for (auto &c : cases) {
		SetUp();
		EXPECT_EQ(acpi_test::option("acpi_apic_instance", c.value), c.ret) << (c.value ? c.value : "none");
		EXPECT_EQ(acpi_apic_instance, c.instance);
		if (c.line)
			EXPECT_TRUE(has_line(klog::text, c.line));
		else
			EXPECT_EQ(count_of(klog::text, "Shall use"), 0);
	}
}

TEST_F(AcpiTables, ASecondMadtIsReportedAndOneResetsTheInstance)
{
	pc_tables();
	acpi_apic_instance = 2;
	ASSERT_EQ(acpi_locate_initial_tables(), 0);
	acpi_table_init_complete();
	EXPECT_EQ(acpi_apic_instance, 0);
	EXPECT_EQ(count_of(klog::text, "multiple APIC/MADT"), 0);

	SetUp();
	pc_tables();
	fw::root(kRsdt, "RSDT", { kFadt, kMadt, 0x207000 });
	fw::table(0x207000, "APIC", std::vector<unsigned char>(8, 0));
	ASSERT_EQ(acpi_locate_initial_tables(), 0);
	acpi_table_init_complete();
	EXPECT_TRUE(has_line(klog::text, "ACPI: BIOS bug: multiple APIC/MADT found, using 0"));
	EXPECT_TRUE(has_line(klog::text, "ACPI: If \"acpi_apic_instance=2\" works better, please report it"));
	EXPECT_EQ(fw::mem.live_maps, 0);
}

// Tables from the initial archive, copied back to back at kArea.
class TableUpgrade : public AcpiTables {
protected:
	unsigned long add(const char *sig, unsigned oem_revision, size_t body = 0,
			  const char *oem_table_id = "FAKETBL ")
	{
		unsigned long at = kArea + all_tables_size;
		fw::table(at, sig, std::vector<unsigned char>(body, 0), false, 1, oem_table_id, oem_revision);
		all_tables_size += 36 + (int)body;
		acpi_tables_addr = kArea;
		return at;
	}
};

TEST_F(TableUpgrade, ANewerTableOverridesTheFirmwaresAndTheFirstNewerWins)
{
	pc_tables();
	add("APIC", 1, 16);			    // equal revision: not used
	unsigned long newer = add("APIC", 2, 16);   // taken
	add("APIC", 3, 16);			    // never looked at
	ASSERT_EQ(acpi_locate_initial_tables(), 0);
	EXPECT_EQ(initial_tables[1].address, newer);
	EXPECT_TRUE(has_line(klog::text, "ACPI: Table Upgrade: override [APIC-TAREL -FAKETBL ]"));
	EXPECT_EQ(acpi_initrd_installed, 0x3ul);

	// The install walk adds only what replaced nothing and no root table.
	klog::clear();
	add("RSDT", 9);
	unsigned long ssdt = add("SSDT", 1, 4);
	acpi_table_init_complete();
	EXPECT_EQ(count_of(klog::text, "Table Upgrade: install"), 2);
	EXPECT_TRUE(has_line(klog::text, "ACPI: Table Upgrade: install [APIC-TAREL -FAKETBL ]"));
	EXPECT_TRUE(has_line(klog::text, "ACPI: Table Upgrade: install [SSDT-TAREL -FAKETBL ]"));
	struct acpi_table_header *t;
	ASSERT_EQ(acpi_get_table("SSDT", 0, &t), AE_OK);
	EXPECT_EQ(t, (void *)fw::mem.at(ssdt));
	acpi_put_table(t);
	EXPECT_EQ(fw::mem.live_maps, 0);
}

TEST_F(TableUpgrade, MismatchedIdsOrATruncatedAreaLeaveTheFirmwaresTable)
{
	pc_tables();
	add("APIC", 5, 16, "OTHERTBL");
	ASSERT_EQ(acpi_locate_initial_tables(), 0);
	EXPECT_EQ(initial_tables[1].address, kMadt);

	// The area's last table claims more than the area holds.
	SetUp();
	pc_tables();
	add("APIC", 5, 16);
	all_tables_size -= 4;
	ASSERT_EQ(acpi_locate_initial_tables(), 0);
	EXPECT_EQ(initial_tables[1].address, kMadt);
	EXPECT_EQ(fw::mem.live_maps, 0);

	// A zero length cannot make the walks loop.
	SetUp();
	pc_tables();
	unsigned long at = add("SSDT", 1);
	memset(fw::mem.at(at + 4), 0, 4);
	ASSERT_EQ(acpi_locate_initial_tables(), 0);
	acpi_table_init_complete();
	EXPECT_EQ(count_of(klog::text, "Table Upgrade"), 0);
}

TEST_F(AcpiTables, NoTableIsReplacedByOneBuiltInMemory)
{
	struct acpi_table_header h = {}, *out = &h;
	EXPECT_EQ(acpi_os_table_override(&h, &out), AE_OK);
	EXPECT_EQ(out, nullptr);
	EXPECT_EQ(acpi_os_table_override(nullptr, &out), AE_BAD_PARAMETER);
	EXPECT_EQ(acpi_os_table_override(&h, nullptr), AE_BAD_PARAMETER);
}

// --- The entry walker over a MADT of entries built by hand ---

std::vector<unsigned char> entries(std::initializer_list<std::vector<unsigned char>> list)
{
	std::vector<unsigned char> body(8, 0); // local APIC address and flags
	for (auto &e : list)
		body.insert(body.end(), e.begin(), e.end());
	return body;
}

std::vector<unsigned char> lapic(unsigned char acpi_id, unsigned char id, unsigned char length = 8)
{
	std::vector<unsigned char> e = { 0, length, acpi_id, id, 1, 0, 0, 0 };
	e.resize(length);
	return e;
}

std::vector<std::string> g_seen;
int g_fail_first;

int record_entry(struct acpi_subtable_header *h, const unsigned long end)
{
	g_seen.push_back(std::to_string(h->type) + ":" + std::to_string(((unsigned char *)h)[3]));
	return g_fail_first-- > 0 ? -EINVAL : 0;
}

class EntryWalk : public AcpiTables {
protected:
	void madt(const std::vector<unsigned char> &body)
	{
		pc_tables();
		fw::table(kMadt, "APIC", body);
		ASSERT_EQ(acpi_locate_initial_tables(), 0);
		g_seen.clear();
		g_fail_first = 0;
		klog::clear();
	}
};

TEST_F(EntryWalk, AMaximumStopsTheWalkAndIsReported)
{
	madt(entries({ lapic(0, 0), lapic(1, 1), lapic(2, 2) }));
	EXPECT_EQ(acpi_table_parse_madt(ACPI_MADT_TYPE_LOCAL_APIC, record_entry, 1), 1);
	EXPECT_EQ(g_seen, std::vector<std::string>({ "0:0" }));
	EXPECT_TRUE(has_line(klog::text, "ACPI: [APIC:0x00] found the maximum 1 entries"));
	EXPECT_EQ(acpi_table_parse_madt(ACPI_MADT_TYPE_LOCAL_APIC, record_entry, 0), 3);
	EXPECT_EQ(fw::mem.live_maps, 0);
}

TEST_F(EntryWalk, AZeroLengthEntryEndsTheWalk)
{
	madt(entries({ lapic(0, 0), { 4, 0, 0, 0, 0, 0 }, lapic(1, 1) }));
	EXPECT_EQ(acpi_table_parse_madt(ACPI_MADT_TYPE_LOCAL_APIC, record_entry, 0), -EINVAL);
	EXPECT_TRUE(has_line(klog::text, "ACPI: [APIC:0x00] Invalid zero length"));
	EXPECT_EQ(g_seen.size(), 1u);
	EXPECT_EQ(fw::mem.live_maps, 0);
}

TEST_F(EntryWalk, AfterAFailedHandlerEntriesAreCountedNotHandled)
{
	madt(entries({ lapic(0, 0), lapic(1, 1), lapic(2, 2) }));
	g_fail_first = 1;
	struct acpi_subtable_proc proc[] = {
		{ .id = ACPI_MADT_TYPE_LOCAL_APIC, .handler = record_entry, .count = 0 },
		{ .id = ACPI_MADT_TYPE_LOCAL_APIC, .handler = record_entry, .count = 0 },
	};
	EXPECT_EQ(acpi_table_parse_entries_array("APIC", sizeof(struct acpi_table_madt), proc, 2, 0), -EINVAL);
	// The first entry failed the first record and, no longer handled,
	// was taken by the second; the others were counted by the first.
	EXPECT_EQ(g_seen, std::vector<std::string>({ "0:0" }));
	EXPECT_EQ(proc[0].count, 2);
	EXPECT_EQ(proc[1].count, 1);
}

TEST_F(EntryWalk, EntriesThatEndTheTableAndAbsentTables)
{
	// Two bytes of entry header exactly at the end are not looked at.
	madt(entries({ lapic(0, 0), { 0, 8 } }));
	EXPECT_EQ(acpi_table_parse_madt(ACPI_MADT_TYPE_LOCAL_APIC, record_entry, 0), 1);

	EXPECT_EQ(acpi_table_parse_entries("SRAT", 48, 0, record_entry, 0), -ENODEV);
	EXPECT_TRUE(has_line(klog::text, "ACPI: SRAT not present"));
	EXPECT_EQ(acpi_table_parse_entries("APIC", 0, 0, record_entry, 0), -EINVAL);
	acpi_disabled = 1;
	EXPECT_EQ(acpi_table_parse_madt(ACPI_MADT_TYPE_LOCAL_APIC, record_entry, 0), -ENODEV);
	EXPECT_EQ(acpi_table_parse("APIC", [](struct acpi_table_header *) { return 0; }), -ENODEV);
}

TEST_F(EntryWalk, MadtEntryTexts)
{
	madt(entries({}));
	struct {
		std::vector<unsigned char> entry;
		const char *line;
	} cases[] = {
		{ { 2, 10, 0, 9, 9, 0, 0, 0, 0x0d, 0 }, "ACPI: INT_SRC_OVR (bus 0 bus_irq 9 global_irq 9 high level)" },
		{ { 2, 10, 0, 0, 2, 0, 0, 0, 0x30, 0 }, "ACPI: INT_SRC_OVR unexpected reserved flags: 0x30" },
		{ { 3, 8, 0x0f, 0, 7, 0, 0, 0 }, "ACPI: NMI_SRC (low level global_irq 7)" },
		{ { 4, 6, 0xff, 0, 0, 1 }, "ACPI: LAPIC_NMI (acpi_id[0xff] dfl dfl lint[0x1])" },
		{ { 8, 16, 0x05, 0, 1, 2, 3, 4, 5, 0, 0, 0, 0, 0, 0, 0 },
		  "ACPI: PLAT_INT_SRC (high edge type[0x1] id[0x0002] eid[0x3] iosapic_vector[0x4] global_irq[0x5]" },
		{ { 10, 12, 0x0c, 0, 7, 0, 0, 0, 0, 0, 0, 0 }, "ACPI: X2APIC_NMI (uid[0x07] dfl level lint[0x0])" },
		{ { 13, 4, 0, 0 }, "ACPI: Found unsupported MADT entry (type = 0xd)" },
	};
	for (auto &c : cases) {
		klog::clear();
		acpi_table_print_madt_entry((struct acpi_subtable_header *)c.entry.data());
		EXPECT_TRUE(has_line(klog::text, c.line)) << klog::text;
	}
}

} // namespace
