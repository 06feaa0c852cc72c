/* Kernel page-table entries written one at a time: the fixed map. */

#include <asm/fixmap.h>
#include <asm/mtrr.h>
#include <asm/page.h>
#include <asm/pgalloc.h>
#include <asm/pgtable.h>
#include <asm/tlbflush.h>
#include <tarel/bug.h>
#include <tarel/compiler.h>
#include <tarel/gfp.h>
#include <tarel/mm_types.h>
#include <tarel/printk.h>

extern "C" {
/* Installs of fixed-map slots, for the curious. */
int fixmaps_set;
}

extern "C" void __native_set_fixmap(enum fixed_addresses idx, pte_t pte)
{
	unsigned long address = __fix_to_virt(idx);

	if (idx >= __end_of_fixed_addresses) {
		BUG();
		return;
	}
	set_pte_vaddr(address, pte);
	fixmaps_set++;
}

extern "C" void native_set_fixmap(unsigned idx, phys_addr_t phys, pgprot_t flags)
{
	/* Kernel mappings only use the bits allowed for them. */
	pgprot_val(flags) &= __default_kernel_pte_mask;
	__native_set_fixmap((enum fixed_addresses)idx, pfn_pte(phys >> PAGE_SHIFT, flags));
}

/*
 * Huge leaves of kernel mappings.  The caller owns the virtual range (a
 * fresh device mapping), so nobody else reads or writes these slots while
 * they change.
 */

/* Whether the MTRRs give [addr, addr + size) one type, or at least
 * write-back everywhere: a leaf carries a single memory type, and a range
 * the MTRRs split would get the wrong type on part of it. */
static bool mtrr_allows_leaf(phys_addr_t addr, unsigned long size, u8 *type)
{
	u8 uniform;

	*type = mtrr_type_lookup(addr, addr + size - 1, &uniform);
	return *type == MTRR_TYPE_INVALID || uniform || *type == MTRR_TYPE_WRBACK;
}

/* A leaf's protection: the PAT bit moves to its large-page position. */
static pgprot_t leaf_prot(pgprot_t prot)
{
	return __pgprot(pgprot_val(pgprot_4k_2_large(prot)) | _PAGE_PSE);
}

extern "C" int pud_set_huge(pud_t *pud, phys_addr_t addr, pgprot_t prot)
{
	u8 mtrr;

	if (!mtrr_allows_leaf(addr, PUD_SIZE, &mtrr))
		return 0;
	/* A middle table below the slot stays: it may still map something. */
	if (pud_present(*pud) && !pud_large(*pud))
		return 0;
	set_pud(pud, pfn_pud(addr >> PAGE_SHIFT, leaf_prot(prot)));
	return 1;
}

extern "C" int pmd_set_huge(pmd_t *pmd, phys_addr_t addr, pgprot_t prot)
{
	u8 mtrr;

	if (!mtrr_allows_leaf(addr, PMD_SIZE, &mtrr)) {
		pr_warn_once("%s: Cannot satisfy [mem %#010llx-%#010llx] with a huge-page mapping due to MTRR override.\n",
			     "pmd_set_huge", (unsigned long long)addr, (unsigned long long)(addr + PMD_SIZE));
		return 0;
	}
	if (pmd_present(*pmd) && !pmd_large(*pmd))
		return 0;
	set_pmd(pmd, pfn_pmd(addr >> PAGE_SHIFT, leaf_prot(prot)));
	return 1;
}

extern "C" int pud_clear_huge(pud_t *pud)
{
	if (pud_large(*pud)) {
		pud_clear(pud);
		return 1;
	}
	return 0;
}

extern "C" int pmd_clear_huge(pmd_t *pmd)
{
	if (pmd_large(*pmd)) {
		pmd_clear(pmd);
		return 1;
	}
	return 0;
}

/* Whether a middle entry points to a PTE table (as opposed to being empty
 * or a 2-MiB leaf, which owns no table page). */
static bool pmd_is_table(pmd_t pmd)
{
	return !pmd_none(pmd) && !pmd_large(pmd);
}

extern "C" int pmd_free_pte_page(pmd_t *pmd, unsigned long addr)
{
	pmd_t old = *pmd;

	if (pmd_none(old))
		return 1;
	pmd_clear(pmd);
	/* The flush also drops the processor's cached upper-level entries,
	 * which may still point at the table about to be freed. */
	flush_tlb_kernel_range(addr, addr + PAGE_SIZE - 1);
	if (pmd_is_table(old))
		free_page(pmd_page_vaddr(old));
	return 1;
}

extern "C" int pud_free_pmd_page(pud_t *pud, unsigned long addr)
{
	pud_t old = *pud;

	if (pud_none(old))
		return 1;
	if (pud_large(old)) {
		/* A stale leaf owns no tables. */
		pud_clear(pud);
		flush_tlb_kernel_range(addr, addr + PAGE_SIZE - 1);
		return 1;
	}

	auto *pmd = (pmd_t *)pud_page_vaddr(old);
	auto *pmd_sv = (pmd_t *)__get_free_page(GFP_KERNEL);
	if (!pmd_sv)
		return 0;

	for (unsigned int i = 0; i < PTRS_PER_PMD; i++) {
		pmd_sv[i] = pmd[i];
		if (!pmd_none(pmd[i]))
			pmd_clear(&pmd[i]);
	}
	pud_clear(pud);
	/* Tables are freed only once no processor can walk into them. */
	flush_tlb_kernel_range(addr, addr + PAGE_SIZE - 1);

	for (unsigned int i = 0; i < PTRS_PER_PMD; i++)
		if (pmd_is_table(pmd_sv[i]))
			free_page(pmd_page_vaddr(pmd_sv[i]));
	free_page((unsigned long)pmd_sv);
	pmd_free(&init_mm, pmd);
	return 1;
}
