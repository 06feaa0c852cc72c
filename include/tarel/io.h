/* Device memory mappings, the architecture-independent side: the page-table
 * filler behind every ioremap, its use of huge leaves, and memremap for
 * memory-like ranges (which hands out the direct mapping for ordinary RAM).
 *
 * All of it may sleep: table pages are allocated with GFP_KERNEL and the
 * resource tree is read under its sleeping lock. */
#ifndef _TAREL_IO_H
#define _TAREL_IO_H

#include <asm/io.h>
#include <asm/pgtable_types.h>
#include <tarel/types.h>

/* memremap flags: any combination, tried in this order. */
enum {
	MEMREMAP_WB = 1 << 0,
	MEMREMAP_WT = 1 << 1,
	MEMREMAP_WC = 1 << 2,
};

extern "C" {

/* Fills the kernel tables for [addr, end) with frames from phys on, using
 * 1-GiB and 2-MiB leaves where allowed and aligned.  The virtual range
 * belongs to the caller and must be unmapped.  0 or -ENOMEM; tables built
 * before a failure stay (the caller frees the virtual area). */
[[nodiscard]] int ioremap_page_range(unsigned long addr, unsigned long end, phys_addr_t phys_addr,
				     pgprot_t prot);

/* Whether ioremap_page_range may use 1-GiB / 2-MiB leaves: set once by
 * ioremap_huge_init, off with "nohugeiomap". */
extern int ioremap_huge_disabled;
extern int ioremap_pud_capable;
extern int ioremap_pmd_capable;
void ioremap_huge_init(void);
int ioremap_pud_enabled(void);
int ioremap_pmd_enabled(void);

/* The architecture's answer: whether the processor has the leaf size. */
int arch_ioremap_pud_supported(void);
int arch_ioremap_pmd_supported(void);

/* A kernel address for [offset, offset + size) or NULL: the direct mapping
 * for RAM asked write-back, else an ioremap of the first flag that works.
 * RAM is refused for the other types, and so is a range partly RAM. */
void *memremap(resource_size_t offset, size_t size, unsigned long flags);
/* Undoes memremap; a direct-mapping address needs nothing. */
void memunmap(void *addr);

/* Whether RAM may be handed out through the direct mapping (always here). */
bool arch_memremap_can_ram_remap(resource_size_t offset, size_t size, unsigned long flags);

} /* extern "C" */

#endif
