/* A fake memory map for the page-allocator tests: one node whose zones
 * cover pfn 0 .. nr_pages (a multiple of 1024), with real descriptors, a
 * section table with pageblock bitmaps, a direct map backed by host memory
 * and zone lists, all built through the allocator's own set-up routines.
 * Every page starts allocated (count 1), as start-up leaves boot memory
 * until it is handed over. */
#ifndef TAREL_TEST_FAKE_ZONE_H
#define TAREL_TEST_FAKE_ZONE_H

#include <tarel/gfp.h>
#include <tarel/mm.h>
#include <tarel/mmzone.h>
#include <tarel/vmstat.h>

#include "../../../mm/internal.h"

#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" {
extern struct per_cpu_pageset boot_pageset;
extern struct per_cpu_nodestat boot_nodestats;
}

struct fake_zone_spec {
	enum zone_type type;
	unsigned long start_pfn;
	unsigned long nr_pages;
};

class FakeNode {
public:
	/* Zones in ascending pfn order; pcp_high 0 makes every freed page go
	 * straight back to the buddy lists (the boot form). */
	FakeNode(std::vector<fake_zone_spec> zones, int pcp_high = 0, int pcp_batch = 1)
	{
		nr_pages = 0;
		for (auto &z : zones)
			nr_pages = std::max(nr_pages, z.start_pfn + z.nr_pages);
		memmap = static_cast<struct page *>(std::aligned_alloc(64, nr_pages * sizeof(struct page)));
		memory = static_cast<char *>(std::aligned_alloc(PAGE_SIZE, nr_pages * PAGE_SIZE));
		std::memset(memmap, 0xff, nr_pages * sizeof(struct page));
		saved_vmemmap = vmemmap_base;
		saved_offset = page_offset_base;
		saved_sections = mem_section;
		vmemmap_base = (unsigned long)memmap;
		page_offset_base = (unsigned long)memory;

		/* One root of sections, each with its pageblock bitmap. */
		roots = static_cast<struct mem_section **>(std::calloc(NR_SECTION_ROOTS, sizeof(void *)));
		roots[0] = static_cast<struct mem_section *>(
			std::calloc(SECTIONS_PER_ROOT, sizeof(struct mem_section)));
		mem_section = roots;
		for (unsigned long s = 0; s * PAGES_PER_SECTION < nr_pages; s++) {
			roots[0][s].section_mem_map =
				SECTION_MARKED_PRESENT | SECTION_HAS_MEM_MAP | SECTION_IS_ONLINE;
			roots[0][s].pageblock_flags =
				static_cast<unsigned long *>(std::calloc(4, sizeof(unsigned long)));
		}

		pgdat = static_cast<pg_data_t *>(std::calloc(1, sizeof(pg_data_t)));
		saved_node0 = node_data[0];
		node_data[0] = pgdat;
		pgdat->node_id = 0;
		pgdat_init_internals(pgdat);
		pgdat->per_cpu_nodestats = &boot_nodestats;
		for (int i = 0; i < MAX_NR_ZONES; i++)
			zone_init_internals(&pgdat->node_zones[i], (enum zone_type)i, 0, 0);
		for (auto &z : zones) {
			struct zone *zone = &pgdat->node_zones[z.type];

			zone->spanned_pages = z.nr_pages;
			zone->present_pages = z.nr_pages;
			zone->managed_pages = z.nr_pages;
			init_currently_empty_zone(zone, z.start_pfn, z.nr_pages);
			memmap_init_zone(z.nr_pages, 0, z.type, z.start_pfn, 0, nullptr);
			sets.push_back(new per_cpu_pageset);
			pageset_init(sets.back());
			sets.back()->pcp.high = pcp_high;
			sets.back()->pcp.batch = pcp_batch;
			zone->pageset = sets.back();
			atomic_long_set(&zone->vm_stat[NR_FREE_PAGES], 0);
		}
		pgdat->node_spanned_pages = nr_pages;
		pgdat->node_present_pages = nr_pages;
		build_zonelists(pgdat);
		saved_mobility = page_group_by_mobility_disabled;
		page_group_by_mobility_disabled = 0;
		saved_allowed = gfp_allowed_mask;
		gfp_allowed_mask = __GFP_BITS_MASK;
	}

	~FakeNode()
	{
		for (unsigned long s = 0; s * PAGES_PER_SECTION < nr_pages; s++)
			std::free(roots[0][s].pageblock_flags);
		std::free(roots[0]);
		std::free(roots);
		for (auto *s : sets)
			delete s;
		std::free(pgdat);
		std::free(memmap);
		std::free(memory);
		node_data[0] = saved_node0;
		vmemmap_base = saved_vmemmap;
		page_offset_base = saved_offset;
		mem_section = saved_sections;
		page_group_by_mobility_disabled = saved_mobility;
		gfp_allowed_mask = saved_allowed;
	}

	struct zone *zone(enum zone_type t = ZONE_NORMAL) { return &pgdat->node_zones[t]; }
	struct page *page(unsigned long pfn) { return pfn_to_page(pfn); }

	/* Hands pfns [start, start + n) to the allocator one page at a time. */
	void free_range(unsigned long start, unsigned long n)
	{
		for (unsigned long pfn = start; pfn < start + n; pfn++)
			__free_pages(page(pfn), 0);
	}

	unsigned long free_area_pages(struct zone *z)
	{
		unsigned long sum = 0;

		for (unsigned int o = 0; o < MAX_ORDER; o++)
			sum += z->free_area[o].nr_free << o;
		return sum;
	}

	/* Blocks on the lists of each order agree with nr_free; each listed
	 * block is marked free with its order. */
	bool lists_consistent(struct zone *z)
	{
		for (unsigned int o = 0; o < MAX_ORDER; o++) {
			unsigned long n = 0;

			for (int mt = 0; mt < MIGRATE_TYPES; mt++) {
				struct page *p;

				list_for_each_entry(p, &z->free_area[o].free_list[mt], lru) {
					if (!PageBuddy(p) || page_private(p) != o)
						return false;
					n++;
				}
			}
			if (n != z->free_area[o].nr_free)
				return false;
		}
		return true;
	}

	long nr_free_pages(struct zone *z) { return (long)zone_page_state_snapshot(z, NR_FREE_PAGES); }

	unsigned long nr_pages;
	pg_data_t *pgdat;
	struct page *memmap;
	char *memory;

private:
	struct mem_section **roots;
	std::vector<per_cpu_pageset *> sets;
	unsigned long saved_vmemmap, saved_offset;
	struct mem_section **saved_sections;
	pg_data_t *saved_node0;
	int saved_mobility;
	gfp_t saved_allowed;
};

#endif
