/* Changing the attributes of kernel mappings. */
#include <asm/page.h>
#include <asm/pgtable.h>
#include <asm/pgtable_types.h>
#include <asm/set_memory.h>
#include <tarel/bug.h>
#include <tarel/compiler.h>
#include <tarel/errno.h>
#include <tarel/mm.h>
#include <tarel/spinlock.h>
#include <tarel/types.h>

extern "C" {
/* 4-KiB, 2-MiB and 1-GiB pages of the direct mapping, by level. */
unsigned long direct_pages_count[PG_LEVEL_NUM];
int kernel_set_to_readonly;
}

/* Stands for pgd_lock until the process page-table list exists. */
static DEFINE_SPINLOCK(direct_pages_lock);

extern "C" void update_page_count(int level, unsigned long pages)
{
	spin_lock(&direct_pages_lock);
	direct_pages_count[level] += pages;
	spin_unlock(&direct_pages_lock);
}

/* The cache-mode bits of a 4-KiB entry.  Temporary: until the PAT set-up
 * programs its own table, the two-bit defaults of the power-on PAT apply:
 * WB none, WC and UC- PCD, UC PCD|PWT, WT PWT, WP PCD. */
extern "C" __weak unsigned long cachemode2protval(enum page_cache_mode pcm)
{
	switch (pcm) {
	case _PAGE_CACHE_MODE_WB:
		return 0;
	case _PAGE_CACHE_MODE_UC:
		return _PAGE_PCD | _PAGE_PWT;
	case _PAGE_CACHE_MODE_WT:
		return _PAGE_PWT;
	default:
		return _PAGE_PCD;
	}
}

extern "C" pte_t *lookup_address_in_pgd(pgd_t *pgd, unsigned long address, unsigned int *level)
{
	*level = PG_LEVEL_NONE;
	if (pgd_none(*pgd))
		return nullptr;

	p4d_t *p4d = p4d_offset(pgd, address);
	if (p4d_none(*p4d))
		return nullptr;

	pud_t *pud = pud_offset(p4d, address);
	if (pud_none(*pud))
		return nullptr;
	*level = PG_LEVEL_1G;
	if (pud_large(*pud) || !pud_present(*pud))
		return (pte_t *)pud;

	pmd_t *pmd = pmd_offset(pud, address);
	if (pmd_none(*pmd))
		return nullptr;
	*level = PG_LEVEL_2M;
	if (pmd_large(*pmd) || !pmd_present(*pmd))
		return (pte_t *)pmd;

	*level = PG_LEVEL_4K;
	return pte_offset_kernel(pmd, address);
}

extern "C" pte_t *lookup_address(unsigned long address, unsigned int *level)
{
	return lookup_address_in_pgd(pgd_offset_k(address), address, level);
}

/* Temporary: the attribute engine replaces every body below; until then
 * nothing is changed and success is returned, so that callers link. */
extern "C" int change_page_attr_set_clr(unsigned long *addr, int numpages, pgprot_t mask_set, pgprot_t mask_clr,
					int force_split, int in_flag, struct page **pages)
{
	return 0;
}
#define CPA_STUB(name) \
	extern "C" int name(unsigned long addr, int numpages) { return 0; }
CPA_STUB(_set_memory_uc)
CPA_STUB(_set_memory_wc)
CPA_STUB(_set_memory_wt)
CPA_STUB(_set_memory_wb)
CPA_STUB(set_memory_uc)
CPA_STUB(set_memory_wc)
CPA_STUB(set_memory_wt)
CPA_STUB(set_memory_wb)
CPA_STUB(set_memory_ro)
CPA_STUB(set_memory_rw)
CPA_STUB(set_memory_x)
CPA_STUB(set_memory_nx)
CPA_STUB(set_memory_np)
CPA_STUB(set_memory_np_noalias)
CPA_STUB(set_memory_4k)
CPA_STUB(set_memory_nonglobal)
CPA_STUB(set_memory_global)
CPA_STUB(set_memory_encrypted)
CPA_STUB(set_memory_decrypted)
#define CPA_ARRAY_STUB(name, type) \
	extern "C" int name(type arr, int n) { return 0; }
CPA_ARRAY_STUB(set_memory_array_uc, unsigned long *)
CPA_ARRAY_STUB(set_memory_array_wc, unsigned long *)
CPA_ARRAY_STUB(set_memory_array_wt, unsigned long *)
CPA_ARRAY_STUB(set_memory_array_wb, unsigned long *)
CPA_ARRAY_STUB(set_pages_uc, struct page *)
CPA_ARRAY_STUB(set_pages_wb, struct page *)
CPA_ARRAY_STUB(set_pages_x, struct page *)
CPA_ARRAY_STUB(set_pages_nx, struct page *)
CPA_ARRAY_STUB(set_pages_ro, struct page *)
CPA_ARRAY_STUB(set_pages_rw, struct page *)
CPA_ARRAY_STUB(set_pages_array_uc, struct page **)
CPA_ARRAY_STUB(set_pages_array_wc, struct page **)
CPA_ARRAY_STUB(set_pages_array_wt, struct page **)
CPA_ARRAY_STUB(set_pages_array_wb, struct page **)

extern "C" pmd_t *lookup_pmd_address(unsigned long address)
{
	pgd_t *pgd = pgd_offset_k(address);
	if (pgd_none(*pgd))
		return nullptr;
	p4d_t *p4d = p4d_offset(pgd, address);
	if (p4d_none(*p4d))
		return nullptr;
	pud_t *pud = pud_offset(p4d, address);
	if (pud_none(*pud) || pud_large(*pud) || !pud_present(*pud))
		return nullptr;
	return pmd_offset(pud, address);
}

extern "C" phys_addr_t slow_virt_to_phys(void *__virt_addr)
{
	unsigned long virt_addr = (unsigned long)__virt_addr;
	unsigned int level;
	pte_t *pte = lookup_address(virt_addr, &level);

	BUG_ON(!pte);
	switch (level) {
	case PG_LEVEL_1G:
		return ((phys_addr_t)pud_pfn(*(pud_t *)pte) << PAGE_SHIFT) | (virt_addr & ~PUD_MASK);
	case PG_LEVEL_2M:
		return ((phys_addr_t)pmd_pfn(*(pmd_t *)pte) << PAGE_SHIFT) | (virt_addr & ~PMD_MASK);
	default:
		return ((phys_addr_t)pte_pfn(*pte) << PAGE_SHIFT) | (virt_addr & ~PAGE_MASK);
	}
}

extern "C" int kernel_map_pages_in_pgd(pgd_t *pgd, u64 pfn, unsigned long address, unsigned numpages,
				       unsigned long page_flags)
{
	return -EINVAL;
}

extern "C" void clflush_cache_range(void *addr, unsigned int size)
{
}

extern "C" void arch_invalidate_pmem(void *addr, size_t size)
{
	clflush_cache_range(addr, size);
}
