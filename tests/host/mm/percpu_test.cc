/* The per-CPU allocator's area allocation over a small first chunk: sizes
 * and alignments, the block hints across block boundaries, freeing that
 * rejoins free space, and the failure reports. */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#define SLAB_ENV_LOG_ONLY
#include "mm/slab_env.h"

#include <tarel/bitmap.h>
#include <tarel/percpu.h>

#include "../../../mm/percpu-internal.h"

/* The per-CPU area of this test: the first chunk covers it whole. */
#define CHUNK_PAGES 4
#define UNIT_SIZE (CHUNK_PAGES * 4096)
#define MAP_BITS (CHUNK_PAGES * PCPU_BITMAP_BLOCK_BITS)

extern "C" {
alignas(4096) char __per_cpu_start[UNIT_SIZE];
char __per_cpu_end[1];
char __per_cpu_load[1];
extern unsigned int tarel_host_warn_count;
extern char tarel_host_warn_text[16][256];

void *pcpu_alloc(size_t size, size_t align, bool reserved, gfp_t gfp);
int pcpu_alloc_area(struct pcpu_chunk *chunk, int alloc_bits, size_t align, int start);
void pcpu_free_area(struct pcpu_chunk *chunk, int off);
int pcpu_find_block_fit(struct pcpu_chunk *chunk, int alloc_bits, size_t align, bool pop_only);
}

namespace {

class Percpu : public ::testing::Test {
protected:
	static inline unsigned long offsets[NR_CPUS];
	static inline struct list_head slots[16];
	static inline struct pcpu_chunk *chunk;

	void SetUp() override
	{
		pcpu_unit_size = UNIT_SIZE;
		pcpu_unit_pages = CHUNK_PAGES;
		pcpu_nr_units = 1;
		pcpu_nr_slots = pcpu_size_to_slot(UNIT_SIZE - 1) + 2;
		ASSERT_LE(pcpu_nr_slots, 16);
		for (int i = 0; i < pcpu_nr_slots; i++)
			INIT_LIST_HEAD(&slots[i]);
		pcpu_slot = slots;
		pcpu_unit_offsets = offsets;
		pcpu_base_addr = __per_cpu_start;
		pcpu_reserved_chunk = nullptr;
		pcpu_nr_empty_pop_pages = CHUNK_PAGES;

		chunk = (struct pcpu_chunk *)calloc(1, sizeof(*chunk) + sizeof(unsigned long));
		chunk->alloc_map = (unsigned long *)calloc(BITS_TO_LONGS(MAP_BITS), sizeof(long));
		chunk->bound_map = (unsigned long *)calloc(BITS_TO_LONGS(MAP_BITS + 1), sizeof(long));
		chunk->md_blocks = (struct pcpu_block_md *)calloc(CHUNK_PAGES, sizeof(struct pcpu_block_md));
		INIT_LIST_HEAD(&chunk->list);
		for (int i = 0; i < CHUNK_PAGES; i++)
			chunk->md_blocks[i] = {PCPU_BITMAP_BLOCK_BITS, 0, PCPU_BITMAP_BLOCK_BITS,
					       PCPU_BITMAP_BLOCK_BITS, 0};
		chunk->base_addr = __per_cpu_start;
		chunk->nr_pages = CHUNK_PAGES;
		chunk->nr_populated = CHUNK_PAGES;
		chunk->nr_empty_pop_pages = CHUNK_PAGES;
		chunk->populated[0] = (1UL << CHUNK_PAGES) - 1;
		chunk->immutable = true;
		chunk->contig_bits = MAP_BITS;
		chunk->free_bytes = UNIT_SIZE;
		pcpu_chunk_relocate(chunk, -1);
		pcpu_first_chunk = chunk;
	}

	void TearDown() override
	{
		free(chunk->alloc_map);
		free(chunk->bound_map);
		free(chunk->md_blocks);
		free(chunk);
		pcpu_first_chunk = nullptr;
	}

	static long off(void *p)
	{
		return (char *)p - __per_cpu_start;
	}

	static void expect_block_free(int i)
	{
		SCOPED_TRACE(i);
		const struct pcpu_block_md &b = chunk->md_blocks[i];
		EXPECT_EQ(b.contig_hint, PCPU_BITMAP_BLOCK_BITS);
		EXPECT_EQ(b.contig_hint_start, 0);
		EXPECT_EQ(b.left_free, PCPU_BITMAP_BLOCK_BITS);
		EXPECT_EQ(b.right_free, PCPU_BITMAP_BLOCK_BITS);
		EXPECT_EQ(b.first_free, 0);
	}
};

TEST_F(Percpu, SizesRoundToGranulesAndAlignmentsHold)
{
	void *a = __alloc_percpu(1, 1);
	void *b = __alloc_percpu(3, 2);
	void *c = __alloc_percpu(64, 64);
	ASSERT_NE(a, nullptr);
	ASSERT_NE(b, nullptr);
	ASSERT_NE(c, nullptr);
	EXPECT_EQ(off(a), 0);
	EXPECT_EQ(off(b), 4);
	EXPECT_EQ(off(c), 64);
	EXPECT_EQ(chunk->free_bytes, UNIT_SIZE - 4 - 4 - 64);
	EXPECT_EQ(chunk->first_bit, 2);

	/* Every CPU's copy is zeroed. */
	memset(c, 0xff, 64);
	free_percpu(c);
	c = __alloc_percpu(64, 64);
	EXPECT_EQ(off(c), 64);
	EXPECT_EQ(((unsigned char *)c)[63], 0);

	free_percpu(a);
	free_percpu(b);
	free_percpu(c);
	free_percpu(nullptr);
	EXPECT_EQ(chunk->free_bytes, UNIT_SIZE);
	EXPECT_EQ(chunk->contig_bits, MAP_BITS);
	EXPECT_EQ(chunk->first_bit, 0);
}

TEST_F(Percpu, IllegalRequestsWarn)
{
	const struct {
		size_t size, align;
		const char *text;
	} cases[] = {
		{0, 8, "illegal size (0) or align (8) for percpu allocation"},
		{PCPU_MIN_UNIT_SIZE + 4, 4, "illegal size (32772) or align (4)"},
		{8, 8192, "illegal size (8) or align (8192)"},
		{8, 12, "illegal size (8) or align (12)"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.text);
		unsigned int warns = tarel_host_warn_count;
		EXPECT_EQ(__alloc_percpu(c.size, c.align), nullptr);
		ASSERT_EQ(tarel_host_warn_count, warns + 1);
		EXPECT_NE(std::string(tarel_host_warn_text[warns % 16]).find(c.text), std::string::npos);
	}
	/* Quietly with __GFP_NOWARN. */
	unsigned int warns = tarel_host_warn_count;
	EXPECT_EQ(__alloc_percpu_gfp(0, 4, GFP_KERNEL | __GFP_NOWARN), nullptr);
	EXPECT_EQ(tarel_host_warn_count, warns);
}

TEST_F(Percpu, HintsAcrossABlockBoundary)
{
	/* 1000 granules, then 100 that cross into block 1. */
	void *a = __alloc_percpu(4000, 4);
	void *b = __alloc_percpu(400, 4);
	ASSERT_NE(a, nullptr);
	ASSERT_NE(b, nullptr);
	EXPECT_EQ(off(a), 0);
	EXPECT_EQ(off(b), 4000);

	const struct pcpu_block_md &b0 = chunk->md_blocks[0], &b1 = chunk->md_blocks[1];
	EXPECT_EQ(b0.contig_hint, 0);
	EXPECT_EQ(b0.left_free, 0);
	EXPECT_EQ(b0.right_free, 0);
	EXPECT_EQ(b0.first_free, PCPU_BITMAP_BLOCK_BITS);
	EXPECT_EQ(b1.left_free, 0);
	EXPECT_EQ(b1.first_free, 1100 - 1024);
	EXPECT_EQ(b1.contig_hint_start, 1100 - 1024);
	EXPECT_EQ(b1.contig_hint, 2048 - 1100);
	EXPECT_EQ(b1.right_free, 2048 - 1100);
	EXPECT_EQ(chunk->contig_bits, MAP_BITS - 1100);
	EXPECT_EQ(chunk->contig_bits_start, 1100);

	/* A request that only fits from block 1's tail into block 2. */
	void *c = __alloc_percpu(4096, 4096);
	ASSERT_NE(c, nullptr);
	EXPECT_EQ(off(c), 8192);

	/* Free in the other order: the run rejoins across the boundary. */
	free_percpu(a);
	EXPECT_EQ(chunk->md_blocks[0].contig_hint, 1000);
	EXPECT_EQ(chunk->md_blocks[0].left_free, 1000);
	free_percpu(b);
	free_percpu(c);
	for (int i = 0; i < CHUNK_PAGES; i++)
		expect_block_free(i);
	EXPECT_EQ(chunk->contig_bits, MAP_BITS);
	EXPECT_EQ(chunk->contig_bits_start, 0);
	EXPECT_EQ(chunk->free_bytes, UNIT_SIZE);
}

TEST_F(Percpu, TwoFreesRestoreTheBlocksBetween)
{
	void *head = __alloc_percpu(8, 4);
	void *big = __alloc_percpu(12000, 4); /* bits 2 .. 3002: blocks 0-2 */
	void *tail = __alloc_percpu(8, 4);
	ASSERT_NE(big, nullptr);
	EXPECT_EQ(chunk->md_blocks[1].contig_hint, 0);

	free_percpu(big);
	expect_block_free(1);
	free_percpu(head);
	free_percpu(tail);
	for (int i = 0; i < CHUNK_PAGES; i++)
		expect_block_free(i);
	EXPECT_EQ(chunk->contig_bits, MAP_BITS);
}

TEST_F(Percpu, FullChunkFailsWithAReport)
{
	std::vector<void *> got;

	for (void *p; (p = __alloc_percpu(4096, 4096)); )
		got.push_back(p);
	EXPECT_EQ(got.size(), (size_t)CHUNK_PAGES);
	EXPECT_EQ(pcpu_chunk_slot(chunk), 0);

	klog::clear();
	EXPECT_EQ(__alloc_percpu(4, 4), nullptr);
	EXPECT_NE(klog::flushed().find(
			  "percpu: allocation failed, size=4 align=4 atomic=0, failed to allocate new chunk"),
		  std::string::npos);
	/* An atomic request fails without the report. */
	klog::clear();
	EXPECT_EQ(__alloc_percpu_gfp(4, 4, GFP_NOWAIT), nullptr);
	EXPECT_EQ(klog::flushed(), "");

	for (void *p : got)
		free_percpu(p);
	EXPECT_EQ(pcpu_chunk_slot(chunk), pcpu_nr_slots - 1);
}

TEST_F(Percpu, FailureReportsStopAfterTen)
{
	std::vector<void *> got;

	for (void *p; (p = __alloc_percpu_gfp(4096, 4096, GFP_KERNEL | __GFP_NOWARN)); )
		got.push_back(p);

	klog::clear();
	for (int i = 0; i < 12; i++)
		EXPECT_EQ(__alloc_percpu(8, 8), nullptr);
	const std::string &log = klog::flushed();
	size_t limit = log.find("percpu: limit reached, disable warning");
	ASSERT_NE(limit, std::string::npos);
	EXPECT_EQ(log.find("limit reached", limit + sizeof("percpu: limit reached")), std::string::npos);
	EXPECT_EQ(log.find("allocation failed", limit), std::string::npos);
	EXPECT_NE(log.find("allocation failed"), std::string::npos);

	for (void *p : got)
		free_percpu(p);
}

} // namespace
