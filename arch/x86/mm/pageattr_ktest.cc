/* Attribute changes seen in the kernel's own page tables: what an entry
 * holds after a change, that splitting a large page keeps every address on
 * its frame, that aliases follow, and that the static protections win.
 *
 * The cases change only memory they own (pages from the page allocator,
 * a page of this file's data), so the running kernel is unaffected; large
 * pages they split stay split. */
#include "mm_internal.h"
#include "pageattr_internal.h"

#include <asm/page.h>
#include <asm/pat.h>
#include <asm/pgtable.h>
#include <asm/sections.h>
#include <asm/set_memory.h>
#include <tarel/errno.h>
#include <tarel/gfp.h>
#include <tarel/kernel.h>
#include <tarel/ktest.h>
#include <tarel/mm.h>
#include <tarel/slab.h>

/* What the kernel tables say about one address. */
struct mapping {
	unsigned int level; /* PG_LEVEL_NONE when no entry */
	unsigned long pfn;  /* frame of the address itself */
	pgprotval_t prot;   /* flags, in the entry's own format */
};

static struct mapping mapping_in(pgd_t *pgd, unsigned long addr)
{
	struct mapping m = { PG_LEVEL_NONE, 0, 0 };
	unsigned int level;
	pte_t *pte = lookup_address_in_pgd(pgd + pgd_index(addr), addr, &level);

	if (!pte)
		return m;
	m.level = level;
	switch (level) {
	case PG_LEVEL_1G:
		m.pfn = pud_pfn(*(pud_t *)pte) + ((addr & ~PUD_MASK) >> PAGE_SHIFT);
		m.prot = pud_val(*(pud_t *)pte) & ~(pud_pfn_mask(*(pud_t *)pte));
		break;
	case PG_LEVEL_2M:
		m.pfn = pmd_pfn(*(pmd_t *)pte) + ((addr & ~PMD_MASK) >> PAGE_SHIFT);
		m.prot = pmd_val(*(pmd_t *)pte) & ~(pmd_pfn_mask(*(pmd_t *)pte));
		break;
	default:
		m.pfn = pte_pfn(*pte);
		m.prot = pte_flags(*pte);
		break;
	}
	return m;
}

static struct mapping mapping_of(unsigned long addr)
{
	return mapping_in(init_top_pgt, addr);
}

static bool nx_in_use(void)
{
	return __supported_pte_mask & _PAGE_NX;
}

/* Every 4-KiB page of the 2-MiB block at base maps base's frame plus its
 * index, present, with the given RW/NX/global bits.  Returns the number of
 * pages that do not. */
static unsigned int check_block(struct ktest_case *tc, unsigned long base, unsigned long first_pfn, pgprotval_t want,
				pgprotval_t which)
{
	unsigned int bad = 0;

	for (unsigned long i = 0; i < PTRS_PER_PTE; i++) {
		struct mapping m = mapping_of(base + i * PAGE_SIZE);

		if (m.level == PG_LEVEL_NONE || m.pfn != first_pfn + i || !(m.prot & _PAGE_PRESENT) ||
		    (m.prot & which) != want) {
			if (bad++ < 4)
				ktest_note(tc, "page %lu: level %u pfn %#lx prot %#lx", i, m.level, m.pfn, m.prot);
		}
	}
	return bad;
}

/* A fresh 2-MiB block of the direct mapping, still mapped by one leaf.
 * Earlier cases may have split some blocks; those are skipped. */
static unsigned long alloc_large_block(void)
{
	unsigned long held[8];
	unsigned int n = 0;
	unsigned long found = 0;

	while (n < ARRAY_SIZE(held)) {
		unsigned long b = __get_free_pages(GFP_KERNEL, PMD_SHIFT - PAGE_SHIFT);

		if (!b)
			break;
		if (mapping_of(b).level >= PG_LEVEL_2M) {
			found = b;
			break;
		}
		held[n++] = b;
	}
	while (n)
		free_pages(held[--n], PMD_SHIFT - PAGE_SHIFT);
	return found;
}

/* The done-when path: a data page made read-only and non-executable, then
 * writable again; the large page around it splits and every other page of
 * it keeps its frame and bits. */
static void ro_nx_on_a_data_page(struct ktest_case *tc)
{
	unsigned long block = alloc_large_block();
	KTEST_ASSERT(tc, block);

	unsigned long page = block + 7 * PAGE_SIZE;
	struct mapping before = mapping_of(page);
	pgprotval_t nx = nx_in_use() ? _PAGE_NX : 0;

	KTEST_EXPECT_EQ(tc, set_memory_ro(page, 1), 0);
	KTEST_EXPECT_EQ(tc, set_memory_nx(page, 1), 0);
	struct mapping m = mapping_of(page);
	KTEST_EXPECT_EQ(tc, m.level, (unsigned)PG_LEVEL_4K);
	KTEST_EXPECT_EQ(tc, m.pfn, before.pfn);
	KTEST_EXPECT(tc, !(m.prot & _PAGE_RW));
	KTEST_EXPECT_EQ(tc, m.prot & _PAGE_NX, nx);

	/* The neighbours are untouched. */
	m = mapping_of(page + PAGE_SIZE);
	KTEST_EXPECT(tc, m.level == PG_LEVEL_4K && (m.prot & _PAGE_RW));

	KTEST_EXPECT_EQ(tc, set_memory_rw(page, 1), 0);
	KTEST_EXPECT_EQ(tc, check_block(tc, block, __pa(block) >> PAGE_SHIFT, _PAGE_RW | nx, _PAGE_RW | _PAGE_NX),
			0U);

	/* Not present: the entry keeps its frame, stored inverted, and
	 * gets it back when present again. */
	unsigned long addr = page;
	KTEST_EXPECT_EQ(tc, set_memory_np(page, 1), 0);
	unsigned int level;
	pte_t *pte = lookup_address(page, &level);
	KTEST_ASSERT(tc, pte && level == PG_LEVEL_4K);
	KTEST_EXPECT(tc, !(pte_val(*pte) & _PAGE_PRESENT));
	KTEST_EXPECT_EQ(tc, pte_val(*pte) & PTE_PFN_MASK, ~(before.pfn << PAGE_SHIFT) & PTE_PFN_MASK);
	KTEST_EXPECT_EQ(tc, pte_pfn(*pte), before.pfn);
	KTEST_EXPECT_EQ(tc, change_page_attr_set_clr(&addr, 1, __pgprot(_PAGE_PRESENT), __pgprot(0), 0, 0, nullptr), 0);
	m = mapping_of(page);
	KTEST_EXPECT(tc, (m.prot & _PAGE_PRESENT) && m.pfn == before.pfn);

	/* Read-only through the page-based form as well. */
	KTEST_EXPECT_EQ(tc, set_pages_ro(virt_to_page(page), 1), 0);
	KTEST_EXPECT(tc, !(mapping_of(page).prot & _PAGE_RW));
	KTEST_EXPECT_EQ(tc, set_pages_rw(virt_to_page(page), 1), 0);
	KTEST_EXPECT(tc, mapping_of(page).prot & _PAGE_RW);

	free_pages(block, PMD_SHIFT - PAGE_SHIFT);
}

/* A forced split of one page: 512 entries on consecutive frames with the
 * large entry's bits, and the direct-mapping counters move by one large
 * page to 512 small ones. */
static void split_keeps_frames_and_counts(struct ktest_case *tc)
{
	unsigned long block = alloc_large_block();
	KTEST_ASSERT(tc, block);

	struct mapping large = mapping_of(block);
	unsigned long counts[PG_LEVEL_NUM];
	pgprotval_t keep = _PAGE_RW | _PAGE_NX | _PAGE_GLOBAL | _PAGE_CACHE_MASK;

	for (int i = 0; i < PG_LEVEL_NUM; i++)
		counts[i] = direct_pages_count[i];
	ktest_note(tc, "block %#lx mapped at level %u", block, large.level);

	KTEST_EXPECT_EQ(tc, set_memory_4k(block + 100 * PAGE_SIZE, 1), 0);
	/* A 1-GiB leaf goes to 2-MiB entries first, then the one holding
	 * the page to 4-KiB entries. */
	if (large.level == PG_LEVEL_1G) {
		KTEST_EXPECT_EQ(tc, direct_pages_count[PG_LEVEL_1G], counts[PG_LEVEL_1G] - 1);
		KTEST_EXPECT_EQ(tc, direct_pages_count[PG_LEVEL_2M], counts[PG_LEVEL_2M] + 511);
	} else {
		KTEST_EXPECT_EQ(tc, direct_pages_count[PG_LEVEL_2M], counts[PG_LEVEL_2M] - 1);
	}
	KTEST_EXPECT_EQ(tc, direct_pages_count[PG_LEVEL_4K], counts[PG_LEVEL_4K] + 512);

	/* The large entry's bits in 4-KiB format: its PAT bit was bit 12. */
	pgprotval_t want = large.prot & (keep & ~_PAGE_PAT);
	if (large.prot & _PAGE_PAT_LARGE)
		want |= _PAGE_PAT;
	KTEST_EXPECT_EQ(tc, check_block(tc, block, large.pfn, want, keep), 0U);

	/* A change and its undo on the split page leave the block as it was. */
	KTEST_EXPECT_EQ(tc, set_memory_ro(block + 100 * PAGE_SIZE, 1), 0);
	KTEST_EXPECT_EQ(tc, set_memory_rw(block + 100 * PAGE_SIZE, 1), 0);
	KTEST_EXPECT_EQ(tc, check_block(tc, block, large.pfn, want, keep), 0U);
	KTEST_EXPECT_EQ(tc, direct_pages_count[PG_LEVEL_4K], counts[PG_LEVEL_4K] + 512);

	free_pages(block, PMD_SHIFT - PAGE_SHIFT);
}

/* Splitting inside a 1-GiB leaf: 512 entries of 2 MiB, then the one
 * holding the page as 512 of 4 KiB, every address on its old frame.
 * Only the mapping's shape changes, so any 1-GiB leaf will do. */
static void gigabyte_split_keeps_frames(struct ktest_case *tc)
{
	unsigned long gb = 0;

	for (unsigned long phys = 0; phys < (max_pfn_mapped << PAGE_SHIFT); phys += PUD_SIZE) {
		if (mapping_of((unsigned long)__va(phys)).level == PG_LEVEL_1G) {
			gb = (unsigned long)__va(phys);
			break;
		}
	}
	if (!gb) {
		ktest_note(tc, "no 1-GiB leaf in the direct mapping");
		return;
	}
	struct mapping large = mapping_of(gb);
	unsigned long counts[PG_LEVEL_NUM];
	const unsigned long page = gb + 3 * PMD_SIZE + 9 * PAGE_SIZE;

	for (int i = 0; i < PG_LEVEL_NUM; i++)
		counts[i] = direct_pages_count[i];
	KTEST_EXPECT_EQ(tc, set_memory_4k(page, 1), 0);
	KTEST_EXPECT_EQ(tc, direct_pages_count[PG_LEVEL_1G], counts[PG_LEVEL_1G] - 1);
	KTEST_EXPECT_EQ(tc, direct_pages_count[PG_LEVEL_2M], counts[PG_LEVEL_2M] + 511);
	KTEST_EXPECT_EQ(tc, direct_pages_count[PG_LEVEL_4K], counts[PG_LEVEL_4K] + 512);

	unsigned int bad = 0;
	for (unsigned long i = 0; i < PTRS_PER_PMD; i++) {
		struct mapping m = mapping_of(gb + i * PMD_SIZE);
		unsigned int want = i == 3 ? PG_LEVEL_4K : PG_LEVEL_2M;

		if (m.level != want || m.pfn != large.pfn + i * PTRS_PER_PTE ||
		    (m.prot & (_PAGE_RW | _PAGE_NX | _PAGE_GLOBAL)) != (large.prot & (_PAGE_RW | _PAGE_NX | _PAGE_GLOBAL)))
			if (bad++ < 4)
				ktest_note(tc, "2-MiB block %lu: level %u pfn %#lx prot %#lx", i, m.level, m.pfn, m.prot);
	}
	KTEST_EXPECT_EQ(tc, bad, 0U);
	KTEST_EXPECT_EQ(tc,
			check_block(tc, gb + 3 * PMD_SIZE, large.pfn + 3 * PTRS_PER_PTE,
				    large.prot & (_PAGE_RW | _PAGE_NX | _PAGE_GLOBAL), _PAGE_RW | _PAGE_NX | _PAGE_GLOBAL),
			0U);
}

/* A change covering a whole aligned large page rewrites it in place: the
 * leaf stays, no counter moves.  Made not present and present again, every
 * frame comes back (the frame is stored inverted meanwhile). */
static void whole_large_page_stays_large(struct ktest_case *tc)
{
	unsigned long block = alloc_large_block();
	KTEST_ASSERT(tc, block);

	/* Inside a 1-GiB leaf a first change and its undo leave a 2-MiB
	 * leaf with the same bits. */
	if (mapping_of(block).level == PG_LEVEL_1G) {
		KTEST_EXPECT_EQ(tc, set_memory_ro(block, PTRS_PER_PTE), 0);
		KTEST_EXPECT_EQ(tc, set_memory_rw(block, PTRS_PER_PTE), 0);
	}

	unsigned long counts2m = direct_pages_count[PG_LEVEL_2M];
	unsigned long counts4k = direct_pages_count[PG_LEVEL_4K];
	struct mapping before = mapping_of(block);

	KTEST_EXPECT_EQ(tc, set_memory_ro(block, PTRS_PER_PTE), 0);
	struct mapping m = mapping_of(block);
	KTEST_EXPECT_EQ(tc, m.level, (unsigned)PG_LEVEL_2M);
	KTEST_EXPECT(tc, !(m.prot & _PAGE_RW));

	/* lookup_address returns a non-present leaf with its level too. */
	KTEST_EXPECT_EQ(tc, set_memory_np(block, PTRS_PER_PTE), 0);
	unsigned int level;
	pte_t *entry = lookup_address(block + 5 * PAGE_SIZE, &level);
	KTEST_EXPECT(tc, entry && level == PG_LEVEL_2M && !(pte_val(*entry) & _PAGE_PRESENT));
	KTEST_EXPECT(tc, entry && !pmd_present(*(pmd_t *)entry));

	unsigned long addr = block;
	KTEST_EXPECT_EQ(tc,
			change_page_attr_set_clr(&addr, PTRS_PER_PTE, __pgprot(_PAGE_PRESENT | _PAGE_RW | _PAGE_GLOBAL),
						 __pgprot(0), 0, 0, nullptr),
			0);
	m = mapping_of(block + 5 * PAGE_SIZE);
	KTEST_EXPECT_EQ(tc, m.level, (unsigned)PG_LEVEL_2M);
	KTEST_EXPECT_EQ(tc, m.pfn, before.pfn + 5);
	KTEST_EXPECT_EQ(tc, m.prot, before.prot);
	KTEST_EXPECT_EQ(tc, direct_pages_count[PG_LEVEL_2M], counts2m);
	KTEST_EXPECT_EQ(tc, direct_pages_count[PG_LEVEL_4K], counts4k);

	free_pages(block, PMD_SHIFT - PAGE_SHIFT);
}

/* Clearing the global bit of a whole large page takes effect, and a later
 * split does not bring it back on the small entries. */
static void nonglobal_survives_split(struct ktest_case *tc)
{
	if (!(__supported_pte_mask & _PAGE_GLOBAL)) {
		ktest_note(tc, "no global pages");
		return;
	}
	unsigned long block = alloc_large_block();
	KTEST_ASSERT(tc, block);
	unsigned long first_pfn = __pa(block) >> PAGE_SHIFT;

	KTEST_EXPECT_EQ(tc, set_memory_nonglobal(block, PTRS_PER_PTE), 0);
	struct mapping m = mapping_of(block);
	KTEST_EXPECT(tc, m.level >= PG_LEVEL_2M && !(m.prot & _PAGE_GLOBAL));

	KTEST_EXPECT_EQ(tc, set_memory_4k(block + 3 * PAGE_SIZE, 1), 0);
	KTEST_EXPECT_EQ(tc, check_block(tc, block, first_pfn, 0, _PAGE_GLOBAL), 0U);

	KTEST_EXPECT_EQ(tc, set_memory_global(block, PTRS_PER_PTE), 0);
	KTEST_EXPECT_EQ(tc, check_block(tc, block, first_pfn, _PAGE_GLOBAL, _PAGE_GLOBAL), 0U);

	free_pages(block, PMD_SHIFT - PAGE_SHIFT);
}

/* Kernel text refuses NX whatever the caller asks; the direct-mapping
 * alias of the text is not touched by an NX-only change. */
static void text_stays_executable(struct ktest_case *tc)
{
	unsigned long text = PFN_ALIGN((unsigned long)_text);
	unsigned long alias = (unsigned long)__va(__pa_symbol(text));
	struct mapping alias_before = mapping_of(alias);

	KTEST_EXPECT_EQ(tc, set_memory_nx(text, 1), 0);
	KTEST_EXPECT(tc, !(mapping_of(text).prot & _PAGE_NX));
	KTEST_EXPECT_EQ(tc, set_memory_nx((unsigned long)&set_memory_nx & PAGE_MASK, 1), 0);
	KTEST_EXPECT(tc, !(mapping_of((unsigned long)&set_memory_nx).prot & _PAGE_NX));

	struct mapping alias_after = mapping_of(alias);
	KTEST_EXPECT_EQ(tc, alias_after.level, alias_before.level);
	KTEST_EXPECT_EQ(tc, alias_after.prot, alias_before.prot);
}

/* Once the kernel is write-protected, read-only data cannot be made
 * writable through its direct-mapping alias.  The case raises the flag
 * for itself and touches only the direct mapping (no alias pass). */
static void rodata_stays_read_only(struct ktest_case *tc)
{
	unsigned long ro = PFN_ALIGN((unsigned long)__start_rodata);
	unsigned long addr, alias = (unsigned long)__va(__pa_symbol(ro));
	int saved = kernel_set_to_readonly;
	bool was_rw = mapping_of(alias).prot & _PAGE_RW;

	addr = alias;
	KTEST_EXPECT_EQ(tc,
			change_page_attr_set_clr(&addr, 1, __pgprot(0), __pgprot(_PAGE_RW), 0, CPA_NO_CHECK_ALIAS,
						 nullptr),
			0);
	kernel_set_to_readonly = 1;
	addr = alias;
	KTEST_EXPECT_EQ(tc,
			change_page_attr_set_clr(&addr, 1, __pgprot(_PAGE_RW), __pgprot(0), 0, CPA_NO_CHECK_ALIAS,
						 nullptr),
			0);
	KTEST_EXPECT(tc, !(mapping_of(alias).prot & _PAGE_RW));
	kernel_set_to_readonly = saved;

	if (was_rw) {
		addr = alias;
		KTEST_EXPECT_EQ(tc,
				change_page_attr_set_clr(&addr, 1, __pgprot(_PAGE_RW), __pgprot(0), 0,
							 CPA_NO_CHECK_ALIAS, nullptr),
				0);
		KTEST_EXPECT(tc, mapping_of(alias).prot & _PAGE_RW);
	}
}

/* A page of the image, changed through either of its two mappings: the
 * other follows, except for NX-only changes. */
static char alias_page[PAGE_SIZE] __aligned(PAGE_SIZE);

static void image_and_direct_aliases_follow(struct ktest_case *tc)
{
	unsigned long high = (unsigned long)alias_page;
	unsigned long direct = (unsigned long)__va(__pa_symbol(alias_page));

	KTEST_ASSERT(tc, mapping_of(high).pfn == mapping_of(direct).pfn);

	static const struct {
		const char *what;
		bool through_high; /* change made through the image mapping */
	} cases[] = {
		{ "through the direct mapping", false },
		{ "through the image mapping", true },
	};
	for (const auto &c : cases) {
		unsigned long addr = c.through_high ? high : direct;

		KTEST_EXPECT_EQ(tc, set_memory_ro(addr, 1), 0);
		if ((mapping_of(high).prot & _PAGE_RW) || (mapping_of(direct).prot & _PAGE_RW))
			ktest_fail(tc, __FILE__, __LINE__, c.what);
		KTEST_EXPECT_EQ(tc, set_memory_rw(addr, 1), 0);
		KTEST_EXPECT(tc, mapping_of(high).prot & _PAGE_RW);
		KTEST_EXPECT(tc, mapping_of(direct).prot & _PAGE_RW);
	}
	alias_page[0] = 1; /* writable again through the image mapping */

	if (nx_in_use()) {
		pgprotval_t high_nx = mapping_of(high).prot & _PAGE_NX;

		KTEST_EXPECT_EQ(tc, set_memory_x(direct, 1), 0);
		KTEST_EXPECT(tc, !(mapping_of(direct).prot & _PAGE_NX));
		KTEST_EXPECT_EQ(tc, mapping_of(high).prot & _PAGE_NX, high_nx);
		KTEST_EXPECT_EQ(tc, set_memory_nx(direct, 1), 0);
		KTEST_EXPECT(tc, mapping_of(direct).prot & _PAGE_NX);
	}
}

/* Cache modes on a data page: the entry carries the mode's bits (WC by
 * way of UC-), and write-back clears them again. */
static void cache_modes_on_a_page(struct ktest_case *tc)
{
	unsigned long page = __get_free_page(GFP_KERNEL);
	KTEST_ASSERT(tc, page);

	static const struct {
		const char *name;
		int (*set)(unsigned long, int);
		enum page_cache_mode mode;
	} modes[] = {
		{ "uc", set_memory_uc, _PAGE_CACHE_MODE_UC_MINUS },
		{ "wc", set_memory_wc, _PAGE_CACHE_MODE_WC },
		{ "wt", set_memory_wt, _PAGE_CACHE_MODE_WT },
		{ "_uc", _set_memory_uc, _PAGE_CACHE_MODE_UC_MINUS },
		{ "_wc", _set_memory_wc, _PAGE_CACHE_MODE_WC },
	};
	for (const auto &c : modes) {
		KTEST_EXPECT_EQ(tc, c.set(page, 1), 0);
		struct mapping m = mapping_of(page);
		if (m.level != PG_LEVEL_4K || (m.prot & _PAGE_CACHE_MASK) != cachemode2protval(c.mode)) {
			ktest_note(tc, "%s: level %u prot %#lx", c.name, m.level, m.prot);
			ktest_fail(tc, __FILE__, __LINE__, c.name);
		}
		KTEST_EXPECT_EQ(tc, c.name[0] == '_' ? _set_memory_wb(page, 1) : set_memory_wb(page, 1), 0);
		KTEST_EXPECT_EQ(tc, mapping_of(page).prot & _PAGE_CACHE_MASK, 0UL);
	}

	/* The array forms, one page each. */
	unsigned long arr[1] = { page };
	KTEST_EXPECT_EQ(tc, set_memory_array_wc(arr, 1), 0);
	KTEST_EXPECT_EQ(tc, mapping_of(page).prot & _PAGE_CACHE_MASK, cachemode2protval(_PAGE_CACHE_MODE_WC));
	KTEST_EXPECT_EQ(tc, set_memory_array_wb(arr, 1), 0);
	struct page *pages[1] = { virt_to_page(page) };
	KTEST_EXPECT_EQ(tc, set_pages_array_uc(pages, 1), 0);
	KTEST_EXPECT_EQ(tc, mapping_of(page).prot & _PAGE_CACHE_MASK,
			cachemode2protval(_PAGE_CACHE_MODE_UC_MINUS));
	KTEST_EXPECT_EQ(tc, set_pages_array_wb(pages, 1), 0);
	KTEST_EXPECT_EQ(tc, mapping_of(page).prot & _PAGE_CACHE_MASK, 0UL);

	free_page(page);
}

/* A mode that conflicts with the page's reservation is refused, and the
 * refused request leaves no reservation or bits behind; an array request
 * that fails on its second page frees what it reserved for the first. */
static void conflicting_reservations_leave_nothing(struct ktest_case *tc)
{
	if (!pat_enabled()) {
		ktest_note(tc, "PAT off: reservations are not tracked");
		return;
	}
	unsigned long a = __get_free_page(GFP_KERNEL);
	unsigned long b = __get_free_page(GFP_KERNEL);
	KTEST_ASSERT(tc, a && b);

	KTEST_EXPECT_EQ(tc, set_memory_uc(a, 1), 0);
	KTEST_EXPECT_EQ(tc, set_memory_wc(a, 1), -EBUSY);
	KTEST_EXPECT_EQ(tc, lookup_memtype(__pa(a)), _PAGE_CACHE_MODE_UC_MINUS);
	KTEST_EXPECT_EQ(tc, mapping_of(a).prot & _PAGE_CACHE_MASK, cachemode2protval(_PAGE_CACHE_MODE_UC_MINUS));
	KTEST_EXPECT_EQ(tc, set_memory_wb(a, 1), 0);
	KTEST_EXPECT_EQ(tc, lookup_memtype(__pa(a)), _PAGE_CACHE_MODE_WB);

	KTEST_EXPECT_EQ(tc, set_memory_uc(b, 1), 0);
	struct page *pages[2] = { virt_to_page(a), virt_to_page(b) };
	KTEST_EXPECT_EQ(tc, set_pages_array_wc(pages, 2), -EBUSY);
	KTEST_EXPECT_EQ(tc, lookup_memtype(__pa(a)), _PAGE_CACHE_MODE_WB);
	KTEST_EXPECT_EQ(tc, mapping_of(a).prot & _PAGE_CACHE_MASK, 0UL);
	unsigned long addrs[2] = { a, b };
	KTEST_EXPECT_EQ(tc, set_memory_array_wt(addrs, 2), -EBUSY);
	KTEST_EXPECT_EQ(tc, lookup_memtype(__pa(a)), _PAGE_CACHE_MODE_WB);
	KTEST_EXPECT_EQ(tc, set_memory_wb(b, 1), 0);

	free_page(a);
	free_page(b);
}

/* Without NX in use the NX operations succeed and change nothing, and
 * no firmware mapping is built.  The case hides NX from the supported
 * bits for its own duration only. */
static void without_nx_nothing_changes(struct ktest_case *tc)
{
	if (!nx_in_use()) {
		ktest_note(tc, "no NX on this processor");
		return;
	}
	unsigned long page = __get_free_page(GFP_KERNEL);
	KTEST_ASSERT(tc, page);
	unsigned int level;
	pte_t before = *lookup_address(page, &level);
	pgd_t *pgd = (pgd_t *)get_zeroed_page(GFP_KERNEL);
	u64 saved = __supported_pte_mask;

	__supported_pte_mask &= ~_PAGE_NX;
	int x = set_memory_x(page, 1);
	int nx = set_memory_nx(page, 1);
	int map = pgd ? kernel_map_pages_in_pgd(pgd, 0x1000, 0x40000000UL, 1, 0) : -EINVAL;
	__supported_pte_mask = saved;

	KTEST_EXPECT_EQ(tc, x, 0);
	KTEST_EXPECT_EQ(tc, nx, 0);
	KTEST_EXPECT_EQ(tc, map, -EINVAL);
	KTEST_EXPECT_EQ(tc, pte_val(*lookup_address(page, &level)), pte_val(before));
	if (pgd) {
		KTEST_EXPECT(tc, pgd_none(pgd[0]));
		free_page((unsigned long)pgd);
	}
	free_page(page);
}

/* Odd requests: an unaligned start is taken from its page start; an
 * address that nothing maps outside the direct mapping is refused. */
static void unaligned_and_unmapped_requests(struct ktest_case *tc)
{
	unsigned long page = __get_free_page(GFP_KERNEL);
	KTEST_ASSERT(tc, page);

	KTEST_EXPECT_EQ(tc, set_memory_ro(page + 100, 1), 0);
	KTEST_EXPECT(tc, !(mapping_of(page).prot & _PAGE_RW));
	KTEST_EXPECT_EQ(tc, set_memory_rw(page, 1), 0);
	KTEST_EXPECT(tc, mapping_of(page).prot & _PAGE_RW);
	free_page(page);

	/* Warns "CPA: called for zero pte". */
	KTEST_EXPECT(tc, mapping_of(MODULES_VADDR).level == PG_LEVEL_NONE);
	KTEST_EXPECT_EQ(tc, set_memory_ro(MODULES_VADDR, 1), -EFAULT);
}

/* slow_virt_to_phys agrees with __pa on the direct mapping, whatever page
 * size maps the address, and with the image's physical address. */
static void slow_virt_to_phys_agrees(struct ktest_case *tc)
{
	unsigned long page = __get_free_page(GFP_KERNEL);
	void *obj = kmalloc(72, GFP_KERNEL);
	KTEST_ASSERT(tc, page && obj);

	const struct {
		void *addr;
		phys_addr_t want;
	} cases[] = {
		{ (void *)page, __pa(page) },
		{ (void *)(page + 4095), __pa(page) + 4095 },
		{ obj, __pa(obj) },
		{ __va(0x100000 + 0x123), 0x100123 },
		{ (void *)&alias_page[17], __pa_symbol(alias_page) + 17 },
		{ (void *)_text, __pa_symbol(_text) },
	};
	for (const auto &c : cases) {
		phys_addr_t got = slow_virt_to_phys(c.addr);
		if (got != c.want) {
			ktest_note(tc, "%#lx: %#llx, want %#llx", (unsigned long)c.addr, (unsigned long long)got,
				   (unsigned long long)c.want);
			ktest_fail(tc, __FILE__, __LINE__, "slow_virt_to_phys");
		}
	}
	kfree(obj);
	free_page(page);
}

/* Tears down the tables of a separate top-level table. */
static void free_separate_tables(pgd_t *pgd)
{
	for (int i = 0; i < PTRS_PER_PGD; i++) {
		if (pgd_none(pgd[i]))
			continue;
		pud_t *pud = (pud_t *)p4d_page_vaddr(*(p4d_t *)&pgd[i]);
		for (int j = 0; j < PTRS_PER_PUD; j++) {
			if (pud_none(pud[j]) || pud_large(pud[j]))
				continue;
			pmd_t *pmd = (pmd_t *)pud_page_vaddr(pud[j]);
			for (int k = 0; k < PTRS_PER_PMD; k++)
				if (!pmd_none(pmd[k]) && !pmd_large(pmd[k]))
					free_page(pmd_page_vaddr(pmd[k]));
			free_page((unsigned long)pmd);
		}
		free_page((unsigned long)pud);
	}
	free_page((unsigned long)pgd);
}

/* A firmware-style mapping in a table of its own: 4-KiB pages up to the
 * 2-MiB boundary, a 2-MiB leaf, 4-KiB pages after it; flags without RW or
 * NX clear both. */
static void map_pages_in_separate_table(struct ktest_case *tc)
{
	if (!nx_in_use()) {
		pgd_t dummy[1];
		KTEST_EXPECT_EQ(tc, kernel_map_pages_in_pgd(dummy, 0, 0, 1, 0), -EINVAL);
		return;
	}
	pgd_t *pgd = (pgd_t *)get_zeroed_page(GFP_KERNEL);
	KTEST_ASSERT(tc, pgd);

	const unsigned long va = 0x40000000UL + PMD_SIZE - 4 * PAGE_SIZE;
	const unsigned long pfn = 0x1000 - 4; /* frame 0x1000 lands on the 2-MiB boundary */
	const unsigned int n = 4 + PTRS_PER_PTE + 3;

	KTEST_EXPECT_EQ(tc, kernel_map_pages_in_pgd(pgd, pfn, va, n, 0), 0);
	unsigned int bad = 0;
	for (unsigned int i = 0; i < n; i++) {
		struct mapping m = mapping_in(pgd, va + i * PAGE_SIZE);
		unsigned int want_level = (i >= 4 && i < 4 + PTRS_PER_PTE) ? PG_LEVEL_2M : PG_LEVEL_4K;

		if (m.level != want_level || m.pfn != pfn + i || !(m.prot & _PAGE_PRESENT) ||
		    (m.prot & (_PAGE_RW | _PAGE_NX)))
			if (bad++ < 4)
				ktest_note(tc, "page %u: level %u pfn %#lx prot %#lx", i, m.level, m.pfn, m.prot);
	}
	KTEST_EXPECT_EQ(tc, bad, 0U);
	KTEST_EXPECT(tc, mapping_in(pgd, va - PAGE_SIZE).level == PG_LEVEL_NONE ||
				 !(mapping_in(pgd, va - PAGE_SIZE).prot & _PAGE_PRESENT));
	KTEST_EXPECT(tc, mapping_in(pgd, va + n * PAGE_SIZE).level == PG_LEVEL_NONE ||
				 !(mapping_in(pgd, va + n * PAGE_SIZE).prot & _PAGE_PRESENT));

	/* Writable and executable on request; existing entries change. */
	KTEST_EXPECT_EQ(tc, kernel_map_pages_in_pgd(pgd, pfn, va, 1, _PAGE_RW), 0);
	struct mapping m = mapping_in(pgd, va);
	KTEST_EXPECT(tc, (m.prot & _PAGE_RW) && !(m.prot & _PAGE_NX) && m.pfn == pfn);

	/* A range that starts on an existing entry: the frames after it
	 * still follow the addresses. */
	const unsigned long va2 = 0x80000000UL;
	KTEST_EXPECT_EQ(tc, kernel_map_pages_in_pgd(pgd, 0x2000, va2, 1, 0), 0);
	KTEST_EXPECT_EQ(tc, kernel_map_pages_in_pgd(pgd, 0x2000, va2, 4, 0), 0);
	for (unsigned long i = 0; i < 4; i++)
		KTEST_EXPECT_EQ(tc, mapping_in(pgd, va2 + i * PAGE_SIZE).pfn, 0x2000 + i);

	free_separate_tables(pgd);
}

/* Tearing down a separate mapping: clearing part of what one PMD table
 * holds keeps the table; clearing all of it frees the PTE tables and then
 * the PMD table, and clears the PUD entry. */
static void unmap_frees_emptied_tables(struct ktest_case *tc)
{
	if (!nx_in_use()) {
		ktest_note(tc, "no NX: nothing can be mapped");
		return;
	}
	pgd_t *pgd = (pgd_t *)get_zeroed_page(GFP_KERNEL);
	KTEST_ASSERT(tc, pgd);

	/* 4 KiB pages, a 2-MiB leaf, 4 KiB pages: all under PUD entry 1. */
	const unsigned long va = 0x40000000UL + PMD_SIZE - 4 * PAGE_SIZE;
	const unsigned long end = va + (4 + PTRS_PER_PTE + 3) * PAGE_SIZE;
	KTEST_ASSERT(tc, kernel_map_pages_in_pgd(pgd, 0x1000 - 4, va, 4 + PTRS_PER_PTE + 3, 0) == 0);
	pud_t *pud = pud_offset(p4d_offset(pgd, va), va);
	KTEST_ASSERT(tc, !pud_none(*pud) && !pud_large(*pud));
	pmd_t *pmd = pmd_offset(pud, va);

	/* Two of the four head pages: their PTE table stays. */
	KTEST_EXPECT(tc, !unmap_pte_range(pmd, va, va + 2 * PAGE_SIZE));
	KTEST_EXPECT(tc, !pmd_none(*pmd));
	KTEST_EXPECT(tc, mapping_in(pgd, va + 2 * PAGE_SIZE).pfn == 0x1000 - 2);

	/* The 2-MiB leaf alone: the head and tail stay mapped. */
	unmap_pmd_range(pud, va + 4 * PAGE_SIZE, va + (4 + PTRS_PER_PTE) * PAGE_SIZE);
	KTEST_EXPECT(tc, pmd_none(pmd[1]));
	KTEST_EXPECT(tc, !pud_none(*pud));
	KTEST_EXPECT(tc, mapping_in(pgd, end - PAGE_SIZE).pfn == 0x1000 + PTRS_PER_PTE + 2);

	/* Everything: the PMD table goes and the PUD entry with it. */
	unmap_pmd_range(pud, va, end);
	KTEST_EXPECT(tc, pud_none(*pud));

	free_separate_tables(pgd);
}

static struct ktest_case pageattr_cases[] = {
	KTEST_CASE(ro_nx_on_a_data_page),
	KTEST_CASE(split_keeps_frames_and_counts),
	KTEST_CASE(gigabyte_split_keeps_frames),
	KTEST_CASE(whole_large_page_stays_large),
	KTEST_CASE(nonglobal_survives_split),
	KTEST_CASE(text_stays_executable),
	KTEST_CASE(rodata_stays_read_only),
	KTEST_CASE(image_and_direct_aliases_follow),
	KTEST_CASE(cache_modes_on_a_page),
	KTEST_CASE(conflicting_reservations_leave_nothing),
	KTEST_CASE(without_nx_nothing_changes),
	KTEST_CASE(unaligned_and_unmapped_requests),
	KTEST_CASE(slow_virt_to_phys_agrees),
	KTEST_CASE(map_pages_in_separate_table),
	KTEST_CASE(unmap_frees_emptied_tables),
};
KTEST_SUITE(pageattr, pageattr_cases);
