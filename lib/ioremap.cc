/* Filling kernel page tables for device mappings, with huge leaves where
 * the processor has them and the range allows. */

#include <asm/pgalloc.h>
#include <asm/pgtable.h>
#include <tarel/bug.h>
#include <tarel/errno.h>
#include <tarel/init.h>
#include <tarel/mm_types.h>
#include <tarel/io.h>
#include <tarel/start_kernel.h>

extern "C" {
int ioremap_huge_disabled;
int ioremap_pud_capable __read_mostly;
int ioremap_pmd_capable __read_mostly;
}

/* "nohugeiomap": device mappings use 4-KiB entries only. */
static int __init set_nohugeiomap(char *str)
{
	ioremap_huge_disabled = 1;
	return 0;
}
early_param("nohugeiomap", set_nohugeiomap);

extern "C" void __init ioremap_huge_init(void)
{
	if (ioremap_huge_disabled)
		return;
	if (arch_ioremap_pud_supported())
		ioremap_pud_capable = 1;
	if (arch_ioremap_pmd_supported())
		ioremap_pmd_capable = 1;
}

extern "C" int ioremap_pud_enabled(void)
{
	return ioremap_pud_capable;
}

extern "C" int ioremap_pmd_enabled(void)
{
	return ioremap_pmd_capable;
}

/*
 * The walk.  Each step carries the physical address of its own start, so a
 * leaf is used only where the physical address is as aligned as the
 * virtual one.  Tables are allocated on demand and stay when a lower level
 * fails: the caller frees the virtual area, which unmaps what was built.
 */

static int ioremap_pte_range(pmd_t *pmd, unsigned long addr, unsigned long end, phys_addr_t phys_addr,
			     pgprot_t prot)
{
	pte_t *pte = pte_alloc_kernel(pmd, addr);
	u64 pfn = phys_addr >> PAGE_SHIFT;

	if (!pte)
		return -ENOMEM;
	do {
		/* The range is fresh: an entry in use means two mappings
		 * share the virtual range. */
		BUG_ON(!pte_none(*pte));
		set_pte(pte, pfn_pte(pfn, prot));
		pfn++;
	} while (pte++, addr += PAGE_SIZE, addr != end);
	return 0;
}

/* Whether a whole leaf of size fits at [addr, next) and phys. */
static bool leaf_fits(unsigned long addr, unsigned long next, phys_addr_t phys, unsigned long size)
{
	return next - addr == size && (phys & (size - 1)) == 0;
}

static int ioremap_pmd_range(pud_t *pud, unsigned long addr, unsigned long end, phys_addr_t phys_addr,
			     pgprot_t prot)
{
	pmd_t *pmd = pmd_alloc(&init_mm, pud, addr);
	unsigned long next;

	if (!pmd)
		return -ENOMEM;
	do {
		next = pmd_addr_end(addr, end);
		/* set_huge may refuse (MTRRs split the range): fall back. */
		bool leaf = ioremap_pmd_enabled() && leaf_fits(addr, next, phys_addr, PMD_SIZE) &&
			    pmd_free_pte_page(pmd, addr) && pmd_set_huge(pmd, phys_addr, prot);

		if (!leaf && ioremap_pte_range(pmd, addr, next, phys_addr, prot))
			return -ENOMEM;
		phys_addr += next - addr;
	} while (pmd++, addr = next, addr != end);
	return 0;
}

static int ioremap_pud_range(p4d_t *p4d, unsigned long addr, unsigned long end, phys_addr_t phys_addr,
			     pgprot_t prot)
{
	pud_t *pud = pud_alloc(&init_mm, p4d, addr);
	unsigned long next;

	if (!pud)
		return -ENOMEM;
	do {
		next = pud_addr_end(addr, end);
		bool leaf = ioremap_pud_enabled() && leaf_fits(addr, next, phys_addr, PUD_SIZE) &&
			    pud_free_pmd_page(pud, addr) && pud_set_huge(pud, phys_addr, prot);

		if (!leaf && ioremap_pmd_range(pud, addr, next, phys_addr, prot))
			return -ENOMEM;
		phys_addr += next - addr;
	} while (pud++, addr = next, addr != end);
	return 0;
}

extern "C" int ioremap_page_range(unsigned long addr, unsigned long end, phys_addr_t phys_addr, pgprot_t prot)
{
	unsigned long next;

	BUG_ON(addr >= end);
	/* Misaligned input would never meet end in the entry loop. */
	if ((addr | end | phys_addr) & (PAGE_SIZE - 1))
		return -EINVAL;
	pgd_t *pgd = pgd_offset_k(addr);
	do {
		next = pgd_addr_end(addr, end);
		/* Four-level paging: the P4D level is the top-level entry. */
		int err = ioremap_pud_range(p4d_offset(pgd, addr), addr, next, phys_addr, prot);
		if (err)
			return err;
		phys_addr += next - addr;
	} while (pgd++, addr = next, addr != end);
	return 0;
}
