/* In-kernel suites of the page allocator on the machine's real memory:
 * random allocations and frees of every order with the free-page counts
 * checked exactly, the watermarks and reserves left by start-up, and (in a
 * suite of its own, since its report is a "BUG:" line) a page freed in a
 * bad state. */

#include <tarel/gfp.h>
#include <tarel/kernel.h>
#include <tarel/ktest.h>
#include <tarel/math.h>
#include <tarel/mm.h>
#include <tarel/mmzone.h>
#include <tarel/page_ext.h>
#include <tarel/smp.h>
#include <tarel/vmstat.h>
#include <asm/page.h>
#include <asm/sections.h>
#include <asm/topology.h>
#include <tarel/init_args.h>

#include "internal.h"

/* A small generator: the sequence is the same on every boot. */
static unsigned long ktest_rand_state = 0x2545f4914f6cdd1dUL;

static unsigned long ktest_rand(void)
{
	ktest_rand_state ^= ktest_rand_state << 13;
	ktest_rand_state ^= ktest_rand_state >> 7;
	ktest_rand_state ^= ktest_rand_state << 17;
	return ktest_rand_state;
}

/* After this CPU's lists are drained, the blocks on the free lists of
 * every zone add up to the exact free-page count: the counter plus every
 * CPU's unfolded delta. */
static bool free_areas_match_counters(void)
{
	struct zone *zone;

	drain_pages(raw_smp_processor_id());
	for_each_populated_zone(zone) {
		unsigned long sum = 0;

		for (unsigned int o = 0; o < MAX_ORDER; o++)
			sum += zone->free_area[o].nr_free << o;
		if (sum != zone_page_state_snapshot(zone, NR_FREE_PAGES))
			return false;
	}
	return true;
}

/* Free blocks of each order, summed over the zones. */
static void free_blocks_by_order(unsigned long *nr)
{
	struct zone *zone;

	for (unsigned int o = 0; o < MAX_ORDER; o++)
		nr[o] = 0;
	for_each_populated_zone(zone)
		for (unsigned int o = 0; o < MAX_ORDER; o++)
			nr[o] += zone->free_area[o].nr_free;
}

#define HELD_MAX 64

static void random_orders(struct ktest_case *tc)
{
	struct {
		struct page *page;
		unsigned int order;
	} held[HELD_MAX];
	int nr_held = 0;
	unsigned int served[MAX_ORDER] = {};

	ktest_alone quiet;
	unsigned long before = ktest_free_pages();
	KTEST_ASSERT(tc, free_areas_match_counters());
	unsigned long blocks_before[MAX_ORDER], blocks_after[MAX_ORDER];

	free_blocks_by_order(blocks_before);

	for (int step = 0; step < 4000; step++) {
		unsigned long r = ktest_rand();
		bool alloc = nr_held == 0 || (nr_held < HELD_MAX && (r & 3) != 0);

		if (alloc) {
			unsigned int order = (unsigned int)((r >> 8) % MAX_ORDER);
			gfp_t gfp = GFP_KERNEL;

			if (r & 0x10000)
				gfp |= __GFP_MOVABLE;
			if (r & 0x20000)
				gfp |= __GFP_COMP;
			struct page *page = alloc_pages(gfp, order);
			if (!page)
				continue;
			KTEST_EXPECT(tc, (page_to_pfn(page) & ((1UL << order) - 1)) == 0);
			KTEST_EXPECT(tc, page_ref_count(page) == 1);
			KTEST_EXPECT(tc, !PageBuddy(page));
			/* The block is usable memory: write its ends. */
			unsigned long *first = (unsigned long *)page_address(page);
			unsigned long *last = (unsigned long *)page_address(page + (1UL << order) - 1);
			first[0] = step;
			last[511] = step;
			held[nr_held].page = page;
			held[nr_held].order = order;
			nr_held++;
			served[order]++;
		} else {
			int i = (int)((r >> 20) % (unsigned long)nr_held);

			__free_pages(held[i].page, held[i].order);
			held[i] = held[--nr_held];
		}
		if (step % 500 == 0)
			KTEST_EXPECT(tc, free_areas_match_counters());
	}
	while (nr_held > 0) {
		nr_held--;
		__free_pages(held[nr_held].page, held[nr_held].order);
	}
	KTEST_EXPECT(tc, free_areas_match_counters());
	KTEST_EXPECT(tc, ktest_free_pages() == before);
	/* The same free pages make the same buddy blocks: everything merged
	 * back as far up as it was, top-order blocks included. */
	free_blocks_by_order(blocks_after);
	for (unsigned int o = 0; o < MAX_ORDER; o++) {
		if (blocks_after[o] != blocks_before[o])
			ktest_note(tc, "order %u: %lu free blocks, %lu before", o, blocks_after[o],
				   blocks_before[o]);
		KTEST_EXPECT(tc, blocks_after[o] == blocks_before[o]);
	}
	/* Every order was served at least once. */
	for (unsigned int o = 0; o < MAX_ORDER; o++)
		KTEST_EXPECT(tc, served[o] > 0);
}

static void exact_and_zeroed(struct ktest_case *tc)
{
	ktest_alone quiet;
	unsigned long before;

	KTEST_ASSERT(tc, free_areas_match_counters());
	before = ktest_free_pages();
	void *p = alloc_pages_exact(5 * PAGE_SIZE, GFP_KERNEL);
	KTEST_ASSERT(tc, p != NULL);
	KTEST_EXPECT(tc, free_areas_match_counters());
	KTEST_EXPECT(tc, ktest_free_pages() == before - 5);
	free_pages_exact(p, 5 * PAGE_SIZE);

	unsigned long addr = get_zeroed_page(GFP_KERNEL);
	KTEST_ASSERT(tc, addr != 0);
	bool zero = true;
	for (unsigned long i = 0; i < PAGE_SIZE / sizeof(long); i++)
		if (((unsigned long *)addr)[i])
			zero = false;
	KTEST_EXPECT(tc, zero);
	free_page(addr);
	KTEST_EXPECT(tc, free_areas_match_counters());
	KTEST_EXPECT(tc, ktest_free_pages() == before);
}

/* After the postcore level: min_free_kbytes from the square root of low
 * memory, each zone's marks from its share of it, the reserves from the
 * pages above. */
static void watermarks_after_postcore(struct ktest_case *tc)
{
	struct zone *zone;
	unsigned long buffer_pages = 0, lowmem_pages = 0;
	struct zoneref *z;
	struct zonelist *zonelist = node_zonelist(numa_node_id(), GFP_KERNEL);

	/* The unused kernel-image pages that write-protecting the image
	 * returned after the postcore level changed the managed counts the
	 * marks and reserves were computed from: compute those again, as a
	 * change of the watermark sysctls does, from the counts used below;
	 * min_free_kbytes stays as computed before those pages came. */
	setup_per_zone_wmarks();
	setup_per_zone_lowmem_reserve();
	unsigned long image_pages = 0;
	if (rodata_enabled)
		image_pages = ((unsigned long)_sdata - PFN_ALIGN(__end_rodata)) >> PAGE_SHIFT;

	for_each_zone(zone)
		lowmem_pages += zone->managed_pages;
	/* Computed when the marks were still 0. */
	for_each_zone_zonelist(zone, z, zonelist, ZONE_NORMAL)
		buffer_pages += zone->managed_pages;
	long want_kbytes = (long)int_sqrt((buffer_pages - image_pages) * (PAGE_SIZE >> 10) * 16);
	want_kbytes = clamp(want_kbytes, 128L, 65536L);
	KTEST_EXPECT(tc, min_free_kbytes == want_kbytes);

	unsigned long pages_min = (unsigned long)min_free_kbytes >> (PAGE_SHIFT - 10);
	for_each_populated_zone(zone) {
		unsigned long min = pages_min * zone->managed_pages / lowmem_pages;
		unsigned long gap = max(min / 4, zone->managed_pages * (unsigned long)watermark_scale_factor / 10000);

		KTEST_EXPECT(tc, min_wmark_pages(zone) == min);
		KTEST_EXPECT(tc, low_wmark_pages(zone) == min + gap);
		KTEST_EXPECT(tc, high_wmark_pages(zone) == min + 2 * gap);
		KTEST_EXPECT(tc, zone->lowmem_reserve[zone_idx(zone)] == 0);
	}

	/* Each zone keeps back 1/ratio of the pages of the zones above it. */
	pg_data_t *pgdat = NODE_DATA(numa_node_id());
	for (int j = 0; j < MAX_NR_ZONES; j++) {
		unsigned long above = pgdat->node_zones[j].managed_pages;

		for (int i = j - 1; i >= 0; i--) {
			long want = sysctl_lowmem_reserve_ratio[i] ? (long)(above / (unsigned long)sysctl_lowmem_reserve_ratio[i]) : 0;

			KTEST_EXPECT(tc, pgdat->node_zones[i].lowmem_reserve[j] == want);
			above += pgdat->node_zones[i].managed_pages;
		}
	}
	KTEST_EXPECT(tc, totalreserve_pages > 0);
}

static void zone_lists_and_sizes(struct ktest_case *tc)
{
	int nid;

	for_each_online_node(nid) {
		pg_data_t *pgdat = NODE_DATA(nid);
		struct zoneref *z = pgdat->node_zonelists[ZONELIST_NOFALLBACK]._zonerefs;
		unsigned long present = 0;

		/* This node's populated zones, highest first. */
		for (int prev = MAX_NR_ZONES; z->zone; z++) {
			KTEST_EXPECT(tc, z->zone->node == nid);
			KTEST_EXPECT(tc, z->zone_idx < prev);
			KTEST_EXPECT(tc, populated_zone(z->zone));
			prev = z->zone_idx;
		}
		for (int i = 0; i < MAX_NR_ZONES; i++) {
			struct zone *zone = &pgdat->node_zones[i];

			present += zone->present_pages;
			KTEST_EXPECT(tc, zone->present_pages <= zone->spanned_pages);
			KTEST_EXPECT(tc, zone->managed_pages <= zone->present_pages);
		}
		KTEST_EXPECT(tc, present == pgdat->node_present_pages);
	}
}

/* No section has extension entries, so every look-up finds none; a section
 * given entries finds each frame's own entry through the offset pointer. */
static void page_ext_lookup(struct ktest_case *tc)
{
	static struct page_ext ext[2];
	struct page *page = alloc_pages(GFP_KERNEL, 1);

	KTEST_ASSERT(tc, page);
	KTEST_EXPECT(tc, lookup_page_ext(page) == NULL);

	unsigned long pfn = page_to_pfn(page);
	struct mem_section *ms = __pfn_to_section(pfn);
	ms->page_ext = ext - pfn;
	KTEST_EXPECT(tc, lookup_page_ext(page) == &ext[0]);
	KTEST_EXPECT(tc, lookup_page_ext(page + 1) == &ext[1]);
	ms->page_ext = NULL;
	__free_pages(page, 1);
}

static struct ktest_case page_alloc_cases[] = {
	KTEST_CASE(random_orders),
	KTEST_CASE(exact_and_zeroed),
	KTEST_CASE(watermarks_after_postcore),
	KTEST_CASE(zone_lists_and_sizes),
	KTEST_CASE(page_ext_lookup),
};
KTEST_SUITE(page_alloc, page_alloc_cases);

/* A page freed while still on an LRU list is reported ("BUG: Bad page
 * state in process ...") and never reaches the free lists.  The report is
 * a failure marker for the runner, so the suite runs only when named
 * (the "selftest_" prefix keeps it out of "all"). */
static void lru_page_withheld(struct ktest_case *tc)
{
	ktest_alone quiet;
	struct page *page = alloc_page(GFP_KERNEL);

	KTEST_ASSERT(tc, page != NULL);
	KTEST_ASSERT(tc, free_areas_match_counters());
	unsigned long before = ktest_free_pages();

	SetPageLRU(page);
	__free_pages(page, 0);
	KTEST_EXPECT(tc, free_areas_match_counters());
	KTEST_EXPECT(tc, ktest_free_pages() == before);
	KTEST_EXPECT(tc, !PageBuddy(page));
}

static struct ktest_case bad_page_cases[] = {
	KTEST_CASE(lru_page_withheld),
};
KTEST_SUITE(selftest_bad_page, bad_page_cases);
