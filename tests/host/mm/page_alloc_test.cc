// The buddy allocator on a fake memory map: coalescing, split and merge
// accounting, per-CPU lists, the watermark test, migrate-type fallback and
// stealing, and bad-page handling.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "fake_zone.h"
#include "../lib/klog_capture.h"

namespace {

constexpr unsigned long kPages = 4096; // four blocks of the top order

std::vector<unsigned long> nr_free_by_order(struct zone *z)
{
	std::vector<unsigned long> v;
	for (unsigned int o = 0; o < MAX_ORDER; o++)
		v.push_back(z->free_area[o].nr_free);
	return v;
}

// --- Coalescing -------------------------------------------------------

struct coalesce_case {
	const char *what;
	unsigned long start, count;
	std::vector<unsigned long> want; // nr_free for orders 0..10
};

TEST(BuddyMerge, RunsOfSinglePagesCoalesceIntoAlignedBlocks)
{
	const coalesce_case cases[] = {
		{ "one top-order block", 0, 1024, { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1 } },
		{ "two top-order blocks", 1024, 2048, { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2 } },
		{ "odd start leaves one block per order", 1, 1023, { 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0 } },
		{ "short tail", 0, 7, { 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0 } },
		{ "straddling a pageblock boundary", 510, 4, { 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0 } },
	};
	for (const auto &c : cases) {
		FakeNode node({ { ZONE_NORMAL, 0, kPages } });
		struct zone *z = node.zone();

		node.free_range(c.start, c.count);
		EXPECT_EQ(nr_free_by_order(z), c.want) << c.what;
		EXPECT_EQ(node.nr_free_pages(z), (long)c.count) << c.what;
		EXPECT_TRUE(node.lists_consistent(z)) << c.what;
	}
}

TEST(BuddyMerge, FreeingInReverseAndInterleavedOrderGivesTheSameBlocks)
{
	FakeNode node({ { ZONE_NORMAL, 0, kPages } });
	struct zone *z = node.zone();

	// Even pages first, then odd pages from the top: every merge happens
	// only when the second buddy arrives.
	for (unsigned long pfn = 0; pfn < 2048; pfn += 2)
		__free_pages(node.page(pfn), 0);
	EXPECT_EQ(z->free_area[0].nr_free, 1024u);
	for (long pfn = 2047; pfn > 0; pfn -= 2)
		__free_pages(node.page((unsigned long)pfn), 0);
	EXPECT_EQ(nr_free_by_order(z), (std::vector<unsigned long>{ 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2 }));
	EXPECT_TRUE(node.lists_consistent(z));
}

TEST(BuddyMerge, BlocksOfOtherZonesNeverMerge)
{
	// The DMA32 zone ends where the normal zone starts, inside what would
	// be one top-order block.
	FakeNode node({ { ZONE_DMA32, 0, 512 }, { ZONE_NORMAL, 512, 3584 } });

	node.free_range(0, 1024);
	EXPECT_EQ(node.zone(ZONE_DMA32)->free_area[9].nr_free, 1u);
	EXPECT_EQ(node.zone(ZONE_NORMAL)->free_area[9].nr_free, 1u);
	EXPECT_EQ(node.zone(ZONE_NORMAL)->free_area[10].nr_free, 0u);
}

TEST(BuddyMerge, IsolatedPageblockStopsTheMergeAtPageblockOrder)
{
	FakeNode node({ { ZONE_NORMAL, 0, kPages } });
	struct zone *z = node.zone();

	node.free_range(0, 512);
	set_pageblock_migratetype(node.page(512), MIGRATE_ISOLATE);
	z->nr_isolate_pageblock = 1;
	node.free_range(512, 512);
	EXPECT_EQ(z->free_area[9].nr_free, 2u);
	EXPECT_EQ(z->free_area[10].nr_free, 0u);
	// Pages of an isolated pageblock are not counted as free.
	EXPECT_EQ(node.nr_free_pages(z), 512);
	EXPECT_FALSE(list_empty(&z->free_area[9].free_list[MIGRATE_ISOLATE]));

	// Two pageblocks of different ordinary types do merge.
	FakeNode other({ { ZONE_NORMAL, 0, kPages } });
	set_pageblock_migratetype(other.page(512), MIGRATE_UNMOVABLE);
	other.free_range(0, 1024);
	EXPECT_EQ(other.zone()->free_area[10].nr_free, 1u);
}

TEST(BuddyMerge, BlockAboutToMergeWaitsAtTheTailOfItsList)
{
	// Two order-1 blocks whose order-1 buddies are in use: A at pfn 0,
	// whose next-order buddy [4, 8) is free, so that it merges two orders
	// up as soon as pfns 2-3 come back; B at pfn 16, whose next-order
	// buddy [20, 24) is in use.  Whichever is freed first, the next
	// order-1 allocation takes B and leaves A to merge.
	struct placement_case {
		const char *what;
		unsigned long first, second;
	};
	const placement_case cases[] = {
		{ "A freed first, then B", 0, 16 },
		{ "B freed first, then A", 16, 0 },
	};
	for (const auto &c : cases) {
		FakeNode node({ { ZONE_NORMAL, 0, kPages } });
		struct zone *z = node.zone();

		node.free_range(4, 4);
		ASSERT_EQ(z->free_area[2].nr_free, 1u) << c.what;
		node.free_range(c.first, 2);
		node.free_range(c.second, 2);
		ASSERT_EQ(z->free_area[1].nr_free, 2u) << c.what;
		ASSERT_TRUE(node.lists_consistent(z)) << c.what;

		struct page *p = __alloc_pages_nodemask(GFP_KERNEL | __GFP_MOVABLE, 1, 0, nullptr);
		ASSERT_NE(p, nullptr) << c.what;
		EXPECT_EQ(page_to_pfn(p), 16u) << c.what;
		struct page *q = __alloc_pages_nodemask(GFP_KERNEL | __GFP_MOVABLE, 1, 0, nullptr);
		ASSERT_NE(q, nullptr) << c.what;
		EXPECT_EQ(page_to_pfn(q), 0u) << c.what;
	}
}

// --- Split and merge accounting ----------------------------------------

TEST(BuddySplit, RandomAllocationsAndFreesKeepTheCountsExact)
{
	for (int high : { 0, 12 }) {
		FakeNode node({ { ZONE_NORMAL, 0, kPages } }, high, high ? 3 : 1);
		struct zone *z = node.zone();
		std::mt19937 rng(1234 + high);
		struct held {
			struct page *page;
			unsigned int order;
		};
		std::vector<held> live;

		node.free_range(0, kPages);
		for (int step = 0; step < 3000; step++) {
			bool alloc = live.empty() || (rng() % 3 != 0);
			if (alloc) {
				unsigned int order = rng() % MAX_ORDER;
				gfp_t gfp = (rng() & 1) ? GFP_KERNEL : (GFP_KERNEL | __GFP_MOVABLE);
				struct page *p = __alloc_pages_nodemask(gfp, order, 0, nullptr);
				if (p) {
					ASSERT_EQ(page_to_pfn(p) & ((1UL << order) - 1), 0u) << "naturally aligned";
					ASSERT_EQ(page_ref_count(p), 1);
					live.push_back({ p, order });
				}
			} else {
				size_t i = rng() % live.size();
				__free_pages(live[i].page, live[i].order);
				live.erase(live.begin() + (long)i);
			}
			// Pages waiting on the per-CPU list are not free pages.
			ASSERT_EQ(node.nr_free_pages(z), (long)node.free_area_pages(z)) << "step " << step;
		}
		ASSERT_TRUE(node.lists_consistent(z));
		for (auto &h : live)
			__free_pages(h.page, h.order);
		drain_pages(0);
		EXPECT_EQ(node.nr_free_pages(z), (long)kPages);
		EXPECT_EQ(z->free_area[10].nr_free, kPages / 1024) << "everything merged back";
		EXPECT_EQ(z->pageset->pcp.count, 0);
	}
}

TEST(BuddySplit, SplittingHandsBackUpperHalvesInAscendingOrder)
{
	FakeNode node({ { ZONE_NORMAL, 0, kPages } });
	struct zone *z = node.zone();

	node.free_range(0, 1024);
	struct page *p = __alloc_pages_nodemask(GFP_KERNEL | __GFP_MOVABLE, 2, 0, nullptr);
	ASSERT_NE(p, nullptr);
	EXPECT_EQ(page_to_pfn(p), 0u);
	// 1024 - 4 pages remain as one block of each order 2..9.
	EXPECT_EQ(nr_free_by_order(z), (std::vector<unsigned long>{ 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 0 }));
	EXPECT_EQ(node.nr_free_pages(z), 1020);
	__free_pages(p, 2);
	EXPECT_EQ(z->free_area[10].nr_free, 1u);
}

TEST(BuddySplit, PerCpuRefillTakesABatchAndReturnsTheLowestPage)
{
	FakeNode node({ { ZONE_NORMAL, 0, kPages } }, 186, 31);
	struct zone *z = node.zone();

	node.free_range(0, 1024);
	drain_pages(0);
	struct page *p = __alloc_pages_nodemask(GFP_KERNEL, 0, 0, nullptr);
	ASSERT_NE(p, nullptr);
	EXPECT_EQ(page_to_pfn(p), 0u);
	EXPECT_EQ(z->pageset->pcp.count, 30);
	EXPECT_EQ(node.nr_free_pages(z), 1024 - 31);
	// The list runs in physical order: the next ones follow.
	struct page *q = __alloc_pages_nodemask(GFP_KERNEL, 0, 0, nullptr);
	EXPECT_EQ(page_to_pfn(q), 1u);
}

TEST(BuddySplit, FreeingPastHighSendsTheColdestBatchBack)
{
	FakeNode node({ { ZONE_NORMAL, 0, kPages } }, 8, 4);
	struct zone *z = node.zone();

	node.free_range(0, 7);
	EXPECT_EQ(z->pageset->pcp.count, 7);
	EXPECT_EQ(node.nr_free_pages(z), 0);
	__free_pages(node.page(7), 0);
	// count reached high: the four pages freed first (the cold end) go.
	EXPECT_EQ(z->pageset->pcp.count, 4);
	EXPECT_EQ(node.nr_free_pages(z), 4);
	EXPECT_EQ(z->free_area[2].nr_free, 1u);
}

TEST(BuddySplit, HighatomicPageWaitsOnMovableListAndReturnsToItsType)
{
	FakeNode node({ { ZONE_NORMAL, 0, kPages } }, 100, 10);
	struct zone *z = node.zone();

	set_pageblock_migratetype(node.page(0), MIGRATE_HIGHATOMIC);
	__free_pages(node.page(3), 0);
	EXPECT_FALSE(list_empty(&z->pageset->pcp.lists[MIGRATE_MOVABLE]));
	EXPECT_EQ(get_pcppage_migratetype(node.page(3)), MIGRATE_HIGHATOMIC);
	drain_pages(0);
	EXPECT_EQ(z->free_area[0].nr_free, 1u);
	EXPECT_FALSE(list_empty(&z->free_area[0].free_list[MIGRATE_HIGHATOMIC]));
}

TEST(BuddySplit, OrderLimitAndZoneRestrictions)
{
	FakeNode node({ { ZONE_DMA32, 0, 1024 }, { ZONE_NORMAL, 1024, 1024 } });

	node.free_range(0, 2048);
	EXPECT_EQ(__alloc_pages_nodemask(GFP_KERNEL | __GFP_NOWARN, MAX_ORDER, 0, nullptr), nullptr);
	// A DMA32 request never gets normal memory; a normal one falls back.
	struct page *p = __alloc_pages_nodemask(GFP_KERNEL | __GFP_DMA32, 10, 0, nullptr);
	ASSERT_NE(p, nullptr);
	EXPECT_EQ(page_zonenum(p), ZONE_DMA32);
	EXPECT_EQ(__alloc_pages_nodemask(GFP_KERNEL | __GFP_DMA32, 0, 0, nullptr), nullptr);
	struct page *q = __alloc_pages_nodemask(GFP_KERNEL, 10, 0, nullptr);
	ASSERT_NE(q, nullptr);
	EXPECT_EQ(page_zonenum(q), ZONE_NORMAL);
}

TEST(BuddySplit, CompoundAndZeroedBlocks)
{
	FakeNode node({ { ZONE_NORMAL, 0, kPages } });

	node.free_range(0, 1024);
	std::memset(node.memory, 0x5a, 1024 * PAGE_SIZE);
	struct page *p = __alloc_pages_nodemask(GFP_KERNEL | __GFP_COMP | __GFP_ZERO, 3, 0, nullptr);
	ASSERT_NE(p, nullptr);
	EXPECT_TRUE(PageHead(p));
	EXPECT_EQ(compound_order(p), 3u);
	EXPECT_EQ(p[1].compound_dtor, COMPOUND_PAGE_DTOR);
	EXPECT_EQ(atomic_read(compound_mapcount_ptr(p)), -1);
	for (int i = 1; i < 8; i++) {
		EXPECT_EQ(compound_head(p + i), p);
		EXPECT_EQ(p[i].mapping, TAIL_MAPPING);
		EXPECT_EQ(page_ref_count(p + i), 0);
	}
	const unsigned char *mem = static_cast<const unsigned char *>(page_address(p));
	for (unsigned long i = 0; i < 8 * PAGE_SIZE; i++)
		ASSERT_EQ(mem[i], 0) << "byte " << i;
	put_page(p + 5); // the last reference, through a tail page
	EXPECT_EQ(node.zone()->free_area[10].nr_free, 1u);
}

TEST(BuddySplit, ExactAllocationFreesTheTail)
{
	FakeNode node({ { ZONE_NORMAL, 0, kPages } });

	node.free_range(0, 1024);
	void *p = alloc_pages_exact(5 * PAGE_SIZE, GFP_KERNEL);
	ASSERT_NE(p, nullptr);
	// An order-3 block of which the last 3 pages went back.
	EXPECT_EQ(node.nr_free_pages(node.zone()), 1024 - 5);
	free_pages_exact(p, 5 * PAGE_SIZE);
	EXPECT_EQ(node.zone()->free_area[10].nr_free, 1u);
}

// --- Watermarks ----------------------------------------------------------

struct wmark_case {
	const char *what;
	unsigned int order;
	unsigned long mark;
	unsigned int alloc_flags;
	long free;
	long lowmem_reserve;
	unsigned long reserved_highatomic;
	bool want;
};

TEST(Watermark, TableOfCases)
{
	FakeNode node({ { ZONE_NORMAL, 0, kPages } });
	struct zone *z = node.zone();

	// Free lists: one unmovable block of order 5 and one highatomic block
	// of order 3 (in pageblocks 1 and 2).
	set_pageblock_migratetype(node.page(512), MIGRATE_UNMOVABLE);
	set_pageblock_migratetype(node.page(1024), MIGRATE_HIGHATOMIC);
	node.free_range(512, 32);
	node.free_range(1024, 8);
	ASSERT_EQ(z->free_area[5].nr_free, 1u);
	ASSERT_EQ(z->free_area[3].nr_free, 1u);

	const wmark_case cases[] = {
		{ "order 0 above the mark", 0, 100, 0, 101, 0, 0, true },
		{ "order 0 equal to the mark fails", 0, 100, 0, 100, 0, 0, false },
		{ "the lowmem reserve adds to the mark", 0, 100, 0, 150, 50, 0, false },
		{ "high priority halves min", 0, 100, ALLOCF_HIGH, 51, 0, 0, true },
		{ "high priority at its limit", 0, 100, ALLOCF_HIGH, 50, 0, 0, false },
		{ "hard takes a quarter", 0, 100, ALLOCF_HARD, 76, 0, 0, true },
		{ "hard at its limit", 0, 100, ALLOCF_HARD, 75, 0, 0, false },
		{ "high and hard compound: 100 -> 50 -> 38", 0, 100, ALLOCF_HIGH | ALLOCF_HARD, 39, 0, 0, true },
		{ "high and hard at 38", 0, 100, ALLOCF_HIGH | ALLOCF_HARD, 38, 0, 0, false },
		{ "oom victim takes half", 0, 100, ALLOCF_OOM_VICTIM, 51, 0, 0, true },
		{ "highatomic reserve is not free for ordinary requests", 0, 100, 0, 600, 0, 512, false },
		{ "but is for hard requests", 0, 100, ALLOCF_HARD, 600, 0, 512, true },
		{ "order 3 counts the block's own pages", 3, 100, 0, 107, 0, 0, false },
		{ "order 3 with a free order-5 block", 3, 100, 0, 108, 0, 0, true },
		{ "order 6: no block large enough", 6, 10, 0, 5000, 0, 0, false },
		{ "negative free count", 0, 0, 0, -5, 0, 0, false },
	};
	for (const auto &c : cases) {
		z->lowmem_reserve[ZONE_NORMAL] = c.lowmem_reserve;
		z->nr_reserved_highatomic = c.reserved_highatomic;
		EXPECT_EQ(__zone_watermark_ok(z, c.order, c.mark, ZONE_NORMAL, c.alloc_flags, c.free), c.want)
			<< c.what;
	}

	// Only the highatomic block is left at orders 3..10.
	__alloc_pages_nodemask(GFP_KERNEL, 5, 0, nullptr);
	z->lowmem_reserve[ZONE_NORMAL] = 0;
	z->nr_reserved_highatomic = 0;
	EXPECT_FALSE(__zone_watermark_ok(z, 3, 10, ZONE_NORMAL, 0, 1000));
	EXPECT_TRUE(__zone_watermark_ok(z, 3, 10, ZONE_NORMAL, ALLOCF_HARD, 1000));
	EXPECT_TRUE(__zone_watermark_ok(z, 3, 10, ZONE_NORMAL, ALLOCF_OOM_VICTIM, 1000));
}

TEST(Watermark, ZoneBelowItsLowMarkIsSkipped)
{
	FakeNode node({ { ZONE_DMA32, 0, 1024 }, { ZONE_NORMAL, 1024, 1024 } });

	node.free_range(0, 2048);
	node.zone(ZONE_NORMAL)->watermark[WMARK_LOW] = 1024;
	struct page *p = __alloc_pages_nodemask(GFP_KERNEL, 0, 0, nullptr);
	ASSERT_NE(p, nullptr);
	EXPECT_EQ(page_zonenum(p), ZONE_DMA32);
	node.zone(ZONE_DMA32)->watermark[WMARK_LOW] = 1024;
	EXPECT_EQ(__alloc_pages_nodemask(GFP_KERNEL, 0, 0, nullptr), nullptr)
		<< "the fast path fails cleanly where the slow path would start";
}

// --- Fallback and stealing -----------------------------------------------

// A pageblock of type old at pfns 512..1023 with `free` pages free (at the
// start of the block, order-0 frees that merge) and `movable_in_use` of
// the remaining pages marked as on an LRU list.
struct steal_case {
	const char *what;
	int old_type;
	int start_type;
	unsigned long free;
	unsigned long movable_in_use;
	bool whole_block;
	int want_type;
	unsigned long want_moved; // free pages now on start_type's lists
};

unsigned long pages_on_lists(struct zone *z, int mt)
{
	unsigned long n = 0;
	for (unsigned int o = 0; o < MAX_ORDER; o++) {
		struct page *p;
		list_for_each_entry(p, &z->free_area[o].free_list[mt], lru)
			n += 1UL << o;
	}
	return n;
}

TEST(Fallback, StealingTable)
{
	const steal_case cases[] = {
		{ "unmovable from movable, 300 free: the pageblock converts", MIGRATE_MOVABLE,
		  MIGRATE_UNMOVABLE, 300, 0, true, MIGRATE_UNMOVABLE, 300 },
		{ "unmovable from movable, 100 free and 300 movable in use: 212 < 256",
		  MIGRATE_MOVABLE, MIGRATE_UNMOVABLE, 100, 300, true, MIGRATE_MOVABLE, 100 },
		{ "movable from unmovable, 100 free and 200 movable: 300 >= 256", MIGRATE_UNMOVABLE,
		  MIGRATE_MOVABLE, 100, 200, true, MIGRATE_MOVABLE, 100 },
		{ "reclaimable from unmovable counts nothing alike", MIGRATE_UNMOVABLE,
		  MIGRATE_RECLAIMABLE, 200, 0, true, MIGRATE_UNMOVABLE, 200 },
		{ "without whole-block permission only the block moves", MIGRATE_MOVABLE,
		  MIGRATE_UNMOVABLE, 300, 0, false, MIGRATE_MOVABLE, 256 },
		{ "one free page among movable ones keeps the type", MIGRATE_MOVABLE, MIGRATE_UNMOVABLE, 1, 511,
		  true, MIGRATE_MOVABLE, 1 },
		{ "a highatomic pageblock keeps its type", MIGRATE_HIGHATOMIC, MIGRATE_UNMOVABLE, 300,
		  0, true, MIGRATE_HIGHATOMIC, 256 },
	};
	for (const auto &c : cases) {
		FakeNode node({ { ZONE_NORMAL, 0, kPages } });
		struct zone *z = node.zone();

		set_pageblock_migratetype(node.page(512), c.old_type);
		for (unsigned long i = 0; i < c.movable_in_use; i++)
			SetPageLRU(node.page(1023 - i));
		node.free_range(512, c.free);
		// The largest free block heads the steal, as the fallback picks
		// it: it starts the pageblock.
		struct page *block = nullptr;
		for (int o = MAX_ORDER - 1; o >= 0 && !block; o--)
			block = list_first_entry_or_null(&z->free_area[o].free_list[c.old_type],
							 struct page, lru);
		ASSERT_NE(block, nullptr) << c.what;
		ASSERT_EQ(page_to_pfn(block), 512u) << c.what;
		spin_lock(&z->lock);
		steal_suitable_fallback(z, block, c.start_type, c.whole_block);
		spin_unlock(&z->lock);
		EXPECT_EQ(get_pageblock_migratetype(node.page(512)), c.want_type) << c.what;
		EXPECT_EQ(pages_on_lists(z, c.start_type), c.want_moved) << c.what;
		EXPECT_TRUE(node.lists_consistent(z)) << c.what;
		for (unsigned long i = 0; i < c.movable_in_use; i++)
			ClearPageLRU(node.page(1023 - i));
	}
}

TEST(Fallback, TopOrderBlockRetypesBothPageblocks)
{
	FakeNode node({ { ZONE_NORMAL, 0, kPages } });
	struct zone *z = node.zone();

	node.free_range(0, 1024);
	struct page *p = __alloc_pages_nodemask(GFP_KERNEL, 0, 0, nullptr); // unmovable
	ASSERT_NE(p, nullptr);
	EXPECT_EQ(get_pageblock_migratetype(node.page(0)), MIGRATE_UNMOVABLE);
	EXPECT_EQ(get_pageblock_migratetype(node.page(512)), MIGRATE_UNMOVABLE);
	EXPECT_EQ(pages_on_lists(z, MIGRATE_MOVABLE), 0u);
}

TEST(Fallback, SuitableFallbackAndStealPermission)
{
	FakeNode node({ { ZONE_NORMAL, 0, kPages } });
	struct zone *z = node.zone();
	bool can_steal;

	set_pageblock_migratetype(node.page(0), MIGRATE_RECLAIMABLE);
	node.free_range(0, 4); // one order-2 reclaimable block
	node.free_range(512, 8); // one order-3 movable block
	EXPECT_EQ(find_suitable_fallback(&z->free_area[1], 1, MIGRATE_UNMOVABLE, false, &can_steal), -1)
		<< "nothing free at that order";
	EXPECT_EQ(find_suitable_fallback(&z->free_area[2], 2, MIGRATE_UNMOVABLE, false, &can_steal),
		  MIGRATE_RECLAIMABLE);
	EXPECT_TRUE(can_steal) << "unmovable requests always may";
	EXPECT_EQ(find_suitable_fallback(&z->free_area[3], 3, MIGRATE_RECLAIMABLE, false, &can_steal),
		  MIGRATE_MOVABLE);
	EXPECT_EQ(find_suitable_fallback(&z->free_area[2], 2, MIGRATE_MOVABLE, false, &can_steal),
		  MIGRATE_RECLAIMABLE);
	EXPECT_FALSE(can_steal) << "movable below order 4 may not";
	EXPECT_EQ(find_suitable_fallback(&z->free_area[2], 2, MIGRATE_MOVABLE, true, &can_steal), -1);
	EXPECT_EQ(find_suitable_fallback(&z->free_area[2], 2, MIGRATE_ISOLATE, false, &can_steal), -1);
}

TEST(Fallback, MovableRequestSplitsTheSmallestUnstealableBlock)
{
	FakeNode node({ { ZONE_NORMAL, 0, kPages } });
	struct zone *z = node.zone();

	// Unmovable blocks of order 3 (pageblock 0) and order 1 (pageblock 1).
	set_pageblock_migratetype(node.page(0), MIGRATE_UNMOVABLE);
	set_pageblock_migratetype(node.page(512), MIGRATE_UNMOVABLE);
	node.free_range(0, 8);
	node.free_range(512, 2);
	struct page *p = __alloc_pages_nodemask(GFP_KERNEL | __GFP_MOVABLE, 0, 0, nullptr);
	ASSERT_NE(p, nullptr);
	EXPECT_EQ(page_to_pfn(p) & ~1UL, 512u);
	EXPECT_EQ(z->free_area[3].nr_free, 1u) << "the larger block is spared";
	EXPECT_EQ(get_pageblock_migratetype(node.page(512)), MIGRATE_UNMOVABLE);
}

TEST(Fallback, HighatomicReserveIsTakenFirstAndBounded)
{
	FakeNode node({ { ZONE_NORMAL, 0, kPages } });
	struct zone *z = node.zone();

	node.free_range(0, kPages);
	struct alloc_context ac = {};
	ac.zonelist = node_zonelist(0, GFP_KERNEL);
	ac.high_zoneidx = ZONE_NORMAL;
	ac.migratetype = MIGRATE_UNMOVABLE;
	ac.preferred_zoneref = first_zones_zonelist(ac.zonelist, ZONE_NORMAL, nullptr);

	struct page *p = get_page_from_freelist(GFP_ATOMIC, 2, ALLOCF_WMARK_MIN | ALLOCF_HARD, &ac);
	ASSERT_NE(p, nullptr);
	EXPECT_EQ(get_pageblock_migratetype(p), MIGRATE_HIGHATOMIC);
	EXPECT_EQ(z->nr_reserved_highatomic, 512u);
	// The next urgent request is served from the reserve.
	struct page *q = get_page_from_freelist(GFP_ATOMIC, 2, ALLOCF_WMARK_MIN | ALLOCF_HARD, &ac);
	ASSERT_NE(q, nullptr);
	EXPECT_EQ(page_to_pfn(q) >> pageblock_order, page_to_pfn(p) >> pageblock_order);
	// 4096 / 100 + 512 = 552: a second pageblock would exceed it.
	unsigned long other = (page_to_pfn(p) + 1024) % kPages;
	unsigned long third = (page_to_pfn(p) + 2048) % kPages;
	reserve_highatomic_pageblock(node.page(other), z, 2);
	EXPECT_EQ(z->nr_reserved_highatomic, 1024u);
	reserve_highatomic_pageblock(node.page(third), z, 2);
	EXPECT_EQ(z->nr_reserved_highatomic, 1024u);
	EXPECT_NE(get_pageblock_migratetype(node.page(third)), MIGRATE_HIGHATOMIC);

	EXPECT_TRUE(unreserve_highatomic_pageblock(&ac, false));
	EXPECT_EQ(z->nr_reserved_highatomic, 512u);
	EXPECT_FALSE(unreserve_highatomic_pageblock(&ac, false)) << "one pageblock stays reserved";
}

// --- Bad pages -------------------------------------------------------------

TEST(BadPage, FreeingAPageInABadStateIsReportedAndWithheld)
{
	struct bad_case {
		const char *what;
		void (*spoil)(struct page *);
		const char *reason;
	};
	const bad_case cases[] = {
		{ "on an LRU list", [](struct page *p) { SetPageLRU(p); },
		  "PAGE_FLAGS_CHECK_AT_FREE flag(s) set" },
		{ "still mapped", [](struct page *p) { atomic_set(&p->_mapcount, 0); },
		  "nonzero mapcount" },
		{ "with a mapping", [](struct page *p) { p->mapping = (struct address_space *)0x1000; },
		  "non-NULL mapping" },
	};
	for (int high : { 0, 50 }) {
		for (const auto &c : cases) {
			FakeNode node({ { ZONE_NORMAL, 0, kPages } }, high, 5);
			struct zone *z = node.zone();

			c.spoil(node.page(9));
			klog::clear();
			__free_pages(node.page(9), 0);
			drain_pages(0);
			EXPECT_NE(klog::text.find("BUG: Bad page state in process"), std::string::npos) << c.what;
			EXPECT_NE(klog::text.find(std::string("page dumped because: ") + c.reason),
				  std::string::npos)
				<< c.what;
			EXPECT_EQ(node.nr_free_pages(z), 0) << c.what;
			EXPECT_EQ(node.free_area_pages(z), 0u) << c.what;
		}
	}
}

TEST(BadPage, PoisonedFreePageIsDroppedSilentlyOnAllocation)
{
	FakeNode node({ { ZONE_NORMAL, 0, kPages } });

	node.free_range(0, 2);
	SetPageHWPoison(node.page(0)); // bit set while the block sits free
	klog::clear();
	struct page *p = __alloc_pages_nodemask(GFP_KERNEL, 1, 0, nullptr);
	EXPECT_EQ(p, nullptr);
	EXPECT_EQ(klog::text.find("Bad page"), std::string::npos);
	EXPECT_EQ(node.free_area_pages(node.zone()), 0u);
	EXPECT_EQ(node.nr_free_pages(node.zone()), 0) << "the dropped block is not counted free";
}

// A page in the middle of a free block is found through the block's head;
// marking it poisoned marks that page alone, once, and only while free.
TEST(BadPage, FreeBuddyLookupAndPoisoning)
{
	FakeNode node({ { ZONE_NORMAL, 0, kPages } });

	node.free_range(8, 8);	  // one free block of order 3 at pfn 8
	node.free_range(100, 1);  // a lone free page
	struct {
		unsigned long pfn;
		bool free;
	} cases[] = {
		{ 8, true }, { 13, true }, { 15, true }, { 16, false },
		{ 7, false }, { 100, true }, { 101, false },
	};
	for (auto &c : cases) {
		EXPECT_EQ(is_free_buddy_page(node.page(c.pfn)), c.free) << c.pfn;
		EXPECT_FALSE(PageHWPoison(node.page(c.pfn))) << c.pfn;
	}

	EXPECT_FALSE(set_hwpoison_free_buddy_page(node.page(16))) << "an allocated page";
	EXPECT_FALSE(PageHWPoison(node.page(16)));
	EXPECT_TRUE(set_hwpoison_free_buddy_page(node.page(13)));
	EXPECT_TRUE(PageHWPoison(node.page(13)));
	EXPECT_FALSE(PageHWPoison(node.page(8))) << "the block's head keeps its flags";
	EXPECT_FALSE(set_hwpoison_free_buddy_page(node.page(13))) << "already marked";
	EXPECT_TRUE(node.lists_consistent(node.zone()));

	// The allocator refuses the block holding the marked page.
	struct page *p = __alloc_pages_nodemask(GFP_KERNEL, 3, 0, nullptr);
	EXPECT_NE(p, node.page(8));
}

// --- Page-fragment caches and large hash tables ------------------------------

TEST(PageFrag, FragmentsComeFromTheTopAndTheBlockOutlivesTheCache)
{
	FakeNode node({ { ZONE_NORMAL, 0, kPages } });
	struct zone *z = node.zone();
	struct page_frag_cache nc = {};
	std::vector<void *> frags;

	node.free_range(0, kPages);
	long before = node.nr_free_pages(z);
	for (int i = 0; i < 32; i++)
		frags.push_back(page_frag_alloc(&nc, 1000, GFP_KERNEL));
	ASSERT_NE(frags[0], nullptr);
	struct page *first = virt_to_head_page(frags[0]);
	EXPECT_EQ(compound_order(first), 3u) << "a 32 KiB block";
	EXPECT_EQ((char *)frags[0], (char *)page_address(first) + 32768 - 1000);
	EXPECT_EQ((char *)frags[1], (char *)frags[0] - 1000);

	// The 33rd does not fit: with fragments out, a new block starts.
	void *next = page_frag_alloc(&nc, 1000, GFP_KERNEL);
	ASSERT_NE(next, nullptr);
	EXPECT_NE(virt_to_head_page(next), first);
	EXPECT_EQ(node.nr_free_pages(z), before - 16);
	// The last fragment of the old block frees it.
	for (void *f : frags)
		page_frag_free(f);
	EXPECT_EQ(node.nr_free_pages(z), before - 8);

	// All fragments back before the block runs out: the block is reused.
	struct page *second = virt_to_head_page(next);
	page_frag_free(next);
	for (int i = 0; i < 31; i++)
		page_frag_free(page_frag_alloc(&nc, 1000, GFP_KERNEL));
	void *again = page_frag_alloc(&nc, 1000, GFP_KERNEL);
	EXPECT_EQ(virt_to_head_page(again), second);
	EXPECT_EQ((char *)again, (char *)page_address(second) + 32768 - 1000);
	EXPECT_EQ(page_frag_alloc(&nc, 40000, GFP_KERNEL), nullptr) << "larger than a block";

	page_frag_free(again);
	__page_frag_cache_drain(virt_to_head_page(nc.va), nc.pagecnt_bias);
	EXPECT_EQ(node.nr_free_pages(z), before);
}

struct hash_case {
	const char *what;
	unsigned long kernel_pages, all_pages;
	unsigned long bucketsize, numentries;
	int scale, flags;
	unsigned long low, high;
	const char *line;
	unsigned int shift;
};

TEST(LargeHash, SizedFromMemory)
{
	const hash_case cases[] = {
		{ "1000 MiB at scale 14", 256000, 256000, 8, 0, 14, 0, 0, 0,
		  "t hash table entries: 65536 (order: 7, 524288 bytes)", 16 },
		{ "256 GiB raises the scale once", 1UL << 26, 1UL << 26, 8, 0, 20, 0, 0, 0,
		  "t hash table entries: 131072 (order: 8, 1048576 bytes)", 17 },
		{ "a page more raises it twice", (1UL << 26) + 1, 1UL << 26, 8, 0, 20, 0, 0, 0,
		  "t hash table entries: 65536 (order: 7, 524288 bytes)", 16 },
		{ "a high limit stops the raise", 1UL << 26, 1UL << 26, 8, 0, 20, 0, 0, 1UL << 18,
		  "t hash table entries: 262144 (order: 9, 2097152 bytes)", 18 },
		{ "at least one page", 256, 256, 8, 0, 20, 0, 0, 0,
		  "t hash table entries: 512 (order: 0, 4096 bytes)", 9 },
		{ "a given count is rounded up", 256000, 256000, 8, 1000, 14, HASHF_ZERO, 0, 0,
		  "t hash table entries: 1024 (order: 1, 8192 bytes)", 10 },
		{ "the low limit", 256000, 256000, 8, 1000, 14, 0, 4096, 0,
		  "t hash table entries: 4096 (order: 3, 32768 bytes)", 12 },
		{ "too big for the memory: halved until it fits", 256000, 1UL << 30, 8, 1UL << 24, 14, 0, 0, 0,
		  "t hash table entries: 524288 (order: 10, 4194304 bytes)", 19 },
	};
	for (const auto &c : cases) {
		FakeNode node({ { ZONE_NORMAL, 0, kPages } });
		unsigned long saved_kernel = nr_kernel_pages, saved_all = nr_all_pages;
		unsigned int shift = 0, mask = 0;

		node.free_range(0, kPages);
		nr_kernel_pages = c.kernel_pages;
		nr_all_pages = c.all_pages;
		klog::clear();
		void *t = alloc_large_system_hash("t", c.bucketsize, c.numentries, c.scale, c.flags, &shift,
						  &mask, c.low, c.high);
		ASSERT_NE(t, nullptr) << c.what;
		EXPECT_NE(klog::text.find(std::string(c.line) + "\n"), std::string::npos) << c.what << "\n" << klog::text;
		EXPECT_EQ(shift, c.shift) << c.what;
		EXPECT_EQ(mask, (1U << c.shift) - 1) << c.what;
		free_pages_exact(t, c.bucketsize << shift);
		EXPECT_EQ(node.nr_free_pages(node.zone()), (long)kPages) << c.what;
		nr_kernel_pages = saved_kernel;
		nr_all_pages = saved_all;
	}
}

} // namespace
