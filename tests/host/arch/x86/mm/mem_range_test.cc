/* Cutting direct-mapping requests into pieces by page size, the widening
 * of small pieces over memory, and the table of mapped frame ranges. */
#include <gtest/gtest.h>

#include "../../../../../arch/x86/mm/mm_internal.h"

#include <asm/page.h>
#include <tarel/memblock.h>
#include <tarel/range.h>

extern "C" {
extern int after_bootmem;
extern unsigned long max_pfn_mapped;
extern unsigned long max_low_pfn_mapped;
}

namespace {

constexpr unsigned long K = 1UL << 10, M = 1UL << 20, G = 1UL << 30;
constexpr unsigned SZ_2M = 1U << PG_LEVEL_2M, SZ_1G = 1U << PG_LEVEL_1G;

struct Piece {
	unsigned long start, end;
	unsigned mask;
};

struct memblock_region *const init_memory = memblock.memory.regions;

class MemRange : public ::testing::Test {
protected:
	void SetUp() override
	{
		memblock.memory.regions = init_memory;
		memblock.memory.cnt = 1;
		memblock.memory.total_size = 0;
		memblock.memory.regions[0] = { 0, 0, MEMBLOCK_NONE, MAX_NUMNODES };
		page_size_mask = SZ_2M | SZ_1G;
		after_bootmem = 1;
		reset_pfn_range_mapped();
	}
	void TearDown() override { after_bootmem = 0; }

	static void expect_pieces(unsigned long start, unsigned long end, std::initializer_list<Piece> want)
	{
		struct map_range mr[NR_RANGE_MR] = {};
		int n = split_mem_range(mr, 0, start, end);

		ASSERT_EQ((size_t)n, want.size()) << std::hex << "[" << start << ", " << end << ")";
		int i = 0;
		for (const Piece &p : want) {
			EXPECT_EQ(mr[i].start, p.start) << "piece " << i;
			EXPECT_EQ(mr[i].end, p.end) << "piece " << i;
			EXPECT_EQ(mr[i].page_size_mask, p.mask) << "piece " << i;
			i++;
		}
	}
};

/* After start-up nothing is widened: each piece has exactly the sizes its
 * own alignment allows. */
TEST_F(MemRange, SplitsByAlignment)
{
	expect_pieces(0, 1 * M, { { 0, 1 * M, 0 } });
	expect_pieces(1 * M, 3 * G,
		      { { 1 * M, 2 * M, 0 }, { 2 * M, 1 * G, SZ_2M }, { 1 * G, 3 * G, SZ_2M | SZ_1G } });
	/* Start and end in the same 2 MiB: one 4-KiB piece. */
	expect_pieces(2 * M + 4 * K, 4 * M - 8 * K, { { 2 * M + 4 * K, 4 * M - 8 * K, 0 } });
	/* All five pieces: head, 2 MiB up to 1 GiB, 1 GiB, 2 MiB tail, 4-KiB
	 * tail. */
	expect_pieces(1 * G - 2 * M - 4 * K, 2 * G + 2 * M + 4 * K,
		      { { 1 * G - 2 * M - 4 * K, 1 * G - 2 * M, 0 },
			{ 1 * G - 2 * M, 1 * G, SZ_2M },
			{ 1 * G, 2 * G, SZ_2M | SZ_1G },
			{ 2 * G, 2 * G + 2 * M, SZ_2M },
			{ 2 * G + 2 * M, 2 * G + 2 * M + 4 * K, 0 } });
}

/* "nogbpages" (or a processor without them): no piece may use 1 GiB, and
 * touching pieces of equal sizes fold into one. */
TEST_F(MemRange, WithoutGigabytePagesPiecesFold)
{
	page_size_mask = SZ_2M;
	expect_pieces(1 * M, 3 * G, { { 1 * M, 2 * M, 0 }, { 2 * M, 3 * G, SZ_2M } });
	page_size_mask = 0;
	expect_pieces(1 * M, 3 * G, { { 1 * M, 3 * G, 0 } });
}

/* During start-up a piece gets a larger page when the whole large page
 * around it is memory; a hole keeps it small. */
TEST_F(MemRange, WidensOverMemoryDuringStartUp)
{
	after_bootmem = 0;
	ASSERT_EQ(memblock_add(4 * K, 636 * K - 4 * K), 0);
	ASSERT_EQ(memblock_add(1 * M, 2 * G - 1 * M), 0);

	/* [1 MiB, 2 MiB): its 2 MiB holds the legacy hole. */
	expect_pieces(1 * M, 3 * M + 8 * K, { { 1 * M, 2 * M, 0 }, { 2 * M, 3 * M + 8 * K, SZ_2M } });
	/* [1 GiB, 2 GiB) is all memory: the 2-MiB head piece becomes a
	 * gigabyte piece as well. */
	expect_pieces(1 * G + 6 * M, 2 * G, { { 1 * G + 6 * M, 2 * G, SZ_2M | SZ_1G } });
	/* [2 GiB - 2 MiB, 2 GiB + 4 KiB): its tail lies past memory. */
	expect_pieces(2 * G - 2 * M, 2 * G + 4 * K, { { 2 * G - 2 * M, 2 * G, SZ_2M | SZ_1G },
						       { 2 * G, 2 * G + 4 * K, 0 } });
}

TEST_F(MemRange, MappedRangesMergeAndAnswer)
{
	add_pfn_range_mapped(0, 0x100);
	add_pfn_range_mapped(0x200, 0x300);
	EXPECT_TRUE(pfn_range_is_mapped(0x10, 0x20));
	EXPECT_TRUE(pfn_range_is_mapped(0x200, 0x300));
	/* Straddling two ranges that are not merged. */
	EXPECT_FALSE(pfn_range_is_mapped(0xf0, 0x210));
	EXPECT_EQ(max_pfn_mapped, 0x300UL);

	/* Filling the gap merges all three. */
	add_pfn_range_mapped(0x100, 0x200);
	EXPECT_TRUE(pfn_range_is_mapped(0xf0, 0x210));
	EXPECT_FALSE(pfn_range_is_mapped(0x2ff, 0x301));

	/* The low maximum stops at 4 GiB. */
	add_pfn_range_mapped(0xff000, 0x140000);
	EXPECT_EQ(max_pfn_mapped, 0x140000UL);
	EXPECT_EQ(max_low_pfn_mapped, 0x100000UL);
}

} // namespace
