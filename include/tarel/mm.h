/* Page helpers: the memory map, page links (zone and node in the flags
 * word), reference counts, compound pages, and the page allocator's
 * start-up and accounting entry points. */
#ifndef _TAREL_MM_H
#define _TAREL_MM_H

#include <asm/page.h>
#include <asm/pgtable_types.h>
#include <tarel/atomic.h>
#include <tarel/gfp.h>
#include <tarel/kernel.h>
#include <tarel/mm_types.h>
#include <tarel/mmzone.h>
#include <tarel/page-flags.h>
#include <tarel/pageblock-flags.h>
#include <tarel/types.h>

/* The memory map: descriptor n describes page frame n. */
extern "C" unsigned long vmemmap_base;
#define vmemmap ((struct page *)vmemmap_base)

static inline unsigned long page_to_pfn(const struct page *page)
{
	return (unsigned long)(page - vmemmap);
}

static inline struct page *pfn_to_page(unsigned long pfn)
{
	return vmemmap + pfn;
}

#ifndef PFN_UP
#define PHYS_PFN(x) ((unsigned long)((x) >> PAGE_SHIFT))
#define PFN_PHYS(x) ((phys_addr_t)(x) << PAGE_SHIFT)
#define PFN_UP(x) (((x) + PAGE_SIZE - 1) >> PAGE_SHIFT)
#define PFN_DOWN(x) ((x) >> PAGE_SHIFT)
#endif
#ifndef PAGE_ALIGN
#define PAGE_ALIGN(addr) ALIGN(addr, PAGE_SIZE)
#endif

/* Every page has a permanent address in the direct map. */
static inline void *page_to_virt(const struct page *page)
{
	return __va(PFN_PHYS(page_to_pfn(page)));
}
#define page_address(page) page_to_virt(page)
#define lowmem_page_address(page) page_to_virt(page)
#define virt_to_page(kaddr) pfn_to_page(__pa(kaddr) >> PAGE_SHIFT)
#define pfn_to_kaddr(pfn) __va((unsigned long)(pfn) << PAGE_SHIFT)

/*
 * The flags word: node id in bits 58-63, zone index in bits 55-57, the
 * last CPU and PID of NUMA balancing in bits 38-54, page flags below 23.
 */
#define NODES_WIDTH 6
#define ZONES_WIDTH 3
#define LAST_CPUPID_WIDTH 17
#define SECTIONS_WIDTH 0
#define NODES_PGSHIFT 58
#define ZONES_PGSHIFT 55
#define LAST_CPUPID_PGSHIFT 38
#define NODES_MASK ((1UL << NODES_WIDTH) - 1)
#define ZONES_MASK ((1UL << ZONES_WIDTH) - 1)
#define LAST_CPUPID_MASK ((1UL << LAST_CPUPID_WIDTH) - 1)
/* Zone and node together: equal for two pages of the same zone. */
#define ZONEID_PGSHIFT ZONES_PGSHIFT
#define ZONEID_MASK ((1UL << (NODES_WIDTH + ZONES_WIDTH)) - 1)

static_assert(NODES_PGSHIFT + NODES_WIDTH == 64);
static_assert(ZONES_PGSHIFT + ZONES_WIDTH == NODES_PGSHIFT);
static_assert(LAST_CPUPID_PGSHIFT + LAST_CPUPID_WIDTH == ZONES_PGSHIFT);

static inline enum zone_type page_zonenum(const struct page *page)
{
	return (enum zone_type)((page->flags >> ZONES_PGSHIFT) & ZONES_MASK);
}

static inline int page_to_nid(const struct page *page)
{
	return (int)((page->flags >> NODES_PGSHIFT) & NODES_MASK);
}

static inline int page_zone_id(const struct page *page)
{
	return (int)((page->flags >> ZONEID_PGSHIFT) & ZONEID_MASK);
}

static inline struct zone *page_zone(const struct page *page)
{
	return &NODE_DATA(page_to_nid(page))->node_zones[page_zonenum(page)];
}

static inline pg_data_t *page_pgdat(const struct page *page)
{
	return NODE_DATA(page_to_nid(page));
}

static inline void set_page_zone(struct page *page, enum zone_type zone)
{
	page->flags &= ~(ZONES_MASK << ZONES_PGSHIFT);
	page->flags |= ((unsigned long)zone & ZONES_MASK) << ZONES_PGSHIFT;
}

static inline void set_page_node(struct page *page, unsigned long node)
{
	page->flags &= ~(NODES_MASK << NODES_PGSHIFT);
	page->flags |= (node & NODES_MASK) << NODES_PGSHIFT;
}

static inline void set_page_links(struct page *page, enum zone_type zone, unsigned long node,
				  unsigned long pfn)
{
	(void)pfn;
	set_page_zone(page, zone);
	set_page_node(page, node);
}

/* All ones in the last-CPU-and-PID field means "none". */
static inline void page_cpupid_reset_last(struct page *page)
{
	page->flags |= LAST_CPUPID_MASK << LAST_CPUPID_PGSHIFT;
}

static inline int page_cpupid_last(const struct page *page)
{
	return (int)((page->flags >> LAST_CPUPID_PGSHIFT) & LAST_CPUPID_MASK);
}

/* A free block's order lives in private on its first page. */
static inline unsigned long page_private(const struct page *page)
{
	return page->private_;
}

static inline void set_page_private(struct page *page, unsigned long priv)
{
	page->private_ = priv;
}

/* Reference counts. */
static inline int page_ref_count(const struct page *page)
{
	return atomic_read(&page->_refcount);
}

static inline int page_count(struct page *page)
{
	return atomic_read(&compound_head(page)->_refcount);
}

static inline void set_page_count(struct page *page, int v)
{
	atomic_set(&page->_refcount, v);
}

static inline void init_page_count(struct page *page)
{
	set_page_count(page, 1);
}

static inline void page_ref_inc(struct page *page)
{
	atomic_inc(&page->_refcount);
}

static inline void page_ref_add(struct page *page, int nr)
{
	atomic_add(nr, &page->_refcount);
}

static inline bool page_ref_sub_and_test(struct page *page, int nr)
{
	return atomic_sub_return(nr, &page->_refcount) == 0;
}

/* Drops one reference; true when it was the last. */
static inline bool put_page_testzero(struct page *page)
{
	return atomic_dec_and_test(&page->_refcount);
}

static inline void get_page(struct page *page)
{
	page_ref_inc(compound_head(page));
}

static inline int page_mapcount(struct page *page)
{
	return atomic_read(&page->_mapcount) + 1;
}

/* Compound pages: order and destructor live in the first tail page. */
enum compound_dtor_id {
	NULL_COMPOUND_DTOR,
	COMPOUND_PAGE_DTOR,
	HUGETLB_PAGE_DTOR,
	NR_COMPOUND_DTORS,
};

typedef void compound_page_dtor(struct page *);
/* The huge-page pool installs its destructor when it is set up. */
extern "C" compound_page_dtor *compound_page_dtors[NR_COMPOUND_DTORS];

static inline unsigned int compound_order(const struct page *page)
{
	if (!PageHead(page))
		return 0;
	return page[1].compound_order;
}

static inline void set_compound_order(struct page *page, unsigned int order)
{
	page[1].compound_order = (unsigned char)order;
}

static inline void set_compound_page_dtor(struct page *page, enum compound_dtor_id dtor)
{
	page[1].compound_dtor = (unsigned char)dtor;
}

/* A page of the huge-page pool: its compound page carries the pool's
 * destructor. */
static inline bool PageHuge(struct page *page)
{
	page = compound_head(page);
	return PageHead(page) && page[1].compound_dtor == HUGETLB_PAGE_DTOR;
}

static inline atomic_t *compound_mapcount_ptr(struct page *page)
{
	return &page[1].compound_mapcount;
}

/* The tail marker stored in a tail page's mapping. */
#define TAIL_MAPPING ((struct address_space *)0xdead000000000400UL)

/* The smallest order whose block of pages holds size bytes (size > 0). */
static constexpr int get_order(unsigned long size)
{
	size = (size - 1) >> PAGE_SHIFT;
	int order = 0;
	while (size) {
		order++;
		size >>= 1;
	}
	return order;
}
static_assert(get_order(1) == 0 && get_order(4096) == 0 && get_order(4097) == 1 &&
	      get_order(8192) == 1 && get_order(8193) == 2);

extern "C" {
/* The end of the direct mapping of memory; set up with the memory map. */
extern void *high_memory;
extern unsigned long totalram_pages;
extern unsigned long totalreserve_pages;
extern unsigned long max_mapnr;
extern unsigned long nr_kernel_pages;
extern unsigned long nr_all_pages;
extern int mminit_loglevel;
extern int min_free_kbytes;
extern int watermark_scale_factor;
extern int percpu_pagelist_fraction;
extern int sysctl_lowmem_reserve_ratio[MAX_NR_ZONES];
extern bool want_page_poisoning;
extern unsigned long highest_memmap_pfn;
/* Page frames currently marked hardware-poisoned. */
extern atomic_long_t num_poisoned_pages;

void put_page(struct page *page);
void __put_page(struct page *page);
void free_compound_page(struct page *page);
void prep_compound_page(struct page *page, unsigned int order);
void split_page(struct page *page, unsigned int order);
void adjust_managed_page_count(struct page *page, long count);
void free_area_init_nodes(unsigned long *max_zone_pfn);
void free_area_init_node(int nid, unsigned long *zones_size, unsigned long node_start_pfn,
			 unsigned long *zholes_size);
void free_area_init(unsigned long *zones_size);
unsigned long absent_pages_in_range(unsigned long start_pfn, unsigned long end_pfn);
unsigned long __absent_pages_in_range(int nid, unsigned long start_pfn, unsigned long end_pfn);
unsigned long find_min_pfn_with_active_regions(void);
void get_pfn_range_for_nid(unsigned int nid, unsigned long *start_pfn, unsigned long *end_pfn);
int early_pfn_to_nid(unsigned long pfn);
void memmap_init_zone(unsigned long size, int nid, unsigned long zone, unsigned long start_pfn,
		      int context, void *altmap);
void reserve_bootmem_region(phys_addr_t start, phys_addr_t end);
void setup_per_zone_wmarks(void);
void setup_per_zone_lowmem_reserve(void);
int init_per_zone_wmark_min(void);
void calculate_totalreserve_pages(void);
void set_dma_reserve(unsigned long new_dma_reserve);
void setup_nr_node_ids(void);
unsigned long nr_free_buffer_pages(void);
unsigned long nr_free_pagecache_pages(void);
void kernel_poison_pages(struct page *page, int numpages, int enable);
bool page_poisoning_enabled(void);
void __dump_page(struct page *page, const char *reason);
void dump_page(struct page *page, const char *reason);
/* The memory summary of OOM reports, SysRq and allocation failures: the
 * free areas (filtered, on the nodes of nodemask or all when NULL) and
 * the page totals of every online node.  Sleeps on the nodes' resize
 * locks. */
void show_free_areas(unsigned int filter, nodemask_t *nodemask);
void show_mem(unsigned int filter, nodemask_t *nodemask);
void mminit_verify_zonelist(void);
void mminit_verify_pageflags_layout(void);
void reset_node_managed_pages(pg_data_t *pgdat);
void reset_all_zones_managed_pages(void);
void set_zone_contiguous(struct zone *zone);
void clear_zone_contiguous(struct zone *zone);
struct page *__pageblock_pfn_to_page(unsigned long start_pfn, unsigned long end_pfn,
				     struct zone *zone);
unsigned long free_all_bootmem(void);
void __free_pages_bootmem(struct page *page, unsigned long pfn, unsigned int order);
}

static inline struct page *virt_to_head_page(const void *x)
{
	return compound_head(virt_to_page(x));
}

/* Large boot-time hash tables. */
#define HASHF_EARLY 0x1 /* from boot memory */
#define HASHF_SMALL 0x2 /* the caller's shift is a minimum size */
#define HASHF_ZERO 0x4  /* zeroed */

extern "C" {
extern int hashdist;
/* The split lock of a page-table page: allocated (false when out of
 * memory) and freed with the table. */
bool ptlock_alloc(struct page *page);
void ptlock_free(struct page *page);
void *alloc_large_system_hash(const char *tablename, unsigned long bucketsize,
			      unsigned long numentries, int scale, int flags,
			      unsigned int *hash_shift, unsigned int *hash_mask,
			      unsigned long low_limit, unsigned long high_limit);
}

static inline void totalram_pages_add(long count)
{
	totalram_pages += count;
}

/* Page queries of mm/util.cc; a tail page answers for its compound page. */
struct anon_vma;
extern "C" {
/* The mapping word without its two tag bits. */
void *page_rmapping(struct page *page);
/* The anon_vma of an anonymous page, else NULL. */
struct anon_vma *page_anon_vma(struct page *page);
/* The file mapping of a page: NULL for slab and anonymous pages. */
struct address_space *page_mapping(struct page *page);
/* The same, NULL for a page in the swap cache. */
struct address_space *page_mapping_file(struct page *page);
/* Whether any part of the page is mapped into an address space. */
bool page_mapped(struct page *page);
/* Mappings of one page of a compound page, whole mappings included. */
int __page_mapcount(struct page *page);
}

/* Page-table walks over ranges (mm/memory.cc). */
typedef struct page *pgtable_t;
typedef int (*pte_fn_t)(pte_t *pte, pgtable_t token, unsigned long addr, void *data);
extern "C" {
/* Builds the tables of [addr, addr + size) and calls fn for each PTE slot
 * in turn; 0, -EINVAL, -ENOMEM or the first non-zero answer of fn. */
int apply_to_page_range(struct mm_struct *mm, unsigned long addr, unsigned long size,
			pte_fn_t fn, void *data);
}

extern "C" {
/* Remove the page-table entries mapping a file's pages: by bytes
 * (holelen 0 = to the end) or by pages; even_cows takes private copies
 * too. */
void unmap_mapping_range(struct address_space *mapping, loff_t const holebegin,
			 loff_t const holelen, int even_cows);
void unmap_mapping_pages(struct address_space *mapping, pgoff_t start, pgoff_t nr,
			 bool even_cows);
/* Write-protects every shared mapping of a locked page; how many were
 * writable or dirty. */
int page_mkclean(struct page *page);
}

/* Mapping flags (vm_flags) read outside the address-space code. */
#define VM_HUGETLB 0x00400000UL /* huge-page mapping: its TLB ranges flush whole */

#endif
