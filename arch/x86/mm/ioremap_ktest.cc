/* ioremap, iounmap, memremap and the page-table filler on the real
 * machine: RAM refusal, a real device register (the HPET of QEMU's pc
 * machine), memory-type conflicts and their release, and the leaf sizes
 * of large mappings.
 *
 * Device ranges used: the HPET at 0xfed00000, and a stretch of the PCI
 * hole below 4 GiB that nothing decodes on a 512 MiB pc machine
 * (0xd0000000 on); the table-filler cases map physical addresses at
 * 64 GiB, where there is no memory, without touching them. */

#include <asm/cpufeature.h>
#include <asm/io.h>
#include <asm/pat.h>
#include <asm/pgalloc.h>
#include <asm/pgtable.h>
#include <asm/processor.h>
#include <asm/set_memory.h>
#include <tarel/gfp.h>
#include <tarel/io.h>
#include <tarel/ioport.h>
#include <tarel/kernel.h>
#include <tarel/ktest.h>
#include <tarel/mm.h>
#include <tarel/vmalloc.h>

/* A hole in the PCI window: [A, B), [B, C) and [A, C) of the conflict
 * cases. */
static constexpr resource_size_t HOLE_A = 0xd0000000;
static constexpr resource_size_t HOLE_B = HOLE_A + 0x2000;
static constexpr resource_size_t HOLE_C = HOLE_A + 0x5000;

static constexpr resource_size_t HPET_BASE = 0xfed00000;

/* The cache mode a kernel mapping of vaddr carries in its leaf entry. */
static enum page_cache_mode mapped_mode(const volatile void *vaddr)
{
	unsigned int level;
	pte_t *pte = lookup_address((unsigned long)vaddr, &level);

	if (!pte)
		return _PAGE_CACHE_MODE_NUM;
	unsigned long val = pte_val(*pte);
	/* Leaves above 4 KiB keep their PAT bit at bit 12. */
	if (level != PG_LEVEL_4K)
		val = (val & ~_PAGE_PAT_LARGE & ~_PAGE_PAT) | ((val & _PAGE_PAT_LARGE) ? _PAGE_PAT : 0);
	return pgprot2cachemode(__pgprot(val));
}

static void bad_requests_give_null(struct ktest_case *tc)
{
	static const struct {
		const char *what;
		resource_size_t phys;
		unsigned long size;
	} cases[] = {
		{ "zero size", HOLE_A, 0 },
		{ "wraps past the top", ~0ULL - 0xfff, 0x2000 },
		{ "beyond the physical address width", 0, PAGE_SIZE },
	};

	for (const auto &c : cases) {
		resource_size_t phys = c.phys;
		if (!phys && c.size)
			phys = 1ULL << boot_cpu_data.x86_phys_bits;
		void *p = ioremap_nocache(phys, c.size);
		if (p) {
			ktest_note(tc, "%s: mapped", c.what);
			KTEST_EXPECT(tc, !p);
			iounmap(p);
		}
	}
}

static void ram_in_use_is_refused(struct ktest_case *tc)
{
	struct page *page = alloc_page(GFP_KERNEL);
	KTEST_ASSERT(tc, page);
	resource_size_t phys = PFN_PHYS(page_to_pfn(page));

	/* A whole page, and a few bytes inside it. */
	void *whole = ioremap_nocache(phys, PAGE_SIZE);
	void *part = ioremap_wc(phys + 8, 4);
	KTEST_EXPECT(tc, !whole);
	KTEST_EXPECT(tc, !part);
	if (whole)
		iounmap(whole);
	if (part)
		iounmap(part);
	__free_page(page);
}

/* Firmware-reserved RAM (low memory the kernel never allocates) may be
 * mapped; it reads the same as through the direct mapping. */
static void reserved_ram_can_be_mapped(struct ktest_case *tc)
{
	unsigned long pfn;

	for (pfn = 1; pfn < 0x9f; pfn++)
		if (pfn_valid(pfn) && PageReserved(pfn_to_page(pfn)) && page_is_ram(pfn))
			break;
	if (pfn == 0x9f) {
		ktest_note(tc, "no reserved RAM page below 640 KiB");
		return;
	}

	auto *p = (volatile u32 *)ioremap_cache(PFN_PHYS(pfn) + 0x10, 8);
	KTEST_ASSERT(tc, p);
	KTEST_EXPECT_EQ(tc, (unsigned long)p & ~PAGE_MASK, 0x10UL);
	KTEST_EXPECT_EQ(tc, *p, *(u32 *)((char *)__va(PFN_PHYS(pfn)) + 0x10));
	iounmap(p);
}

/* The HPET's general capabilities register: revision in bits 7:0 and the
 * counter period (femtoseconds) in bits 63:32, neither zero on real or
 * emulated parts. */
static void hpet_capabilities_read(struct ktest_case *tc)
{
	void *regs = ioremap_nocache(HPET_BASE, 0x400);
	KTEST_ASSERT(tc, regs);
	KTEST_EXPECT(tc, is_vmalloc_addr(regs));
	KTEST_EXPECT_EQ(tc, mapped_mode(regs), _PAGE_CACHE_MODE_UC_MINUS);

	u32 lo = readl(regs);
	u32 period = readl((char *)regs + 4);
	KTEST_EXPECT(tc, (lo & 0xff) != 0);
	KTEST_EXPECT(tc, period != 0);

	/* A sub-page request keeps its offset and sees the same register;
	 * asking uncached over the uncached-minus mapping is granted the
	 * type already in force. */
	void *hi = ioremap_uc(HPET_BASE + 4, 4);
	KTEST_ASSERT(tc, hi);
	KTEST_EXPECT_EQ(tc, (unsigned long)hi & ~PAGE_MASK, 4UL);
	KTEST_EXPECT_EQ(tc, mapped_mode(hi), pat_enabled() ? _PAGE_CACHE_MODE_UC_MINUS : _PAGE_CACHE_MODE_UC);
	KTEST_EXPECT_EQ(tc, readl(hi), period);

	iounmap(hi);
	iounmap(regs);
}

/* [A, B) uncached-minus and [B, C) write-combining: [A, C) cannot have a
 * single type and is refused; once both are gone it maps. */
static void conflicting_types_refused_until_unmapped(struct ktest_case *tc)
{
	if (!pat_enabled()) {
		ktest_note(tc, "PAT off: no memory types are tracked");
		return;
	}
	void *ab = ioremap_nocache(HOLE_A, HOLE_B - HOLE_A);
	void *bc = ioremap_wc(HOLE_B, HOLE_C - HOLE_B);
	KTEST_ASSERT(tc, ab && bc);

	void *ac = ioremap_wc(HOLE_A, HOLE_C - HOLE_A);
	KTEST_EXPECT(tc, !ac);
	if (ac)
		iounmap(ac);

	/* With [A, B) gone, [A, C) inherits write-combining from [B, C). */
	iounmap(ab);
	ac = ioremap_wc(HOLE_A, HOLE_C - HOLE_A);
	KTEST_EXPECT(tc, ac);
	if (ac)
		iounmap(ac);
	iounmap(bc);

	ac = ioremap_wc(HOLE_A, HOLE_C - HOLE_A);
	KTEST_ASSERT(tc, ac);
	KTEST_EXPECT_EQ(tc, mapped_mode(ac), _PAGE_CACHE_MODE_WC);
	iounmap(ac);
	/* Nothing left behind: a strict reservation of another type works. */
	KTEST_EXPECT_EQ(tc, reserve_memtype(HOLE_A, HOLE_C, _PAGE_CACHE_MODE_UC, nullptr), 0);
	free_memtype(HOLE_A, HOLE_C);
}

/* Over a write-combining range: an uncached-minus request is served
 * write-combining; a write-through one is refused (it would be
 * combined). */
static void compatible_grants_inherit_the_type(struct ktest_case *tc)
{
	if (!pat_enabled()) {
		ktest_note(tc, "PAT off: no memory types are tracked");
		return;
	}
	void *wc = ioremap_wc(HOLE_A, PAGE_SIZE * 2);
	KTEST_ASSERT(tc, wc);

	void *uc_minus = ioremap_nocache(HOLE_A + PAGE_SIZE, PAGE_SIZE);
	KTEST_EXPECT(tc, uc_minus);
	if (uc_minus) {
		KTEST_EXPECT_EQ(tc, mapped_mode(uc_minus), _PAGE_CACHE_MODE_WC);
		iounmap(uc_minus);
	}

	void *wt = ioremap_wt(HOLE_A, PAGE_SIZE);
	KTEST_EXPECT(tc, !wt);
	if (wt)
		iounmap(wt);

	iounmap(wc);
	/* The refusal freed what it had reserved. */
	KTEST_EXPECT_EQ(tc, reserve_memtype(HOLE_A, HOLE_A + PAGE_SIZE * 2, _PAGE_CACHE_MODE_UC, nullptr), 0);
	free_memtype(HOLE_A, HOLE_A + PAGE_SIZE * 2);
}

/* The legacy ISA hole is never tracked: any request maps, write-back. */
static void isa_hole_always_maps(struct ktest_case *tc)
{
	static const enum page_cache_mode modes[] = {
		_PAGE_CACHE_MODE_UC_MINUS, _PAGE_CACHE_MODE_WC, _PAGE_CACHE_MODE_WT, _PAGE_CACHE_MODE_UC,
	};

	for (auto pcm : modes) {
		void *p = __ioremap_caller(0xa0000, 0x2000, pcm, __builtin_return_address(0));
		KTEST_EXPECT(tc, p);
		if (!p)
			continue;
		if (pat_enabled())
			KTEST_EXPECT_EQ(tc, mapped_mode(p), _PAGE_CACHE_MODE_WB);
		iounmap(p);
	}
}

/* ioremap_prot takes the cache mode from the protection's PWT, PCD and
 * PAT bits. */
static void prot_bits_select_the_mode(struct ktest_case *tc)
{
	void *uc = ioremap_prot(HOLE_A, PAGE_SIZE, _PAGE_PWT | _PAGE_PCD);
	KTEST_ASSERT(tc, uc);
	KTEST_EXPECT_EQ(tc, mapped_mode(uc), _PAGE_CACHE_MODE_UC);
	iounmap(uc);

	/* No bits: write-back asked, and what was granted (the MTRRs may
	 * demote a hole to uncached-minus) is what the tables carry. */
	void *wb = ioremap_prot(HOLE_A, PAGE_SIZE, 0);
	KTEST_ASSERT(tc, wb);
	KTEST_EXPECT_EQ(tc, mapped_mode(wb), pat_enabled() ? lookup_memtype(HOLE_A) : _PAGE_CACHE_MODE_WB);
	iounmap(wb);
}

/* A request that reaches over a hardware range's edge still maps, with a
 * warning naming its caller (the boot test looks for it). */
static void mapping_across_resources_warns(struct ktest_case *tc)
{
	static struct resource bar = DEFINE_RES_MEM_NAMED(HOLE_A + 0x10000, 0x1000, "ioremap test BAR");

	if (request_resource(&iomem_resource, &bar)) {
		ktest_note(tc, "the hole is claimed: skipped");
		return;
	}
	void *p = ioremap_nocache(HOLE_A + 0xf000, 0x2000);
	KTEST_EXPECT(tc, p);
	if (p)
		iounmap(p);
	release_resource(&bar);
}

/* iounmap ignores direct-mapping addresses and reports an address that
 * holds no mapping, freeing nothing. */
static void iounmap_of_foreign_addresses(struct ktest_case *tc)
{
	struct page *page = alloc_page(GFP_KERNEL);
	KTEST_ASSERT(tc, page);
	iounmap(page_address(page));
	__free_page(page);

	void *p = ioremap_nocache(HOLE_A, PAGE_SIZE);
	KTEST_ASSERT(tc, p);
	iounmap(p);
	iounmap(p);	/* "iounmap: bad address" */

	/* The first unmap released the type; the second did not free it
	 * again (which would warn about an invalid memtype). */
	p = ioremap_wc(HOLE_A, PAGE_SIZE);
	KTEST_EXPECT(tc, p);
	if (p)
		iounmap(p);
}

static void memremap_of_ram_and_devices(struct ktest_case *tc)
{
	struct page *page = alloc_page(GFP_KERNEL);
	KTEST_ASSERT(tc, page);
	resource_size_t phys = PFN_PHYS(page_to_pfn(page));

	void *wb = memremap(phys, PAGE_SIZE, MEMREMAP_WB);
	KTEST_EXPECT(tc, wb == page_address(page));
	memunmap(wb);
	*(volatile u32 *)page_address(page) = 0x5a5a5a5a;	/* still mapped */

	KTEST_EXPECT(tc, !memremap(phys, PAGE_SIZE, MEMREMAP_WC));
	KTEST_EXPECT(tc, !memremap(phys, PAGE_SIZE, 0));
	/* Write-back among other modes still gets the direct mapping. */
	KTEST_EXPECT(tc, memremap(phys, PAGE_SIZE, MEMREMAP_WB | MEMREMAP_WC) == page_address(page));
	__free_page(page);

	/* A device range: write-combining through ioremap. */
	void *dev = memremap(HOLE_A, PAGE_SIZE, MEMREMAP_WC);
	KTEST_ASSERT(tc, dev);
	KTEST_EXPECT(tc, is_vmalloc_addr(dev));
	memunmap(dev);
	/* Released: a strict uncached reservation works again. */
	if (pat_enabled()) {
		KTEST_EXPECT_EQ(tc, reserve_memtype(HOLE_A, HOLE_A + PAGE_SIZE, _PAGE_CACHE_MODE_UC, nullptr), 0);
		free_memtype(HOLE_A, HOLE_A + PAGE_SIZE);
	}
}

/* The physical-memory device's view: RAM through the direct mapping,
 * device memory through a write-back-asked mapping, offsets kept. */
static void dev_mem_translation(struct ktest_case *tc)
{
	struct page *page = alloc_page(GFP_KERNEL);
	KTEST_ASSERT(tc, page);
	phys_addr_t phys = PFN_PHYS(page_to_pfn(page)) + 0x123;

	void *p = xlate_dev_mem_ptr(phys);
	KTEST_EXPECT(tc, p == (char *)page_address(page) + 0x123);
	unxlate_dev_mem_ptr(phys, p);
	__free_page(page);

	p = xlate_dev_mem_ptr(HPET_BASE + 4);
	KTEST_ASSERT(tc, p);
	KTEST_EXPECT(tc, is_vmalloc_addr(p));
	KTEST_EXPECT_EQ(tc, (unsigned long)p & ~PAGE_MASK, 4UL);
	KTEST_EXPECT(tc, readl(p) != 0);	/* the counter period */
	unxlate_dev_mem_ptr(HPET_BASE + 4, p);
	/* No memory encryption: the device may access RAM and device
	 * memory alike. */
	KTEST_EXPECT(tc, phys_mem_access_encrypted(phys & PAGE_MASK, PAGE_SIZE));
	KTEST_EXPECT(tc, phys_mem_access_encrypted(HPET_BASE, PAGE_SIZE));
	/* An unmapped device page takes the strict uncached reservation
	 * (not the HPET's own page: the HPET driver keeps it mapped). */
	if (pat_enabled()) {
		const unsigned long spare = HPET_BASE + PAGE_SIZE;

		KTEST_EXPECT_EQ(tc, reserve_memtype(spare, spare + PAGE_SIZE, _PAGE_CACHE_MODE_UC, nullptr), 0);
		free_memtype(spare, spare + PAGE_SIZE);
	}
}

/* Device memory: modes are tried write-through before write-combining,
 * and a refused one falls through to the next. */
static void memremap_tries_modes_in_order(struct ktest_case *tc)
{
	if (!pat_enabled()) {
		ktest_note(tc, "PAT off: every mode is granted");
		return;
	}
	void *wt = memremap(HOLE_A, PAGE_SIZE, MEMREMAP_WT | MEMREMAP_WC);
	KTEST_ASSERT(tc, wt);
	KTEST_EXPECT_EQ(tc, mapped_mode(wt), _PAGE_CACHE_MODE_WT);
	memunmap(wt);

	/* With the range write-combining elsewhere, write-through is refused
	 * and write-combining taken. */
	void *other = ioremap_wc(HOLE_A, PAGE_SIZE);
	KTEST_ASSERT(tc, other);
	void *wc = memremap(HOLE_A, PAGE_SIZE, MEMREMAP_WT | MEMREMAP_WC);
	KTEST_EXPECT(tc, wc);
	if (wc) {
		KTEST_EXPECT_EQ(tc, mapped_mode(wc), _PAGE_CACHE_MODE_WC);
		memunmap(wc);
	}
	KTEST_EXPECT(tc, !memremap(HOLE_A, PAGE_SIZE, MEMREMAP_WT));
	iounmap(other);
}

/* A range that is partly RAM: the last page of a top-level RAM resource
 * and the first page of the resource after it. */
static void memremap_of_mixed_range_refused(struct ktest_case *tc)
{
	for (struct resource *r = iomem_resource.child; r; r = r->sibling) {
		if ((r->flags & IORESOURCE_SYSTEM_RAM) != IORESOURCE_SYSTEM_RAM || !r->sibling)
			continue;
		if (r->sibling->start != r->end + 1 || (r->sibling->flags & IORESOURCE_SYSRAM))
			continue;
		resource_size_t start = r->end + 1 - PAGE_SIZE;
		KTEST_EXPECT(tc, !memremap(start, 2 * PAGE_SIZE, MEMREMAP_WB));
		return;
	}
	ktest_note(tc, "no RAM resource followed by another");
}

/* Level of the present leaf that maps a kernel address, or
 * PG_LEVEL_NONE. */
static unsigned int leaf_level(unsigned long vaddr)
{
	unsigned int level = PG_LEVEL_NONE;
	pte_t *pte = lookup_address(vaddr, &level);

	return pte && (pte_val(*pte) & _PAGE_PRESENT) ? level : PG_LEVEL_NONE;
}

/* Leaf writes on slots outside any live table: a slot that holds a lower
 * table is never replaced, an empty one gets a leaf with its PAT bit in
 * the large-page position, and emptying a slot frees the table under it. */
static void huge_slots_on_fake_entries(struct ktest_case *tc)
{
	const phys_addr_t phys = 64ULL << 30;
	const pgprot_t prot = __pgprot(pgprot_val(PAGE_KERNEL_IO) | _PAGE_PAT | _PAGE_PWT);
	auto *table = (pte_t *)get_zeroed_page(GFP_KERNEL);
	KTEST_ASSERT(tc, table);

	pmd_t pmd = __pmd(__pa(table) | _KERNPG_TABLE);
	KTEST_EXPECT_EQ(tc, pmd_set_huge(&pmd, phys, prot), 0);
	KTEST_EXPECT_EQ(tc, pmd_val(pmd), __pa(table) | _KERNPG_TABLE);
	KTEST_EXPECT_EQ(tc, pmd_clear_huge(&pmd), 0);

	/* Frees the table (a leak would show in no test; a wrong free would
	 * corrupt the page allocator at once). */
	KTEST_EXPECT_EQ(tc, pmd_free_pte_page(&pmd, VMALLOC_START), 1);
	KTEST_EXPECT(tc, pmd_none(pmd));

	KTEST_EXPECT_EQ(tc, pmd_set_huge(&pmd, phys, prot), 1);
	KTEST_EXPECT_EQ(tc, pmd_val(pmd) & PMD_PAGE_PFN_MASK, phys);
	KTEST_EXPECT(tc, pmd_val(pmd) & _PAGE_PSE);
	KTEST_EXPECT(tc, pmd_val(pmd) & _PAGE_PAT_LARGE);
	KTEST_EXPECT(tc, pmd_val(pmd) & _PAGE_PWT);
	/* A leaf may be rewritten, and cleared without freeing anything. */
	KTEST_EXPECT_EQ(tc, pmd_set_huge(&pmd, phys + PMD_SIZE, prot), 1);
	KTEST_EXPECT_EQ(tc, pmd_free_pte_page(&pmd, VMALLOC_START), 1);
	KTEST_EXPECT(tc, pmd_none(pmd));

	/* A middle table holding a PTE table and a 2-MiB leaf: only the
	 * table is freed with it (the leaf's frame is device memory). */
	pmd_t *middle = pmd_alloc_one(&init_mm, VMALLOC_START);
	table = (pte_t *)get_zeroed_page(GFP_KERNEL);
	KTEST_ASSERT(tc, middle && table);
	middle[3] = __pmd(__pa(table) | _KERNPG_TABLE);
	KTEST_EXPECT_EQ(tc, pmd_set_huge(&middle[5], phys, prot), 1);
	pud_t pud = __pud(__pa(middle) | _KERNPG_TABLE);
	KTEST_EXPECT_EQ(tc, pud_set_huge(&pud, phys, prot), 0);
	KTEST_EXPECT_EQ(tc, pud_free_pmd_page(&pud, VMALLOC_START), 1);
	KTEST_EXPECT(tc, pud_none(pud));

	KTEST_EXPECT_EQ(tc, pud_free_pmd_page(&pud, VMALLOC_START), 1);
	KTEST_EXPECT_EQ(tc, pud_set_huge(&pud, phys, prot), 1);
	KTEST_EXPECT(tc, pud_large(pud));
	KTEST_EXPECT_EQ(tc, pud_val(pud) & PUD_PAGE_PFN_MASK, phys);
	KTEST_EXPECT_EQ(tc, pud_clear_huge(&pud), 1);
	KTEST_EXPECT(tc, pud_none(pud));
}

static const char *level_name(unsigned int level)
{
	switch (level) {
	case PG_LEVEL_4K:
		return "4 KiB";
	case PG_LEVEL_2M:
		return "2 MiB";
	case PG_LEVEL_1G:
		return "1 GiB";
	default:
		return "no";
	}
}

/* Maps 1 GiB of empty physical space at a 1-GiB-aligned virtual address:
 * the leaves are as large as the processor allows, unless "nohugeiomap";
 * a physical address only 2-MiB aligned gets 2-MiB leaves.  The boot tests
 * look for the note naming the leaf size. */
static void large_mappings_use_large_leaves(struct ktest_case *tc)
{
	static const struct {
		const char *what;
		phys_addr_t phys;
		bool gib_aligned;
	} cases[] = {
		{ "1 GiB aligned", 64ULL << 30, true },
		{ "2 MiB aligned", (64ULL << 30) + (2ULL << 20), false },
	};
	const bool huge = !ioremap_huge_disabled;

	KTEST_EXPECT_EQ(tc, !!ioremap_pud_enabled(), huge && boot_cpu_has(X86_FEATURE_PDPE1GB));
	KTEST_EXPECT_EQ(tc, !!ioremap_pmd_enabled(), huge && boot_cpu_has(X86_FEATURE_PSE));

	for (const auto &c : cases) {
		struct vm_struct *area = get_vm_area(PUD_SIZE, VMF_IOREMAP);
		KTEST_ASSERT(tc, area);
		unsigned long va = (unsigned long)area->addr;
		KTEST_ASSERT(tc, !(va & (PUD_SIZE - 1)));

		int err = ioremap_page_range(va, va + PUD_SIZE, c.phys, PAGE_KERNEL_IO_NOCACHE);
		KTEST_EXPECT_EQ(tc, err, 0);

		unsigned int want = PG_LEVEL_4K;
		if (huge && c.gib_aligned && boot_cpu_has(X86_FEATURE_PDPE1GB))
			want = PG_LEVEL_1G;
		else if (huge && boot_cpu_has(X86_FEATURE_PSE))
			want = PG_LEVEL_2M;
		ktest_note(tc, "%s: %s leaves", c.what, level_name(leaf_level(va)));

		/* The first, a middle and the last page, each mapping its own
		 * frame. */
		static const unsigned long probes[] = { 0, PUD_SIZE / 2 + PAGE_SIZE, PUD_SIZE - PAGE_SIZE };
		for (unsigned long off : probes) {
			KTEST_EXPECT_EQ(tc, leaf_level(va + off), want);
			KTEST_EXPECT_EQ(tc, slow_virt_to_phys((void *)(va + off)), c.phys + off);
		}
		free_vm_area(area);
		/* Unmapped whole, leaves included. */
		for (unsigned long off : probes)
			KTEST_EXPECT_EQ(tc, leaf_level(va + off), (unsigned int)PG_LEVEL_NONE);
	}
}

static struct ktest_case ioremap_cases[] = {
	KTEST_CASE(bad_requests_give_null),
	KTEST_CASE(ram_in_use_is_refused),
	KTEST_CASE(reserved_ram_can_be_mapped),
	KTEST_CASE(hpet_capabilities_read),
	KTEST_CASE(conflicting_types_refused_until_unmapped),
	KTEST_CASE(compatible_grants_inherit_the_type),
	KTEST_CASE(isa_hole_always_maps),
	KTEST_CASE(prot_bits_select_the_mode),
	KTEST_CASE(mapping_across_resources_warns),
	KTEST_CASE(iounmap_of_foreign_addresses),
	KTEST_CASE(memremap_of_ram_and_devices),
	KTEST_CASE(memremap_tries_modes_in_order),
	KTEST_CASE(memremap_of_mixed_range_refused),
	KTEST_CASE(dev_mem_translation),
	KTEST_CASE(huge_slots_on_fake_entries),
	KTEST_CASE(large_mappings_use_large_leaves),
};
KTEST_SUITE(ioremap, ioremap_cases);
