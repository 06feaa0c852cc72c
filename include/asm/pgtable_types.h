/* x86 page-table entry bits, entry types and the kernel's protections. */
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
#define _PAGE_BIT_PAT 7
#define _PAGE_BIT_GLOBAL 8
#define _PAGE_BIT_PAT_LARGE 12
#define _PAGE_BIT_NX 63

#define _PAGE_PRESENT (_AC(1, UL) << _PAGE_BIT_PRESENT)
#define _PAGE_RW (_AC(1, UL) << _PAGE_BIT_RW)
#define _PAGE_USER (_AC(1, UL) << _PAGE_BIT_USER)
#define _PAGE_PWT (_AC(1, UL) << _PAGE_BIT_PWT)
#define _PAGE_PCD (_AC(1, UL) << _PAGE_BIT_PCD)
#define _PAGE_ACCESSED (_AC(1, UL) << _PAGE_BIT_ACCESSED)
#define _PAGE_DIRTY (_AC(1, UL) << _PAGE_BIT_DIRTY)
#define _PAGE_PSE (_AC(1, UL) << _PAGE_BIT_PSE)
#define _PAGE_PAT (_AC(1, UL) << _PAGE_BIT_PAT)
#define _PAGE_GLOBAL (_AC(1, UL) << _PAGE_BIT_GLOBAL)
#define _PAGE_PAT_LARGE (_AC(1, UL) << _PAGE_BIT_PAT_LARGE)
#define _PAGE_NX (_AC(1, UL) << _PAGE_BIT_NX)

/* 0x63: a table entry (present, writable, accessed, dirty). */
#define _KERNPG_TABLE_NOENC (_PAGE_PRESENT | _PAGE_RW | _PAGE_ACCESSED | _PAGE_DIRTY)
#define _KERNPG_TABLE _KERNPG_TABLE_NOENC
/* 0x67: the same, reachable from user mode (the leaf decides). */
#define _PAGE_TABLE_NOENC (_KERNPG_TABLE_NOENC | _PAGE_USER)
#define _PAGE_TABLE _PAGE_TABLE_NOENC
/* 0xe3 / 0x1e3: a 2-MiB kernel mapping, without and with the global bit. */
#define __PAGE_KERNEL_LARGE_EXEC (_PAGE_PRESENT | _PAGE_RW | _PAGE_ACCESSED | _PAGE_DIRTY | _PAGE_PSE)
#define __PAGE_KERNEL_LARGE_EXEC_GLOBAL (__PAGE_KERNEL_LARGE_EXEC | _PAGE_GLOBAL)

#define _PAGE_CACHE_MASK (_PAGE_PWT | _PAGE_PCD | _PAGE_PAT)
#define _PAGE_LARGE_CACHE_MASK (_PAGE_PWT | _PAGE_PCD | _PAGE_PAT_LARGE)

/* Kernel protections before __default_kernel_pte_mask limits them. */
#define __PAGE_KERNEL_EXEC (_PAGE_PRESENT | _PAGE_RW | _PAGE_DIRTY | _PAGE_ACCESSED | _PAGE_GLOBAL)
#define __PAGE_KERNEL (__PAGE_KERNEL_EXEC | _PAGE_NX)
#define __PAGE_KERNEL_RO (__PAGE_KERNEL & ~_PAGE_RW)
#define __PAGE_KERNEL_RX (__PAGE_KERNEL_EXEC & ~_PAGE_RW)
#define __PAGE_KERNEL_NOCACHE (__PAGE_KERNEL | _PAGE_PCD | _PAGE_PWT)
#define __PAGE_KERNEL_LARGE (__PAGE_KERNEL | _PAGE_PSE)
#define __PAGE_KERNEL_IO (__PAGE_KERNEL)
#define __PAGE_KERNEL_IO_NOCACHE (__PAGE_KERNEL_NOCACHE)
/* Protection-none (0x120): not present, but a table entry that holds a
 * frame and is never mistaken for an empty one. */
#define _PAGE_PROTNONE _PAGE_GLOBAL
#define __PAGE_NONE (_PAGE_ACCESSED | _PAGE_PROTNONE)

#define PTE_PFN_MASK _AC(0x000ffffffffff000, UL)
#define PTE_FLAGS_MASK (~PTE_PFN_MASK)
#define PMD_PAGE_PFN_MASK _AC(0x000fffffffe00000, UL)
#define PUD_PAGE_PFN_MASK _AC(0x000fffffc0000000, UL)

#ifndef __ASSEMBLY__

#include <tarel/types.h>

/* Page-size levels of a mapping. */
enum pg_level {
	PG_LEVEL_NONE,
	PG_LEVEL_4K,
	PG_LEVEL_2M,
	PG_LEVEL_1G,
	PG_LEVEL_512G,
	PG_LEVEL_NUM
};

typedef unsigned long pteval_t;
typedef unsigned long pmdval_t;
typedef unsigned long pudval_t;
typedef unsigned long p4dval_t;
typedef unsigned long pgdval_t;
typedef unsigned long pgprotval_t;

typedef struct { pteval_t pte; } pte_t;
typedef struct { pmdval_t pmd; } pmd_t;
typedef struct { pudval_t pud; } pud_t;
typedef struct { pgdval_t pgd; } pgd_t;
/* Four-level paging: the fifth level is folded into the top level. */
typedef struct { pgd_t pgd; } p4d_t;
typedef struct { pgprotval_t pgprot; } pgprot_t;

#define __pgprot(x) ((pgprot_t){ (x) })
#define pgprot_val(x) ((x).pgprot)

/* Cache modes; their page-table bits come from the PAT tables. */
enum page_cache_mode {
	_PAGE_CACHE_MODE_WB = 0,
	_PAGE_CACHE_MODE_WC = 1,
	_PAGE_CACHE_MODE_UC_MINUS = 2,
	_PAGE_CACHE_MODE_UC = 3,
	_PAGE_CACHE_MODE_WT = 4,
	_PAGE_CACHE_MODE_WP = 5,
	_PAGE_CACHE_MODE_NUM = 8
};

extern "C" {
extern u64 __supported_pte_mask;
extern u64 __default_kernel_pte_mask;
}

/* The protections every kernel mapping is built from, limited to what
 * the processor and the options allow. */
#define PAGE_KERNEL __pgprot(__PAGE_KERNEL & __default_kernel_pte_mask)
#define PAGE_KERNEL_RO __pgprot(__PAGE_KERNEL_RO & __default_kernel_pte_mask)
#define PAGE_KERNEL_RX __pgprot(__PAGE_KERNEL_RX & __default_kernel_pte_mask)
#define PAGE_KERNEL_EXEC __pgprot(__PAGE_KERNEL_EXEC & __default_kernel_pte_mask)
#define PAGE_KERNEL_LARGE __pgprot(__PAGE_KERNEL_LARGE & __default_kernel_pte_mask)
#define PAGE_KERNEL_IO __pgprot(__PAGE_KERNEL_IO & __default_kernel_pte_mask)
#define PAGE_KERNEL_IO_NOCACHE __pgprot(__PAGE_KERNEL_IO_NOCACHE & __default_kernel_pte_mask)
#define PAGE_NONE __pgprot(__PAGE_NONE)

/* Cache-mode bits of a 4-KiB entry, from the PAT set-up; the large-page
 * form moves the PAT bit from bit 7 to bit 12. */
extern "C" unsigned long cachemode2protval(enum page_cache_mode pcm);
static inline pgprot_t cachemode2pgprot(enum page_cache_mode pcm)
{
	return __pgprot(cachemode2protval(pcm));
}
static inline pgprotval_t protval_4k_2_large(pgprotval_t val)
{
	return (val & ~(_PAGE_PAT | _PAGE_PAT_LARGE)) | ((val & _PAGE_PAT) << (_PAGE_BIT_PAT_LARGE - _PAGE_BIT_PAT));
}
static inline pgprot_t pgprot_4k_2_large(pgprot_t pgprot)
{
	return __pgprot(protval_4k_2_large(pgprot_val(pgprot)));
}

/* Kernel tables and their page counts per level (direct mapping). */
extern "C" void update_page_count(int level, unsigned long pages);

#endif /* !__ASSEMBLY__ */

#endif
