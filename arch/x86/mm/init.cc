/* The kernel's direct mapping of all RAM, built at start-up.
 *
 * init_mem_mapping maps every memory range at page_offset_base + its
 * physical address with the largest pages the processor and the range's
 * alignment allow, into the kernel's own top-level table (init_top_pgt),
 * and then switches to it: from there on the on-demand early tables are out
 * of use.  Page-table pages come first from a small buffer in the brk area,
 * then from memory the new tables already map, so that the walk never needs
 * a table it has not built yet. */

#include "mm_internal.h"

#include <asm/realmode.h>
#include <asm/cpufeature.h>
#include <asm/intel-family.h>
#include <asm/page.h>
#include <asm/page_64.h>
#include <asm/pgtable.h>
#include <asm/processor-flags.h>
#include <asm/processor.h>
#include <asm/sections.h>
#include <asm/set_memory.h>
#include <asm/setup.h>
#include <asm/special_insns.h>
#include <asm/tlbflush.h>
#include <asm/x86_init.h>
#include <tarel/bootmem.h>
#include <tarel/bug.h>
#include <tarel/gfp.h>
#include <tarel/init.h>
#include <tarel/kernel.h>
#include <tarel/memblock.h>
#include <tarel/mm.h>
#include <tarel/mmzone.h>
#include <tarel/printk.h>
#include <tarel/start_kernel.h>
#include <tarel/string.h>

#ifndef X86_CR4_PSE
#define X86_CR4_PSE 0x00000010
#endif

/* The first megabyte: legacy BIOS areas, always mapped with 4-KiB pages. */
#define ISA_END_ADDRESS 0x100000UL
/* Zone limits in frames: 16 MiB (ISA DMA) and 4 GiB. */
#define MAX_DMA_PFN ((16UL * 1024 * 1024) >> PAGE_SHIFT)
#define MAX_DMA32_PFN ((4UL * 1024 * 1024 * 1024) >> PAGE_SHIFT)

/* Pages of page tables reserved in brk for the first mappings. */
#define INIT_PGT_BUF_SIZE (12 * PAGE_SIZE)

extern "C" {
unsigned long pgt_buf_start __initdata;
unsigned long pgt_buf_end __initdata;
unsigned long pgt_buf_top __initdata;
unsigned long min_pfn_mapped;
}

static bool can_use_brk_pgt = true;

extern "C" void *alloc_low_pages(unsigned int num)
{
	unsigned long pfn;

	if (after_bootmem) {
		unsigned int order = 0;

		while ((1U << order) < num)
			order++;
		return (void *)__get_free_pages(GFP_ATOMIC | __GFP_ZERO, order);
	}

	if ((pgt_buf_end + num) > pgt_buf_top || !can_use_brk_pgt) {
		unsigned long ret = 0;

		if (min_pfn_mapped < max_pfn_mapped)
			ret = memblock_find_in_range(min_pfn_mapped << PAGE_SHIFT, max_pfn_mapped << PAGE_SHIFT,
						     PAGE_SIZE * num, PAGE_SIZE);
		if (ret)
			memblock_reserve(ret, PAGE_SIZE * num);
		else if (can_use_brk_pgt)
			ret = __pa(extend_brk(PAGE_SIZE * num, PAGE_SIZE));

		if (!ret)
			panic("alloc_low_pages: can not alloc memory");

		pfn = ret >> PAGE_SHIFT;
	} else {
		pfn = pgt_buf_end;
		pgt_buf_end += num;
		pr_debug("BRK [%#010lx, %#010lx] PGTABLE\n", pfn << PAGE_SHIFT, (pgt_buf_end << PAGE_SHIFT) - 1);
	}

	for (unsigned int i = 0; i < num; i++)
		clear_page(__va((pfn + i) << PAGE_SHIFT));

	return __va(pfn << PAGE_SHIFT);
}

extern "C" void __init early_alloc_pgt_buf(void)
{
	unsigned long tables = INIT_PGT_BUF_SIZE;
	phys_addr_t base = __pa(extend_brk(tables, PAGE_SIZE));

	pgt_buf_start = base >> PAGE_SHIFT;
	pgt_buf_end = pgt_buf_start;
	pgt_buf_top = pgt_buf_start + (tables >> PAGE_SHIFT);
}

/* Sets CR4 bits here and in the value the other processors start with. */
static void __init cr4_set_bits_and_update_boot(unsigned long mask)
{
	mmu_cr4_features |= mask;
	if (trampoline_cr4_features)
		*trampoline_cr4_features = (u32)mmu_cr4_features;
	cr4_set_bits(mask);
}

static void __init probe_page_size_mask(void)
{
	if (boot_cpu_has(X86_FEATURE_PSE))
		page_size_mask |= 1U << PG_LEVEL_2M;
	else
		direct_gbpages = 0;

	if (boot_cpu_has(X86_FEATURE_PSE))
		cr4_set_bits_and_update_boot(X86_CR4_PSE);

	/* Global pages only where the processor has them. */
	__supported_pte_mask &= ~_PAGE_GLOBAL;
	if (boot_cpu_has(X86_FEATURE_PGE)) {
		cr4_set_bits_and_update_boot(X86_CR4_PGE);
		__supported_pte_mask |= _PAGE_GLOBAL;
	}

	/* Under page-table isolation kernel entries must not be global: they
	 * would survive the switch to the user tables. */
	__default_kernel_pte_mask = __supported_pte_mask;
	if (boot_cpu_has(X86_FEATURE_PTI))
		__default_kernel_pte_mask &= ~_PAGE_GLOBAL;

	if (direct_gbpages && boot_cpu_has(X86_FEATURE_PDPE1GB)) {
		pr_info("Using GB pages for direct mapping\n");
		page_size_mask |= 1U << PG_LEVEL_1G;
	} else {
		direct_gbpages = 0;
	}
}

/* Models whose INVLPG misses global entries once PCIDs are on. */
static const u8 invlpg_miss_models[] = { 0x97, 0x9A, 0xBE, 0xB7, 0xBA, 0xBF };

static void __init setup_pcid(void)
{
	if (!boot_cpu_has(X86_FEATURE_PCID))
		return;

	if (boot_cpu_data.x86_vendor == X86_VENDOR_INTEL && boot_cpu_data.x86 == 6) {
		for (u8 model : invlpg_miss_models) {
			if (boot_cpu_data.x86_model == model) {
				pr_info("Incomplete global flushes, disabling PCID");
				setup_clear_cpu_cap(X86_FEATURE_PCID);
				return;
			}
		}
	}

	if (boot_cpu_has(X86_FEATURE_PGE)) {
		/* Only with global pages: the kernel's entries must survive
		 * address-space switches that keep the TLB. */
		cr4_set_bits(X86_CR4_PCIDE);
		if (boot_cpu_has(X86_FEATURE_INVPCID))
			setup_force_cpu_cap(X86_FEATURE_INVPCID_SINGLE);
	} else {
		setup_clear_cpu_cap(X86_FEATURE_PCID);
	}
}

extern "C" unsigned long init_memory_mapping(unsigned long start, unsigned long end)
{
	struct map_range mr[NR_RANGE_MR];
	unsigned long ret = 0;

	pr_debug("init_memory_mapping: [mem %#010lx-%#010lx]\n", start, end - 1);

	memset(mr, 0, sizeof(mr));
	int nr_range = split_mem_range(mr, 0, start, end);

	for (int i = 0; i < nr_range; i++)
		ret = kernel_physical_mapping_init(mr[i].start, mr[i].end, mr[i].page_size_mask);

	add_pfn_range_mapped(start >> PAGE_SHIFT, ret >> PAGE_SHIFT);

	return ret >> PAGE_SHIFT;
}

/* Maps the memory ranges inside [r_start, r_end); returns the bytes
 * mapped. */
static unsigned long __init init_range_memory_mapping(unsigned long r_start, unsigned long r_end)
{
	unsigned long start_pfn, end_pfn;
	unsigned long mapped_ram_size = 0;
	int i;

	for_each_mem_pfn_range(i, MAX_NUMNODES, &start_pfn, &end_pfn, nullptr) {
		u64 start = clamp_t(u64, PFN_PHYS(start_pfn), r_start, r_end);
		u64 end = clamp_t(u64, PFN_PHYS(end_pfn), r_start, r_end);

		if (start >= end)
			continue;

		/* The brk buffer's unused pages must not back tables of the
		 * range they lie in. */
		can_use_brk_pgt = max(start, (u64)pgt_buf_end << PAGE_SHIFT) >= min(end, (u64)pgt_buf_top << PAGE_SHIFT);
		init_memory_mapping(start, end);
		mapped_ram_size += end - start;
		can_use_brk_pgt = true;
	}

	return mapped_ram_size;
}

/* The step grows 256-fold once that much is mapped: the tables for the
 * next step (at most 1/512 of its size) then fit in what is mapped. */
static unsigned long __init get_new_step_size(unsigned long step_size)
{
	return step_size << (PMD_SHIFT - PAGE_SHIFT - 1);
}

/* From the top of memory down, so that the tables of each step come from
 * memory the earlier steps mapped (boot memory allocates top-down). */
static void __init memory_map_top_down(unsigned long map_start, unsigned long map_end)
{
	unsigned long real_end, start, last_start;
	unsigned long step_size = PMD_SIZE;
	unsigned long mapped_ram_size = 0;

	unsigned long addr = memblock_find_in_range(map_start, map_end, PMD_SIZE, PMD_SIZE);
	real_end = addr + PMD_SIZE;

	/* The exact values come with the first step. */
	max_pfn_mapped = 0;
	min_pfn_mapped = real_end >> PAGE_SHIFT;
	last_start = start = real_end;

	while (last_start > map_start) {
		if (last_start > step_size) {
			start = ALIGN_DOWN(last_start - 1, step_size);
			if (start < map_start)
				start = map_start;
		} else {
			start = map_start;
		}
		mapped_ram_size += init_range_memory_mapping(start, last_start);
		last_start = start;
		min_pfn_mapped = last_start >> PAGE_SHIFT;
		if (mapped_ram_size >= step_size)
			step_size = get_new_step_size(step_size);
	}

	if (real_end < map_end)
		init_range_memory_mapping(real_end, map_end);
}

/* From the bottom up, for when boot memory allocates bottom-up. */
static void __init memory_map_bottom_up(unsigned long map_start, unsigned long map_end)
{
	unsigned long next, start;
	unsigned long mapped_ram_size = 0;
	unsigned long step_size = PMD_SIZE;

	start = map_start;
	min_pfn_mapped = start >> PAGE_SHIFT;

	while (start < map_end) {
		if (step_size && map_end - start > step_size) {
			next = ALIGN(start + 1, step_size);
			if (next > map_end)
				next = map_end;
		} else {
			next = map_end;
		}

		mapped_ram_size += init_range_memory_mapping(start, next);
		start = next;

		if (mapped_ram_size >= step_size)
			step_size = get_new_step_size(step_size);
	}
}

extern "C" void __init init_mem_mapping(void)
{
	/* Page-table isolation is not built: kernel entries stay global. */
	probe_page_size_mask();
	setup_pcid();

	unsigned long end = max_pfn << PAGE_SHIFT;

	/* The first megabyte, whatever the map says is there. */
	init_memory_mapping(0, ISA_END_ADDRESS);

	init_trampoline();

	if (memblock_bottom_up()) {
		unsigned long kernel_end = __pa_symbol(_end);

		memory_map_bottom_up(kernel_end, end);
		memory_map_bottom_up(ISA_END_ADDRESS, kernel_end);
	} else {
		memory_map_top_down(ISA_END_ADDRESS, end);
	}

	if (max_pfn > max_low_pfn)
		max_low_pfn = max_pfn;

	write_cr3(__pa_symbol(init_top_pgt));
	__flush_tlb_all();

	x86_init.hyper.init_mem_mapping();
}

extern "C" void __init memblock_find_dma_reserve(void)
{
	u64 nr_pages = 0, nr_free_pages = 0;
	unsigned long start_pfn, end_pfn;
	phys_addr_t start_addr, end_addr;
	int i;
	u64 u;

	/* Frames below 16 MiB that the firmware said are memory ... */
	for_each_mem_pfn_range(i, MAX_NUMNODES, &start_pfn, &end_pfn, nullptr) {
		start_pfn = min(start_pfn, MAX_DMA_PFN);
		end_pfn = min(end_pfn, MAX_DMA_PFN);
		nr_pages += end_pfn - start_pfn;
	}

	/* ... less those still free: the rest the DMA zone cannot hand out. */
	for_each_free_mem_range(u, NUMA_NO_NODE, MEMBLOCK_NONE, &start_addr, &end_addr, nullptr) {
		start_pfn = min((unsigned long)PFN_UP(start_addr), MAX_DMA_PFN);
		end_pfn = min((unsigned long)PFN_DOWN(end_addr), MAX_DMA_PFN);
		if (start_pfn < end_pfn)
			nr_free_pages += end_pfn - start_pfn;
	}

	set_dma_reserve(nr_pages - nr_free_pages);
}

extern "C" void __init zone_sizes_init(void)
{
	unsigned long max_zone_pfns[MAX_NR_ZONES];

	memset(max_zone_pfns, 0, sizeof(max_zone_pfns));
	max_zone_pfns[ZONE_DMA] = min(MAX_DMA_PFN, max_low_pfn);
	max_zone_pfns[ZONE_DMA32] = min(MAX_DMA32_PFN, max_low_pfn);
	max_zone_pfns[ZONE_NORMAL] = max_low_pfn;

	free_area_init_nodes(max_zone_pfns);
}

/* Image pages given back to the page allocator: poisoned with the int3
 * opcode, so that a stray jump into them traps. */
#define POISON_FREE_INITMEM 0xcc

/* Returns [begin, end) of the kernel image to the page allocator.  The
 * range may have been read-only text: it becomes writable data first.
 * May sleep. */
extern "C" void free_init_pages(const char *what, unsigned long begin, unsigned long end)
{
	unsigned long begin_aligned = PAGE_ALIGN(begin);
	unsigned long end_aligned = end & PAGE_MASK;

	if (WARN_ON(begin_aligned != begin || end_aligned != end)) {
		begin = begin_aligned;
		end = end_aligned;
	}
	if (begin >= end)
		return;

	int numpages = (end - begin) >> PAGE_SHIFT;
	set_memory_nx(begin, numpages);
	set_memory_rw(begin, numpages);
	free_reserved_area((void *)begin, (void *)end, POISON_FREE_INITMEM, what);
}

/* Frees unused pages of the image; with page-table isolation their image
 * mapping goes away too (the direct-mapping alias stays), so freed pages
 * never show in the user-visible tables. */
extern "C" void free_kernel_image_pages(void *begin, void *end)
{
	unsigned long begin_ul = (unsigned long)begin;
	unsigned long end_ul = (unsigned long)end;

	free_init_pages("unused kernel image", begin_ul, end_ul);
	if (boot_cpu_has(X86_FEATURE_PTI) && begin_ul < end_ul)
		set_memory_np_noalias(begin_ul, (end_ul - begin_ul) >> PAGE_SHIFT);
}

/* Temporary: Start-up memory is released once the page allocator exists; kept until then. */
extern "C" void free_initmem(void)
{
}
