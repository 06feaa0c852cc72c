/* Per-CPU variables and the per-CPU allocator's start-up interface. */
#ifndef _TAREL_PERCPU_H
#define _TAREL_PERCPU_H

#include <tarel/gfp.h>
#include <tarel/percpu-defs.h>
#include <tarel/preempt.h>
#include <tarel/smp.h>
#include <tarel/types.h>

/* The smallest unit and the largest single allocation. */
#define PCPU_MIN_UNIT_SIZE (32 << 10)
/* Allocation granule: bit i of a chunk's maps is bytes [4i, 4i + 4). */
#define PCPU_MIN_ALLOC_SHIFT 2
#define PCPU_MIN_ALLOC_SIZE (1 << PCPU_MIN_ALLOC_SHIFT)
/* A bitmap block covers one page. */
#define PCPU_BITMAP_BLOCK_SIZE 4096
#define PCPU_BITMAP_BLOCK_BITS (PCPU_BITMAP_BLOCK_SIZE >> PCPU_MIN_ALLOC_SHIFT)
/* Dynamic space the first chunk keeps at least, for allocations made
 * before the allocator can create chunks. */
#define PERCPU_DYNAMIC_EARLY_SIZE (12 << 10)
/* The x86-64 first chunk: module static data and dynamic space. */
#define PERCPU_MODULE_RESERVE (8 << 10)
#define PERCPU_DYNAMIC_RESERVE (28 << 10)

struct pcpu_group_info {
	int nr_units;		   /* units in the group, a multiple of upa */
	unsigned long base_offset; /* from the first chunk's base */
	unsigned int *cpu_map;	   /* unit -> CPU, NR_CPUS for an unused unit */
};

struct pcpu_alloc_info {
	size_t static_size;
	size_t reserved_size;
	size_t dyn_size;
	size_t unit_size;
	size_t atom_size;
	size_t alloc_size;
	size_t __ai_size; /* the whole block, for freeing */
	int nr_groups;
	struct pcpu_group_info groups[];
};

enum pcpu_fc {
	PCPU_FC_AUTO,
	PCPU_FC_EMBED,
	PCPU_FC_PAGE,
	PCPU_FC_NR,
};

typedef void *(*pcpu_fc_alloc_fn_t)(unsigned int cpu, size_t size, size_t align);
typedef void (*pcpu_fc_free_fn_t)(void *ptr, size_t size);
typedef void (*pcpu_fc_populate_pte_fn_t)(unsigned long addr);
typedef int(pcpu_fc_cpu_distance_fn_t)(unsigned int from, unsigned int to);

extern "C" {
extern const char *const pcpu_fc_names[PCPU_FC_NR];
extern enum pcpu_fc pcpu_chosen_fc;
extern void *pcpu_base_addr;
extern const unsigned long *pcpu_unit_offsets;

struct pcpu_alloc_info *pcpu_alloc_alloc_info(int nr_groups, int nr_units);
void pcpu_free_alloc_info(struct pcpu_alloc_info *ai);
struct pcpu_alloc_info *pcpu_build_alloc_info(size_t reserved_size, size_t dyn_size, size_t atom_size,
					      pcpu_fc_cpu_distance_fn_t *cpu_distance_fn);
int pcpu_setup_first_chunk(const struct pcpu_alloc_info *ai, void *base_addr);
[[nodiscard]] int pcpu_embed_first_chunk(size_t reserved_size, size_t dyn_size, size_t atom_size,
					 pcpu_fc_cpu_distance_fn_t *cpu_distance_fn,
					 pcpu_fc_alloc_fn_t alloc_fn, pcpu_fc_free_fn_t free_fn);
[[nodiscard]] int pcpu_page_first_chunk(size_t reserved_size, pcpu_fc_alloc_fn_t alloc_fn,
					pcpu_fc_free_fn_t free_fn, pcpu_fc_populate_pte_fn_t populate_pte_fn);
void pcpu_dump_alloc_info(const char *lvl, const struct pcpu_alloc_info *ai);
}

/* Dynamic per-CPU memory (mm/percpu-alloc.cc): one allocation gives every
 * possible CPU its own zeroed copy; per_cpu_ptr() and this_cpu_ptr() turn
 * the returned per-CPU pointer into a CPU's address. */
extern "C" {
void *__alloc_percpu(size_t size, size_t align) __attribute__((__malloc__));
void *__alloc_percpu_gfp(size_t size, size_t align, gfp_t gfp) __attribute__((__malloc__));
void *__alloc_reserved_percpu(size_t size, size_t align) __attribute__((__malloc__));
void free_percpu(void *ptr);
bool __is_kernel_percpu_address(unsigned long addr, unsigned long *can_addr);
bool is_kernel_percpu_address(unsigned long addr);
phys_addr_t per_cpu_ptr_to_phys(void *addr);
unsigned long pcpu_nr_pages(void);
}

#define alloc_percpu_gfp(type, gfp)                                              \
	((__typeof__(type) *)__alloc_percpu_gfp(sizeof(type), __alignof__(type), gfp))
#define alloc_percpu(type) ((__typeof__(type) *)__alloc_percpu(sizeof(type), __alignof__(type)))

#endif
