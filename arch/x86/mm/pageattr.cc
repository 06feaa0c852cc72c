/* Changing the protection and cache bits of kernel mappings.
 *
 * One request walks its range page by page.  A 4-KiB entry is rewritten in
 * place.  A 2-MiB or 1-GiB entry is kept whole when the change covers all
 * of it and every page of it may take the new bits; otherwise it is split
 * into 512 entries of the next size, and the step is repeated on the
 * smaller entry.  The same frame may also be mapped through the direct
 * mapping and through the kernel-image mapping: a change reaches those
 * aliases too, so that no mapping of a frame disagrees with another about
 * writability or caching.  The static protections keep kernel text
 * executable and, once the kernel is write-protected, read-only data
 * read-only through every alias, whatever a caller asks for.
 *
 * Lock order: cpa_lock, then the page-directory lock.  cpa_lock is dropped
 * only around the page allocation of a split, after which the entry is
 * looked up again. */
#include "mm_internal.h"
#include "pageattr_internal.h"

#include <asm/barrier.h>
#include <asm/cpufeature.h>
#include <asm/page.h>
#include <asm/paravirt.h>
#include <asm/pat.h>
#include <asm/pgtable.h>
#include <asm/pgtable_types.h>
#include <asm/processor.h>
#include <asm/sections.h>
#include <asm/set_memory.h>
#include <asm/setup.h>
#include <asm/tlbflush.h>
#include <tarel/bug.h>
#include <tarel/compiler.h>
#include <tarel/errno.h>
#include <tarel/gfp.h>
#include <tarel/irqflags.h>
#include <tarel/kernel.h>
#include <tarel/mm.h>
#include <tarel/mm_types.h>
#include <tarel/smp.h>
#include <tarel/spinlock.h>
#include <tarel/start_kernel.h>
#include <tarel/types.h>
#include <tarel/vmalloc.h>

extern "C" {
unsigned long direct_pages_count[PG_LEVEL_NUM];
int kernel_set_to_readonly;
}

/* Serialises attribute changes. */
static DEFINE_SPINLOCK(cpa_lock);

/* Temporary: stands for pgd_lock, which comes with the list of page
 * directories; it guards large-entry rewrites and splits against other
 * walkers and the direct-mapping page counts. */
static DEFINE_SPINLOCK(cpa_pgd_lock);

static constexpr unsigned long PHYSICAL_ADDR_MASK = (1UL << __PHYSICAL_MASK_SHIFT) - 1;

static inline bool within(unsigned long addr, unsigned long start, unsigned long end)
{
	return addr >= start && addr < end;
}

/* Sign-extends from the top bit of the virtual address space: a
 * non-canonical alias of a kernel address (bit 63 flipped, as the
 * machine-check code makes to keep a poisoned page's address out of
 * reach) names the same entries as the canonical address. */
static inline unsigned long cpa_canonical(unsigned long addr)
{
	constexpr int shift = 63 - __VIRTUAL_MASK_SHIFT;

	return (unsigned long)((long)(addr << shift) >> shift);
}

static inline bool in_direct_map(unsigned long addr)
{
	return within(addr, PAGE_OFFSET, PAGE_OFFSET + (max_pfn_mapped << PAGE_SHIFT));
}

/* Frames the kernel-image mapping covers: the image up to the end of the
 * brk area rounded up to the 2-MiB pages that map it. */
static inline unsigned long highmap_start_pfn(void)
{
	return __pa_symbol(_text) >> PAGE_SHIFT;
}

static inline unsigned long highmap_end_pfn(void)
{
	return __pa_symbol(ALIGN(_brk_end, PMD_SIZE)) >> PAGE_SHIFT;
}

static inline bool cpa_pfn_in_highmap(unsigned long pfn)
{
	return within(pfn, highmap_start_pfn(), highmap_end_pfn());
}

/* Protection bits of a large entry.  A present large entry keeps its
 * frame in the large-page field (bit 12 is then the PAT bit); a
 * non-present one carries no page-size bit and its frame fills the 4-KiB
 * field inverted. */
static inline pgprotval_t large_entry_prot(unsigned long val)
{
	return val & ~((val & _PAGE_PSE) ? PMD_PAGE_PFN_MASK : PTE_PFN_MASK);
}

static inline pgprotval_t large_prot_2_4k(pgprotval_t val)
{
	return (val & ~(_PAGE_PAT | _PAGE_PAT_LARGE)) | ((val & _PAGE_PAT_LARGE) >> (_PAGE_BIT_PAT_LARGE - _PAGE_BIT_PAT));
}

/* A protection without the present bit must not keep the global bit:
 * that bit marks a protection-none entry. */
static inline pgprotval_t clear_protnone_bits(pgprotval_t val)
{
	return (val & _PAGE_PRESENT) ? val : val & ~_PAGE_GLOBAL;
}

static inline pgprotval_t canon_prot(pgprotval_t val)
{
	return (val & _PAGE_PRESENT) ? val & __supported_pte_mask : val;
}

static inline unsigned long page_level_size(unsigned int level)
{
	return 1UL << (PAGE_SHIFT + 9 * (level - PG_LEVEL_4K));
}

/* Bits a kernel mapping at address of frame pfn may not have. */
static pgprotval_t static_protections(pgprotval_t prot, unsigned long address, unsigned long pfn)
{
	pgprotval_t forbidden = 0;

	/* Text stays executable. */
	if (within(address, (unsigned long)_text, (unsigned long)_etext))
		forbidden |= _PAGE_NX;

	if (kernel_set_to_readonly) {
		/* Read-only data stays read-only through every alias. */
		if (within(pfn, __pa_symbol(__start_rodata) >> PAGE_SHIFT, PFN_UP(__pa_symbol(__end_rodata))))
			forbidden |= _PAGE_RW;
		/* Text and read-only data mapped with large pages stay
		 * read-only; where they were split, single pages may change. */
		if (within(address, (unsigned long)_text, (unsigned long)__end_rodata_hpage_align)) {
			unsigned int level;

			if (lookup_address(address, &level) && level != PG_LEVEL_4K)
				forbidden |= _PAGE_RW;
		}
	}
	return prot & ~forbidden;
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

static pte_t *_lookup_address_cpa(struct cpa_data *cpa, unsigned long address, unsigned int *level)
{
	if (cpa->pgd)
		return lookup_address_in_pgd(cpa->pgd + pgd_index(address), address, level);
	return lookup_address(address, level);
}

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

/* Not for the direct mapping's hot path (__pa is); this one works on any
 * mapped kernel address, vmalloc and per-CPU areas included. */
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

extern "C" void update_page_count(int level, unsigned long pages)
{
	spin_lock(&cpa_pgd_lock);
	direct_pages_count[level] += pages;
	spin_unlock(&cpa_pgd_lock);
}

/* Cache flushing */

static inline void clflush_line(volatile void *p)
{
	__asm__ __volatile__("clflush %0" : "+m"(*(volatile char *)p));
}

/* CLFLUSHOPT is CLFLUSH with an operand-size prefix. */
static inline void clflushopt_line(volatile void *p)
{
	__asm__ __volatile__(".byte 0x66; clflush %0" : "+m"(*(volatile char *)p));
}

extern "C" void clflush_cache_range(void *vaddr, unsigned int size)
{
	unsigned long line = boot_cpu_data.x86_clflush_size ? boot_cpu_data.x86_clflush_size : 64;
	unsigned long p = (unsigned long)vaddr & ~(line - 1);
	unsigned long vend = (unsigned long)vaddr + size;
	bool opt = boot_cpu_has(X86_FEATURE_CLFLUSHOPT);

	if (p >= vend)
		return;
	mb();
	for (; p < vend; p += line) {
		if (opt)
			clflushopt_line((void *)p);
		else
			clflush_line((void *)p);
	}
	mb();
}

extern "C" void arch_invalidate_pmem(void *addr, size_t size)
{
	clflush_cache_range(addr, size);
}

/* Per-processor flush: the whole TLB, global entries included, and with
 * arg set the caches too. */
static void __cpa_flush_all(void *arg)
{
	unsigned long cache = (unsigned long)arg;

	__flush_tlb_all();
	if (cache && boot_cpu_data.x86 >= 4)
		native_wbinvd();
}

static void __cpa_flush_range(void *arg)
{
	/* A full flush is cheaper than flushing page by page here; the
	 * argument is kept for the cross-processor call's signature. */
	__flush_tlb_all();
}

/* Runs fn on every processor and waits.  Cross-processor calls need
 * interrupts on, except while start-up still runs alone. */
static void cpa_on_each_cpu(smp_call_func_t fn, void *arg)
{
	BUG_ON(irqs_disabled() && !early_boot_irqs_disabled);
	on_each_cpu(fn, arg, 1);
}

static void cpa_flush_all(unsigned long cache)
{
	cpa_on_each_cpu(__cpa_flush_all, (void *)cache);
}

static bool mapped_present(unsigned long addr)
{
	unsigned int level;
	pte_t *pte = lookup_address(addr, &level);

	return pte && (pte_val(*pte) & _PAGE_PRESENT);
}

static void cpa_flush_range(unsigned long start, unsigned long numpages, int cache)
{
	cpa_on_each_cpu(__cpa_flush_range, nullptr);
	if (!cache)
		return;

	/* Only pages still mapped can be flushed by address; a page made
	 * not present cannot hold new lines through this mapping. */
	for (unsigned long i = 0, addr = start; i < numpages; i++, addr += PAGE_SIZE) {
		if (mapped_present(addr))
			clflush_cache_range((void *)addr, PAGE_SIZE);
	}
}

/* Arrays never write back the whole cache: that would stall every
 * processor for each of possibly many small requests. */
static void cpa_flush_array(unsigned long *start, int numpages, int cache, int in_flags, struct page **pages)
{
	cpa_on_each_cpu(__cpa_flush_all, (void *)0UL);
	if (!cache)
		return;

	for (int i = 0; i < numpages; i++) {
		unsigned long addr = (in_flags & CPA_PAGES_ARRAY) ? (unsigned long)page_address(pages[i]) : start[i];

		if (mapped_present(addr))
			clflush_cache_range((void *)addr, PAGE_SIZE);
	}
}

/* Large pages */

/* Rewrites a large entry; caller holds cpa_pgd_lock. */
static inline void set_large_entry(pte_t *kpte, pte_t pte)
{
	set_pte(kpte, pte);
}

/* Keeps the large entry at address when the request allows: returns 0
 * when done (the entry kept, possibly rewritten), 1 when it must be split,
 * or a negative error.  Lowers cpa->numpages to the pages up to the end of
 * the large page. */
static int try_preserve_large_page(pte_t *kpte, unsigned long address, struct cpa_data *cpa)
{
	unsigned int level;
	unsigned long old_val, old_pfn;
	int do_split = 1;

	if (cpa->force_split)
		return 1;

	spin_lock(&cpa_pgd_lock);

	/* Someone may have split or rewritten it meanwhile. */
	pte_t *tmp = _lookup_address_cpa(cpa, address, &level);
	if (tmp != kpte)
		goto out_unlock;

	old_val = pte_val(*kpte);
	switch (level) {
	case PG_LEVEL_2M:
		old_pfn = pmd_pfn(__pmd(old_val));
		break;
	case PG_LEVEL_1G:
		old_pfn = pud_pfn(__pud(old_val));
		break;
	default:
		do_split = -EINVAL;
		goto out_unlock;
	}

	{
		unsigned long psize = page_level_size(level);
		unsigned long pmask = ~(psize - 1);
		unsigned long numpages = (((address + psize) & pmask) - address) >> PAGE_SHIFT;
		pgprotval_t old_prot = large_entry_prot(old_val);
		pgprotval_t req_prot, new_prot;

		if (numpages < cpa->numpages)
			cpa->numpages = numpages;

		req_prot = large_prot_2_4k(old_prot);
		req_prot &= ~pgprot_val(cpa->mask_clr);
		req_prot |= pgprot_val(cpa->mask_set);
		req_prot = protval_4k_2_large(req_prot);
		/* Present: a leaf of this size.  Not present: neither the
		 * page-size bit nor the global (protection-none) bit, so that
		 * no walker takes it for a present entry.  The global bit of a
		 * present entry stays as it was or as requested. */
		if (req_prot & _PAGE_PRESENT)
			req_prot |= _PAGE_PSE;
		else
			req_prot &= ~(_PAGE_PSE | _PAGE_GLOBAL);
		req_prot = canon_prot(req_prot);

		unsigned long pfn = old_pfn + ((address & (psize - 1)) >> PAGE_SHIFT);
		cpa->pfn = pfn;

		new_prot = static_protections(req_prot, address, pfn);

		/* Any page of the large page that the static protections
		 * treat differently forces a split. */
		unsigned long addr = address & pmask;
		pfn = old_pfn;
		for (unsigned long i = 0; i < (psize >> PAGE_SHIFT); i++, addr += PAGE_SIZE, pfn++) {
			if (static_protections(req_prot, addr, pfn) != new_prot)
				goto out_unlock;
		}

		if (new_prot == old_prot) {
			do_split = 0;
			goto out_unlock;
		}

		/* The whole large page changes: rewrite it in place. */
		if (address == (address & pmask) && cpa->numpages == (psize >> PAGE_SHIFT)) {
			set_large_entry(kpte, pfn_pte(old_pfn, __pgprot(new_prot)));
			cpa->flags |= CPA_FLUSHTLB;
			do_split = 0;
		}
	}

out_unlock:
	spin_unlock(&cpa_pgd_lock);
	return do_split;
}

/* Caller holds cpa_pgd_lock. */
static void split_page_count(unsigned int level)
{
	if (direct_pages_count[level] == 0)
		return;
	direct_pages_count[level]--;
	direct_pages_count[level - 1] += PTRS_PER_PTE;
}

/* Fills base with the 512 entries that map what the large entry at
 * address maps, and installs it.  Returns 1 when the entry changed
 * meanwhile (base is then unused), 0 when installed. */
static int __split_large_page(struct cpa_data *cpa, pte_t *kpte, unsigned long address, struct page *base)
{
	pte_t *pbase = (pte_t *)page_address(base);
	unsigned long pfn, pfninc = 1;
	unsigned int level;
	pgprotval_t ref_prot;

	spin_lock(&cpa_pgd_lock);
	pte_t *tmp = _lookup_address_cpa(cpa, address, &level);
	if (tmp != kpte) {
		spin_unlock(&cpa_pgd_lock);
		return 1;
	}

	unsigned long val = pte_val(*kpte);
	switch (level) {
	case PG_LEVEL_2M:
		ref_prot = large_prot_2_4k(large_entry_prot(val));
		pfn = pmd_pfn(__pmd(val));
		break;
	case PG_LEVEL_1G:
		/* The new entries map 2 MiB each and keep the large format. */
		ref_prot = large_entry_prot(val);
		if (!(ref_prot & _PAGE_PRESENT))
			ref_prot &= ~_PAGE_PSE;
		pfn = pud_pfn(__pud(val));
		pfninc = PMD_SIZE >> PAGE_SHIFT;
		break;
	default:
		spin_unlock(&cpa_pgd_lock);
		return 1;
	}

	ref_prot = canon_prot(clear_protnone_bits(ref_prot));

	for (unsigned int i = 0; i < PTRS_PER_PTE; i++, pfn += pfninc)
		set_pte(&pbase[i], pfn_pte(pfn, __pgprot(ref_prot)));

	if (in_direct_map(address)) {
		unsigned long dpfn = PFN_DOWN(__pa(address));

		if (pfn_range_is_mapped(dpfn, dpfn + 1))
			split_page_count(level);
	}

	set_pte(kpte, pfn_pte(page_to_pfn(base), __pgprot(_KERNPG_TABLE)));

	/* Some processors misbehave with large and small TLB entries for
	 * the same address at once: drop this processor's entries before
	 * anyone can use the new table. */
	__flush_tlb_all();
	spin_unlock(&cpa_pgd_lock);
	return 0;
}

/* Caller holds cpa_lock; it is dropped around the allocation, which may
 * sleep.  0 when the caller should look again (split done or the entry
 * changed meanwhile), -ENOMEM without a page. */
static int split_large_page(struct cpa_data *cpa, pte_t *kpte, unsigned long address)
{
	spin_unlock(&cpa_lock);
	struct page *base = alloc_pages(GFP_KERNEL, 0);
	spin_lock(&cpa_lock);
	if (!base)
		return -ENOMEM;

	if (__split_large_page(cpa, kpte, address, base))
		__free_page(base);
	return 0;
}

/* Mappings in a separate top-level table */

/* 0 or -1. */
extern "C" int alloc_pte_page(pmd_t *pmd)
{
	pte_t *pte = (pte_t *)get_zeroed_page(GFP_KERNEL);

	if (!pte)
		return -1;
	pv_mmu_ops.alloc_pte(&init_mm, __pa(pte) >> PAGE_SHIFT);
	set_pmd(pmd, __pmd(__pa(pte) | _KERNPG_TABLE));
	return 0;
}

extern "C" int alloc_pmd_page(pud_t *pud)
{
	pmd_t *pmd = (pmd_t *)get_zeroed_page(GFP_KERNEL);

	if (!pmd)
		return -1;
	pv_mmu_ops.alloc_pmd(&init_mm, __pa(pmd) >> PAGE_SHIFT);
	set_pud(pud, __pud(__pa(pmd) | _KERNPG_TABLE));
	return 0;
}

static bool try_to_free_pte_page(pte_t *pte)
{
	for (int i = 0; i < PTRS_PER_PTE; i++)
		if (!pte_none(pte[i]))
			return false;
	free_page((unsigned long)pte);
	return true;
}

extern "C" bool try_to_free_pmd_page(pmd_t *pmd)
{
	for (int i = 0; i < PTRS_PER_PMD; i++)
		if (!pmd_none(pmd[i]))
			return false;
	free_page((unsigned long)pmd);
	return true;
}

/* Clears [start, end) of the PTE table under pmd; frees the table and
 * clears pmd when it is then wholly empty.  Whether it was freed. */
extern "C" bool unmap_pte_range(pmd_t *pmd, unsigned long start, unsigned long end)
{
	if (pmd_none(*pmd) || pmd_large(*pmd) || !pmd_present(*pmd))
		return false;

	pte_t *pte = pte_offset_kernel(pmd, start);
	for (; start < end; start += PAGE_SIZE, pte++)
		set_pte(pte, __pte(0));

	if (try_to_free_pte_page((pte_t *)pmd_page_vaddr(*pmd))) {
		pmd_clear(pmd);
		return true;
	}
	return false;
}

extern "C" void __unmap_pmd_range(pud_t *pud, pmd_t *pmd, unsigned long start, unsigned long end)
{
	if (unmap_pte_range(pmd, start, end))
		if (try_to_free_pmd_page((pmd_t *)pud_page_vaddr(*pud)))
			pud_clear(pud);
}

/* Once the PMD table is freed and pud cleared nothing is left to clear
 * under pud: every step checks that first, the table being gone. */
extern "C" void unmap_pmd_range(pud_t *pud, unsigned long start, unsigned long end)
{
	if (pud_none(*pud) || pud_large(*pud) || !pud_present(*pud))
		return;

	pmd_t *pmd = pmd_offset(pud, start);

	if (start & (PMD_SIZE - 1)) {
		unsigned long next = (start + PMD_SIZE) & PMD_MASK;
		unsigned long pre_end = min(end, next);

		__unmap_pmd_range(pud, pmd, start, pre_end);
		start = pre_end;
		pmd++;
	}

	while (end - start >= PMD_SIZE && start < end) {
		if (pud_none(*pud))
			return;
		if (pmd_large(*pmd))
			pmd_clear(pmd);
		else
			__unmap_pmd_range(pud, pmd, start, start + PMD_SIZE);
		start += PMD_SIZE;
		pmd++;
	}

	if (pud_none(*pud))
		return;
	if (start < end) {
		__unmap_pmd_range(pud, pmd, start, end);
		return;
	}

	if (try_to_free_pmd_page((pmd_t *)pud_page_vaddr(*pud)))
		pud_clear(pud);
}

static void unmap_pud_range(p4d_t *p4d, unsigned long start, unsigned long end)
{
	pud_t *pud = pud_offset(p4d, start);

	if (start & (PUD_SIZE - 1)) {
		unsigned long next = (start + PUD_SIZE) & PUD_MASK;
		unsigned long pre_end = min(end, next);

		unmap_pmd_range(pud, start, pre_end);
		start = pre_end;
		pud++;
	}

	while (end - start >= PUD_SIZE && start < end) {
		if (pud_large(*pud))
			pud_clear(pud);
		else
			unmap_pmd_range(pud, start, start + PUD_SIZE);
		start += PUD_SIZE;
		pud++;
	}

	if (start < end)
		unmap_pmd_range(pud, start, end);
}

extern "C" void populate_pte(struct cpa_data *cpa, unsigned long start, unsigned long end,
			     unsigned long num_pages, pmd_t *pmd, pgprot_t pgprot)
{
	pte_t *pte = pte_offset_kernel(pmd, start);
	pgprotval_t prot = canon_prot(clear_protnone_bits(pgprot_val(pgprot)));

	while (num_pages-- && start < end) {
		set_pte(pte, pfn_pte(cpa->pfn, __pgprot(prot)));
		start += PAGE_SIZE;
		cpa->pfn++;
		pte++;
	}
}

/* A PMD slot ready for a PTE table: -1 when it holds a leaf, which a
 * partial mapping must not write through. */
static int prepare_pte_table(pmd_t *pmd)
{
	if (pmd_none(*pmd))
		return alloc_pte_page(pmd);
	if (pmd_large(*pmd) || !pmd_present(*pmd))
		return -1;
	return 0;
}

static int prepare_pmd_table(pud_t *pud)
{
	if (pud_none(*pud))
		return alloc_pmd_page(pud);
	if (pud_large(*pud) || !pud_present(*pud))
		return -1;
	return 0;
}

/* The leaf form of a 4-KiB protection for a 2-MiB or 1-GiB entry. */
static inline pgprotval_t large_leaf_prot(pgprotval_t prot)
{
	prot = protval_4k_2_large(prot);
	if (prot & _PAGE_PRESENT)
		return canon_prot(prot | _PAGE_PSE);
	return clear_protnone_bits(prot);
}

/* Maps num_pages frames from cpa->pfn at [start, end), all under one PUD
 * entry: a 2-MiB leaf for every whole 2-MiB slot whose frame is 2-MiB
 * aligned too, 4-KiB pages elsewhere.  Pages mapped, or -1. */
extern "C" long populate_pmd(struct cpa_data *cpa, unsigned long start, unsigned long end,
			     unsigned long num_pages, pud_t *pud, pgprot_t pgprot)
{
	unsigned long mapped = 0;
	pgprotval_t large = large_leaf_prot(pgprot_val(pgprot));

	end = min(end, start + (num_pages << PAGE_SHIFT));
	if (prepare_pmd_table(pud))
		return -1;

	while (start < end) {
		unsigned long next = pmd_addr_end(start, end);
		unsigned long pages = (next - start) >> PAGE_SHIFT;
		pmd_t *pmd = pmd_offset(pud, start);

		if (pages == PTRS_PER_PTE && IS_ALIGNED(cpa->pfn, PTRS_PER_PTE) && (pmd_none(*pmd) || pmd_large(*pmd))) {
			set_pmd(pmd, pfn_pmd(cpa->pfn, __pgprot(large)));
			cpa->pfn += PTRS_PER_PTE;
		} else {
			if (prepare_pte_table(pmd))
				return -1;
			populate_pte(cpa, start, next, pages, pmd, pgprot);
		}
		mapped += pages;
		start = next;
	}
	return mapped;
}

/* Maps the request's pages from start: 1-GiB leaves for whole, aligned
 * gigabytes when the processor has them, smaller pages for the head and
 * the tail.  Pages mapped, or -1. */
static long populate_pud(struct cpa_data *cpa, unsigned long start, p4d_t *p4d, pgprot_t pgprot)
{
	unsigned long end = start + (cpa->numpages << PAGE_SHIFT);
	unsigned long mapped = 0;
	pgprotval_t large = large_leaf_prot(pgprot_val(pgprot));
	bool gbpages = boot_cpu_has(X86_FEATURE_PDPE1GB);

	while (start < end) {
		unsigned long next = pud_addr_end(start, end);
		unsigned long pages = (next - start) >> PAGE_SHIFT;
		pud_t *pud = pud_offset(p4d, start);

		if (gbpages && next - start == PUD_SIZE && IS_ALIGNED(cpa->pfn, PUD_SIZE >> PAGE_SHIFT) &&
		    (pud_none(*pud) || pud_large(*pud))) {
			set_pud(pud, pfn_pud(cpa->pfn, __pgprot(large)));
			cpa->pfn += PUD_SIZE >> PAGE_SHIFT;
		} else {
			long ret = populate_pmd(cpa, start, next, pages, pud, pgprot);

			if (ret < 0)
				return ret;
		}
		mapped += pages;
		start = next;
	}
	return mapped;
}

/* Maps the request's remaining pages at addr in cpa->pgd, building the
 * missing tables. */
static int populate_pgd(struct cpa_data *cpa, unsigned long addr)
{
	pgd_t *pgd_entry = cpa->pgd + pgd_index(addr);
	pgprotval_t prot = _KERNPG_TABLE;

	/* The fifth level is folded: the top-level entry holds the PUD
	 * table. */
	if (pgd_none(*pgd_entry)) {
		pud_t *pud = (pud_t *)get_zeroed_page(GFP_KERNEL);

		if (!pud)
			return -ENOMEM;
		set_pgd(pgd_entry, __pgd(__pa(pud) | _KERNPG_TABLE));
	}
	p4d_t *p4d = p4d_offset(pgd_entry, addr);

	prot &= ~pgprot_val(cpa->mask_clr);
	prot |= pgprot_val(cpa->mask_set);

	long ret = populate_pud(cpa, addr, p4d, __pgprot(prot));
	if (ret < 0) {
		unmap_pud_range(p4d, addr, addr + (cpa->numpages << PAGE_SHIFT));
		return -ENOMEM;
	}
	cpa->numpages = ret;
	return 0;
}

/* The engine */

static unsigned long cpa_step_address(struct cpa_data *cpa)
{
	if (cpa->flags & CPA_PAGES_ARRAY)
		return (unsigned long)page_address(cpa->pages[cpa->curpage]);
	if (cpa->flags & CPA_ARRAY)
		return cpa->vaddr[cpa->curpage];
	return *cpa->vaddr;
}

extern "C" int __cpa_process_fault(struct cpa_data *cpa, unsigned long vaddr, int primary)
{
	if (cpa->pgd)
		return populate_pgd(cpa, vaddr);

	/* An alias that is not mapped has nothing to change. */
	if (!primary) {
		cpa->numpages = 1;
		return 0;
	}

	/* The direct mapping has holes where there is no memory. */
	if (in_direct_map(vaddr)) {
		cpa->numpages = 1;
		cpa->pfn = __pa(vaddr) >> PAGE_SHIFT;
		return 0;
	}

	/* Parts of the kernel-image mapping are unmapped on purpose. */
	if (within(vaddr, __START_KERNEL_map, __START_KERNEL_map + KERNEL_IMAGE_SIZE) &&
	    cpa_pfn_in_highmap(__pa_symbol(vaddr) >> PAGE_SHIFT))
		return -EFAULT;

	WARN(1, "CPA: called for zero pte. vaddr = %lx cpa->vaddr = %lx\n", vaddr, cpa_step_address(cpa));
	return -EFAULT;
}

/* One step at the request's current address; caller holds cpa_lock. */
static int __change_page_attr(struct cpa_data *cpa, int primary)
{
	unsigned long address = cpa_step_address(cpa);
	unsigned int level;
	pte_t *kpte;

repeat:
	kpte = _lookup_address_cpa(cpa, address, &level);
	if (!kpte || pte_none(*kpte))
		return __cpa_process_fault(cpa, address, primary);

	if (level == PG_LEVEL_4K) {
		pte_t old_pte = *kpte;
		unsigned long pfn = pte_pfn(old_pte);
		pgprotval_t prot = pte_flags(old_pte);

		prot &= ~pgprot_val(cpa->mask_clr);
		prot |= pgprot_val(cpa->mask_set);
		prot = static_protections(prot, address, pfn);
		prot = clear_protnone_bits(prot);

		/* pfn_pte stores the frame inverted when not present. */
		pte_t new_pte = pfn_pte(pfn, __pgprot(prot));
		cpa->pfn = pfn;
		if (pte_val(old_pte) != pte_val(new_pte)) {
			set_pte(kpte, new_pte);
			cpa->flags |= CPA_FLUSHTLB;
		}
		cpa->numpages = 1;
		return 0;
	}

	int do_split = try_preserve_large_page(kpte, address, cpa);
	if (do_split <= 0)
		return do_split;

	int err = split_large_page(cpa, kpte, address);
	if (err)
		return err;
	/* No processor may keep the old large entry while anyone changes
	 * attributes in its range: flush before cpa_lock goes. */
	flush_tlb_all();
	goto repeat;
}

static int __change_page_attr_set_clr(struct cpa_data *cpa, int checkalias);

/* Applies the step just done to the other mappings of its frames: the
 * direct mapping (when the change was made elsewhere) and the
 * kernel-image mapping (when the frames belong to the image). */
static int cpa_process_alias(struct cpa_data *cpa)
{
	struct cpa_data alias_cpa;
	unsigned long laddr = (unsigned long)__va(cpa->pfn << PAGE_SHIFT);
	unsigned long vaddr;
	int ret;

	if (!pfn_range_is_mapped(cpa->pfn, cpa->pfn + 1))
		return 0;

	vaddr = cpa_step_address(cpa);

	if (!in_direct_map(vaddr)) {
		alias_cpa = *cpa;
		alias_cpa.vaddr = &laddr;
		alias_cpa.flags &= ~(CPA_PAGES_ARRAY | CPA_ARRAY | CPA_FLUSHTLB);
		ret = __change_page_attr_set_clr(&alias_cpa, 0);
		/* An alias changed means stale TLB entries even when the
		 * primary mapping had the bits already. */
		cpa->flags |= alias_cpa.flags & CPA_FLUSHTLB;
		if (ret)
			return ret;
	}

	if (!within(vaddr, (unsigned long)_text, _brk_end) && cpa_pfn_in_highmap(cpa->pfn)) {
		unsigned long temp_cpa_vaddr = (cpa->pfn << PAGE_SHIFT) + __START_KERNEL_map - phys_base;

		alias_cpa = *cpa;
		alias_cpa.vaddr = &temp_cpa_vaddr;
		alias_cpa.flags &= ~(CPA_PAGES_ARRAY | CPA_ARRAY | CPA_FLUSHTLB);
		/* The image mapping may have been trimmed: its result does
		 * not decide the request's. */
		(void)__change_page_attr_set_clr(&alias_cpa, 0);
		cpa->flags |= alias_cpa.flags & CPA_FLUSHTLB;
	}
	return 0;
}

static int __change_page_attr_set_clr(struct cpa_data *cpa, int checkalias)
{
	unsigned long numpages = cpa->numpages;
	/* In a separate table the frames follow the addresses; the engine
	 * overwrites cpa->pfn with the frame of each existing entry. */
	unsigned long first_pfn = cpa->pfn, done = 0;
	int ret;

	while (numpages) {
		cpa->numpages = numpages;
		if (cpa->flags & (CPA_ARRAY | CPA_PAGES_ARRAY))
			cpa->numpages = 1;
		if (cpa->pgd)
			cpa->pfn = first_pfn + done;

		spin_lock(&cpa_lock);
		ret = __change_page_attr(cpa, checkalias);
		spin_unlock(&cpa_lock);
		if (ret)
			return ret;

		if (checkalias) {
			ret = cpa_process_alias(cpa);
			if (ret)
				return ret;
		}

		BUG_ON(cpa->numpages == 0 || cpa->numpages > numpages);
		numpages -= cpa->numpages;
		done += cpa->numpages;
		if (cpa->flags & (CPA_PAGES_ARRAY | CPA_ARRAY))
			cpa->curpage++;
		else
			*cpa->vaddr += cpa->numpages * PAGE_SIZE;
	}
	return 0;
}

/* May sleep. */
extern "C" int change_page_attr_set_clr(unsigned long *addr, int numpages, pgprot_t mask_set, pgprot_t mask_clr,
					int force_split, int in_flag, struct page **pages)
{
	struct cpa_data cpa = {};
	unsigned long baddr = 0;
	int ret, cache, checkalias;

	mask_set = __pgprot(canon_prot(pgprot_val(mask_set)));
	if (!pgprot_val(mask_set) && !pgprot_val(mask_clr) && !force_split)
		return 0;
	if (numpages <= 0)
		return 0;

	if (in_flag & CPA_ARRAY) {
		for (int i = 0; i < numpages; i++) {
			addr[i] = cpa_canonical(addr[i]);
			if (addr[i] & ~PAGE_MASK) {
				addr[i] &= PAGE_MASK;
				WARN_ON_ONCE(1);
			}
		}
	} else if (!(in_flag & CPA_PAGES_ARRAY)) {
		*addr = cpa_canonical(*addr);
		if (*addr & ~PAGE_MASK) {
			*addr &= PAGE_MASK;
			WARN_ON_ONCE(1);
		}
		baddr = *addr;
	}

	/* Lazily freed vmalloc mappings may still alias these pages with
	 * the old attributes. */
	vm_unmap_aliases();

	cpa.vaddr = addr;
	cpa.pages = pages;
	cpa.numpages = numpages;
	cpa.mask_set = mask_set;
	cpa.mask_clr = mask_clr;
	cpa.flags = in_flag & (CPA_ARRAY | CPA_PAGES_ARRAY);
	cpa.curpage = 0;
	cpa.force_split = force_split;

	/* Other mappings' executability does not matter. */
	checkalias = (pgprot_val(mask_set) | pgprot_val(mask_clr)) != _PAGE_NX;
	if (in_flag & CPA_NO_CHECK_ALIAS)
		checkalias = 0;

	ret = __change_page_attr_set_clr(&cpa, checkalias);

	if (!(cpa.flags & CPA_FLUSHTLB))
		return ret;

	cache = pgprot2cachemode(mask_set) != _PAGE_CACHE_MODE_WB;

	/* Arrays flush their pages line by line even after an error: the
	 * pages changed so far are the ones that matter, and a whole-cache
	 * write-back per small request would stall every processor.  Only
	 * without CLFLUSH is the whole cache the way out. */
	if ((cpa.flags & (CPA_ARRAY | CPA_PAGES_ARRAY)) && boot_cpu_has(X86_FEATURE_CLFLUSH)) {
		cpa_flush_array(addr, numpages, cache, cpa.flags, pages);
	} else if (!(cpa.flags & (CPA_ARRAY | CPA_PAGES_ARRAY)) && !ret && boot_cpu_has(X86_FEATURE_CLFLUSH)) {
		cpa_flush_range(baddr, numpages, cache);
	} else {
		cpa_flush_all(cache);
	}
	return ret;
}

static inline int change_page_attr_set(unsigned long *addr, int numpages, pgprot_t mask, int array)
{
	return change_page_attr_set_clr(addr, numpages, mask, __pgprot(0), 0, array ? CPA_ARRAY : 0, nullptr);
}

static inline int change_page_attr_clear(unsigned long *addr, int numpages, pgprot_t mask, int array)
{
	return change_page_attr_set_clr(addr, numpages, __pgprot(0), mask, 0, array ? CPA_ARRAY : 0, nullptr);
}

static inline int cpa_set_pages_array(struct page **pages, int numpages, pgprot_t mask)
{
	return change_page_attr_set_clr(nullptr, numpages, mask, __pgprot(0), 0, CPA_PAGES_ARRAY, pages);
}

static inline int cpa_clear_pages_array(struct page **pages, int numpages, pgprot_t mask)
{
	return change_page_attr_set_clr(nullptr, numpages, __pgprot(0), mask, 0, CPA_PAGES_ARRAY, pages);
}

/* Public operations */

/* Physical start of a kernel address, its non-canonical aliases
 * included. */
static inline u64 cpa_phys(unsigned long addr)
{
	return __pa(addr) & PHYSICAL_ADDR_MASK;
}

extern "C" int _set_memory_uc(unsigned long addr, int numpages)
{
	return change_page_attr_set(&addr, numpages, cachemode2pgprot(_PAGE_CACHE_MODE_UC_MINUS), 0);
}

/* Through UC- first: a WC mapping of memory that another mapping still
 * caches would let the two disagree; UC- flushes the caches on the way. */
extern "C" int _set_memory_wc(unsigned long addr, int numpages)
{
	unsigned long addr_copy = addr;
	int ret = change_page_attr_set(&addr, numpages, cachemode2pgprot(_PAGE_CACHE_MODE_UC_MINUS), 0);

	if (!ret)
		ret = change_page_attr_set_clr(&addr_copy, numpages, cachemode2pgprot(_PAGE_CACHE_MODE_WC),
					       __pgprot(_PAGE_CACHE_MASK), 0, 0, nullptr);
	return ret;
}

extern "C" int _set_memory_wt(unsigned long addr, int numpages)
{
	return change_page_attr_set(&addr, numpages, cachemode2pgprot(_PAGE_CACHE_MODE_WT), 0);
}

extern "C" int _set_memory_wb(unsigned long addr, int numpages)
{
	return change_page_attr_clear(&addr, numpages, __pgprot(_PAGE_CACHE_MASK), 0);
}

/* Reserves the range's memory type, applies setter, and drops the
 * reservation again when that fails. */
static int set_memory_reserved(unsigned long addr, int numpages, enum page_cache_mode mode,
			       int (*setter)(unsigned long, int))
{
	if (numpages <= 0)
		return 0;

	u64 start = cpa_phys(addr);
	u64 end = start + (u64)numpages * PAGE_SIZE;
	int ret = reserve_memtype(start, end, mode, nullptr);

	if (ret)
		return ret;
	ret = setter(addr, numpages);
	if (ret)
		free_memtype(start, end);
	return ret;
}

extern "C" int set_memory_uc(unsigned long addr, int numpages)
{
	return set_memory_reserved(addr, numpages, _PAGE_CACHE_MODE_UC_MINUS, _set_memory_uc);
}

extern "C" int set_memory_wc(unsigned long addr, int numpages)
{
	return set_memory_reserved(addr, numpages, _PAGE_CACHE_MODE_WC, _set_memory_wc);
}

extern "C" int set_memory_wt(unsigned long addr, int numpages)
{
	return set_memory_reserved(addr, numpages, _PAGE_CACHE_MODE_WT, _set_memory_wt);
}

extern "C" int set_memory_wb(unsigned long addr, int numpages)
{
	int ret = _set_memory_wb(addr, numpages);

	if (ret || numpages <= 0)
		return ret;
	free_memtype(cpa_phys(addr), cpa_phys(addr) + (u64)numpages * PAGE_SIZE);
	return 0;
}

extern "C" int set_memory_ro(unsigned long addr, int numpages)
{
	return change_page_attr_clear(&addr, numpages, __pgprot(_PAGE_RW), 0);
}

extern "C" int set_memory_rw(unsigned long addr, int numpages)
{
	return change_page_attr_set(&addr, numpages, __pgprot(_PAGE_RW), 0);
}

extern "C" int set_memory_x(unsigned long addr, int numpages)
{
	if (!(__supported_pte_mask & _PAGE_NX))
		return 0;
	return change_page_attr_clear(&addr, numpages, __pgprot(_PAGE_NX), 0);
}

extern "C" int set_memory_nx(unsigned long addr, int numpages)
{
	if (!(__supported_pte_mask & _PAGE_NX))
		return 0;
	return change_page_attr_set(&addr, numpages, __pgprot(_PAGE_NX), 0);
}

extern "C" int set_memory_np(unsigned long addr, int numpages)
{
	return change_page_attr_clear(&addr, numpages, __pgprot(_PAGE_PRESENT), 0);
}

extern "C" int set_memory_np_noalias(unsigned long addr, int numpages)
{
	return change_page_attr_set_clr(&addr, numpages, __pgprot(0), __pgprot(_PAGE_PRESENT), 0, CPA_NO_CHECK_ALIAS,
					nullptr);
}

extern "C" int set_memory_4k(unsigned long addr, int numpages)
{
	return change_page_attr_set_clr(&addr, numpages, __pgprot(0), __pgprot(0), 1, 0, nullptr);
}

extern "C" int set_memory_nonglobal(unsigned long addr, int numpages)
{
	return change_page_attr_clear(&addr, numpages, __pgprot(_PAGE_GLOBAL), 0);
}

extern "C" int set_memory_global(unsigned long addr, int numpages)
{
	return change_page_attr_set(&addr, numpages, __pgprot(_PAGE_GLOBAL), 0);
}

/* Memory encryption is not built in. */
extern "C" int set_memory_encrypted(unsigned long addr, int numpages)
{
	return 0;
}

extern "C" int set_memory_decrypted(unsigned long addr, int numpages)
{
	return 0;
}

/* Bits a cache mode is set with in the first pass: WC goes through UC-. */
static inline enum page_cache_mode first_pass_mode(enum page_cache_mode mode)
{
	return mode == _PAGE_CACHE_MODE_WC ? _PAGE_CACHE_MODE_UC_MINUS : mode;
}

static int _set_memory_array(unsigned long *addr, int addrinarray, enum page_cache_mode new_type)
{
	int i, ret = 0;

	if (addrinarray <= 0)
		return 0;

	for (i = 0; i < addrinarray; i++) {
		u64 start = cpa_phys(addr[i] & PAGE_MASK);

		ret = reserve_memtype(start, start + PAGE_SIZE, new_type, nullptr);
		if (ret)
			goto out_free;
	}

	ret = change_page_attr_set(addr, addrinarray, cachemode2pgprot(first_pass_mode(new_type)), 1);
	if (!ret && new_type == _PAGE_CACHE_MODE_WC)
		ret = change_page_attr_set_clr(addr, addrinarray, cachemode2pgprot(_PAGE_CACHE_MODE_WC),
					       __pgprot(_PAGE_CACHE_MASK), 0, CPA_ARRAY, nullptr);
	if (ret)
		goto out_free;
	return 0;

out_free:
	for (int j = 0; j < i; j++) {
		u64 start = cpa_phys(addr[j] & PAGE_MASK);

		free_memtype(start, start + PAGE_SIZE);
	}
	return ret;
}

extern "C" int set_memory_array_uc(unsigned long *addr, int addrinarray)
{
	return _set_memory_array(addr, addrinarray, _PAGE_CACHE_MODE_UC_MINUS);
}

extern "C" int set_memory_array_wc(unsigned long *addr, int addrinarray)
{
	return _set_memory_array(addr, addrinarray, _PAGE_CACHE_MODE_WC);
}

extern "C" int set_memory_array_wt(unsigned long *addr, int addrinarray)
{
	return _set_memory_array(addr, addrinarray, _PAGE_CACHE_MODE_WT);
}

extern "C" int set_memory_array_wb(unsigned long *addr, int addrinarray)
{
	if (addrinarray <= 0)
		return 0;

	int ret = change_page_attr_clear(addr, addrinarray, __pgprot(_PAGE_CACHE_MASK), 1);
	if (ret)
		return ret;
	for (int i = 0; i < addrinarray; i++) {
		u64 start = cpa_phys(addr[i]);

		free_memtype(start, start + PAGE_SIZE);
	}
	return 0;
}

extern "C" int set_pages_uc(struct page *page, int numpages)
{
	return set_memory_uc((unsigned long)page_address(page), numpages);
}

extern "C" int set_pages_wb(struct page *page, int numpages)
{
	return set_memory_wb((unsigned long)page_address(page), numpages);
}

extern "C" int set_pages_x(struct page *page, int numpages)
{
	return set_memory_x((unsigned long)page_address(page), numpages);
}

extern "C" int set_pages_nx(struct page *page, int numpages)
{
	return set_memory_nx((unsigned long)page_address(page), numpages);
}

extern "C" int set_pages_ro(struct page *page, int numpages)
{
	return set_memory_ro((unsigned long)page_address(page), numpages);
}

extern "C" int set_pages_rw(struct page *page, int numpages)
{
	return set_memory_rw((unsigned long)page_address(page), numpages);
}

/* Every page has a direct mapping here (no high memory), so none is
 * skipped. */
static int _set_pages_array(struct page **pages, int addrinarray, enum page_cache_mode new_type)
{
	int i, ret = 0;

	if (addrinarray <= 0)
		return 0;

	for (i = 0; i < addrinarray; i++) {
		u64 start = (u64)page_to_pfn(pages[i]) << PAGE_SHIFT;

		ret = reserve_memtype(start, start + PAGE_SIZE, new_type, nullptr);
		if (ret)
			goto out_free;
	}

	ret = cpa_set_pages_array(pages, addrinarray, cachemode2pgprot(first_pass_mode(new_type)));
	if (!ret && new_type == _PAGE_CACHE_MODE_WC)
		ret = change_page_attr_set_clr(nullptr, addrinarray, cachemode2pgprot(_PAGE_CACHE_MODE_WC),
					       __pgprot(_PAGE_CACHE_MASK), 0, CPA_PAGES_ARRAY, pages);
	if (ret)
		goto out_free;
	return 0;

out_free:
	for (int j = 0; j < i; j++) {
		u64 start = (u64)page_to_pfn(pages[j]) << PAGE_SHIFT;

		free_memtype(start, start + PAGE_SIZE);
	}
	return ret;
}

extern "C" int set_pages_array_uc(struct page **pages, int addrinarray)
{
	return _set_pages_array(pages, addrinarray, _PAGE_CACHE_MODE_UC_MINUS);
}

extern "C" int set_pages_array_wc(struct page **pages, int addrinarray)
{
	return _set_pages_array(pages, addrinarray, _PAGE_CACHE_MODE_WC);
}

extern "C" int set_pages_array_wt(struct page **pages, int addrinarray)
{
	return _set_pages_array(pages, addrinarray, _PAGE_CACHE_MODE_WT);
}

extern "C" int set_pages_array_wb(struct page **pages, int addrinarray)
{
	if (addrinarray <= 0)
		return 0;

	int ret = cpa_clear_pages_array(pages, addrinarray, __pgprot(_PAGE_CACHE_MASK));
	if (ret)
		return ret;
	for (int i = 0; i < addrinarray; i++) {
		u64 start = (u64)page_to_pfn(pages[i]) << PAGE_SHIFT;

		free_memtype(start, start + PAGE_SIZE);
	}
	return 0;
}

/* Start-up only, one processor: maps numpages frames from pfn at address
 * in pgd (the firmware's runtime tables).  Without NX the firmware's
 * code and data could not be told apart, so nothing is mapped. */
extern "C" int kernel_map_pages_in_pgd(pgd_t *pgd, u64 pfn, unsigned long address, unsigned numpages,
				       unsigned long page_flags)
{
	struct cpa_data cpa = {};
	pgprotval_t clr = 0;

	if (!(__supported_pte_mask & _PAGE_NX))
		return -EINVAL;

	cpa.vaddr = &address;
	cpa.pfn = pfn;
	cpa.pgd = pgd;
	cpa.numpages = numpages;

	if (!(page_flags & _PAGE_NX))
		clr |= _PAGE_NX;
	if (!(page_flags & _PAGE_RW))
		clr |= _PAGE_RW;
	cpa.mask_clr = __pgprot(clr);
	cpa.mask_set = __pgprot(_PAGE_PRESENT | page_flags);

	int ret = __change_page_attr_set_clr(&cpa, 0);
	__flush_tlb_all();
	return ret;
}
