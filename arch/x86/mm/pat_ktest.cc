/* PAT in the running system: the translation tables against the PAT
 * register, and memory-type reservations of RAM pages, of a device range
 * beyond all RAM and of the ISA hole.  Also run under "nopat", where
 * nothing is recorded.  The boot tests match the conflict messages these
 * cases provoke. */
#include <asm/msr.h>
#include <asm/pat.h>
#include <tarel/errno.h>
#include <tarel/gfp.h>
#include <tarel/kernel.h>
#include <tarel/ktest.h>
#include <tarel/memblock.h>
#include <tarel/mm.h>
#include <tarel/string.h>

static constexpr u64 SZ_1G = 1ULL << 30;

/* A range well above every RAM page, where no firmware region or device
 * lies under the emulated machines. */
static u64 device_base(void)
{
	return ((((u64)max_pfn << PAGE_SHIFT) + SZ_1G - 1) & ~(SZ_1G - 1)) + 16 * SZ_1G;
}

static void pat_tables_follow_register(struct ktest_case *tc)
{
	if (!pat_enabled()) {
		/* Without PAT the tables follow PWT and PCD alone. */
		KTEST_EXPECT_EQ(tc, cachemode2protval(_PAGE_CACHE_MODE_WB), 0UL);
		KTEST_EXPECT_EQ(tc, cachemode2protval(_PAGE_CACHE_MODE_UC), _PAGE_PCD | _PAGE_PWT);
		KTEST_EXPECT_EQ(tc, cachemode2protval(_PAGE_CACHE_MODE_WC), _PAGE_PCD);
		return;
	}

	u64 pat;
	rdmsrl(MSR_IA32_CR_PAT, pat);
	KTEST_EXPECT(tc, pat == 0x0407050600070106ULL || pat == 0x0007010600070106ULL);

	/* The lowest slot holding a mode supplies its bits: WB slot 0, WC
	 * slot 1, UC- slot 2 (not 6), UC slot 3. */
	KTEST_EXPECT_EQ(tc, cachemode2protval(_PAGE_CACHE_MODE_WB), 0UL);
	KTEST_EXPECT_EQ(tc, cachemode2protval(_PAGE_CACHE_MODE_WC), _PAGE_PWT);
	KTEST_EXPECT_EQ(tc, cachemode2protval(_PAGE_CACHE_MODE_UC_MINUS), _PAGE_PCD);
	KTEST_EXPECT_EQ(tc, cachemode2protval(_PAGE_CACHE_MODE_UC), _PAGE_PCD | _PAGE_PWT);

	/* Every slot maps back to the mode of its type in the register. */
	for (unsigned int slot = 0; slot < 8; slot++) {
		static const u8 mode_of_type[8] = {
			_PAGE_CACHE_MODE_UC, _PAGE_CACHE_MODE_WC, _PAGE_CACHE_MODE_WB, _PAGE_CACHE_MODE_WB,
			_PAGE_CACHE_MODE_WT, _PAGE_CACHE_MODE_WP, _PAGE_CACHE_MODE_WB, _PAGE_CACHE_MODE_UC_MINUS,
		};
		enum page_cache_mode pcm = (enum page_cache_mode)mode_of_type[(pat >> (8 * slot)) & 7];

		KTEST_EXPECT_EQ(tc, __pte2cachemode_tbl[slot], pcm);
		KTEST_EXPECT_EQ(tc, pgprot2cachemode(__pgprot(__cm_idx2pte(slot))), pcm);
		/* The mode's own bits lead to a slot of the same mode. */
		KTEST_EXPECT_EQ(tc, __pte2cachemode_tbl[__pte2cm_idx(cachemode2protval(pcm))], pcm);
	}
}

/* Decoding a crafted value: reserved encodings 2 and 3 read as
 * write-back, and each mode takes the lowest slot that holds it.  The
 * tables in force are put back afterwards (nothing maps memory while the
 * suites run on the one processor). */
static void pat_decode_crafted_value(struct ktest_case *tc)
{
	u16 saved_cm2pte[_PAGE_CACHE_MODE_NUM];
	u8 saved_pte2cm[8];

	memcpy(saved_cm2pte, __cachemode2pte_tbl, sizeof(saved_cm2pte));
	memcpy(saved_pte2cm, __pte2cachemode_tbl, sizeof(saved_pte2cm));

	/* Slots 0-7: WB, UC-, 2, 3, WB, WC, UC, WT. */
	__init_cache_modes(0x0400010603020706ULL);

	static const u8 want_modes[8] = {
		_PAGE_CACHE_MODE_WB, _PAGE_CACHE_MODE_UC_MINUS, _PAGE_CACHE_MODE_WB, _PAGE_CACHE_MODE_WB,
		_PAGE_CACHE_MODE_WB, _PAGE_CACHE_MODE_WC,       _PAGE_CACHE_MODE_UC, _PAGE_CACHE_MODE_WT,
	};
	for (unsigned int slot = 0; slot < 8; slot++)
		KTEST_EXPECT_EQ(tc, __pte2cachemode_tbl[slot], want_modes[slot]);
	KTEST_EXPECT_EQ(tc, __cachemode2pte_tbl[_PAGE_CACHE_MODE_WB], 0);
	KTEST_EXPECT_EQ(tc, __cachemode2pte_tbl[_PAGE_CACHE_MODE_UC_MINUS], _PAGE_PWT);
	KTEST_EXPECT_EQ(tc, __cachemode2pte_tbl[_PAGE_CACHE_MODE_WC], _PAGE_PAT | _PAGE_PWT);
	KTEST_EXPECT_EQ(tc, __cachemode2pte_tbl[_PAGE_CACHE_MODE_UC], _PAGE_PAT | _PAGE_PCD);
	KTEST_EXPECT_EQ(tc, __cachemode2pte_tbl[_PAGE_CACHE_MODE_WT], _PAGE_PAT | _PAGE_PCD | _PAGE_PWT);
	/* No slot holds write-protect: its bits stay as they were. */
	KTEST_EXPECT_EQ(tc, __cachemode2pte_tbl[_PAGE_CACHE_MODE_WP], saved_cm2pte[_PAGE_CACHE_MODE_WP]);

	memcpy(__cachemode2pte_tbl, saved_cm2pte, sizeof(saved_cm2pte));
	memcpy(__pte2cachemode_tbl, saved_pte2cm, sizeof(saved_pte2cm));
}

static void pat_reserve_device_range(struct ktest_case *tc)
{
	const u64 base = device_base();
	enum page_cache_mode got;

	if (!pat_enabled()) {
		/* Nothing is recorded: clashing requests all get what they
		 * ask for. */
		KTEST_EXPECT_EQ(tc, reserve_memtype(base, base + PAGE_SIZE, _PAGE_CACHE_MODE_WC, &got), 0);
		KTEST_EXPECT_EQ(tc, got, _PAGE_CACHE_MODE_WC);
		KTEST_EXPECT_EQ(tc, reserve_memtype(base, base + PAGE_SIZE, _PAGE_CACHE_MODE_UC, nullptr), 0);
		KTEST_EXPECT_EQ(tc, free_memtype(base, base + PAGE_SIZE), 0);
		return;
	}

	/* Two uncached-minus reservations may overlap. */
	KTEST_ASSERT(tc, reserve_memtype(base, base + 4 * PAGE_SIZE, _PAGE_CACHE_MODE_UC_MINUS, nullptr) == 0);
	KTEST_EXPECT_EQ(tc, reserve_memtype(base + 2 * PAGE_SIZE, base + 6 * PAGE_SIZE, _PAGE_CACHE_MODE_UC_MINUS,
					    nullptr),
			0);
	/* A caller that accepts another mode inherits the one in force; a
	 * strict one is refused (and the log names the clash). */
	got = _PAGE_CACHE_MODE_WB;
	KTEST_EXPECT_EQ(tc, reserve_memtype(base + PAGE_SIZE, base + 3 * PAGE_SIZE, _PAGE_CACHE_MODE_WC, &got), 0);
	KTEST_EXPECT_EQ(tc, got, _PAGE_CACHE_MODE_UC_MINUS);
	KTEST_EXPECT_EQ(tc, reserve_memtype(base + PAGE_SIZE, base + 3 * PAGE_SIZE, _PAGE_CACHE_MODE_WC, nullptr),
			-EBUSY);
	KTEST_EXPECT_EQ(tc, lookup_memtype(base + PAGE_SIZE), _PAGE_CACHE_MODE_UC_MINUS);
	KTEST_EXPECT(tc, pat_pfn_immune_to_uc_mtrr((base + PAGE_SIZE) >> PAGE_SHIFT));

	KTEST_EXPECT_EQ(tc, free_memtype(base + PAGE_SIZE, base + 3 * PAGE_SIZE), 0);
	KTEST_EXPECT_EQ(tc, free_memtype(base + 2 * PAGE_SIZE, base + 6 * PAGE_SIZE), 0);
	KTEST_EXPECT_EQ(tc, free_memtype(base, base + 4 * PAGE_SIZE), 0);
	/* Freeing what was never reserved is refused (and logged). */
	KTEST_EXPECT_EQ(tc, free_memtype(base, base + 4 * PAGE_SIZE), -EINVAL);

	/* A partial release keeps the head of the reservation. */
	KTEST_ASSERT(tc, reserve_memtype(base, base + 3 * PAGE_SIZE, _PAGE_CACHE_MODE_WC, &got) == 0);
	KTEST_EXPECT_EQ(tc, got, _PAGE_CACHE_MODE_WC);
	KTEST_EXPECT_EQ(tc, free_memtype(base + PAGE_SIZE, base + 3 * PAGE_SIZE), 0);
	KTEST_EXPECT_EQ(tc, lookup_memtype(base), _PAGE_CACHE_MODE_WC);
	/* Nothing recorded: uncached-minus. */
	KTEST_EXPECT_EQ(tc, lookup_memtype(base + 2 * PAGE_SIZE), _PAGE_CACHE_MODE_UC_MINUS);
	KTEST_EXPECT_EQ(tc, free_memtype(base, base + PAGE_SIZE), 0);

	/* Bad ranges. */
	KTEST_EXPECT_EQ(tc, reserve_memtype(base + PAGE_SIZE, base + PAGE_SIZE, _PAGE_CACHE_MODE_UC, nullptr), -EINVAL);
	/* Below RAM at 1 MiB (not RAM) and into it: mixed. */
	KTEST_EXPECT_EQ(tc, reserve_memtype(0xff000, 0x101000, _PAGE_CACHE_MODE_UC_MINUS, nullptr), -EINVAL);
}

static void pat_isa_hole_untracked(struct ktest_case *tc)
{
	enum page_cache_mode got = _PAGE_CACHE_MODE_UC;

	KTEST_EXPECT_EQ(tc, reserve_memtype(0xa0000, 0xc0000, _PAGE_CACHE_MODE_UC, &got), 0);
	KTEST_EXPECT_EQ(tc, got, pat_enabled() ? _PAGE_CACHE_MODE_WB : _PAGE_CACHE_MODE_UC);
	/* Nothing was recorded, so a clashing request is granted too. */
	KTEST_EXPECT_EQ(tc, reserve_memtype(0xa0000, 0xc0000, _PAGE_CACHE_MODE_WC, nullptr), 0);
	KTEST_EXPECT_EQ(tc, lookup_memtype(0xa0000), _PAGE_CACHE_MODE_WB);
	KTEST_EXPECT_EQ(tc, free_memtype(0xa0000, 0xc0000), 0);
	KTEST_EXPECT_EQ(tc, free_memtype(0xa0000, 0xc0000), 0);
}

static void pat_reserve_ram_pages(struct ktest_case *tc)
{
	struct page *pages = alloc_pages(GFP_KERNEL, 1);
	enum page_cache_mode got;

	KTEST_ASSERT(tc, pages);
	const u64 phys = (u64)page_to_pfn(pages) << PAGE_SHIFT;

	KTEST_EXPECT_EQ(tc, pat_pagerange_is_ram(phys, phys + 2 * PAGE_SIZE), 1);
	if (!pat_enabled())
		goto out;

	KTEST_EXPECT_EQ(tc, lookup_memtype(phys), _PAGE_CACHE_MODE_WB);
	KTEST_ASSERT(tc, reserve_memtype(phys, phys + 2 * PAGE_SIZE, _PAGE_CACHE_MODE_WC, &got) == 0);
	KTEST_EXPECT_EQ(tc, got, _PAGE_CACHE_MODE_WC);
	KTEST_EXPECT_EQ(tc, lookup_memtype(phys + PAGE_SIZE), _PAGE_CACHE_MODE_WC);
	KTEST_EXPECT(tc, pat_pfn_immune_to_uc_mtrr(phys >> PAGE_SHIFT));

	/* RAM reservations are not counted: even the same mode is refused
	 * until the pages are back to write-back; got names the mode held. */
	got = _PAGE_CACHE_MODE_WB;
	KTEST_EXPECT_EQ(tc, reserve_memtype(phys + PAGE_SIZE, phys + 2 * PAGE_SIZE, _PAGE_CACHE_MODE_WC, &got),
			-EBUSY);
	KTEST_EXPECT_EQ(tc, got, _PAGE_CACHE_MODE_WC);
	/* Write-protect is never granted on RAM. */
	KTEST_EXPECT_EQ(tc, reserve_memtype(phys, phys + PAGE_SIZE, _PAGE_CACHE_MODE_WP, &got), -EINVAL);

	KTEST_EXPECT_EQ(tc, free_memtype(phys, phys + 2 * PAGE_SIZE), 0);
	KTEST_EXPECT_EQ(tc, lookup_memtype(phys), _PAGE_CACHE_MODE_WB);
	KTEST_EXPECT(tc, !pat_pfn_immune_to_uc_mtrr(phys >> PAGE_SHIFT));

	/* Write-through sets both type flags; freeing clears both. */
	KTEST_EXPECT_EQ(tc, reserve_memtype(phys, phys + PAGE_SIZE, _PAGE_CACHE_MODE_WT, &got), 0);
	KTEST_EXPECT_EQ(tc, lookup_memtype(phys), _PAGE_CACHE_MODE_WT);
	KTEST_EXPECT_EQ(tc, free_memtype(phys, phys + PAGE_SIZE), 0);
	KTEST_EXPECT_EQ(tc, lookup_memtype(phys), _PAGE_CACHE_MODE_WB);
out:
	__free_pages(pages, 1);
}

static struct ktest_case pat_cases[] = {
	KTEST_CASE(pat_tables_follow_register),
	KTEST_CASE(pat_decode_crafted_value),
	KTEST_CASE(pat_reserve_device_range),
	KTEST_CASE(pat_isa_hole_untracked),
	KTEST_CASE(pat_reserve_ram_pages),
};
KTEST_SUITE(pat, pat_cases);
