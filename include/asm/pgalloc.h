/* Page-table pages: allocation of the tables of each level, and the
 * "make sure this entry points to a table" helpers that page-table walks
 * call before descending.
 *
 * Tables are one zeroed page each.  Kernel tables never charge a memory
 * group; they live as long as the kernel mapping they serve. */
#ifndef _ASM_PGALLOC_H
#define _ASM_PGALLOC_H

#include <asm/pgtable.h>
#include <tarel/bug.h>
#include <tarel/gfp.h>
#include <tarel/mm.h>

struct mm_struct;

/* A zeroed kernel PTE table, or NULL. */
static inline pte_t *pte_alloc_one_kernel(struct mm_struct *mm, unsigned long address)
{
	return (pte_t *)get_zeroed_page(GFP_KERNEL);
}

static inline void pte_free_kernel(struct mm_struct *mm, pte_t *pte)
{
	BUG_ON((unsigned long)pte & (PAGE_SIZE - 1));
	free_page((unsigned long)pte);
}

extern "C" {
/* A zeroed PMD table with its split lock, or NULL. */
pmd_t *pmd_alloc_one(struct mm_struct *mm, unsigned long addr);
void pmd_free(struct mm_struct *mm, pmd_t *pmd);
/* A zeroed PUD table, or NULL. */
pud_t *pud_alloc_one(struct mm_struct *mm, unsigned long addr);
void pud_free(struct mm_struct *mm, pud_t *pud);

/* Make the entry point to a table; 0 (also when someone else installed one
 * meanwhile) or -ENOMEM.  Callers test the entry for none first.  The
 * top-level entry is the P4D entry: that level is folded. */
int __pud_alloc(struct mm_struct *mm, p4d_t *p4d, unsigned long address);
int __pmd_alloc(struct mm_struct *mm, pud_t *pud, unsigned long address);
int __pte_alloc_kernel(pmd_t *pmd, unsigned long address);
}

static inline pud_t *pud_alloc(struct mm_struct *mm, p4d_t *p4d, unsigned long address)
{
	return (unlikely(p4d_none(*p4d)) && __pud_alloc(mm, p4d, address)) ? NULL
									  : pud_offset(p4d, address);
}

static inline pmd_t *pmd_alloc(struct mm_struct *mm, pud_t *pud, unsigned long address)
{
	return (unlikely(pud_none(*pud)) && __pmd_alloc(mm, pud, address)) ? NULL
									  : pmd_offset(pud, address);
}

static inline pte_t *pte_alloc_kernel(pmd_t *pmd, unsigned long address)
{
	return (unlikely(pmd_none(*pmd)) && __pte_alloc_kernel(pmd, address))
		       ? NULL
		       : pte_offset_kernel(pmd, address);
}

#endif
