// Scatter lists: chained tables and their release on failure, entry
// counts, copies against the list's end, the mapping iterator's first
// page, page lists, and the pool index.  Pages come from a page source in
// this test (aligned host memory, counted, failing on request), so a
// table that leaks a chunk shows in the counts and under AddressSanitizer.
#include <gtest/gtest.h>

#include <tarel/gfp.h>
#include <tarel/mm.h>
#include <tarel/scatterlist.h>
#include <tarel/slab.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "support/host_services.h"

namespace {
long pages_out;
long page_allocs;
long fail_page_alloc = -1; // fails the allocation with that number
} // namespace

// The page allocator, for the units under test: blocks of host memory at
// page alignment, so page_address and virt_to_page round-trip on them.
extern "C" {
unsigned long __get_free_pages(gfp_t gfp_mask, unsigned int order)
{
	if (page_allocs++ == fail_page_alloc)
		return 0;
	void *p = aligned_alloc(PAGE_SIZE, PAGE_SIZE << order);
	if (p) {
		pages_out += 1L << order;
		if (gfp_mask & __GFP_ZERO)
			memset(p, 0, PAGE_SIZE << order);
	}
	return (unsigned long)p;
}

void free_pages(unsigned long addr, unsigned int order)
{
	if (!addr)
		return;
	pages_out -= 1L << order;
	free((void *)addr);
}

struct page *alloc_pages_current(gfp_t gfp_mask, unsigned int order)
{
	unsigned long addr = __get_free_pages(gfp_mask, order);

	return addr ? virt_to_page((void *)addr) : nullptr;
}

void __free_pages(struct page *page, unsigned int order)
{
	free_pages((unsigned long)page_address(page), order);
}
}

namespace {

struct SgTest : ::testing::Test {
	long slab_before;

	void SetUp() override
	{
		pages_out = 0;
		page_allocs = 0;
		fail_page_alloc = -1;
		tarel_host_slab_fail_after = -1;
		slab_before = tarel_host_slab_live();
	}

	void TearDown() override
	{
		tarel_host_slab_fail_after = -1;
		EXPECT_EQ(pages_out, 0);
		EXPECT_EQ(tarel_host_slab_live(), slab_before);
	}
};

// Data entries and chain links of a table, walked by hand.
struct Shape {
	unsigned int data = 0, links = 0, chunks = 1;
};

Shape shape(sg_table *t)
{
	Shape s;
	scatterlist *sg = t->sgl;
	for (;;) {
		if (sg_is_chain(sg)) {
			s.links++;
			s.chunks++;
			sg = sg_chain_ptr(sg);
			continue;
		}
		s.data++;
		if (sg_is_last(sg))
			return s;
		sg++;
	}
}

TEST_F(SgTest, TablesChainPageSizedChunks)
{
	struct Row {
		unsigned int nents, chunks, pages;
	} rows[] = {
		{ 1, 1, 0 },
		{ 127, 1, 0 },
		{ 128, 1, 1 },    // one whole page, no link
		{ 129, 2, 1 },    // 127 data + link, then 2
		{ 254, 2, 1 },    // 127 + 127
		{ 255, 2, 2 },    // 127 + 128
		{ 300, 3, 2 },    // 127 + 127 + 46
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.nents);
		sg_table t;
		ASSERT_EQ(sg_alloc_table(&t, row.nents, GFP_KERNEL), 0);
		Shape s = shape(&t);
		EXPECT_EQ(s.data, row.nents);
		EXPECT_EQ(s.chunks, row.chunks);
		EXPECT_EQ(s.links, row.chunks - 1);
		EXPECT_EQ(t.nents, row.nents);
		EXPECT_EQ(t.orig_nents, row.nents);
		EXPECT_EQ(pages_out, (long)row.pages);
		EXPECT_EQ(sg_nents(t.sgl), (int)row.nents);
		sg_free_table(&t);
		EXPECT_EQ(t.sgl, nullptr);
	}

	sg_table t;
	EXPECT_EQ(sg_alloc_table(&t, 0, GFP_KERNEL), -EINVAL);
}

TEST_F(SgTest, FailedChunkLeavesNothing)
{
	sg_table t;

	// 300 entries: pages for the first two chunks, then 46 from kmalloc.
	fail_page_alloc = 1;
	EXPECT_EQ(sg_alloc_table(&t, 300, GFP_KERNEL), -ENOMEM);
	EXPECT_EQ(pages_out, 0);

	// The last chunk failing, after two full pages.
	fail_page_alloc = -1;
	tarel_host_slab_fail_after = 0;
	EXPECT_EQ(sg_alloc_table(&t, 300, GFP_KERNEL), -ENOMEM);
	EXPECT_EQ(pages_out, 0);

	// The first chunk failing.
	tarel_host_slab_fail_after = 0;
	EXPECT_EQ(sg_alloc_table(&t, 50, GFP_KERNEL), -ENOMEM);
	EXPECT_EQ(t.sgl, nullptr);
}

TEST_F(SgTest, CountsAndCopiesStopAtTheEnd)
{
	std::vector<u8> a(100), b(50), buf(200);
	for (size_t i = 0; i < a.size(); i++)
		a[i] = (u8)i;
	for (size_t i = 0; i < b.size(); i++)
		b[i] = (u8)(200 + i);

	// Two entries over two arrays chained together.
	scatterlist first[2], second[1];
	sg_init_table(first, 2);
	sg_init_table(second, 1);
	sg_set_buf(&first[0], a.data(), 100);
	sg_chain(first, 2, second);
	sg_set_buf(&second[0], b.data(), 50);

	EXPECT_EQ(sg_nents(first), 2);
	EXPECT_EQ(sg_nents_for_len(first, 0), 0);
	EXPECT_EQ(sg_nents_for_len(first, 100), 1);
	EXPECT_EQ(sg_nents_for_len(first, 150), 2);
	EXPECT_EQ(sg_nents_for_len(first, 151), -EINVAL);
	EXPECT_EQ(sg_nents_for_len(nullptr, 1), -EINVAL);
	EXPECT_EQ(sg_last(first, 2), &second[0]);

	EXPECT_EQ(sg_copy_to_buffer(first, 2, buf.data(), buf.size()), 150u);
	EXPECT_EQ(std::memcmp(buf.data(), a.data(), 100), 0);
	EXPECT_EQ(std::memcmp(buf.data() + 100, b.data(), 50), 0);

	EXPECT_EQ(sg_pcopy_to_buffer(first, 2, buf.data(), 10, 95), 10u);
	EXPECT_EQ(buf[0], 95);
	EXPECT_EQ(buf[5], 200);
	EXPECT_EQ(sg_pcopy_to_buffer(first, 2, buf.data(), 10, 150), 0u);
	EXPECT_EQ(sg_pcopy_to_buffer(first, 2, buf.data(), 10, 151), 0u);

	// Writing, and zeroing, across the chain.
	std::memset(buf.data(), 0x77, 20);
	EXPECT_EQ(sg_pcopy_from_buffer(first, 2, buf.data(), 20, 90), 20u);
	EXPECT_EQ(a[89], 89);
	EXPECT_EQ(a[90], 0x77);
	EXPECT_EQ(b[9], 0x77);
	EXPECT_EQ(b[10], 210);
	EXPECT_EQ(sg_zero_buffer(first, 2, 1000, 148), 2u);
	EXPECT_EQ(b[47], 247);
	EXPECT_EQ(b[48], 0);
	EXPECT_EQ(b[49], 0);
}

TEST_F(SgTest, MappingIteratorStartsInTheEntrysPage)
{
	u8 *mem = (u8 *)aligned_alloc(PAGE_SIZE, 3 * PAGE_SIZE);
	ASSERT_NE(mem, nullptr);
	for (unsigned int i = 0; i < 3 * PAGE_SIZE; i++)
		mem[i] = (u8)(i * 13);

	scatterlist sg[1];
	sg_init_table(sg, 1);
	sg_set_page(sg, virt_to_page(mem), 6000, 5000);

	sg_mapping_iter miter;
	sg_miter_start(&miter, sg, 1, SG_MITER_ATOMIC | SG_MITER_FROM_SG);
	ASSERT_TRUE(sg_miter_next(&miter));
	EXPECT_EQ(miter.addr, mem + 5000);
	EXPECT_EQ(miter.length, PAGE_SIZE - 904);
	ASSERT_TRUE(sg_miter_next(&miter));
	EXPECT_EQ(miter.addr, mem + 2 * PAGE_SIZE);
	EXPECT_EQ(miter.length, 6000 - (PAGE_SIZE - 904));
	EXPECT_FALSE(sg_miter_next(&miter));
	sg_miter_stop(&miter);

	// Skipping into the second piece.
	sg_miter_start(&miter, sg, 1, SG_MITER_FROM_SG);
	ASSERT_TRUE(sg_miter_skip(&miter, 3200));
	ASSERT_TRUE(sg_miter_next(&miter));
	EXPECT_EQ(miter.addr, mem + 8200);
	sg_miter_stop(&miter);
	free(mem);
}

TEST_F(SgTest, TablesFromPagesJoinContiguousFrames)
{
	// Frames 10, 20, 21 and 30: the middle two are contiguous.
	struct page *pages[4] = { pfn_to_page(10), pfn_to_page(20), pfn_to_page(21),
				  pfn_to_page(30) };
	struct Row {
		unsigned int max_segment;
		std::vector<unsigned int> lengths;
	} rows[] = {
		{ 0xFFFFF000U, { 3996, 8192, 3996 } },
		{ 4096, { 3996, 4096, 4096, 3996 } },
	};

	for (const Row &row : rows) {
		SCOPED_TRACE(row.max_segment);
		sg_table t;
		ASSERT_EQ(__sg_alloc_table_from_pages(&t, pages, 4, 100, 4 * PAGE_SIZE - 200,
						      row.max_segment, GFP_KERNEL), 0);
		ASSERT_EQ(t.nents, row.lengths.size());
		scatterlist *sg = t.sgl;
		for (size_t i = 0; i < row.lengths.size(); i++, sg = sg_next(sg)) {
			EXPECT_EQ(sg->length, row.lengths[i]) << i;
			EXPECT_EQ(sg->offset, i ? 0u : 100u);
		}
		EXPECT_EQ(sg_page(t.sgl), pages[0]);
		sg_free_table(&t);
	}

	sg_table t;
	EXPECT_EQ(__sg_alloc_table_from_pages(&t, pages, 4, 0, PAGE_SIZE, 100, GFP_KERNEL), -EINVAL);
}

TEST_F(SgTest, PageListsAndPoolIndex)
{
	unsigned int nent = 0;
	scatterlist *sgl = sgl_alloc(5000, GFP_KERNEL, &nent);

	ASSERT_NE(sgl, nullptr);
	EXPECT_EQ(nent, 2u);
	EXPECT_EQ(sgl[0].length, 4096u);
	EXPECT_EQ(sgl[1].length, 904u);
	EXPECT_TRUE(sg_is_last(&sgl[1]));
	EXPECT_EQ(pages_out, 2);
	sgl_free(sgl);

	// The second page failing frees the first.
	fail_page_alloc = page_allocs + 1;
	EXPECT_EQ(sgl_alloc(5000, GFP_KERNEL, &nent), nullptr);

	struct {
		unsigned short nents;
		unsigned int index;
	} pools[] = { { 1, 0 }, { 8, 0 }, { 9, 1 }, { 16, 1 }, { 17, 2 }, { 33, 3 },
		      { 64, 3 }, { 65, 4 }, { 128, 4 } };
	for (auto &p : pools)
		EXPECT_EQ(sg_pool_index(p.nents), p.index) << p.nents;
}

} // namespace
