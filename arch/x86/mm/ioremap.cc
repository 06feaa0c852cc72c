/* Device memory mappings: ioremap and iounmap, the cache-mode change of
 * the direct mapping they keep in step, and the boot-time fixed-map slots
 * of early ioremap. */

#include <asm/cpufeature.h>
#include <asm/early_ioremap.h>
#include <asm/fixmap.h>
#include <asm/io.h>
#include <asm/page.h>
#include <asm/pat.h>
#include <asm/pgtable.h>
#include <asm/processor.h>
#include <asm/set_memory.h>
#include <asm/special_insns.h>
#include <tarel/bug.h>
#include <tarel/errno.h>
#include <tarel/export.h>
#include <tarel/init.h>
#include <tarel/io.h>
#include <tarel/ioport.h>
#include <tarel/mm.h>
#include <tarel/mm_types.h>
#include <tarel/mmiotrace.h>
#include <tarel/printk.h>
#include <tarel/slab.h>
#include <tarel/string.h>
#include <tarel/vmalloc.h>

/* The page part of a physical address, within the architecture's
 * 52-bit physical address space. */
static constexpr u64 PHYSICAL_PAGE_MASK = PAGE_MASK & ((1ULL << __PHYSICAL_MASK_SHIFT) - 1);

/* What a request's range overlaps among the busy memory resources. */
struct ioremap_mem_flags {
	bool system_ram;	/* RAM pages the kernel uses (not reserved) */
	bool desc_other;	/* a resource with a special descriptor */
};

/* Whether a stretch of busy system RAM holds a whole page that the kernel
 * uses.  Reserved pages (firmware tables and the like) may be mapped. */
static bool __ioremap_check_ram(const struct resource *res)
{
	if ((res->flags & IORESOURCE_SYSTEM_RAM) != IORESOURCE_SYSTEM_RAM)
		return false;

	u64 start_pfn = (res->start + PAGE_SIZE - 1) >> PAGE_SHIFT;
	u64 stop_pfn = (res->end + 1) >> PAGE_SHIFT;
	for (u64 pfn = start_pfn; pfn < stop_pfn; pfn++)
		if (pfn_valid(pfn) && !PageReserved(pfn_to_page(pfn)))
			return true;
	return false;
}

/* Resource-walk callback: fills the check result; non-zero stops the walk
 * once there is nothing more to learn. */
extern "C" int __ioremap_res_check(struct resource *res, void *arg)
{
	auto *flags = static_cast<struct ioremap_mem_flags *>(arg);

	if (!flags->system_ram)
		flags->system_ram = __ioremap_check_ram(res);
	if (!flags->desc_other)
		flags->desc_other = res->desc != IORES_DESC_NONE;
	return flags->system_ram && flags->desc_other;
}

static struct ioremap_mem_flags __ioremap_check_mem(resource_size_t addr, resource_size_t last)
{
	struct ioremap_mem_flags flags = {};

	walk_mem_res(addr, last, &flags, __ioremap_res_check);
	return flags;
}

static bool phys_addr_valid(resource_size_t addr)
{
	return !(addr >> boot_cpu_data.x86_phys_bits);
}

/* The legacy ISA hole is never tracked and always write-back. */
static bool is_ISA_range(resource_size_t start, resource_size_t last)
{
	return start >= ISA_START_ADDRESS && last < ISA_END_ADDRESS;
}

/* A mode other than the one asked for is acceptable unless it would make
 * the mapping cacheable, or write-combine a write-through request. */
static bool ioremap_mode_allowed(enum page_cache_mode req, enum page_cache_mode got)
{
	if (got == _PAGE_CACHE_MODE_WB)
		return req != _PAGE_CACHE_MODE_UC_MINUS && req != _PAGE_CACHE_MODE_WC &&
		       req != _PAGE_CACHE_MODE_WT;
	if (req == _PAGE_CACHE_MODE_WT && got == _PAGE_CACHE_MODE_WC)
		return false;
	return true;
}

/* The cache bits of a mapping: write-protect is not offered for device
 * memory, and anything unknown is mapped uncached. */
static unsigned long ioremap_cache_bits(enum page_cache_mode pcm)
{
	switch (pcm) {
	case _PAGE_CACHE_MODE_UC_MINUS:
	case _PAGE_CACHE_MODE_WC:
	case _PAGE_CACHE_MODE_WT:
		return cachemode2protval(pcm);
	case _PAGE_CACHE_MODE_WB:
		return 0;
	case _PAGE_CACHE_MODE_UC:
	default:
		return cachemode2protval(_PAGE_CACHE_MODE_UC);
	}
}

/*
 * The worker behind every ioremap: checks the range, reserves its memory
 * type, takes an I/O area in the vmalloc space, brings the direct mapping's
 * attributes in line and builds the mapping.  Returns the mapped address
 * of phys_addr (its offset within the page kept) or NULL with nothing left
 * behind.  May sleep.
 */
extern "C" void *__ioremap_caller(resource_size_t phys_addr, unsigned long size, enum page_cache_mode pcm,
				  void *caller)
{
	const resource_size_t unaligned_phys_addr = phys_addr;
	const unsigned long unaligned_size = size;
	resource_size_t last_addr = phys_addr + size - 1;
	enum page_cache_mode new_pcm;
	struct vm_struct *area;
	unsigned long offset, vaddr;
	void *ret_addr;
	int retval;

	/* Unsigned: a wrap-around shows as an end below the start. */
	if (!size || last_addr < phys_addr)
		return nullptr;

	if (!phys_addr_valid(phys_addr)) {
		pr_warn("ioremap: invalid physical address %llx\n", (unsigned long long)phys_addr);
		WARN_ON_ONCE(1);
		return nullptr;
	}

	/* Judged over the whole pages the mapping will cover: a request
	 * smaller than a page still maps the page around it. */
	if (__ioremap_check_mem(phys_addr & PHYSICAL_PAGE_MASK, (last_addr | (PAGE_SIZE - 1))).system_ram) {
		WARN_ONCE(1, "ioremap on RAM at %pa - %pa\n", &phys_addr, &last_addr);
		return nullptr;
	}

	offset = phys_addr & ~PAGE_MASK;
	phys_addr &= PHYSICAL_PAGE_MASK;
	size = PAGE_ALIGN(last_addr + 1) - phys_addr;

	retval = reserve_memtype(phys_addr, (u64)phys_addr + size, pcm, &new_pcm);
	if (retval) {
		printk(KERN_ERR "ioremap reserve_memtype failed %d\n", retval);
		return nullptr;
	}

	if (pcm != new_pcm) {
		if (!is_ISA_range(phys_addr, last_addr) && !ioremap_mode_allowed(pcm, new_pcm)) {
			printk(KERN_ERR "ioremap error for 0x%llx-0x%llx, requested 0x%x, got 0x%x\n",
			       (unsigned long long)phys_addr, (unsigned long long)(phys_addr + size), pcm,
			       new_pcm);
			goto err_free_memtype;
		}
		pcm = new_pcm;
	}

	{
		pgprot_t prot = __pgprot(pgprot_val(PAGE_KERNEL_IO) | ioremap_cache_bits(pcm));

		area = get_vm_area_caller(size, VMF_IOREMAP, caller);
		if (!area)
			goto err_free_memtype;
		area->phys_addr = phys_addr;
		vaddr = (unsigned long)area->addr;

		if (kernel_map_sync_memtype(phys_addr, size, pcm))
			goto err_free_area;
		if (ioremap_page_range(vaddr, vaddr + size, phys_addr, prot))
			goto err_free_area;
	}

	ret_addr = (void *)(vaddr + offset);
	mmiotrace_ioremap(unaligned_phys_addr, unaligned_size, ret_addr);

	/* Mapping across hardware ranges is allowed, but usually a mistake
	 * in the caller's size. */
	if (iomem_map_sanity_check(unaligned_phys_addr, unaligned_size))
		pr_warn("caller %pS mapping multiple BARs\n", caller);

	return ret_addr;

err_free_area:
	free_vm_area(area);
err_free_memtype:
	free_memtype(phys_addr, (u64)phys_addr + size);
	return nullptr;
}

extern "C" void *ioremap_nocache(resource_size_t phys_addr, unsigned long size)
{
	return __ioremap_caller(phys_addr, size, _PAGE_CACHE_MODE_UC_MINUS, __builtin_return_address(0));
}
EXPORT_SYMBOL(ioremap_nocache);

extern "C" void *ioremap_uc(resource_size_t phys_addr, unsigned long size)
{
	return __ioremap_caller(phys_addr, size, _PAGE_CACHE_MODE_UC, __builtin_return_address(0));
}
EXPORT_SYMBOL_GPL(ioremap_uc);

extern "C" void *ioremap_wc(resource_size_t phys_addr, unsigned long size)
{
	return __ioremap_caller(phys_addr, size, _PAGE_CACHE_MODE_WC, __builtin_return_address(0));
}
EXPORT_SYMBOL(ioremap_wc);

extern "C" void *ioremap_wt(resource_size_t phys_addr, unsigned long size)
{
	return __ioremap_caller(phys_addr, size, _PAGE_CACHE_MODE_WT, __builtin_return_address(0));
}
EXPORT_SYMBOL(ioremap_wt);

extern "C" void *ioremap_cache(resource_size_t phys_addr, unsigned long size)
{
	return __ioremap_caller(phys_addr, size, _PAGE_CACHE_MODE_WB, __builtin_return_address(0));
}
EXPORT_SYMBOL(ioremap_cache);

extern "C" void *ioremap_prot(resource_size_t phys_addr, unsigned long size, unsigned long prot_val)
{
	return __ioremap_caller(phys_addr, size, pgprot2cachemode(__pgprot(prot_val)),
				__builtin_return_address(0));
}
EXPORT_SYMBOL(ioremap_prot);

/*
 * Undoes an ioremap.  Direct-mapping addresses (and anything below) are
 * left alone: some callers hand back what the RAM path of memremap gave
 * them.  The caller guarantees no concurrent unmap of the same address.
 */
extern "C" void iounmap(volatile void *addr)
{
	struct vm_struct *p, *o;

	if ((void *)addr <= high_memory)
		return;

	addr = (volatile void *)((unsigned long)addr & PAGE_MASK);
	mmiotrace_iounmap(addr);

	p = find_vm_area((const void *)addr);
	if (!p) {
		printk(KERN_ERR "iounmap: bad address %p\n", addr);
		dump_stack();
		return;
	}

	free_memtype(p->phys_addr, p->phys_addr + get_vm_area_size(p));

	o = remove_vm_area((const void *)addr);
	BUG_ON(p != o || !o);
	kfree(p);
}
EXPORT_SYMBOL(iounmap);

/* Brings the direct mapping of a range to mode without reserving it; the
 * caller holds the reservation. */
extern "C" int ioremap_change_attr(unsigned long vaddr, unsigned long size, enum page_cache_mode pcm)
{
	unsigned long nrpages = size >> PAGE_SHIFT;

	switch (pcm) {
	case _PAGE_CACHE_MODE_WB:
		return _set_memory_wb(vaddr, nrpages);
	case _PAGE_CACHE_MODE_WC:
		return _set_memory_wc(vaddr, nrpages);
	case _PAGE_CACHE_MODE_WT:
		return _set_memory_wt(vaddr, nrpages);
	case _PAGE_CACHE_MODE_UC:
	case _PAGE_CACHE_MODE_UC_MINUS:
	default:
		return _set_memory_uc(vaddr, nrpages);
	}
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

/* Without memory encryption every physical access is in the clear, and
 * the physical-memory device may go ahead: true. */
extern "C" bool phys_mem_access_encrypted(unsigned long phys_addr, unsigned long size)
{
	return true;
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
