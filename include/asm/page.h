/* Conversions between physical and kernel virtual addresses. */
#ifndef _ASM_PAGE_H
#define _ASM_PAGE_H

#include <asm/page_64_types.h>
#include <tarel/types.h>

extern "C" {
extern unsigned long phys_base;
extern unsigned long page_offset_base;

/* True when x is an image or direct-map address whose frame has a memory
 * map. */
bool __virt_addr_valid(unsigned long x);
}

#define __PAGE_OFFSET page_offset_base
#define PAGE_OFFSET ((unsigned long)__PAGE_OFFSET)

/* Kernel-image addresses: link address less the mapping base plus where
 * the image really is. */
#define __pa_symbol(x) ((unsigned long)(x) - __START_KERNEL_map + phys_base)
#define __pa(x) ((unsigned long)(x) >= __START_KERNEL_map ? __pa_symbol(x) : (unsigned long)(x) - PAGE_OFFSET)
#define __va(x) ((void *)((unsigned long)(x) + PAGE_OFFSET))
#define virt_addr_valid(kaddr) __virt_addr_valid((unsigned long)(kaddr))

/* Byte offset of an address within its page. */
#define offset_in_page(p) ((unsigned long)(p) & ~PAGE_MASK)
#define PFN_ALIGN(x) (((unsigned long)(x) + (PAGE_SIZE - 1)) & PAGE_MASK)
#define PFN_UP(x) (((x) + PAGE_SIZE - 1) >> PAGE_SHIFT)
#define PFN_DOWN(x) ((x) >> PAGE_SHIFT)
#define PFN_PHYS(x) ((phys_addr_t)(x) << PAGE_SHIFT)
#define PHYS_PFN(x) ((unsigned long)((x) >> PAGE_SHIFT))
#define __pfn_to_phys(pfn) PFN_PHYS(pfn)
#define __phys_to_pfn(paddr) PHYS_PFN(paddr)

#define pgd_index(a) (((a) >> PGDIR_SHIFT) & (PTRS_PER_PGD - 1))
#define pud_index(a) (((a) >> PUD_SHIFT) & (PTRS_PER_PUD - 1))
#define pmd_index(a) (((a) >> PMD_SHIFT) & (PTRS_PER_PMD - 1))

typedef unsigned long pgdval_t;
typedef unsigned long pudval_t;
typedef unsigned long pmdval_t;
typedef unsigned long pteval_t;

#endif
