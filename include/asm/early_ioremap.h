/* Temporary mappings of physical memory during start-up, before ioremap
 * and vmalloc exist: up to 8 at a time, of up to 64 pages each, in the
 * boot-time fixed-map slots.  All must be released by the end of start-up. */
#ifndef _ASM_X86_EARLY_IOREMAP_H
#define _ASM_X86_EARLY_IOREMAP_H

#include <asm/fixmap.h>
#include <asm/pgtable_types.h>
#include <tarel/types.h>

extern "C" {
/* The architecture's side. */
void early_ioremap_init(void);
pmd_t *early_ioremap_pmd(unsigned long addr);
void __early_set_fixmap(enum fixed_addresses idx, phys_addr_t phys, pgprot_t flags);
void early_ioremap_shutdown(void);
pgprot_t early_memremap_pgprot_adjust(resource_size_t phys_addr, unsigned long size, pgprot_t prot);
bool is_early_ioremap_ptep(pte_t *ptep);

/* The generic side. */
void early_ioremap_setup(void);
void early_ioremap_reset(void);
void *early_ioremap(resource_size_t phys_addr, unsigned long size);
void *early_memremap(resource_size_t phys_addr, unsigned long size);
void *early_memremap_ro(resource_size_t phys_addr, unsigned long size);
void *early_memremap_prot(resource_size_t phys_addr, unsigned long size, unsigned long prot_val);
void early_iounmap(void *addr, unsigned long size);
void early_memunmap(void *addr, unsigned long size);
void copy_from_early_mem(void *dest, phys_addr_t src, unsigned long size);
}

#endif
