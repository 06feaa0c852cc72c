// The thread limit of fork_init: one eighth of memory in 16 KiB stacks,
// clamped to [20, 0x3FFFFFFF].
#include <gtest/gtest.h>

#include <tarel/sched/task.h>

namespace {

TEST(ForkInit, ThreadLimit)
{
	const struct {
		const char *what;
		u64 pages;
		int threads;
	} cases[] = {
		{ "no memory", 0, 20 },
		{ "tiny machine", 100, 20 },
		{ "just at the floor", 20 * 32, 20 },
		{ "512 MiB", 512ULL << 8, 4096 },
		{ "64 GiB", 64ULL << 18, 524288 },
		{ "limit reached", 0x3FFFFFFFULL * 32, 0x3FFFFFFF },
		{ "beyond the limit", 0x40000000ULL * 32, 0x3FFFFFFF },
		// 2^52 pages: the byte count would not fit in 64 bits.
		{ "product overflows", 1ULL << 52, 0x3FFFFFFF },
		{ "largest count", ~0ULL, 0x3FFFFFFF },
	};

	for (const auto &c : cases)
		EXPECT_EQ(fork_max_threads(c.pages), c.threads) << c.what;
}

} // namespace
