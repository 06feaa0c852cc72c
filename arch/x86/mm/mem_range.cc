/* Cutting a direct-mapping request into pieces by page size, and the table
 * of frame ranges the direct mapping covers.  Pure bookkeeping: the page
 * tables are written by kernel_physical_mapping_init. */

#include "mm_internal.h"

#include <asm/page.h>
#include <asm/pgtable_64_types.h>
#include <tarel/bug.h>
#include <tarel/init.h>
#include <tarel/kernel.h>
#include <tarel/memblock.h>
#include <tarel/printk.h>
#include <tarel/range.h>

extern "C" {
unsigned int page_size_mask;
int after_bootmem;

/* The mapped frame ranges, kept merged and sorted; E820_MAX_ENTRIES
 * ranges of the memory map can never need more. */
struct range pfn_mapped[320];
int nr_pfn_mapped;

unsigned long max_pfn_mapped;
unsigned long max_low_pfn_mapped;
}

#define PFN_PER_2M (PMD_SIZE >> PAGE_SHIFT)
#define PFN_PER_1G (PUD_SIZE >> PAGE_SHIFT)

static int save_mr(struct map_range *mr, int nr_range, unsigned long start_pfn, unsigned long end_pfn,
		   unsigned long page_size_mask)
{
	if (start_pfn < end_pfn) {
		if (nr_range >= NR_RANGE_MR)
			panic("run out of range for init_memory_mapping\n");
		mr[nr_range].start = start_pfn << PAGE_SHIFT;
		mr[nr_range].end = end_pfn << PAGE_SHIFT;
		mr[nr_range].page_size_mask = (unsigned)page_size_mask;
		nr_range++;
	}
	return nr_range;
}

/* Before the page allocator runs, a piece may use a large page it does not
 * fill when the whole large page is memory: mapping the rest of it does no
 * harm, and saves page tables. */
extern "C" void adjust_range_page_size_mask(struct map_range *mr, int nr_range)
{
	for (int i = 0; i < nr_range; i++) {
		if ((page_size_mask & (1U << PG_LEVEL_2M)) && !(mr[i].page_size_mask & (1U << PG_LEVEL_2M))) {
			unsigned long start = ALIGN_DOWN(mr[i].start, PMD_SIZE);
			unsigned long end = ALIGN(mr[i].end, PMD_SIZE);

			if (memblock_is_region_memory(start, end - start))
				mr[i].page_size_mask |= 1U << PG_LEVEL_2M;
		}
		if ((page_size_mask & (1U << PG_LEVEL_1G)) && !(mr[i].page_size_mask & (1U << PG_LEVEL_1G))) {
			unsigned long start = ALIGN_DOWN(mr[i].start, PUD_SIZE);
			unsigned long end = ALIGN(mr[i].end, PUD_SIZE);

			if (memblock_is_region_memory(start, end - start))
				mr[i].page_size_mask |= 1U << PG_LEVEL_1G;
		}
	}
}

static const char *page_size_string(const struct map_range *mr)
{
	static const char str_1g[] = "1G";
	static const char str_2m[] = "2M";
	static const char str_4k[] = "4k";

	if (mr->page_size_mask & (1U << PG_LEVEL_1G))
		return str_1g;
	if (mr->page_size_mask & (1U << PG_LEVEL_2M))
		return str_2m;
	return str_4k;
}

extern "C" int split_mem_range(struct map_range *mr, int nr_range, unsigned long start, unsigned long end)
{
	unsigned long start_pfn, end_pfn, limit_pfn;
	unsigned long pfn;
	int i;

	limit_pfn = PFN_DOWN(end);

	/* Head: 4 KiB pages up to the first 2 MiB boundary. */
	pfn = start_pfn = PFN_DOWN(start);
	end_pfn = ALIGN(pfn, PFN_PER_2M);
	if (end_pfn > limit_pfn)
		end_pfn = limit_pfn;
	if (start_pfn < end_pfn) {
		nr_range = save_mr(mr, nr_range, start_pfn, end_pfn, 0);
		pfn = end_pfn;
	}

	/* 2 MiB pages up to the first 1 GiB boundary. */
	start_pfn = ALIGN(pfn, PFN_PER_2M);
	end_pfn = ALIGN(pfn, PFN_PER_1G);
	if (end_pfn > ALIGN_DOWN(limit_pfn, PFN_PER_2M))
		end_pfn = ALIGN_DOWN(limit_pfn, PFN_PER_2M);
	if (start_pfn < end_pfn) {
		nr_range = save_mr(mr, nr_range, start_pfn, end_pfn, page_size_mask & (1U << PG_LEVEL_2M));
		pfn = end_pfn;
	}

	/* 1 GiB pages over the whole gigabytes. */
	start_pfn = ALIGN(pfn, PFN_PER_1G);
	end_pfn = ALIGN_DOWN(limit_pfn, PFN_PER_1G);
	if (start_pfn < end_pfn) {
		nr_range = save_mr(mr, nr_range, start_pfn, end_pfn,
				   page_size_mask & ((1U << PG_LEVEL_2M) | (1U << PG_LEVEL_1G)));
		pfn = end_pfn;
	}

	/* 2 MiB pages over the tail's whole 2 MiB blocks. */
	start_pfn = ALIGN(pfn, PFN_PER_2M);
	end_pfn = ALIGN_DOWN(limit_pfn, PFN_PER_2M);
	if (start_pfn < end_pfn) {
		nr_range = save_mr(mr, nr_range, start_pfn, end_pfn, page_size_mask & (1U << PG_LEVEL_2M));
		pfn = end_pfn;
	}

	/* Tail: 4 KiB pages. */
	start_pfn = pfn;
	end_pfn = limit_pfn;
	nr_range = save_mr(mr, nr_range, start_pfn, end_pfn, 0);

	if (!after_bootmem)
		adjust_range_page_size_mask(mr, nr_range);

	/* Fold touching pieces of the same page sizes into one. */
	for (i = 0; nr_range > 1 && i < nr_range - 1; i++) {
		if (mr[i].end != mr[i + 1].start || mr[i].page_size_mask != mr[i + 1].page_size_mask)
			continue;
		/* The later piece takes the earlier one's place and start. */
		unsigned long old_start = mr[i].start;
		for (int j = i; j < nr_range - 1; j++)
			mr[j] = mr[j + 1];
		mr[i].start = old_start;
		nr_range--;
		i--;
	}

	for (i = 0; i < nr_range; i++)
		pr_debug(" [mem %#010lx-%#010lx] page %s\n", mr[i].start, mr[i].end - 1, page_size_string(&mr[i]));

	return nr_range;
}

extern "C" void add_pfn_range_mapped(unsigned long start_pfn, unsigned long end_pfn)
{
	nr_pfn_mapped = add_range_with_merge(pfn_mapped, ARRAY_SIZE(pfn_mapped), nr_pfn_mapped, start_pfn, end_pfn);
	nr_pfn_mapped = clean_sort_range(pfn_mapped, ARRAY_SIZE(pfn_mapped));

	max_pfn_mapped = max(max_pfn_mapped, end_pfn);
	if (start_pfn < (1UL << (32 - PAGE_SHIFT)))
		max_low_pfn_mapped = max(max_low_pfn_mapped, min(end_pfn, 1UL << (32 - PAGE_SHIFT)));
}

extern "C" bool pfn_range_is_mapped(unsigned long start_pfn, unsigned long end_pfn)
{
	for (int i = 0; i < nr_pfn_mapped; i++)
		if (start_pfn >= pfn_mapped[i].start && end_pfn <= pfn_mapped[i].end)
			return true;
	return false;
}

/* For tests and for a rebuilt map: nothing is mapped. */
extern "C" void reset_pfn_range_mapped(void)
{
	nr_pfn_mapped = 0;
	max_pfn_mapped = 0;
	max_low_pfn_mapped = 0;
}
