/* The x86-64 kernel's virtual address-space layout (four-level paging). */
#ifndef _ASM_PGTABLE_64_TYPES_H
#define _ASM_PGTABLE_64_TYPES_H

#include <asm/page_64_types.h>

#define PUD_SIZE (_AC(1, UL) << PUD_SHIFT)
#define PUD_MASK (~(PUD_SIZE - 1))
#define PGDIR_SIZE (_AC(1, UL) << PGDIR_SHIFT)
#define PGDIR_MASK (~(PGDIR_SIZE - 1))

/* Physical addresses the kernel handles: 64 TiB. */
#define MAX_PHYSMEM_BITS 46
#define MAXMEM (_AC(1, UL) << MAX_PHYSMEM_BITS)

/* Default bases of the regions whose bases layout randomisation may move
 * (the direct mapping's is __PAGE_OFFSET_BASE_L4). */
#define __VMALLOC_BASE_L4 _AC(0xffffc90000000000, UL)
#define __VMEMMAP_BASE_L4 _AC(0xffffea0000000000, UL)

#define VMALLOC_SIZE_TB _AC(32, UL)
/* The direct mapping's share of the address space, in TiB. */
#define DIRECT_MAP_PHYSMEM_END_TB (_AC(1, UL) << (MAX_PHYSMEM_BITS - 40))

#ifndef __ASSEMBLY__
extern "C" {
extern unsigned long vmalloc_base;
extern unsigned long vmemmap_base;
}
#endif

#define VMALLOC_START vmalloc_base
#define VMALLOC_END (VMALLOC_START + (VMALLOC_SIZE_TB << 40) - 1)
#define VMALLOC_TOTAL (VMALLOC_END - VMALLOC_START)
#define VMEMMAP_START vmemmap_base

/* The per-CPU entry areas: one top-level slot below the ESP fix-up
 * stacks. */
#define CPU_ENTRY_AREA_PGD _AC(-4, L)
#define CPU_ENTRY_AREA_BASE _AC(0xfffffe0000000000, UL)

/* Modules sit between the kernel image mapping and the fixed map. */
#define MODULES_VADDR (__START_KERNEL_map + KERNEL_IMAGE_SIZE)
#define MODULES_END _AC(0xffffffffff000000, UL)

#endif
