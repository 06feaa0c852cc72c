/* Host stand-in for the page allocator and the per-CPU allocator, under
 * the real slab allocator (mm/slub.cc, mm/slab_common.cc) in the mm tests.
 *
 * One arena of FAKE_PAGES pages plays physical memory: page_offset_base
 * points at it and vmemmap_base at a descriptor array beside it, so the
 * kernel's own virt_to_page and page_address work unchanged.  Blocks are
 * naturally aligned and handed out by order from per-order free lists
 * (split from the largest order, never merged back: enough for tests).
 * Compound blocks get the head/tail layout of the real allocator.
 *
 * libkhost also carries the real page allocator, which programs pull in
 * through the processor and node masks; these programs link with
 * --allow-multiple-definition and this file ahead of libkhost, so the
 * definitions here win.  Dynamic per-CPU memory comes from
 * support/percpu.cc. */
#include <tarel/compiler.h>
#include <tarel/gfp.h>
#include <tarel/list.h>
#include <tarel/mm.h>
#include <tarel/nodemask.h>
#include <tarel/page-flags.h>
#include <tarel/start_kernel.h>

#include "fake_pages.h"

extern "C" {
void *aligned_alloc(size_t alignment, size_t size);
void *calloc(size_t n, size_t size);
void free(void *ptr);
int dprintf(int fd, const char *fmt, ...);

unsigned long page_offset_base;
unsigned long vmemmap_base;
gfp_t gfp_allowed_mask = __GFP_BITS_MASK;
struct pglist_data *node_data[MAX_NUMNODES];
nodemask_t node_states[NR_NODE_STATES];
unsigned int nr_node_ids = 1;
bool early_boot_irqs_disabled;
char __start_rodata[1], __end_rodata[1];
char _stext[1], _etext[1];
unsigned long highest_memmap_pfn = FAKE_PAGES - 1;

/* The overridden globals are one object each, but AddressSanitizer sees
 * both definitions register: not an ODR violation here. */
const char *__asan_default_options(void)
{
	return "detect_odr_violation=0";
}

long fake_pages_fail_after = -1;
long fake_pages_allocated;
long fake_pages_bad_frees;
long fake_pages_node_stat[NR_VM_NODE_STAT_ITEMS];
unsigned int fake_pages_last_order;
gfp_t fake_pages_last_gfp;
}

static char *arena;
static struct page *memmap;
static struct list_head free_lists[FAKE_MAX_ORDER + 1];

__attribute__((constructor)) static void fake_pages_setup(void)
{
	unsigned long pfn;

	if (arena)
		return;
	arena = (char *)aligned_alloc(PAGE_SIZE << FAKE_MAX_ORDER, FAKE_PAGES * PAGE_SIZE);
	memmap = (struct page *)aligned_alloc(64, FAKE_PAGES * sizeof(struct page));
	if (!arena || !memmap) {
		dprintf(2, "fake_pages: no memory for the arena\n");
		__builtin_trap();
	}
	page_offset_base = (unsigned long)arena;
	vmemmap_base = (unsigned long)memmap;
	node_set(0, node_states[N_POSSIBLE]);
	node_set(0, node_states[N_ONLINE]);
	node_set(0, node_states[N_NORMAL_MEMORY]);
	node_set(0, node_states[N_MEMORY]);

	for (int i = 0; i <= FAKE_MAX_ORDER; i++)
		INIT_LIST_HEAD(&free_lists[i]);
	for (pfn = 0; pfn < FAKE_PAGES; pfn += 1UL << FAKE_MAX_ORDER) {
		__builtin_memset(&memmap[pfn], 0, sizeof(struct page));
		list_add_tail(&memmap[pfn].lru, &free_lists[FAKE_MAX_ORDER]);
	}
}

static struct page *fake_alloc(gfp_t gfp, unsigned int order)
{
	struct page *page;
	unsigned int o;

	fake_pages_setup();
	fake_pages_last_order = order;
	fake_pages_last_gfp = gfp;
	if (order > FAKE_MAX_ORDER)
		return NULL;
	if (fake_pages_fail_after == 0)
		return NULL;
	if (fake_pages_fail_after > 0)
		fake_pages_fail_after--;

	for (o = order; o <= FAKE_MAX_ORDER && list_empty(&free_lists[o]); o++)
		;
	if (o > FAKE_MAX_ORDER)
		return NULL;
	page = list_first_entry(&free_lists[o], struct page, lru);
	list_del(&page->lru);
	/* Split: the upper halves go back, one per order. */
	while (o > order) {
		o--;
		list_add(&page[1UL << o].lru, &free_lists[o]);
	}

	__builtin_memset(page, 0, sizeof(struct page) << order);
	for (unsigned long i = 0; i < (1UL << order); i++)
		atomic_set(&page[i]._mapcount, -1);
	atomic_set(&page->_refcount, 1);
	if ((gfp & __GFP_COMP) && order) {
		__SetPageHead(page);
		for (unsigned long i = 1; i < (1UL << order); i++)
			set_compound_head(&page[i], page);
		page[1].compound_dtor = COMPOUND_PAGE_DTOR;
		page[1].compound_order = (unsigned char)order;
		atomic_set(&page[1].compound_mapcount, -1);
	}
	if (gfp & __GFP_ZERO)
		__builtin_memset(page_address(page), 0, PAGE_SIZE << order);
	else
		__builtin_memset(page_address(page), 0x6b, PAGE_SIZE << order);
	fake_pages_allocated += 1L << order;
	return page;
}

unsigned long fake_pages_pfn(const void *addr)
{
	return ((unsigned long)addr - (unsigned long)arena) >> PAGE_SHIFT;
}

extern "C" {

struct page *__alloc_pages_nodemask(gfp_t gfp_mask, unsigned int order, int preferred_nid,
					   nodemask_t *nodemask)
{
	return fake_alloc(gfp_mask, order);
}

struct page *alloc_pages_current(gfp_t gfp_mask, unsigned int order)
{
	return fake_alloc(gfp_mask, order);
}

void __free_pages(struct page *page, unsigned int order)
{
	unsigned long pfn = page - memmap;

	/* A page must come back in the state the allocator handed it out. */
	if (pfn >= FAKE_PAGES || (pfn & ((1UL << order) - 1)) ||
	    (page->flags & PAGE_FLAGS_CHECK_AT_FREE & ~(1UL << PG_head)) || page->mapping ||
	    atomic_read(&page->_refcount) != 1 || (PageHead(page) && compound_order(page) != order)) {
		fake_pages_bad_frees++;
		dprintf(2, "fake_pages: bad free of pfn %lu order %u flags %#lx\n", pfn, order,
			page->flags);
		return;
	}
	__builtin_memset(page_address(page), 0x6b, PAGE_SIZE << order);
	__builtin_memset(page, 0, sizeof(struct page) << order);
	list_add(&page->lru, &free_lists[order]);
	fake_pages_allocated -= 1L << order;
}

/* Stack dumps mean nothing in a test process. */
void dump_stack(void)
{
}

void mod_node_page_state(struct pglist_data *pgdat, enum node_stat_item item, long delta)
{
	fake_pages_node_stat[item] += delta;
}

bool gfp_pfmemalloc_allowed(gfp_t gfp_mask)
{
	return gfp_mask & __GFP_MEMALLOC;
}

} /* extern "C" */
