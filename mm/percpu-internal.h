/* The per-CPU allocator's chunks and the layout globals that the first
 * chunk publishes. */
#ifndef _MM_PERCPU_INTERNAL_H
#define _MM_PERCPU_INTERNAL_H

#include <tarel/list.h>
#include <tarel/percpu.h>
#include <tarel/types.h>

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
	void *data;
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
struct pcpu_chunk *pcpu_alloc_first_chunk(unsigned long tmp_addr, int map_size);
/* The layout for static_size bytes of static data (the image's own, for
 * pcpu_build_alloc_info); separate so that other sizes can be checked. */
struct pcpu_alloc_info *pcpu_build_alloc_info_sized(size_t static_size, size_t reserved_size, size_t dyn_size,
						    size_t atom_size, pcpu_fc_cpu_distance_fn_t *cpu_distance_fn);
}

static inline int pcpu_chunk_map_bits(const struct pcpu_chunk *chunk)
{
	return chunk->nr_pages * PCPU_BITMAP_BLOCK_BITS;
}

#endif
