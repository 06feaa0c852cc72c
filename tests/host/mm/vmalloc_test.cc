/* The lazy-purge threshold of kernel virtual areas: 32 MiB of address
 * space per step of the highest set bit of the online-processor count. */
#include <gtest/gtest.h>

#include <tarel/vmalloc.h>

namespace {

TEST(LazyMaxPages, GrowsWithTheHighestBitOfTheProcessorCount)
{
	struct {
		unsigned int cpus;
		unsigned long pages;
	} cases[] = {
		{ 0, 0 },
		{ 1, 8192 },
		{ 2, 16384 },
		{ 3, 16384 },
		{ 4, 24576 },
		{ 7, 24576 },
		{ 8, 32768 },
		{ 64, 7 * 8192 },
		{ 0xffffffffu, 32 * 8192UL },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.cpus);
		EXPECT_EQ(lazy_max_pages_for_cpus(c.cpus), c.pages);
	}
	/* 8192 pages is the 32 MiB step. */
	EXPECT_EQ(lazy_max_pages_for_cpus(1) * PAGE_SIZE, 32UL << 20);
}

} // namespace
