/* Declarations private to the memory-management sources. */
#ifndef _MM_INTERNAL_H
#define _MM_INTERNAL_H

#include <tarel/gfp.h>
#include <tarel/list.h>
#include <tarel/mm.h>
#include <tarel/mmzone.h>
#include <tarel/percpu-defs.h>

/*
 * Allocation flags of one request, computed by the allocator (never by
 * callers).  The low two bits select the watermark to test.
 */
#define ALLOCF_WMARK_MIN WMARK_MIN
#define ALLOCF_WMARK_LOW WMARK_LOW
#define ALLOCF_WMARK_HIGH WMARK_HIGH
#define ALLOCF_WMARK_MASK 0x03u
#define ALLOCF_NO_WMARK 0x04u    /* take from the zone whatever its watermark */
#define ALLOCF_OOM_VICTIM 0x08u  /* may go halfway below min, uses highatomic */
#define ALLOCF_HARD 0x10u        /* may go a quarter below min, uses highatomic */
#define ALLOCF_HIGH 0x20u        /* may go halfway below min (= __GFP_HIGH) */
#define ALLOCF_CPUSET 0x40u      /* honour the task's cpuset */
static_assert(ALLOCF_HIGH == __GFP_HIGH, "copied from the mask unchanged");

/* One request as it travels through the allocator. */
struct alloc_context {
	struct zonelist *zonelist;
	nodemask_t *nodemask;
	/* First usable entry of the list: the preferred zone for the NUMA
	 * statistics, and its index is the class zone of lowmem_reserve. */
	struct zoneref *preferred_zoneref;
	int migratetype;
	enum zone_type high_zoneidx;
	bool spread_dirty_pages;
};

static inline int ac_classzone_idx(const struct alloc_context *ac)
{
	return zonelist_zone_idx(ac->preferred_zoneref);
}

/* The buddy of the block at pfn of this order. */
static inline unsigned long __find_buddy_pfn(unsigned long page_pfn, unsigned int order)
{
	return page_pfn ^ (1UL << order);
}

/* The order of a free buddy block, read without the zone lock: a racy
 * hint that callers re-check under the lock. */
static inline unsigned int page_order(struct page *page)
{
	return (unsigned int)page_private(page);
}

/* The migrate type a page was accounted to on its way through the
 * per-CPU lists. */
static inline int get_pcppage_migratetype(struct page *page)
{
	return (int)page->index;
}

static inline void set_pcppage_migratetype(struct page *page, int migratetype)
{
	page->index = (pgoff_t)migratetype;
}

static inline int get_pageblock_migratetype(struct page *page);

/* Per-CPU sets of every zone and node statistics of every node until the
 * per-CPU allocator gives them their own. */
DECLARE_PER_CPU(struct per_cpu_pageset, boot_pageset);
DECLARE_PER_CPU(struct per_cpu_nodestat, boot_nodestats);

extern "C" {
extern int min_free_kbytes;
extern int user_min_free_kbytes;
extern unsigned int node_reclaim_mode;

bool __zone_watermark_ok(struct zone *z, unsigned int order, unsigned long mark, int classzone_idx,
			 unsigned int alloc_flags, long free_pages);
bool zone_watermark_ok(struct zone *z, unsigned int order, unsigned long mark, int classzone_idx,
		       unsigned int alloc_flags);
bool zone_watermark_ok_safe(struct zone *z, unsigned int order, unsigned long mark,
			    int classzone_idx);
struct page *get_page_from_freelist(gfp_t gfp_mask, unsigned int order, int alloc_flags,
				    const struct alloc_context *ac);
struct page *rmqueue(struct zone *preferred_zone, struct zone *zone, unsigned int order,
		     gfp_t gfp_flags, unsigned int alloc_flags, int migratetype);
int find_suitable_fallback(struct free_area *area, unsigned int order, int migratetype,
			   bool only_stealable, bool *can_steal);
void steal_suitable_fallback(struct zone *zone, struct page *page, int start_type,
			     bool whole_block);
int move_freepages_block(struct zone *zone, struct page *page, int migratetype,
			 int *num_movable);
void reserve_highatomic_pageblock(struct page *page, struct zone *zone, unsigned int order);
bool unreserve_highatomic_pageblock(const struct alloc_context *ac, bool force);
void set_pageblock_migratetype(struct page *page, int migratetype);
void post_alloc_hook(struct page *page, unsigned int order, gfp_t gfp_flags);
void __free_one_page(struct page *page, unsigned long pfn, struct zone *zone, unsigned int order,
		     int migratetype);
void free_one_page(struct zone *zone, struct page *page, unsigned long pfn, unsigned int order,
		   int migratetype);
void free_pcppages_bulk(struct zone *zone, struct list_head *list, bool zone_retry);
void __free_pages_ok(struct page *page, unsigned int order);
void isolate_pcp_pages(int count, struct per_cpu_pages *src, struct list_head *dst);
void bad_page(struct page *page, const char *reason, unsigned long bad_flags);
void zone_statistics(struct zone *preferred_zone, struct zone *z);
int zone_batchsize(struct zone *zone);
void pageset_init(struct per_cpu_pageset *p);
void pageset_set_high_and_batch(struct zone *zone, struct per_cpu_pageset *p);
void zone_init_internals(struct zone *zone, enum zone_type idx, int nid,
			 unsigned long remaining_pages);
void init_currently_empty_zone(struct zone *zone, unsigned long zone_start_pfn,
			       unsigned long size);
void pgdat_init_internals(struct pglist_data *pgdat);
void lruvec_init(struct lruvec *lruvec);
void __init_single_page(struct page *page, unsigned long pfn, unsigned long zone, int nid);
bool is_free_buddy_page(struct page *page);
bool set_hwpoison_free_buddy_page(struct page *page);
unsigned long nr_free_zone_pages(int offset);
void build_all_zonelists(pg_data_t *pgdat);
void build_zonelists(pg_data_t *pgdat);
int find_next_best_node(int node, nodemask_t *used_node_mask);
int __node_distance(int from, int to);
}



static inline int get_pageblock_migratetype(struct page *page)
{
	return (int)get_pfnblock_flags_mask(page, page_to_pfn(page), PB_migrate_end,
					    MIGRATETYPE_MASK);
}

static inline int get_pfnblock_migratetype(struct page *page, unsigned long pfn)
{
	return (int)get_pfnblock_flags_mask(page, pfn, PB_migrate_end, MIGRATETYPE_MASK);
}

#endif
