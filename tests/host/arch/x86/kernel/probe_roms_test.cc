// The first megabyte: option ROMs entered as resources, the BIOS areas
// kept from the allocators, and the trampoline's low pages.  A fake
// megabyte of "physical" memory stands behind the direct map.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <asm/realmode.h>
#include <asm/x86_init.h>
#include <tarel/ioport.h>
#include <tarel/memblock.h>

#include "support/host_services.h"

extern "C" {
extern unsigned long page_offset_base;
void probe_roms(void);
void reserve_bios_regions(void);
}

// A trampoline blob of the image's size (21080 bytes: 6 pages).
asm(".pushsection .data\n"
    ".globl real_mode_blob\n"
    "real_mode_blob:\n"
    ".skip 21080\n"
    ".globl real_mode_blob_end\n"
    "real_mode_blob_end:\n"
    ".popsection\n");

namespace {

unsigned char *low; // physical 0 .. 1 MiB

void fake_low_memory()
{
	static unsigned char *mem = (unsigned char *)aligned_alloc(4096, 1 << 20);
	low = mem;
	memset(low, 0xff, 1 << 20);
	page_offset_base = (unsigned long)low;
}

// A ROM at phys: signature, length byte, filler, and a last byte that makes
// the sum good (or off by one).
void rom(unsigned long phys, unsigned char len512, bool good = true, unsigned long span = 0)
{
	unsigned long n = span ? span : len512 * 512UL;
	unsigned char *p = low + phys;
	memset(p, 0x11, n);
	p[0] = 0x55;
	p[1] = 0xaa;
	p[2] = len512;
	unsigned char sum = 0;
	for (unsigned long i = 0; i < n - 1; i++)
		sum += p[i];
	p[n - 1] = (unsigned char)(0 - sum + (good ? 0 : 1));
}

std::string roms()
{
	std::string s;
	char b[64];
	for (struct resource *r = iomem_resource.child; r; r = r->sibling) {
		snprintf(b, sizeof(b), "%s %lx-%lx;", r->name, (unsigned long)r->start, (unsigned long)r->end);
		s += b;
	}
	return s;
}

// probe_roms keeps its records for the whole run, so each layout is probed
// in a child process of its own; the child exits 0 when the tree matches.
void expect_roms(void (*layout)(), const std::string &want)
{
	EXPECT_EXIT(
		{
			fake_low_memory();
			iomem_resource.child = nullptr;
			layout();
			probe_roms();
			std::string got = roms();
			if (got != want)
				fprintf(stderr, "got  %s\nwant %s\n", got.c_str(), want.c_str());
			_exit(got == want ? 0 : 1);
		},
		::testing::ExitedWithCode(0), "");
}

TEST(ProbeRoms, VideoRomLengthTrustedOnlyWithAGoodChecksum)
{
	expect_roms([] { rom(0xc0000, 0x40); },
		    "Video ROM c0000-c7fff;System ROM f0000-fffff;");
	expect_roms([] { rom(0xc0000, 0x20); },
		    "Video ROM c0000-c3fff;System ROM f0000-fffff;");
	expect_roms([] { rom(0xc0000, 0x20, false); },
		    "Video ROM c0000-c7fff;System ROM f0000-fffff;");
	expect_roms([] { rom(0xc1000, 0x08); },
		    "Video ROM c1000-c1fff;System ROM f0000-fffff;");
	expect_roms([] {}, "System ROM f0000-fffff;");
}

TEST(ProbeRoms, AdapterRomsBetweenVideoAndSystemRom)
{
	expect_roms(
		[] {
			rom(0xc0000, 0x40);
			rom(0xc8000, 0x10);        // 8 KiB
			rom(0xcc000, 0x04, false); // bad checksum: skipped
			rom(0xd0000, 0x05);        // 2.5 KiB: the search goes on at 0xd1000
			rom(0xd1000, 0x04);
		},
		"Video ROM c0000-c7fff;Adapter ROM c8000-c9fff;Adapter ROM d0000-d09ff;"
		"Adapter ROM d1000-d17ff;System ROM f0000-fffff;");

	// An adapter ROM may not run into the system ROM...
	expect_roms([] { rom(0xef800, 0x08); }, "System ROM f0000-fffff;");
	// ...and the extension ROM (64 KiB whatever its length byte) lowers
	// that limit to its own start.
	expect_roms(
		[] {
			rom(0xdf800, 0x04);
			rom(0xe0000, 0x00, true, 0x10000);
		},
		"Adapter ROM df800-dffff;Extension ROM e0000-effff;System ROM f0000-fffff;");
	// An extension ROM with a bad checksum is no limit.
	expect_roms(
		[] {
			rom(0xe0000, 0x00, false, 0x10000);
			rom(0xe8000, 0x04);
		},
		"Adapter ROM e8000-e87ff;System ROM f0000-fffff;");
}

TEST(ProbeRoms, AtMostSixAdapterRoms)
{
	expect_roms(
		[] {
			for (unsigned long a = 0xc8000; a < 0xc8000 + 8 * 0x800; a += 0x800)
				rom(a, 0x04);
		},
		"Adapter ROM c8000-c87ff;Adapter ROM c8800-c8fff;Adapter ROM c9000-c97ff;"
		"Adapter ROM c9800-c9fff;Adapter ROM ca000-ca7ff;Adapter ROM ca800-cafff;System ROM f0000-fffff;");
}

class LowMemory : public ::testing::Test {
protected:
	void SetUp() override
	{
		fake_low_memory();
		tarel_host_slab_not_started = true;
		memblock.memory.cnt = memblock.reserved.cnt = 1;
		memblock.memory.total_size = memblock.reserved.total_size = 0;
		memblock.memory.regions[0] = memblock.reserved.regions[0] = { 0, 0, MEMBLOCK_NONE, MAX_NUMNODES };
	}
	static void bda(u16 base_kib, u16 ebda_segment)
	{
		memcpy(low + 0x413, &base_kib, 2);
		memcpy(low + 0x40e, &ebda_segment, 2);
	}
	static std::vector<std::pair<u64, u64>> reserved()
	{
		std::vector<std::pair<u64, u64>> v;
		for (unsigned long i = 0; i < memblock.reserved.cnt; i++)
			if (memblock.reserved.regions[i].size)
				v.emplace_back(memblock.reserved.regions[i].base,
					       memblock.reserved.regions[i].base + memblock.reserved.regions[i].size);
		return v;
	}
};

TEST_F(LowMemory, BiosRegionsUpToOneMegabyte)
{
	struct Case {
		const char *what;
		u16 base_kib, ebda_segment;
		u64 start;
	} cases[] = {
		{ "no base-memory size: 636 KiB", 0, 0, 0x9f000 },
		{ "a believable size", 600, 0, 0x96000 },
		{ "more than 636 KiB is not believed", 639, 0, 0x9f000 },
		{ "an extended BIOS data area below", 0, 0x9c00, 0x9c000 },
		{ "an extended BIOS data area above the size is ignored", 600, 0x9c00, 0x96000 },
		{ "an extended BIOS data area below 128 KiB is ignored", 0, 0x1000, 0x9f000 },
	};
	x86_platform.legacy.reserve_bios_regions = 1;
	for (auto &c : cases) {
		SetUp();
		bda(c.base_kib, c.ebda_segment);
		reserve_bios_regions();
		EXPECT_EQ(reserved(), (std::vector<std::pair<u64, u64>>{ { c.start, 0x100000 } })) << c.what;
	}

	SetUp();
	x86_platform.legacy.reserve_bios_regions = 0;
	reserve_bios_regions();
	EXPECT_TRUE(reserved().empty()) << "a platform without legacy BIOS regions";
}

TEST_F(LowMemory, TrampolineBelowOneMegabyte)
{
	// Only memory above 1 MiB: no room, and nothing is set.
	ASSERT_EQ(memblock_add(0x100000, 0x100000), 0);
	reserve_real_mode();
	EXPECT_EQ(real_mode_header, nullptr);
	EXPECT_TRUE(reserved().empty());

	SetUp();
	ASSERT_EQ(memblock_add(0x1000, 0x9e000), 0);
	ASSERT_EQ(memblock_add(0x100000, 0x100000), 0);
	reserve_real_mode();
	ASSERT_NE(real_mode_header, nullptr);
	EXPECT_EQ(reserved(), (std::vector<std::pair<u64, u64>>{ { 0x99000, 0x9f000 } }))
		<< "six pages, as high as possible below 1 MiB";
	EXPECT_EQ((unsigned long)real_mode_header, page_offset_base + 0x99000);

	// Once placed it is not placed again.
	reserve_real_mode();
	EXPECT_EQ(reserved().size(), 1u);
}

} // namespace
