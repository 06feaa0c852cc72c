// The pool allocator: unit rounding, partial last units, each placement
// function on a crafted bitmap, physical addresses, and threads that
// allocate and free at once without ever sharing a byte.
#include <climits>
#include <gtest/gtest.h>
#include <atomic>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include <tarel/genalloc.h>

namespace {

// A pool over a real buffer so allocations can be written to.
struct Pool {
	gen_pool *pool;
	std::vector<unsigned char> mem;
	unsigned long base;

	Pool(int order, size_t size, size_t misalign = 0) : mem(size + 128 + misalign)
	{
		pool = gen_pool_create(order, -1);
		base = ((unsigned long)mem.data() + 63) / 64 * 64 + misalign;
		EXPECT_EQ(gen_pool_add_virt(pool, base, 0x100000, size, -1), 0);
	}
	~Pool()
	{
		gen_pool_destroy(pool);
	}
	unsigned long unit(unsigned long addr) const
	{
		return (addr - base) >> pool->min_alloc_order;
	}
};

TEST(Genalloc, UnitsRoundUp)
{
	Pool p(5, 1024);
	unsigned long a = gen_pool_alloc(p.pool, 1);
	EXPECT_EQ(a, p.base);
	EXPECT_EQ(gen_pool_avail(p.pool), 1024U - 32);
	unsigned long b = gen_pool_alloc(p.pool, 33);
	EXPECT_EQ(b, p.base + 32);
	EXPECT_EQ(gen_pool_avail(p.pool), 1024U - 32 - 64);
	EXPECT_EQ(gen_pool_alloc(p.pool, 0), 0UL);
	gen_pool_free(p.pool, b, 33);
	gen_pool_free(p.pool, a, 1);
	EXPECT_EQ(gen_pool_avail(p.pool), 1024U);
}

// 100 bytes at 32-byte units: three units; the last 4 bytes are never
// handed out, but the size counts them.
TEST(Genalloc, PartialLastUnit)
{
	Pool p(5, 100);
	EXPECT_EQ(gen_pool_size(p.pool), 100U);
	EXPECT_EQ(gen_pool_alloc(p.pool, 100), 0UL);
	unsigned long a = gen_pool_alloc(p.pool, 96);
	EXPECT_EQ(a, p.base);
	EXPECT_EQ(gen_pool_alloc(p.pool, 1), 0UL);
	gen_pool_free(p.pool, a, 96);
}

TEST(Genalloc, OrderAlignedFit)
{
	Pool p(5, 1024);
	unsigned long one = gen_pool_alloc(p.pool, 32);
	unsigned long three = gen_pool_alloc_algo(p.pool, 96, gen_pool_first_fit_order_align, nullptr);
	EXPECT_EQ(p.unit(three) % 4, 0UL);
	EXPECT_EQ(p.unit(three), 4UL);
	gen_pool_free(p.pool, three, 96);
	gen_pool_free(p.pool, one, 32);
}

// A chunk at 32 mod 64: 64-byte alignment means odd units.
TEST(Genalloc, AlignedFitOnAMisalignedChunk)
{
	Pool p(5, 1024, 32);
	genpool_data_align align = { 64 };
	unsigned long a = gen_pool_alloc_algo(p.pool, 32, gen_pool_first_fit_align, &align);
	unsigned long b = gen_pool_alloc_algo(p.pool, 32, gen_pool_first_fit_align, &align);
	EXPECT_EQ(p.unit(a), 1UL);
	EXPECT_EQ(p.unit(b), 3UL);
	EXPECT_EQ(a % 64, 0UL);
	gen_pool_free(p.pool, a, 32);
	gen_pool_free(p.pool, b, 32);
}

TEST(Genalloc, FixedOffset)
{
	Pool p(5, 1024);
	genpool_data_fixed misaligned = { 48 }, at64 = { 64 };
	EXPECT_EQ(gen_pool_alloc_algo(p.pool, 32, gen_pool_fixed_alloc, &misaligned), 0UL); // warns
	unsigned long a = gen_pool_alloc_algo(p.pool, 32, gen_pool_fixed_alloc, &at64);
	EXPECT_EQ(a, p.base + 64);
	EXPECT_EQ(gen_pool_alloc_algo(p.pool, 32, gen_pool_fixed_alloc, &at64), 0UL); // taken
	gen_pool_free(p.pool, a, 32);
}

// Free runs of 5, 2 and 3 units: a request for 2 takes the run of 2.
TEST(Genalloc, BestFitTakesTheSmallestRun)
{
	Pool p(5, 13 * 32);
	unsigned long all = gen_pool_alloc(p.pool, 13 * 32);
	ASSERT_EQ(all, p.base);
	gen_pool_free(p.pool, p.base, 5 * 32);             // units 0-4
	gen_pool_free(p.pool, p.base + 6 * 32, 2 * 32);    // units 6-7
	gen_pool_free(p.pool, p.base + 9 * 32, 3 * 32);    // units 9-11
	unsigned long a = gen_pool_alloc_algo(p.pool, 64, gen_pool_best_fit, nullptr);
	EXPECT_EQ(p.unit(a), 6UL);
	unsigned long b = gen_pool_alloc_algo(p.pool, 64, gen_pool_best_fit, nullptr);
	EXPECT_EQ(p.unit(b), 9UL); // then the run of 3
	gen_pool_set_algo(p.pool, nullptr, nullptr);
	EXPECT_EQ(p.pool->algo, gen_pool_first_fit);
	for (unsigned long u : { 5UL, 8UL, 12UL }) // still held from the first allocation
		gen_pool_free(p.pool, p.base + u * 32, 32);
	gen_pool_free(p.pool, a, 64);
	gen_pool_free(p.pool, b, 64);
	EXPECT_EQ(gen_pool_avail(p.pool), 13U * 32);
}

TEST(Genalloc, AddressesAndDma)
{
	Pool p(5, 1024);
	EXPECT_EQ(gen_pool_virt_to_phys(p.pool, p.base + 100), 0x100000ULL + 100);
	EXPECT_EQ(gen_pool_virt_to_phys(p.pool, p.base + 1024), (phys_addr_t)-1);
	EXPECT_EQ(gen_pool_virt_to_phys(p.pool, p.base - 1), (phys_addr_t)-1);
	EXPECT_TRUE(addr_in_gen_pool(p.pool, p.base, 1024));
	EXPECT_FALSE(addr_in_gen_pool(p.pool, p.base + 1, 1024));

	memset((void *)p.base, 0xee, 1024);
	dma_addr_t dma = 0;
	auto *z = static_cast<unsigned char *>(gen_pool_dma_zalloc(p.pool, 40, &dma));
	ASSERT_NE(z, nullptr);
	EXPECT_EQ(dma, 0x100000ULL);
	for (int i = 0; i < 40; i++)
		EXPECT_EQ(z[i], 0);
	EXPECT_EQ(gen_pool_dma_alloc(nullptr, 40, &dma), nullptr);
	EXPECT_EQ(gen_pool_dma_alloc(p.pool, 4096, &dma), nullptr);
	gen_pool_free(p.pool, (unsigned long)z, 40);

	// A second chunk goes first in the list.
	std::vector<unsigned char> more(256);
	ASSERT_EQ(gen_pool_add(p.pool, (unsigned long)more.data(), 256, -1), 0);
	EXPECT_EQ(gen_pool_size(p.pool), 1024U + 256);
	unsigned long c = gen_pool_alloc(p.pool, 32);
	EXPECT_EQ(c, (unsigned long)more.data());
	EXPECT_EQ(gen_pool_virt_to_phys(p.pool, c), (phys_addr_t)-1);
	int chunks = 0;
	gen_pool_for_each_chunk(p.pool, [](gen_pool *, gen_pool_chunk *, void *data) { ++*(int *)data; },
				&chunks);
	EXPECT_EQ(chunks, 2);
	gen_pool_free(p.pool, c, 32);
}

// Threads allocate, fill, check and free at once: no byte is ever owned
// twice, and every unit comes back.
TEST(Genalloc, ConcurrentAllocationsNeverOverlap)
{
	Pool p(4, 64 * 1024);
	std::vector<std::atomic<int>> owner(64 * 1024);
	std::atomic<bool> overlap{ false };
	std::vector<std::thread> threads;

	for (int t = 1; t <= 4; t++) {
		threads.emplace_back([&, t] {
			std::mt19937 rng(t);
			for (int round = 0; round < 20000; round++) {
				size_t size = 1 + rng() % 300;
				unsigned long a = gen_pool_alloc(p.pool, size);
				if (!a)
					continue;
				unsigned long off = a - p.base;
				for (size_t i = 0; i < size; i++) {
					int expect = 0;
					if (!owner[off + i].compare_exchange_strong(expect, t))
						overlap = true;
				}
				for (size_t i = 0; i < size; i++)
					owner[off + i] = 0;
				gen_pool_free(p.pool, a, size);
			}
		});
	}
	for (auto &th : threads)
		th.join();
	EXPECT_FALSE(overlap);
	EXPECT_EQ(gen_pool_avail(p.pool), 64U * 1024);
}

} // namespace
