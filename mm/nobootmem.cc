/* The boot-time allocation interface on top of memblock, and the hand-over
 * of boot memory to the page allocator.
 *
 * Until the hand-over, early set-up code gets zeroed blocks carved out of
 * memblock's free ranges (reserved there); once the slab allocator works
 * the allocation calls divert to it, with a warning, since their callers
 * run too late.  free_all_bootmem then releases every free range to the
 * buddy allocator; ranges freed later go to it page by page.
 *
 * Runs on the boot processor during start-up, except free_bootmem_late
 * and free_reserved_area, which run later under the page allocator's own
 * locking. */
#include <asm/page.h>
#include <asm/processor.h>
#include <tarel/bootmem.h>
#include <tarel/bug.h>
#include <tarel/gfp.h>
#include <tarel/init.h>
#include <tarel/kernel.h>
#include <tarel/memblock.h>
#include <tarel/mm.h>
#include <tarel/mmzone.h>
#include <tarel/printk.h>
#include <tarel/slab.h>
#include <tarel/string.h>

/* A zeroed allocation that never sleeps.  There is no per-node slab
 * allocation yet, so the node is only a wish the allocator cannot honour. */
static void *kzalloc_node(size_t size, int nid)
{
	return kzalloc(size, GFP_NOWAIT);
}

/* Finds a block below limit (and at or above goal when it can), reserves
 * it and zeroes it through the direct map. */
static void *__init __alloc_memory_core_early(int nid, u64 size, u64 align, u64 goal, u64 limit)
{
	void *ptr;
	u64 addr;
	enum memblock_flags flags = choose_memblock_flags();

	if (limit > memblock.current_limit)
		limit = memblock.current_limit;

again:
	addr = memblock_find_in_range_node(size, align, goal, limit, nid, flags);
	if (!addr && (flags & MEMBLOCK_MIRROR)) {
		flags = (enum memblock_flags)(flags & ~MEMBLOCK_MIRROR);
		pr_warn("Could not allocate %pap bytes of mirrored memory\n", &size);
		goto again;
	}
	if (!addr)
		return nullptr;

	if (memblock_reserve(addr, size))
		return nullptr;

	ptr = __va(addr);
	memset(ptr, 0, size);
	return ptr;
}

static void *__init ___alloc_bootmem_nopanic(unsigned long size, unsigned long align,
					     unsigned long goal, unsigned long limit)
{
	void *ptr;

	if (WARN_ON_ONCE(slab_is_available()))
		return kzalloc(size, GFP_NOWAIT);

restart:
	ptr = __alloc_memory_core_early(NUMA_NO_NODE, size, align, goal, limit);
	if (ptr)
		return ptr;

	if (goal != 0) {
		goal = 0;
		goto restart;
	}
	return nullptr;
}

static __noreturn void __init bootmem_out_of_memory(unsigned long size)
{
	pr_alert("bootmem alloc of %lu bytes failed!\n", size);
	panic("Out of memory");
}

static void *__init ___alloc_bootmem(unsigned long size, unsigned long align, unsigned long goal,
				     unsigned long limit)
{
	void *mem = ___alloc_bootmem_nopanic(size, align, goal, limit);

	if (mem)
		return mem;
	bootmem_out_of_memory(size);
}

extern "C" {

void *__init __alloc_bootmem_nopanic(unsigned long size, unsigned long align, unsigned long goal)
{
	return ___alloc_bootmem_nopanic(size, align, goal, ULONG_MAX);
}

void *__init __alloc_bootmem(unsigned long size, unsigned long align, unsigned long goal)
{
	return ___alloc_bootmem(size, align, goal, ULONG_MAX);
}

void *__init __alloc_bootmem_low(unsigned long size, unsigned long align, unsigned long goal)
{
	return ___alloc_bootmem(size, align, goal, ARCH_LOW_ADDRESS_LIMIT);
}

void *__init __alloc_bootmem_low_nopanic(unsigned long size, unsigned long align, unsigned long goal)
{
	return ___alloc_bootmem_nopanic(size, align, goal, ARCH_LOW_ADDRESS_LIMIT);
}

/* On the node first, then on any node; both again without the goal. */
void *__init ___alloc_bootmem_node_nopanic(struct pglist_data *pgdat, unsigned long size,
					   unsigned long align, unsigned long goal, unsigned long limit)
{
	void *ptr;

again:
	ptr = __alloc_memory_core_early(pgdat->node_id, size, align, goal, limit);
	if (ptr)
		return ptr;

	ptr = __alloc_memory_core_early(NUMA_NO_NODE, size, align, goal, limit);
	if (ptr)
		return ptr;

	if (goal) {
		goal = 0;
		goto again;
	}
	return nullptr;
}

void *__init __alloc_bootmem_node_nopanic(struct pglist_data *pgdat, unsigned long size,
					  unsigned long align, unsigned long goal)
{
	if (WARN_ON_ONCE(slab_is_available()))
		return kzalloc_node(size, pgdat->node_id);

	return ___alloc_bootmem_node_nopanic(pgdat, size, align, goal, 0);
}

} /* extern "C" */

static void *__init ___alloc_bootmem_node(struct pglist_data *pgdat, unsigned long size,
					  unsigned long align, unsigned long goal, unsigned long limit)
{
	void *ptr = ___alloc_bootmem_node_nopanic(pgdat, size, align, goal, limit);

	if (ptr)
		return ptr;
	bootmem_out_of_memory(size);
}

extern "C" {

void *__init __alloc_bootmem_node(struct pglist_data *pgdat, unsigned long size, unsigned long align,
				  unsigned long goal)
{
	if (WARN_ON_ONCE(slab_is_available()))
		return kzalloc_node(size, pgdat->node_id);

	return ___alloc_bootmem_node(pgdat, size, align, goal, 0);
}

void *__init __alloc_bootmem_node_high(struct pglist_data *pgdat, unsigned long size,
				       unsigned long align, unsigned long goal)
{
	return __alloc_bootmem_node(pgdat, size, align, goal);
}

void *__init __alloc_bootmem_low_node(struct pglist_data *pgdat, unsigned long size,
				      unsigned long align, unsigned long goal)
{
	if (WARN_ON_ONCE(slab_is_available()))
		return kzalloc_node(size, pgdat->node_id);

	return ___alloc_bootmem_node(pgdat, size, align, goal, ARCH_LOW_ADDRESS_LIMIT);
}

void __init free_bootmem(unsigned long addr, unsigned long size)
{
	memblock_free(addr, size);
}

void __init free_bootmem_node(struct pglist_data *pgdat, unsigned long addr, unsigned long size)
{
	memblock_free(addr, size);
}

void __init free_bootmem_with_active_regions(int nid, unsigned long max_low_pfn)
{
	unsigned long start_pfn, end_pfn;
	int i;

	for_each_mem_pfn_range(i, nid, &start_pfn, &end_pfn, nullptr) {
		start_pfn = min(start_pfn, max_low_pfn);
		end_pfn = min(end_pfn, max_low_pfn);
		if (start_pfn < end_pfn)
			__memblock_free_early(PFN_PHYS(start_pfn), PFN_PHYS(end_pfn - start_pfn));
	}
}

/*
 * Releases one naturally aligned block of boot memory to the buddy
 * allocator: the pages lose their reserved mark and count, the zone gains
 * them as managed, and the block is freed with one reference.
 */
void __init __free_pages_bootmem(struct page *page, unsigned long pfn, unsigned int order)
{
	unsigned int nr_pages = 1U << order;
	struct page *p = page;

	for (unsigned int loop = 0; loop < nr_pages; loop++, p++) {
		if (loop + 1 < nr_pages)
			prefetchw(p + 1);
		__ClearPageReserved(p);
		set_page_count(p, 0);
	}

	page_zone(page)->managed_pages += nr_pages;
	set_page_count(page, 1);
	__free_pages(page, order);
}

} /* extern "C" */

/* The pages [start, end) in the largest naturally aligned blocks: at each
 * position the order is that of the lowest set bit of the frame number (at
 * most MAX_ORDER - 1), reduced until the block fits. */
static unsigned long __init __free_pages_memory(unsigned long start, unsigned long end)
{
	unsigned long released = 0;

	while (start < end) {
		unsigned long order = start ? min((unsigned long)MAX_ORDER - 1, (unsigned long)__builtin_ctzl(start))
					    : (unsigned long)MAX_ORDER - 1;

		while (start + (1UL << order) > end)
			order--;

		__free_pages_bootmem(pfn_to_page(start), start, (unsigned int)order);
		start += 1UL << order;
		released += 1UL << order;
	}
	return released;
}

extern "C" {

/* The hand-over: every free range below max_low_pfn goes to the buddy
 * allocator, every reserved range stays marked reserved.  Returns the
 * number of pages released. */
unsigned long __init free_all_bootmem(void)
{
	phys_addr_t start, end;
	unsigned long pages = 0;
	u64 i;

	reset_all_zones_managed_pages();

	/* Hot-plug marks only steered start-up allocations away; the page
	 * allocator must see all memory. */
	memblock_clear_hotplug(0, PHYS_ADDR_MAX);

	for_each_reserved_mem_region(i, &start, &end)
		reserve_bootmem_region(start, end);

	for_each_free_mem_range(i, NUMA_NO_NODE, MEMBLOCK_NONE, &start, &end, nullptr) {
		unsigned long start_pfn = PFN_UP(start);
		unsigned long end_pfn = min_t(unsigned long, PFN_DOWN(end), max_low_pfn);

		if (start_pfn < end_pfn)
			pages += __free_pages_memory(start_pfn, end_pfn);
	}

	totalram_pages += pages;
	return pages;
}

/* After the hand-over: the whole pages of a range go to the page
 * allocator one by one. */
void __init free_bootmem_late(unsigned long addr, unsigned long size)
{
	unsigned long cursor = PFN_UP(addr);
	unsigned long end = PFN_DOWN(addr + size);

	for (; cursor < end; cursor++) {
		__free_pages_bootmem(pfn_to_page(cursor), cursor, 0);
		totalram_pages++;
	}
}

/*
 * Releases the whole pages of a kernel-address range (start-up code and
 * data, for example) to the page allocator, filling them with poison when
 * it is a byte value (0-255).  Prints how much was freed when s names it.
 */
unsigned long free_reserved_area(void *start, void *end, int poison, const char *s)
{
	unsigned long pos = PAGE_ALIGN((unsigned long)start);
	unsigned long last = (unsigned long)end & PAGE_MASK;
	unsigned long pages = 0;

	for (; pos < last; pos += PAGE_SIZE, pages++) {
		struct page *page = virt_to_page(pos);

		if ((unsigned int)poison <= 0xff)
			memset(page_address(page), poison, PAGE_SIZE);
		__ClearPageReserved(page);
		init_page_count(page);
		__free_pages(page, 0);
		adjust_managed_page_count(page, 1);
	}

	if (pages && s)
		pr_info("Freeing %s memory: %ldK\n", s, (long)(pages << (PAGE_SHIFT - 10)));
	return pages;
}

} /* extern "C" */
