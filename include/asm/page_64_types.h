/* The x86-64 kernel's address-space constants. */
#ifndef _ASM_PAGE_64_TYPES_H
#define _ASM_PAGE_64_TYPES_H

#ifdef __ASSEMBLY__
#define _AC(x, y) x
#else
#define __AC(x, y) (x##y)
#define _AC(x, y) __AC(x, y)
#endif

#define PAGE_SHIFT 12
#define PAGE_SIZE (_AC(1, UL) << PAGE_SHIFT)
#define PAGE_MASK (~(PAGE_SIZE - 1))
#define PMD_SHIFT 21
#define PMD_SIZE (_AC(1, UL) << PMD_SHIFT)
#define PMD_MASK (~(PMD_SIZE - 1))
#define PUD_SHIFT 30
#define PGDIR_SHIFT 39
#define PTRS_PER_PGD 512
#define PTRS_PER_PUD 512
#define PTRS_PER_PMD 512
#define PTRS_PER_PTE 512

#define THREAD_SIZE_ORDER 2
#define THREAD_SIZE (PAGE_SIZE << THREAD_SIZE_ORDER)

/* Kernel text mapping and the physical address the image is linked for. */
#define __START_KERNEL_map _AC(0xffffffff80000000, UL)
#define __PHYSICAL_START _AC(0x1000000, UL)
#define __START_KERNEL (__START_KERNEL_map + __PHYSICAL_START)
/* The image may sit anywhere in the first gigabyte of the mapping; the
 * module range follows it. */
#define KERNEL_IMAGE_SIZE (1024 * 1024 * 1024)

/* Default start of the direct mapping of all physical memory. */
#define __PAGE_OFFSET_BASE_L4 _AC(0xffff888000000000, UL)
#define __PHYSICAL_MASK_SHIFT 52
#define __VIRTUAL_MASK_SHIFT 47

#define MAX_PHYSADDR_EARLY _AC(0x3fffffffffff, UL)

#endif
