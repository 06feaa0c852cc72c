/* Allocation flags (gfp_t) and the other fixed bit values that share the
 * allocation-flag word.
 *
 * The values are seen from outside the allocator: they are printed by name
 * through "%pGg", logged by trace events and stored in the flag word of
 * every radix-tree root.  They must not change.
 *
 * A radix-tree root keeps its node-allocation flags in the same 32-bit word
 * (radix_tree_root.gfp_mask): bits 4-22 are flags handed to the allocator
 * for every node of that tree, bits 23-25 are the root's three tags, and
 * bit 2 marks a tree run as an ID allocator (IDR mode).  Bit 2 is the value
 * of __GFP_DMA32; that is harmless because the zone bits (0-3) and the tag
 * bits are masked off (RADIX_TREE_NODE_GFP_MASK) before the word ever
 * reaches the allocator, and no radix tree asks for a zone. */
#ifndef _TAREL_GFP_H
#define _TAREL_GFP_H

#include <tarel/compiler.h>
#include <tarel/types.h>

/* Zone modifiers: bits 0-3. */
#define __GFP_DMA 0x01u
#define __GFP_HIGHMEM 0x02u
#define __GFP_DMA32 0x04u
#define __GFP_MOVABLE 0x08u
#define GFP_ZONEMASK (__GFP_DMA | __GFP_HIGHMEM | __GFP_DMA32 | __GFP_MOVABLE)

/* Placement, watermark, reclaim and action modifiers. */
#define __GFP_RECLAIMABLE 0x10u
#define __GFP_HIGH 0x20u
#define __GFP_IO 0x40u
#define __GFP_FS 0x80u
#define __GFP_WRITE 0x100u
#define __GFP_NOWARN 0x200u
#define __GFP_RETRY_MAYFAIL 0x400u
#define __GFP_NOFAIL 0x800u
#define __GFP_NORETRY 0x1000u
#define __GFP_MEMALLOC 0x2000u
#define __GFP_COMP 0x4000u
#define __GFP_ZERO 0x8000u
#define __GFP_NOMEMALLOC 0x10000u
#define __GFP_HARDWALL 0x20000u
#define __GFP_THISNODE 0x40000u
#define __GFP_ATOMIC 0x80000u
#define __GFP_ACCOUNT 0x100000u
#define __GFP_DIRECT_RECLAIM 0x200000u
#define __GFP_KSWAPD_RECLAIM 0x400000u
#define __GFP_RECLAIM (__GFP_DIRECT_RECLAIM | __GFP_KSWAPD_RECLAIM)

/* Flags occupy bits 0-22; everything above belongs to the radix-tree root. */
#define __GFP_BITS_SHIFT 23
#define __GFP_BITS_MASK ((gfp_t)((1u << __GFP_BITS_SHIFT) - 1))

/* The usual combinations. */
#define GFP_ATOMIC (__GFP_HIGH | __GFP_ATOMIC | __GFP_KSWAPD_RECLAIM)
#define GFP_KERNEL (__GFP_RECLAIM | __GFP_IO | __GFP_FS)
#define GFP_KERNEL_ACCOUNT (GFP_KERNEL | __GFP_ACCOUNT)
#define GFP_NOWAIT (__GFP_KSWAPD_RECLAIM)
#define GFP_NOIO (__GFP_RECLAIM)
#define GFP_NOFS (__GFP_RECLAIM | __GFP_IO)
#define GFP_USER (__GFP_RECLAIM | __GFP_IO | __GFP_FS | __GFP_HARDWALL)
#define GFP_DMA __GFP_DMA
#define GFP_DMA32 __GFP_DMA32
#define GFP_HIGHUSER (GFP_USER | __GFP_HIGHMEM)
#define GFP_HIGHUSER_MOVABLE (GFP_HIGHUSER | __GFP_MOVABLE)
#define GFP_TRANSHUGE_LIGHT                                                      \
	((GFP_HIGHUSER_MOVABLE | __GFP_COMP | __GFP_NOMEMALLOC | __GFP_NOWARN) &  \
	 ~__GFP_RECLAIM)
#define GFP_TRANSHUGE (GFP_TRANSHUGE_LIGHT | __GFP_DIRECT_RECLAIM)

/* The names printed for these words are fixed; so are the words. */
static_assert(GFP_TRANSHUGE == 0x2342ca && GFP_TRANSHUGE_LIGHT == 0x342ca);
static_assert(GFP_HIGHUSER_MOVABLE == 0x6200ca && GFP_HIGHUSER == 0x6200c2);
static_assert(GFP_USER == 0x6200c0 && GFP_KERNEL_ACCOUNT == 0x7000c0);
static_assert(GFP_KERNEL == 0x6000c0 && GFP_NOFS == 0x600040);
static_assert(GFP_ATOMIC == 0x480020 && GFP_NOIO == 0x600000 && GFP_NOWAIT == 0x400000);

/* May the allocator sleep to reclaim memory? */
static inline bool gfpflags_allow_blocking(const gfp_t gfp_flags)
{
	return !!(gfp_flags & __GFP_DIRECT_RECLAIM);
}

/* --- Radix-tree root bits (radix_tree_root.gfp_mask) --- */

/* The root is an ID allocator: tag 0 means "free" (see idr.h). */
#define ROOT_IS_IDR ((gfp_t)__GFP_DMA32)
/* Root tag t is bit ROOT_TAG_SHIFT + t, above every allocation flag. */
#define ROOT_TAG_SHIFT __GFP_BITS_SHIFT
/* Flags handed to the allocator for a tree's nodes: no zone, no tags. */
#define RADIX_TREE_NODE_GFP_MASK ((gfp_t)(__GFP_BITS_MASK & ~GFP_ZONEMASK))

static_assert(ROOT_IS_IDR == 0x4);
static_assert(RADIX_TREE_NODE_GFP_MASK == 0x7ffff0);
static_assert(__GFP_BITS_MASK == 0x7fffff);

/* Initial flags of an ID allocator: IDR mode with root tag 0 set, so an
 * empty tree has free IDs. */
#define IDR_RT_MARKER (ROOT_IS_IDR | (gfp_t)(1u << ROOT_TAG_SHIFT))
/* An IDA also allocates its nodes under its own lock, where it may wake the
 * background reclaimer but never sleep. */
#define IDA_RT_MARKER (IDR_RT_MARKER | GFP_NOWAIT)

static_assert(IDR_RT_MARKER == 0x800004);
static_assert(IDA_RT_MARKER == 0xc00004);


/* --- Page allocation --- */

#include <tarel/nodemask.h>

struct page;
struct page_frag_cache;
struct list_head;
struct zone;
struct per_cpu_pages;
/* Zone types are in mmzone.h; this header stays light for its many
 * users. */
enum zone_type : int;

/*
 * Zone of a request: the four zone bits index a table of 2-bit zone
 * numbers packed in one constant.  Valid: no bit, __GFP_HIGHMEM alone or
 * __GFP_MOVABLE alone: ZONE_NORMAL; DMA (with or without MOVABLE):
 * ZONE_DMA; DMA32 (with or without MOVABLE): ZONE_DMA32; HIGHMEM with
 * MOVABLE: ZONE_MOVABLE.  Combinations of DMA, DMA32 and HIGHMEM are
 * invalid and yield ZONE_DMA.
 */
#define GFP_ZONE_TABLE 0x1320122u
#define GFP_ZONES_SHIFT 2

static constexpr enum zone_type gfp_zone(gfp_t flags)
{
	unsigned int bit = flags & GFP_ZONEMASK;

	return (enum zone_type)((GFP_ZONE_TABLE >> (bit * GFP_ZONES_SHIFT)) &
				((1u << GFP_ZONES_SHIFT) - 1));
}
/* ZONE_DMA 0, ZONE_DMA32 1, ZONE_NORMAL 2, ZONE_MOVABLE 3. */
static_assert(gfp_zone(0) == 2 && gfp_zone(__GFP_MOVABLE) == 2 && gfp_zone(__GFP_HIGHMEM) == 2);
static_assert(gfp_zone(__GFP_HIGHMEM | __GFP_MOVABLE) == 3);
static_assert(gfp_zone(__GFP_DMA32 | __GFP_MOVABLE) == 1 && gfp_zone(__GFP_DMA) == 0);
static_assert(gfp_zone(__GFP_DMA | __GFP_DMA32) == 0);

#define GFP_MOVABLE_MASK (__GFP_RECLAIMABLE | __GFP_MOVABLE)
#define GFP_MOVABLE_SHIFT 3

extern "C" {
/* Allocation flags allowed system-wide; every request is ANDed with it. */
extern gfp_t gfp_allowed_mask;
extern int page_group_by_mobility_disabled;
}

/* Migrate type of a request: 0 unmovable, 1 movable, 2 reclaimable
 * (always unmovable while grouping by mobility is off). */
static inline int gfpflags_to_migratetype(const gfp_t gfp_flags)
{
	if (unlikely(page_group_by_mobility_disabled))
		return 0;
	return (int)((gfp_flags & GFP_MOVABLE_MASK) >> GFP_MOVABLE_SHIFT);
}

extern "C" {
/* The first page of a block of 2^order pages, or NULL.  May sleep when the
 * mask allows direct reclaim. */
struct page *__alloc_pages_nodemask(gfp_t gfp_mask, unsigned int order, int preferred_nid,
				    nodemask_t *nodemask);
/* Default memory policy: the current CPU's node. */
struct page *alloc_pages_current(gfp_t gfp_mask, unsigned int order);
unsigned long __get_free_pages(gfp_t gfp_mask, unsigned int order);
unsigned long get_zeroed_page(gfp_t gfp_mask);
void *alloc_pages_exact(size_t size, gfp_t gfp_mask);
void *alloc_pages_exact_nid(int nid, size_t size, gfp_t gfp_mask);
void free_pages_exact(void *virt, size_t size);
void *make_alloc_exact(unsigned long addr, unsigned int order, size_t size);

void __free_pages(struct page *page, unsigned int order);
void free_pages(unsigned long addr, unsigned int order);
void free_unref_page(struct page *page);
void free_unref_page_list(struct list_head *list);

void drain_zone_pages(struct zone *zone, struct per_cpu_pages *pcp);
void drain_all_pages(struct zone *zone);
void drain_local_pages(struct zone *zone);
void drain_pages(unsigned int cpu);
void drain_pages_zone(unsigned int cpu, struct zone *zone);

void page_alloc_init_late(void);
void *page_frag_alloc(struct page_frag_cache *nc, unsigned int fragsz, gfp_t gfp_mask);
void page_frag_free(void *addr);
void __page_frag_cache_drain(struct page *page, unsigned int count);
bool gfp_pfmemalloc_allowed(gfp_t gfp_mask);
void pm_restrict_gfp_mask(void);
void pm_restore_gfp_mask(void);
bool pm_suspended_storage(void);
}

static inline struct page *__alloc_pages(gfp_t gfp_mask, unsigned int order, int preferred_nid)
{
	return __alloc_pages_nodemask(gfp_mask, order, preferred_nid, NULL);
}

/* Node nid, or its nearest neighbour with memory when the zone list falls
 * back. */
static inline struct page *__alloc_pages_node(int nid, gfp_t gfp_mask, unsigned int order)
{
	return __alloc_pages(gfp_mask, order, nid);
}

/* nid NUMA_NO_NODE: the current CPU's node. */
extern "C" struct page *alloc_pages_node(int nid, gfp_t gfp_mask, unsigned int order);

static inline struct page *alloc_pages(gfp_t gfp_mask, unsigned int order)
{
	return alloc_pages_current(gfp_mask, order);
}

#define alloc_page(gfp_mask) alloc_pages(gfp_mask, 0)
#define __get_free_page(gfp_mask) __get_free_pages((gfp_mask), 0)
#define __free_page(page) __free_pages((page), 0)
#define free_page(addr) free_pages((addr), 0)

#endif
