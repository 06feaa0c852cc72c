/* Bases of the kernel's large virtual regions: the direct mapping, vmalloc
 * space and the virtual memory map.  Without layout randomisation they
 * keep their defaults; with it each is moved, in this order and without
 * overlap, to a random 1-GiB boundary inside the window below the CPU entry
 * areas, so that their addresses differ from boot to boot.
 *
 * Also the trampoline's top-level entry, which secondary processors and
 * resume code use while they still run at physical addresses. */

#include "mm_internal.h"

#include <asm/kaslr.h>
#include <asm/page.h>
#include <asm/pgtable.h>
#include <asm/setup.h>
#include <tarel/bug.h>
#include <tarel/init.h>
#include <tarel/kernel.h>
#include <tarel/memblock.h>
#include <tarel/mm_types.h>
#include <tarel/prandom.h>

extern "C" {
unsigned long page_offset_base = __PAGE_OFFSET_BASE_L4;
unsigned long vmalloc_base = __VMALLOC_BASE_L4;
unsigned long vmemmap_base = __VMEMMAP_BASE_L4;

/* The top-level entry of the trampoline's page table. */
pgd_t trampoline_pgd_entry;
}

/* The window the regions are placed in: from the default direct-mapping
 * start to the CPU entry areas. */
static const unsigned long vaddr_start = __PAGE_OFFSET_BASE_L4;
static const unsigned long vaddr_end = CPU_ENTRY_AREA_BASE;

#define TB_SHIFT 40
/* Padding for memory that hot-plug may add, in TiB. */
#define CONFIG_RANDOMIZE_MEMORY_PHYSICAL_PADDING 0xa
/* The boot protocol's loadflags bit: the image was placed at a random
 * address, and memory layout randomisation is wanted too. */
#define KASLR_FLAG (1 << 1)

struct kaslr_memory_region {
	unsigned long *base;
	unsigned long size_tb;
};

static struct kaslr_memory_region kaslr_regions[] = {
	{ &page_offset_base, 0 },
	{ &vmalloc_base, 0 },
	{ &vmemmap_base, 0 },
};

/* The sizes, in TiB, that the three regions get for RAM ending at
 * max_pfn. */
extern "C" void kaslr_region_sizes(unsigned long max_pfn_end, unsigned long sizes_tb[3])
{
	unsigned long memory_tb = DIRECT_MAP_PHYSMEM_END_TB;

	/* RAM in TiB, rounded up, plus room for hot-added memory. */
	unsigned long ram_tb = DIV_ROUND_UP(max_pfn_end << PAGE_SHIFT, 1UL << TB_SHIFT) +
			       CONFIG_RANDOMIZE_MEMORY_PHYSICAL_PADDING;
	if (memory_tb > ram_tb)
		memory_tb = ram_tb;

	sizes_tb[0] = memory_tb;
	sizes_tb[1] = VMALLOC_SIZE_TB;
	/* One 64-byte page descriptor for every 4-KiB page of the direct
	 * mapping's size. */
	unsigned long vmemmap_bytes = (memory_tb << (TB_SHIFT - PAGE_SHIFT)) * sizeof(struct page);
	sizes_tb[2] = DIV_ROUND_UP(vmemmap_bytes, 1UL << TB_SHIFT);
}

/* The core library's Tausworthe generator, seeded from the early random
 * sources. */
static void kaslr_prandom_seed(struct rnd_state *state, u64 seed)
{
	u32 i = (u32)((seed >> 32) ^ (seed << 10) ^ seed);

	/* Each component needs a seed above its lower bound. */
	state->s1 = i < 2U ? i + 2U : i;
	state->s2 = i < 8U ? i + 8U : i;
	state->s3 = i < 16U ? i + 16U : i;
	state->s4 = i < 128U ? i + 128U : i;
	for (int n = 0; n < 10; n++)
		prandom_u32_state(state);
}

static bool kaslr_memory_enabled(void)
{
	return (boot_params.hdr.loadflags & KASLR_FLAG) != 0;
}

extern "C" void __init kernel_randomize_memory(void)
{
	struct rnd_state rand_state;
	unsigned long sizes_tb[3];

	/* The direct mapping comes first: the others are placed after it. */
	BUG_ON(kaslr_regions[0].base != &page_offset_base);

	if (!kaslr_memory_enabled())
		return;

	kaslr_region_sizes(max_pfn, sizes_tb);
	unsigned long remain_entropy = vaddr_end - vaddr_start;
	for (unsigned int i = 0; i < ARRAY_SIZE(kaslr_regions); i++) {
		kaslr_regions[i].size_tb = sizes_tb[i];
		remain_entropy -= sizes_tb[i] << TB_SHIFT;
	}

	kaslr_prandom_seed(&rand_state, kaslr_get_random_long("Memory"));

	unsigned long vaddr = vaddr_start;
	for (unsigned int i = 0; i < ARRAY_SIZE(kaslr_regions); i++) {
		/* An equal share of what is left for each remaining region. */
		unsigned long entropy = remain_entropy / (ARRAY_SIZE(kaslr_regions) - i);
		unsigned long rand;

		prandom_bytes_state(&rand_state, &rand, sizeof(rand));

		entropy = (rand % (entropy + 1)) & PUD_MASK;
		vaddr += entropy;
		*kaslr_regions[i].base = vaddr;

		/* The next region starts on a 1-GiB boundary above this one. */
		vaddr += kaslr_regions[i].size_tb << TB_SHIFT;
		vaddr = ALIGN(vaddr + 1, PUD_SIZE);
		remain_entropy -= entropy;
	}
}

/* With randomisation the direct mapping need not start on a top-level
 * boundary: the trampoline gets its own PUD page mapping physical memory
 * from 0 the way the direct mapping does. */
static void __init init_trampoline_pud(void)
{
	auto *pud_page_tramp = (pud_t *)alloc_low_page();

	/* Slot i: the direct mapping's entry for physical i GiB. */
	for (unsigned long i = 0; i < PTRS_PER_PUD; i++) {
		unsigned long vaddr = (unsigned long)__va(i << PUD_SHIFT);
		pgd_t *pgd = pgd_offset_k(vaddr);
		p4d_t *p4d = p4d_offset(pgd, vaddr);

		if (p4d_none(*p4d))
			continue;
		pud_page_tramp[i] = *pud_offset(p4d, vaddr);
	}

	set_pgd(&trampoline_pgd_entry, __pgd(_KERNPG_TABLE | __pa(pud_page_tramp)));
}

extern "C" void __init init_trampoline(void)
{
	if (!kaslr_memory_enabled()) {
		trampoline_pgd_entry = init_top_pgt[pgd_index(__PAGE_OFFSET)];
		return;
	}
	init_trampoline_pud();
}
