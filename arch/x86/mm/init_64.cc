/* Kernel page tables of the 64-bit kernel: the direct mapping's tables,
 * fixed-map style single entries, the kernel-image mapping's trim, and the
 * memory-model set-up of paging_init.
 *
 * Everything here runs on the boot processor during start-up unless said
 * otherwise.  Page-table pages come from alloc_low_pages until the page
 * allocator runs (after_bootmem). */

#include "mm_internal.h"

#include <asm/cpufeature.h>
#include <asm/e820/api.h>
#include <asm/elf.h>
#include <asm/page.h>
#include <asm/pgtable.h>
#include <asm/processor-flags.h>
#include <asm/sections.h>
#include <asm/set_memory.h>
#include <asm/setup.h>
#include <asm/sparsemem.h>
#include <asm/special_insns.h>
#include <asm/tlbflush.h>
#include <tarel/bug.h>
#include <tarel/gfp.h>
#include <tarel/init.h>
#include <tarel/errno.h>
#include <tarel/kernel.h>
#include <tarel/memblock.h>
#include <tarel/mm.h>
#include <tarel/mmzone.h>
#include <tarel/nodemask.h>
#include <tarel/personality.h>
#include <tarel/preempt.h>
#include <tarel/printk.h>
#include <tarel/spinlock.h>
#include <tarel/start_kernel.h>
#include <tarel/string.h>

extern "C" {
/* Page-table bits the processor supports; the no-execute bit is removed
 * when the processor lacks it. */
u64 __supported_pte_mask = ~0ULL;
/* The bits kernel mappings may use: the supported ones, less the global
 * bit under page-table isolation. */
u64 __default_kernel_pte_mask = ~0ULL;

/* 1 GiB pages for the direct mapping unless "nogbpages". */
int direct_gbpages = 1;
}


static int __init parse_direct_gbpages_off(char *arg)
{
	direct_gbpages = 0;
	return 0;
}
early_param("nogbpages", parse_direct_gbpages_off);

static int __init parse_direct_gbpages_on(char *arg)
{
	direct_gbpages = 1;
	return 0;
}
early_param("gbpages", parse_direct_gbpages_on);

extern "C" {
int force_personality32;
}

/* "noexec32=on": 32-bit programs' readable mappings are not executable
 * (the default); "noexec32=off": they are, as old programs expect. */
extern "C" int __init nonx32_setup(char *str)
{
	if (!strcmp(str, "on"))
		force_personality32 &= ~READ_IMPLIES_EXEC;
	else if (!strcmp(str, "off"))
		force_personality32 |= READ_IMPLIES_EXEC;
	return 1;
}
__setup("noexec32=", nonx32_setup);

/* Drops every translation of this processor, global ones included. */
extern "C" void __flush_tlb_all(void)
{
	if (boot_cpu_has(X86_FEATURE_PGE)) {
		__flush_tlb_global();
	} else {
		/* Without global pages a reload of CR3 drops everything; the
		 * reload must happen on the processor that asked. */
		preempt_disable();
		__flush_tlb();
		preempt_enable();
	}
}

/* Whether the firmware map shows memory the direct mapping must keep in
 * [start, end): entries outside a request are cleared otherwise. */
static bool keep_mapped(unsigned long start, unsigned long end)
{
	return e820__mapped_any(start, end, E820_TYPE_RAM) || e820__mapped_any(start, end, E820_TYPE_RESERVED_KERN);
}

static unsigned long phys_pte_init(pte_t *pte_page, unsigned long paddr, unsigned long paddr_end,
					     pgprot_t prot)
{
	unsigned long pages = 0, paddr_next;
	unsigned long paddr_last = paddr_end;
	pte_t *pte = pte_page + pte_index(paddr);

	for (unsigned long i = pte_index(paddr); i < PTRS_PER_PTE; i++, paddr = paddr_next, pte++) {
		paddr_next = (paddr & PAGE_MASK) + PAGE_SIZE;
		if (paddr >= paddr_end) {
			if (!after_bootmem && !keep_mapped(paddr & PAGE_MASK, paddr_next))
				set_pte_init(pte, __pte(0));
			continue;
		}

		/* Already mapped (an earlier request, or the first
		 * megabyte): keep it. */
		if (!pte_none(*pte)) {
			if (!after_bootmem)
				pages++;
			continue;
		}

		pages++;
		set_pte_init(pte, pfn_pte(paddr >> PAGE_SHIFT, prot));
		paddr_last = (paddr & PAGE_MASK) + PAGE_SIZE;
	}

	update_page_count(PG_LEVEL_4K, pages);
	return paddr_last;
}

/* The protection of a large leaf, as 4-KiB entries take it when the leaf
 * is split: the same attributes, without the page-size bit. */
static pgprot_t leaf_split_prot(unsigned long val)
{
	return __pgprot(val & PTE_FLAGS_MASK & ~_PAGE_PSE);
}

static unsigned long phys_pmd_init(pmd_t *pmd_page, unsigned long paddr, unsigned long paddr_end,
					     unsigned long page_size_mask, pgprot_t prot)
{
	unsigned long pages = 0, paddr_next;
	unsigned long paddr_last = paddr_end;

	for (unsigned long i = pmd_index(paddr); i < PTRS_PER_PMD; i++, paddr = paddr_next) {
		pmd_t *pmd = pmd_page + pmd_index(paddr);
		pgprot_t new_prot = prot;
		pte_t *pte;

		paddr_next = (paddr & PMD_MASK) + PMD_SIZE;
		if (paddr >= paddr_end) {
			if (!after_bootmem && !keep_mapped(paddr & PMD_MASK, paddr_next))
				set_pmd_init(pmd, __pmd(0));
			continue;
		}

		if (!pmd_none(*pmd)) {
			if (!pmd_large(*pmd)) {
				spin_lock(&init_mm.page_table_lock);
				pte = (pte_t *)pmd_page_vaddr(*pmd);
				paddr_last = phys_pte_init(pte, paddr, paddr_end, prot);
				spin_unlock(&init_mm.page_table_lock);
				continue;
			}
			if (page_size_mask & (1UL << PG_LEVEL_2M)) {
				if (!after_bootmem)
					pages++;
				paddr_last = paddr_next;
				continue;
			}
			/* A 2-MiB leaf where 2 MiB may no longer be used: split
			 * it without changing what it maps or how. */
			new_prot = leaf_split_prot(pmd_val(*pmd));
		}

		if (page_size_mask & (1UL << PG_LEVEL_2M)) {
			pages++;
			spin_lock(&init_mm.page_table_lock);
			set_pmd_init(pmd, __pmd(pte_val(pfn_pte((paddr & PMD_MASK) >> PAGE_SHIFT,
								 __pgprot(pgprot_val(prot) | _PAGE_PSE)))));
			spin_unlock(&init_mm.page_table_lock);
			paddr_last = paddr_next;
			continue;
		}

		pte = (pte_t *)alloc_low_page();
		paddr_last = phys_pte_init(pte, paddr, paddr_end, new_prot);

		spin_lock(&init_mm.page_table_lock);
		pmd_populate_kernel(&init_mm, pmd, pte);
		spin_unlock(&init_mm.page_table_lock);
	}
	update_page_count(PG_LEVEL_2M, pages);
	return paddr_last;
}

/* The PUD level of the direct mapping, for the 1-GiB slots that the
 * virtual range [__va(paddr), __va(paddr_end)) touches. */
static unsigned long phys_pud_init(pud_t *pud_page, unsigned long paddr, unsigned long paddr_end,
					     unsigned long page_size_mask)
{
	unsigned long pages = 0, paddr_next;
	unsigned long paddr_last = paddr_end;
	unsigned long vaddr = (unsigned long)__va(paddr);

	for (unsigned long i = pud_index(vaddr); i < PTRS_PER_PUD; i++, paddr = paddr_next) {
		pud_t *pud;
		pmd_t *pmd;
		pgprot_t prot = PAGE_KERNEL;

		vaddr = (unsigned long)__va(paddr);
		pud = pud_page + pud_index(vaddr);
		paddr_next = (paddr & PUD_MASK) + PUD_SIZE;

		if (paddr >= paddr_end) {
			if (!after_bootmem && !keep_mapped(paddr & PUD_MASK, paddr_next))
				set_pud_init(pud, __pud(0));
			continue;
		}

		if (!pud_none(*pud)) {
			if (!pud_large(*pud)) {
				pmd = pmd_offset(pud, 0);
				paddr_last = phys_pmd_init(pmd, paddr, paddr_end, page_size_mask, prot);
				continue;
			}
			if (page_size_mask & (1UL << PG_LEVEL_1G)) {
				if (!after_bootmem)
					pages++;
				paddr_last = paddr_next;
				continue;
			}
			prot = leaf_split_prot(pud_val(*pud));
		}

		if (page_size_mask & (1UL << PG_LEVEL_1G)) {
			pages++;
			spin_lock(&init_mm.page_table_lock);
			set_pud_init(pud, __pud(pte_val(pfn_pte((paddr & PUD_MASK) >> PAGE_SHIFT, PAGE_KERNEL_LARGE))));
			spin_unlock(&init_mm.page_table_lock);
			paddr_last = paddr_next;
			continue;
		}

		pmd = (pmd_t *)alloc_low_page();
		paddr_last = phys_pmd_init(pmd, paddr, paddr_end, page_size_mask, prot);

		spin_lock(&init_mm.page_table_lock);
		pud_populate(&init_mm, pud, pmd);
		spin_unlock(&init_mm.page_table_lock);
	}

	update_page_count(PG_LEVEL_1G, pages);
	return paddr_last;
}

extern "C" unsigned long kernel_physical_mapping_init(unsigned long paddr_start,
								unsigned long paddr_end,
								unsigned long page_size_mask)
{
	bool pgd_changed = false;
	unsigned long vaddr, vaddr_start, vaddr_end, vaddr_next, paddr_last;

	paddr_last = paddr_end;
	vaddr = (unsigned long)__va(paddr_start);
	vaddr_end = (unsigned long)__va(paddr_end);
	vaddr_start = vaddr;

	for (; vaddr < vaddr_end; vaddr = vaddr_next) {
		pgd_t *pgd = pgd_offset_k(vaddr);
		p4d_t *p4d = p4d_offset(pgd, vaddr);
		pud_t *pud;

		vaddr_next = (vaddr & PGDIR_MASK) + PGDIR_SIZE;

		if (!p4d_none(*p4d)) {
			pud = (pud_t *)p4d_page_vaddr(*p4d);
			paddr_last = phys_pud_init(pud, __pa(vaddr), __pa(vaddr_end), page_size_mask);
			continue;
		}

		pud = (pud_t *)alloc_low_page();
		paddr_last = phys_pud_init(pud, __pa(vaddr), __pa(vaddr_end), page_size_mask);

		spin_lock(&init_mm.page_table_lock);
		p4d_populate(&init_mm, p4d, pud);
		spin_unlock(&init_mm.page_table_lock);
		pgd_changed = true;
	}

	if (pgd_changed)
		sync_global_pgds(vaddr_start, vaddr_end - 1);

	return paddr_last;
}

/* Every process's top-level table gets the kernel's entries when it is
 * created; a new kernel entry is copied into the existing ones.
 * Temporary: no process table exists before the address-space code keeps
 * its list of them (pgd_list), so there is nothing to copy into yet. */
extern "C" void sync_global_pgds_l4(unsigned long start, unsigned long end)
{
}

/* Four-level paging only: the copy of the top-level entries is the one. */
extern "C" void sync_global_pgds(unsigned long start, unsigned long end)
{
	sync_global_pgds_l4(start, end);
}

/* A zeroed page for a page table of the fixed-map style entries. */
extern "C" void *spp_getpage(void)
{
	void *ptr;

	if (after_bootmem)
		ptr = (void *)__get_free_pages(GFP_ATOMIC | __GFP_ZERO, 0);
	else
		ptr = memblock_virt_alloc_nopanic(PAGE_SIZE, PAGE_SIZE);

	if (!ptr || ((unsigned long)ptr & ~PAGE_MASK))
		panic("set_pte_phys: cannot allocate page data %s\n", after_bootmem ? "after bootmem" : "");

	pr_debug("spp_getpage %p\n", ptr);
	return ptr;
}

static pud_t *fill_pud(p4d_t *p4d, unsigned long vaddr)
{
	if (p4d_none(*p4d)) {
		auto *pud = (pud_t *)spp_getpage();
		p4d_populate(&init_mm, p4d, pud);
		if (pud != pud_offset(p4d, 0))
			pr_err("PAGETABLE BUG #01! %p <-> %p\n", pud, pud_offset(p4d, 0));
	}
	return pud_offset(p4d, vaddr);
}

static pmd_t *fill_pmd(pud_t *pud, unsigned long vaddr)
{
	if (pud_none(*pud)) {
		auto *pmd = (pmd_t *)spp_getpage();
		pud_populate(&init_mm, pud, pmd);
		if (pmd != pmd_offset(pud, 0))
			pr_err("PAGETABLE BUG #02! %p <-> %p\n", pmd, pmd_offset(pud, 0));
	}
	return pmd_offset(pud, vaddr);
}

static pte_t *fill_pte(pmd_t *pmd, unsigned long vaddr)
{
	if (pmd_none(*pmd)) {
		auto *pte = (pte_t *)spp_getpage();
		pmd_populate_kernel(&init_mm, pmd, pte);
		if (pte != pte_offset_kernel(pmd, 0))
			pr_err("PAGETABLE BUG #03!\n");
	}
	return pte_offset_kernel(pmd, vaddr);
}

static void __set_pte_vaddr(pud_t *pud, unsigned long vaddr, pte_t new_pte)
{
	pmd_t *pmd = fill_pmd(pud, vaddr);
	pte_t *pte = fill_pte(pmd, vaddr);

	set_pte(pte, new_pte);
	/* Only this processor can have used the old entry. */
	__flush_tlb_one_kernel(vaddr);
}

extern "C" void set_pte_vaddr_p4d(p4d_t *p4d_page, unsigned long vaddr, pte_t new_pte)
{
	p4d_t *p4d = p4d_page + pgd_index(vaddr);
	pud_t *pud = fill_pud(p4d, vaddr);

	__set_pte_vaddr(pud, vaddr, new_pte);
}

extern "C" void set_pte_vaddr_pud(pud_t *pud_page, unsigned long vaddr, pte_t new_pte)
{
	pud_t *pud = pud_page + pud_index(vaddr);

	__set_pte_vaddr(pud, vaddr, new_pte);
}

extern "C" void set_pte_vaddr(unsigned long vaddr, pte_t pteval)
{
	pr_debug("set_pte_vaddr %lx to %lx\n", vaddr, pte_val(pteval));

	/* The P4D level is folded into the top level: a missing top-level
	 * entry gets its PUD table from fill_pud like any lower level. */
	set_pte_vaddr_p4d((p4d_t *)init_top_pgt, vaddr, pteval);
}

extern "C" pmd_t *__init populate_extra_pmd(unsigned long vaddr)
{
	pgd_t *pgd = pgd_offset_k(vaddr);
	p4d_t *p4d = p4d_offset(pgd, vaddr);
	pud_t *pud = fill_pud(p4d, vaddr);

	return fill_pmd(pud, vaddr);
}

extern "C" pte_t *__init populate_extra_pte(unsigned long vaddr)
{
	pmd_t *pmd = populate_extra_pmd(vaddr);

	return fill_pte(pmd, vaddr);
}

/* 2-MiB mappings of a platform range inside the direct-mapping area. */
static void __init __init_extra_mapping(unsigned long phys, unsigned long size, enum page_cache_mode cache)
{
	pgprot_t prot = __pgprot(pgprot_val(PAGE_KERNEL_LARGE) | protval_4k_2_large(cachemode2protval(cache)));

	BUG_ON((phys & ~PMD_MASK) || (size & ~PMD_MASK));
	for (; size; phys += PMD_SIZE, size -= PMD_SIZE) {
		pgd_t *pgd = pgd_offset_k((unsigned long)__va(phys));
		if (pgd_none(*pgd)) {
			auto *p4d = (p4d_t *)spp_getpage();
			set_pgd(pgd, __pgd(__pa(p4d) | _PAGE_TABLE));
		}
		p4d_t *p4d = p4d_offset(pgd, (unsigned long)__va(phys));
		pud_t *pud;
		if (p4d_none(*p4d)) {
			pud = (pud_t *)spp_getpage();
			p4d_populate(&init_mm, p4d, pud);
		}
		pud = pud_offset(p4d, (unsigned long)__va(phys));
		if (pud_none(*pud)) {
			auto *pmd = (pmd_t *)spp_getpage();
			pud_populate(&init_mm, pud, pmd);
		}
		pmd_t *pmd = pmd_offset(pud, phys);
		BUG_ON(!pmd_none(*pmd));
		set_pmd(pmd, __pmd(phys | pgprot_val(prot)));
	}
}

extern "C" void __init init_extra_mapping_wb(unsigned long phys, unsigned long size)
{
	__init_extra_mapping(phys, size, _PAGE_CACHE_MODE_WB);
}

extern "C" void __init init_extra_mapping_uc(unsigned long phys, unsigned long size)
{
	__init_extra_mapping(phys, size, _PAGE_CACHE_MODE_UC);
}

/* The kernel-image mapping covers 1 GiB with 2-MiB pages from the start;
 * everything below _text and beyond the brk area's 2-MiB end is dropped,
 * so that nothing but the image is reachable through it. */
extern "C" void __init cleanup_highmap(void)
{
	unsigned long vaddr = __START_KERNEL_map;
	unsigned long vaddr_end = __START_KERNEL_map + KERNEL_IMAGE_SIZE;
	unsigned long end = ALIGN((unsigned long)_brk_end, PMD_SIZE) - 1;
	pmd_t *pmd = level2_kernel_pgt;

	/* A paravirtual guest that mapped less says so in max_pfn_mapped. */
	if (max_pfn_mapped)
		vaddr_end = __START_KERNEL_map + (max_pfn_mapped << PAGE_SHIFT);

	for (; vaddr + PMD_SIZE - 1 < vaddr_end; pmd++, vaddr += PMD_SIZE) {
		if (pmd_none(*pmd))
			continue;
		if (vaddr < (unsigned long)_text || vaddr > end)
			set_pmd(pmd, __pmd(0));
	}
}

/* The memory model: present sections, then their memory maps. */
extern "C" void __init paging_init(void)
{
	sparse_memory_present_with_active_regions(MAX_NUMNODES);
	sparse_init();

	/* Node 0 gets its memory states back as its zones are built. */
	node_clear_state(0, N_MEMORY);
	node_clear_state(0, N_NORMAL_MEMORY);

	zone_sizes_init();
}

/* 1 when addr is a canonical kernel address whose mapping reaches a frame
 * with a memory map. */
extern "C" int kern_addr_valid(unsigned long addr)
{
	unsigned long above = ((long)addr) >> __VIRTUAL_MASK_SHIFT;

	if (above != 0 && above != ~0UL)
		return 0;

	pgd_t *pgd = pgd_offset_k(addr);
	if (pgd_none(*pgd))
		return 0;
	p4d_t *p4d = p4d_offset(pgd, addr);
	if (p4d_none(*p4d))
		return 0;
	pud_t *pud = pud_offset(p4d, addr);
	if (pud_none(*pud))
		return 0;
	if (pud_large(*pud))
		return pfn_valid(pud_pfn(*pud));
	pmd_t *pmd = pmd_offset(pud, addr);
	if (pmd_none(*pmd))
		return 0;
	if (pmd_large(*pmd))
		return pfn_valid(pmd_pfn(*pmd));
	pte_t *pte = pte_offset_kernel(pmd, addr);
	if (pte_none(*pte))
		return 0;
	return pfn_valid(pte_pfn(*pte));
}

/* All boot memory goes to the page allocator; from here on page-table
 * pages come from it too. */
extern "C" void mem_init(void)
{
	free_all_bootmem();
	after_bootmem = 1;
}

/* The end of the exception table, which follows the text: the part of
 * the image that stays executable. */
extern "C" char __stop___ex_table[];

/* Start-up is over: text and read-only data become read-only, everything
 * after the text non-executable, and the padding around read-only data
 * goes back to the page allocator.  The read-only range runs to the 2-MiB
 * boundary after read-only data, where the data starts, so the image
 * mapping keeps its 2-MiB pages over it. */
extern "C" void mark_rodata_ro(void)
{
	unsigned long start = PFN_ALIGN(_text);
	unsigned long rodata_start = PFN_ALIGN(__start_rodata);
	unsigned long end = (unsigned long)__end_rodata_hpage_align;
	unsigned long text_end = PFN_ALIGN(__stop___ex_table);
	unsigned long rodata_end = PFN_ALIGN(__end_rodata);
	unsigned long all_end = ALIGN(_brk_end, PMD_SIZE);

	pr_info("Write protecting the kernel read-only data: %luk\n", (end - start) >> 10);
	set_memory_ro(start, (end - start) >> PAGE_SHIFT);
	kernel_set_to_readonly = 1;

	/* Read-only data, data, bss and brk: nothing there is code.
	 * Temporary: start-up code is still in use after this point until
	 * free_initmem releases it (the early page-fault handler in it
	 * keeps the page-fault vector, and the test image's suites call
	 * it), so it stays executable, read-only like the rest of the text. */
	unsigned long inittext_start = (unsigned long)_sinittext & PAGE_MASK;
	unsigned long inittext_end = PFN_ALIGN(_einittext);

	set_memory_nx(text_end, (inittext_start - text_end) >> PAGE_SHIFT);
	set_memory_ro(inittext_start, (inittext_end - inittext_start) >> PAGE_SHIFT);
	set_memory_nx(inittext_end, (all_end - inittext_end) >> PAGE_SHIFT);

	free_kernel_image_pages((void *)text_end, (void *)rodata_start);
	free_kernel_image_pages((void *)rodata_end, (void *)_sdata);

	debug_checkwx();
}

/* Code patching after start-up writes the text through these; both act
 * only once the text has been made read-only. */
extern "C" void set_kernel_text_rw(void)
{
	unsigned long start = PFN_ALIGN(_text);
	unsigned long end = PFN_ALIGN(__stop___ex_table);

	if (!kernel_set_to_readonly)
		return;
	pr_debug("Set kernel text: %lx - %lx for read write\n", start, end);
	set_memory_rw(start, (end - start) >> PAGE_SHIFT);
}

extern "C" void set_kernel_text_ro(void)
{
	unsigned long start = PFN_ALIGN(_text);
	unsigned long end = PFN_ALIGN(__stop___ex_table);

	if (!kernel_set_to_readonly)
		return;
	pr_debug("Set kernel text: %lx - %lx for read only\n", start, end);
	set_memory_ro(start, (end - start) >> PAGE_SHIFT);
}

/* The report of the virtual memory map's 2-MiB blocks: runs of physically
 * contiguous blocks on one node are printed as one line. */
static unsigned long addr_start, addr_end;
static void *p_start, *p_end;
static int node_start;

extern "C" pud_t *vmemmap_populate_upper(unsigned long addr, int node);

static int vmemmap_populate_hugepages(unsigned long start, unsigned long end, int node,
				      struct vmem_altmap *altmap)
{
	unsigned long next;

	for (unsigned long addr = start; addr < end; addr = next) {
		next = pmd_addr_end(addr, end);

		pud_t *pud = vmemmap_populate_upper(addr, node);
		if (!pud)
			return -ENOMEM;

		pmd_t *pmd = pmd_offset(pud, addr);
		if (pmd_none(*pmd)) {
			/* Device memory backing its own map (altmap) comes
			 * with memory hot-plug; only boot memory here. */
			void *p = altmap ? nullptr : vmemmap_alloc_block_buf(PMD_SIZE, node);
			if (p) {
				pte_t entry = pfn_pte(__pa(p) >> PAGE_SHIFT, PAGE_KERNEL_LARGE);
				set_pmd(pmd, __pmd(pte_val(entry)));

				/* Extend the current run, or report it and
				 * start a new one. */
				if (p_end != p || node_start != node) {
					if (p_start)
						pr_debug(" [%lx-%lx] PMD -> [%p-%p] on node %d\n", addr_start,
							 addr_end - 1, p_start, (char *)p_end - 1, node_start);
					addr_start = addr;
					node_start = node;
					p_start = p;
				}
				addr_end = addr + PMD_SIZE;
				p_end = (char *)p + PMD_SIZE;
				continue;
			}
			if (altmap)
				return -ENOMEM;
		} else if (pmd_large(*pmd)) {
			vmemmap_verify((pte_t *)pmd, node, addr, next);
			continue;
		}
		if (vmemmap_populate_basepages(addr, next, node))
			return -ENOMEM;
	}
	return 0;
}

extern "C" int vmemmap_populate(unsigned long start, unsigned long end, int node, struct vmem_altmap *altmap)
{
	int err;

	if (boot_cpu_has(X86_FEATURE_PSE)) {
		err = vmemmap_populate_hugepages(start, end, node, altmap);
	} else if (altmap) {
		static bool warned;

		if (!warned) {
			pr_err("%s: no cpu support for altmap allocations\n", __func__);
			warned = true;
		}
		err = -ENOMEM;
	} else {
		err = vmemmap_populate_basepages(start, end, node);
	}
	if (!err)
		sync_global_pgds(start, end - 1);
	return err;
}

extern "C" void vmemmap_populate_print_last(void)
{
	if (p_start) {
		pr_debug(" [%lx-%lx] PMD -> [%p-%p] on node %d\n", addr_start, addr_end - 1, p_start,
			 (char *)p_end - 1, node_start);
		p_start = nullptr;
		p_end = nullptr;
		node_start = 0;
	}
}
