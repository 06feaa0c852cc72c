/* In-image checks of the slab allocator on the boot processor: every size
 * class, large blocks, the zero-size block, bulk frees across slabs, the
 * failure reports of cache creation and destruction, dynamic per-CPU
 * memory and memory pools.  The reports themselves are matched in the boot
 * log by the boot test. */
#include <tarel/gfp.h>
#include <tarel/kernel.h>
#include <tarel/ktest.h>
#include <tarel/mempool.h>
#include <tarel/mutex.h>
#include <tarel/mm.h>
#include <tarel/percpu.h>
#include <tarel/slab.h>
#include <tarel/slub_def.h>
#include <tarel/string.h>
#include <tarel/vmstat.h>

#include "slab.h"

/* A small deterministic shuffle: the order only has to be irregular. */
static unsigned int ktest_rand(unsigned int *state)
{
	*state = *state * 1103515245U + 12345U;
	return *state >> 16;
}

#define MAX_OBJS 256

static void *objs[MAX_OBJS];

static bool seen_before(void **arr, unsigned int n, void *p)
{
	for (unsigned int i = 0; i < n; i++)
		if (arr[i] == p)
			return true;
	return false;
}

static void every_size_class_in_random_order(struct ktest_case *tc)
{
	unsigned int state = 12345;

	for (int i = 1; i <= KMALLOC_SHIFT_HIGH; i++) {
		struct kmem_cache *s = kmalloc_caches[i];
		unsigned int n, k;

		KTEST_ASSERT(tc, s != NULL);
		n = min(oo_objects(s->oo) * 2 + 3, (unsigned int)MAX_OBJS);
		for (k = 0; k < n; k++) {
			void *p = kmalloc(s->object_size, GFP_KERNEL);

			KTEST_ASSERT(tc, p != NULL);
			KTEST_EXPECT(tc, !seen_before(objs, k, p));
			KTEST_EXPECT_EQ(tc, ksize(p), (size_t)s->size);
			memset(p, 0xa5, s->object_size);
			objs[k] = p;
		}
		/* Free in a shuffled order. */
		for (k = n; k > 1; k--) {
			unsigned int j = ktest_rand(&state) % k;
			void *t = objs[k - 1];

			objs[k - 1] = objs[j];
			objs[j] = t;
		}
		for (k = 0; k < n; k++)
			kfree(objs[k]);
		kmem_cache_shrink(s);
	}
}

static void large_block_is_order_2_compound(struct ktest_case *tc)
{
	ktest_alone quiet;
	unsigned long free_before = ktest_free_pages();
	void *p = kmalloc(8193, GFP_KERNEL);
	struct page *page;

	KTEST_ASSERT(tc, p != NULL);
	page = virt_to_page(p);
	KTEST_EXPECT(tc, PageHead(page));
	KTEST_EXPECT(tc, !PageSlab(page));
	KTEST_EXPECT_EQ(tc, compound_order(page), 2U);
	KTEST_EXPECT_EQ(tc, ksize(p), (size_t)16384);
	memset(p, 0x5a, 16384);
	KTEST_EXPECT_EQ(tc, ktest_free_pages(), free_before - 4);
	kfree(p);
	/* Blocks above order 0 go straight back to the buddy lists. */
	KTEST_EXPECT_EQ(tc, ktest_free_pages(), free_before);

	/* 8192 bytes still come from the largest class. */
	p = kmalloc(8192, GFP_KERNEL);
	KTEST_ASSERT(tc, p != NULL);
	KTEST_EXPECT(tc, PageSlab(compound_head(virt_to_page(p))));
	kfree(p);
}

static void zero_size_and_null(struct ktest_case *tc)
{
	void *p = kmalloc(0, GFP_KERNEL);

	KTEST_EXPECT(tc, p == ZERO_SIZE_BLOCK);
	KTEST_EXPECT_EQ(tc, ksize(p), (size_t)0);
	kfree(p);
	kfree(NULL);
}

static void bulk_free_across_interleaved_slabs(struct ktest_case *tc)
{
	struct kmem_cache *s = kmem_cache_create("slub_bulk", 512, 0, SLABF_NOLEAKTRACE, NULL);
	unsigned int per_slab, n, i, k;
	void *all[3 * 64];

	KTEST_ASSERT(tc, s != NULL);
	per_slab = min(oo_objects(s->oo), 64U);
	n = 3 * per_slab;
	KTEST_ASSERT(tc, kmem_cache_alloc_bulk(s, GFP_KERNEL, n, all) == (int)n);

	/* a, b, c, a, b, c, ...: the bulk free sorts them out slab by slab. */
	for (i = 0; i < per_slab; i++)
		for (k = 0; k < 3; k++)
			objs[i * 3 + k] = all[k * per_slab + i];
	kmem_cache_free_bulk(s, n, objs);
	for (i = 0; i < n; i++)
		KTEST_EXPECT(tc, objs[i] == NULL);

	KTEST_EXPECT_EQ(tc, kmem_cache_shrink(s), 0);
	kmem_cache_destroy(s);
}

static void percpu_zero_size_is_refused(struct ktest_case *tc)
{
	void *p = __alloc_percpu(0, 4);
	int *q = (int *)__alloc_percpu(sizeof(int), sizeof(int));
	unsigned int cpu;

	KTEST_EXPECT(tc, p == NULL);
	KTEST_ASSERT(tc, q != NULL);
	for_each_possible_cpu(cpu)
		KTEST_EXPECT_EQ(tc, *per_cpu_ptr(q, cpu), 0);
	free_percpu(q);
}

static void create_with_invalid_flag_fails(struct ktest_case *tc)
{
	KTEST_EXPECT(tc, kmem_cache_create("slub_bad_flag", 64, 0, 0x00400000, NULL) == NULL);
}

static bool cache_listed(struct kmem_cache *s)
{
	struct kmem_cache *c;
	bool found = false;

	mutex_lock(&slab_mutex);
	list_for_each_entry(c, &slab_caches, list)
		found |= c == s;
	mutex_unlock(&slab_mutex);
	return found;
}

static void destroy_with_live_objects_keeps_cache(struct ktest_case *tc)
{
	struct kmem_cache *s = kmem_cache_create("slub_busy", 100, 0, SLABF_NOLEAKTRACE, NULL);
	unsigned char *p, *q;

	KTEST_ASSERT(tc, s != NULL);
	p = (unsigned char *)kmem_cache_alloc(s, GFP_KERNEL);
	KTEST_ASSERT(tc, p != NULL);
	memset(p, 0x5a, 100);
	kmem_cache_destroy(s);

	/* The refused destruction leaves the cache listed, the object in its
	 * slab with its contents, and the cache able to serve and take back. */
	KTEST_EXPECT(tc, cache_listed(s));
	KTEST_EXPECT(tc, virt_to_head_page(p)->slab_cache == s);
	KTEST_EXPECT(tc, p[0] == 0x5a && p[99] == 0x5a);
	q = (unsigned char *)kmem_cache_alloc(s, GFP_KERNEL);
	KTEST_ASSERT(tc, q != NULL);
	KTEST_EXPECT(tc, q != p && virt_to_head_page(q)->slab_cache == s);
	memset(q, 0, 100);
	kmem_cache_free(s, q);
	kmem_cache_free(s, p);

	/* Empty now, it shuts down cleanly. */
	mutex_lock(&slab_mutex);
	KTEST_EXPECT_EQ(tc, shutdown_cache(s), 0);
	mutex_unlock(&slab_mutex);
}

static bool pool_source_fails;

static void *pool_alloc(gfp_t gfp, void *data)
{
	return pool_source_fails ? NULL : kmalloc((size_t)data, gfp);
}

static void pool_free(void *element, void *data)
{
	kfree(element);
}

static void mempool_serves_its_reserve(struct ktest_case *tc)
{
	mempool_t *pool;
	void *got[4];
	int i;

	pool_source_fails = false;
	pool = mempool_create(4, pool_alloc, pool_free, (void *)64);
	KTEST_ASSERT(tc, pool != NULL);

	pool_source_fails = true;
	for (i = 0; i < 4; i++) {
		got[i] = mempool_alloc(pool, GFP_NOWAIT);
		KTEST_EXPECT(tc, got[i] != NULL);
	}
	KTEST_EXPECT(tc, mempool_alloc(pool, GFP_NOWAIT) == NULL);
	for (i = 0; i < 4; i++)
		mempool_free(got[i], pool);
	KTEST_EXPECT_EQ(tc, pool->curr_nr, 4);
	pool_source_fails = false;
	mempool_destroy(pool);
}

/* With the per-CPU allocator working, zones left the boot lists they all
 * shared for per-CPU sets of their own, sized six batches high. */
static void zones_have_their_own_page_lists(struct ktest_case *tc)
{
	struct zone *zone, *first = NULL;
	unsigned int cpu;

	for_each_populated_zone(zone) {
		if (!first) {
			first = zone;
		} else {
			KTEST_EXPECT(tc, zone->pageset != first->pageset);
		}
		for_each_possible_cpu(cpu) {
			struct per_cpu_pages *pcp = &per_cpu_ptr(zone->pageset, cpu)->pcp;

			KTEST_EXPECT(tc, pcp->batch >= 1);
			/* A batch size of 0 still moves one page at a time. */
			if (!percpu_pagelist_fraction)
				KTEST_EXPECT(tc, pcp->high == 6 * pcp->batch ||
							 (pcp->batch == 1 && pcp->high == 0));
		}
	}
	KTEST_EXPECT(tc, first != NULL);
}

static struct ktest_case slub_cases[] = {
	KTEST_CASE(every_size_class_in_random_order),
	KTEST_CASE(large_block_is_order_2_compound),
	KTEST_CASE(zero_size_and_null),
	KTEST_CASE(bulk_free_across_interleaved_slabs),
	KTEST_CASE(percpu_zero_size_is_refused),
	KTEST_CASE(create_with_invalid_flag_fails),
	KTEST_CASE(destroy_with_live_objects_keeps_cache),
	KTEST_CASE(mempool_serves_its_reserve),
	KTEST_CASE(zones_have_their_own_page_lists),
};
KTEST_SUITE(slub, slub_cases);
