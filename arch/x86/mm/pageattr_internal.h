/* The attribute engine's request and the table helpers it builds and
 * tears down separate mappings with; shared with its in-kernel suite. */
#ifndef _X86_MM_PAGEATTR_INTERNAL_H
#define _X86_MM_PAGEATTR_INTERNAL_H

#include <asm/pgtable.h>
#include <tarel/types.h>

struct page;

/* One attribute change; lives on the caller's stack. */
struct cpa_data {
	unsigned long *vaddr;   /* start address, or array of addresses */
	pgd_t *pgd;             /* separate top-level table, or null */
	pgprot_t mask_set;
	pgprot_t mask_clr;
	unsigned long numpages; /* pages left; after a step: pages it handled */
	int flags;
	unsigned long pfn;      /* frame of the page just handled */
	unsigned force_split : 1;
	int curpage;            /* index into the arrays */
	struct page **pages;
};

extern "C" {
int __cpa_process_fault(struct cpa_data *cpa, unsigned long vaddr, int primary);

/* A zeroed table installed under the entry: 0, or -1 without memory. */
int alloc_pte_page(pmd_t *pmd);
int alloc_pmd_page(pud_t *pud);

/* Map frames from cpa->pfn (advancing it) at [start, end) under one PUD
 * entry: pages mapped, or -1. */
long populate_pmd(struct cpa_data *cpa, unsigned long start, unsigned long end, unsigned long num_pages,
		  pud_t *pud, pgprot_t pgprot);
void populate_pte(struct cpa_data *cpa, unsigned long start, unsigned long end, unsigned long num_pages,
		  pmd_t *pmd, pgprot_t pgprot);

/* Clear [start, end) and free the tables that become empty: a PTE table
 * (clearing its PMD entry), then a PMD table (clearing its PUD entry).
 * unmap_pte_range says whether it freed the PTE table. */
bool unmap_pte_range(pmd_t *pmd, unsigned long start, unsigned long end);
void __unmap_pmd_range(pud_t *pud, pmd_t *pmd, unsigned long start, unsigned long end);
void unmap_pmd_range(pud_t *pud, unsigned long start, unsigned long end);
bool try_to_free_pmd_page(pmd_t *pmd);
}

#endif
