/* Memory pools over the real slab allocator: the reserve when the
 * underlying allocator fails, the order of attempts, waiting for a freed
 * element, resizing, and the stock element sources. */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "mm/slab_env.h"
#include "support/fake_pages.h"

#include <tarel/mempool.h>
#include <tarel/mm.h>
#include <tarel/slab.h>

namespace {

/* An element source that can be told to fail, and that counts. */
struct Source {
	std::atomic<bool> fail{false};
	std::atomic<int> allocs{0}, frees{0}, fail_at{-1}, fail_calls{0};
	std::vector<gfp_t> flags;

	static void *alloc(gfp_t gfp, void *data)
	{
		Source *src = (Source *)data;

		src->flags.push_back(gfp);
		if (src->fail || src->fail_at == src->allocs)
			return nullptr;
		if (src->fail_calls > 0) {
			src->fail_calls--;
			return nullptr;
		}
		src->allocs++;
		return kmalloc(32, GFP_KERNEL);
	}
	static void free(void *element, void *data)
	{
		((Source *)data)->frees++;
		kfree(element);
	}
};

TEST(Mempool, ReserveServesWhenTheAllocatorFails)
{
	Source src;
	mempool_t *pool = mempool_create(4, Source::alloc, Source::free, &src);
	ASSERT_NE(pool, nullptr);
	EXPECT_EQ(src.allocs, 4);
	EXPECT_EQ(pool->curr_nr, 4);

	void *spare = mempool_alloc(pool, GFP_KERNEL); /* from the allocator */
	ASSERT_NE(spare, nullptr);
	EXPECT_EQ(pool->curr_nr, 4);

	src.fail = true;
	void *got[4];
	for (int i = 0; i < 4; i++) {
		got[i] = mempool_alloc(pool, GFP_NOWAIT);
		ASSERT_NE(got[i], nullptr) << i;
	}
	/* Last in, first out. */
	EXPECT_EQ(got[0], pool->elements[3]);
	EXPECT_EQ(pool->curr_nr, 0);
	EXPECT_EQ(mempool_alloc(pool, GFP_NOWAIT), nullptr);

	/* Frees refill the reserve before anything goes back. */
	for (void *p : got)
		mempool_free(p, pool);
	EXPECT_EQ(pool->curr_nr, 4);
	EXPECT_EQ(src.frees, 0);
	mempool_free(spare, pool);
	EXPECT_EQ(src.frees, 1);
	mempool_free(nullptr, pool);

	mempool_destroy(pool);
	EXPECT_EQ(src.frees, 5);
	mempool_destroy(nullptr);
}

TEST(Mempool, FirstAttemptIsCheapThenFull)
{
	Source src;
	mempool_t *pool = mempool_create(1, Source::alloc, Source::free, &src);
	ASSERT_NE(pool, nullptr);

	src.fail = true;
	src.flags.clear();
	void *a = mempool_alloc(pool, GFP_KERNEL); /* the reserved one */
	ASSERT_NE(a, nullptr);
	ASSERT_EQ(src.flags.size(), 1u);
	const gfp_t quiet = __GFP_NOMEMALLOC | __GFP_NORETRY | __GFP_NOWARN;
	EXPECT_EQ(src.flags[0], (GFP_KERNEL | quiet) & ~(__GFP_DIRECT_RECLAIM | __GFP_IO));

	/* Empty reserve: a second try with the caller's (quiet) flags. */
	src.fail = false;
	src.fail_calls = 1;
	src.flags.clear();
	void *b = mempool_alloc(pool, GFP_KERNEL);
	ASSERT_NE(b, nullptr);
	ASSERT_EQ(src.flags.size(), 2u);
	EXPECT_EQ(src.flags[1], GFP_KERNEL | quiet);

	/* Flags that were cheap already get one try, then NULL. */
	src.fail = true;
	src.flags.clear();
	EXPECT_EQ(mempool_alloc(pool, GFP_ATOMIC), nullptr);
	EXPECT_EQ(src.flags.size(), 1u);

	mempool_free(a, pool);
	mempool_free(b, pool);
	mempool_destroy(pool);
}

TEST(Mempool, SleepingCallerGetsAFreedElement)
{
	Source src;
	mempool_t *pool = mempool_create(1, Source::alloc, Source::free, &src);
	ASSERT_NE(pool, nullptr);

	src.fail = true;
	void *held = mempool_alloc(pool, GFP_NOWAIT);
	ASSERT_NE(held, nullptr);

	std::thread freer([&] {
		std::this_thread::sleep_for(std::chrono::milliseconds(50));
		mempool_free(held, pool);
	});
	void *got = mempool_alloc(pool, GFP_KERNEL);
	freer.join();
	EXPECT_EQ(got, held);

	mempool_free(got, pool);
	mempool_destroy(pool);
}

TEST(Mempool, ResizeShrinksAndGrows)
{
	Source src;
	mempool_t *pool = mempool_create(16, Source::alloc, Source::free, &src);
	ASSERT_NE(pool, nullptr);

	/* 16 reserved, 6 handed out: 10 left. */
	src.fail = true;
	void *out[6];
	for (auto &p : out)
		p = mempool_alloc(pool, GFP_NOWAIT);
	EXPECT_EQ(pool->curr_nr, 10);

	ASSERT_EQ(mempool_resize(pool, 4), 0);
	EXPECT_EQ(pool->min_nr, 4);
	EXPECT_EQ(pool->curr_nr, 4);
	EXPECT_EQ(src.frees, 6);

	src.fail = false;
	int before = src.allocs;
	ASSERT_EQ(mempool_resize(pool, 16), 0);
	EXPECT_EQ(pool->min_nr, 16);
	EXPECT_EQ(pool->curr_nr, 16);
	EXPECT_EQ(src.allocs - before, 12);

	/* A refill that fails still succeeds; frees fill the rest. */
	src.fail = true;
	ASSERT_EQ(mempool_resize(pool, 20), 0);
	EXPECT_EQ(pool->curr_nr, 16);
	for (void *p : out)
		mempool_free(p, pool);
	EXPECT_EQ(pool->curr_nr, 20);
	mempool_destroy(pool);
}

TEST(Mempool, FailedFillFreesWhatItGot)
{
	Source src;
	src.fail_at = 2;
	EXPECT_EQ(mempool_create(4, Source::alloc, Source::free, &src), nullptr);
	EXPECT_EQ(src.allocs, 2);
	EXPECT_EQ(src.frees, 2);

	mempool_t pool = {};
	EXPECT_EQ(mempool_init(&pool, -1, Source::alloc, Source::free, &src), -ENOMEM);
}

TEST(Mempool, StockSources)
{
	struct kmem_cache *cache = kmem_cache_create("pool-objs", 200, 0, 0, nullptr);
	ASSERT_NE(cache, nullptr);
	mempool_t *slab = mempool_create_slab_pool(2, cache);
	mempool_t *km = mempool_create_kmalloc_pool(2, 300);
	mempool_t *pages = mempool_create_page_pool(2, 1);
	ASSERT_NE(slab, nullptr);
	ASSERT_NE(km, nullptr);
	ASSERT_NE(pages, nullptr);

	void *o = mempool_alloc(slab, GFP_KERNEL);
	void *k = mempool_alloc(km, GFP_KERNEL);
	struct page *pg = (struct page *)mempool_alloc(pages, GFP_KERNEL);
	ASSERT_NE(o, nullptr);
	ASSERT_NE(k, nullptr);
	ASSERT_NE(pg, nullptr);
	EXPECT_EQ(ksize(k), 512u);
	EXPECT_EQ(fake_pages_last_order, 1u);

	mempool_free(o, slab);
	mempool_free(k, km);
	mempool_free(pg, pages);
	long before = fake_pages_allocated;
	mempool_destroy(pages);
	EXPECT_EQ(fake_pages_allocated, before - 4);
	mempool_destroy(km);
	mempool_destroy(slab);
	kmem_cache_destroy(cache);
	EXPECT_EQ(fake_pages_bad_frees, 0);
}

} // namespace
