/* Identity mappings into a table of the caller's own, on fake page-table
 * pages: leaf sizes, offsets, reuse of what is there, and running out of
 * pages. */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include <asm/init.h>
#include <asm/page.h>
#include <asm/pgtable.h>
#include <tarel/errno.h>

namespace {

constexpr unsigned long M = 1UL << 20, G = 1UL << 30;
constexpr unsigned long LEAF = _PAGE_PRESENT | _PAGE_RW | _PAGE_PSE;

/* Page-table pages from an arena that plays physical memory from 0:
 * page_offset_base points at it, so __pa and __va translate through it. */
class IdentMap : public ::testing::Test {
protected:
	static constexpr int kPages = 16;
	char *arena = nullptr;
	int used = 0, limit = kPages;
	unsigned long saved_offset_base = 0;
	pgd_t *pgd = nullptr;

	void SetUp() override
	{
		arena = static_cast<char *>(std::aligned_alloc(PAGE_SIZE, kPages * PAGE_SIZE));
		std::memset(arena, 0, kPages * PAGE_SIZE);
		saved_offset_base = page_offset_base;
		page_offset_base = (unsigned long)arena;
		used = 0;
		limit = kPages;
		pgd = (pgd_t *)alloc(this);
	}
	void TearDown() override
	{
		page_offset_base = saved_offset_base;
		std::free(arena);
	}

	static void *alloc(void *context)
	{
		IdentMap *t = static_cast<IdentMap *>(context);

		if (t->used >= t->limit)
			return nullptr;
		return t->arena + PAGE_SIZE * t->used++;
	}

	x86_mapping_info info(unsigned long offset, bool gbpages)
	{
		x86_mapping_info i{};
		i.alloc_pgt_page = alloc;
		i.context = this;
		i.page_flag = LEAF;
		i.offset = offset;
		i.direct_gbpages = gbpages;
		return i;
	}

	unsigned long phys(void *table) { return (unsigned long)table - (unsigned long)arena; }
	pud_t *pud_of(unsigned long vaddr)
	{
		return (pud_t *)__va(pgd_val(pgd[pgd_index(vaddr)]) & PTE_PFN_MASK);
	}
	pmd_t *pmd_of(unsigned long vaddr)
	{
		return (pmd_t *)__va(pud_val(pud_of(vaddr)[pud_index(vaddr)]) & PTE_PFN_MASK);
	}
};

TEST_F(IdentMap, TwoMegabyteLeavesRoundedOutToWholeLeaves)
{
	struct {
		const char *what;
		unsigned long start, end, offset;
		unsigned long first, last; /* physical addresses of the first and last leaf */
	} cases[] = {
		{ "aligned", 0, 4 * M, 0, 0, 2 * M },
		{ "unaligned ends", 3 * M, 5 * M, 0, 2 * M, 4 * M },
		{ "one byte", 7 * M, 7 * M + 1, 0, 6 * M, 6 * M },
		{ "at the direct-map offset", 2 * G, 2 * G + 4 * M, 0xffff888000000000UL, 2 * G,
		  2 * G + 2 * M },
	};
	for (auto &c : cases) {
		TearDown();
		SetUp();
		x86_mapping_info i = info(c.offset, false);
		unsigned long first_v = c.first + c.offset, last_v = c.last + c.offset;

		ASSERT_EQ(kernel_ident_mapping_init(&i, pgd, c.start, c.end), 0) << c.what;
		EXPECT_EQ(used, 3) << c.what << ": top, upper and middle table";
		EXPECT_EQ(pgd_val(pgd[pgd_index(first_v)]), phys(pud_of(first_v)) | _KERNPG_TABLE)
			<< c.what;
		pmd_t *pmd = pmd_of(first_v);
		for (unsigned long v = first_v - PMD_SIZE; v <= last_v + PMD_SIZE; v += PMD_SIZE) {
			bool inside = v >= first_v && v <= last_v;
			unsigned long want = inside ? (v - c.offset) | LEAF : 0;
			if ((v & PUD_MASK) == (first_v & PUD_MASK))
				EXPECT_EQ(pmd_val(pmd[pmd_index(v)]), want) << c.what << " at " << std::hex << v;
		}
	}
}

TEST_F(IdentMap, GigabyteLeavesNeedNoMiddleTables)
{
	x86_mapping_info i = info(0, true);

	ASSERT_EQ(kernel_ident_mapping_init(&i, pgd, 1 * G + 5 * M, 3 * G), 0);
	EXPECT_EQ(used, 2);
	pud_t *pud = pud_of(0);
	EXPECT_EQ(pud_val(pud[0]), 0u);
	EXPECT_EQ(pud_val(pud[1]), 1 * G | LEAF);
	EXPECT_EQ(pud_val(pud[2]), 2 * G | LEAF);
	EXPECT_EQ(pud_val(pud[3]), 0u);
}

TEST_F(IdentMap, RangeAcrossTopLevelSlotsGetsATableInEach)
{
	x86_mapping_info i = info(0, false);
	const unsigned long slot = PGDIR_SIZE;

	ASSERT_EQ(kernel_ident_mapping_init(&i, pgd, slot - 2 * M, slot + 2 * M), 0);
	EXPECT_EQ(used, 5);
	EXPECT_EQ(pmd_val(pmd_of(slot - 2 * M)[PTRS_PER_PMD - 1]), (slot - 2 * M) | LEAF);
	EXPECT_EQ(pmd_val(pmd_of(slot)[0]), slot | LEAF);
	EXPECT_NE(pud_of(slot - 2 * M), pud_of(slot));
}

/* A second request reuses the tables it finds and never rewrites an entry
 * that is present, whatever it holds. */
TEST_F(IdentMap, SecondRequestReusesTablesAndKeepsPresentEntries)
{
	x86_mapping_info i = info(0, false);

	ASSERT_EQ(kernel_ident_mapping_init(&i, pgd, 0, 4 * M), 0);
	pmd_t *pmd = pmd_of(0);
	const unsigned long other = 0x40000000UL | LEAF;
	pmd[1] = __pmd(other);

	ASSERT_EQ(kernel_ident_mapping_init(&i, pgd, 0, 8 * M), 0);
	EXPECT_EQ(used, 3) << "no new tables";
	EXPECT_EQ(pmd_val(pmd[0]), 0 | LEAF);
	EXPECT_EQ(pmd_val(pmd[1]), other);
	EXPECT_EQ(pmd_val(pmd[2]), 4 * M | LEAF);
	EXPECT_EQ(pmd_val(pmd[3]), 6 * M | LEAF);

	/* With gigabyte leaves, a slot that holds a table stays a table. */
	x86_mapping_info g = info(0, true);
	ASSERT_EQ(kernel_ident_mapping_init(&g, pgd, 0, 2 * G), 0);
	EXPECT_EQ(pud_val(pud_of(0)[0]), phys(pmd) | _KERNPG_TABLE);
	EXPECT_EQ(pud_val(pud_of(0)[1]), 1 * G | LEAF);
}

/* Table entries take the caller's flags, limited to what kernel mappings
 * may use; 0 asks for the kernel default. */
TEST_F(IdentMap, TableFlags)
{
	const u64 saved = __default_kernel_pte_mask;
	x86_mapping_info i = info(0, false);

	i.kernpg_flag = _KERNPG_TABLE | _PAGE_USER | _PAGE_GLOBAL;
	__default_kernel_pte_mask = ~(u64)_PAGE_GLOBAL;
	ASSERT_EQ(kernel_ident_mapping_init(&i, pgd, 0, 2 * M), 0);
	__default_kernel_pte_mask = saved;
	EXPECT_EQ(pgd_val(pgd[0]) & ~PTE_PFN_MASK, _KERNPG_TABLE | _PAGE_USER);
	EXPECT_EQ(pud_val(pud_of(0)[0]) & ~PTE_PFN_MASK, _KERNPG_TABLE | _PAGE_USER);
}

/* Running out of pages is -ENOMEM at each level; no entry ever points at a
 * table that was not made. */
TEST_F(IdentMap, AllocatorRunningDry)
{
	for (int pages : { 0, 1 }) {
		TearDown();
		SetUp();
		limit = 1 + pages; /* the top-level table is one of them */
		x86_mapping_info i = info(0, false);

		EXPECT_EQ(kernel_ident_mapping_init(&i, pgd, 0, 2 * M), -ENOMEM) << pages;
		if (pgd_present(pgd[0]))
			EXPECT_FALSE(pud_none(pud_of(0)[0])) << pages;
		else
			EXPECT_EQ(pgd_val(pgd[0]), 0u) << pages;
	}
}

} // namespace
