/* The virtual memory map: the page descriptors of all memory in one
 * virtually contiguous array at vmemmap_base, backed only where sections
 * are present.  These helpers fill its page tables; the architecture's
 * vmemmap_populate chooses the page size. */

#include <asm/page.h>
#include <asm/pgtable.h>
#include <asm/sparsemem.h>
#include <tarel/bug.h>
#include <tarel/gfp.h>
#include <tarel/init.h>
#include <tarel/errno.h>
#include <tarel/kernel.h>
#include <tarel/memblock.h>
#include <tarel/mm.h>
#include <tarel/mmzone.h>
#include <tarel/printk.h>
#include <tarel/slab.h>
#include <tarel/string.h>

/* Memory maps above 16 MiB, away from the ISA DMA zone. */
#define MAX_DMA_ADDRESS_PHYS (16UL << 20)

static void *__init __earlyonly_bootmem_alloc(int node, unsigned long size, unsigned long align,
					      unsigned long goal)
{
	return memblock_virt_alloc_try_nid_raw(size, align, goal, MEMBLOCK_ALLOC_ACCESSIBLE, node);
}

extern "C" void *vmemmap_alloc_block(unsigned long size, int node)
{
	if (slab_is_available()) {
		/* 0x6006c0 less the no-warning bit: GFP_KERNEL, retry but
		 * may fail. */
		gfp_t gfp_mask = GFP_KERNEL | __GFP_RETRY_MAYFAIL | __GFP_NOWARN;
		unsigned int order = 0;
		static bool warned;

		while ((PAGE_SIZE << order) < size)
			order++;
		struct page *page = __alloc_pages_node(node < 0 ? 0 : node, gfp_mask, order);
		if (page)
			return page_address(page);

		/* The allocator's own failure report comes with it; until then
		 * the request is named once. */
		if (!warned) {
			pr_warn("vmemmap alloc failure: order:%u, mode:%#x\n", order,
				(unsigned int)(gfp_mask & ~__GFP_NOWARN));
			warned = true;
		}
		return nullptr;
	}
	return __earlyonly_bootmem_alloc(node, size, size, MAX_DMA_ADDRESS_PHYS);
}

extern "C" void *vmemmap_alloc_block_buf(unsigned long size, int node)
{
	void *ptr = sparse_buffer_alloc(size);

	if (!ptr)
		ptr = vmemmap_alloc_block(size, node);
	return ptr;
}

static void *vmemmap_alloc_block_zero(unsigned long size, int node)
{
	void *p = vmemmap_alloc_block(size, node);

	if (!p)
		return nullptr;
	memset(p, 0, size);
	return p;
}

extern "C" void vmemmap_verify(void *ptep, int node, unsigned long start, unsigned long end)
{
	auto *pte = (pte_t *)ptep;
	unsigned long pfn = pte_pfn(*pte);
	unsigned long start_pfn, end_pfn;
	int actual_node = memblock_search_pfn_nid(pfn, &start_pfn, &end_pfn);

	/* With the default distances a node other than the requested one is
	 * farther than the local distance. */
	if (actual_node >= 0 && node >= 0 && actual_node != node)
		pr_warn("[%lx-%lx] potential offnode page_structs\n", start, end - 1);
}

static pte_t *vmemmap_pte_populate(pmd_t *pmd, unsigned long addr, int node)
{
	pte_t *pte = pte_offset_kernel(pmd, addr);

	if (pte_none(*pte)) {
		void *p = vmemmap_alloc_block_buf(PAGE_SIZE, node);
		if (!p)
			return nullptr;
		set_pte(pte, pfn_pte(__pa(p) >> PAGE_SHIFT, PAGE_KERNEL));
	}
	return pte;
}

static pmd_t *vmemmap_pmd_populate(pud_t *pud, unsigned long addr, int node)
{
	pmd_t *pmd = pmd_offset(pud, addr);

	if (pmd_none(*pmd)) {
		void *p = vmemmap_alloc_block_zero(PAGE_SIZE, node);
		if (!p)
			return nullptr;
		pmd_populate_kernel(&init_mm, pmd, (pte_t *)p);
	}
	return pmd;
}

static pud_t *vmemmap_pud_populate(p4d_t *p4d, unsigned long addr, int node)
{
	pud_t *pud = pud_offset(p4d, addr);

	if (pud_none(*pud)) {
		void *p = vmemmap_alloc_block_zero(PAGE_SIZE, node);
		if (!p)
			return nullptr;
		pud_populate(&init_mm, pud, (pmd_t *)p);
	}
	return pud;
}

static p4d_t *vmemmap_p4d_populate(pgd_t *pgd, unsigned long addr, int node)
{
	p4d_t *p4d = p4d_offset(pgd, addr);

	if (p4d_none(*p4d)) {
		void *p = vmemmap_alloc_block_zero(PAGE_SIZE, node);
		if (!p)
			return nullptr;
		p4d_populate(&init_mm, p4d, (pud_t *)p);
	}
	return p4d;
}

/* With four-level paging the next level is folded into the top one and
 * always exists. */
static pgd_t *vmemmap_pgd_populate(unsigned long addr, int node)
{
	return pgd_offset_k(addr);
}

/* The upper levels for addr; NULL when a table page could not be had. */
extern "C" pud_t *vmemmap_populate_upper(unsigned long addr, int node)
{
	pgd_t *pgd = vmemmap_pgd_populate(addr, node);
	if (!pgd)
		return nullptr;
	p4d_t *p4d = vmemmap_p4d_populate(pgd, addr, node);
	if (!p4d)
		return nullptr;
	return vmemmap_pud_populate(p4d, addr, node);
}

extern "C" int vmemmap_populate_basepages(unsigned long start, unsigned long end, int node)
{
	for (unsigned long addr = start; addr < end; addr += PAGE_SIZE) {
		pud_t *pud = vmemmap_populate_upper(addr, node);
		if (!pud)
			return -ENOMEM;
		pmd_t *pmd = vmemmap_pmd_populate(pud, addr, node);
		if (!pmd)
			return -ENOMEM;
		pte_t *pte = vmemmap_pte_populate(pmd, addr, node);
		if (!pte)
			return -ENOMEM;
		vmemmap_verify(pte, node, addr, addr + PAGE_SIZE);
	}
	return 0;
}
