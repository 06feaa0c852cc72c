/* The boot-time memory manager: two sorted tables of physical ranges, the
 * memory that exists and the memory in use, from which start-up code
 * allocates until the page allocator takes over.
 *
 * Invariants of each table: regions are sorted by base, never overlap, and
 * touching regions of the same node and flags are merged; an empty table
 * holds one region of size 0.  There is no lock: the tables are used by the
 * boot processor during start-up and later only under the memory hot-plug
 * lock. */
#ifndef _TAREL_MEMBLOCK_H
#define _TAREL_MEMBLOCK_H

#include <tarel/compiler.h>
#include <tarel/nodemask.h>
#include <tarel/types.h>

#ifndef SMP_CACHE_BYTES
#define SMP_CACHE_BYTES 64
#endif

#define INIT_MEMBLOCK_REGIONS 128
#define PHYS_ADDR_MAX (~(phys_addr_t)0)

/* A maximum address of 0 means "up to the current limit" (accessible
 * memory); all ones means anywhere. */
#define MEMBLOCK_ALLOC_ANYWHERE (~(phys_addr_t)0)
#define MEMBLOCK_ALLOC_ACCESSIBLE 0

enum memblock_flags {
	MEMBLOCK_NONE = 0x0,
	MEMBLOCK_HOTPLUG = 0x1,	/* hot-pluggable memory */
	MEMBLOCK_MIRROR = 0x2,	/* mirrored memory */
	MEMBLOCK_NOMAP = 0x4,	/* not to be in the kernel's direct mapping */
};

struct memblock_region {
	phys_addr_t base;
	phys_addr_t size;
	enum memblock_flags flags;
	int nid;
};

struct memblock_type {
	unsigned long cnt;	/* regions in use, never below 1 */
	unsigned long max;	/* capacity of regions */
	phys_addr_t total_size;	/* sum of the region sizes */
	struct memblock_region *regions;
	const char *name;
};

struct memblock {
	bool bottom_up;		/* search direction: false = from the top */
	phys_addr_t current_limit;
	struct memblock_type memory;
	struct memblock_type reserved;
};

extern "C" {
extern struct memblock memblock;
extern int memblock_debug;
extern bool system_has_some_mirror;
/* Set by "movable_node": hot-pluggable memory is kept for movable pages. */
extern bool movable_node_enabled;

/* Page frame bounds of usable memory, set by the architecture. */
extern unsigned long max_low_pfn;
extern unsigned long min_low_pfn;
extern unsigned long max_pfn;
extern unsigned long long max_possible_pfn;

int memblock_add_range(struct memblock_type *type, phys_addr_t base, phys_addr_t size, int nid,
		       enum memblock_flags flags);
int memblock_add_node(phys_addr_t base, phys_addr_t size, int nid);
int memblock_add(phys_addr_t base, phys_addr_t size);
int memblock_remove_range(struct memblock_type *type, phys_addr_t base, phys_addr_t size);
int memblock_remove(phys_addr_t base, phys_addr_t size);
int memblock_free(phys_addr_t base, phys_addr_t size);
int memblock_reserve(phys_addr_t base, phys_addr_t size);
int memblock_isolate_range(struct memblock_type *type, phys_addr_t base, phys_addr_t size,
			   int *start_rgn, int *end_rgn);

int memblock_mark_hotplug(phys_addr_t base, phys_addr_t size);
int memblock_clear_hotplug(phys_addr_t base, phys_addr_t size);
int memblock_mark_mirror(phys_addr_t base, phys_addr_t size);
int memblock_mark_nomap(phys_addr_t base, phys_addr_t size);
int memblock_clear_nomap(phys_addr_t base, phys_addr_t size);
int memblock_set_node(phys_addr_t base, phys_addr_t size, struct memblock_type *type, int nid);
enum memblock_flags choose_memblock_flags(void);

/* Free ranges (memory minus reserved), as physical addresses; 0 when none. */
phys_addr_t memblock_find_in_range_node(phys_addr_t size, phys_addr_t align, phys_addr_t start,
					phys_addr_t end, int nid, enum memblock_flags flags);
phys_addr_t memblock_find_in_range(phys_addr_t start, phys_addr_t end, phys_addr_t size,
				   phys_addr_t align);

/* Physical allocations: found and reserved, not zeroed. */
phys_addr_t memblock_alloc_range(phys_addr_t size, phys_addr_t align, phys_addr_t start,
				 phys_addr_t end, enum memblock_flags flags);
phys_addr_t memblock_alloc_base_nid(phys_addr_t size, phys_addr_t align, phys_addr_t max_addr,
				    int nid, enum memblock_flags flags);
phys_addr_t memblock_alloc_nid(phys_addr_t size, phys_addr_t align, int nid);
/* These three stop the system instead of returning 0. */
phys_addr_t memblock_alloc_try_nid(phys_addr_t size, phys_addr_t align, int nid);
phys_addr_t memblock_alloc_base(phys_addr_t size, phys_addr_t align, phys_addr_t max_addr);
phys_addr_t memblock_alloc(phys_addr_t size, phys_addr_t align);
/* 0 on failure. */
phys_addr_t __memblock_alloc_base(phys_addr_t size, phys_addr_t align, phys_addr_t max_addr);

/* Allocations through the direct map. */
void *memblock_virt_alloc_try_nid_raw(phys_addr_t size, phys_addr_t align, phys_addr_t min_addr,
				      phys_addr_t max_addr, int nid);
/* Zeroed; NULL on failure. */
void *memblock_virt_alloc_try_nid_nopanic(phys_addr_t size, phys_addr_t align, phys_addr_t min_addr,
					  phys_addr_t max_addr, int nid);
/* Zeroed; stops the system on failure. */
void *memblock_virt_alloc_try_nid(phys_addr_t size, phys_addr_t align, phys_addr_t min_addr,
				  phys_addr_t max_addr, int nid);

void memblock_set_current_limit(phys_addr_t limit);
phys_addr_t memblock_get_current_limit(void);
/* Lets the tables grow beyond their initial 128 regions; called once the
 * architecture has reserved everything the new arrays must not overlap. */
void memblock_allow_resize(void);
void memblock_enforce_memory_limit(phys_addr_t limit);
void memblock_cap_memory_range(phys_addr_t base, phys_addr_t size);
void memblock_mem_limit_remove_map(phys_addr_t limit);
void memblock_trim_memory(phys_addr_t align);

phys_addr_t memblock_phys_mem_size(void);
phys_addr_t memblock_reserved_size(void);
phys_addr_t memblock_mem_size(unsigned long limit_pfn);
phys_addr_t memblock_start_of_DRAM(void);
phys_addr_t memblock_end_of_DRAM(void);
bool memblock_is_memory(phys_addr_t addr);
bool memblock_is_map_memory(phys_addr_t addr);
bool memblock_is_region_memory(phys_addr_t base, phys_addr_t size);
bool memblock_is_reserved(phys_addr_t addr);
bool memblock_is_region_reserved(phys_addr_t base, phys_addr_t size);
bool memblock_overlaps_region(struct memblock_type *type, phys_addr_t base, phys_addr_t size);
int memblock_search_pfn_nid(unsigned long pfn, unsigned long *start_pfn, unsigned long *end_pfn);

void memblock_dump(struct memblock_type *type);
void __memblock_dump_all(void);

/* Iterators: the cursor is 64 bits; ULLONG_MAX ends the walk (and starts a
 * reverse one). */
void __next_mem_range(u64 *idx, int nid, enum memblock_flags flags, struct memblock_type *type_a,
		      struct memblock_type *type_b, phys_addr_t *out_start, phys_addr_t *out_end,
		      int *out_nid);
void __next_mem_range_rev(u64 *idx, int nid, enum memblock_flags flags, struct memblock_type *type_a,
			  struct memblock_type *type_b, phys_addr_t *out_start, phys_addr_t *out_end,
			  int *out_nid);
/* The end reported is the last byte of the region. */
void __next_reserved_mem_region(u64 *idx, phys_addr_t *out_start, phys_addr_t *out_end);
/* Memory regions of node nid (MAX_NUMNODES: any) holding a whole page, as
 * page frames rounded inward; the index starts at -1 and -1 ends. */
void __next_mem_pfn_range(int *idx, int nid, unsigned long *out_start_pfn,
			  unsigned long *out_end_pfn, int *out_nid);

/* The address up to which memory regions add up to limit bytes, or all
 * ones when they hold less. */
phys_addr_t __find_max_addr(phys_addr_t limit);
/* Gives a range back to the free ranges before the hand-over. */
void __memblock_free_early(phys_addr_t base, phys_addr_t size);
/* After the hand-over: the whole pages of a range go to the page
 * allocator. */
void __memblock_free_late(phys_addr_t base, phys_addr_t size);
/* At the end of start-up: frees the arrays that replaced the static ones;
 * memblock must not be used afterwards. */
void memblock_discard(void);

/* Start-up allocations for callers without node or range preferences. */
void *memblock_virt_alloc(phys_addr_t size, phys_addr_t align);
void *memblock_virt_alloc_nopanic(phys_addr_t size, phys_addr_t align);
}

static inline void memblock_dump_all(void)
{
	if (memblock_debug)
		__memblock_dump_all();
}

static inline bool memblock_bottom_up(void)
{
	return memblock.bottom_up;
}
static inline void memblock_set_bottom_up(bool enable)
{
	memblock.bottom_up = enable;
}

static inline bool memblock_is_hotpluggable(const struct memblock_region *m)
{
	return m->flags & MEMBLOCK_HOTPLUG;
}
static inline bool memblock_is_mirror(const struct memblock_region *m)
{
	return m->flags & MEMBLOCK_MIRROR;
}
static inline bool memblock_is_nomap(const struct memblock_region *m)
{
	return m->flags & MEMBLOCK_NOMAP;
}
static inline int memblock_get_region_node(const struct memblock_region *r)
{
	return r->nid;
}

/* The regions of memblock.<memblock_type>, e.g. for_each_memblock(memory, r). */
#define for_each_memblock(memblock_type, region)                                 \
	for (region = memblock.memblock_type.regions;                            \
	     region < (memblock.memblock_type.regions + memblock.memblock_type.cnt); region++)

#define for_each_memblock_type(i, memblock_type, rgn)                            \
	for (i = 0, rgn = &memblock_type->regions[0]; i < memblock_type->cnt;  \
	     i++, rgn = &memblock_type->regions[i])

#define for_each_mem_range(i, type_a, type_b, nid, flags, p_start, p_end, p_nid)  \
	for (i = 0, __next_mem_range(&i, nid, flags, type_a, type_b, p_start, p_end, p_nid); \
	     i != (u64)ULLONG_MAX;                                               \
	     __next_mem_range(&i, nid, flags, type_a, type_b, p_start, p_end, p_nid))

#define for_each_mem_range_rev(i, type_a, type_b, nid, flags, p_start, p_end, p_nid) \
	for (i = (u64)ULLONG_MAX,                                                \
	     __next_mem_range_rev(&i, nid, flags, type_a, type_b, p_start, p_end, p_nid); \
	     i != (u64)ULLONG_MAX;                                               \
	     __next_mem_range_rev(&i, nid, flags, type_a, type_b, p_start, p_end, p_nid))

/* Free ranges: memory minus reserved, ascending or descending. */
#define for_each_free_mem_range(i, nid, flags, p_start, p_end, p_nid)             \
	for_each_mem_range(i, &memblock.memory, &memblock.reserved, nid, flags, p_start, p_end, p_nid)
#define for_each_free_mem_range_reverse(i, nid, flags, p_start, p_end, p_nid)     \
	for_each_mem_range_rev(i, &memblock.memory, &memblock.reserved, nid, flags, p_start, p_end, p_nid)

#define for_each_reserved_mem_region(i, p_start, p_end)                          \
	for (i = 0UL, __next_reserved_mem_region(&i, p_start, p_end);            \
	     i != (u64)ULLONG_MAX; __next_reserved_mem_region(&i, p_start, p_end))

#define for_each_mem_pfn_range(i, nid, p_start, p_end, p_nid)                    \
	for (i = -1, __next_mem_pfn_range(&i, nid, p_start, p_end, p_nid); i >= 0; \
	     __next_mem_pfn_range(&i, nid, p_start, p_end, p_nid))

#endif
