/* Page-table pages and memory access.
 *
 * Tables are allocated without any lock held; the lock of the level being
 * filled is taken only to re-check the entry and install the table, and a
 * table that lost the race is freed after unlocking. */

#include <asm/pgalloc.h>
#include <asm/pgtable.h>
#include <tarel/bug.h>
#include <tarel/errno.h>
#include <tarel/init.h>
#include <tarel/mm.h>
#include <tarel/mm_types.h>
#include <tarel/slab.h>
#include <tarel/spinlock.h>
#include <tarel/start_kernel.h>

/* Set by the architecture once the memory map is known. */
void *high_memory;

/* Split page-table locks: a PMD or PTE table's lock is allocated apart
 * and its page descriptor points to it (a spinlock_t does not fit in the
 * descriptor in this configuration). */
static struct kmem_cache *page_ptl_cachep;

extern "C" {

void __init ptlock_cache_init(void)
{
	page_ptl_cachep = kmem_cache_create("page->ptl", sizeof(spinlock_t), 0, SLAB_PANIC, NULL);
}

bool ptlock_alloc(struct page *page)
{
	spinlock_t *ptl = (spinlock_t *)kmem_cache_alloc(page_ptl_cachep, GFP_KERNEL);

	if (!ptl)
		return false;
	spin_lock_init(ptl);
	page->ptl = ptl;
	return true;
}

void ptlock_free(struct page *page)
{
	kmem_cache_free(page_ptl_cachep, page->ptl);
	page->ptl = NULL;
}

/* Kernel tables are one zeroed page; user address spaces would also charge
 * their memory group (0x7080c0 / 0x7000c0), which is not needed for the
 * kernel's own tables. */
pmd_t *pmd_alloc_one(struct mm_struct *mm, unsigned long addr)
{
	struct page *page = alloc_pages(GFP_KERNEL | __GFP_ZERO, 0);

	if (!page)
		return NULL;
	/* The PMD table's split lock hangs off its page descriptor. */
	if (!ptlock_alloc(page)) {
		__free_pages(page, 0);
		return NULL;
	}
	return (pmd_t *)page_address(page);
}

void pmd_free(struct mm_struct *mm, pmd_t *pmd)
{
	BUG_ON((unsigned long)pmd & (PAGE_SIZE - 1));
	ptlock_free(virt_to_page(pmd));
	free_page((unsigned long)pmd);
}

pud_t *pud_alloc_one(struct mm_struct *mm, unsigned long addr)
{
	return (pud_t *)get_zeroed_page(GFP_KERNEL);
}

void pud_free(struct mm_struct *mm, pud_t *pud)
{
	BUG_ON((unsigned long)pud & (PAGE_SIZE - 1));
	free_page((unsigned long)pud);
}

int __pud_alloc(struct mm_struct *mm, p4d_t *p4d, unsigned long address)
{
	pud_t *new_pud = pud_alloc_one(mm, address);
	bool lost;

	if (!new_pud)
		return -ENOMEM;
	/* The zeroed table must be visible before the entry that leads to it. */
	smp_wmb();

	spin_lock(&mm->page_table_lock);
	lost = p4d_val(*p4d) & _PAGE_PRESENT;
	if (!lost)
		p4d_populate(mm, p4d, new_pud);
	spin_unlock(&mm->page_table_lock);

	if (lost)
		pud_free(mm, new_pud);
	return 0;
}

int __pmd_alloc(struct mm_struct *mm, pud_t *pud, unsigned long address)
{
	pmd_t *new_pmd = pmd_alloc_one(mm, address);
	bool lost;

	if (!new_pmd)
		return -ENOMEM;
	smp_wmb();

	spin_lock(&mm->page_table_lock);
	lost = pud_present(*pud);
	if (!lost)
		pud_populate(mm, pud, new_pmd);
	spin_unlock(&mm->page_table_lock);

	if (lost)
		pmd_free(mm, new_pmd);
	return 0;
}

int __pte_alloc_kernel(pmd_t *pmd, unsigned long address)
{
	pte_t *new_pte = pte_alloc_one_kernel(&init_mm, address);
	bool lost;

	if (!new_pte)
		return -ENOMEM;
	smp_wmb();

	spin_lock(&init_mm.page_table_lock);
	lost = !pmd_none(*pmd);
	if (!lost)
		set_pmd(pmd, __pmd(__pa(new_pte) | _PAGE_TABLE));
	spin_unlock(&init_mm.page_table_lock);

	if (lost)
		pte_free_kernel(&init_mm, new_pte);
	return 0;
}

/* --- apply_to_page_range --- */

static int apply_to_pte_range(struct mm_struct *mm, pmd_t *pmd, unsigned long addr,
			      unsigned long end, pte_fn_t fn, void *data)
{
	pte_t *pte = pte_alloc_kernel(pmd, addr);
	pgtable_t token;
	int err = 0;

	if (!pte)
		return -ENOMEM;
	token = virt_to_page((void *)pmd_page_vaddr(*pmd));
	do {
		err = fn(pte++, token, addr, data);
		if (err)
			break;
	} while (addr += PAGE_SIZE, addr != end);
	return err;
}

static int apply_to_pmd_range(struct mm_struct *mm, pud_t *pud, unsigned long addr,
			      unsigned long end, pte_fn_t fn, void *data)
{
	pmd_t *pmd = pmd_alloc(mm, pud, addr);
	unsigned long next;
	int err;

	if (!pmd)
		return -ENOMEM;
	do {
		next = pmd_addr_end(addr, end);
		BUG_ON(pmd_large(*pmd));
		err = apply_to_pte_range(mm, pmd, addr, next, fn, data);
		if (err)
			return err;
	} while (pmd++, addr = next, addr != end);
	return 0;
}

static int apply_to_pud_range(struct mm_struct *mm, p4d_t *p4d, unsigned long addr,
			      unsigned long end, pte_fn_t fn, void *data)
{
	pud_t *pud = pud_alloc(mm, p4d, addr);
	unsigned long next;
	int err;

	if (!pud)
		return -ENOMEM;
	do {
		next = pud_addr_end(addr, end);
		BUG_ON(pud_large(*pud));
		err = apply_to_pmd_range(mm, pud, addr, next, fn, data);
		if (err)
			return err;
	} while (pud++, addr = next, addr != end);
	return 0;
}

int apply_to_page_range(struct mm_struct *mm, unsigned long addr, unsigned long size,
			pte_fn_t fn, void *data)
{
	unsigned long end = addr + size;
	unsigned long next;
	pgd_t *pgd;
	int err;

	if (WARN_ON(addr >= end))
		return -EINVAL;
	/* Temporary: only the kernel's own tables exist; user address spaces
	 * (their top-level table, and PTE tables mapped and locked through
	 * the PMD's split lock) come with the address-space code. */
	if (WARN_ON_ONCE(mm != &init_mm))
		return -EINVAL;

	/* The kernel's tables take no PTE lock: the caller serialises. */
	pgd = pgd_offset_k(addr);
	do {
		next = pgd_addr_end(addr, end);
		err = apply_to_pud_range(mm, p4d_offset(pgd, addr), addr, next, fn, data);
		if (err)
			break;
	} while (pgd++, addr = next, addr != end);
	return err;
}

} /* extern "C" */

/* Temporary: no page-cache page is mapped into a process until the
 * fault handler maps files, so there is nothing to unmap; the page-fault
 * code replaces these bodies. */
extern "C" void unmap_mapping_pages(struct address_space *mapping, pgoff_t start, pgoff_t nr,
				    bool even_cows)
{
}

extern "C" void unmap_mapping_range(struct address_space *mapping, loff_t const holebegin,
				    loff_t const holelen, int even_cows)
{
}
