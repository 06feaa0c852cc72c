/* The direct mapping as start-up left it: the kernel's own top-level table
 * is loaded, every memory range is mapped at page_offset_base plus its
 * physical address, each with the largest page whose whole extent is
 * memory (1 GiB only where 1-GiB pages are allowed), and every leaf is
 * non-executable when the processor has NX. */

#include "mm_internal.h"

#include <asm/realmode.h>
#include <tarel/mm.h>
#include <asm/elf.h>
#include <asm/page.h>
#include <asm/pgtable.h>
#include <asm/processor.h>
#include <asm/sections.h>
#include <asm/setup.h>
#include <asm/special_insns.h>
#include <tarel/kernel.h>
#include <tarel/ktest.h>
#include <tarel/memblock.h>
#include <tarel/personality.h>
#include <tarel/string.h>

struct walk_result {
	int level; /* PG_LEVEL_4K, _2M, _1G; PG_LEVEL_NONE when unmapped */
	unsigned long phys;
	bool nx;
};

/* Walks the kernel's tables for vaddr. */
static struct walk_result walk(unsigned long vaddr)
{
	struct walk_result r = { PG_LEVEL_NONE, 0, false };
	pgd_t *pgd = pgd_offset_k(vaddr);

	if (pgd_none(*pgd))
		return r;
	pud_t *pud = pud_offset(p4d_offset(pgd, vaddr), vaddr);
	if (pud_none(*pud))
		return r;
	if (pud_large(*pud)) {
		r.level = PG_LEVEL_1G;
		r.phys = (pud_pfn(*pud) << PAGE_SHIFT) + (vaddr & ~PUD_MASK);
		r.nx = pud_val(*pud) & _PAGE_NX;
		return r;
	}
	pmd_t *pmd = pmd_offset(pud, vaddr);
	if (pmd_none(*pmd))
		return r;
	if (pmd_large(*pmd)) {
		r.level = PG_LEVEL_2M;
		r.phys = (pmd_pfn(*pmd) << PAGE_SHIFT) + (vaddr & ~PMD_MASK);
		r.nx = pmd_val(*pmd) & _PAGE_NX;
		return r;
	}
	pte_t *pte = pte_offset_kernel(pmd, vaddr);
	if (!(pte_val(*pte) & _PAGE_PRESENT))
		return r;
	r.level = PG_LEVEL_4K;
	r.phys = (pte_pfn(*pte) << PAGE_SHIFT) + (vaddr & ~PAGE_MASK);
	r.nx = pte_val(*pte) & _PAGE_NX;
	return r;
}

/* The page size the direct mapping must use at phys: the largest allowed
 * size whose aligned block around phys is all memory. */
static int expected_level(unsigned long phys)
{
	if ((page_size_mask & (1U << PG_LEVEL_1G)) &&
	    memblock_is_region_memory(phys & PUD_MASK, PUD_SIZE))
		return PG_LEVEL_1G;
	if ((page_size_mask & (1U << PG_LEVEL_2M)) &&
	    memblock_is_region_memory(phys & PMD_MASK, PMD_SIZE))
		return PG_LEVEL_2M;
	return PG_LEVEL_4K;
}

/* Write-protecting the image after start-up gives the direct-mapping
 * alias of its frames the image's protections, which splits the large
 * pages that hold it: those may be smaller than the rules give. */
static bool holds_image(unsigned long phys, int level)
{
	unsigned long size = level == PG_LEVEL_1G ? PUD_SIZE : level == PG_LEVEL_2M ? PMD_SIZE : PAGE_SIZE;
	unsigned long block = phys & ~(size - 1);

	return block < __pa_symbol(_end) && block + size > __pa_symbol(_text);
}

static bool trampoline_text(unsigned long phys)
{
	return real_mode_header && phys >= real_mode_header->text_start &&
	       phys < PAGE_ALIGN((unsigned long)real_mode_header->ro_end);
}

static void kernel_tables_are_loaded(struct ktest_case *tc)
{
	KTEST_EXPECT_EQ(tc, __read_cr3() & PTE_PFN_MASK, __pa_symbol(init_top_pgt));
}

/* Every memory range, page by page (by large page where one maps it): the
 * right frame, the page size the rules give, and NX when it is in use. */
static void memory_is_mapped_with_the_largest_pages(struct ktest_case *tc)
{
	unsigned long start_pfn, end_pfn;
	unsigned long counts[PG_LEVEL_NUM] = {};
	unsigned int bad_frame = 0, bad_size = 0, bad_nx = 0;
	bool nx_active = __supported_pte_mask & _PAGE_NX;
	int i;

	for_each_mem_pfn_range(i, MAX_NUMNODES, &start_pfn, &end_pfn, nullptr) {
		unsigned long phys = start_pfn << PAGE_SHIFT, end = end_pfn << PAGE_SHIFT;

		while (phys < end) {
			struct walk_result r = walk((unsigned long)__va(phys));
			unsigned long step = PAGE_SIZE;

			if (r.level == PG_LEVEL_NONE || r.phys != phys) {
				bad_frame++;
			} else {
				int want = expected_level(phys);
				bool split = r.level < want && holds_image(phys, want);

				if (r.level != want && !split && bad_size++ < 4)
					ktest_note(tc, "phys %#lx: level %d, expected %d", phys, r.level, want);
				/* The real-mode trampoline's text is executable
				 * on purpose (init_real_mode). */
				if (nx_active && !r.nx && !trampoline_text(phys))
					bad_nx++;
				counts[r.level]++;
				if (r.level == PG_LEVEL_1G)
					step = PUD_SIZE - (phys & ~PUD_MASK);
				else if (r.level == PG_LEVEL_2M)
					step = PMD_SIZE - (phys & ~PMD_MASK);
			}
			phys += step;
		}
	}
	ktest_note(tc, "leaves visited: %lu 4k, %lu 2M, %lu 1G", counts[PG_LEVEL_4K], counts[PG_LEVEL_2M],
		   counts[PG_LEVEL_1G]);
	KTEST_EXPECT_EQ(tc, bad_frame, 0U);
	KTEST_EXPECT_EQ(tc, bad_size, 0U);
	KTEST_EXPECT_EQ(tc, bad_nx, 0U);
	KTEST_EXPECT(tc, pfn_range_is_mapped(0, max_pfn));
	KTEST_EXPECT(tc, !pfn_range_is_mapped(0, max_pfn_mapped + 1));
}

/* The first megabyte is mapped whatever the map says is there. */
static void first_megabyte_is_mapped(struct ktest_case *tc)
{
	for (unsigned long phys = 0; phys < 0x100000; phys += PAGE_SIZE) {
		struct walk_result r = walk((unsigned long)__va(phys));
		KTEST_EXPECT(tc, r.level == PG_LEVEL_4K && r.phys == phys);
	}
}

/* With 1-GiB pages, a gigabyte that is all memory has one 1-GiB leaf:
 * booted with 3 GiB of RAM, [1 GiB, 2 GiB) qualifies (with 2 GiB the
 * firmware keeps the last 128 KiB below 2 GiB, so it does not).  Without
 * them no leaf of the direct mapping is that large. */
static void gigabyte_of_memory_uses_one_leaf(struct ktest_case *tc)
{
	struct walk_result r = walk((unsigned long)__va(PUD_SIZE));

	if (!(page_size_mask & (1U << PG_LEVEL_1G))) {
		KTEST_EXPECT(tc, !direct_gbpages);
		KTEST_EXPECT(tc, r.level != PG_LEVEL_1G);
		return;
	}
	if (!memblock_is_region_memory(PUD_SIZE, PUD_SIZE)) {
		ktest_note(tc, "[1 GiB, 2 GiB) is not all memory here");
		KTEST_EXPECT(tc, r.level != PG_LEVEL_1G);
		return;
	}
	KTEST_EXPECT_EQ(tc, r.level, PG_LEVEL_1G);
	KTEST_EXPECT_EQ(tc, r.phys, PUD_SIZE);
}

/* The kernel-image mapping keeps nothing below _text and nothing past the
 * brk area's last 2 MiB. */
static void image_mapping_is_trimmed(struct ktest_case *tc)
{
	unsigned long end = ALIGN((unsigned long)_brk_end, PMD_SIZE);

	for (unsigned long i = 0; i < PTRS_PER_PMD; i++) {
		unsigned long vaddr = __START_KERNEL_map + i * PMD_SIZE;
		bool present = pmd_val(level2_kernel_pgt[i]) & _PAGE_PRESENT;

		if (vaddr + PMD_SIZE <= (unsigned long)_text || vaddr >= end)
			KTEST_EXPECT(tc, !present);
		else if (vaddr >= (unsigned long)_text && vaddr < (unsigned long)_end)
			KTEST_EXPECT(tc, present);
	}
}

/* Image and direct-map addresses of memory are valid; addresses outside
 * both windows, past the image window, beyond the physical address width
 * or in a hole without a memory map are not. */
static void virt_addr_validity(struct ktest_case *tc)
{
	static int data;
	unsigned long image = (unsigned long)&data;
	unsigned long hole = 1UL << (MAX_PHYSMEM_BITS - 1); /* far above RAM */
	struct {
		const char *what;
		unsigned long addr;
		bool valid;
	} cases[] = {
		{ "image data", image, true },
		{ "its direct-map alias", (unsigned long)__va(__pa_symbol(&data)), true },
		{ "first frame", PAGE_OFFSET, true },
		{ "last frame of memory", (unsigned long)__va((max_pfn - 1) << PAGE_SHIFT), true },
		{ "below the direct map", PAGE_OFFSET - 1, false },
		{ "past the image window", __START_KERNEL_map + KERNEL_IMAGE_SIZE, false },
		{ "beyond the physical width",
		  PAGE_OFFSET + (1UL << boot_cpu_data.x86_phys_bits), false },
		{ "a hole without a memory map", PAGE_OFFSET + hole, false },
	};

	for (const auto &c : cases) {
		if (virt_addr_valid(c.addr) != c.valid) {
			ktest_note(tc, "%s (%#lx) should be %s", c.what, c.addr,
				   c.valid ? "valid" : "invalid");
			KTEST_EXPECT(tc, false);
		}
	}
}

extern "C" int nonx32_setup(char *str);

/* "noexec32=" takes "on" and "off" only, leaves the other personality bits
 * alone, and always consumes the option. */
static void noexec32_option(struct ktest_case *tc)
{
	const int other = 0x1;
	struct {
		const char *value;
		int before, after;
	} cases[] = {
		{ "off", other, other | READ_IMPLIES_EXEC },
		{ "on", other | READ_IMPLIES_EXEC, other },
		{ "on", 0, 0 },
		{ "offx", 0, 0 },
		{ "", READ_IMPLIES_EXEC, READ_IMPLIES_EXEC },
	};
	int saved = force_personality32;

	for (const auto &c : cases) {
		char value[8];

		strscpy(value, c.value, sizeof(value));
		force_personality32 = c.before;
		KTEST_EXPECT_EQ(tc, nonx32_setup(value), 1);
		if (force_personality32 != c.after) {
			ktest_note(tc, "noexec32=%s gave %#x", c.value, force_personality32);
			KTEST_EXPECT(tc, false);
		}
	}
	force_personality32 = saved;
}

static struct ktest_case direct_map_cases[] = {
	KTEST_CASE(kernel_tables_are_loaded),
	KTEST_CASE(memory_is_mapped_with_the_largest_pages),
	KTEST_CASE(first_megabyte_is_mapped),
	KTEST_CASE(gigabyte_of_memory_uses_one_leaf),
	KTEST_CASE(image_mapping_is_trimmed),
	KTEST_CASE(virt_addr_validity),
	KTEST_CASE(noexec32_option),
};
KTEST_SUITE(direct_map, direct_map_cases);
