/* The per-CPU allocator's run-time side: area allocation over the chunks'
 * bitmaps and hints (pcpu_alloc), freeing (free_percpu), the chunks made
 * at run time with the balance work that populates pages ahead and
 * releases surplus free chunks, and the address queries.  The first
 * chunk, the unit layout and the hint maintenance they share are built at
 * start-up (mm/percpu.cc); the memory behind run-time chunks comes from
 * mm/percpu-vm.cc.
 *
 * Locks: pcpu_alloc_mutex serialises page population and chunk creation
 * and destruction; pcpu_lock (a sleeping lock in this configuration)
 * guards the slots, maps, hints and counters.  The mutex is taken first.
 * A chunk cannot go away while the mutex is held, so code holding it may
 * use a chunk between pcpu_lock sections. */
#define pr_fmt(fmt) "percpu: " fmt

#include "percpu-internal.h"

#include <asm/page.h>
#include <asm/sections.h>
#include <tarel/bitmap.h>
#include <tarel/bitops.h>
#include <tarel/bug.h>
#include <tarel/cpumask.h>
#include <tarel/errno.h>
#include <tarel/export.h>
#include <tarel/gfp.h>
#include <tarel/init.h>
#include <tarel/kernel.h>
#include <tarel/log2.h>
#include <tarel/mm_types.h>
#include <tarel/mutex.h>
#include <tarel/percpu.h>
#include <tarel/printk.h>
#include <tarel/spinlock.h>
#include <tarel/string.h>
#include <tarel/workqueue.h>
#include <trace/events/percpu.h>

DEFINE_TRACE(percpu_alloc_percpu);
DEFINE_TRACE(percpu_free_percpu);
DEFINE_TRACE(percpu_alloc_percpu_fail);
DEFINE_TRACE(percpu_create_chunk);
DEFINE_TRACE(percpu_destroy_chunk);

/* Keep this many populated free pages ready for atomic requests. */
#define PCPU_EMPTY_POP_PAGES_LOW 2
#define PCPU_EMPTY_POP_PAGES_HIGH 4

extern "C" {

DEFINE_SPINLOCK(pcpu_lock);
static DEFINE_MUTEX(pcpu_alloc_mutex);

bool pcpu_async_enabled __read_mostly;
static bool pcpu_atomic_alloc_failed;

DECLARE_WORK(pcpu_balance_work, pcpu_balance_workfn);

static void pcpu_schedule_balance_work(void)
{
	if (pcpu_async_enabled)
		schedule_work(&pcpu_balance_work);
}

/* --- Addresses --- */

/* The per-CPU section is linked at __per_cpu_start (0): a per-CPU pointer
 * is an address in the first unit shifted to that origin. */
static void *pcpu_addr_to_ptr(unsigned long addr)
{
	return (void *)(addr - (unsigned long)pcpu_base_addr + (unsigned long)__per_cpu_start);
}

static unsigned long pcpu_ptr_to_addr(const void *ptr)
{
	return (unsigned long)ptr + (unsigned long)pcpu_base_addr - (unsigned long)__per_cpu_start;
}

static unsigned long pcpu_unit_addr(const struct pcpu_chunk *chunk, unsigned int cpu)
{
	return (unsigned long)chunk->base_addr + pcpu_unit_offsets[cpu];
}

static bool pcpu_addr_in_chunk(const struct pcpu_chunk *chunk, unsigned long addr)
{
	unsigned long start, end;

	if (!chunk)
		return false;
	start = (unsigned long)chunk->base_addr + chunk->start_offset;
	end = (unsigned long)chunk->base_addr + chunk->nr_pages * PAGE_SIZE - chunk->end_offset;
	return addr >= start && addr < end;
}

/* --- Block helpers --- */

static unsigned long *pcpu_block_alloc_map(struct pcpu_chunk *chunk, int index)
{
	return chunk->alloc_map + index * PCPU_BITMAP_BLOCK_BITS / BITS_PER_LONG;
}

static int pcpu_block_index(int off)
{
	return off / PCPU_BITMAP_BLOCK_BITS;
}

static int pcpu_block_offset(int off)
{
	return off & (PCPU_BITMAP_BLOCK_BITS - 1);
}

static int pcpu_block_off_to_off(int index, int off)
{
	return index * PCPU_BITMAP_BLOCK_BITS + off;
}

/* The next region from *bit_off that may hold alloc_bits bits at align, as
 * the block hints see it: a block's longest run, or a run that starts in a
 * block's free tail and continues into the following blocks.  *bit_off is
 * the map's end when none is left. */
static void pcpu_next_fit_region(struct pcpu_chunk *chunk, int alloc_bits, int align,
				 int *bit_off, int *bits)
{
	int i = pcpu_block_index(*bit_off);
	int block_off = pcpu_block_offset(*bit_off);
	struct pcpu_block_md *block;

	*bits = 0;
	for (block = chunk->md_blocks + i; i < chunk->nr_pages; block++, i++) {
		/* A run carried over from the previous block. */
		if (*bits) {
			*bits += block->left_free;
			if (*bits >= alloc_bits)
				return;
			if (block->left_free == PCPU_BITMAP_BLOCK_BITS)
				continue;
		}

		/* The block's own longest run, aligned. */
		*bits = ALIGN(block->contig_hint_start, align) - block->contig_hint_start;
		if (block->contig_hint && block->contig_hint_start >= block_off &&
		    block->contig_hint >= *bits + alloc_bits) {
			*bits += alloc_bits + block->contig_hint_start - block->first_free;
			*bit_off = pcpu_block_off_to_off(i, block->first_free);
			return;
		}
		block_off = 0;

		/* Its free tail, carried into the next block. */
		*bit_off = ALIGN(PCPU_BITMAP_BLOCK_BITS - block->right_free, align);
		*bits = PCPU_BITMAP_BLOCK_BITS - *bit_off;
		*bit_off = pcpu_block_off_to_off(i, *bit_off);
		if (*bits >= alloc_bits)
			return;
	}

	*bit_off = pcpu_chunk_map_bits(chunk);
}

/* Whether the pages of [bit_off, bit_off + bits) all have memory; if not,
 * *next_off is the first bit after the unpopulated run. */
static bool pcpu_is_populated(struct pcpu_chunk *chunk, int bit_off, int bits, int *next_off)
{
	int page_start = (int)(((unsigned long)bit_off * PCPU_MIN_ALLOC_SIZE) >> PAGE_SHIFT);
	int page_end = (int)DIV_ROUND_UP((unsigned long)(bit_off + bits) * PCPU_MIN_ALLOC_SIZE, PAGE_SIZE);
	int rs = page_start, re;

	rs = (int)find_next_zero_bit(chunk->populated, page_end, rs);
	if (rs >= page_end)
		return true;
	re = (int)find_next_bit(chunk->populated, page_end, rs + 1);
	*next_off = re * PAGE_SIZE / PCPU_MIN_ALLOC_SIZE;
	return false;
}

int pcpu_find_block_fit(struct pcpu_chunk *chunk, int alloc_bits, size_t align, bool pop_only)
{
	int bit_off, bits, next_off;

	/* Quick refusal from the chunk's longest run. */
	bit_off = ALIGN(chunk->contig_bits_start, (int)align) - chunk->contig_bits_start;
	if (bit_off + alloc_bits > chunk->contig_bits)
		return -1;

	bit_off = chunk->first_bit;
	bits = 0;
	for (pcpu_next_fit_region(chunk, alloc_bits, (int)align, &bit_off, &bits);
	     bit_off < pcpu_chunk_map_bits(chunk);
	     bit_off += bits, pcpu_next_fit_region(chunk, alloc_bits, (int)align, &bit_off, &bits)) {
		if (!pop_only || pcpu_is_populated(chunk, bit_off, bits, &next_off))
			break;
		bit_off = next_off;
		bits = 0;
	}

	if (bit_off >= pcpu_chunk_map_bits(chunk))
		return -1;
	return bit_off;
}

/* Allocates alloc_bits bits at align in the chunk, searching at most one
 * block past start; the byte offset or -1.  Under pcpu_lock. */
int pcpu_alloc_area(struct pcpu_chunk *chunk, int alloc_bits, size_t align, int start)
{
	int oslot = pcpu_chunk_slot(chunk);
	int map_bits = pcpu_chunk_map_bits(chunk);
	int end, bit_off;

	end = min(start + alloc_bits + PCPU_BITMAP_BLOCK_BITS, map_bits);
	bit_off = (int)bitmap_find_next_zero_area(chunk->alloc_map, end, start, alloc_bits,
						  align - 1);
	if (bit_off >= end)
		return -1;

	bitmap_set(chunk->alloc_map, bit_off, alloc_bits);
	/* The bound map marks the start and the bit after the end. */
	set_bit(bit_off, chunk->bound_map);
	bitmap_clear(chunk->bound_map, bit_off + 1, alloc_bits - 1);
	set_bit(bit_off + alloc_bits, chunk->bound_map);

	chunk->free_bytes -= alloc_bits * PCPU_MIN_ALLOC_SIZE;
	if (bit_off == chunk->first_bit)
		chunk->first_bit = (int)find_next_zero_bit(chunk->alloc_map, map_bits, bit_off);

	pcpu_block_update_hint_alloc(chunk, bit_off, alloc_bits);
	pcpu_chunk_relocate(chunk, oslot);
	return bit_off * PCPU_MIN_ALLOC_SIZE;
}

/* Updates the hints after [bit_off, bit_off + bits) was freed: the freed
 * run joins the free space around it. */
static void pcpu_block_update_hint_free(struct pcpu_chunk *chunk, int bit_off, int bits)
{
	int s_index = pcpu_block_index(bit_off);
	int e_index = pcpu_block_index(bit_off + bits - 1);
	int s_off = pcpu_block_offset(bit_off);
	int e_off = pcpu_block_offset(bit_off + bits - 1) + 1;
	struct pcpu_block_md *s_block = chunk->md_blocks + s_index;
	struct pcpu_block_md *e_block = chunk->md_blocks + e_index;
	int start, end;

	/* Where the merged run starts... */
	start = s_off;
	if (s_off == s_block->contig_hint + s_block->contig_hint_start) {
		start = s_block->contig_hint_start;
	} else {
		int l_bit = (int)find_last_bit(pcpu_block_alloc_map(chunk, s_index), start);

		start = (l_bit == start) ? 0 : l_bit + 1;
	}

	/* ...and where it ends. */
	end = e_off;
	if (e_off == e_block->contig_hint_start)
		end = e_block->contig_hint_start + e_block->contig_hint;
	else
		end = (int)find_next_bit(pcpu_block_alloc_map(chunk, e_index),
					 PCPU_BITMAP_BLOCK_BITS, end);

	pcpu_block_update(s_block, start, s_index == e_index ? end : PCPU_BITMAP_BLOCK_BITS);
	if (s_index != e_index) {
		pcpu_block_update(e_block, 0, end);
		for (struct pcpu_block_md *block = s_block + 1; block < e_block; block++) {
			block->first_free = 0;
			block->contig_hint_start = 0;
			block->contig_hint = PCPU_BITMAP_BLOCK_BITS;
			block->left_free = PCPU_BITMAP_BLOCK_BITS;
			block->right_free = PCPU_BITMAP_BLOCK_BITS;
		}
	}

	/* A whole page or block came free, or the run spans blocks: recount.
	 * Otherwise the run [start, end) inside one block is the only new
	 * candidate for the chunk's longest run. */
	if (s_index != e_index ||
	    rounddown(end, PCPU_BITMAP_BLOCK_BITS) > roundup(start, PCPU_BITMAP_BLOCK_BITS))
		pcpu_chunk_refresh_hint(chunk);
	else
		pcpu_chunk_update(chunk, pcpu_block_off_to_off(s_index, start), end - start);
}

/* Frees the area at byte offset off of the chunk.  Under pcpu_lock. */
void pcpu_free_area(struct pcpu_chunk *chunk, int off)
{
	int oslot = pcpu_chunk_slot(chunk);
	int bit_off = off / PCPU_MIN_ALLOC_SIZE, bits, end;

	end = (int)find_next_bit(chunk->bound_map, pcpu_chunk_map_bits(chunk), bit_off + 1);
	bits = end - bit_off;
	bitmap_clear(chunk->alloc_map, bit_off, bits);

	chunk->free_bytes += bits * PCPU_MIN_ALLOC_SIZE;
	chunk->first_bit = min(chunk->first_bit, bit_off);

	pcpu_block_update_hint_free(chunk, bit_off, bits);
	pcpu_chunk_relocate(chunk, oslot);
}

/* --- Chunks made at run time --- */

/* A chunk record with its maps: every page free and none populated.  The
 * caller gives it memory (pcpu_create_chunk). */
struct pcpu_chunk *pcpu_alloc_chunk(gfp_t gfp)
{
	struct pcpu_chunk *chunk;
	int region_bits;

	chunk = (struct pcpu_chunk *)pcpu_mem_zalloc(pcpu_chunk_struct_size, gfp);
	if (!chunk)
		return NULL;

	INIT_LIST_HEAD(&chunk->list);
	chunk->nr_pages = pcpu_unit_pages;
	region_bits = pcpu_chunk_map_bits(chunk);

	chunk->alloc_map = (unsigned long *)pcpu_mem_zalloc(
		BITS_TO_LONGS(region_bits) * sizeof(chunk->alloc_map[0]), gfp);
	if (!chunk->alloc_map)
		goto alloc_map_fail;
	chunk->bound_map = (unsigned long *)pcpu_mem_zalloc(
		BITS_TO_LONGS(region_bits + 1) * sizeof(chunk->bound_map[0]), gfp);
	if (!chunk->bound_map)
		goto bound_map_fail;
	chunk->md_blocks = (struct pcpu_block_md *)pcpu_mem_zalloc(
		chunk->nr_pages * sizeof(chunk->md_blocks[0]), gfp);
	if (!chunk->md_blocks)
		goto md_blocks_fail;

	pcpu_init_md_blocks(chunk);
	chunk->contig_bits = region_bits;
	chunk->free_bytes = chunk->nr_pages * PAGE_SIZE;
	return chunk;

md_blocks_fail:
	pcpu_mem_free(chunk->bound_map);
bound_map_fail:
	pcpu_mem_free(chunk->alloc_map);
alloc_map_fail:
	pcpu_mem_free(chunk);
	return NULL;
}

void pcpu_free_chunk(struct pcpu_chunk *chunk)
{
	if (!chunk)
		return;
	pcpu_mem_free(chunk->md_blocks);
	pcpu_mem_free(chunk->bound_map);
	pcpu_mem_free(chunk->alloc_map);
	pcpu_mem_free(chunk);
}

/* Pages [page_start, page_end) got memory in every unit.  Pages populated
 * for an allocation are not empty; pages populated ahead are.  Under
 * pcpu_lock. */
void pcpu_chunk_populated(struct pcpu_chunk *chunk, int page_start, int page_end, bool for_alloc)
{
	int nr = page_end - page_start;

	bitmap_set(chunk->populated, page_start, nr);
	chunk->nr_populated += nr;
	pcpu_nr_populated += nr;
	if (!for_alloc) {
		chunk->nr_empty_pop_pages += nr;
		pcpu_nr_empty_pop_pages += nr;
	}
}

/* Pages [page_start, page_end), all free, lost their memory.  Under
 * pcpu_lock. */
void pcpu_chunk_depopulated(struct pcpu_chunk *chunk, int page_start, int page_end)
{
	int nr = page_end - page_start;

	bitmap_clear(chunk->populated, page_start, nr);
	chunk->nr_populated -= nr;
	chunk->nr_empty_pop_pages -= nr;
	pcpu_nr_empty_pop_pages -= nr;
	pcpu_nr_populated -= nr;
}

/* The next populated run [*rs, *re) at or after *rs, below end. */
static void pcpu_next_pop(const unsigned long *bitmap, int *rs, int *re, int end)
{
	*rs = (int)find_next_bit(bitmap, end, *rs);
	*re = (int)find_next_zero_bit(bitmap, end, *rs + 1);
}

/* Background upkeep: gives back every entirely free chunk but the first
 * one on the last slot, then populates pages until PCPU_EMPTY_POP_PAGES_HIGH
 * populated pages are free (all of them again after an atomic request
 * failed), creating a chunk when none has unpopulated pages left. */
void pcpu_balance_workfn(struct work_struct *work)
{
	/* Page population for pages the allocator keeps ahead: may fail
	 * quietly, the next round tries again. */
	const gfp_t gfp = GFP_KERNEL | __GFP_NORETRY | __GFP_NOWARN;
	LIST_HEAD(to_free);
	struct list_head *free_head = &pcpu_slot[pcpu_nr_slots - 1];
	struct pcpu_chunk *chunk, *next;
	unsigned long flags;
	int slot, nr_to_pop;

	mutex_lock(&pcpu_alloc_mutex);
	spin_lock_irqsave(&pcpu_lock, flags);

	list_for_each_entry_safe(chunk, next, free_head, list) {
		WARN_ON(chunk->immutable);

		/* Keep the one at the head: a free chunk is kept ready. */
		if (chunk == list_first_entry(free_head, struct pcpu_chunk, list))
			continue;
		list_move(&chunk->list, &to_free);
	}

	spin_unlock_irqrestore(&pcpu_lock, flags);

	list_for_each_entry_safe(chunk, next, &to_free, list) {
		int rs = 0, re;

		for (pcpu_next_pop(chunk->populated, &rs, &re, chunk->nr_pages); rs < re;
		     rs = re + 1, pcpu_next_pop(chunk->populated, &rs, &re, chunk->nr_pages)) {
			pcpu_depopulate_chunk(chunk, rs, re);
			spin_lock_irqsave(&pcpu_lock, flags);
			pcpu_chunk_depopulated(chunk, rs, re);
			spin_unlock_irqrestore(&pcpu_lock, flags);
		}
		list_del(&chunk->list);
		trace_percpu_destroy_chunk(chunk->base_addr);
		pcpu_destroy_chunk(chunk);
	}

retry_pop:
	if (pcpu_atomic_alloc_failed) {
		nr_to_pop = PCPU_EMPTY_POP_PAGES_HIGH;
		/* Best effort: the flag is not rechecked under the lock. */
		pcpu_atomic_alloc_failed = false;
	} else {
		nr_to_pop = clamp(PCPU_EMPTY_POP_PAGES_HIGH - pcpu_nr_empty_pop_pages, 0,
				  PCPU_EMPTY_POP_PAGES_HIGH);
	}

	for (slot = pcpu_size_to_slot(PAGE_SIZE); slot < pcpu_nr_slots; slot++) {
		int nr_unpop = 0, rs, re;

		if (!nr_to_pop)
			break;

		spin_lock_irqsave(&pcpu_lock, flags);
		list_for_each_entry(chunk, &pcpu_slot[slot], list) {
			nr_unpop = chunk->nr_pages - chunk->nr_populated;
			if (nr_unpop)
				break;
		}
		spin_unlock_irqrestore(&pcpu_lock, flags);

		if (!nr_unpop)
			continue;

		/* The chunk stays: the mutex keeps it alive. */
		rs = 0;
		for (pcpu_next_unpop(chunk->populated, &rs, &re, chunk->nr_pages); rs < re;
		     rs = re + 1, pcpu_next_unpop(chunk->populated, &rs, &re, chunk->nr_pages)) {
			int nr = min(re - rs, nr_to_pop);

			if (!pcpu_populate_chunk(chunk, rs, rs + nr, gfp)) {
				nr_to_pop -= nr;
				spin_lock_irqsave(&pcpu_lock, flags);
				pcpu_chunk_populated(chunk, rs, rs + nr, false);
				spin_unlock_irqrestore(&pcpu_lock, flags);
			} else {
				nr_to_pop = 0;
			}

			if (!nr_to_pop)
				break;
		}
	}

	if (nr_to_pop) {
		/* Every chunk is populated: a new one gives room to populate. */
		chunk = pcpu_create_chunk(gfp);
		if (chunk) {
			spin_lock_irqsave(&pcpu_lock, flags);
			pcpu_chunk_relocate(chunk, -1);
			spin_unlock_irqrestore(&pcpu_lock, flags);
			goto retry_pop;
		}
	}

	mutex_unlock(&pcpu_alloc_mutex);
}

/* --- Allocation --- */

static int warn_limit = 10;

static void __percpu_alloc_failed(size_t size, size_t align, bool is_atomic, bool do_warn,
				  const char *err)
{
	if (!is_atomic && do_warn && warn_limit) {
		pr_warn("allocation failed, size=%zu align=%zu atomic=%d, %s\n", size, align,
			is_atomic, err);
		dump_stack();
		if (!--warn_limit)
			pr_info("limit reached, disable warning\n");
	}
}

void *pcpu_alloc(size_t size, size_t align, bool reserved, gfp_t gfp)
{
	gfp_t pcpu_gfp;
	bool is_atomic, do_warn;
	const char *err;
	struct pcpu_chunk *chunk;
	int slot, off, cpu, bits, bit_align;
	void *ptr;
	unsigned long flags;

	/* Without the whole sleeping set the request may not sleep. */
	is_atomic = (gfp & GFP_KERNEL) != GFP_KERNEL;
	do_warn = !(gfp & __GFP_NOWARN);
	pcpu_gfp = gfp & (GFP_KERNEL | __GFP_NORETRY | __GFP_NOWARN);

	if (unlikely(align < PCPU_MIN_ALLOC_SIZE))
		align = PCPU_MIN_ALLOC_SIZE;
	size = ALIGN(size, PCPU_MIN_ALLOC_SIZE);
	bits = (int)(size >> PCPU_MIN_ALLOC_SHIFT);
	bit_align = (int)(align >> PCPU_MIN_ALLOC_SHIFT);

	if (unlikely(!size || size > PCPU_MIN_UNIT_SIZE || align > PAGE_SIZE ||
		     (align & (align - 1)))) {
		WARN(do_warn, "illegal size (%zu) or align (%zu) for percpu allocation\n", size,
		     align);
		return NULL;
	}

	if (!is_atomic) {
		/* A request that must not fail waits whatever happens; any
		 * other gives up when its task is being killed. */
		if (gfp & __GFP_NOFAIL)
			mutex_lock(&pcpu_alloc_mutex);
		else if (mutex_lock_killable(&pcpu_alloc_mutex))
			return NULL;
	}

	spin_lock_irqsave(&pcpu_lock, flags);

	if (reserved && pcpu_reserved_chunk) {
		chunk = pcpu_reserved_chunk;
		off = pcpu_find_block_fit(chunk, bits, bit_align, is_atomic);
		if (off < 0) {
			err = "alloc from reserved chunk failed";
			goto fail_unlock;
		}
		off = pcpu_alloc_area(chunk, bits, bit_align, off);
		if (off >= 0)
			goto area_found;
		err = "alloc from reserved chunk failed";
		goto fail_unlock;
	}

restart:
	for (slot = pcpu_size_to_slot((int)size); slot < pcpu_nr_slots; slot++) {
		list_for_each_entry(chunk, &pcpu_slot[slot], list) {
			off = pcpu_find_block_fit(chunk, bits, bit_align, is_atomic);
			if (off < 0)
				continue;
			off = pcpu_alloc_area(chunk, bits, bit_align, off);
			if (off >= 0)
				goto area_found;
		}
	}

	spin_unlock_irqrestore(&pcpu_lock, flags);

	/* Atomic requests use populated free space only. */
	if (is_atomic) {
		err = "atomic alloc failed, no space left";
		goto fail;
	}

	if (list_empty(&pcpu_slot[pcpu_nr_slots - 1])) {
		chunk = pcpu_create_chunk(pcpu_gfp);
		if (!chunk) {
			err = "failed to allocate new chunk";
			goto fail;
		}
		spin_lock_irqsave(&pcpu_lock, flags);
		pcpu_chunk_relocate(chunk, -1);
	} else {
		spin_lock_irqsave(&pcpu_lock, flags);
	}
	goto restart;

area_found:
	spin_unlock_irqrestore(&pcpu_lock, flags);

	/* Give the pages of the area memory in every unit. */
	if (!is_atomic) {
		int page_start = (int)(off >> PAGE_SHIFT);
		int page_end = (int)DIV_ROUND_UP((unsigned long)off + size, PAGE_SIZE);
		int rs = page_start, re;

		while (rs < page_end) {
			int ret;

			rs = (int)find_next_zero_bit(chunk->populated, page_end, rs);
			if (rs >= page_end)
				break;
			re = (int)find_next_bit(chunk->populated, page_end, rs + 1);
			WARN_ON(chunk->immutable);

			ret = pcpu_populate_chunk(chunk, rs, re, pcpu_gfp);

			spin_lock_irqsave(&pcpu_lock, flags);
			if (ret) {
				pcpu_free_area(chunk, off);
				err = "failed to populate";
				goto fail_unlock;
			}
			pcpu_chunk_populated(chunk, rs, re, true);
			spin_unlock_irqrestore(&pcpu_lock, flags);
			rs = re;
		}
		mutex_unlock(&pcpu_alloc_mutex);
	}

	if (pcpu_nr_empty_pop_pages < PCPU_EMPTY_POP_PAGES_LOW)
		pcpu_schedule_balance_work();

	for_each_possible_cpu(cpu)
		memset((void *)(pcpu_unit_addr(chunk, cpu) + off), 0, size);

	ptr = pcpu_addr_to_ptr((unsigned long)chunk->base_addr + off);
	trace_percpu_alloc_percpu(reserved, is_atomic, size, align, chunk->base_addr, off, ptr);
	return ptr;

fail_unlock:
	spin_unlock_irqrestore(&pcpu_lock, flags);
fail:
	trace_percpu_alloc_percpu_fail(reserved, is_atomic, size, align);
	__percpu_alloc_failed(size, align, is_atomic, do_warn, err);
	if (is_atomic) {
		/* Have the balance work populate ahead for the next one. */
		pcpu_atomic_alloc_failed = true;
		pcpu_schedule_balance_work();
	} else {
		mutex_unlock(&pcpu_alloc_mutex);
	}
	return NULL;
}

void *__alloc_percpu_gfp(size_t size, size_t align, gfp_t gfp)
{
	return pcpu_alloc(size, align, false, gfp);
}
EXPORT_SYMBOL_GPL(__alloc_percpu_gfp);

void *__alloc_percpu(size_t size, size_t align)
{
	return pcpu_alloc(size, align, false, GFP_KERNEL);
}
EXPORT_SYMBOL_GPL(__alloc_percpu);

void *__alloc_reserved_percpu(size_t size, size_t align)
{
	return pcpu_alloc(size, align, true, GFP_KERNEL);
}

/* The chunk holding the unit address addr (a per-CPU pointer shifted to
 * the first unit): the first chunks by their ranges, any other through
 * the chunk recorded in its page. */
struct pcpu_chunk *pcpu_chunk_addr_search(void *addr)
{
	unsigned long va = (unsigned long)addr;
	struct page *page;

	if (pcpu_addr_in_chunk(pcpu_first_chunk, va))
		return pcpu_first_chunk;
	if (pcpu_addr_in_chunk(pcpu_reserved_chunk, va))
		return pcpu_reserved_chunk;

	/* The address is in the unit at offset 0, which may be unused and
	 * so unmapped; this processor's unit always exists. */
	va += pcpu_unit_offsets[raw_smp_processor_id()];
	page = pcpu_addr_to_page((void *)va);
	return page ? (struct pcpu_chunk *)page->index : NULL;
}

void free_percpu(void *ptr)
{
	struct pcpu_chunk *chunk, *pos;
	unsigned long flags, addr;
	bool need_balance = false;

	if (!ptr)
		return;

	addr = pcpu_ptr_to_addr(ptr);

	spin_lock_irqsave(&pcpu_lock, flags);

	chunk = pcpu_chunk_addr_search((void *)addr);
	if (!chunk) {
		spin_unlock_irqrestore(&pcpu_lock, flags);
		WARN(1, "percpu: freeing unknown pointer %px\n", ptr);
		return;
	}

	int off = (int)(addr - (unsigned long)chunk->base_addr);
	pcpu_free_area(chunk, off);
	trace_percpu_free_percpu(chunk->base_addr, off, ptr);

	/* An entirely free chunk beside another one is surplus. */
	if (chunk->free_bytes == pcpu_unit_size && chunk != pcpu_reserved_chunk) {
		list_for_each_entry(pos, &pcpu_slot[pcpu_nr_slots - 1], list) {
			if (pos != chunk) {
				need_balance = true;
				break;
			}
		}
	}

	spin_unlock_irqrestore(&pcpu_lock, flags);

	if (need_balance)
		pcpu_schedule_balance_work();
}
EXPORT_SYMBOL_GPL(free_percpu);

/* --- Queries --- */

bool __is_kernel_percpu_address(unsigned long addr, unsigned long *can_addr)
{
	const size_t static_size = __per_cpu_end - __per_cpu_start;
	char *base = __per_cpu_start;
	unsigned int cpu;

	for_each_possible_cpu(cpu) {
		char *start = (char *)per_cpu_ptr(base, cpu);
		char *va = (char *)addr;

		if (va >= start && va < start + static_size) {
			if (can_addr) {
				*can_addr = (unsigned long)(va - start);
				*can_addr += (unsigned long)per_cpu_ptr(base, 0);
			}
			return true;
		}
	}
	return false;
}

bool is_kernel_percpu_address(unsigned long addr)
{
	return __is_kernel_percpu_address(addr, NULL);
}

unsigned long pcpu_nr_pages(void)
{
	return pcpu_nr_populated * pcpu_nr_units;
}

static int __init percpu_enable_async(void)
{
	pcpu_async_enabled = true;
	return 0;
}
subsys_initcall(percpu_enable_async);

} /* extern "C" */
