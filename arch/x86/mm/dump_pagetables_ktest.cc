/* The page-table dump and the W+X check, on small tables built here and on
 * the kernel's own tables.  The dump of the crafted table goes to the
 * kernel log; its lines are checked by the boot test that runs this suite
 * (tests/ktest/tests.cmake). */

#include "dump_pagetables.h"

#include <asm/page.h>
#include <asm/pgtable.h>
#include <asm/sections.h>
#include <asm/set_memory.h>
#include <asm/setup.h>
#include <tarel/gfp.h>
#include <tarel/init_args.h>
#include <tarel/kernel.h>
#include <tarel/ktest.h>
#include <tarel/mm.h>
#include <tarel/page-flags.h>

extern "C" char __stop___ex_table[];

static constexpr pgprotval_t TABLE = _KERNPG_TABLE;
static constexpr pgprotval_t P = _PAGE_PRESENT, RW = _PAGE_RW, NX = _PAGE_NX, PSE = _PAGE_PSE,
			     GLB = _PAGE_GLOBAL, USR = _PAGE_USER;

/* Zeroed page-table pages, all freed together. */
struct table_pages {
	unsigned long page[16];
	unsigned int nr;
	bool failed;

	template <typename T> T *get()
	{
		if (nr == ARRAY_SIZE(page) || !(page[nr] = get_zeroed_page(GFP_KERNEL))) {
			failed = true;
			return nullptr;
		}
		return (T *)page[nr++];
	}
	~table_pages()
	{
		while (nr)
			free_page(page[--nr]);
	}
};

static inline pgd_t table_pgd(void *lower, pgprotval_t flags) { return __pgd(__pa(lower) | flags); }
static inline pud_t table_pud(void *lower, pgprotval_t flags) { return __pud(__pa(lower) | flags); }
static inline pmd_t table_pmd(void *lower, pgprotval_t flags) { return __pmd(__pa(lower) | flags); }

/* One mapping at the start of top-level slot `slot`: a leaf at `level`
 * (3: 1 GiB, 4: 2 MiB, 5: 4 KiB) under table entries with the given
 * flags.  The tables are never loaded: any frame will do. */
struct wx_case {
	const char *what;
	unsigned int slot;
	pgprotval_t pgd_flags, pud_flags, pmd_flags;
	int level;
	pgprotval_t leaf;
	unsigned long want;
};

static const struct wx_case wx_cases[] = {
	{ "4k writable executable", 511, TABLE, TABLE, TABLE, 5, P | RW, 1 },
	{ "4k read-only executable", 511, TABLE, TABLE, TABLE, 5, P, 0 },
	{ "4k writable no-execute", 511, TABLE, TABLE, TABLE, 5, P | RW | NX, 0 },
	{ "4k not present keeps its bits", 511, TABLE, TABLE, TABLE, 5, RW | GLB, 0 },
	{ "read-only middle table", 511, TABLE, TABLE, TABLE & ~RW, 5, P | RW, 0 },
	{ "no-execute upper table", 511, TABLE, TABLE | NX, TABLE, 5, P | RW, 0 },
	{ "2M leaf", 300, TABLE, TABLE, TABLE, 4, P | RW | PSE, 512 },
	{ "2M leaf under no-execute top", 300, TABLE | NX, TABLE, TABLE, 4, P | RW | PSE, 0 },
	{ "1G leaf", 300, TABLE, TABLE, TABLE, 3, P | RW | PSE, 262144 },
	{ "user half counts too", 1, TABLE, TABLE, TABLE, 5, P | RW | USR, 1 },
	{ "hypervisor hole is skipped", 260, TABLE, TABLE, TABLE, 4, P | RW | PSE, 0 },
};

static void wx_count_follows_effective_flags(struct ktest_case *tc)
{
	for (const struct wx_case &c : wx_cases) {
		table_pages t = {};
		pgd_t *pgd = t.get<pgd_t>();
		pud_t *pud = t.get<pud_t>();
		pmd_t *pmd = t.get<pmd_t>();
		pte_t *pte = t.get<pte_t>();

		KTEST_ASSERT(tc, !t.failed);
		pgd[c.slot] = table_pgd(pud, c.pgd_flags);
		if (c.level == 3) {
			pud[0] = __pud(c.leaf);
		} else {
			pud[0] = table_pud(pmd, c.pud_flags);
			if (c.level == 4) {
				pmd[0] = __pmd(c.leaf);
			} else {
				pmd[0] = table_pmd(pte, c.pmd_flags);
				pte[0] = __pte(c.leaf);
			}
		}
		unsigned long got = ptdump_walk_pgd_level_core(nullptr, pgd, true, false);
		if (got != c.want)
			ktest_note(tc, "%s: %lu W+X pages, want %lu", c.what, got, c.want);
		KTEST_EXPECT(tc, got == c.want);
	}
}

/* The headings are in address order (the run builder moves forward
 * through them only), the randomised ones where the layout put them. */
static void markers_in_address_order(struct ktest_case *tc)
{
	for (int i = USER_SPACE_NR; i < END_OF_SPACE_NR; i++) {
		KTEST_EXPECT(tc, address_markers[i].name != nullptr);
		KTEST_EXPECT(tc, address_markers[i].start_address < address_markers[i + 1].start_address);
	}
	KTEST_EXPECT(tc, address_markers[END_OF_SPACE_NR].start_address == ~0UL);
	KTEST_EXPECT(tc, address_markers[LOW_KERNEL_NR].start_address == PAGE_OFFSET);
	KTEST_EXPECT(tc, address_markers[VMALLOC_START_NR].start_address == VMALLOC_START);
	KTEST_EXPECT(tc, address_markers[VMEMMAP_START_NR].start_address == VMEMMAP_START);
}

/* The user, writable and no-execute bits that apply at vaddr in the
 * kernel's tables, combined over the levels as the processor does; false
 * when nothing maps it. */
static bool effective_flags(unsigned long vaddr, pgprotval_t *eff)
{
	pgd_t *pgd = pgd_offset_k(vaddr);
	pgprotval_t e = pgd_val(*pgd) & (USR | RW | NX);

	if (!(pgd_val(*pgd) & P))
		return false;
	pud_t *pud = pud_offset(p4d_offset(pgd, vaddr), vaddr);
	if (!(pud_val(*pud) & P))
		return false;
	e = (e & pud_val(*pud) & (USR | RW)) | ((e | pud_val(*pud)) & NX);
	if (!pud_large(*pud)) {
		pmd_t *pmd = pmd_offset(pud, vaddr);
		if (!(pmd_val(*pmd) & P))
			return false;
		e = (e & pmd_val(*pmd) & (USR | RW)) | ((e | pmd_val(*pmd)) & NX);
		if (!pmd_large(*pmd)) {
			pte_t *pte = pte_offset_kernel(pmd, vaddr);
			if (!(pte_val(*pte) & P))
				return false;
			e = (e & pte_val(*pte) & (USR | RW)) | ((e | pte_val(*pte)) & NX);
		}
	}
	*eff = e;
	return true;
}

/* After start-up the image's text is read-only and executable, all that
 * follows it is no-execute, read-only data stays read-only through its
 * direct-mapping alias too, the padding after read-only data has gone to
 * the page allocator, and no page is both writable and executable. */
static void image_is_write_protected(struct ktest_case *tc)
{
	if (!rodata_enabled) {
		ktest_note(tc, "booted with rodata=off");
		return;
	}
	const struct {
		const char *what;
		unsigned long addr;
		bool writable, executable;
	} cases[] = {
		{ "start of text", (unsigned long)_text, false, true },
		{ "end of text", (unsigned long)_etext - 1, false, true },
		{ "exception table", (unsigned long)__stop___ex_table - 1, false, true },
		{ "read-only data", (unsigned long)__start_rodata, false, false },
		{ "end of read-only data", (unsigned long)__end_rodata - 1, false, false },
		{ "data", (unsigned long)_sdata, true, false },
		{ "bss", (unsigned long)__bss_start, true, false },
		{ "brk", (unsigned long)__brk_base, true, false },
		{ "direct alias of text", (unsigned long)__va(__pa_symbol(_text)), false, false },
		{ "direct alias of read-only data", (unsigned long)__va(__pa_symbol(__start_rodata)), false, false },
	};
	bool nx = __supported_pte_mask & _PAGE_NX;

	for (const auto &c : cases) {
		pgprotval_t eff;

		if (!effective_flags(c.addr, &eff)) {
			ktest_note(tc, "%s (%lx): not mapped", c.what, c.addr);
			KTEST_EXPECT(tc, false);
			continue;
		}
		bool writable = eff & RW, executable = !(eff & NX);
		if (writable != c.writable || (nx && executable != c.executable)) {
			ktest_note(tc, "%s (%lx): %s, %s", c.what, c.addr, writable ? "writable" : "read-only",
				   executable ? "executable" : "no-execute");
			KTEST_EXPECT(tc, false);
		}
	}

	unsigned long padding = PFN_ALIGN(__end_rodata);
	if (padding < (unsigned long)_sdata)
		KTEST_EXPECT(tc, !PageReserved(virt_to_page(padding)));
	KTEST_EXPECT(tc, kernel_set_to_readonly);
	/* Without no-execute every writable page is executable. */
	if (nx)
		KTEST_EXPECT(tc, ptdump_walk_pgd_level_core(nullptr, nullptr, true, false) == 0);
}

/* A W+X page made on purpose in the kernel's own tables: the direct-map
 * leaf of a fresh page loses its no-execute bit for the length of one
 * check.  The check must count every page of that leaf. */
static void live_table_counts_forced_wx_page(struct ktest_case *tc)
{
	if (!(__supported_pte_mask & _PAGE_NX)) {
		ktest_note(tc, "no no-execute bit: every writable page is executable");
		return;
	}
	unsigned long page = get_zeroed_page(GFP_KERNEL);
	unsigned int level;

	KTEST_ASSERT(tc, page);
	pte_t *entry = lookup_address(page, &level);
	if (!entry || !(pte_val(*entry) & _PAGE_NX) || !(pte_val(*entry) & _PAGE_RW)) {
		ktest_note(tc, "direct mapping of %lx is not writable and no-execute", page);
		KTEST_EXPECT(tc, false);
		free_page(page);
		return;
	}
	unsigned long leaf_pages = level == PG_LEVEL_1G ? 262144 : level == PG_LEVEL_2M ? 512 : 1;

	unsigned long before = ptdump_walk_pgd_level_core(nullptr, nullptr, true, false);
	pteval_t saved = pte_val(*entry);
	WRITE_ONCE(entry->pte, saved & ~_PAGE_NX);
	__flush_tlb_one_kernel(page);
	unsigned long during = ptdump_walk_pgd_level_core(nullptr, nullptr, true, false);
	WRITE_ONCE(entry->pte, saved);
	__flush_tlb_all();
	unsigned long after = ptdump_walk_pgd_level_core(nullptr, nullptr, true, false);

	KTEST_EXPECT(tc, during == before + leaf_pages);
	KTEST_EXPECT(tc, after == before);
	free_page(page);
}

/* A crafted table dumped to the log, for the boot test to compare line by
 * line: the user half and the hypervisor hole show as one empty run, a
 * 2 GiB run and a 1536 KiB run print in G and K, the PAT bit is read from
 * bit 12 in a 2 MiB leaf and from bit 7 in a 4 KiB one, and the ESPfix
 * region stops after 16 lines. */
static void dump_crafted_table(struct ktest_case *tc)
{
	table_pages t = {};
	pgd_t *pgd = t.get<pgd_t>();
	pud_t *ldt = t.get<pud_t>(), *hole = t.get<pud_t>();
	pud_t *espfix = t.get<pud_t>(), *top = t.get<pud_t>();
	pmd_t *image = t.get<pmd_t>();
	pte_t *ptes = t.get<pte_t>(), *user_ptes = t.get<pte_t>();

	KTEST_ASSERT(tc, !t.failed);

	/* 0xffff880000000000: two 1 GiB leaves. */
	pgd[272] = table_pgd(ldt, TABLE);
	ldt[0] = __pud(P | RW | PSE | GLB | NX);
	ldt[1] = __pud((1UL << 30) | P | RW | PSE | GLB | NX);

	/* A slot of the hypervisor hole: never shown. */
	pgd[260] = table_pgd(hole, TABLE);
	hole[0] = __pud(P | RW | PSE);

	/* 0xffffff0000000000: ten 1 GiB leaves, each followed by a hole,
	 * twenty runs in all. */
	pgd[510] = table_pgd(espfix, TABLE);
	for (int i = 0; i < 20; i += 2)
		espfix[i] = __pud(((unsigned long)i << 30) | P | PSE | NX);

	/* 0xffffffff80000000: 384 4 KiB pages, then a 2 MiB leaf with PWT
	 * and the large PAT bit, then one user 4 KiB page with PCD and the
	 * small PAT bit. */
	pgd[511] = table_pgd(top, TABLE);
	top[510] = table_pud(image, TABLE);
	image[0] = table_pmd(ptes, TABLE);
	for (int i = 0; i < 384; i++)
		ptes[i] = __pte(((unsigned long)i << PAGE_SHIFT) | P | RW | GLB | NX);
	image[1] = __pmd((1UL << 21) | P | _PAGE_PWT | PSE | _PAGE_PAT_LARGE);
	image[2] = table_pmd(user_ptes, TABLE | USR);
	user_ptes[0] = __pte(P | USR | _PAGE_PCD | _PAGE_PAT);

	ptdump_walk_pgd_level(nullptr, pgd);
}

static struct ktest_case dump_pagetables_cases[] = {
	KTEST_CASE(wx_count_follows_effective_flags),
	KTEST_CASE(markers_in_address_order),
	KTEST_CASE(live_table_counts_forced_wx_page),
	KTEST_CASE(image_is_write_protected),
	KTEST_CASE(dump_crafted_table),
};
KTEST_SUITE(dump_pagetables, dump_pagetables_cases);
