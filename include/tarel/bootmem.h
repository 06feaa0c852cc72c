/* Boot-time allocation for early set-up code: zeroed blocks carved out of
 * the free ranges of memblock and marked reserved there.  goal is a
 * preferred lowest physical address (0 for none); when nothing fits above
 * it the search is repeated from 0. */
#ifndef _TAREL_BOOTMEM_H
#define _TAREL_BOOTMEM_H

#include <asm/page_64_types.h>
#include <tarel/memblock.h>

struct pglist_data;

/* Upper limit of the _low variants. */
#define ARCH_LOW_ADDRESS_LIMIT 0xffffffffUL
/* Default goal of the short forms: above the ISA DMA zone (16 MiB). */
#define BOOTMEM_LOW_LIMIT 0x1000000UL

extern "C" {
void *__alloc_bootmem(unsigned long size, unsigned long align, unsigned long goal);
void *__alloc_bootmem_nopanic(unsigned long size, unsigned long align, unsigned long goal);
void *__alloc_bootmem_low(unsigned long size, unsigned long align, unsigned long goal);
void *__alloc_bootmem_low_nopanic(unsigned long size, unsigned long align, unsigned long goal);
/* On pgdat's node first, then on any node. */
void *__alloc_bootmem_node(struct pglist_data *pgdat, unsigned long size, unsigned long align,
			   unsigned long goal);
void *__alloc_bootmem_node_high(struct pglist_data *pgdat, unsigned long size, unsigned long align,
				unsigned long goal);
void *__alloc_bootmem_node_nopanic(struct pglist_data *pgdat, unsigned long size,
				   unsigned long align, unsigned long goal);
void *___alloc_bootmem_node_nopanic(struct pglist_data *pgdat, unsigned long size,
				    unsigned long align, unsigned long goal, unsigned long limit);
void *__alloc_bootmem_low_node(struct pglist_data *pgdat, unsigned long size, unsigned long align,
			       unsigned long goal);

void free_bootmem(unsigned long addr, unsigned long size);
void free_bootmem_node(struct pglist_data *pgdat, unsigned long addr, unsigned long size);
/* Frees the memory ranges of node nid below max_low_pfn back to the free
 * ranges. */
void free_bootmem_with_active_regions(int nid, unsigned long max_low_pfn);

/* The hand-over to the page allocator: releases every free range below
 * max_low_pfn; returns the number of pages. */
unsigned long free_all_bootmem(void);
/* After the hand-over: the whole pages of a physical range go straight to
 * the page allocator. */
void free_bootmem_late(unsigned long addr, unsigned long size);
/* Releases the whole pages of a kernel-address range, filled with poison
 * when it is 0-255; prints "Freeing <s> memory" when s is given. */
unsigned long free_reserved_area(void *start, void *end, int poison, const char *s);
/* The boot memory test over the free ranges within [start, end), when
 * "memtest" asked for it. */
void early_memtest(phys_addr_t start, phys_addr_t end);
}

#define alloc_bootmem(x) __alloc_bootmem(x, SMP_CACHE_BYTES, BOOTMEM_LOW_LIMIT)
#define alloc_bootmem_nopanic(x) __alloc_bootmem_nopanic(x, SMP_CACHE_BYTES, BOOTMEM_LOW_LIMIT)
#define alloc_bootmem_pages(x) __alloc_bootmem(x, PAGE_SIZE, BOOTMEM_LOW_LIMIT)
#define alloc_bootmem_low(x) __alloc_bootmem_low(x, SMP_CACHE_BYTES, 0)

#endif
