/* The general-purpose pool allocator: pieces of special memory (on-chip
 * SRAM, device windows, reserved regions) that the ordinary allocators do
 * not manage.  A pool is a list of chunks, each with a bitmap in units of
 * 2^min_alloc_order bytes.  Allocating and freeing are lock-free on the
 * bitmaps and may run in any context; only adding a chunk takes the pool
 * lock.  The placement policy is a replaceable function. */
#ifndef _TAREL_GENALLOC_H
#define _TAREL_GENALLOC_H

#include <tarel/atomic.h>
#include <tarel/list.h>
#include <tarel/spinlock_types.h>
#include <tarel/types.h>

struct gen_pool;

/* The first unit of a place for nr units in a chunk's map of size units,
 * searching from start; size or more for none. */
typedef unsigned long (*genpool_algo_t)(unsigned long *map, unsigned long size,
					unsigned long start, unsigned int nr, void *data,
					struct gen_pool *pool, unsigned long start_addr);

struct gen_pool {
	spinlock_t lock;
	struct list_head chunks;
	int min_alloc_order;
	genpool_algo_t algo;
	void *data;
	const char *name;
};

struct gen_pool_chunk {
	struct list_head next_chunk;
	atomic_long_t avail;
	phys_addr_t phys_addr;
	unsigned long start_addr;
	unsigned long end_addr;
	unsigned long bits[];
};

/* Argument of gen_pool_first_fit_align: a byte alignment, a power of two. */
struct genpool_data_align {
	int align;
};

/* Argument of gen_pool_fixed_alloc: a byte offset from the chunk start. */
struct genpool_data_fixed {
	unsigned long offset;
};

extern "C" {
struct gen_pool *gen_pool_create(int min_alloc_order, int nid);
[[nodiscard]] int gen_pool_add_virt(struct gen_pool *pool, unsigned long virt, phys_addr_t phys,
				    size_t size, int nid);
phys_addr_t gen_pool_virt_to_phys(struct gen_pool *pool, unsigned long addr);
void gen_pool_destroy(struct gen_pool *pool);
unsigned long gen_pool_alloc(struct gen_pool *pool, size_t size);
unsigned long gen_pool_alloc_algo(struct gen_pool *pool, size_t size, genpool_algo_t algo,
				  void *data);
void *gen_pool_dma_alloc(struct gen_pool *pool, size_t size, dma_addr_t *dma);
void *gen_pool_dma_zalloc(struct gen_pool *pool, size_t size, dma_addr_t *dma);
void gen_pool_free(struct gen_pool *pool, unsigned long addr, size_t size);
void gen_pool_for_each_chunk(struct gen_pool *pool,
			     void (*func)(struct gen_pool *pool, struct gen_pool_chunk *chunk,
					  void *data),
			     void *data);
size_t gen_pool_avail(struct gen_pool *pool);
size_t gen_pool_size(struct gen_pool *pool);
bool addr_in_gen_pool(struct gen_pool *pool, unsigned long start, size_t size);
void gen_pool_set_algo(struct gen_pool *pool, genpool_algo_t algo, void *data);

unsigned long gen_pool_first_fit(unsigned long *map, unsigned long size, unsigned long start,
				 unsigned int nr, void *data, struct gen_pool *pool,
				 unsigned long start_addr);
unsigned long gen_pool_first_fit_align(unsigned long *map, unsigned long size,
				       unsigned long start, unsigned int nr, void *data,
				       struct gen_pool *pool, unsigned long start_addr);
unsigned long gen_pool_fixed_alloc(unsigned long *map, unsigned long size, unsigned long start,
				   unsigned int nr, void *data, struct gen_pool *pool,
				   unsigned long start_addr);
unsigned long gen_pool_first_fit_order_align(unsigned long *map, unsigned long size,
					      unsigned long start, unsigned int nr, void *data,
					      struct gen_pool *pool, unsigned long start_addr);
unsigned long gen_pool_best_fit(unsigned long *map, unsigned long size, unsigned long start,
				unsigned int nr, void *data, struct gen_pool *pool,
				unsigned long start_addr);
}

/* A chunk whose physical address is unknown. */
static inline int gen_pool_add(struct gen_pool *pool, unsigned long addr, size_t size, int nid)
{
	return gen_pool_add_virt(pool, addr, (phys_addr_t)-1, size, nid);
}

#endif
