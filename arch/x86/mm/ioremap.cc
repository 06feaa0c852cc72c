/* Device memory mappings. */

#include <asm/cpufeature.h>
#include <asm/early_ioremap.h>
#include <asm/fixmap.h>
#include <asm/page.h>
#include <asm/pgtable.h>
#include <asm/special_insns.h>
#include <tarel/bug.h>
#include <tarel/init.h>
#include <tarel/mm_types.h>
#include <tarel/printk.h>
#include <tarel/string.h>
#include <asm/io.h>
#include <tarel/errno.h>
#include <tarel/io.h>
#include <tarel/start_kernel.h>

/* Temporary: the mapping worker comes with the vmalloc areas and memory
 * types it builds on; until then every request fails. */
extern "C" void *__ioremap_caller(resource_size_t phys_addr, unsigned long size, enum page_cache_mode pcm,
				  void *caller)
{
	return nullptr;
}

extern "C" void *ioremap_nocache(resource_size_t phys_addr, unsigned long size)
{
	return __ioremap_caller(phys_addr, size, _PAGE_CACHE_MODE_UC_MINUS, __builtin_return_address(0));
}

extern "C" void *ioremap_uc(resource_size_t phys_addr, unsigned long size)
{
	return __ioremap_caller(phys_addr, size, _PAGE_CACHE_MODE_UC, __builtin_return_address(0));
}

extern "C" void *ioremap_wc(resource_size_t phys_addr, unsigned long size)
{
	return __ioremap_caller(phys_addr, size, _PAGE_CACHE_MODE_WC, __builtin_return_address(0));
}

extern "C" void *ioremap_wt(resource_size_t phys_addr, unsigned long size)
{
	return __ioremap_caller(phys_addr, size, _PAGE_CACHE_MODE_WT, __builtin_return_address(0));
}

extern "C" void *ioremap_cache(resource_size_t phys_addr, unsigned long size)
{
	return __ioremap_caller(phys_addr, size, _PAGE_CACHE_MODE_WB, __builtin_return_address(0));
}

/* Temporary: the cache-mode decoding comes with the PAT tables. */
extern "C" void *ioremap_prot(resource_size_t phys_addr, unsigned long size, unsigned long prot_val)
{
	return __ioremap_caller(phys_addr, size, _PAGE_CACHE_MODE_UC_MINUS, __builtin_return_address(0));
}

/* Temporary: nothing can be mapped yet, so nothing to undo. */
extern "C" void iounmap(volatile void *addr)
{
}

/* Temporary: the page-attribute setters are still to come. */
extern "C" int ioremap_change_attr(unsigned long vaddr, unsigned long size, enum page_cache_mode pcm)
{
	return -EINVAL;
}

extern "C" void *xlate_dev_mem_ptr(phys_addr_t phys)
{
	unsigned long start = phys & ~(PAGE_SIZE - 1);
	unsigned long offset = phys & (PAGE_SIZE - 1);
	void *vaddr = memremap(start, PAGE_SIZE, MEMREMAP_WB);

	if (!vaddr)
		return nullptr;
	return (char *)vaddr + offset;
}

extern "C" void unxlate_dev_mem_ptr(phys_addr_t phys, void *addr)
{
	memunmap((void *)((unsigned long)addr & ~(PAGE_SIZE - 1)));
}

extern "C" bool phys_mem_access_encrypted(unsigned long phys_addr, unsigned long size)
{
	return false;
}

extern "C" bool arch_memremap_can_ram_remap(resource_size_t offset, size_t size, unsigned long flags)
{
	return true;
}

extern "C" int arch_ioremap_pud_supported(void)
{
	return boot_cpu_has(X86_FEATURE_PDPE1GB);
}

extern "C" int arch_ioremap_pmd_supported(void)
{
	return boot_cpu_has(X86_FEATURE_PSE);
}

/* The page table of the boot-time fixed-map slots: they fill exactly the
 * 2 MiB it maps, so one table serves every early mapping before any page
 * allocator exists. */
static pte_t bm_pte[PAGE_SIZE / sizeof(pte_t)] __aligned(PAGE_SIZE);

/* The PMD entry of addr in the tables control register 3 holds now (the
 * early tables at first, the final ones later: both share the fixed-map
 * PMD table). */
extern "C" pmd_t *__init early_ioremap_pmd(unsigned long addr)
{
	auto *base = (pgd_t *)__va(__read_cr3() & PTE_PFN_MASK);
	pgd_t *pgd = &base[pgd_index(addr)];
	p4d_t *p4d = p4d_offset(pgd, addr);
	pud_t *pud = pud_offset(p4d, addr);

	return pmd_offset(pud, addr);
}

static pte_t *__init early_ioremap_pte(unsigned long addr)
{
	return &bm_pte[pte_index(addr)];
}

extern "C" bool __init is_early_ioremap_ptep(pte_t *ptep)
{
	return ptep >= &bm_pte[0] && ptep < &bm_pte[PAGE_SIZE / sizeof(pte_t)];
}

extern "C" void __init early_ioremap_init(void)
{
	static_assert((__fix_to_virt(FIX_BTMAP_BEGIN) >> PMD_SHIFT) == (__fix_to_virt(FIX_BTMAP_END) >> PMD_SHIFT),
		      "the boot-time slots must share one page table");

	early_ioremap_setup();

	pmd_t *pmd = early_ioremap_pmd(fix_to_virt(FIX_BTMAP_BEGIN));
	memset(bm_pte, 0, sizeof(bm_pte));
	pmd_populate_kernel(&init_mm, pmd, bm_pte);

	if (pmd != early_ioremap_pmd(fix_to_virt(FIX_BTMAP_END))) {
		WARN_ON(1);
		pr_warn("pmd %p != %p\n", pmd, early_ioremap_pmd(fix_to_virt(FIX_BTMAP_END)));
		pr_warn("fix_to_virt(FIX_BTMAP_BEGIN): %08lx\n", fix_to_virt(FIX_BTMAP_BEGIN));
		pr_warn("fix_to_virt(FIX_BTMAP_END):   %08lx\n", fix_to_virt(FIX_BTMAP_END));
		pr_warn("FIX_BTMAP_END:       %d\n", FIX_BTMAP_END);
		pr_warn("FIX_BTMAP_BEGIN:     %d\n", FIX_BTMAP_BEGIN);
	}
}

extern "C" void __init __early_set_fixmap(enum fixed_addresses idx, phys_addr_t phys, pgprot_t flags)
{
	unsigned long addr = __fix_to_virt(idx);

	if (idx >= __end_of_fixed_addresses) {
		BUG();
		return;
	}
	pte_t *pte = early_ioremap_pte(addr);

	pgprot_val(flags) &= __default_kernel_pte_mask;
	if (pgprot_val(flags))
		set_pte(pte, pfn_pte(phys >> PAGE_SHIFT, flags));
	else
		pte_clear(&init_mm, addr, pte);
	__flush_tlb_one_kernel(addr);
}

/* Nothing to undo when the late fixed-map setter takes over. */
extern "C" void __init early_ioremap_shutdown(void)
{
}
