/* Scatter-list tables from five reserved pools of 8 to 128 entries, for
 * callers that must make progress under memory pressure: each pool keeps
 * two chunks in reserve, and tables chain chunks of SG_CHUNK_SIZE. */
#include <tarel/bug.h>
#include <tarel/errno.h>
#include <tarel/export.h>
#include <tarel/init.h>
#include <tarel/kernel.h>
#include <tarel/log2.h>
#include <tarel/mempool.h>
#include <tarel/printk.h>
#include <tarel/scatterlist.h>
#include <tarel/slab.h>

namespace {

struct sg_pool {
	size_t size;
	const char *name;
	struct kmem_cache *slab;
	mempool_t *pool;
};

#define SG_MEMPOOL_SIZE 2

struct sg_pool sg_pools[] = {
	{ 8, "sgpool-8", nullptr, nullptr },
	{ 16, "sgpool-16", nullptr, nullptr },
	{ 32, "sgpool-32", nullptr, nullptr },
	{ 64, "sgpool-64", nullptr, nullptr },
	{ 128, "sgpool-128", nullptr, nullptr },
};
static_assert(ARRAY_SIZE(sg_pools) == 5 && SG_CHUNK_SIZE == 128, "the largest pool is a chunk");

void sg_pool_destroy_all(void)
{
	for (struct sg_pool &sgp : sg_pools) {
		mempool_destroy(sgp.pool);
		sgp.pool = nullptr;
		if (sgp.slab)
			kmem_cache_destroy(sgp.slab);
		sgp.slab = nullptr;
	}
}

} // namespace

extern "C" {

/* 1-8 entries: pool 0; then one pool per power of two up to 128. */
unsigned int sg_pool_index(unsigned short nents)
{
	BUG_ON(nents > SG_CHUNK_SIZE);

	if (nents <= 8)
		return 0;
	return ilog2((unsigned int)nents - 1) + 1 - 3;
}

void sg_pool_free(struct scatterlist *sgl, unsigned int nents)
{
	mempool_free(sgl, sg_pools[sg_pool_index(nents)].pool);
}

struct scatterlist *sg_pool_alloc(unsigned int nents, gfp_t gfp_mask)
{
	return (struct scatterlist *)mempool_alloc(sg_pools[sg_pool_index(nents)].pool, gfp_mask);
}

void sg_free_table_chained(struct sg_table *table, bool first_chunk)
{
	if (first_chunk && table->orig_nents <= SG_CHUNK_SIZE)
		return;
	__sg_free_table(table, SG_CHUNK_SIZE, first_chunk, sg_pool_free);
}
EXPORT_SYMBOL_GPL(sg_free_table_chained);

int sg_alloc_table_chained(struct sg_table *table, int nents, struct scatterlist *first_chunk)
{
	int ret;

	BUG_ON(!nents);

	if (first_chunk) {
		if (nents <= SG_CHUNK_SIZE) {
			table->nents = table->orig_nents = nents;
			sg_init_table(table->sgl, nents);
			return 0;
		}
	}

	ret = __sg_alloc_table(table, nents, SG_CHUNK_SIZE, first_chunk, GFP_ATOMIC, sg_pool_alloc);
	if (unlikely(ret))
		sg_free_table_chained(table, (bool)first_chunk);
	return ret;
}
EXPORT_SYMBOL_GPL(sg_alloc_table_chained);

int __init sg_pool_init(void)
{
	for (struct sg_pool &sgp : sg_pools) {
		unsigned int size = sgp.size * sizeof(struct scatterlist);

		sgp.slab = kmem_cache_create(sgp.name, size, 0, SLAB_HWCACHE_ALIGN, nullptr);
		if (!sgp.slab) {
			printk(KERN_ERR "SG_POOL: can't init sg slab %s\n", sgp.name);
			goto cleanup_sdb;
		}

		sgp.pool = mempool_create_slab_pool(SG_MEMPOOL_SIZE, sgp.slab);
		if (!sgp.pool) {
			printk(KERN_ERR "SG_POOL: can't init sg mempool %s\n", sgp.name);
			goto cleanup_sdb;
		}
	}

	return 0;

cleanup_sdb:
	sg_pool_destroy_all();
	return -ENOMEM;
}

void __exit sg_pool_exit(void)
{
	sg_pool_destroy_all();
}

} /* extern "C" */

device_initcall(sg_pool_init);
