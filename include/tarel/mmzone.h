/* Zones, nodes, buddy free areas, per-CPU page lists, migrate types and
 * the memory sections that hold the memory map.
 *
 * Every page frame belongs to one zone of one node.  A zone keeps its free
 * pages in blocks of 2^order naturally aligned pages (orders 0 to 10), one
 * free list per order and migrate type, plus a short list of single pages
 * per CPU.  Pageblocks of 512 pages carry a migrate type so that pages of
 * one kind gather together. */
#ifndef _TAREL_MMZONE_H
#define _TAREL_MMZONE_H

#include <asm/page_64_types.h>
#include <tarel/atomic.h>
#include <tarel/gfp.h>
#include <tarel/list.h>
#include <tarel/mm_types.h>
#include <tarel/nodemask.h>
#include <tarel/percpu-defs.h>
#include <tarel/spinlock_types.h>
#include <tarel/types.h>
#include <tarel/wait.h>

/* Orders 0 to 10: the largest buddy block is 1024 pages (4 MiB). */
#define MAX_ORDER 11
#define BUDDY_ORDERS MAX_ORDER
#define MAX_ORDER_NR_PAGES (1UL << (MAX_ORDER - 1))

/* A pageblock is 512 pages (2 MiB); the migrate type is kept per pageblock. */
#define pageblock_order 9
#define pageblock_nr_pages (1UL << pageblock_order)

/* Orders above this are costly to satisfy. */
#define PAGE_ALLOC_COSTLY_ORDER 3
#define COSTLY_ORDER PAGE_ALLOC_COSTLY_ORDER

enum zone_type : int {
	ZONE_DMA,
	ZONE_DMA32,
	ZONE_NORMAL,
	ZONE_MOVABLE,
	ZONE_DEVICE,
	__MAX_NR_ZONES
};
#define MAX_NR_ZONES 5
static_assert(__MAX_NR_ZONES == MAX_NR_ZONES);

enum migratetype {
	MIGRATE_UNMOVABLE,
	MIGRATE_MOVABLE,
	MIGRATE_RECLAIMABLE,
	MIGRATE_PCPTYPES, /* the number of types kept on per-CPU lists */
	MIGRATE_HIGHATOMIC = MIGRATE_PCPTYPES,
	MIGRATE_ISOLATE, /* never allocated from */
	MIGRATE_TYPES
};
static_assert(MIGRATE_TYPES == 5 && MIGRATE_PCPTYPES == 3);

static inline bool is_migrate_isolate(int migratetype)
{
	return migratetype == MIGRATE_ISOLATE;
}

static inline bool is_migrate_highatomic(int migratetype)
{
	return migratetype == MIGRATE_HIGHATOMIC;
}

extern "C" {
extern const char *const zone_names[MAX_NR_ZONES];
extern const char *const migratetype_names[MIGRATE_TYPES];
/* Non-zero when memory is too small for grouping pages by mobility. */
extern int page_group_by_mobility_disabled;
}

/* Zone counters (per zone, per CPU delta, global). */
enum zone_stat_item {
	NR_FREE_PAGES,
	NR_ZONE_INACTIVE_ANON,
	NR_ZONE_ACTIVE_ANON,
	NR_ZONE_INACTIVE_FILE,
	NR_ZONE_ACTIVE_FILE,
	NR_ZONE_UNEVICTABLE,
	NR_ZONE_WRITE_PENDING,
	NR_MLOCK,
	NR_PAGETABLE,
	NR_KERNEL_STACK_KB,
	NR_BOUNCE,
	NR_ZSPAGES,
	NR_FREE_CMA_PAGES,
	NR_VM_ZONE_STAT_ITEMS
};
static_assert(NR_VM_ZONE_STAT_ITEMS == 13);

/* NUMA allocation events, kept per zone. */
enum numa_stat_item {
	NUMA_HIT,
	NUMA_MISS,
	NUMA_FOREIGN,
	NUMA_INTERLEAVE_HIT,
	NUMA_LOCAL,
	NUMA_OTHER,
	NR_VM_NUMA_STAT_ITEMS
};

/* Node counters. */
enum node_stat_item {
	NR_INACTIVE_ANON,
	NR_ACTIVE_ANON,
	NR_INACTIVE_FILE,
	NR_ACTIVE_FILE,
	NR_UNEVICTABLE,
	NR_SLAB_RECLAIMABLE,
	NR_SLAB_UNRECLAIMABLE,
	NR_ISOLATED_ANON,
	NR_ISOLATED_FILE,
	WORKINGSET_REFAULT,
	WORKINGSET_ACTIVATE,
	WORKINGSET_NODERECLAIM,
	NR_ANON_MAPPED,
	NR_FILE_MAPPED,
	NR_FILE_PAGES,
	NR_FILE_DIRTY,
	NR_WRITEBACK,
	NR_WRITEBACK_TEMP,
	NR_SHMEM,
	NR_SHMEM_THPS,
	NR_SHMEM_PMDMAPPED,
	NR_ANON_THPS,
	NR_UNSTABLE_NFS,
	NR_VMSCAN_WRITE,
	NR_VMSCAN_IMMEDIATE,
	NR_DIRTIED,
	NR_WRITTEN,
	NR_INDIRECTLY_RECLAIMABLE_BYTES, /* counted in bytes */
	NR_VM_NODE_STAT_ITEMS
};
static_assert(NR_VM_NODE_STAT_ITEMS == 28);

/* LRU lists of a node. */
enum lru_list {
	LRU_INACTIVE_ANON,
	LRU_ACTIVE_ANON,
	LRU_INACTIVE_FILE,
	LRU_ACTIVE_FILE,
	LRU_UNEVICTABLE,
	NR_LRU_LISTS
};

struct pglist_data;

struct zone_reclaim_stat {
	unsigned long recent_rotated[2];
	unsigned long recent_scanned[2];
};

struct lruvec {
	struct list_head lists[NR_LRU_LISTS];
	struct zone_reclaim_stat reclaim_stat;
	atomic_long_t inactive_age;
	unsigned long refaults;
	struct pglist_data *pgdat;
};

/* Free blocks of one order in one zone. */
struct free_area {
	struct list_head free_list[MIGRATE_TYPES];
	unsigned long nr_free; /* blocks of this order over all types */
};

/* One CPU's order-0 pages of one zone. */
struct per_cpu_pages {
	int count; /* pages on the three lists together */
	int high;  /* after a free reaches it, batch pages go back */
	int batch; /* pages moved to or from the buddy lists at once */
	struct list_head lists[MIGRATE_PCPTYPES];
};

/* The per-CPU part of a zone. */
struct per_cpu_pageset {
	struct per_cpu_pages pcp;
	s8 expire; /* folding passes until a remote list is drained */
	u16 vm_numa_stat_diff[NR_VM_NUMA_STAT_ITEMS];
	s8 stat_threshold;
	s8 vm_stat_diff[NR_VM_ZONE_STAT_ITEMS];
};

struct per_cpu_nodestat {
	s8 stat_threshold;
	s8 vm_node_stat_diff[NR_VM_NODE_STAT_ITEMS];
};

enum zone_watermarks {
	WMARK_MIN,
	WMARK_LOW,
	WMARK_HIGH,
	NR_WMARK
};

#define min_wmark_pages(z) ((z)->watermark[WMARK_MIN])
#define low_wmark_pages(z) ((z)->watermark[WMARK_LOW])
#define high_wmark_pages(z) ((z)->watermark[WMARK_HIGH])

/* A sequence count for writers that exclude each other by other means
 * (start-up, a lock); readers retry while it is odd or has moved. */
struct zone_seqcount {
	unsigned int sequence;
};

struct zone {
	/* Read-mostly fields. */
	unsigned long watermark[NR_WMARK];
	unsigned long nr_reserved_highatomic;
	/* Pages kept back from requests whose highest usable zone is the
	 * index given. */
	long lowmem_reserve[MAX_NR_ZONES];
	int node;
	struct pglist_data *zone_pgdat;
	struct per_cpu_pageset *pageset; /* per-CPU pointer */
	unsigned long zone_start_pfn;
	unsigned long managed_pages; /* pages under the buddy allocator */
	unsigned long spanned_pages; /* pfn span including holes */
	unsigned long present_pages; /* span minus holes */
	const char *name;
	unsigned long nr_isolate_pageblock;
	struct zone_seqcount span_seqlock;
	int initialized;

	/* Written by every allocation and free. */
	alignas(64) struct free_area free_area[MAX_ORDER];
	unsigned long flags;
	/* Protects free_area, nr_reserved_highatomic and pageblock moves. */
	spinlock_t lock;

	/* Compaction and counters. */
	alignas(64) unsigned long percpu_drift_mark;
	unsigned long compact_cached_free_pfn;
	unsigned long compact_cached_migrate_pfn[2];
	unsigned int compact_considered;
	unsigned int compact_defer_shift;
	int compact_order_failed;
	bool compact_blockskip_flush;
	bool contiguous; /* no holes at pageblock granularity */

	alignas(64) atomic_long_t vm_stat[NR_VM_ZONE_STAT_ITEMS];
	atomic_long_t vm_numa_stat[NR_VM_NUMA_STAT_ITEMS];
};

/* A zone list entry; zone_idx is cached so that walks need not touch the
 * zone. */
struct zoneref {
	struct zone *zone;
	int zone_idx;
};

enum {
	ZONELIST_FALLBACK,   /* all zones of all nodes */
	ZONELIST_NOFALLBACK, /* this node's zones only (__GFP_THISNODE) */
	MAX_ZONELISTS
};

/* Every zone of every node plus the terminator (zone NULL). */
#define MAX_ZONES_PER_ZONELIST (MAX_NUMNODES * MAX_NR_ZONES)

struct zonelist {
	struct zoneref _zonerefs[MAX_ZONES_PER_ZONELIST + 1];
};
static_assert(MAX_ZONES_PER_ZONELIST + 1 == 321);

struct task_struct;

typedef struct pglist_data {
	struct zone node_zones[MAX_NR_ZONES];
	struct zonelist node_zonelists[MAX_ZONELISTS];
	int nr_zones; /* highest populated zone index plus one */
	spinlock_t node_size_lock;
	unsigned long node_start_pfn;
	unsigned long node_present_pages;
	unsigned long node_spanned_pages;
	int node_id;
	wait_queue_head_t kswapd_wait;
	wait_queue_head_t pfmemalloc_wait;
	struct task_struct *kswapd;
	int kswapd_order;
	enum zone_type kswapd_classzone_idx;
	int kswapd_failures;
	int kcompactd_max_order;
	enum zone_type kcompactd_classzone_idx;
	wait_queue_head_t kcompactd_wait;
	struct task_struct *kcompactd;
	unsigned long totalreserve_pages;
	unsigned long min_unmapped_pages;
	unsigned long min_slab_pages;
	alignas(64) spinlock_t lru_lock;
	struct lruvec lruvec;
	unsigned long flags;
	struct per_cpu_nodestat *per_cpu_nodestats; /* per-CPU pointer */
	atomic_long_t vm_stat[NR_VM_NODE_STAT_ITEMS];
} pg_data_t;

extern "C" {
extern struct pglist_data *node_data[MAX_NUMNODES];
}
#define NODE_DATA(nid) (node_data[(nid)])

static inline int gfp_zonelist(gfp_t flags)
{
	return (flags & __GFP_THISNODE) ? ZONELIST_NOFALLBACK : ZONELIST_FALLBACK;
}

/* The zone list of a request on node nid. */
static inline struct zonelist *node_zonelist(int nid, gfp_t flags)
{
	return NODE_DATA(nid)->node_zonelists + gfp_zonelist(flags);
}

#define node_present_pages(nid) (NODE_DATA(nid)->node_present_pages)
#define node_spanned_pages(nid) (NODE_DATA(nid)->node_spanned_pages)

static inline unsigned long pgdat_end_pfn(const pg_data_t *pgdat)
{
	return pgdat->node_start_pfn + pgdat->node_spanned_pages;
}

static inline unsigned long zone_end_pfn(const struct zone *zone)
{
	return zone->zone_start_pfn + zone->spanned_pages;
}

static inline bool zone_spans_pfn(const struct zone *zone, unsigned long pfn)
{
	return zone->zone_start_pfn <= pfn && pfn < zone_end_pfn(zone);
}

static inline bool zone_is_initialized(const struct zone *zone)
{
	return zone->initialized;
}

static inline bool zone_is_empty(const struct zone *zone)
{
	return zone->spanned_pages == 0;
}

static inline bool populated_zone(const struct zone *zone)
{
	return zone->present_pages != 0;
}

static inline bool managed_zone(const struct zone *zone)
{
	return zone->managed_pages != 0;
}

/* The zone's index within its node. */
static inline int zone_idx(const struct zone *zone)
{
	return (int)(zone - zone->zone_pgdat->node_zones);
}

static inline int zone_to_nid(const struct zone *zone)
{
	return zone->node;
}

static inline bool is_highmem_idx(enum zone_type)
{
	return false;
}

/* Zone-list walking. */
static inline struct zone *zonelist_zone(struct zoneref *zoneref)
{
	return zoneref->zone;
}

static inline int zonelist_zone_idx(const struct zoneref *zoneref)
{
	return zoneref->zone_idx;
}

static inline int zonelist_node_idx(const struct zoneref *zoneref)
{
	return zone_to_nid(zoneref->zone);
}

extern "C" struct zoneref *__next_zones_zonelist(struct zoneref *z, enum zone_type highest_zoneidx,
						  const nodemask_t *nodes);

static __always_inline struct zoneref *next_zones_zonelist(struct zoneref *z,
							   enum zone_type highest_zoneidx,
							   const nodemask_t *nodes)
{
	if (likely(!nodes && zonelist_zone_idx(z) <= (int)highest_zoneidx))
		return z;
	return __next_zones_zonelist(z, highest_zoneidx, nodes);
}

static inline struct zoneref *first_zones_zonelist(struct zonelist *zonelist,
						   enum zone_type highest_zoneidx,
						   const nodemask_t *nodes)
{
	return next_zones_zonelist(zonelist->_zonerefs, highest_zoneidx, nodes);
}

#define for_each_zone_zonelist_nodemask(zone, z, zlist, highidx, nodemask)       \
	for (z = first_zones_zonelist(zlist, highidx, nodemask), zone = zonelist_zone(z); \
	     zone; z = next_zones_zonelist(++z, highidx, nodemask), zone = zonelist_zone(z))

#define for_each_zone_zonelist(zone, z, zlist, highidx)                          \
	for_each_zone_zonelist_nodemask(zone, z, zlist, highidx, NULL)

extern "C" {
struct pglist_data *first_online_pgdat(void);
struct pglist_data *next_online_pgdat(struct pglist_data *pgdat);
struct zone *next_zone(struct zone *zone);
}

#define for_each_online_pgdat(pgdat)                                             \
	for (pgdat = first_online_pgdat(); pgdat; pgdat = next_online_pgdat(pgdat))

static inline struct zone *first_online_zone(void)
{
	struct pglist_data *pgdat = first_online_pgdat();

	return pgdat ? pgdat->node_zones : NULL;
}

#define for_each_zone(zone) for (zone = first_online_zone(); zone; zone = next_zone(zone))

#define for_each_populated_zone(zone)                                            \
	for (zone = first_online_zone(); zone; zone = next_zone(zone))           \
		if (!populated_zone(zone))                                       \
			; /* skip */                                             \
		else

/*
 * Memory sections: 128 MiB (2^15 pages) each, in a two-level table of
 * 4096 roots of 128 sections.  A section's pageblock bitmap holds 4 bits
 * for each of its 64 pageblocks.
 */
#define SECTION_SIZE_BITS 27
#define MAX_PHYSMEM_BITS 46
#define PFN_SECTION_SHIFT (SECTION_SIZE_BITS - PAGE_SHIFT)
#define PAGES_PER_SECTION (1UL << PFN_SECTION_SHIFT)
#define PAGE_SECTION_MASK (~(PAGES_PER_SECTION - 1))
#define SECTIONS_SHIFT (MAX_PHYSMEM_BITS - SECTION_SIZE_BITS)
#define NR_MEM_SECTIONS (1UL << SECTIONS_SHIFT)
#define SECTIONS_PER_ROOT 128
#define NR_SECTION_ROOTS (NR_MEM_SECTIONS / SECTIONS_PER_ROOT)
#define SECTION_NR_TO_ROOT(sec) ((sec) / SECTIONS_PER_ROOT)
#define SECTION_ROOT_MASK (SECTIONS_PER_ROOT - 1)

static_assert(NR_MEM_SECTIONS == 524288 && NR_SECTION_ROOTS == 4096);

#define SECTION_MARKED_PRESENT (1UL << 0)
#define SECTION_HAS_MEM_MAP (1UL << 1)
#define SECTION_IS_ONLINE (1UL << 2)
#define SECTION_MAP_LAST_BIT (1UL << 3)
#define SECTION_MAP_MASK (~(SECTION_MAP_LAST_BIT - 1))
#define SECTION_NID_SHIFT 3

struct page_ext;

struct mem_section {
	unsigned long section_mem_map;
	unsigned long *pageblock_flags;
	struct page_ext *page_ext;
	unsigned long pad;
};

extern "C" {
extern struct mem_section **mem_section;
}

static inline unsigned long pfn_to_section_nr(unsigned long pfn)
{
	return pfn >> PFN_SECTION_SHIFT;
}

static inline unsigned long section_nr_to_pfn(unsigned long sec)
{
	return sec << PFN_SECTION_SHIFT;
}

static inline struct mem_section *__nr_to_section(unsigned long nr)
{
	if (nr >= NR_MEM_SECTIONS || !mem_section)
		return NULL;
	struct mem_section *root = mem_section[SECTION_NR_TO_ROOT(nr)];
	if (!root)
		return NULL;
	return &root[nr & SECTION_ROOT_MASK];
}

static inline struct mem_section *__pfn_to_section(unsigned long pfn)
{
	return __nr_to_section(pfn_to_section_nr(pfn));
}

static inline bool valid_section(const struct mem_section *section)
{
	return section && (section->section_mem_map & SECTION_HAS_MEM_MAP);
}

static inline bool present_section(const struct mem_section *section)
{
	return section && (section->section_mem_map & SECTION_MARKED_PRESENT);
}

static inline bool online_section(const struct mem_section *section)
{
	return section && (section->section_mem_map & SECTION_IS_ONLINE);
}

/* 1 when the pfn's section exists and has a memory map. */
static inline int pfn_valid(unsigned long pfn)
{
	if (pfn_to_section_nr(pfn) >= NR_MEM_SECTIONS)
		return 0;
	return valid_section(__nr_to_section(pfn_to_section_nr(pfn)));
}

static inline int pfn_present(unsigned long pfn)
{
	if (pfn_to_section_nr(pfn) >= NR_MEM_SECTIONS)
		return 0;
	return present_section(__nr_to_section(pfn_to_section_nr(pfn)));
}

static inline unsigned long *section_to_usemap(struct mem_section *ms)
{
	return ms->pageblock_flags;
}

#endif
