#ifndef _ASM_PGTABLE_TYPES_H
#define _ASM_PGTABLE_TYPES_H

#include <asm/page_64_types.h>

#define _PAGE_BIT_PRESENT 0
#define _PAGE_BIT_RW 1
#define _PAGE_BIT_USER 2
#define _PAGE_BIT_PWT 3
#define _PAGE_BIT_PCD 4
#define _PAGE_BIT_ACCESSED 5
#define _PAGE_BIT_DIRTY 6
#define _PAGE_BIT_PSE 7
#define _PAGE_BIT_GLOBAL 8
#define _PAGE_BIT_NX 63

#define _PAGE_PRESENT (_AC(1, UL) << _PAGE_BIT_PRESENT)
#define _PAGE_RW (_AC(1, UL) << _PAGE_BIT_RW)
#define _PAGE_USER (_AC(1, UL) << _PAGE_BIT_USER)
#define _PAGE_PWT (_AC(1, UL) << _PAGE_BIT_PWT)
#define _PAGE_PCD (_AC(1, UL) << _PAGE_BIT_PCD)
#define _PAGE_ACCESSED (_AC(1, UL) << _PAGE_BIT_ACCESSED)
#define _PAGE_DIRTY (_AC(1, UL) << _PAGE_BIT_DIRTY)
#define _PAGE_PSE (_AC(1, UL) << _PAGE_BIT_PSE)
#define _PAGE_GLOBAL (_AC(1, UL) << _PAGE_BIT_GLOBAL)
#define _PAGE_NX (_AC(1, UL) << _PAGE_BIT_NX)

/* 0x63: a table entry (present, writable, accessed, dirty). */
#define _KERNPG_TABLE_NOENC (_PAGE_PRESENT | _PAGE_RW | _PAGE_ACCESSED | _PAGE_DIRTY)
#define _PAGE_TABLE_NOENC (_KERNPG_TABLE_NOENC | _PAGE_USER)
/* 0xe3 / 0x1e3: a 2-MiB kernel mapping, without and with the global bit. */
#define __PAGE_KERNEL_LARGE_EXEC (_PAGE_PRESENT | _PAGE_RW | _PAGE_ACCESSED | _PAGE_DIRTY | _PAGE_PSE)
#define __PAGE_KERNEL_LARGE_EXEC_GLOBAL (__PAGE_KERNEL_LARGE_EXEC | _PAGE_GLOBAL)

#define PTE_PFN_MASK _AC(0x000ffffffffff000, UL)

#endif
