// Boot memory on a fake memory map: allocation on a node, the hand-over to
// the buddy allocator in naturally aligned blocks, late frees, and the boot
// memory test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_zone.h"
#include "../lib/klog_capture.h"
#include "support/host_services.h"

#include <tarel/bootmem.h>
#include <tarel/init.h>
#include <tarel/memblock.h>

namespace {

constexpr unsigned long kPages = 1024;

void reset_memblock()
{
	for (struct memblock_type *t : { &memblock.memory, &memblock.reserved }) {
		t->cnt = 1;
		t->total_size = 0;
		t->regions[0] = { 0, 0, MEMBLOCK_NONE, MAX_NUMNODES };
	}
	memblock.current_limit = MEMBLOCK_ALLOC_ANYWHERE;
}

std::vector<unsigned long> nr_free_by_order(struct zone *z)
{
	std::vector<unsigned long> v;
	for (unsigned int o = 0; o < MAX_ORDER; o++)
		v.push_back(z->free_area[o].nr_free);
	return v;
}

// One node of kPages pages, all of it memory in memblock, with the given
// page ranges reserved.
struct BootNode {
	FakeNode node{ { { ZONE_NORMAL, 0, kPages } } };

	explicit BootNode(std::vector<std::pair<unsigned long, unsigned long>> reserved)
	{
		tarel_host_slab_not_started = true;
		klog::clear();
		reset_memblock();
		EXPECT_EQ(memblock_add_node(0, kPages * PAGE_SIZE, 0), 0);
		for (auto &r : reserved)
			EXPECT_EQ(memblock_reserve(r.first * PAGE_SIZE, (r.second - r.first) * PAGE_SIZE), 0);
		max_low_pfn = kPages;
	}
	~BootNode()
	{
		reset_memblock();
		tarel_host_slab_not_started = false;
	}
};

TEST(BootMemory, HandOverInNaturallyAlignedBlocks)
{
	BootNode b({ { 0, 3 }, { 21, kPages } });
	struct zone *z = b.node.zone();
	unsigned long ram_before = totalram_pages;

	// Frames 3..20: orders 0 (3), 2 (4-7), 3 (8-15), 2 (16-19), 0 (20);
	// no two of them are buddies.
	EXPECT_EQ(free_all_bootmem(), 18ul);
	EXPECT_EQ(nr_free_by_order(z), (std::vector<unsigned long>{ 2, 0, 2, 1, 0, 0, 0, 0, 0, 0, 0 }));
	EXPECT_EQ(z->managed_pages, 18ul) << "recounted from 0";
	EXPECT_EQ(totalram_pages, ram_before + 18);
	EXPECT_TRUE(PageReserved(b.node.page(2)));
	EXPECT_TRUE(PageReserved(b.node.page(21)));
	EXPECT_FALSE(PageReserved(b.node.page(3)));
	EXPECT_TRUE(b.node.lists_consistent(z));

	// Later frees go straight to the buddy allocator, whole pages only.
	free_bootmem_late(40 * PAGE_SIZE + 100, 3 * PAGE_SIZE);
	EXPECT_EQ(z->managed_pages, 20ul) << "frames 41 and 42";
	EXPECT_EQ(b.node.nr_free_pages(z), 20);

	char *p40 = (char *)__va(40 * PAGE_SIZE);
	memset(p40, 0x11, 4 * PAGE_SIZE);
	EXPECT_EQ(free_reserved_area(p40, p40 + PAGE_SIZE, 0xcc, "test"), 1ul);
	EXPECT_EQ((unsigned char)p40[0], 0xcc);
	EXPECT_EQ((unsigned char)p40[PAGE_SIZE - 1], 0xcc);
	EXPECT_NE(klog::text.find("Freeing test memory: 4K"), std::string::npos) << klog::text;
	// Poison out of byte range: freed as they are.
	EXPECT_EQ(free_reserved_area(p40 + 3 * PAGE_SIZE + 1, p40 + 6 * PAGE_SIZE - 1, -1, nullptr), 1ul)
		<< "only frame 44 lies wholly inside";
	EXPECT_EQ((unsigned char)p40[4 * PAGE_SIZE - 1], 0x11);
	EXPECT_EQ(z->managed_pages, 22ul);
}

TEST(BootMemory, NodeAllocationFallsBackToAnyNode)
{
	BootNode b({ { 0, 1 } });
	pg_data_t *pgdat = b.node.pgdat;

	void *p = __alloc_bootmem_node(pgdat, 100, 64, 0);
	ASSERT_NE(p, nullptr);
	EXPECT_EQ(__pa(p), kPages * PAGE_SIZE - 128) << "top-down, aligned";
	EXPECT_TRUE(memblock_is_region_reserved(__pa(p), 100));

	// The memory belongs to no node now: the node's search fails and any
	// node serves; a goal above all memory is dropped.
	ASSERT_EQ(memblock_set_node(0, kPages * PAGE_SIZE, &memblock.memory, 1), 0);
	memset(__va(kPages * PAGE_SIZE - 8192), 0x5a, 4096);
	void *q = __alloc_bootmem_node_nopanic(pgdat, 4096, 4096, 2 * kPages * PAGE_SIZE);
	ASSERT_NE(q, nullptr);
	EXPECT_EQ(__pa(q), kPages * PAGE_SIZE - 8192);
	EXPECT_EQ(((unsigned char *)q)[17], 0) << "zeroed";

	EXPECT_EQ(__alloc_bootmem_low_nopanic(kPages * PAGE_SIZE, 4096, 0), nullptr);
	EXPECT_DEATH(__alloc_bootmem_node(pgdat, kPages * PAGE_SIZE, 4096, 0), "Out of memory");
}

TEST(BootMemory, MemoryTestPassesEndWithZeroes)
{
	BootNode b({ { 0, 8 }, { 10, kPages } });
	unsigned char *free_pages = (unsigned char *)__va(8 * PAGE_SIZE);
	memset(free_pages, 0x77, 3 * PAGE_SIZE);

	std::string line = "memtest=3";
	parse_early_options(line.data());
	early_memtest(0, kPages * PAGE_SIZE);

	EXPECT_NE(klog::text.find("early_memtest: # of tests: 3\n"), std::string::npos) << klog::text;
	size_t p2 = klog::text.find("pattern 5555555555555555");
	size_t p1 = klog::text.find("pattern ffffffffffffffff");
	size_t p0 = klog::text.find("pattern 0000000000000000");
	ASSERT_NE(p2, std::string::npos);
	EXPECT_LT(p2, p1) << "patterns 2, 1, 0 in that order";
	EXPECT_LT(p1, p0);
	for (unsigned long i = 0; i < 2 * PAGE_SIZE; i++)
		ASSERT_EQ(free_pages[i], 0) << i;
	EXPECT_EQ(free_pages[2 * PAGE_SIZE], 0x77) << "reserved memory is not touched";
	EXPECT_EQ(klog::text.find("bad mem"), std::string::npos);
}

} // namespace
