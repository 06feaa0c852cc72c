// The BIOS memory map: sanitising, updates, coverage, the "mem=" and
// "memmap=" options, the default set-up from the zero page, and what the
// map hands on (memblock, resources, hibernation, the PCI gap).
#include <gtest/gtest.h>

#include <stdlib.h>

#include <iterator>
#include <string>
#include <vector>

#include "../../../lib/klog_capture.h"
#include "support/host_services.h"

#include <asm/e820/api.h>
#include <asm/page.h>
#include <asm/setup.h>
#include <tarel/init.h>
#include <tarel/ioport.h>
#include <tarel/memblock.h>
#include <tarel/slab.h>

extern "C" {
extern unsigned long page_offset_base;
}

namespace {

constexpr u64 K = 1ULL << 10, M = 1ULL << 20, G = 1ULL << 30;
constexpr u32 RAM = E820_TYPE_RAM, RES = E820_TYPE_RESERVED, ACPI = E820_TYPE_ACPI,
	      NVS = E820_TYPE_NVS, PRAM = E820_TYPE_PRAM, KERN = E820_TYPE_RESERVED_KERN;

struct E {
	u64 addr, size;
	u32 type;
	bool operator==(const E &o) const { return addr == o.addr && size == o.size && type == o.type; }
};
using Map = std::vector<E>;

std::ostream &operator<<(std::ostream &os, const E &e)
{
	return os << "{" << std::hex << e.addr << "+" << e.size << std::dec << " t" << e.type << "}";
}

void load(struct e820_table *t, const Map &m)
{
	t->nr_entries = m.size();
	for (size_t i = 0; i < m.size(); i++)
		t->entries[i] = { m[i].addr, m[i].size, (enum e820_type)m[i].type };
}

Map dump(const struct e820_table *t)
{
	Map m;
	for (u32 i = 0; i < t->nr_entries; i++)
		m.push_back({ t->entries[i].addr, t->entries[i].size, t->entries[i].type });
	return m;
}

// A PC as QEMU reports it with 6 GiB: low RAM, the BIOS area, RAM to 2 GiB,
// the firmware ROM below 4 GiB and RAM above it.
const Map pc = {
	{ 0, 0x9fc00, RAM },
	{ 0x9fc00, 0x400, RES },
	{ 0xf0000, 0x10000, RES },
	{ 1 * M, 2 * G - 1 * M, RAM },
	{ 0xfffc0000, 0x40000, RES },
	{ 4 * G, 2 * G, RAM },
};

class E820 : public ::testing::Test {
protected:
	void SetUp() override
	{
		load(e820_table, {});
		load(e820_table_kexec, {});
		load(e820_table_firmware, {});
		klog::clear();
	}
};

TEST_F(E820, SanitiseTable)
{
	struct Case {
		const char *what;
		Map in, want;
	} cases[] = {
		{ "reserved inside RAM cuts it in three",
		  { { 0, 16 * M, RAM }, { 1 * M, 1 * M, RES } },
		  { { 0, 1 * M, RAM }, { 1 * M, 1 * M, RES }, { 2 * M, 14 * M, RAM } } },
		{ "adjacent RAM merges, out of order",
		  { { 1 * M, 1 * M, RAM }, { 0, 1 * M, RAM } },
		  { { 0, 2 * M, RAM } } },
		{ "adjacent legacy persistent ranges stay apart",
		  { { 4 * G, 1 * M, PRAM }, { 4 * G + 1 * M, 1 * M, PRAM } },
		  { { 4 * G, 1 * M, PRAM }, { 4 * G + 1 * M, 1 * M, PRAM } } },
		{ "kernel-reserved RAM wins over RAM and stays apart",
		  { { 0, 4 * M, RAM }, { 1 * M, 4 * K, KERN } },
		  { { 0, 1 * M, RAM }, { 1 * M, 4 * K, KERN }, { 1 * M + 4 * K, 3 * M - 4 * K, RAM } } },
		{ "empty entries disappear",
		  { { 0, 1 * M, RAM }, { 5 * M, 0, RES }, { 2 * M, 1 * M, RAM } },
		  { { 0, 1 * M, RAM }, { 2 * M, 1 * M, RAM } } },
	};
	for (auto &c : cases) {
		load(e820_table, c.in);
		EXPECT_EQ(e820__update_table(e820_table), 0) << c.what;
		EXPECT_EQ(dump(e820_table), c.want) << c.what;
	}
}

/* Type of the sanitised map at addr, 0 in a hole. */
u32 type_at(const Map &m, u64 addr)
{
	for (const E &e : m)
		if (addr >= e.addr && addr - e.addr < e.size)
			return e.type;
	return 0;
}

TEST_F(E820, OverlapGoesToTheLaterTypeOfThePriorityOrder)
{
	/* Every type in priority order: where two overlap, the later one
	 * keeps the overlap.  Each adjacent pair overlaps by 1 MiB in
	 * [0, 3 MiB), the weaker range below and above the stronger, and
	 * each way round in the input, so no pair may swap. */
	const u32 order[] = { RAM, RES, ACPI, NVS, E820_TYPE_UNUSABLE, E820_TYPE_PMEM, PRAM, KERN };

	for (size_t i = 0; i + 1 < std::size(order); i++) {
		const u32 weak = order[i], strong = order[i + 1];
		struct Layout {
			const char *what;
			E weak_range, strong_range;
			u32 want[3]; /* type of each MiB */
		} layouts[] = {
			{ "weaker below", { 0, 2 * M, weak }, { 1 * M, 2 * M, strong }, { weak, strong, strong } },
			{ "weaker above", { 1 * M, 2 * M, weak }, { 0, 2 * M, strong }, { strong, strong, weak } },
		};
		for (auto &l : layouts) {
			for (bool strong_first : { false, true }) {
				std::string what = std::string(l.what) + ", types " + std::to_string(weak) + " and " +
						   std::to_string(strong) + (strong_first ? ", stronger listed first" : "");
				if (strong_first)
					load(e820_table, { l.strong_range, l.weak_range });
				else
					load(e820_table, { l.weak_range, l.strong_range });
				ASSERT_EQ(e820__update_table(e820_table), 0) << what;
				Map m = dump(e820_table);
				u64 end = 0;
				for (const E &e : m) {
					EXPECT_EQ(e.addr, end) << what << ": sorted, no gap, no overlap";
					end = e.addr + e.size;
				}
				EXPECT_EQ(end, 3 * M) << what;
				for (int mib = 0; mib < 3; mib++)
					EXPECT_EQ(type_at(m, mib * M), l.want[mib]) << what << ", MiB " << mib;
			}
		}
	}
}

TEST_F(E820, SanitiseRefusesWhatItCannotSort)
{
	struct Case {
		const char *what;
		Map in;
	} cases[] = {
		{ "a single entry", { { 0, 1 * M, RAM } } },
		{ "no entry", {} },
		{ "an end beyond 2^64", { { 0, 1 * M, RAM }, { ~0ULL - 0xfff, 0x2000, RES } } },
		{ "an end at 2^64 itself", { { 0, 1 * M, RAM }, { ~0ULL - 0xfff, 0x1000, RES } } },
	};
	for (auto &c : cases) {
		load(e820_table, c.in);
		EXPECT_EQ(e820__update_table(e820_table), -1) << c.what;
		EXPECT_EQ(dump(e820_table), c.in) << c.what << ": left as it was";
	}
}

TEST_F(E820, EntriesBeyondTheTableAreReportedAndDropped)
{
	for (u64 i = 0; i < E820_MAX_ENTRIES; i++)
		e820__range_add(i * 2 * M, 1 * M, E820_TYPE_RAM);
	EXPECT_EQ(e820_table->nr_entries, (u32)E820_MAX_ENTRIES);
	EXPECT_EQ(klog::text.find("too many"), std::string::npos);

	e820__range_add(0x100000000ULL, 0x1000, E820_TYPE_RESERVED);
	EXPECT_EQ(e820_table->nr_entries, (u32)E820_MAX_ENTRIES);
	EXPECT_NE(klog::text.find("too many entries; ignoring [mem 0x100000000-0x100000fff]"),
		  std::string::npos)
		<< klog::text;
}

TEST_F(E820, UpdateAndRemoveRetypePieces)
{
	struct Case {
		const char *what;
		u64 start, size;
		u32 from, to; // to 0: remove (of type from when from is non-zero)
		u64 changed;
		Map want; // after sanitising
	} cases[] = {
		{ "retype inside an entry", 4 * M, 1 * M, RAM, RES, 1 * M,
		  { { 0, 4 * M, RAM }, { 4 * M, 1 * M, RES }, { 5 * M, 11 * M, RAM }, { 32 * M, 16 * M, ACPI } } },
		{ "retype over the head", 0, 2 * M, RAM, RES, 2 * M,
		  { { 0, 2 * M, RES }, { 2 * M, 14 * M, RAM }, { 32 * M, 16 * M, ACPI } } },
		{ "retype across the hole touches only RAM", 8 * M, 32 * M, RAM, NVS, 8 * M,
		  { { 0, 8 * M, RAM }, { 8 * M, 8 * M, NVS }, { 32 * M, 16 * M, ACPI } } },
		{ "retype to the same type changes nothing", 4 * M, 1 * M, RAM, RAM, 0,
		  { { 0, 16 * M, RAM }, { 32 * M, 16 * M, ACPI } } },
		{ "remove RAM only", 8 * M, 32 * M, RAM, 0, 8 * M,
		  { { 0, 8 * M, RAM }, { 32 * M, 16 * M, ACPI } } },
		{ "remove any type, keeping the tail", 12 * M, 24 * M, 0, 0, 8 * M,
		  { { 0, 12 * M, RAM }, { 36 * M, 12 * M, ACPI } } },
		{ "remove from the middle", 4 * M, 1 * M, 0, 0, 1 * M,
		  { { 0, 4 * M, RAM }, { 5 * M, 11 * M, RAM }, { 32 * M, 16 * M, ACPI } } },
	};
	for (auto &c : cases) {
		load(e820_table, { { 0, 16 * M, RAM }, { 32 * M, 16 * M, ACPI } });
		u64 n;
		if (c.to)
			n = e820__range_update(c.start, c.size, (enum e820_type)c.from, (enum e820_type)c.to);
		else
			n = e820__range_remove(c.start, c.size, (enum e820_type)c.from, c.from != 0);
		EXPECT_EQ(n, c.changed) << c.what;
		e820__update_table(e820_table);
		EXPECT_EQ(dump(e820_table), c.want) << c.what;
	}
}

TEST_F(E820, CoverageNeedsNoHole)
{
	load(e820_table, { { 0, 1 * M, RAM }, { 1 * M, 1 * M, RAM }, { 3 * M, 1 * M, RAM }, { 4 * M, 1 * M, RES } });
	EXPECT_TRUE(e820__mapped_all(0, 2 * M, E820_TYPE_RAM)) << "two adjacent entries";
	EXPECT_FALSE(e820__mapped_all(0, 4 * M, E820_TYPE_RAM)) << "a hole at 2 MiB";
	EXPECT_FALSE(e820__mapped_all(3 * M, 5 * M, E820_TYPE_RAM)) << "part is reserved";
	EXPECT_TRUE(e820__mapped_all(3 * M, 5 * M, (enum e820_type)0)) << "any type";
	EXPECT_TRUE(e820__mapped_any(1 * M + 5, 3 * M, E820_TYPE_RAM));
	EXPECT_FALSE(e820__mapped_any(2 * M, 3 * M, (enum e820_type)0)) << "the hole itself";

	EXPECT_EQ(e820__get_entry_type(3 * M, 5 * M), (int)RES) << "the entry completing the range";
	EXPECT_EQ(e820__get_entry_type(0, 4 * M), -EINVAL);
}

TEST_F(E820, EndOfRam)
{
	load(e820_table, { { 0, 0x9fc00, RAM }, { 1 * M, 3 * G - 1 * M, RAM }, { 3 * G, 1 * G, RES },
			   { 4 * G, 4 * G + 0x800, RAM } });
	EXPECT_EQ(e820__end_of_ram_pfn(), 0x200000ul) << "a partial last page does not count";
	EXPECT_NE(klog::text.find("last_pfn = 0x200000 max_arch_pfn = 0x400000000"), std::string::npos);
	EXPECT_EQ(e820__end_of_low_ram_pfn(), 0xc0000ul);

	// RAM running past 4 GiB makes the low end 4 GiB itself.
	load(e820_table, { { 0, 0x9fc00, RAM }, { 1 * M, 5 * G, RAM } });
	EXPECT_EQ(e820__end_of_low_ram_pfn(), 0x100000ul);
}

TEST_F(E820, DefaultSetupFromTheZeroPage)
{
	struct Case {
		const char *what;
		std::vector<struct boot_e820_entry> bios;
		u32 e801_k;
		u16 ext88_k;
		const char *who;
		Map want;
	} cases[] = {
		{ "the firmware's map, sanitised",
		  { { 1 * M, 127 * M, RAM }, { 0, 0x9fc00, RAM }, { 0xf0000, 0x10000, RES } }, 0, 0,
		  "BIOS-e820",
		  { { 0, 0x9fc00, RAM }, { 0xf0000, 0x10000, RES }, { 1 * M, 127 * M, RAM } } },
		{ "no map: the E801 size", {}, 65536, 15360, "BIOS-e801",
		  { { 0, 636 * K, RAM }, { 1 * M, 64 * M, RAM } } },
		{ "no map: a larger 88h size", {}, 1024, 15360, "BIOS-88",
		  { { 0, 636 * K, RAM }, { 1 * M, 15 * M, RAM } } },
		{ "one entry is no map", { { 0, 64 * M, RAM } }, 2048, 0, "BIOS-e801",
		  { { 0, 636 * K, RAM }, { 1 * M, 2 * M, RAM } } },
		{ "an overflowing entry: the sizes instead",
		  { { 0, 0x9fc00, RAM }, { ~0ULL - 0xfff, 0x2000, RES } }, 4096, 0, "BIOS-e801",
		  { { 0, 636 * K, RAM }, { 1 * M, 4 * M, RAM } } },
	};
	for (auto &c : cases) {
		SetUp();
		memset(&boot_params, 0, sizeof(boot_params));
		boot_params.e820_entries = c.bios.size();
		for (size_t i = 0; i < c.bios.size(); i++)
			boot_params.e820_table[i] = c.bios[i];
		boot_params.alt_mem_k = c.e801_k;
		boot_params.screen_info.ext_mem_k = c.ext88_k;

		e820__memory_setup();
		EXPECT_EQ(dump(e820_table), c.want) << c.what;
		EXPECT_EQ(dump(e820_table_firmware), c.want) << c.what;
		EXPECT_EQ(dump(e820_table_kexec), c.want) << c.what;
		std::string first = std::string(c.who) + ": [mem 0x0000000000000000-0x000000000009";
		EXPECT_NE(klog::text.find("BIOS-provided physical RAM map:\n" + first), std::string::npos)
			<< c.what << "\n" << klog::text;
	}

	// A count beyond the zero page's 128 entries reads no further.
	SetUp();
	memset(&boot_params, 0, sizeof(boot_params));
	boot_params.e820_entries = 200;
	for (int i = 0; i < E820_MAX_ENTRIES_ZEROPAGE; i++)
		boot_params.e820_table[i] = { (u64)i * 2 * M, 1 * M, RAM };
	e820__memory_setup();
	EXPECT_EQ(e820_table->nr_entries, (u32)E820_MAX_ENTRIES_ZEROPAGE);
}

// Runs the early option pass over a copy of line, then the step that
// follows it in set-up.
void early_options(const char *line)
{
	std::string copy(line);
	parse_early_options(copy.data());
	e820__finish_early_params();
}

TEST_F(E820, MemoryOptions)
{
	struct Case {
		const char *line;
		Map want;
	} cases[] = {
		{ "mem=1G",
		  { { 0, 0x9fc00, RAM }, { 0x9fc00, 0x400, RES }, { 0xf0000, 0x10000, RES }, { 1 * M, 1 * G - 1 * M, RAM },
		    { 0xfffc0000, 0x40000, RES } } },
		{ "mem=0", pc },
		{ "mem=nopentium", pc },
		{ "memmap=exactmap,640K@0,511M@1M", { { 0, 640 * K, RAM }, { 1 * M, 511 * M, RAM } } },
		{ "memmap=64M%4G-1+12",
		  { { 0, 0x9fc00, RAM }, { 0x9fc00, 0x400, RES }, { 0xf0000, 0x10000, RES }, { 1 * M, 2 * G - 1 * M, RAM },
		    { 0xfffc0000, 0x40000, RES }, { 4 * G, 64 * M, PRAM }, { 4 * G + 64 * M, 2 * G - 64 * M, RAM } } },
		{ "memmap=64M%0x100000000+0x4",
		  { { 0, 0x9fc00, RAM }, { 0x9fc00, 0x400, RES }, { 0xf0000, 0x10000, RES }, { 1 * M, 2 * G - 1 * M, RAM },
		    { 0xfffc0000, 0x40000, RES }, { 4 * G, 64 * M, NVS }, { 4 * G + 64 * M, 2 * G - 64 * M, RAM } } },
		{ "memmap=1G%1G-1",
		  { { 0, 0x9fc00, RAM }, { 0x9fc00, 0x400, RES }, { 0xf0000, 0x10000, RES }, { 1 * M, 1 * G - 1 * M, RAM },
		    { 0xfffc0000, 0x40000, RES }, { 4 * G, 2 * G, RAM } } },
		{ "memmap=2M%0xe0000",
		  { { 0, 0x9fc00, RAM }, { 0x9fc00, 0x400, RES }, { 2 * M + 0xe0000, 2 * G - 2 * M - 0xe0000, RAM },
		    { 0xfffc0000, 0x40000, RES }, { 4 * G, 2 * G, RAM } } },
		{ "memmap=64M%4G-1+1", pc },
		{ "memmap=64M%4G-1+12x", pc },
		{ "memmap=16M$128M",
		  { { 0, 0x9fc00, RAM }, { 0x9fc00, 0x400, RES }, { 0xf0000, 0x10000, RES }, { 1 * M, 127 * M, RAM },
		    { 128 * M, 16 * M, RES }, { 144 * M, 2 * G - 144 * M, RAM }, { 0xfffc0000, 0x40000, RES },
		    { 4 * G, 2 * G, RAM } } },
		{ "memmap=junk,16M#3G,8M!5G",
		  { { 0, 0x9fc00, RAM }, { 0x9fc00, 0x400, RES }, { 0xf0000, 0x10000, RES }, { 1 * M, 2 * G - 1 * M, RAM },
		    { 3 * G, 16 * M, ACPI }, { 0xfffc0000, 0x40000, RES }, { 4 * G, 1 * G, RAM }, { 5 * G, 8 * M, PRAM },
		    { 5 * G + 8 * M, 1 * G - 8 * M, RAM } } },
		{ "memmap=3G",
		  { { 0, 0x9fc00, RAM }, { 0x9fc00, 0x400, RES }, { 0xf0000, 0x10000, RES }, { 1 * M, 2 * G - 1 * M, RAM },
		    { 0xfffc0000, 0x40000, RES } } },
	};
	for (auto &c : cases) {
		SetUp();
		load(e820_table, pc);
		early_options(c.line);
		EXPECT_EQ(dump(e820_table), c.want) << c.line;
		EXPECT_EQ(dump(e820_table_kexec), Map{}) << c.line << ": the kexec map is not the user's";
	}

	SetUp();
	load(e820_table, pc);
	early_options("mem=nopentium");
	EXPECT_NE(klog::text.find("mem=nopentium ignored! (only supported on x86_32)"), std::string::npos);

	SetUp();
	load(e820_table, pc);
	early_options("memmap=exactmap,640K@0,511M@1M");
	EXPECT_EQ(saved_max_pfn, 6 * G >> 12) << "the end of RAM before the map was emptied";
	EXPECT_NE(klog::text.find("user-defined physical RAM map:\nuser: [mem 0x0000000000000000-0x000000000009ffff] usable\n"
				  "user: [mem 0x0000000000100000-0x000000001fffffff] usable\n"),
		  std::string::npos)
		<< klog::text;
}

TEST_F(E820, EmptyUserMapStopsTheSystem)
{
	load(e820_table, pc);
	EXPECT_DEATH(early_options("memmap=exactmap"), "Invalid user supplied memory map");
}

// Calls made to the services the map reports to.
std::vector<std::pair<unsigned long, unsigned long>> nosave;
std::vector<std::string> firmware_map;

} // namespace

// The early console's copy of a message (the kernel log's file is not
// linked: the captured log stands in for it).
extern "C" void early_printk(const char *fmt, ...)
{
	va_list args;

	va_start(args, fmt);
	klog::vlog(fmt, args);
	va_end(args);
}
// Early mappings: the direct map at offset 0, with the mappings still held
// counted so that a test can see each one released.
int early_maps_held;
extern "C" void *early_memremap(resource_size_t phys, unsigned long size)
{
	early_maps_held++;
	return __va(phys);
}
extern "C" void early_memunmap(void *addr, unsigned long size)
{
	early_maps_held--;
}
extern "C" void __register_nosave_region(unsigned long b, unsigned long e, int km)
{
	nosave.emplace_back(b, e);
}
extern "C" int firmware_map_add_early(u64 start, u64 end, const char *type)
{
	char buf[80];
	snprintf(buf, sizeof(buf), "%llx-%llx %s", (unsigned long long)start, (unsigned long long)end, type);
	firmware_map.push_back(buf);
	return 0;
}

namespace {

TEST_F(E820, NosaveRegionsAreHolesAndFirmwareAreas)
{
	load(e820_table, { { 0, 0x9fc00, RAM }, { 0x9fc00, 0x400, RES }, { 0xf0000, 0x10000, RES },
			   { 1 * M, 511 * M, RAM }, { 512 * M, 4 * K, KERN }, { 0x20001000, 0x1000, NVS },
			   { 0xfffc0000, 0x40000, RES } });
	nosave.clear();
	e820__register_nosave_regions(0x20002);
	using V = std::vector<std::pair<unsigned long, unsigned long>>;
	EXPECT_EQ(nosave, (V{ { 0x9f, 0xa0 }, { 0xa0, 0xa0 }, { 0xa0, 0xf0 }, { 0xf0, 0x100 }, { 0x20001, 0x20002 } }))
		<< "the partial page and the hole below the BIOS area, the reserved entries and the NVS page; "
		   "RAM and kernel-reserved RAM are saved, and the walk stops at the limit";
}

TEST_F(E820, PciGapIsTheLargestBelow4G)
{
	struct Case {
		const char *what;
		Map map;
		unsigned long start;
		const char *line;
	} cases[] = {
		{ "after the last RAM below 4 GiB", pc, 2 * G,
		  "[mem 0x80000000-0xfffbffff] available for PCI devices" },
		{ "equal gaps: the lower one",
		  { { 0, 1 * G, RAM }, { 2 * G, 1 * G, RES } }, 1 * G,
		  "[mem 0x40000000-0x7fffffff] available for PCI devices" },
		{ "no gap of 4 MiB: 1 MiB above the end of RAM",
		  { { 0, 4 * G - 2 * M, RAM }, { 4 * G - 2 * M, 2 * M, RES } }, 0x100100000ul,
		  "[mem 0x100100000-0x1004fffff] available for PCI devices" },
	};
	max_pfn = 0x100000;
	for (auto &c : cases) {
		SetUp();
		load(e820_table, c.map);
		e820__setup_pci_gap();
		EXPECT_EQ(pci_mem_start, c.start) << c.what;
		EXPECT_NE(klog::text.find(c.line), std::string::npos) << c.what << "\n" << klog::text;
	}
	EXPECT_NE(klog::text.find("Cannot find an available gap in the 32-bit address range\n"
				  "PCI devices with unassigned 32-bit BARs may not work!\n"),
		  std::string::npos);
}

// Start-up memory for the map's records: a host buffer that memblock hands
// out through a direct map at offset 0.
class E820Memblock : public E820 {
protected:
	static constexpr size_t len = 1 << 20;
	void *buf = nullptr;

	void SetUp() override
	{
		E820::SetUp();
		page_offset_base = 0;
		tarel_host_slab_not_started = true;
		buf = aligned_alloc(4096, len);
		ASSERT_NE(buf, nullptr);
		memblock.memory.cnt = memblock.reserved.cnt = 1;
		memblock.memory.total_size = memblock.reserved.total_size = 0;
		memblock.memory.regions[0] = memblock.reserved.regions[0] = { 0, 0, MEMBLOCK_NONE, MAX_NUMNODES };
		ASSERT_EQ(memblock_add((u64)buf, len), 0);
	}
	void TearDown() override
	{
		memblock.memory.cnt = memblock.reserved.cnt = 1;
		memblock.memory.regions[0] = memblock.reserved.regions[0] = { 0, 0, MEMBLOCK_NONE, MAX_NUMNODES };
		free(buf);
	}
	bool in_buf(const void *p) const { return p >= buf && (const char *)p < (const char *)buf + len; }
};

TEST_F(E820Memblock, RamGoesToMemblockInWholePages)
{
	memblock.memory.cnt = 1;
	memblock.memory.total_size = 0;
	memblock.memory.regions[0] = { 0, 0, MEMBLOCK_NONE, MAX_NUMNODES };
	load(e820_table, { { 0, 0x9fc00, RAM }, { 0x9fc00, 0x400, RES }, { 1 * M, 16 * M - 0x800, RAM },
			   { 17 * M, 4 * K, KERN }, { 32 * M, 1 * M, ACPI } });
	e820__memblock_setup();
	ASSERT_EQ(memblock.memory.cnt, 3u);
	EXPECT_EQ(memblock.memory.regions[0].size, 0x9f000u) << "partial page trimmed";
	EXPECT_EQ(memblock.memory.regions[1].base, 1 * M);
	EXPECT_EQ(memblock.memory.regions[1].size, 16 * M - 4 * K) << "partial page trimmed";
	EXPECT_EQ(memblock.memory.regions[2].base, 17 * M) << "kernel-reserved RAM is memory";
	EXPECT_EQ(memblock_phys_mem_size(), 0x9f000 + 16 * M);
}

TEST_F(E820Memblock, ResourcesNowAndLate)
{
	load(e820_table, { { 0, 0x9fc00, RAM }, { 0xf0000, 0x10000, RES }, { 1 * M, 0x7fe0000 - 1 * M, RAM },
			   { 0xfeffc000, 0x4000, RES }, { 0xfffc0000, 0x40000, RES }, { 4 * G, 1 * G, PRAM },
			   { 5 * G, 16 * M, NVS } });
	load(e820_table_firmware, { { 0, 0x9fc00, RAM } });
	firmware_map.clear();
	e820__reserve_resources();

	struct resource *r = iomem_resource.child;
	std::vector<std::string> now;
	for (; r; r = r->sibling) {
		char b[100];
		snprintf(b, sizeof(b), "%llx-%llx %s %lx", (unsigned long long)r->start, (unsigned long long)r->end,
			 r->name, r->flags);
		now.push_back(b);
	}
	EXPECT_EQ(now, (std::vector<std::string>{ "0-9fbff System RAM 81000200", "f0000-fffff Reserved 80000200",
						   "100000-7fdffff System RAM 81000200",
						   "140000000-140ffffff ACPI Non-volatile Storage 80000200" }))
		<< "reserved and persistent ranges above 1 MiB wait";
	EXPECT_EQ(firmware_map, (std::vector<std::string>{ "0-9fc00 System RAM" }));

	// A PCI window the firmware placed inside a reserved range is claimed
	// first; the late pass widens the reserved range over it.
	struct resource bar = { 0xfeffd000, 0xfeffdfff, "bar", IORESOURCE_MEM, 0, nullptr, nullptr, nullptr };
	ASSERT_EQ(request_resource(&iomem_resource, &bar), 0);
	e820__reserve_resources_late();

	std::vector<std::string> late;
	for (r = iomem_resource.child; r; r = r->sibling) {
		char b[100];
		snprintf(b, sizeof(b), "%llx-%llx %s", (unsigned long long)r->start, (unsigned long long)r->end,
			 r->name);
		late.push_back(b);
	}
	EXPECT_EQ(late, (std::vector<std::string>{ "0-9fbff System RAM", "9fc00-9ffff RAM buffer",
						    "f0000-fffff Reserved", "100000-7fdffff System RAM",
						    "7fe0000-7ffffff RAM buffer", "feffc000-feffffff Reserved",
						    "fffc0000-ffffffff Reserved",
						    "100000000-13fffffff Persistent Memory (legacy)",
						    "140000000-140ffffff ACPI Non-volatile Storage" }));
	ASSERT_NE(bar.parent, nullptr);
	EXPECT_STREQ(bar.parent->name, "Reserved") << "adopted by the reserved range";
	EXPECT_NE(klog::text.find("e820: reserve RAM buffer [mem 0x07fe0000-0x07ffffff]"), std::string::npos);

	// Give the tree back: the "RAM buffer" records are the resource code's.
	for (r = iomem_resource.child; r;) {
		struct resource *next = r->sibling;
		if (!strcmp(r->name, "RAM buffer")) {
			ASSERT_EQ(release_resource(r), 0);
			kfree(r);
		}
		r = next;
	}
	iomem_resource.child = nullptr;
}

TEST_F(E820Memblock, SetupDataBecomesKernelReserved)
{
	// Two records in the buffer, linked by physical address.
	char *base = (char *)buf + 0x8000;
	auto *a = (struct setup_data *)base;
	auto *b = (struct setup_data *)(base + 0x3000);
	a->next = (u64)b;
	a->type = 99;
	a->len = 0x100;
	b->next = 0;
	b->type = 99;
	b->len = 0x10;
	boot_params.hdr.setup_data = (u64)a;

	u64 lo = (u64)buf;
	Map ram = { { 0, 0x9fc00, RAM }, { lo, len, RAM } };
	load(e820_table, ram);
	load(e820_table_kexec, ram);
	e820__reserve_setup_data();
	Map want = { { 0, 0x9fc00, RAM }, { lo, 0x8000, RAM }, { lo + 0x8000, 0x110, KERN },
		     { lo + 0x8110, 0x3000 - 0x110, RAM }, { lo + 0xb000, 0x20, KERN },
		     { lo + 0xb020, len - 0xb020, RAM } };
	EXPECT_EQ(dump(e820_table), want);
	EXPECT_EQ(dump(e820_table_kexec), want);
	EXPECT_NE(klog::text.find("extended physical RAM map:\nreserve setup_data: "), std::string::npos);
	EXPECT_EQ(early_maps_held, 0);
	boot_params.hdr.setup_data = 0;
}

TEST_F(E820Memblock, ExtendedMapFromSetupData)
{
	char *rec = (char *)buf + 0x1000;
	auto *sd = (struct setup_data *)rec;
	auto *ext = (struct boot_e820_entry *)sd->data;
	ext[0] = { 8 * G, 1 * G, RAM };
	ext[1] = { 9 * G, 1 * G, RAM };
	ext[2] = { 12 * G, 1 * G, RAM };
	sd->next = 0;
	sd->type = SETUP_E820_EXT;
	sd->len = 3 * sizeof(*ext);

	load(e820_table, { { 0, 0x9fc00, RAM }, { 1 * M, 1 * G, RAM } });
	// The record claims three entries but the caller mapped only two.
	e820__memory_setup_extended((u64)sd, sizeof(*sd) + 2 * sizeof(*ext));
	Map want = { { 0, 0x9fc00, RAM }, { 1 * M, 1 * G, RAM }, { 8 * G, 2 * G, RAM } };
	EXPECT_EQ(dump(e820_table), want);
	EXPECT_EQ(dump(e820_table_firmware), want);
	EXPECT_EQ(dump(e820_table_kexec), want);
	EXPECT_EQ(early_maps_held, 0);
}

TEST_F(E820Memblock, ReservedAllocationIsReservedForKexecToo)
{
	u64 lo = (u64)buf;
	load(e820_table_kexec, { { 0, 0x9fc00, RAM }, { lo, len, RAM } });
	u64 addr = e820__memblock_alloc_reserved(0x1000, 0x1000);
	ASSERT_NE(addr, 0u);
	EXPECT_TRUE(in_buf((void *)addr));
	EXPECT_TRUE(memblock_is_region_reserved(addr, 0x1000));
	EXPECT_TRUE(e820_table_kexec->nr_entries >= 3);
	bool found = false;
	for (auto &e : dump(e820_table_kexec))
		found |= e == E{ addr, 0x1000, RES };
	EXPECT_TRUE(found);
	EXPECT_EQ(dump(e820_table), Map{}) << "the kernel's own map is not changed";
}

TEST_F(E820, MovedTablesCannotGrow)
{
	struct e820_table *saved[] = { e820_table, e820_table_kexec, e820_table_firmware };
	load(e820_table, { { 0, 1 * M, RAM }, { 2 * M, 1 * M, RAM } });
	e820__reallocate_tables();
	EXPECT_NE(e820_table, saved[0]);
	EXPECT_EQ(dump(e820_table), (Map{ { 0, 1 * M, RAM }, { 2 * M, 1 * M, RAM } }));

	// The moved table holds exactly its entries: a new one is refused
	// instead of written past the allocation.
	e820__range_add(8 * M, 1 * M, E820_TYPE_RAM);
	EXPECT_EQ(e820_table->nr_entries, 2u);
	EXPECT_NE(klog::text.find("too many entries; ignoring [mem 0x00800000-0x008fffff]"), std::string::npos);

	// Nor may sanitising write more entries than it holds: a reserved
	// range inside RAM would make three of two.
	e820_table->entries[1] = { 512 * K, 64 * K, E820_TYPE_RESERVED };
	EXPECT_EQ(e820__update_table(e820_table), 0);
	EXPECT_EQ(e820_table->nr_entries, 2u);
	EXPECT_EQ(dump(e820_table), (Map{ { 0, 512 * K, RAM }, { 512 * K, 64 * K, RES } }))
		<< "what does not fit is dropped";

	kfree(e820_table);
	kfree(e820_table_kexec);
	kfree(e820_table_firmware);
	e820_table = saved[0];
	e820_table_kexec = saved[1];
	e820_table_firmware = saved[2];
}

} // namespace
