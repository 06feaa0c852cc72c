/* The general-purpose pool allocator.
 *
 * Bits change word by word with compare-and-exchange and each chunk's
 * avail with atomic additions, so allocation and freeing take no lock and
 * may run in any context, against each other too.  Chunks are only added
 * (under pool->lock, published for RCU readers) and only removed by
 * gen_pool_destroy when the owner has freed everything.  avail is a hint:
 * a chunk that passes the test may still have no place, which only costs
 * the search. */
#include <tarel/bitmap.h>
#include <tarel/bitops.h>
#include <tarel/bug.h>
#include <tarel/errno.h>
#include <tarel/export.h>
#include <tarel/genalloc.h>
#include <tarel/kernel.h>
#include <tarel/log2.h>
#include <tarel/rculist.h>
#include <tarel/slab.h>
#include <tarel/spinlock.h>
#include <tarel/string.h>
#include <tarel/vmalloc.h>

#define BIT_WORD(nr) ((nr) / BITS_PER_LONG)

static size_t chunk_size(const struct gen_pool_chunk *chunk)
{
	return chunk->end_addr - chunk->start_addr + 1;
}

/* Sets the mask's bits in one word unless one is set already; true when
 * they were all set by this call. */
static bool set_bits_ll(unsigned long *addr, unsigned long mask_to_set)
{
	unsigned long val = READ_ONCE(*addr);

	for (;;) {
		if (val & mask_to_set)
			return false;
		if (__atomic_compare_exchange_n(addr, &val, val | mask_to_set, false,
						__ATOMIC_SEQ_CST, __ATOMIC_RELAXED))
			return true;
		cpu_relax();
	}
}

/* Clears the mask's bits in one word when all of them are set. */
static bool clear_bits_ll(unsigned long *addr, unsigned long mask_to_clear)
{
	unsigned long val = READ_ONCE(*addr);

	for (;;) {
		if ((val & mask_to_clear) != mask_to_clear)
			return false;
		if (__atomic_compare_exchange_n(addr, &val, val & ~mask_to_clear, false,
						__ATOMIC_SEQ_CST, __ATOMIC_RELAXED))
			return true;
		cpu_relax();
	}
}

/* Walks the range word by word; returns the bits it could not change
 * (0 when every word succeeded). */
template <bool (*op)(unsigned long *, unsigned long)>
static unsigned long bitmap_range_ll(unsigned long *map, unsigned long start, unsigned long nr)
{
	unsigned long *p = map + BIT_WORD(start);
	const unsigned long size = start + nr;
	int bits = BITS_PER_LONG - (int)(start % BITS_PER_LONG);
	unsigned long mask = BITMAP_FIRST_WORD_MASK(start);

	while (nr >= (unsigned long)bits) {
		if (!op(p, mask))
			return nr;
		nr -= bits;
		bits = BITS_PER_LONG;
		mask = ~0UL;
		p++;
	}
	if (nr) {
		mask &= BITMAP_LAST_WORD_MASK(size);
		if (!op(p, mask))
			return nr;
	}
	return 0;
}

static unsigned long bitmap_set_ll(unsigned long *map, unsigned long start, unsigned long nr)
{
	return bitmap_range_ll<set_bits_ll>(map, start, nr);
}

static unsigned long bitmap_clear_ll(unsigned long *map, unsigned long start, unsigned long nr)
{
	return bitmap_range_ll<clear_bits_ll>(map, start, nr);
}

extern "C" {

/* May sleep. */
struct gen_pool *gen_pool_create(int min_alloc_order, int nid)
{
	struct gen_pool *pool =
		static_cast<struct gen_pool *>(kmalloc_node(sizeof(struct gen_pool), GFP_KERNEL, nid));

	if (pool) {
		spin_lock_init(&pool->lock);
		INIT_LIST_HEAD(&pool->chunks);
		pool->min_alloc_order = min_alloc_order;
		pool->algo = gen_pool_first_fit;
		pool->data = nullptr;
		pool->name = nullptr;
	}
	return pool;
}
EXPORT_SYMBOL(gen_pool_create);

/* Units past size >> order (a partial last unit) are not in the bitmap.
 * May sleep. */
int gen_pool_add_virt(struct gen_pool *pool, unsigned long virt, phys_addr_t phys, size_t size,
		      int nid)
{
	unsigned long nbits = size >> pool->min_alloc_order;
	size_t nbytes = sizeof(struct gen_pool_chunk) + BITS_TO_LONGS(nbits) * sizeof(long);
	struct gen_pool_chunk *chunk = static_cast<struct gen_pool_chunk *>(vzalloc_node(nbytes, nid));

	if (unlikely(!chunk))
		return -ENOMEM;

	chunk->phys_addr = phys;
	chunk->start_addr = virt;
	chunk->end_addr = virt + size - 1;
	atomic_long_set(&chunk->avail, size);

	scoped_guard<spinlock_t> g(&pool->lock);
	list_add_rcu(&chunk->next_chunk, &pool->chunks);
	return 0;
}
EXPORT_SYMBOL(gen_pool_add_virt);

phys_addr_t gen_pool_virt_to_phys(struct gen_pool *pool, unsigned long addr)
{
	struct gen_pool_chunk *chunk;
	phys_addr_t paddr = (phys_addr_t)-1;

	rcu_read_lock();
	list_for_each_entry_rcu (chunk, &pool->chunks, next_chunk) {
		if (addr >= chunk->start_addr && addr <= chunk->end_addr) {
			paddr = chunk->phys_addr + (addr - chunk->start_addr);
			break;
		}
	}
	rcu_read_unlock();
	return paddr;
}
EXPORT_SYMBOL(gen_pool_virt_to_phys);

/* Every unit must be free again: the owner frees everything first. */
void gen_pool_destroy(struct gen_pool *pool)
{
	struct list_head *_chunk, *_next_chunk;
	int order = pool->min_alloc_order;

	list_for_each_safe (_chunk, _next_chunk, &pool->chunks) {
		struct gen_pool_chunk *chunk = list_entry(_chunk, struct gen_pool_chunk, next_chunk);
		unsigned long end_bit = chunk_size(chunk) >> order;

		list_del(&chunk->next_chunk);
		BUG_ON(find_next_bit(chunk->bits, end_bit, 0) < end_bit);
		vfree(chunk);
	}
	kfree_const(pool->name);
	kfree(pool);
}
EXPORT_SYMBOL(gen_pool_destroy);

unsigned long gen_pool_alloc(struct gen_pool *pool, size_t size)
{
	return gen_pool_alloc_algo(pool, size, pool->algo, pool->data);
}
EXPORT_SYMBOL(gen_pool_alloc);

/* Lock-free: a place another allocation takes first is given back and
 * the search goes on from the same start. */
unsigned long gen_pool_alloc_algo(struct gen_pool *pool, size_t size, genpool_algo_t algo,
				  void *data)
{
	struct gen_pool_chunk *chunk;
	unsigned long addr = 0;
	int order = pool->min_alloc_order;

	if (size == 0)
		return 0;

	unsigned long nbits = (size + (1UL << order) - 1) >> order;
	rcu_read_lock();
	list_for_each_entry_rcu (chunk, &pool->chunks, next_chunk) {
		if (size > (size_t)atomic_long_read(&chunk->avail))
			continue;

		unsigned long start_bit = 0;
		unsigned long end_bit = chunk_size(chunk) >> order;
		for (;;) {
			start_bit = algo(chunk->bits, end_bit, start_bit, (unsigned int)nbits, data,
					 pool, chunk->start_addr);
			if (start_bit >= end_bit)
				break;
			unsigned long remain = bitmap_set_ll(chunk->bits, start_bit, nbits);
			if (!remain)
				break;
			/* Lost a race: give back what this attempt took. */
			remain = bitmap_clear_ll(chunk->bits, start_bit, nbits - remain);
			BUG_ON(remain);
		}
		if (start_bit >= end_bit)
			continue;

		addr = chunk->start_addr + ((unsigned long)start_bit << order);
		atomic_long_sub((long)(nbits << order), &chunk->avail);
		break;
	}
	rcu_read_unlock();
	return addr;
}
EXPORT_SYMBOL(gen_pool_alloc_algo);

void *gen_pool_dma_alloc(struct gen_pool *pool, size_t size, dma_addr_t *dma)
{
	if (!pool)
		return nullptr;

	unsigned long vaddr = gen_pool_alloc(pool, size);
	if (!vaddr)
		return nullptr;
	if (dma)
		*dma = gen_pool_virt_to_phys(pool, vaddr);
	return (void *)vaddr;
}
EXPORT_SYMBOL(gen_pool_dma_alloc);

void *gen_pool_dma_zalloc(struct gen_pool *pool, size_t size, dma_addr_t *dma)
{
	void *vaddr = gen_pool_dma_alloc(pool, size, dma);

	if (vaddr)
		memset(vaddr, 0, size);
	return vaddr;
}
EXPORT_SYMBOL(gen_pool_dma_zalloc);

/* Callers free exactly what they allocated: anything else is a bug. */
void gen_pool_free(struct gen_pool *pool, unsigned long addr, size_t size)
{
	struct gen_pool_chunk *chunk;
	int order = pool->min_alloc_order;
	unsigned long nbits = (size + (1UL << order) - 1) >> order;

	rcu_read_lock();
	list_for_each_entry_rcu (chunk, &pool->chunks, next_chunk) {
		if (addr >= chunk->start_addr && addr <= chunk->end_addr) {
			BUG_ON(addr + size - 1 > chunk->end_addr);
			unsigned long start_bit = (addr - chunk->start_addr) >> order;
			unsigned long remain = bitmap_clear_ll(chunk->bits, start_bit, nbits);
			BUG_ON(remain);
			atomic_long_add((long)(nbits << order), &chunk->avail);
			rcu_read_unlock();
			return;
		}
	}
	rcu_read_unlock();
	BUG();
}
EXPORT_SYMBOL(gen_pool_free);

void gen_pool_for_each_chunk(struct gen_pool *pool,
			     void (*func)(struct gen_pool *pool, struct gen_pool_chunk *chunk,
					  void *data),
			     void *data)
{
	struct gen_pool_chunk *chunk;

	rcu_read_lock();
	list_for_each_entry_rcu (chunk, &pool->chunks, next_chunk)
		func(pool, chunk, data);
	rcu_read_unlock();
}
EXPORT_SYMBOL(gen_pool_for_each_chunk);

bool addr_in_gen_pool(struct gen_pool *pool, unsigned long start, size_t size)
{
	bool found = false;
	unsigned long end = start + size - 1;
	struct gen_pool_chunk *chunk;

	rcu_read_lock();
	list_for_each_entry_rcu (chunk, &pool->chunks, next_chunk) {
		if (start >= chunk->start_addr && start <= chunk->end_addr) {
			if (end <= chunk->end_addr) {
				found = true;
				break;
			}
		}
	}
	rcu_read_unlock();
	return found;
}
EXPORT_SYMBOL(addr_in_gen_pool);

size_t gen_pool_avail(struct gen_pool *pool)
{
	struct gen_pool_chunk *chunk;
	size_t avail = 0;

	rcu_read_lock();
	list_for_each_entry_rcu (chunk, &pool->chunks, next_chunk)
		avail += atomic_long_read(&chunk->avail);
	rcu_read_unlock();
	return avail;
}
EXPORT_SYMBOL_GPL(gen_pool_avail);

size_t gen_pool_size(struct gen_pool *pool)
{
	struct gen_pool_chunk *chunk;
	size_t size = 0;

	rcu_read_lock();
	list_for_each_entry_rcu (chunk, &pool->chunks, next_chunk)
		size += chunk_size(chunk);
	rcu_read_unlock();
	return size;
}
EXPORT_SYMBOL_GPL(gen_pool_size);

void gen_pool_set_algo(struct gen_pool *pool, genpool_algo_t algo, void *data)
{
	rcu_read_lock();
	pool->algo = algo ? algo : gen_pool_first_fit;
	pool->data = data;
	rcu_read_unlock();
}
EXPORT_SYMBOL(gen_pool_set_algo);

unsigned long gen_pool_first_fit(unsigned long *map, unsigned long size, unsigned long start,
				 unsigned int nr, void *data, struct gen_pool *pool,
				 unsigned long start_addr)
{
	return bitmap_find_next_zero_area_off(map, size, start, nr, 0, 0);
}
EXPORT_SYMBOL(gen_pool_first_fit);

/* The byte address of the result is a multiple of align even when the
 * chunk itself is not aligned. */
unsigned long gen_pool_first_fit_align(unsigned long *map, unsigned long size,
				       unsigned long start, unsigned int nr, void *data,
				       struct gen_pool *pool, unsigned long start_addr)
{
	struct genpool_data_align *alignment = static_cast<struct genpool_data_align *>(data);
	int order = pool->min_alloc_order;
	unsigned long align_mask = ((alignment->align + (1UL << order) - 1) >> order) - 1;
	unsigned long align_off = (start_addr & (alignment->align - 1)) >> order;

	return bitmap_find_next_zero_area_off(map, size, start, nr, align_mask, align_off);
}
EXPORT_SYMBOL(gen_pool_first_fit_align);

/* Only the place at exactly the given offset will do. */
unsigned long gen_pool_fixed_alloc(unsigned long *map, unsigned long size, unsigned long start,
				   unsigned int nr, void *data, struct gen_pool *pool,
				   unsigned long start_addr)
{
	struct genpool_data_fixed *fixed_data = static_cast<struct genpool_data_fixed *>(data);
	int order = pool->min_alloc_order;
	unsigned long offset_bit = fixed_data->offset >> order;

	if (WARN_ON(fixed_data->offset & ((1UL << order) - 1)))
		return size;

	unsigned long start_bit = bitmap_find_next_zero_area_off(map, size, start + offset_bit, nr, 0, 0);
	if (start_bit != offset_bit)
		start_bit = size;
	return start_bit;
}
EXPORT_SYMBOL(gen_pool_fixed_alloc);

/* n units aligned to the next power of two of n. */
unsigned long gen_pool_first_fit_order_align(unsigned long *map, unsigned long size,
					     unsigned long start, unsigned int nr, void *data,
					     struct gen_pool *pool, unsigned long start_addr)
{
	unsigned long align_mask = roundup_pow_of_two(nr) - 1;

	return bitmap_find_next_zero_area_off(map, size, start, nr, align_mask, 0);
}
EXPORT_SYMBOL(gen_pool_first_fit_order_align);

/* The smallest free run that holds nr units; one of exactly nr is taken
 * at once. */
unsigned long gen_pool_best_fit(unsigned long *map, unsigned long size, unsigned long start,
				unsigned int nr, void *data, struct gen_pool *pool,
				unsigned long start_addr)
{
	unsigned long start_bit = size;
	unsigned long len = size + 1;
	unsigned long index = bitmap_find_next_zero_area_off(map, size, start, nr, 0, 0);

	while (index < size) {
		unsigned long next_bit = find_next_bit(map, size, index + nr);

		if ((next_bit - index) < len) {
			len = next_bit - index;
			start_bit = index;
			if (len == nr)
				return start_bit;
		}
		index = bitmap_find_next_zero_area_off(map, size, next_bit + 1, nr, 0, 0);
	}
	return start_bit;
}
EXPORT_SYMBOL(gen_pool_best_fit);

} /* extern "C" */
