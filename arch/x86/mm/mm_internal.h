/* Private interfaces of the x86 kernel page-table set-up. */
#ifndef _ARCH_X86_MM_INTERNAL_H
#define _ARCH_X86_MM_INTERNAL_H

#include <asm/pgtable_types.h>
#include <tarel/types.h>

/* One piece of a direct-mapping request (physical bytes, end exclusive)
 * with the page sizes it may use: bit PG_LEVEL_2M, bit PG_LEVEL_1G. */
struct map_range {
	unsigned long start;
	unsigned long end;
	unsigned page_size_mask;
};

/* A request is cut into at most this many pieces. */
#define NR_RANGE_MR 5

extern "C" {
/* Page sizes the processor and options allow for the direct mapping. */
extern unsigned int page_size_mask;
extern unsigned long min_pfn_mapped;
extern unsigned long pgt_buf_start;
extern unsigned long pgt_buf_end;
extern unsigned long pgt_buf_top;

/* Cuts [start, end) into pieces by page size and returns their count;
 * before after_bootmem, 4-KiB pieces whose surrounding large page is all
 * memory are widened. */
int split_mem_range(struct map_range *mr, int nr_range, unsigned long start, unsigned long end);
void adjust_range_page_size_mask(struct map_range *mr, int nr_range);

/* The frame ranges the direct mapping covers. */
void add_pfn_range_mapped(unsigned long start_pfn, unsigned long end_pfn);
bool pfn_range_is_mapped(unsigned long start_pfn, unsigned long end_pfn);
void reset_pfn_range_mapped(void);

void *alloc_low_pages(unsigned int num);
unsigned long init_memory_mapping(unsigned long start, unsigned long end);
unsigned long kernel_physical_mapping_init(unsigned long paddr_start, unsigned long paddr_end,
					   unsigned long page_size_mask);
void early_alloc_pgt_buf(void);
void init_mem_mapping(void);
void init_trampoline(void);
void x86_configure_nx(void);
void x86_report_nx(void);
void zone_sizes_init(void);
void memblock_find_dma_reserve(void);
}

static inline void *alloc_low_page(void)
{
	return alloc_low_pages(1);
}

#endif
