/* The per-CPU allocator's chunks and the layout globals that the first
 * chunk publishes. */
#ifndef _MM_PERCPU_INTERNAL_H
#define _MM_PERCPU_INTERNAL_H

#include <asm/page.h>
#include <tarel/gfp.h>
#include <tarel/list.h>
#include <tarel/percpu.h>
#include <tarel/types.h>

struct page;
struct work_struct;

/* Hints of one bitmap block (one page of every unit), in bits. */
struct pcpu_block_md {
	int contig_hint;       /* longest free run inside the block */
	int contig_hint_start; /* and where it starts */
	int left_free;	       /* free bits at the block's start */
	int right_free;	       /* free bits at the block's end */
	int first_free;	       /* lowest free bit */
};

struct pcpu_chunk {
	struct list_head list; /* in its slot */
	int free_bytes;	       /* free bytes in one unit */
	int contig_bits;       /* longest known free run (a lower bound) */
	int contig_bits_start;
	void *base_addr;	      /* unit u at base_addr + unit offset */
	unsigned long *alloc_map;     /* one bit per granule */
	unsigned long *bound_map;     /* starts of allocations, and their ends */
	struct pcpu_block_md *md_blocks;
	void *data;	      /* chunks made at run time: their vm_struct array */
	int first_bit; /* lowest free bit (a lower bound) */
	bool immutable;
	int start_offset; /* bytes hidden at the start and end of a unit */
	int end_offset;
	int nr_pages;
	int nr_populated;
	int nr_empty_pop_pages;
	unsigned long populated[]; /* populated pages */
};

extern "C" {
extern int pcpu_unit_pages;
extern int pcpu_unit_size;
extern int pcpu_nr_units;
extern int pcpu_atom_size;
extern int pcpu_nr_slots;
extern int pcpu_chunk_struct_size;
extern unsigned int pcpu_low_unit_cpu;
extern unsigned int pcpu_high_unit_cpu;
extern const int *pcpu_unit_map;
extern int pcpu_nr_groups;
extern const unsigned long *pcpu_group_offsets;
extern const size_t *pcpu_group_sizes;
extern struct pcpu_chunk *pcpu_first_chunk;
extern struct pcpu_chunk *pcpu_reserved_chunk;
extern struct list_head *pcpu_slot;
extern int pcpu_nr_empty_pop_pages;
extern unsigned long pcpu_nr_populated;

int pcpu_size_to_slot(int size);
int pcpu_chunk_slot(const struct pcpu_chunk *chunk);
void pcpu_chunk_relocate(struct pcpu_chunk *chunk, int oslot);
void pcpu_block_update(struct pcpu_block_md *block, int start, int end);
void pcpu_block_refresh_hint(struct pcpu_chunk *chunk, int index);
void pcpu_block_update_hint_alloc(struct pcpu_chunk *chunk, int bit_off, int bits);
void pcpu_chunk_update(struct pcpu_chunk *chunk, int bit_off, int bits);
void pcpu_chunk_refresh_hint(struct pcpu_chunk *chunk);
/* Sets every block of the chunk entirely free. */
void pcpu_init_md_blocks(struct pcpu_chunk *chunk);
/* The next free (zero) run [*rs, *re) of bitmap at or after *rs, below end
 * (*rs = end when none): walks unpopulated pages and free map bits. */
void pcpu_next_unpop(const unsigned long *bitmap, int *rs, int *re, int end);
struct pcpu_chunk *pcpu_alloc_first_chunk(unsigned long tmp_addr, int map_size);
/* The layout for static_size bytes of static data (the image's own, for
 * pcpu_build_alloc_info); separate so that other sizes can be checked. */
struct pcpu_alloc_info *pcpu_build_alloc_info_sized(size_t static_size, size_t reserved_size, size_t dyn_size,
						    size_t atom_size, pcpu_fc_cpu_distance_fn_t *cpu_distance_fn);

/* Chunks made at run time (mm/percpu-alloc.cc): the record with its maps,
 * all free and unpopulated, and its release. */
struct pcpu_chunk *pcpu_alloc_chunk(gfp_t gfp);
void pcpu_free_chunk(struct pcpu_chunk *chunk);
void pcpu_chunk_populated(struct pcpu_chunk *chunk, int page_start, int page_end, bool for_alloc);
void pcpu_chunk_depopulated(struct pcpu_chunk *chunk, int page_start, int page_end);
/* Finds the chunk an address of some unit belongs to; NULL when none. */
struct pcpu_chunk *pcpu_chunk_addr_search(void *addr);
/* Releases surplus free chunks and populates pages ahead for atomic
 * requests.  Takes pcpu_alloc_mutex: may sleep. */
void pcpu_balance_workfn(struct work_struct *work);
extern struct work_struct pcpu_balance_work;
/* Set at the subsystem initcall level: no balance work is queued before. */
extern bool pcpu_async_enabled;

/* The memory behind chunks made at run time (mm/percpu-vm.cc): units in
 * kernel virtual areas, with pages mapped on demand.  Population and
 * chunk creation run under pcpu_alloc_mutex only. */
struct pcpu_chunk *pcpu_create_chunk(gfp_t gfp);
void pcpu_destroy_chunk(struct pcpu_chunk *chunk);
[[nodiscard]] int pcpu_populate_chunk(struct pcpu_chunk *chunk, int page_start, int page_end, gfp_t gfp);
void pcpu_depopulate_chunk(struct pcpu_chunk *chunk, int page_start, int page_end);
/* The page behind an address of a run-time chunk (or of a first chunk in
 * vmalloc space). */
struct page *pcpu_addr_to_page(void *addr);
/* Zeroed metadata memory: slab up to a page, vmalloc above; NULL before
 * the slab allocator runs.  Freed with pcpu_mem_free. */
void *pcpu_mem_zalloc(size_t size, gfp_t gfp);
void pcpu_mem_free(void *ptr);
}

/* A populated page of a run-time chunk records the chunk in its index,
 * which is how free_percpu finds the chunk of a pointer. */
static inline unsigned long pcpu_chunk_addr(const struct pcpu_chunk *chunk, unsigned int cpu, int page_idx)
{
	return (unsigned long)chunk->base_addr + pcpu_unit_offsets[cpu] + ((unsigned long)page_idx << PAGE_SHIFT);
}

static inline int pcpu_chunk_map_bits(const struct pcpu_chunk *chunk)
{
	return chunk->nr_pages * PCPU_BITMAP_BLOCK_BITS;
}

#endif
