/* Start-up set-up of nodes, zones and the memory map: zone bounds from the
 * architecture's highest pfn per zone type, the movable zone of
 * "kernelcore=" and "movablecore=", node and zone sizes from the boot
 * memory ranges, descriptor initialisation, and the memory-model checks.
 *
 * Runs on one CPU before the scheduler, except early_pfn_to_nid, which
 * takes its lock for parallel memory-map initialisation. */

#include <asm/page.h>
#include <asm/processor.h>
#include <tarel/bug.h>
#include <tarel/errno.h>
#include <tarel/init.h>
#include <tarel/kernel.h>
#include <tarel/kstrtox.h>
#include <tarel/memblock.h>
#include <tarel/mm.h>
#include <tarel/mmzone.h>
#include <tarel/nodemask.h>
#include <tarel/percpu.h>
#include <tarel/printk.h>
#include <tarel/spinlock.h>
#include <tarel/string.h>
#include <tarel/vmstat.h>

#include "internal.h"

extern "C" {
unsigned long nr_kernel_pages;
unsigned long nr_all_pages;
unsigned long dma_reserve;
int hashdist = 1;
int mminit_loglevel;
int movable_zone;
bool mirrored_kernelcore;
unsigned long zone_movable_pfn[MAX_NUMNODES];
unsigned long arch_zone_lowest_possible_pfn[MAX_NR_ZONES];
unsigned long arch_zone_highest_possible_pfn[MAX_NR_ZONES];
}

static unsigned long required_kernelcore;
static unsigned long required_kernelcore_percent;
static unsigned long required_movablecore;
static unsigned long required_movablecore_percent;
static int reset_managed_pages_done;

/* Node statistics of every node until the per-CPU allocator exists; its
 * threshold stays 0, so every update folds at once. */
DEFINE_PER_CPU(struct per_cpu_nodestat, boot_nodestats);

enum memmap_context {
	MEMMAP_EARLY,
	MEMMAP_HOTPLUG,
};

/* ---------------------------------------------------------------------
 * Memory ranges
 * --------------------------------------------------------------------- */

extern "C" void get_pfn_range_for_nid(unsigned int nid, unsigned long *start_pfn,
				      unsigned long *end_pfn)
{
	unsigned long this_start_pfn, this_end_pfn;
	int i;

	*start_pfn = -1UL;
	*end_pfn = 0;
	for_each_mem_pfn_range(i, (int)nid, &this_start_pfn, &this_end_pfn, NULL) {
		*start_pfn = min(*start_pfn, this_start_pfn);
		*end_pfn = max(*end_pfn, this_end_pfn);
	}
	if (*start_pfn == -1UL)
		*start_pfn = 0;
}

extern "C" unsigned long __absent_pages_in_range(int nid, unsigned long range_start_pfn,
						 unsigned long range_end_pfn)
{
	unsigned long nr_absent = range_end_pfn - range_start_pfn;
	unsigned long start_pfn, end_pfn;
	int i;

	for_each_mem_pfn_range(i, nid, &start_pfn, &end_pfn, NULL) {
		start_pfn = clamp(start_pfn, range_start_pfn, range_end_pfn);
		end_pfn = clamp(end_pfn, range_start_pfn, range_end_pfn);
		nr_absent -= end_pfn - start_pfn;
	}
	return nr_absent;
}

extern "C" unsigned long absent_pages_in_range(unsigned long start_pfn, unsigned long end_pfn)
{
	return __absent_pages_in_range(MAX_NUMNODES, start_pfn, end_pfn);
}

static unsigned long find_min_pfn_for_node(int nid)
{
	unsigned long min_pfn = -1UL;
	unsigned long start_pfn;
	int i;

	for_each_mem_pfn_range(i, nid, &start_pfn, NULL, NULL)
		min_pfn = min(min_pfn, start_pfn);
	if (min_pfn == -1UL) {
		pr_warn("Could not find start_pfn for node %d\n", nid);
		return 0;
	}
	return min_pfn;
}

extern "C" unsigned long find_min_pfn_with_active_regions(void)
{
	return find_min_pfn_for_node(MAX_NUMNODES);
}

/* The last range looked up; start-up looks pfns up in ascending order. */
struct mminit_pfnnid_cache {
	unsigned long last_start;
	unsigned long last_end;
	int last_nid;
};

static struct mminit_pfnnid_cache early_pfnnid_cache;
static DEFINE_SPINLOCK(early_pfn_lock);

static int __early_pfn_to_nid(unsigned long pfn, struct mminit_pfnnid_cache *state)
{
	unsigned long start_pfn, end_pfn;

	if (state->last_start <= pfn && pfn < state->last_end)
		return state->last_nid;
	int nid = memblock_search_pfn_nid(pfn, &start_pfn, &end_pfn);
	if (nid != -1) {
		state->last_start = start_pfn;
		state->last_end = end_pfn;
		state->last_nid = nid;
	}
	return nid;
}

extern "C" int early_pfn_to_nid(unsigned long pfn)
{
	spin_lock(&early_pfn_lock);
	int nid = __early_pfn_to_nid(pfn, &early_pfnnid_cache);
	if (nid < 0)
		nid = first_online_node;
	spin_unlock(&early_pfn_lock);
	return nid;
}

/* The alignment (in pages) that separates nodes; 0 on one node. */
extern "C" unsigned long node_map_pfn_alignment(void)
{
	unsigned long accl_mask = 0, last_end = 0;
	unsigned long start, end, mask;
	int last_nid = -1;
	int i, nid;

	for_each_mem_pfn_range(i, MAX_NUMNODES, &start, &end, &nid) {
		if (!start || last_nid < 0 || last_nid == nid) {
			last_nid = nid;
			last_end = end;
			continue;
		}
		/* The widest alignment that still puts the previous range's end
		 * in another block than this start. */
		mask = ~((1UL << __ffs(start)) - 1);
		while (mask && last_end <= (start & (mask << 1)))
			mask <<= 1;
		accl_mask |= mask;
	}
	return ~accl_mask + 1;
}

extern "C" void setup_nr_node_ids(void)
{
	unsigned int highest = (unsigned int)find_last_bit(node_possible_map.bits, MAX_NUMNODES);

	nr_node_ids = highest + 1;
}

/* ---------------------------------------------------------------------
 * Movable zone placement
 * --------------------------------------------------------------------- */

static bool memblock_region_hotpluggable(const struct memblock_region *r)
{
	return memblock_is_hotpluggable(r);
}

static unsigned long region_base_pfn(const struct memblock_region *r)
{
	return PFN_UP(r->base);
}

static unsigned long region_end_pfn(const struct memblock_region *r)
{
	return PFN_DOWN(r->base + r->size);
}

static void __init find_zone_movable_pfns_for_nodes(void)
{
	int i, nid;
	unsigned long usable_startpfn;
	unsigned long kernelcore_node, kernelcore_remaining;
	nodemask_t saved_node_state = node_states[N_MEMORY];
	unsigned long totalpages = 0;
	int usable_nodes = 0;
	struct memblock_region *r;

	for_each_node_state(nid, N_MEMORY)
		usable_nodes++;
	{
		unsigned long s, e;

		for_each_mem_pfn_range(i, MAX_NUMNODES, &s, &e, NULL)
			totalpages += e - s;
	}

	/* movable_zone: the first non-empty type from the top (never
	 * ZONE_MOVABLE itself). */
	movable_zone = ZONE_NORMAL;
	for (int zone_index = MAX_NR_ZONES - 1; zone_index >= 0; zone_index--) {
		if (zone_index == ZONE_MOVABLE)
			continue;
		if (arch_zone_highest_possible_pfn[zone_index] >
		    arch_zone_lowest_possible_pfn[zone_index]) {
			movable_zone = zone_index;
			break;
		}
	}

	if (movable_node_enabled) {
		for_each_memblock(memory, r) {
			if (!memblock_region_hotpluggable(r))
				continue;
			nid = r->nid;
			unsigned long usable = region_base_pfn(r);
			zone_movable_pfn[nid] = zone_movable_pfn[nid] ? min(usable, zone_movable_pfn[nid])
								    : usable;
		}
		goto out2;
	}

	if (mirrored_kernelcore) {
		bool mem_below_4gb_not_mirrored = false;

		for_each_memblock(memory, r) {
			if (memblock_is_mirror(r))
				continue;
			nid = r->nid;
			unsigned long usable = region_base_pfn(r);
			if (usable < 0x100000) {
				mem_below_4gb_not_mirrored = true;
				continue;
			}
			zone_movable_pfn[nid] = zone_movable_pfn[nid] ? min(usable, zone_movable_pfn[nid])
								    : usable;
		}
		if (mem_below_4gb_not_mirrored)
			pr_warn("This configuration results in unmirrored kernel memory.");
		goto out2;
	}

	if (required_kernelcore_percent)
		required_kernelcore = (totalpages * 100 * required_kernelcore_percent) / 10000UL;
	if (required_movablecore_percent)
		required_movablecore = (totalpages * 100 * required_movablecore_percent) / 10000UL;

	/* "movablecore" is what is left for the kernel's complement. */
	if (required_movablecore) {
		unsigned long corepages;

		required_movablecore = roundup(required_movablecore, MAX_ORDER_NR_PAGES);
		required_movablecore = min(totalpages, required_movablecore);
		corepages = totalpages - required_movablecore;
		required_kernelcore = max(required_kernelcore, corepages);
	}

	if (!required_kernelcore || required_kernelcore >= totalpages)
		goto out;

	usable_startpfn = arch_zone_lowest_possible_pfn[movable_zone];

restart:
	/* Spread the kernel memory evenly over the nodes. */
	kernelcore_node = required_kernelcore / (unsigned long)usable_nodes;
	for_each_node_state(nid, N_MEMORY) {
		unsigned long start_pfn, end_pfn;

		if (required_kernelcore < kernelcore_node)
			kernelcore_node = required_kernelcore / (unsigned long)usable_nodes;
		kernelcore_remaining = kernelcore_node;

		for_each_mem_pfn_range(i, nid, &start_pfn, &end_pfn, NULL) {
			unsigned long size_pages;

			start_pfn = max(start_pfn, zone_movable_pfn[nid]);
			if (start_pfn >= end_pfn)
				continue;

			/* Memory below the usable start is kernel memory anyway. */
			if (start_pfn < usable_startpfn) {
				unsigned long kernel_pages = min(end_pfn, usable_startpfn) - start_pfn;

				kernelcore_remaining -= min(kernel_pages, kernelcore_remaining);
				required_kernelcore -= min(kernel_pages, required_kernelcore);
				if (end_pfn <= usable_startpfn) {
					zone_movable_pfn[nid] = end_pfn;
					continue;
				}
				start_pfn = usable_startpfn;
			}

			size_pages = end_pfn - start_pfn;
			if (size_pages > kernelcore_remaining)
				size_pages = kernelcore_remaining;
			zone_movable_pfn[nid] = start_pfn + size_pages;

			required_kernelcore -= min(required_kernelcore, size_pages);
			kernelcore_remaining -= size_pages;
			if (!kernelcore_remaining)
				break;
		}
	}

	usable_nodes--;
	if (usable_nodes && required_kernelcore > (unsigned long)usable_nodes)
		goto restart;

out2:
	for (nid = 0; nid < MAX_NUMNODES; nid++)
		zone_movable_pfn[nid] = roundup(zone_movable_pfn[nid], MAX_ORDER_NR_PAGES);

out:
	node_states[N_MEMORY] = saved_node_state;
}

static void adjust_zone_range_for_zone_movable(int nid, unsigned long zone_type,
					       unsigned long node_end_pfn,
					       unsigned long *zone_start_pfn,
					       unsigned long *zone_end_pfn)
{
	if (!zone_movable_pfn[nid])
		return;
	if (zone_type == ZONE_MOVABLE) {
		*zone_start_pfn = zone_movable_pfn[nid];
		*zone_end_pfn = min(node_end_pfn, arch_zone_highest_possible_pfn[movable_zone]);
	} else if (!mirrored_kernelcore && *zone_start_pfn < zone_movable_pfn[nid] &&
		   *zone_end_pfn > zone_movable_pfn[nid]) {
		*zone_end_pfn = zone_movable_pfn[nid];
	} else if (*zone_start_pfn >= zone_movable_pfn[nid]) {
		*zone_start_pfn = *zone_end_pfn;
	}
}

static unsigned long zone_spanned_pages_in_node(int nid, unsigned long zone_type,
						unsigned long node_start_pfn,
						unsigned long node_end_pfn,
						unsigned long *zone_start_pfn,
						unsigned long *zone_end_pfn)
{
	if (!node_start_pfn && !node_end_pfn)
		return 0;
	*zone_start_pfn = arch_zone_lowest_possible_pfn[zone_type];
	*zone_end_pfn = arch_zone_highest_possible_pfn[zone_type];
	adjust_zone_range_for_zone_movable(nid, zone_type, node_end_pfn, zone_start_pfn,
					   zone_end_pfn);
	if (*zone_end_pfn < node_start_pfn || *zone_start_pfn > node_end_pfn)
		return 0;
	*zone_end_pfn = min(*zone_end_pfn, node_end_pfn);
	*zone_start_pfn = max(*zone_start_pfn, node_start_pfn);
	return *zone_end_pfn - *zone_start_pfn;
}

static unsigned long zone_absent_pages_in_node(int nid, unsigned long zone_type,
					       unsigned long node_start_pfn,
					       unsigned long node_end_pfn)
{
	unsigned long zone_low = arch_zone_lowest_possible_pfn[zone_type];
	unsigned long zone_high = arch_zone_highest_possible_pfn[zone_type];
	unsigned long zone_start_pfn, zone_end_pfn;
	unsigned long nr_absent;

	if (!node_start_pfn && !node_end_pfn)
		return 0;
	zone_start_pfn = clamp(node_start_pfn, zone_low, zone_high);
	zone_end_pfn = clamp(node_end_pfn, zone_low, zone_high);
	adjust_zone_range_for_zone_movable(nid, zone_type, node_end_pfn, &zone_start_pfn,
					   &zone_end_pfn);
	nr_absent = __absent_pages_in_range(nid, zone_start_pfn, zone_end_pfn);

	/* With mirrored kernel memory the movable zone and the normal zone
	 * interleave: each misses what belongs to the other. */
	if (mirrored_kernelcore && zone_movable_pfn[nid]) {
		struct memblock_region *r;

		for_each_memblock(memory, r) {
			unsigned long start_pfn = clamp(region_base_pfn(r), zone_start_pfn, zone_end_pfn);
			unsigned long end_pfn = clamp(region_end_pfn(r), zone_start_pfn, zone_end_pfn);

			if (zone_type == ZONE_MOVABLE && memblock_is_mirror(r))
				nr_absent += end_pfn - start_pfn;
			if (zone_type == ZONE_NORMAL && !memblock_is_mirror(r))
				nr_absent += end_pfn - start_pfn;
		}
	}
	return nr_absent;
}

static void calculate_node_totalpages(struct pglist_data *pgdat, unsigned long node_start_pfn,
				      unsigned long node_end_pfn)
{
	unsigned long realtotalpages = 0, totalpages = 0;

	for (int i = 0; i < MAX_NR_ZONES; i++) {
		struct zone *zone = pgdat->node_zones + i;
		unsigned long zone_start_pfn = 0, zone_end_pfn = 0;
		unsigned long size = zone_spanned_pages_in_node(pgdat->node_id, i, node_start_pfn,
								node_end_pfn, &zone_start_pfn,
								&zone_end_pfn);
		unsigned long real_size =
			size - zone_absent_pages_in_node(pgdat->node_id, i, node_start_pfn, node_end_pfn);

		zone->zone_start_pfn = size ? zone_start_pfn : 0;
		zone->spanned_pages = size;
		zone->present_pages = real_size;
		totalpages += size;
		realtotalpages += real_size;
	}
	pgdat->node_spanned_pages = totalpages;
	pgdat->node_present_pages = realtotalpages;
	pr_debug("On node %d totalpages: %lu\n", pgdat->node_id, realtotalpages);
}

/* ---------------------------------------------------------------------
 * Node, zone and descriptor initialisation
 * --------------------------------------------------------------------- */

extern "C" void lruvec_init(struct lruvec *lruvec)
{
	memset(lruvec, 0, sizeof(*lruvec));
	for (int lru = 0; lru < NR_LRU_LISTS; lru++)
		INIT_LIST_HEAD(&lruvec->lists[lru]);
}

extern "C" void pgdat_init_internals(struct pglist_data *pgdat)
{
	spin_lock_init(&pgdat->node_size_lock);
	init_waitqueue_head(&pgdat->kswapd_wait);
	init_waitqueue_head(&pgdat->pfmemalloc_wait);
	init_waitqueue_head(&pgdat->kcompactd_wait);
	spin_lock_init(&pgdat->lru_lock);
	lruvec_init(&pgdat->lruvec);
	pgdat->lruvec.pgdat = pgdat;
}

extern "C" void zone_init_internals(struct zone *zone, enum zone_type idx, int nid,
				    unsigned long remaining_pages)
{
	zone->managed_pages = remaining_pages;
	zone->node = nid;
	zone->name = zone_names[idx];
	zone->zone_pgdat = NODE_DATA(nid);
	spin_lock_init(&zone->lock);
	zone->span_seqlock.sequence = 0;
	zone->pageset = &boot_pageset;
	if (zone->present_pages)
		pr_debug("  %s zone: %lu pages, LIFO batch:%u\n", zone->name, zone->present_pages,
			 zone_batchsize(zone));
}

extern "C" void init_currently_empty_zone(struct zone *zone, unsigned long zone_start_pfn,
					  unsigned long size)
{
	struct pglist_data *pgdat = zone->zone_pgdat;
	int nr_zones = zone_idx(zone) + 1;

	if (nr_zones > pgdat->nr_zones)
		pgdat->nr_zones = nr_zones;
	zone->zone_start_pfn = zone_start_pfn;
	if (mminit_loglevel > 2)
		pr_debug("mminit::memmap_init Initialising map node %d zone %lu pfns %lu -> %lu\n",
			 pgdat->node_id, (unsigned long)zone_idx(zone), zone_start_pfn,
			 zone_start_pfn + size);
	for (unsigned int order = 0; order < MAX_ORDER; order++) {
		for (int t = 0; t < MIGRATE_TYPES; t++)
			INIT_LIST_HEAD(&zone->free_area[order].free_list[t]);
		zone->free_area[order].nr_free = 0;
	}
	zone->initialized = 1;
}

extern "C" void __init_single_page(struct page *page, unsigned long pfn, unsigned long zone, int nid)
{
	memset(page, 0, sizeof(*page));
	set_page_links(page, (enum zone_type)zone, (unsigned long)nid, pfn);
	init_page_count(page);
	page_mapcount_reset(page);
	page_cpupid_reset_last(page);
	INIT_LIST_HEAD(&page->lru);
}

/* In ZONE_MOVABLE with mirrored kernel memory, mirrored ranges belong to
 * ZONE_NORMAL and were initialised there: skip to the first pfn after the
 * range (the loop's increment then lands exactly on it). */
static bool overlap_memmap_init(unsigned long zone, unsigned long *pfn)
{
	struct memblock_region *r;

	if (!mirrored_kernelcore || zone != ZONE_MOVABLE)
		return false;
	for_each_memblock(memory, r) {
		if (*pfn < region_end_pfn(r))
			break;
	}
	if (r < memblock.memory.regions + memblock.memory.cnt && *pfn >= region_base_pfn(r) &&
	    memblock_is_mirror(r)) {
		*pfn = region_end_pfn(r) - 1;
		return true;
	}
	return false;
}

extern "C" void memmap_init_zone(unsigned long size, int nid, unsigned long zone,
				 unsigned long start_pfn, int context, void *altmap)
{
	unsigned long end_pfn = start_pfn + size;

	(void)altmap;
	if (highest_memmap_pfn < end_pfn - 1)
		highest_memmap_pfn = end_pfn - 1;

	for (unsigned long pfn = start_pfn; pfn < end_pfn; pfn++) {
		if (context == MEMMAP_EARLY) {
			if (!pfn_valid(pfn))
				continue;
			int pfn_nid = __early_pfn_to_nid(pfn, &early_pfnnid_cache);
			if (pfn_nid >= 0 && pfn_nid != nid)
				continue;
			if (overlap_memmap_init(zone, &pfn))
				continue;
		}
		struct page *page = pfn_to_page(pfn);
		__init_single_page(page, pfn, zone, nid);
		if (context == MEMMAP_HOTPLUG)
			SetPageReserved(page);
		/* Every pageblock starts movable: boot memory is handed over
		 * as movable, and unmovable requests steal what they need. */
		if (!(pfn & (pageblock_nr_pages - 1)))
			set_pageblock_migratetype(page, MIGRATE_MOVABLE);
	}
}

/* Pages of the descriptors of a zone: for the span, or for the present
 * pages when the zone has large holes. */
static unsigned long calc_memmap_size(unsigned long spanned_pages, unsigned long present_pages)
{
	unsigned long pages = spanned_pages;

	if (spanned_pages > present_pages + (present_pages >> 4))
		pages = present_pages;
	return PAGE_ALIGN(pages * sizeof(struct page)) >> PAGE_SHIFT;
}

static void free_area_init_core(struct pglist_data *pgdat)
{
	int nid = pgdat->node_id;

	pgdat_init_internals(pgdat);
	pgdat->per_cpu_nodestats = &boot_nodestats;

	for (int j = 0; j < MAX_NR_ZONES; j++) {
		struct zone *zone = pgdat->node_zones + j;
		unsigned long size = zone->spanned_pages;
		unsigned long freesize = zone->present_pages;
		unsigned long memmap_pages = calc_memmap_size(size, freesize);

		if (freesize >= memmap_pages) {
			freesize -= memmap_pages;
			if (memmap_pages)
				pr_debug("  %s zone: %lu pages used for memmap\n", zone_names[j],
					 memmap_pages);
		} else {
			pr_warn("  %s zone: %lu pages exceeds freesize %lu\n", zone_names[j],
				memmap_pages, freesize);
		}
		if (j == 0 && freesize > dma_reserve) {
			freesize -= dma_reserve;
			pr_debug("  %s zone: %lu pages reserved\n", zone_names[0], dma_reserve);
		}
		nr_kernel_pages += freesize;
		nr_all_pages += freesize;

		zone_init_internals(zone, (enum zone_type)j, nid, freesize);
		if (!size)
			continue;
		set_pageblock_order();
		init_currently_empty_zone(zone, zone->zone_start_pfn, size);
		memmap_init_zone(size, nid, (unsigned long)j, zone->zone_start_pfn, MEMMAP_EARLY, NULL);
	}
}

extern "C" void free_area_init_node(int nid, unsigned long *zones_size,
				    unsigned long node_start_pfn, unsigned long *zholes_size)
{
	pg_data_t *pgdat = NODE_DATA(nid);
	unsigned long start_pfn = 0, end_pfn = 0;

	/* Sizes come from the boot memory ranges, not from the arrays. */
	(void)zones_size;
	(void)zholes_size;
	WARN_ON(pgdat->nr_zones || pgdat->kswapd_classzone_idx);
	pgdat->node_id = nid;
	pgdat->node_start_pfn = node_start_pfn;
	pgdat->per_cpu_nodestats = NULL;
	get_pfn_range_for_nid((unsigned int)nid, &start_pfn, &end_pfn);
	pr_info("Initmem setup node %d [mem %#018Lx-%#018Lx]\n", nid,
		(unsigned long long)start_pfn << PAGE_SHIFT,
		end_pfn ? ((unsigned long long)end_pfn << PAGE_SHIFT) - 1 : 0ULL);
	calculate_node_totalpages(pgdat, start_pfn, end_pfn);
	/* The sparse memory map already holds the node's descriptors. */
	free_area_init_core(pgdat);
}

static void check_for_memory(pg_data_t *pgdat, int nid)
{
	for (int zone_type = 0; zone_type <= ZONE_NORMAL; zone_type++) {
		if (populated_zone(&pgdat->node_zones[zone_type])) {
			node_set_state(nid, N_NORMAL_MEMORY);
			break;
		}
	}
}

extern "C" unsigned long zero_pfn_range(unsigned long spfn, unsigned long epfn)
{
	unsigned long pgcnt = 0;

	for (unsigned long pfn = spfn; pfn < epfn; pfn++) {
		unsigned long block = pfn & ~(pageblock_nr_pages - 1);

		if (!pfn_valid(block)) {
			pfn = block + pageblock_nr_pages - 1;
			continue;
		}
		memset(pfn_to_page(pfn), 0, sizeof(struct page));
		pgcnt++;
	}
	return pgcnt;
}

/* Descriptors of holes that no zone initialises are zeroed, so that a
 * walker over the memory map finds no garbage there. */
extern "C" void zero_resv_unavail(void)
{
	phys_addr_t start, end;
	unsigned long long pgcnt = 0;
	phys_addr_t next = 0;
	u64 i;

	for_each_mem_range(i, &memblock.memory, NULL, NUMA_NO_NODE, MEMBLOCK_NONE, &start, &end,
			   NULL) {
		if (next < start)
			pgcnt += zero_pfn_range(PFN_DOWN(next), PFN_UP(start));
		next = end;
	}
	pgcnt += zero_pfn_range(PFN_DOWN(next), roundup(max_pfn, PAGES_PER_SECTION));
	if (pgcnt)
		pr_info("Zeroed struct page in unavailable ranges: %lld pages", (long long)pgcnt);
}

extern "C" void reserve_bootmem_region(phys_addr_t start, phys_addr_t end)
{
	unsigned long start_pfn = PFN_DOWN(start);
	unsigned long end_pfn = PFN_UP(end);

	for (; start_pfn < end_pfn; start_pfn++) {
		if (pfn_valid(start_pfn)) {
			struct page *page = pfn_to_page(start_pfn);

			INIT_LIST_HEAD(&page->lru);
			SetPageReserved(page);
		}
	}
}

extern "C" void __init free_area_init_nodes(unsigned long *max_zone_pfn)
{
	unsigned long start_pfn, end_pfn;
	int i, nid;

	memset(arch_zone_lowest_possible_pfn, 0, sizeof(arch_zone_lowest_possible_pfn));
	memset(arch_zone_highest_possible_pfn, 0, sizeof(arch_zone_highest_possible_pfn));

	start_pfn = find_min_pfn_with_active_regions();
	for (i = 0; i < MAX_NR_ZONES; i++) {
		if (i == ZONE_MOVABLE)
			continue;
		end_pfn = max(max_zone_pfn[i], start_pfn);
		arch_zone_lowest_possible_pfn[i] = start_pfn;
		arch_zone_highest_possible_pfn[i] = end_pfn;
		start_pfn = end_pfn;
	}

	memset(zone_movable_pfn, 0, sizeof(zone_movable_pfn));
	find_zone_movable_pfns_for_nodes();

	pr_info("Zone ranges:\n");
	for (i = 0; i < MAX_NR_ZONES; i++) {
		if (i == ZONE_MOVABLE)
			continue;
		pr_info("  %-8s ", zone_names[i]);
		if (arch_zone_lowest_possible_pfn[i] == arch_zone_highest_possible_pfn[i])
			pr_cont("empty\n");
		else
			pr_cont("[mem %#018Lx-%#018Lx]\n",
				(unsigned long long)arch_zone_lowest_possible_pfn[i] << PAGE_SHIFT,
				((unsigned long long)arch_zone_highest_possible_pfn[i] << PAGE_SHIFT) - 1);
	}

	pr_info("Movable zone start for each node\n");
	for (i = 0; i < MAX_NUMNODES; i++) {
		if (zone_movable_pfn[i])
			pr_info("  Node %d: %#018Lx\n", i,
				(unsigned long long)zone_movable_pfn[i] << PAGE_SHIFT);
	}

	pr_info("Early memory node ranges\n");
	for_each_mem_pfn_range(i, MAX_NUMNODES, &start_pfn, &end_pfn, &nid)
		pr_info("  node %3d: [mem %#018Lx-%#018Lx]\n", nid,
			(unsigned long long)start_pfn << PAGE_SHIFT,
			((unsigned long long)end_pfn << PAGE_SHIFT) - 1);

	mminit_verify_pageflags_layout();
	setup_nr_node_ids();
	zero_resv_unavail();
	for_each_online_node(nid) {
		pg_data_t *pgdat = NODE_DATA(nid);

		free_area_init_node(nid, NULL, find_min_pfn_for_node(nid), NULL);
		if (pgdat->node_present_pages)
			node_set_state(nid, N_MEMORY);
		check_for_memory(pgdat, nid);
	}
}

/* One node starting at the pfn of the direct map's base. */
extern "C" void __init free_area_init(unsigned long *zones_size)
{
	free_area_init_node(0, zones_size, __pa(PAGE_OFFSET) >> PAGE_SHIFT, NULL);
}

extern "C" void set_dma_reserve(unsigned long new_dma_reserve)
{
	dma_reserve = new_dma_reserve;
}

/* ---------------------------------------------------------------------
 * Contiguity and late start-up
 * --------------------------------------------------------------------- */

extern "C" struct page *__pageblock_pfn_to_page(unsigned long start_pfn, unsigned long end_pfn,
					       struct zone *zone)
{
	end_pfn--;
	if (!pfn_valid(start_pfn) || !pfn_valid(end_pfn))
		return NULL;
	if (!online_section(__pfn_to_section(start_pfn)))
		return NULL;
	struct page *start_page = pfn_to_page(start_pfn);
	if (page_zone(start_page) != zone)
		return NULL;
	struct page *end_page = pfn_to_page(end_pfn);
	if (page_zone_id(start_page) != page_zone_id(end_page))
		return NULL;
	return start_page;
}

extern "C" void set_zone_contiguous(struct zone *zone)
{
	unsigned long block_start_pfn = zone->zone_start_pfn;
	unsigned long block_end_pfn = ALIGN(block_start_pfn + 1, pageblock_nr_pages);

	for (; block_start_pfn < zone_end_pfn(zone);
	     block_start_pfn = block_end_pfn, block_end_pfn += pageblock_nr_pages) {
		block_end_pfn = min(block_end_pfn, zone_end_pfn(zone));
		if (!__pageblock_pfn_to_page(block_start_pfn, block_end_pfn, zone))
			return;
	}
	zone->contiguous = true;
}

extern "C" void clear_zone_contiguous(struct zone *zone)
{
	zone->contiguous = false;
}

/* After all boot memory went to the buddy allocator.  Discarding the
 * boot memory arrays is the boot-memory manager's (memblock_discard). */
extern "C" void __init page_alloc_init_late(void)
{
	struct zone *zone;

	for_each_populated_zone(zone)
		set_zone_contiguous(zone);
}

extern "C" void reset_node_managed_pages(pg_data_t *pgdat)
{
	for (int i = 0; i < MAX_NR_ZONES; i++)
		pgdat->node_zones[i].managed_pages = 0;
}

/* Before boot memory is released the managed counts restart from 0; the
 * release rebuilds them. */
extern "C" void __init reset_all_zones_managed_pages(void)
{
	struct pglist_data *pgdat;

	if (reset_managed_pages_done)
		return;
	for_each_online_pgdat(pgdat)
		reset_node_managed_pages(pgdat);
	reset_managed_pages_done = 1;
}

/* ---------------------------------------------------------------------
 * Memory-model checks
 * --------------------------------------------------------------------- */

extern "C" void mminit_verify_zonelist(void)
{
	static const char *const zonelist_name[MAX_ZONELISTS] = { "general", "thisnode" };
	int nid;

	if (mminit_loglevel < 1)
		return;
	for_each_online_node(nid) {
		pg_data_t *pgdat = NODE_DATA(nid);

		for (int listid = 0; listid < MAX_ZONELISTS; listid++) {
			struct zonelist *zonelist = &pgdat->node_zonelists[listid];

			for (int i = 0; i < MAX_NR_ZONES; i++) {
				struct zone *zone = pgdat->node_zones + i, *z;
				struct zoneref *zr;

				if (!populated_zone(zone))
					continue;
				printk(KERN_DEBUG "mminit::zonelist %s %d:%s = ", zonelist_name[listid],
				       nid, zone->name);
				for_each_zone_zonelist(z, zr, zonelist, (enum zone_type)i)
					pr_cont("%d:%s ", z->node, z->name);
				pr_cont("\n");
			}
		}
	}
}

extern "C" void mminit_verify_pageflags_layout(void)
{
	if (mminit_loglevel <= 2)
		return;
	printk(KERN_DEBUG "mminit::pageflags_layout_widths Section %d Node %d Zone %d Lastcpupid %d Flags %d\n",
	       SECTIONS_WIDTH, NODES_WIDTH, ZONES_WIDTH, LAST_CPUPID_WIDTH, (int)__NR_PAGEFLAGS);
	printk(KERN_DEBUG "mminit::pageflags_layout_shifts Section %d Node %d Zone %d Lastcpupid %d\n",
	       (int)SECTIONS_SHIFT, NODES_SHIFT, ZONES_WIDTH, LAST_CPUPID_WIDTH);
	printk(KERN_DEBUG "mminit::pageflags_layout_pgshifts Section %lu Node %lu Zone %lu Lastcpupid %lu\n",
	       0UL, (unsigned long)NODES_PGSHIFT, (unsigned long)ZONES_PGSHIFT,
	       (unsigned long)LAST_CPUPID_PGSHIFT);
	printk(KERN_DEBUG "mminit::pageflags_layout_nodezoneid Node/Zone ID: %lu -> %lu\n",
	       (unsigned long)(NODES_PGSHIFT + NODES_WIDTH), (unsigned long)ZONEID_PGSHIFT);
	printk(KERN_DEBUG "mminit::pageflags_layout_usage location: %d -> %d layout %d -> %d unused %d -> %d page-flags\n",
	       64, LAST_CPUPID_PGSHIFT, LAST_CPUPID_PGSHIFT, (int)__NR_PAGEFLAGS,
	       (int)__NR_PAGEFLAGS, 0);
}

static int __init set_mminit_loglevel(char *str)
{
	if (str)
		(void)kstrtoint(str, 0, &mminit_loglevel);
	return 0;
}
early_param("mminit_loglevel", set_mminit_loglevel);

/* ---------------------------------------------------------------------
 * Boot parameters
 * --------------------------------------------------------------------- */

static int __init cmdline_parse_core(char *p, unsigned long *core, unsigned long *percent)
{
	unsigned long long coremem;
	char *endptr;

	if (!p)
		return -EINVAL;
	/* A percentage of all memory, or a size. */
	coremem = simple_strtoull(p, &endptr, 0);
	if (*endptr == '%') {
		WARN_ON(coremem > 100);
		*percent = (unsigned long)coremem;
	} else {
		coremem = memparse(p, &p);
		*core = (unsigned long)(coremem >> PAGE_SHIFT);
		*percent = 0UL;
	}
	return 0;
}

static int __init cmdline_parse_kernelcore(char *p)
{
	if (p && !strcmp(p, "mirror")) {
		mirrored_kernelcore = true;
		return 0;
	}
	return cmdline_parse_core(p, &required_kernelcore, &required_kernelcore_percent);
}
early_param("kernelcore", cmdline_parse_kernelcore);

static int __init cmdline_parse_movablecore(char *p)
{
	return cmdline_parse_core(p, &required_movablecore, &required_movablecore_percent);
}
early_param("movablecore", cmdline_parse_movablecore);

/* Only the order by node exists; the value is checked for
 * compatibility. */
extern "C" int __parse_numa_zonelist_order(char *s)
{
	if (!(*s == 'd' || *s == 'D' || *s == 'n' || *s == 'N')) {
		pr_warn("Ignoring unsupported numa_zonelist_order value:  %s\n", s);
		return -EINVAL;
	}
	return 0;
}

static int __init setup_numa_zonelist_order(char *s)
{
	if (!s)
		return 0;
	return __parse_numa_zonelist_order(s);
}
early_param("numa_zonelist_order", setup_numa_zonelist_order);

static int __init set_hashdist(char *str)
{
	if (!str)
		return 0;
	hashdist = (int)simple_strtoul(str, &str, 0);
	return 1;
}
__setup("hashdist=", set_hashdist);

/* ---------------------------------------------------------------------
 * Hand-over of boot memory
 *
 * Temporary: weak, until the boot-memory manager provides the hand-over
 * itself; its definitions then replace these at link time.
 * --------------------------------------------------------------------- */

extern "C" __weak void __free_pages_bootmem(struct page *page, unsigned long pfn,
					     unsigned int order)
{
	unsigned int nr_pages = 1U << order;

	(void)pfn;
	for (unsigned int i = 0; i < nr_pages; i++) {
		struct page *p = page + i;

		if (i + 1 < nr_pages)
			prefetchw(p + 1);
		__ClearPageReserved(p);
		set_page_count(p, 0);
	}
	page_zone(page)->managed_pages += nr_pages;
	set_page_count(page, 1);
	__free_pages(page, order);
}

/* Releases [start, end) in the largest naturally aligned blocks. */
static unsigned long __init free_pages_range(unsigned long start, unsigned long end)
{
	unsigned long released = 0;

	while (start < end) {
		int order = start ? min(MAX_ORDER - 1, (int)__ffs(start)) : MAX_ORDER - 1;

		while (start + (1UL << order) > end)
			order--;
		__free_pages_bootmem(pfn_to_page(start), start, (unsigned int)order);
		start += 1UL << order;
		released += 1UL << order;
	}
	return released;
}

extern "C" __weak unsigned long __init free_all_bootmem(void)
{
	phys_addr_t start, end;
	unsigned long count = 0;
	u64 i;

	reset_all_zones_managed_pages();
	memblock_clear_hotplug(0, -1);
	for_each_reserved_mem_region(i, &start, &end)
		reserve_bootmem_region(start, end);
	for_each_free_mem_range(i, NUMA_NO_NODE, MEMBLOCK_NONE, &start, &end, NULL) {
		unsigned long start_pfn = PFN_UP(start);
		unsigned long end_pfn = min_t(unsigned long, PFN_DOWN(end), max_low_pfn);

		if (start_pfn < end_pfn)
			count += free_pages_range(start_pfn, end_pfn);
	}
	totalram_pages += count;
	return count;
}
