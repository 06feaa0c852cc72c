/* The per-CPU allocator: the first chunk and its unit layout, built at
 * start-up from boot memory, with the block hints and chunk slots that
 * later allocations use.
 *
 * A chunk has one unit per possible CPU, all with the same layout; an
 * allocation at offset off exists once in every unit.  The first chunk is
 * made of the per-CPU areas themselves: each unit starts with a copy of the
 * image's static per-CPU data, followed by the reserved space (module
 * static data) and the dynamic space.  The reserved and dynamic spaces get
 * a chunk record each; the static part is never handed out.
 *
 * The page layout, which maps the units into a kernel virtual area, lives
 * with the run-time chunks in mm/percpu-vm.cc. */
#define pr_fmt(fmt) "percpu: " fmt

#include "percpu-internal.h"

#include <asm/page.h>
#include <asm/pgtable_64_types.h>
#include <asm/sections.h>
#include <tarel/bitmap.h>
#include <tarel/bitops.h>
#include <tarel/bug.h>
#include <tarel/cpumask.h>
#include <tarel/err.h>
#include <tarel/errno.h>
#include <tarel/init.h>
#include <tarel/kernel.h>
#include <tarel/log2.h>
#include <tarel/memblock.h>
#include <tarel/printk.h>
#include <tarel/string.h>
#include <trace/events/percpu.h>

/* Node distances as the NUMA code reports them. */
#define LOCAL_DISTANCE 10

extern "C" {
const char *const pcpu_fc_names[PCPU_FC_NR] = { "auto", "embed", "page" };
enum pcpu_fc pcpu_chosen_fc __initdata = PCPU_FC_AUTO;

/* The layout, published once by pcpu_setup_first_chunk and read-only
 * afterwards. */
int pcpu_unit_pages __read_mostly;
int pcpu_unit_size __read_mostly;
int pcpu_nr_units __read_mostly;
int pcpu_atom_size __read_mostly;
int pcpu_nr_slots __read_mostly;
int pcpu_chunk_struct_size __read_mostly;
unsigned int pcpu_low_unit_cpu __read_mostly;
unsigned int pcpu_high_unit_cpu __read_mostly;
void *pcpu_base_addr __read_mostly;
const int *pcpu_unit_map __read_mostly;
const unsigned long *pcpu_unit_offsets __read_mostly;
int pcpu_nr_groups __read_mostly;
const unsigned long *pcpu_group_offsets __read_mostly;
const size_t *pcpu_group_sizes __read_mostly;
struct pcpu_chunk *pcpu_first_chunk __read_mostly;
struct pcpu_chunk *pcpu_reserved_chunk __read_mostly;
struct list_head *pcpu_slot __read_mostly;

/* Populated pages with no allocation, over all chunks but the reserved
 * one, and populated pages over all chunks (per unit). */
int pcpu_nr_empty_pop_pages;
unsigned long pcpu_nr_populated;
}

static int __pcpu_size_to_slot(int size)
{
	return max(fls(size) - 3, 1);
}

extern "C" int pcpu_size_to_slot(int size)
{
	if (size == pcpu_unit_size)
		return pcpu_nr_slots - 1;
	return __pcpu_size_to_slot(size);
}

/* Slot 0 holds full chunks, the last slot entirely free ones. */
extern "C" int pcpu_chunk_slot(const struct pcpu_chunk *chunk)
{
	if (chunk->free_bytes < PCPU_MIN_ALLOC_SIZE || chunk->contig_bits == 0)
		return 0;
	return pcpu_size_to_slot(chunk->free_bytes);
}

/* Puts the chunk on the slot of its free space; a chunk that gained space
 * goes to the head, so it is tried first. */
extern "C" void pcpu_chunk_relocate(struct pcpu_chunk *chunk, int oslot)
{
	int nslot = pcpu_chunk_slot(chunk);

	if (chunk == pcpu_reserved_chunk || oslot == nslot)
		return;
	if (oslot < nslot)
		list_move(&chunk->list, &pcpu_slot[nslot]);
	else
		list_move_tail(&chunk->list, &pcpu_slot[nslot]);
}

static unsigned long *pcpu_index_alloc_map(struct pcpu_chunk *chunk, int index)
{
	return chunk->alloc_map + index * PCPU_BITMAP_BLOCK_BITS / BITS_PER_LONG;
}

static int pcpu_off_to_block_index(int off)
{
	return off / PCPU_BITMAP_BLOCK_BITS;
}

static int pcpu_off_to_block_off(int off)
{
	return off & (PCPU_BITMAP_BLOCK_BITS - 1);
}

/* The next free (zero) run [*rs, *re) of bitmap at or after *rs, below
 * end; *rs = end when there is none.  Also walks unpopulated pages. */
extern "C" void pcpu_next_unpop(const unsigned long *bitmap, int *rs, int *re, int end)
{
	*rs = (int)find_next_zero_bit(bitmap, end, *rs);
	*re = (int)find_next_bit(bitmap, end, *rs + 1);
}

/* Populated pages wholly inside the region of bits bits at bit_off. */
static int pcpu_cnt_pop_pages(const struct pcpu_chunk *chunk, int bit_off, int bits)
{
	int page_start = (int)(ALIGN((unsigned long)bit_off * PCPU_MIN_ALLOC_SIZE, PAGE_SIZE) >> PAGE_SHIFT);
	int page_end = (int)(((unsigned long)(bit_off + bits) * PCPU_MIN_ALLOC_SIZE) >> PAGE_SHIFT);

	if (page_start >= page_end)
		return 0;
	return bitmap_weight(chunk->populated, page_end) - bitmap_weight(chunk->populated, page_start);
}

/* Of two equally long runs the better aligned wins; a run at 0 wins over
 * any other. */
static bool pcpu_better_start(int start, int old_start)
{
	return old_start && (!start || __ffs((unsigned long)start) > __ffs((unsigned long)old_start));
}

extern "C" void pcpu_chunk_update(struct pcpu_chunk *chunk, int bit_off, int bits)
{
	if (bits > chunk->contig_bits) {
		chunk->contig_bits_start = bit_off;
		chunk->contig_bits = bits;
	} else if (bits == chunk->contig_bits && pcpu_better_start(bit_off, chunk->contig_bits_start)) {
		chunk->contig_bits_start = bit_off;
	}
}

extern "C" void pcpu_block_update(struct pcpu_block_md *block, int start, int end)
{
	int contig = end - start;

	block->first_free = min(block->first_free, start);
	if (start == 0)
		block->left_free = contig;
	if (end == PCPU_BITMAP_BLOCK_BITS)
		block->right_free = contig;

	if (contig > block->contig_hint) {
		block->contig_hint_start = start;
		block->contig_hint = contig;
	} else if (contig == block->contig_hint && pcpu_better_start(start, block->contig_hint_start)) {
		block->contig_hint_start = start;
	}
}

extern "C" void pcpu_block_refresh_hint(struct pcpu_chunk *chunk, int index)
{
	struct pcpu_block_md *block = chunk->md_blocks + index;
	unsigned long *alloc_map = pcpu_index_alloc_map(chunk, index);
	int rs = block->first_free, re;

	block->contig_hint = 0;
	block->left_free = 0;
	block->right_free = 0;

	for (pcpu_next_unpop(alloc_map, &rs, &re, PCPU_BITMAP_BLOCK_BITS); rs < re;
	     rs = re + 1, pcpu_next_unpop(alloc_map, &rs, &re, PCPU_BITMAP_BLOCK_BITS))
		pcpu_block_update(block, rs, re);
}

/* The next free region from *bit_off as the block hints see it: a block's
 * contig hint, or a run crossing block boundaries (one block's right_free
 * joined to the following blocks' left_free).  *bits = 0 and *bit_off at
 * the map's end when none is left. */
static void pcpu_next_md_free_region(struct pcpu_chunk *chunk, int *bit_off, int *bits)
{
	int i = pcpu_off_to_block_index(*bit_off);
	int block_off = pcpu_off_to_block_off(*bit_off);
	struct pcpu_block_md *block;

	*bits = 0;
	for (block = chunk->md_blocks + i; i < chunk->nr_pages; block++, i++) {
		if (*bits) {
			*bits += block->left_free;
			if (block->left_free == PCPU_BITMAP_BLOCK_BITS)
				continue;
			return;
		}

		*bits = block->contig_hint;
		if (*bits && block->contig_hint_start >= block_off &&
		    *bits + block->contig_hint_start < PCPU_BITMAP_BLOCK_BITS) {
			*bit_off = i * PCPU_BITMAP_BLOCK_BITS + block->contig_hint_start;
			return;
		}
		block_off = 0;

		*bits = block->right_free;
		*bit_off = (i + 1) * PCPU_BITMAP_BLOCK_BITS - block->right_free;
	}
}

extern "C" void pcpu_chunk_refresh_hint(struct pcpu_chunk *chunk)
{
	int bit_off = chunk->first_bit, bits = 0, nr_empty_pop_pages = 0;

	chunk->contig_bits = 0;
	for (pcpu_next_md_free_region(chunk, &bit_off, &bits); bit_off < pcpu_chunk_map_bits(chunk);
	     bit_off += bits + 1, pcpu_next_md_free_region(chunk, &bit_off, &bits)) {
		pcpu_chunk_update(chunk, bit_off, bits);
		nr_empty_pop_pages += pcpu_cnt_pop_pages(chunk, bit_off, bits);
	}

	if (chunk != pcpu_reserved_chunk)
		pcpu_nr_empty_pop_pages += nr_empty_pop_pages - chunk->nr_empty_pop_pages;
	chunk->nr_empty_pop_pages = nr_empty_pop_pages;
}

/* Updates the block hints after [bit_off, bit_off + bits) was allocated,
 * scanning only the blocks whose hints the allocation broke. */
extern "C" void pcpu_block_update_hint_alloc(struct pcpu_chunk *chunk, int bit_off, int bits)
{
	int s_index = pcpu_off_to_block_index(bit_off);
	int e_index = pcpu_off_to_block_index(bit_off + bits - 1);
	int s_off = pcpu_off_to_block_off(bit_off);
	int e_off = pcpu_off_to_block_off(bit_off + bits - 1) + 1;
	struct pcpu_block_md *s_block = chunk->md_blocks + s_index;
	struct pcpu_block_md *e_block = chunk->md_blocks + e_index;

	if (s_off == s_block->first_free)
		s_block->first_free = (int)find_next_zero_bit(pcpu_index_alloc_map(chunk, s_index),
							      PCPU_BITMAP_BLOCK_BITS, s_off + bits);

	if (s_off >= s_block->contig_hint_start && s_off < s_block->contig_hint_start + s_block->contig_hint) {
		pcpu_block_refresh_hint(chunk, s_index);
	} else {
		s_block->left_free = min(s_block->left_free, s_off);
		if (s_index == e_index)
			s_block->right_free = min(s_block->right_free, PCPU_BITMAP_BLOCK_BITS - e_off);
		else
			s_block->right_free = 0;
	}

	if (s_index != e_index) {
		e_block->first_free = (int)find_next_zero_bit(pcpu_index_alloc_map(chunk, e_index),
							      PCPU_BITMAP_BLOCK_BITS, e_off);
		if (e_off == PCPU_BITMAP_BLOCK_BITS) {
			/* Wholly used: cleared with the blocks in between. */
			e_block++;
		} else if (e_off > e_block->contig_hint_start) {
			pcpu_block_refresh_hint(chunk, e_index);
		} else {
			e_block->left_free = 0;
			e_block->right_free = min(e_block->right_free, PCPU_BITMAP_BLOCK_BITS - e_off);
		}

		for (struct pcpu_block_md *block = s_block + 1; block < e_block; block++) {
			block->contig_hint = 0;
			block->left_free = 0;
			block->right_free = 0;
		}
	}

	/* Only an allocation inside the chunk's longest run can shorten it. */
	if (bit_off >= chunk->contig_bits_start && bit_off < chunk->contig_bits_start + chunk->contig_bits)
		pcpu_chunk_refresh_hint(chunk);
}

extern "C" void pcpu_init_md_blocks(struct pcpu_chunk *chunk)
{
	for (int i = 0; i < chunk->nr_pages; i++) {
		struct pcpu_block_md *md_block = chunk->md_blocks + i;

		md_block->contig_hint = PCPU_BITMAP_BLOCK_BITS;
		md_block->contig_hint_start = 0;
		md_block->left_free = PCPU_BITMAP_BLOCK_BITS;
		md_block->right_free = PCPU_BITMAP_BLOCK_BITS;
		md_block->first_free = 0;
	}
}

static size_t pcpu_longs(int bits)
{
	return BITS_TO_LONGS(bits) * sizeof(unsigned long);
}

/* A chunk record for the region [tmp_addr, tmp_addr + map_size) of the
 * first chunk.  The record covers whole pages; the bytes of those pages
 * outside the region are hidden as allocations, so nothing is ever handed
 * out there and the first allocation lands exactly at tmp_addr. */
extern "C" struct pcpu_chunk *__init pcpu_alloc_first_chunk(unsigned long tmp_addr, int map_size)
{
	unsigned long aligned_addr = tmp_addr & PAGE_MASK;
	int start_offset = (int)(tmp_addr - aligned_addr);
	int region_size = (int)ALIGN((unsigned long)(start_offset + map_size), PAGE_SIZE);
	int nr_pages = region_size >> PAGE_SHIFT;

	auto *chunk = (struct pcpu_chunk *)memblock_virt_alloc(sizeof(struct pcpu_chunk) + pcpu_longs(nr_pages), 0);
	INIT_LIST_HEAD(&chunk->list);
	chunk->base_addr = (void *)aligned_addr;
	chunk->start_offset = start_offset;
	chunk->end_offset = region_size - chunk->start_offset - map_size;
	chunk->nr_pages = nr_pages;

	int region_bits = pcpu_chunk_map_bits(chunk);
	chunk->alloc_map = (unsigned long *)memblock_virt_alloc(pcpu_longs(region_bits), 0);
	chunk->bound_map = (unsigned long *)memblock_virt_alloc(pcpu_longs(region_bits + 1), 0);
	chunk->md_blocks = (struct pcpu_block_md *)memblock_virt_alloc(
		chunk->nr_pages * sizeof(chunk->md_blocks[0]), 0);
	pcpu_init_md_blocks(chunk);

	/* The first chunk is the per-CPU areas themselves: always backed. */
	chunk->immutable = true;
	bitmap_fill(chunk->populated, chunk->nr_pages);
	chunk->nr_populated = chunk->nr_pages;
	chunk->nr_empty_pop_pages = pcpu_cnt_pop_pages(chunk, start_offset / PCPU_MIN_ALLOC_SIZE,
						       map_size / PCPU_MIN_ALLOC_SIZE);
	chunk->contig_bits = map_size / PCPU_MIN_ALLOC_SIZE;
	chunk->free_bytes = map_size;

	if (chunk->start_offset) {
		int offset_bits = chunk->start_offset / PCPU_MIN_ALLOC_SIZE;

		bitmap_set(chunk->alloc_map, 0, offset_bits);
		__set_bit(0, chunk->bound_map);
		__set_bit(offset_bits, chunk->bound_map);
		chunk->first_bit = offset_bits;
		pcpu_block_update_hint_alloc(chunk, 0, offset_bits);
	}

	if (chunk->end_offset) {
		int offset_bits = chunk->end_offset / PCPU_MIN_ALLOC_SIZE;

		bitmap_set(chunk->alloc_map, region_bits - offset_bits, offset_bits);
		__set_bit((start_offset + map_size) / PCPU_MIN_ALLOC_SIZE, chunk->bound_map);
		__set_bit(region_bits, chunk->bound_map);
		pcpu_block_update_hint_alloc(chunk, region_bits - offset_bits, offset_bits);
	}

	return chunk;
}

extern "C" struct pcpu_alloc_info *__init pcpu_alloc_alloc_info(int nr_groups, int nr_units)
{
	struct pcpu_alloc_info *ai;
	size_t base_size = ALIGN(sizeof(*ai) + nr_groups * sizeof(ai->groups[0]),
				 __alignof__(ai->groups[0].cpu_map[0]));
	size_t ai_size = base_size + nr_units * sizeof(ai->groups[0].cpu_map[0]);
	size_t block = ALIGN(ai_size, PAGE_SIZE);

	void *ptr = memblock_virt_alloc_nopanic(block, PAGE_SIZE);
	if (!ptr)
		return nullptr;
	ai = (struct pcpu_alloc_info *)ptr;
	ai->groups[0].cpu_map = (unsigned int *)((char *)ptr + base_size);
	for (int unit = 0; unit < nr_units; unit++)
		ai->groups[0].cpu_map[unit] = NR_CPUS;
	ai->nr_groups = nr_groups;
	ai->__ai_size = block;
	return ai;
}

extern "C" void __init pcpu_free_alloc_info(struct pcpu_alloc_info *ai)
{
	memblock_free(__pa(ai), ai->__ai_size);
}

static int decimal_width(int v)
{
	int width = 1;

	while (v /= 10)
		width++;
	return width;
}

extern "C" void pcpu_dump_alloc_info(const char *lvl, const struct pcpu_alloc_info *ai)
{
	char empty_str[] = "--------";
	int group_width = decimal_width(ai->nr_groups);
	int cpu_width = decimal_width(num_possible_cpus());
	int alloc = 0, alloc_end = 0;

	empty_str[min_t(int, cpu_width, (int)sizeof(empty_str) - 1)] = '\0';
	int upa = (int)(ai->alloc_size / ai->unit_size);
	int width = upa * (cpu_width + 1) + group_width + 3;
	int apl = (int)rounddown_pow_of_two(max(60 / width, 1));

	printk("%spcpu-alloc: s%zu r%zu d%zu u%zu alloc=%zu*%zu", lvl, ai->static_size, ai->reserved_size,
	       ai->dyn_size, ai->unit_size, ai->alloc_size / ai->atom_size, ai->atom_size);

	for (int group = 0; group < ai->nr_groups; group++) {
		const struct pcpu_group_info *gi = &ai->groups[group];
		int unit = 0, unit_end = 0;

		BUG_ON(gi->nr_units % upa);
		for (alloc_end += gi->nr_units / upa; alloc < alloc_end; alloc++) {
			if (!(alloc % apl)) {
				pr_cont("\n");
				printk("%spcpu-alloc: ", lvl);
			}
			pr_cont("[%0*d] ", group_width, group);

			for (unit_end += upa; unit < unit_end; unit++) {
				if (gi->cpu_map[unit] != NR_CPUS)
					pr_cont("%0*d ", cpu_width, gi->cpu_map[unit]);
				else
					pr_cont("%s ", empty_str);
			}
		}
	}
	pr_cont("\n");
}

/* Stops the system on a layout that cannot work, after saying why. */
#define PCPU_SETUP_BUG_ON(cond)                                                  \
	do {                                                                     \
		if (unlikely(cond)) {                                            \
			pr_emerg("failed to initialize, %s\n", #cond);           \
			pr_emerg("cpu_possible_mask=%*pb\n", nr_cpu_ids,         \
				 cpumask_bits(cpu_possible_mask));                \
			pcpu_dump_alloc_info(KERN_EMERG, ai);                    \
			BUG();                                                   \
		}                                                                \
	} while (0)

extern "C" int __init pcpu_setup_first_chunk(const struct pcpu_alloc_info *ai, void *base_addr)
{
	size_t size_sum = ai->static_size + ai->reserved_size + ai->dyn_size;
	unsigned int cpu;
	int group, unit, i;

	PCPU_SETUP_BUG_ON(ai->nr_groups <= 0);
	PCPU_SETUP_BUG_ON(!ai->static_size);
	PCPU_SETUP_BUG_ON(offset_in_page(__per_cpu_start));
	PCPU_SETUP_BUG_ON(!base_addr);
	PCPU_SETUP_BUG_ON(offset_in_page(base_addr));
	PCPU_SETUP_BUG_ON(ai->unit_size < size_sum);
	PCPU_SETUP_BUG_ON(offset_in_page(ai->unit_size));
	PCPU_SETUP_BUG_ON(ai->unit_size < PCPU_MIN_UNIT_SIZE);
	PCPU_SETUP_BUG_ON(ai->dyn_size < PERCPU_DYNAMIC_EARLY_SIZE);
	PCPU_SETUP_BUG_ON(!IS_ALIGNED(ai->reserved_size, PCPU_MIN_ALLOC_SIZE));

	auto *group_offsets = (unsigned long *)memblock_virt_alloc(ai->nr_groups * sizeof(unsigned long), 0);
	auto *group_sizes = (size_t *)memblock_virt_alloc(ai->nr_groups * sizeof(size_t), 0);
	auto *unit_map = (int *)memblock_virt_alloc(nr_cpu_ids * sizeof(int), 0);
	auto *unit_off = (unsigned long *)memblock_virt_alloc(nr_cpu_ids * sizeof(unsigned long), 0);

	for (cpu = 0; cpu < nr_cpu_ids; cpu++)
		unit_map[cpu] = (int)UINT_MAX;
	pcpu_low_unit_cpu = NR_CPUS;
	pcpu_high_unit_cpu = NR_CPUS;

	for (group = 0, unit = 0; group < ai->nr_groups; group++, unit += i) {
		const struct pcpu_group_info *gi = &ai->groups[group];

		group_offsets[group] = gi->base_offset;
		group_sizes[group] = gi->nr_units * ai->unit_size;

		for (i = 0; i < gi->nr_units; i++) {
			cpu = gi->cpu_map[i];
			if (cpu == NR_CPUS)
				continue;

			PCPU_SETUP_BUG_ON(cpu >= nr_cpu_ids);
			PCPU_SETUP_BUG_ON(!cpu_possible(cpu));
			PCPU_SETUP_BUG_ON(unit_map[cpu] != (int)UINT_MAX);

			unit_map[cpu] = unit + i;
			unit_off[cpu] = gi->base_offset + i * ai->unit_size;

			if (pcpu_low_unit_cpu == NR_CPUS || unit_off[cpu] < unit_off[pcpu_low_unit_cpu])
				pcpu_low_unit_cpu = cpu;
			if (pcpu_high_unit_cpu == NR_CPUS || unit_off[cpu] > unit_off[pcpu_high_unit_cpu])
				pcpu_high_unit_cpu = cpu;
		}
	}
	pcpu_nr_units = unit;

	for_each_possible_cpu(cpu)
		PCPU_SETUP_BUG_ON(unit_map[cpu] == (int)UINT_MAX);

	pcpu_dump_alloc_info(KERN_DEBUG, ai);

	pcpu_nr_groups = ai->nr_groups;
	pcpu_group_offsets = group_offsets;
	pcpu_group_sizes = group_sizes;
	pcpu_unit_map = unit_map;
	pcpu_unit_offsets = unit_off;

	pcpu_unit_pages = (int)(ai->unit_size >> PAGE_SHIFT);
	pcpu_unit_size = pcpu_unit_pages << PAGE_SHIFT;
	pcpu_atom_size = (int)ai->atom_size;
	pcpu_chunk_struct_size = (int)(sizeof(struct pcpu_chunk) + BITS_TO_LONGS(pcpu_unit_pages) * sizeof(unsigned long));

	pcpu_nr_slots = __pcpu_size_to_slot(pcpu_unit_size) + 2;
	pcpu_slot = (struct list_head *)memblock_virt_alloc(pcpu_nr_slots * sizeof(pcpu_slot[0]), 0);
	for (i = 0; i < pcpu_nr_slots; i++)
		INIT_LIST_HEAD(&pcpu_slot[i]);

	/* The static data ends on a granule boundary; whatever the rounding
	 * takes comes off the dynamic space. */
	size_t static_size = ALIGN(ai->static_size, PCPU_MIN_ALLOC_SIZE);
	size_t dyn_size = ai->dyn_size - (static_size - ai->static_size);

	unsigned long tmp_addr = (unsigned long)base_addr + static_size;
	int map_size = (int)(ai->reserved_size ? ai->reserved_size : dyn_size);
	struct pcpu_chunk *chunk = pcpu_alloc_first_chunk(tmp_addr, map_size);

	if (ai->reserved_size) {
		pcpu_reserved_chunk = chunk;
		tmp_addr = (unsigned long)base_addr + static_size + ai->reserved_size;
		chunk = pcpu_alloc_first_chunk(tmp_addr, (int)dyn_size);
	}
	pcpu_first_chunk = chunk;
	pcpu_nr_empty_pop_pages = pcpu_first_chunk->nr_empty_pop_pages;
	pcpu_chunk_relocate(pcpu_first_chunk, -1);
	pcpu_nr_populated += size_sum >> PAGE_SHIFT;
	trace_percpu_create_chunk(base_addr);

	pcpu_base_addr = base_addr;
	return 0;
}

/* Scratch tables of the layout builder, one entry per CPU number. */
static int group_map[NR_CPUS];
static int group_cnt[NR_CPUS];

static bool pcpu_upa_fits(size_t alloc_size, int upa)
{
	return alloc_size % upa == 0 && offset_in_page(alloc_size / upa) == 0;
}

extern "C" struct pcpu_alloc_info *pcpu_build_alloc_info_sized(size_t static_size, size_t reserved_size,
								 size_t dyn_size, size_t atom_size,
								 pcpu_fc_cpu_distance_fn_t *cpu_distance_fn)
{
	int nr_groups = 1, nr_units = 0;
	int upa, max_upa, best_upa = 1;
	unsigned int cpu, tcpu;
	int group, unit;

	memset(group_map, 0, sizeof(group_map));
	memset(group_cnt, 0, sizeof(group_cnt));

	size_t size_sum = ALIGN(static_size + reserved_size + max_t(size_t, dyn_size, PERCPU_DYNAMIC_EARLY_SIZE),
				PAGE_SIZE);
	dyn_size = size_sum - static_size - reserved_size;

	/* As many units per allocation as fit one atom, keeping units whole
	 * pages that divide the allocation evenly. */
	size_t min_unit_size = max_t(size_t, size_sum, PCPU_MIN_UNIT_SIZE);
	size_t alloc_size = ALIGN(min_unit_size, atom_size);
	upa = (int)(alloc_size / min_unit_size);
	while (!pcpu_upa_fits(alloc_size, upa))
		upa--;
	max_upa = upa;

	/* CPUs farther apart than the local distance go to different
	 * groups. */
	for_each_possible_cpu(cpu) {
		group = 0;
	next_group:
		for_each_possible_cpu(tcpu) {
			if (cpu == tcpu)
				break;
			if (group_map[tcpu] == group && cpu_distance_fn &&
			    (cpu_distance_fn(cpu, tcpu) > LOCAL_DISTANCE ||
			     cpu_distance_fn(tcpu, cpu) > LOCAL_DISTANCE)) {
				group++;
				nr_groups = max(nr_groups, group + 1);
				goto next_group;
			}
		}
		group_map[cpu] = group;
		group_cnt[group]++;
	}

	/* Fewest allocations, without wasting more than a third of the
	 * possible CPUs' worth of units. */
	int last_allocs = INT_MAX;
	for (upa = max_upa; upa; upa--) {
		int allocs = 0, wasted = 0;

		if (!pcpu_upa_fits(alloc_size, upa))
			continue;
		for (group = 0; group < nr_groups; group++) {
			int this_allocs = DIV_ROUND_UP(group_cnt[group], upa);

			allocs += this_allocs;
			wasted += this_allocs * upa - group_cnt[group];
		}
		if (wasted > (int)(num_possible_cpus() / 3))
			continue;
		if (allocs > last_allocs)
			break;
		last_allocs = allocs;
		best_upa = upa;
	}
	upa = best_upa;

	for (group = 0; group < nr_groups; group++)
		nr_units += ALIGN(group_cnt[group], upa);

	struct pcpu_alloc_info *ai = pcpu_alloc_alloc_info(nr_groups, nr_units);
	if (!ai)
		return (struct pcpu_alloc_info *)ERR_PTR(-ENOMEM);
	unsigned int *cpu_map = ai->groups[0].cpu_map;
	for (group = 0; group < nr_groups; group++) {
		ai->groups[group].cpu_map = cpu_map;
		cpu_map += ALIGN(group_cnt[group], upa);
	}

	ai->static_size = static_size;
	ai->reserved_size = reserved_size;
	ai->dyn_size = dyn_size;
	ai->unit_size = alloc_size / upa;
	ai->atom_size = atom_size;
	ai->alloc_size = alloc_size;

	for (group = 0, unit = 0; group < nr_groups; group++) {
		struct pcpu_group_info *gi = &ai->groups[group];

		/* Back to back for now; the first-chunk builder replaces it
		 * with where the group's memory really is. */
		gi->base_offset = unit * ai->unit_size;

		for_each_possible_cpu(cpu)
			if (group_map[cpu] == group)
				gi->cpu_map[gi->nr_units++] = cpu;
		gi->nr_units = ALIGN(gi->nr_units, upa);
		unit += gi->nr_units;
	}
	BUG_ON(unit != nr_units);

	return ai;
}

extern "C" struct pcpu_alloc_info *__init pcpu_build_alloc_info(size_t reserved_size, size_t dyn_size,
								size_t atom_size,
								pcpu_fc_cpu_distance_fn_t *cpu_distance_fn)
{
	return pcpu_build_alloc_info_sized(__per_cpu_end - __per_cpu_start, reserved_size, dyn_size, atom_size,
					   cpu_distance_fn);
}

extern "C" int __init pcpu_embed_first_chunk(size_t reserved_size, size_t dyn_size, size_t atom_size,
					     pcpu_fc_cpu_distance_fn_t *cpu_distance_fn,
					     pcpu_fc_alloc_fn_t alloc_fn, pcpu_fc_free_fn_t free_fn)
{
	void *base = (void *)ULONG_MAX;
	void **areas = nullptr;
	size_t areas_size = 0;
	int group, i, highest_group, rc;

	struct pcpu_alloc_info *ai = pcpu_build_alloc_info(reserved_size, dyn_size, atom_size, cpu_distance_fn);
	if (IS_ERR(ai))
		return (int)PTR_ERR(ai);

	size_t size_sum = ai->static_size + ai->reserved_size + ai->dyn_size;
	areas_size = ALIGN(ai->nr_groups * sizeof(void *), PAGE_SIZE);
	areas = (void **)memblock_virt_alloc_nopanic(areas_size, 0);
	if (!areas) {
		rc = -ENOMEM;
		goto out_free;
	}

	/* One block per group, on behalf of its first CPU (near its node). */
	highest_group = 0;
	for (group = 0; group < ai->nr_groups; group++) {
		struct pcpu_group_info *gi = &ai->groups[group];
		unsigned int cpu = NR_CPUS;

		for (i = 0; i < gi->nr_units && cpu == NR_CPUS; i++)
			cpu = gi->cpu_map[i];
		BUG_ON(cpu == NR_CPUS);

		void *ptr = alloc_fn(cpu, gi->nr_units * ai->unit_size, atom_size);
		if (!ptr) {
			rc = -ENOMEM;
			goto out_free_areas;
		}
		areas[group] = ptr;
		base = min(ptr, base);
		if (ptr > areas[highest_group])
			highest_group = group;
	}

	{
		/* Later chunks keep the same spread between groups in vmalloc
		 * space, which must have room for it. */
		unsigned long max_distance = (unsigned long)areas[highest_group] - (unsigned long)base;
		max_distance += ai->unit_size * ai->groups[highest_group].nr_units;
		if (max_distance > VMALLOC_TOTAL / 4 * 3) {
			pr_warn("max_distance=0x%lx too large for vmalloc space 0x%lx\n", max_distance,
				VMALLOC_TOTAL);
			rc = -EINVAL;
			goto out_free_areas;
		}
	}

	/* Copy the static data into every used unit; give back unused units
	 * and the tail of each unit past the first chunk. */
	for (group = 0; group < ai->nr_groups; group++) {
		struct pcpu_group_info *gi = &ai->groups[group];
		char *ptr = (char *)areas[group];

		for (i = 0; i < gi->nr_units; i++, ptr += ai->unit_size) {
			if (gi->cpu_map[i] == NR_CPUS) {
				free_fn(ptr, ai->unit_size);
				continue;
			}
			memcpy(ptr, __per_cpu_load, ai->static_size);
			free_fn(ptr + size_sum, ai->unit_size - size_sum);
		}
	}

	for (group = 0; group < ai->nr_groups; group++)
		ai->groups[group].base_offset = (unsigned long)areas[group] - (unsigned long)base;

	pr_info("Embedded %zu pages/cpu s%zu r%zu d%zu u%zu\n", size_sum >> PAGE_SHIFT, ai->static_size,
		ai->reserved_size, ai->dyn_size, ai->unit_size);

	rc = pcpu_setup_first_chunk(ai, base);
	goto out_free;

out_free_areas:
	for (group = 0; group < ai->nr_groups; group++)
		if (areas[group])
			free_fn(areas[group], ai->groups[group].nr_units * ai->unit_size);
out_free:
	pcpu_free_alloc_info(ai);
	if (areas)
		memblock_free(__pa(areas), areas_size);
	return rc;
}

static int __init percpu_alloc_setup(char *str)
{
	if (!str)
		return -EINVAL;

	if (!strcmp(str, "embed"))
		pcpu_chosen_fc = PCPU_FC_EMBED;
	else if (!strcmp(str, "page"))
		pcpu_chosen_fc = PCPU_FC_PAGE;
	else
		pr_warn("unknown allocator %s specified\n", str);
	return 0;
}
early_param("percpu_alloc", percpu_alloc_setup);
