// Splitting large kernel mappings, on fake page tables: a 2-MiB entry
// becomes 512 entries of 4 KiB and a 1-GiB entry 512 of 2 MiB, each on its
// own frame with the large entry's protections, and the direct-mapping
// page counts follow only for addresses of the direct mapping.
#include <gtest/gtest.h>

#include <string>

#include <asm/page.h>
#include <asm/pgtable.h>
#include <asm/set_memory.h>
#include <tarel/gfp.h>
#include <tarel/mm.h>

#include "../../../mm/fake_zone.h"

extern "C" {
void add_pfn_range_mapped(unsigned long start_pfn, unsigned long end_pfn);
void reset_pfn_range_mapped(void);
}

// What the attribute engine takes from the image and from the rest of the
// memory code.  The image's own sections lie in host memory, far from the
// frames these tests map, so no split frame is an alias of the image.
extern "C" {
alignas(4096) pgd_t init_top_pgt[PTRS_PER_PGD];
struct mm_struct init_mm;
char _text[1], __start_rodata[1], __end_rodata[1], __end_rodata_hpage_align[1];
unsigned long _brk_end = (unsigned long)_text;
u64 __supported_pte_mask = ~0ULL;
u16 __cachemode2pte_tbl[_PAGE_CACHE_MODE_NUM] = { 0, _PAGE_PCD, _PAGE_PCD, _PAGE_PCD | _PAGE_PWT, _PAGE_PCD,
						  _PAGE_PCD };
u8 __pte2cachemode_tbl[8] = { _PAGE_CACHE_MODE_WB, _PAGE_CACHE_MODE_UC_MINUS, _PAGE_CACHE_MODE_UC_MINUS,
			      _PAGE_CACHE_MODE_UC, _PAGE_CACHE_MODE_WB, _PAGE_CACHE_MODE_UC_MINUS,
			      _PAGE_CACHE_MODE_UC_MINUS, _PAGE_CACHE_MODE_UC };
bool early_boot_irqs_disabled;
unsigned long cachemode2protval(enum page_cache_mode pcm)
{
	return __cachemode2pte_tbl[pcm];
}
int reserve_memtype(u64, u64, enum page_cache_mode, enum page_cache_mode *)
{
	return 0;
}
int free_memtype(u64, u64)
{
	return 0;
}
void vm_unmap_aliases(void) {}
static int local_flushes;
void __flush_tlb_all(void)
{
	local_flushes++;
}
void flush_tlb_all(void) {}
void native_iret(void) {}
void native_load_gs_index(unsigned int) {}
void native_usergs_sysret64(void) {}
}

namespace {

constexpr unsigned long G = 1UL << 30, M = 1UL << 20;

// A kernel address space over a fake node: the direct mapping covers 4 GiB
// of "physical" memory, of which only the node's pages exist; the tables
// live in the node's pages, which is what __va and __pa translate.  The
// large pages are placed from the first 1-GiB boundary of the direct
// mapping (map()), so that their virtual addresses are aligned like their
// frames.
class SplitTest : public ::testing::Test {
protected:
	SplitTest() : node({ { ZONE_NORMAL, 0, 2048 } })
	{
		node.free_range(0, 2048);
		memset(init_top_pgt, 0, sizeof(init_top_pgt));
		saved_max_mapped = max_pfn_mapped;
		reset_pfn_range_mapped();
		add_pfn_range_mapped(0, (4 * G) >> PAGE_SHIFT);
		memcpy(saved_counts, direct_pages_count, sizeof(saved_counts));
		memset(direct_pages_count, 0, sizeof(direct_pages_count));
	}

	~SplitTest() override
	{
		memset(init_top_pgt, 0, sizeof(init_top_pgt));
		max_pfn_mapped = saved_max_mapped;
		reset_pfn_range_mapped();
		memcpy(direct_pages_count, saved_counts, sizeof(saved_counts));
	}

	static unsigned long table()
	{
		unsigned long t = get_zeroed_page(GFP_KERNEL);
		EXPECT_NE(t, 0u);
		return t;
	}

	// The PUD entry of addr, with the top-level entry and table made.
	pud_t *pud_of(unsigned long addr)
	{
		pgd_t *pgd = pgd_offset_k(addr);
		if (pgd_none(*pgd))
			set_pgd(pgd, __pgd(_KERNPG_TABLE | __pa(table())));
		return pud_offset(p4d_offset(pgd, addr), addr);
	}

	pmd_t *pmd_of(unsigned long addr)
	{
		pud_t *pud = pud_of(addr);
		if (pud_none(*pud))
			set_pud(pud, __pud(_KERNPG_TABLE | __pa(table())));
		return pmd_offset(pud, addr);
	}

	// Virtual address of the large page at offset off.
	static unsigned long map(unsigned long off) { return ALIGN(PAGE_OFFSET, G) + off; }

	FakeNode node;
	unsigned long saved_max_mapped;
	unsigned long saved_counts[PG_LEVEL_NUM];
};

// Protection bits a 4-KiB entry takes from a 2-MiB one: the page-size bit
// goes, the PAT bit moves from bit 12 to bit 7, everything else stays.
pteval_t small_prot(pteval_t large)
{
	pteval_t p = large & ~(_PAGE_PSE | _PAGE_PAT_LARGE);
	return (large & _PAGE_PAT_LARGE) ? p | _PAGE_PAT : p;
}

struct split_case {
	const char *what;
	pteval_t prot;		// large-entry protection, large format
};

const split_case kProtections[] = {
	{ "kernel data: global, no-execute", _PAGE_PRESENT | _PAGE_RW | _PAGE_ACCESSED | _PAGE_DIRTY |
						     _PAGE_PSE | _PAGE_GLOBAL | _PAGE_NX },
	{ "read-only text: global, executable", _PAGE_PRESENT | _PAGE_ACCESSED | _PAGE_PSE | _PAGE_GLOBAL },
	{ "uncached: PCD and PWT", _PAGE_PRESENT | _PAGE_RW | _PAGE_ACCESSED | _PAGE_DIRTY | _PAGE_PSE |
					   _PAGE_GLOBAL | _PAGE_NX | _PAGE_PCD | _PAGE_PWT },
	{ "PAT bit of the large format", _PAGE_PRESENT | _PAGE_RW | _PAGE_ACCESSED | _PAGE_DIRTY | _PAGE_PSE |
						 _PAGE_GLOBAL | _PAGE_NX | _PAGE_PAT_LARGE | _PAGE_PWT },
};

TEST_F(SplitTest, TwoMegabyteEntryBecomes512SmallEntries)
{
	for (const auto &c : kProtections) {
		SCOPED_TRACE(c.what);
		// A 2-MiB page of the direct mapping; the change is for one
		// page in its middle.
		const unsigned long phys = G + 6 * M, addr = map(phys);
		pmd_t *pmd = pmd_of(addr);

		set_pmd(pmd, __pmd(phys | c.prot));
		memset(direct_pages_count, 0, sizeof(direct_pages_count));
		direct_pages_count[PG_LEVEL_2M] = 3;
		local_flushes = 0;

		ASSERT_EQ(set_memory_4k(addr + 0x5000, 1), 0);

		ASSERT_FALSE(pmd_large(*pmd));
		ASSERT_TRUE(pmd_present(*pmd));
		EXPECT_EQ(pmd_val(*pmd) & ~PTE_PFN_MASK, (pmdval_t)_KERNPG_TABLE);
		pte_t *pte = (pte_t *)pmd_page_vaddr(*pmd);
		for (unsigned int i = 0; i < PTRS_PER_PTE; i++) {
			ASSERT_EQ(pte_pfn(pte[i]), (phys >> PAGE_SHIFT) + i) << "entry " << i;
			ASSERT_EQ(pte_val(pte[i]) & ~PTE_PFN_MASK, small_prot(c.prot)) << "entry " << i;
		}
		EXPECT_EQ(direct_pages_count[PG_LEVEL_2M], 2u);
		EXPECT_EQ(direct_pages_count[PG_LEVEL_4K], 512u);
		EXPECT_GE(local_flushes, 1) << "the new table is installed with this CPU's TLB flushed";
		set_pmd(pmd, __pmd(0));
	}
}

TEST_F(SplitTest, GigabyteEntryBecomes512TwoMegabyteEntries)
{
	for (const auto &c : kProtections) {
		SCOPED_TRACE(c.what);
		// A 1-GiB page; splitting one 4-KiB page of it makes 2-MiB
		// entries first, then splits the one holding the page.
		const unsigned long phys = 2 * G, addr = map(phys);
		const unsigned long target = addr + 10 * M + 0x3000;
		pud_t *pud = pud_of(addr);

		set_pud(pud, __pud(phys | c.prot));
		memset(direct_pages_count, 0, sizeof(direct_pages_count));
		direct_pages_count[PG_LEVEL_1G] = 2;

		ASSERT_EQ(set_memory_4k(target, 1), 0);

		ASSERT_FALSE(pud_large(*pud));
		pmd_t *pmd = (pmd_t *)pud_page_vaddr(*pud);
		for (unsigned int i = 0; i < PTRS_PER_PMD; i++) {
			if (i == 5)
				continue; // the 2-MiB page at 10 MiB, split further
			ASSERT_TRUE(pmd_large(pmd[i])) << "entry " << i;
			ASSERT_EQ(pmd_pfn(pmd[i]), (phys >> PAGE_SHIFT) + i * 512) << "entry " << i;
			ASSERT_EQ(pmd_val(pmd[i]) & ~PMD_PAGE_PFN_MASK, c.prot) << "entry " << i;
		}
		ASSERT_FALSE(pmd_large(pmd[5]));
		pte_t *pte = (pte_t *)pmd_page_vaddr(pmd[5]);
		for (unsigned int i = 0; i < PTRS_PER_PTE; i++) {
			ASSERT_EQ(pte_pfn(pte[i]), ((phys + 10 * M) >> PAGE_SHIFT) + i) << "entry " << i;
			ASSERT_EQ(pte_val(pte[i]) & ~PTE_PFN_MASK, small_prot(c.prot)) << "entry " << i;
		}
		EXPECT_EQ(direct_pages_count[PG_LEVEL_1G], 1u);
		EXPECT_EQ(direct_pages_count[PG_LEVEL_2M], 511u);
		EXPECT_EQ(direct_pages_count[PG_LEVEL_4K], 512u);
		set_pud(pud, __pud(0));
	}
}

TEST_F(SplitTest, OnlyDirectMappingSplitsMoveTheCounts)
{
	// Above the 4 GiB of direct mapping: a large page of another mapping
	// of frames that the direct mapping does not hold.
	const unsigned long phys = 5 * G, addr = map(phys);
	pmd_t *pmd = pmd_of(addr);

	set_pmd(pmd, __pmd(phys | kProtections[0].prot));
	direct_pages_count[PG_LEVEL_2M] = 3;
	ASSERT_EQ(set_memory_4k(addr, 1), 0);
	ASSERT_FALSE(pmd_large(*pmd));
	EXPECT_EQ(pte_pfn(((pte_t *)pmd_page_vaddr(*pmd))[511]), (phys >> PAGE_SHIFT) + 511);
	EXPECT_EQ(direct_pages_count[PG_LEVEL_2M], 3u);
	EXPECT_EQ(direct_pages_count[PG_LEVEL_4K], 0u);
	set_pmd(pmd, __pmd(0));
}

} // namespace
