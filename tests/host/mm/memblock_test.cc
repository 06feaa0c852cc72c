// Boot-time memory regions: adding, removing, searching, growing the tables
// and allocating through the direct map.
#include <tarel/bootmem.h>
#include <tarel/errno.h>
#include <tarel/memblock.h>

#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>
#include <vector>

#include "../lib/klog_capture.h"
#include "support/host_services.h"

extern "C" {
extern unsigned long page_offset_base;
extern unsigned int tarel_host_warn_count;
}

namespace {

struct Rgn {
	u64 base, size;
	int nid;
	unsigned int flags;
	bool operator==(const Rgn &o) const
	{
		return base == o.base && size == o.size && nid == o.nid && flags == o.flags;
	}
};
using Rgns = std::vector<Rgn>;

std::ostream &operator<<(std::ostream &os, const Rgn &r)
{
	return os << "[" << std::hex << r.base << "+" << r.size << std::dec << " n" << r.nid << " f"
		  << r.flags << "]";
}

Rgns regions(const struct memblock_type &t)
{
	Rgns out;
	for (unsigned long i = 0; i < t.cnt; i++)
		out.push_back({ t.regions[i].base, t.regions[i].size, t.regions[i].nid,
				(unsigned int)t.regions[i].flags });
	return out;
}

const int ANY = MAX_NUMNODES;

// The static arrays the tables start in, taken before any test runs.
struct memblock_region *const init_memory = memblock.memory.regions;
struct memblock_region *const init_reserved = memblock.reserved.regions;

void reset_type(struct memblock_type &t, struct memblock_region *init)
{
	t.regions = init;
	t.max = INIT_MEMBLOCK_REGIONS;
	t.cnt = 1;
	t.total_size = 0;
	t.regions[0] = { 0, 0, MEMBLOCK_NONE, MAX_NUMNODES };
}

class Memblock : public ::testing::Test {
protected:
	void SetUp() override
	{
		// Host addresses are their own physical addresses, and the slab
		// allocator has not taken over yet.
		page_offset_base = 0;
		tarel_host_slab_not_started = true;
		reset_type(memblock.memory, init_memory);
		reset_type(memblock.reserved, init_reserved);
		memblock.bottom_up = false;
		memblock.current_limit = MEMBLOCK_ALLOC_ANYWHERE;
		klog::clear();
	}
	void TearDown() override
	{
		// Grown arrays may live in a test's buffer: never leave them behind.
		reset_type(memblock.memory, init_memory);
		reset_type(memblock.reserved, init_reserved);
	}
};

TEST_F(Memblock, AddMergesAndFillsHoles)
{
	struct Case {
		const char *what;
		std::vector<std::pair<u64, u64>> adds;
		Rgns want;
		u64 total;
	} cases[] = {
		{ "an overlapping add extends the region",
		  { { 0x1000, 0x2000 }, { 0x2000, 0x3000 } },
		  { { 0x1000, 0x4000, ANY, 0 } }, 0x4000 },
		{ "touching ranges merge", { { 0x3000, 0x1000 }, { 0x1000, 0x2000 } },
		  { { 0x1000, 0x3000, ANY, 0 } }, 0x3000 },
		{ "disjoint ranges stay apart, sorted",
		  { { 0x8000, 0x1000 }, { 0x1000, 0x1000 } },
		  { { 0x1000, 0x1000, ANY, 0 }, { 0x8000, 0x1000, ANY, 0 } }, 0x2000 },
		{ "a range over a hole between two joins all three",
		  { { 0x1000, 0x1000 }, { 0x4000, 0x1000 }, { 0x0, 0x8000 } },
		  { { 0x0, 0x8000, ANY, 0 } }, 0x8000 },
		{ "a range inside a region adds nothing", { { 0x1000, 0x4000 }, { 0x2000, 0x1000 } },
		  { { 0x1000, 0x4000, ANY, 0 } }, 0x4000 },
		{ "a size that would wrap ends at the top",
		  { { ~0ULL - 0xfff, 0x10000 } },
		  { { ~0ULL - 0xfff, 0xfff, ANY, 0 } }, 0xfff },
		{ "an empty range is nothing", { { 0x1000, 0 } }, { { 0, 0, ANY, 0 } }, 0 },
	};
	for (auto &c : cases) {
		SetUp();
		for (auto &a : c.adds)
			ASSERT_EQ(memblock_add(a.first, a.second), 0) << c.what;
		EXPECT_EQ(regions(memblock.memory), c.want) << c.what;
		EXPECT_EQ(memblock_phys_mem_size(), c.total) << c.what;
	}
}

TEST_F(Memblock, OverlapKeepsTheExistingNodeAndFlags)
{
	ASSERT_EQ(memblock_add_node(0x4000, 0x2000, 1), 0);
	unsigned int warns = tarel_host_warn_count;

	// Begins inside and only extends upward: the new part is node 0's, no
	// warning, and the two stay apart.
	ASSERT_EQ(memblock_add_node(0x5000, 0x2000, 0), 0);
	EXPECT_EQ(tarel_host_warn_count, warns);
	EXPECT_EQ(regions(memblock.memory), (Rgns{ { 0x4000, 0x2000, 1, 0 }, { 0x6000, 0x1000, 0, 0 } }));

	// Begins below a region of another node: the region keeps its node,
	// with a warning in each of the counting and inserting passes.
	ASSERT_EQ(memblock_add_node(0x3000, 0x2000, 0), 0);
	EXPECT_EQ(tarel_host_warn_count, warns + 2);
	EXPECT_EQ(regions(memblock.memory), (Rgns{ { 0x3000, 0x1000, 0, 0 },
						    { 0x4000, 0x2000, 1, 0 },
						    { 0x6000, 0x1000, 0, 0 } }));
}

TEST_F(Memblock, RemoveSplitsRegions)
{
	struct Case {
		const char *what;
		u64 base, size;
		Rgns want;
	} cases[] = {
		{ "a hole in the middle", 0x2000, 0x1000,
		  { { 0x1000, 0x1000, ANY, 0 }, { 0x3000, 0x2000, ANY, 0 } } },
		{ "the head", 0x0, 0x2000, { { 0x2000, 0x3000, ANY, 0 } } },
		{ "the tail, reaching past the end", 0x4000, 0x8000, { { 0x1000, 0x3000, ANY, 0 } } },
		{ "everything: one empty region is left", 0x0, 0x10000, { { 0, 0, ANY, 0 } } },
		{ "nothing there", 0x8000, 0x1000, { { 0x1000, 0x4000, ANY, 0 } } },
	};
	for (auto &c : cases) {
		SetUp();
		ASSERT_EQ(memblock_add(0x1000, 0x4000), 0);
		EXPECT_EQ(memblock_remove(c.base, c.size), 0) << c.what;
		EXPECT_EQ(regions(memblock.memory), c.want) << c.what;
		u64 sum = 0;
		for (auto &r : c.want)
			sum += r.size;
		EXPECT_EQ(memblock_phys_mem_size(), sum) << c.what;
		EXPECT_EQ(memblock.memory.cnt, c.want.size()) << c.what;
	}
}

TEST_F(Memblock, SearchesNeverHandOutTheFirstPage)
{
	ASSERT_EQ(memblock_add(0, 0x3000), 0);

	// Top-down: the highest aligned fit, never below 4096.
	EXPECT_EQ(memblock_find_in_range(0, 0, 0x1000, 0x1000), 0x2000u);
	EXPECT_EQ(memblock_find_in_range(0, 0, 0x2000, 0x1000), 0x1000u);
	EXPECT_EQ(memblock_find_in_range(0, 0, 0x3000, 0x1000), 0u) << "only fits from 0";

	// Bottom-up: the lowest aligned fit, also above the first page.
	memblock_set_bottom_up(true);
	EXPECT_EQ(memblock_find_in_range(0, 0, 0x100, 0x100), 0x1000u);
	EXPECT_EQ(memblock_find_in_range(0, 0, 0x3000, 0x1000), 0u);
	memblock_set_bottom_up(false);

	// Reserved ranges are skipped; the limit caps the search.
	ASSERT_EQ(memblock_reserve(0x2000, 0x1000), 0);
	EXPECT_EQ(memblock_find_in_range(0, 0, 0x1000, 0x1000), 0x1000u);
	EXPECT_EQ(memblock_find_in_range(0, 0, 0x1001, 1), 0u);
	memblock_set_current_limit(0x1800);
	EXPECT_EQ(memblock_find_in_range(0, 0, 0x800, 0x800), 0x1000u);
	EXPECT_EQ(memblock_find_in_range(0, 0, 0x1000, 0x1000), 0u);
}

TEST_F(Memblock, FreeRangeWalksBothWays)
{
	ASSERT_EQ(memblock_add(0x1000, 0x4000), 0);
	ASSERT_EQ(memblock_add(0x8000, 0x2000), 0);
	ASSERT_EQ(memblock_reserve(0x2000, 0x1000), 0);
	ASSERT_EQ(memblock_reserve(0x9000, 0x2000), 0);

	std::vector<std::pair<u64, u64>> up, down;
	phys_addr_t s, e;
	u64 i;
	for_each_free_mem_range(i, NUMA_NO_NODE, MEMBLOCK_NONE, &s, &e, nullptr)
		up.emplace_back(s, e);
	for_each_free_mem_range_reverse(i, NUMA_NO_NODE, MEMBLOCK_NONE, &s, &e, nullptr)
		down.emplace_back(s, e);
	std::vector<std::pair<u64, u64>> want = { { 0x1000, 0x2000 }, { 0x3000, 0x5000 }, { 0x8000, 0x9000 } };
	EXPECT_EQ(up, want);
	std::vector<std::pair<u64, u64>> want_down(want.rbegin(), want.rend());
	EXPECT_EQ(down, want_down);

	// Reserved regions are reported with their last byte.
	std::vector<std::pair<u64, u64>> res;
	for_each_reserved_mem_region(i, &s, &e)
		res.emplace_back(s, e);
	EXPECT_EQ(res, (std::vector<std::pair<u64, u64>>{ { 0x2000, 0x2fff }, { 0x9000, 0xafff } }));
}

TEST_F(Memblock, ReservedTableGrowsOnlyOnceAllowed)
{
	// Real memory behind the "physical" addresses, for the grown array.
	const size_t len = 1 << 20;
	void *buf = aligned_alloc(4096, len);
	ASSERT_NE(buf, nullptr);
	const u64 base = (u64)buf;

	// 128 disjoint reservations fill the static array; the 129th needs a
	// doubling, which is refused at once, without a message.
	for (u64 k = 0; k < INIT_MEMBLOCK_REGIONS; k++)
		ASSERT_EQ(memblock_reserve(0x1000 + k * 0x2000, 0x1000), 0) << k;
	EXPECT_EQ(memblock_reserve(0x1000 + 128 * 0x2000, 0x1000), -ENOMEM);
	EXPECT_EQ(memblock.reserved.cnt, 128u);
	EXPECT_EQ(klog::text.find("Failed to double"), std::string::npos);

	// Allowed but with no free memory anywhere: the doubling fails and
	// says so, naming the table and both sizes.
	memblock_allow_resize();
	EXPECT_EQ(memblock_reserve(0x1000 + 128 * 0x2000, 0x1000), -ENOMEM);
	EXPECT_NE(klog::text.find("memblock: Failed to double reserved array from 128 to 256 entries !"),
		  std::string::npos)
		<< klog::text;

	// With free memory the table doubles into it and reserves its pages.
	ASSERT_EQ(memblock_add(base, len), 0);
	EXPECT_EQ(memblock_reserve(0x1000 + 128 * 0x2000, 0x1000), 0);
	EXPECT_EQ(memblock.reserved.max, 256u);
	EXPECT_EQ(memblock.reserved.cnt, 130u) << "129 ranges and the new array";
	u64 arr = (u64)memblock.reserved.regions;
	EXPECT_GE(arr, base);
	EXPECT_LT(arr, base + len);
	EXPECT_TRUE(memblock_is_region_reserved(arr, 256 * sizeof(struct memblock_region)));
	EXPECT_EQ(memblock.reserved.regions[0].base, 0x1000u);
	EXPECT_EQ(memblock.reserved.regions[128].base, 0x1000u + 128 * 0x2000);

	TearDown();
	free(buf);
}

TEST_F(Memblock, VirtualAllocationFallsBackStepByStep)
{
	const size_t len = 64 << 10;
	char *buf = (char *)aligned_alloc(4096, len);
	ASSERT_NE(buf, nullptr);
	memset(buf, 0x5a, len);
	const u64 base = (u64)buf;
	ASSERT_EQ(memblock_add_node(base, len, 0), 0);

	// Node 1 has no memory and the minimum lies above all memory: the
	// allocation falls back to any node, then to a minimum of 0.
	void *p = memblock_virt_alloc_try_nid(0x100, 0x100, base + len, 0, 1);
	ASSERT_NE(p, nullptr);
	EXPECT_EQ((u64)p, base + len - 0x100) << "top-down";
	for (int k = 0; k < 0x100; k++)
		ASSERT_EQ(((char *)p)[k], 0) << "zeroed";
	EXPECT_TRUE(memblock_is_region_reserved((u64)p, 0x100));

	// The raw form does not zero.
	char *raw = (char *)memblock_virt_alloc_try_nid_raw(0x100, 0x100, 0, 0, NUMA_NO_NODE);
	ASSERT_NE(raw, nullptr);
	EXPECT_EQ(raw[0], 0x5a);

	// Too large for what is left: NULL without panicking...
	EXPECT_EQ(memblock_virt_alloc_try_nid_nopanic(len, 0x100, 0, 0, 0), nullptr);
	// ...and a stop with the allocator's message otherwise.
	EXPECT_DEATH(memblock_virt_alloc_try_nid(len, 0x100, 0, 0, 0),
		     "memblock_virt_alloc_try_nid: Failed to allocate 65536 bytes");

	TearDown();
	free(buf);
}

TEST_F(Memblock, BootmemPanicsWithOutOfMemory)
{
	const size_t len = 16 << 10;
	char *buf = (char *)aligned_alloc(4096, len);
	ASSERT_NE(buf, nullptr);
	ASSERT_EQ(memblock_add((u64)buf, len), 0);

	// A goal above all memory is dropped rather than failing.
	void *p = __alloc_bootmem_nopanic(0x40, 0x40, (u64)buf + len);
	EXPECT_NE(p, nullptr);
	EXPECT_EQ(__alloc_bootmem_nopanic(len, 0x40, 0), nullptr);
	EXPECT_DEATH(__alloc_bootmem(len, 0x40, 0), "Out of memory");

	TearDown();
	free(buf);
}

TEST_F(Memblock, TrimKeepsWholePagesAndTheTotal)
{
	ASSERT_EQ(memblock_add(0x1800, 0x3000), 0);   // [0x1800, 0x4800)
	ASSERT_EQ(memblock_add(0x10100, 0x800), 0);   // no whole page
	memblock_trim_memory(0x1000);
	EXPECT_EQ(regions(memblock.memory), (Rgns{ { 0x2000, 0x2000, ANY, 0 } }));
	EXPECT_EQ(memblock_phys_mem_size(), 0x2000u);
	EXPECT_EQ(memblock_mem_size(~0UL), 0x2000u);
	EXPECT_EQ(memblock_mem_size(3), 0x1000u) << "pages below frame 3";
}

TEST_F(Memblock, LimitsAndCaps)
{
	ASSERT_EQ(memblock_add(0x1000, 0x2000), 0);
	ASSERT_EQ(memblock_add(0x8000, 0x4000), 0);
	ASSERT_EQ(memblock_reserve(0x9000, 0x4000), 0);

	// 0x3000 bytes end 0x1000 into the second region.
	EXPECT_EQ(__find_max_addr(0x3000), 0x9000u);
	EXPECT_EQ(__find_max_addr(0x100000), PHYS_ADDR_MAX);

	memblock_enforce_memory_limit(0x3000);
	EXPECT_EQ(regions(memblock.memory), (Rgns{ { 0x1000, 0x2000, ANY, 0 }, { 0x8000, 0x1000, ANY, 0 } }));
	EXPECT_EQ(memblock.reserved.cnt, 1u);
	EXPECT_EQ(memblock.reserved.regions[0].size, 0u) << "reserved above the limit is gone";
}

TEST_F(Memblock, FlagsSplitAndRejoin)
{
	ASSERT_EQ(memblock_add(0x1000, 0x4000), 0);
	ASSERT_EQ(memblock_mark_nomap(0x2000, 0x1000), 0);
	EXPECT_EQ(regions(memblock.memory), (Rgns{ { 0x1000, 0x1000, ANY, 0 },
						    { 0x2000, 0x1000, ANY, MEMBLOCK_NOMAP },
						    { 0x3000, 0x2000, ANY, 0 } }));
	EXPECT_TRUE(memblock_is_memory(0x2800));
	EXPECT_FALSE(memblock_is_map_memory(0x2800));
	EXPECT_TRUE(memblock_is_map_memory(0x3000));

	ASSERT_EQ(memblock_clear_nomap(0x2000, 0x1000), 0);
	EXPECT_EQ(regions(memblock.memory), (Rgns{ { 0x1000, 0x4000, ANY, 0 } }));
}

} // namespace
