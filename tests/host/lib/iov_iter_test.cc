// The I/O vector iterator: kernel- and page-segment iterators against a
// flat model at every start and budget (bytes, data and the cursor), the
// revert rules, the queries and page extraction, the page-range check on
// compound pages, user iterators faulting on a protected page (copies,
// checksums, the all-or-nothing forms), the machine-check-safe copy, the
// imports and the duplicate.  Pipe iterators, which nothing can make yet,
// only warn.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "support/host_services.h"
#include "support/user_fault.h"

#include <tarel/compat.h>
#include <tarel/errno.h>
#include <tarel/jump_label.h>
#include <tarel/mm.h>
#include <tarel/page-flags.h>
#include <tarel/uaccess.h>
#include <tarel/uio.h>

extern "C" unsigned int tarel_host_warn_count;
extern struct static_key_false mcsafe_key;
extern "C" unsigned long page_offset_base, vmemmap_base;

// ---- Doubles of the services the imports and page extraction call ----

namespace {
struct GupCall {
	unsigned long start;
	int nr_pages, write;
	int calls;
	int result; // < 0: returned as is; else pages pinned (at most nr_pages)
};
GupCall gup;
} // namespace

extern "C" int get_user_pages_fast(unsigned long start, int nr_pages, int write,
				   struct page **pages)
{
	gup.start = start;
	gup.nr_pages = nr_pages;
	gup.write = write;
	gup.calls++;
	if (gup.result < 0)
		return gup.result;
	int n = gup.result < nr_pages ? gup.result : nr_pages;
	for (int k = 0; k < n; k++)
		pages[k] = nullptr;
	return n;
}

// Reads the user array once, checks it, and uses the fast array when it
// is big enough, as the open-files code does.
extern "C" ssize_t rw_copy_check_uvector(int type, const struct iovec __user *uvector,
					 unsigned long nr_segs, unsigned long fast_segs,
					 struct iovec *fast_pointer, struct iovec **ret_pointer)
{
	struct iovec *iov = fast_pointer;
	ssize_t total = 0;

	*ret_pointer = fast_pointer;
	if (nr_segs > UIO_MAXIOV)
		return -EINVAL;
	if (nr_segs > fast_segs) {
		iov = (struct iovec *)kmalloc(nr_segs * sizeof(*iov), GFP_KERNEL);
		if (!iov)
			return -ENOMEM;
		*ret_pointer = iov;
	}
	if (copy_from_user(iov, uvector, nr_segs * sizeof(*iov)))
		return -EFAULT;
	for (unsigned long k = 0; k < nr_segs; k++) {
		if ((ssize_t)iov[k].iov_len < 0)
			return -EINVAL;
		total += iov[k].iov_len;
	}
	return total;
}

namespace {

unsigned char pattern(size_t i)
{
	return (unsigned char)(i * 7 + 3);
}

// ---- The flat model ----

// A small arena standing in for physical memory, with its page
// descriptors: page k's bytes are at arena + k * 4096.
class FakeMemory {
public:
	static constexpr size_t kPages = 32;

	FakeMemory()
	{
		arena_ = (unsigned char *)aligned_alloc(4096, kPages * 4096);
		memmap_ = (struct page *)calloc(kPages, sizeof(struct page));
		saved_offset_ = page_offset_base;
		saved_vmemmap_ = vmemmap_base;
		page_offset_base = (unsigned long)arena_;
		vmemmap_base = (unsigned long)memmap_;
		for (size_t k = 0; k < kPages; k++)
			atomic_set(&memmap_[k]._refcount, 1);
	}
	~FakeMemory()
	{
		page_offset_base = saved_offset_;
		vmemmap_base = saved_vmemmap_;
		free(memmap_);
		free(arena_);
	}
	struct page *page(size_t k) { return &memmap_[k]; }
	unsigned char *bytes(size_t k) { return arena_ + k * 4096; }

private:
	unsigned char *arena_;
	struct page *memmap_;
	unsigned long saved_offset_, saved_vmemmap_;
};

// Segment lengths with empty segments first, in the middle and last,
// 1-byte segments, and a count below their sum.
const std::vector<size_t> kLengths = { 0, 3, 1, 0, 0, 7, 1, 1, 0, 12, 2, 0 };
constexpr size_t kCount = 3 + 1 + 7 + 1 + 1 + 12 + 2 - 3;

struct Cursor {
	size_t seg, offset, nr_segs, count;
	bool operator==(const Cursor &o) const
	{
		return seg == o.seg && offset == o.offset && nr_segs == o.nr_segs && count == o.count;
	}
};

std::ostream &operator<<(std::ostream &os, const Cursor &c)
{
	return os << "{seg " << c.seg << ", offset " << c.offset << ", nr_segs " << c.nr_segs
		  << ", count " << c.count << "}";
}

// Where the model's cursor rests after k bytes from (seg, offset): a
// segment that is used up is left when the next byte is taken, and a walk
// that ends exactly at a segment's end moves on to the next one.
Cursor model_after(const std::vector<size_t> &len, Cursor c, size_t k)
{
	if (!k)
		return c;
	c.count -= k;
	while (k) {
		if (c.offset == len[c.seg]) {
			c.seg++;
			c.offset = 0;
			continue;
		}
		size_t step = std::min(k, len[c.seg] - c.offset);
		c.offset += step;
		k -= step;
	}
	if (c.offset == len[c.seg]) {
		c.seg++;
		c.offset = 0;
	}
	c.nr_segs = len.size() - c.seg;
	return c;
}

// Both kinds over the same lengths: kernel segments in one buffer, page
// segments one per page at a nonzero offset.
class SegmentIters : public ::testing::Test {
protected:
	SegmentIters()
	{
		for (size_t s = 0; s < kLengths.size(); s++) {
			kvecs_.push_back({ kbuf_ + 64 * s, kLengths[s] });
			bvecs_.push_back({ mem_.page(s), (unsigned int)kLengths[s],
					   (unsigned int)(100 + 37 * s) });
		}
	}

	// The memory of the model's byte at a segment and offset.
	unsigned char *at(bool pages, size_t seg, size_t off)
	{
		if (pages)
			return mem_.bytes(seg) + bvecs_[seg].bv_offset + off;
		return kbuf_ + 64 * seg + off;
	}
	// Every byte of every segment.
	void fill(bool pages, unsigned char v)
	{
		for (size_t s = 0; s < kLengths.size(); s++)
			memset(at(pages, s, 0), v, kLengths[s]);
	}
	struct iov_iter make(bool pages, unsigned int dir)
	{
		struct iov_iter i;

		if (pages)
			iov_iter_bvec(&i, ITER_BVEC | dir, bvecs_.data(), bvecs_.size(), kCount);
		else
			iov_iter_kvec(&i, ITER_KVEC | dir, kvecs_.data(), kvecs_.size(), kCount);
		return i;
	}
	Cursor cursor(bool pages, const struct iov_iter &i)
	{
		size_t seg = pages ? i.bvec - bvecs_.data() : i.kvec - kvecs_.data();
		return { seg, i.iov_offset, i.nr_segs, i.count };
	}
	// The memory of logical byte j counted from cursor c.
	unsigned char *logical(bool pages, Cursor c, size_t j)
	{
		Cursor at_j = c;
		for (;;) {
			if (at_j.offset == kLengths[at_j.seg]) {
				at_j.seg++;
				at_j.offset = 0;
				continue;
			}
			if (j < kLengths[at_j.seg] - at_j.offset)
				return at(pages, at_j.seg, at_j.offset + j);
			j -= kLengths[at_j.seg] - at_j.offset;
			at_j.seg++;
			at_j.offset = 0;
		}
	}

	FakeMemory mem_;
	unsigned char kbuf_[64 * 16];
	std::vector<struct kvec> kvecs_;
	std::vector<struct bio_vec> bvecs_;
};

enum class Op { CopyTo, CopyFrom, Zero, Advance };

// From every start and at every budget, each operation moves what the
// model says, touches exactly those bytes and leaves the model's cursor.
TEST_F(SegmentIters, EveryOperationMatchesTheFlatModel)
{
	for (bool pages : { false, true }) {
		for (Op op : { Op::CopyTo, Op::CopyFrom, Op::Zero, Op::Advance }) {
			for (size_t start = 0; start <= kCount; start++) {
				for (size_t budget = 0; budget <= kCount - start + 2; budget++) {
					unsigned int dir = op == Op::CopyFrom ? WRITE : READ;
					struct iov_iter i = make(pages, dir);
					unsigned char buf[64];
					size_t want = std::min(budget, kCount - start), got = 0;

					iov_iter_advance(&i, start);
					Cursor c0 = cursor(pages, i);
					ASSERT_EQ(c0, model_after(kLengths, { 0, 0, kLengths.size(), kCount }, start));
					// Segment bytes by their logical index from the cursor.
					fill(pages, 0xee);
					for (size_t j = 0; j < kCount - start; j++)
						*logical(pages, c0, j) = pattern(j + 50);
					for (size_t j = 0; j < sizeof(buf); j++)
						buf[j] = pattern(j);

					switch (op) {
					case Op::CopyTo:
						got = _copy_to_iter(buf, budget, &i);
						break;
					case Op::CopyFrom:
						memset(buf, 0x11, sizeof(buf));
						got = _copy_from_iter(buf, budget, &i);
						break;
					case Op::Zero:
						got = iov_iter_zero(budget, &i);
						break;
					case Op::Advance:
						iov_iter_advance(&i, budget);
						got = want;
						break;
					}
					std::string where = std::string(pages ? "pages" : "kernel") + " op " +
							    std::to_string((int)op) + " start " +
							    std::to_string(start) + " budget " +
							    std::to_string(budget);
					ASSERT_EQ(got, want) << where;
					ASSERT_EQ(cursor(pages, i), model_after(kLengths, c0, want)) << where;
					for (size_t j = 0; j < kCount - start; j++) {
						unsigned char b = *logical(pages, c0, j), expect = pattern(j + 50);

						if (j < want && op == Op::CopyTo)
							expect = pattern(j);
						if (j < want && op == Op::Zero)
							expect = 0;
						ASSERT_EQ(b, expect) << where << " segment byte " << j;
					}
					if (op == Op::CopyFrom) {
						for (size_t j = 0; j < sizeof(buf); j++)
							ASSERT_EQ(buf[j], j < want ? pattern(j + 50) : 0x11)
								<< where << " buffer byte " << j;
					}
				}
			}
		}
	}
}

TEST_F(SegmentIters, RevertStepsBackOverEmptySegments)
{
	struct kvec v[4] = { { kbuf_, 4 }, { kbuf_, 0 }, { kbuf_, 0 }, { kbuf_, 4 } };
	struct iov_iter i;

	iov_iter_kvec(&i, ITER_KVEC | READ, v, 4, 8);
	iov_iter_advance(&i, 6);
	EXPECT_EQ(i.kvec, &v[3]);
	EXPECT_EQ(i.iov_offset, 2u);
	iov_iter_revert(&i, 6);
	EXPECT_EQ(i.kvec, &v[0]);
	EXPECT_EQ(i.iov_offset, 0u);
	EXPECT_EQ(i.nr_segs, 4u);
	EXPECT_EQ(i.count, 8u);

	// Within the segment the cursor rests in.
	iov_iter_advance(&i, 3);
	iov_iter_revert(&i, 2);
	EXPECT_EQ(i.kvec, &v[0]);
	EXPECT_EQ(i.iov_offset, 1u);
	EXPECT_EQ(i.count, 7u);
}

TEST_F(SegmentIters, RevertRefusesMoreThanTheLargestTransfer)
{
	struct kvec big = { (void *)0x1000, 0x80000000UL };
	struct iov_iter i;

	iov_iter_kvec(&i, ITER_KVEC | READ, &big, 1, big.iov_len);
	iov_iter_advance(&i, 0x7ffff000);
	unsigned int warnings = tarel_host_warn_count;
	iov_iter_revert(&i, 0x7ffff001);
	EXPECT_EQ(tarel_host_warn_count, warnings + 1);
	EXPECT_EQ(i.count, 0x80000000UL - 0x7ffff000);
	EXPECT_EQ(i.iov_offset, 0x7ffff000u);
	iov_iter_revert(&i, 0x7ffff000);
	EXPECT_EQ(i.count, 0x80000000UL);
	EXPECT_EQ(i.iov_offset, 0u);
	EXPECT_EQ(tarel_host_warn_count, warnings + 1);
}

TEST_F(SegmentIters, Queries)
{
	struct iov_iter i = make(false, READ);

	// 9 pieces touch at least one page each: the count stops at the cap.
	EXPECT_EQ(iov_iter_npages(&i, 3), 3);
	EXPECT_GT(iov_iter_npages(&i, 100), 3);
	i = make(true, READ);
	EXPECT_EQ(iov_iter_npages(&i, 100), 6); // one per non-empty page piece
	EXPECT_EQ(iov_iter_npages(&i, 2), 2);

	struct kvec one = { kbuf_ + 5, 17 };
	iov_iter_kvec(&i, ITER_KVEC | READ, &one, 1, 17);
	EXPECT_EQ(iov_iter_gap_alignment(&i), 0u);
	EXPECT_EQ(iov_iter_alignment(&i), (unsigned long)(kbuf_ + 5) | 17);
	EXPECT_EQ(iov_iter_single_seg_count(&i), 17u);

	// Two pieces: the second start and the first piece's remaining count.
	struct kvec two[2] = { { (void *)0x1000, 0x200 }, { (void *)0x3000, 0x100 } };
	iov_iter_kvec(&i, ITER_KVEC | READ, two, 2, 0x300);
	EXPECT_EQ(iov_iter_gap_alignment(&i), 0x3000UL | 0x300);
	EXPECT_EQ(iov_iter_single_seg_count(&i), 0x200u);
}

int record_range(struct kvec *v, void *context)
{
	auto *seen = (std::vector<std::pair<void *, size_t>> *)context;

	seen->push_back({ v->iov_base, v->iov_len });
	return (int)seen->size() * 10;
}

TEST_F(SegmentIters, PageExtractionAndRanges)
{
	struct page *pages[4];
	size_t start = 99;
	struct iov_iter i = make(false, READ);

	EXPECT_EQ(iov_iter_get_pages(&i, pages, 100, 4, &start), -EFAULT);

	// Page pieces: the first non-empty one, with one more reference.
	i = make(true, READ);
	iov_iter_advance(&i, 2);
	int refs = page_count(mem_.page(1));
	EXPECT_EQ(iov_iter_get_pages(&i, pages, 100, 4, &start), 1);
	EXPECT_EQ(pages[0], mem_.page(1));
	EXPECT_EQ(start, bvecs_[1].bv_offset + 2);
	EXPECT_EQ(page_count(mem_.page(1)), refs + 1);
	struct page **alloc = nullptr;
	EXPECT_EQ(iov_iter_get_pages_alloc(&i, &alloc, 100, &start), 1);
	ASSERT_NE(alloc, nullptr);
	EXPECT_EQ(alloc[0], mem_.page(1));
	kvfree(alloc);
	EXPECT_EQ(iov_iter_get_pages(&i, pages, 0, 4, &start), 0);

	// Ranges: each piece as a kernel segment, the last result returned.
	std::vector<std::pair<void *, size_t>> seen;
	i = make(true, READ);
	EXPECT_EQ(iov_iter_for_each_range(&i, 5, record_range, &seen), 30);
	ASSERT_EQ(seen.size(), 3u);
	EXPECT_EQ(seen[0].first, at(true, 1, 0));
	EXPECT_EQ(seen[0].second, 3u);
	EXPECT_EQ(seen[2].first, at(true, 5, 0));
	EXPECT_EQ(seen[2].second, 1u);
	EXPECT_EQ(i.count, kCount); // not advanced
	EXPECT_EQ(iov_iter_for_each_range(&i, 0, record_range, &seen), 0);

	struct iovec uv = { kbuf_, 8 };
	seen.clear();
	iov_iter_init(&i, READ, &uv, 1, 8);
	EXPECT_EQ(iov_iter_for_each_range(&i, 8, record_range, &seen), -EINVAL);
	EXPECT_TRUE(seen.empty());
}

TEST_F(SegmentIters, DupCopiesTheRemainingSegments)
{
	struct iov_iter i = make(false, READ), dup;

	iov_iter_advance(&i, 4);
	const void *copy = dup_iter(&dup, &i, GFP_KERNEL);
	ASSERT_NE(copy, nullptr);
	EXPECT_EQ(dup.kvec, copy);
	EXPECT_EQ(dup.nr_segs, i.nr_segs);
	EXPECT_EQ(dup.count, i.count);
	EXPECT_EQ(dup.iov_offset, i.iov_offset);
	EXPECT_EQ(memcmp(copy, i.kvec, i.nr_segs * 16), 0);
	kfree(copy);
}

// No pipe iterator can be made yet: a hand-made one gets a warning and
// nothing from every operation that needs the pipe code.
TEST_F(SegmentIters, PipeIteratorsOnlyWarn)
{
	struct iov_iter i = {};
	struct iov_iter dup;
	unsigned char buf[8] = {};
	__wsum csum = 0;
	struct page *pages[1];
	size_t start;
	unsigned int warnings = tarel_host_warn_count;

	i.type = ITER_PIPE | READ;
	i.count = 8;
	EXPECT_EQ(_copy_to_iter(buf, 8, &i), 0u);
	EXPECT_EQ(_copy_from_iter(buf, 8, &i), 0u);
	EXPECT_FALSE(_copy_from_iter_full(buf, 8, &i));
	EXPECT_EQ(_copy_from_iter_nocache(buf, 8, &i), 0u);
	EXPECT_EQ(_copy_from_iter_flushcache(buf, 8, &i), 0u);
	EXPECT_EQ(iov_iter_zero(8, &i), 0u);
	EXPECT_EQ(csum_and_copy_to_iter(buf, 8, &csum, &i), 0u);
	EXPECT_EQ(csum_and_copy_from_iter(buf, 8, &csum, &i), 0u);
	EXPECT_FALSE(csum_and_copy_from_iter_full(buf, 8, &csum, &i));
	EXPECT_EQ(iov_iter_get_pages(&i, pages, 8, 1, &start), 0);
	EXPECT_EQ(dup_iter(&dup, &i, GFP_KERNEL), nullptr);
	EXPECT_EQ(iov_iter_gap_alignment(&i), 0xffffffffUL);
	EXPECT_EQ(tarel_host_warn_count, warnings + 12);
	EXPECT_EQ(i.count, 8u);
}

TEST_F(SegmentIters, InitFollowsTheAddressLimit)
{
	struct iovec v = { kbuf_, 4 };
	struct iov_iter i;

	iov_iter_init(&i, WRITE, &v, 1, 4);
	EXPECT_EQ(i.type, ITER_IOVEC | WRITE);
	mm_segment_t old = get_fs();
	set_fs(KERNEL_DS);
	iov_iter_init(&i, READ, &v, 1, 4);
	set_fs(old);
	clear_tsk_thread_flag(current, TIF_FSCHECK);
	EXPECT_EQ(i.type, ITER_KVEC | READ);
	EXPECT_EQ((const void *)i.kvec, (const void *)&v);
}

TEST(IovIterDeathTest, KvecWithoutItsKindIsABug)
{
	struct kvec v = { nullptr, 0 };
	struct iov_iter i;

	EXPECT_DEATH(iov_iter_kvec(&i, READ, &v, 1, 0), "kernel BUG");
}

// 200 bytes at offset 4000 cross the page: refused on an ordinary page,
// accepted on the head of an order-1 compound page, refused on its tail.
TEST_F(SegmentIters, PageCopiesStayInsideTheirPage)
{
	unsigned char buf[200];
	struct kvec v = { buf, sizeof(buf) };
	struct iov_iter i;
	unsigned int warnings = tarel_host_warn_count;

	iov_iter_kvec(&i, ITER_KVEC | READ, &v, 1, sizeof(buf));
	EXPECT_EQ(copy_page_to_iter(mem_.page(20), 4000, 200, &i), 0u);
	EXPECT_EQ(tarel_host_warn_count, warnings + 1);

	SetPageHead(mem_.page(22));
	set_compound_order(mem_.page(22), 1);
	set_compound_head(mem_.page(23), mem_.page(22));
	memset(mem_.bytes(22) + 4000, 0x5a, 200);
	EXPECT_EQ(copy_page_to_iter(mem_.page(22), 4000, 200, &i), 200u);
	EXPECT_EQ(buf[199], 0x5a);
	iov_iter_kvec(&i, ITER_KVEC | READ, &v, 1, sizeof(buf));
	EXPECT_EQ(copy_page_to_iter(mem_.page(23), 4000, 200, &i), 0u);
	EXPECT_EQ(copy_page_from_iter(mem_.page(23), 4000, 200, &i), 0u);
	EXPECT_EQ(tarel_host_warn_count, warnings + 3);
	EXPECT_EQ(i.count, sizeof(buf));
}

// ---- User iterators ----

class UserIters : public ::testing::Test {
protected:
	unsigned char *boundary() { return pages_.boundary(); }

	HostFaultFixups fixups_;
	GuardedPages pages_;
	unsigned char first_[48];
};

// The second segment runs into the protected page after 100 bytes.
TEST_F(UserIters, CopiesStopAtTheFault)
{
	struct iovec v[2] = { { first_, sizeof(first_) }, { boundary() - 100, 300 } };
	unsigned char src[348], dst[348];
	struct iov_iter i;

	pages_.protect(PROT_NONE);
	for (size_t k = 0; k < sizeof(src); k++)
		src[k] = pattern(k);
	iov_iter_init(&i, READ, v, 2, 348);
	EXPECT_EQ(_copy_to_iter(src, 348, &i), sizeof(first_) + 100);
	EXPECT_EQ(i.iov, &v[1]);
	EXPECT_EQ(i.iov_offset, 100u);
	EXPECT_EQ(i.count, 200u);
	EXPECT_EQ(memcmp(boundary() - 100, src + sizeof(first_), 100), 0);

	iov_iter_init(&i, WRITE, v, 2, 348);
	EXPECT_FALSE(_copy_from_iter_full(dst, 348, &i));
	EXPECT_EQ(i.iov, &v[0]);
	EXPECT_EQ(i.iov_offset, 0u);
	EXPECT_EQ(i.count, 348u);
	EXPECT_TRUE(_copy_from_iter_full(dst, 148, &i));
	EXPECT_EQ(memcmp(dst + sizeof(first_), src + sizeof(first_), 100), 0);
	EXPECT_EQ(i.count, 200u);

	iov_iter_init(&i, WRITE, v, 2, 348);
	EXPECT_EQ(iov_iter_fault_in_readable(&i, 148), 0);
	EXPECT_EQ(iov_iter_fault_in_readable(&i, 149), -EFAULT);
	EXPECT_EQ(i.count, 348u);
}

// Pieces of odd length sum as the flat bytes do; a piece that faults is
// not counted at all.
TEST_F(UserIters, ChecksumCopiesSumExactlyWhatTheyCopied)
{
	unsigned char flat[160], dst[160];
	struct iovec v[3] = { { first_, 7 }, { first_ + 7, 21 }, { boundary() - 60, 132 } };
	struct iov_iter i;
	__wsum csum = 0;

	pages_.protect(PROT_NONE);
	for (size_t k = 0; k < 28; k++)
		first_[k] = flat[k] = pattern(k);
	for (size_t k = 0; k < 60; k++)
		boundary()[k - 60] = flat[28 + k] = pattern(100 + k);
	iov_iter_init(&i, WRITE, v, 3, 160);
	EXPECT_EQ(csum_and_copy_from_iter(dst, 160, &csum, &i), 28u);
	EXPECT_EQ(csum_fold(csum), csum_fold(csum_partial(flat, 28, 0)));
	EXPECT_EQ(i.count, 132u);

	// Everything readable: the sum of all of it, in the same pieces.
	v[2].iov_len = 60;
	iov_iter_init(&i, WRITE, v, 3, 88);
	csum = 0;
	EXPECT_TRUE(csum_and_copy_from_iter_full(dst, 88, &csum, &i));
	EXPECT_EQ(csum_fold(csum), csum_fold(csum_partial(flat, 88, 0)));
	EXPECT_EQ(memcmp(dst, flat, 88), 0);

	// And out to the pieces.
	iov_iter_init(&i, READ, v, 3, 88);
	csum = 0;
	EXPECT_EQ(csum_and_copy_to_iter(flat, 88, &csum, &i), 88u);
	EXPECT_EQ(csum_fold(csum), csum_fold(csum_partial(flat, 88, 0)));
}

// With machine-check recovery on, a kernel piece cut short by a source
// that runs into the page ends the call and leaves the iterator alone.
TEST_F(UserIters, McsafeCopyOfAKernelIteratorDoesNotAdvanceWhenCut)
{
	unsigned char out[64];
	struct kvec v[2] = { { out, 16 }, { out + 16, 48 } };
	struct iov_iter i;

	pages_.protect(PROT_NONE);
	static_branch_enable(&mcsafe_key);
	iov_iter_kvec(&i, ITER_KVEC | READ, v, 2, 64);
	EXPECT_EQ(_copy_to_iter_mcsafe(boundary() - 40, 64, &i), 40u);
	EXPECT_EQ(i.count, 64u);
	EXPECT_EQ(i.kvec, &v[0]);
	static_branch_disable(&mcsafe_key);
}

// A user iterator built by iov_iter_init from segments no import checked:
// every copy from it, the non-temporal and persistent-memory ones
// included, and the fault-in, refuse a segment past the address limit
// instead of reading what lies there.
TEST_F(UserIters, SegmentsPastTheLimitAreNeverRead)
{
	const struct {
		const char *what;
		size_t (*copy)(void *, size_t, struct iov_iter *);
	} copies[] = {
		{ "plain", _copy_from_iter },
		{ "non-temporal", _copy_from_iter_nocache },
		{ "persistent memory", _copy_from_iter_flushcache },
	};
	struct iovec v = { first_, sizeof(first_) };
	unsigned char dst[sizeof(first_)];
	struct iov_iter i;
	const unsigned long old_limit = current->thread.addr_limit;

	memset(first_, 0x5a, sizeof(first_));
	// The segment lies wholly past the limit: kernel memory to the copies.
	current->thread.addr_limit = (unsigned long)first_;
	for (const auto &c : copies) {
		memset(dst, 0, sizeof(dst));
		iov_iter_init(&i, WRITE, &v, 1, sizeof(first_));
		EXPECT_EQ(c.copy(dst, sizeof(dst), &i), 0u) << c.what;
		EXPECT_EQ(i.count, sizeof(first_)) << c.what;
		EXPECT_EQ(dst[0], 0) << c.what;
	}
	iov_iter_init(&i, WRITE, &v, 1, sizeof(first_));
	EXPECT_FALSE(_copy_from_iter_full_nocache(dst, sizeof(dst), &i));
	EXPECT_EQ(iov_iter_fault_in_readable(&i, sizeof(first_)), -EFAULT);
	current->thread.addr_limit = old_limit;
}

TEST_F(UserIters, ImportSingleRange)
{
	struct iovec iov;
	struct iov_iter i;

	EXPECT_EQ(import_single_range(READ, first_, 0x80000000UL, &iov, &i), 0);
	EXPECT_EQ(iov.iov_len, 0x7ffff000u);
	EXPECT_EQ(i.count, 0x7ffff000u);
	EXPECT_EQ(import_single_range(READ, (void *)(~0UL - 10), 20, &iov, &i), -EFAULT);
	EXPECT_EQ(import_single_range(READ, (void *)(0x7ffffffff000UL - 10), 20, &iov, &i), -EFAULT);
}

TEST_F(UserIters, ImportIovecUsesTheFastArrayWhenItIsEnough)
{
	struct iovec user[9], fast[UIO_FASTIOV], *iov;
	struct iov_iter i;

	for (size_t k = 0; k < 9; k++)
		user[k] = { first_ + k, 1 };
	iov = fast;
	ASSERT_EQ(import_iovec(READ, user, 8, UIO_FASTIOV, &iov, &i), 0);
	EXPECT_EQ(iov, nullptr);
	EXPECT_EQ(i.iov, fast);
	EXPECT_EQ(i.count, 8u);

	iov = fast;
	ASSERT_EQ(import_iovec(READ, user, 9, UIO_FASTIOV, &iov, &i), 0);
	ASSERT_NE(iov, nullptr);
	EXPECT_NE(iov, fast);
	EXPECT_EQ(i.iov, iov);
	EXPECT_EQ(i.count, 9u);
	kfree(iov);

	// An error frees what was allocated and gives no array.
	long live = tarel_host_slab_live();
	memcpy(boundary() - 9 * sizeof(struct iovec), user, 8 * sizeof(struct iovec));
	pages_.protect(PROT_NONE);
	iov = fast;
	EXPECT_EQ(import_iovec(READ, (struct iovec *)(boundary() - 9 * sizeof(struct iovec)), 10,
			       UIO_FASTIOV, &iov, &i),
		  -EFAULT);
	EXPECT_EQ(iov, nullptr);
	EXPECT_EQ(tarel_host_slab_live(), live);
}

TEST_F(UserIters, GetPagesPinsTheFirstPiece)
{
	struct page *pages[8];
	size_t start = 0;
	struct iovec v[2] = { { nullptr, 0 }, { (void *)0x12345, 10000 } };
	struct iov_iter i;

	gup = {};
	gup.result = 100;
	iov_iter_init(&i, READ, v, 2, 10000);
	EXPECT_EQ(iov_iter_get_pages(&i, pages, 20000, 2, &start), 2 * 4096 - 0x345);
	EXPECT_EQ(start, 0x345u);
	EXPECT_EQ(gup.start, 0x12000UL);
	EXPECT_EQ(gup.nr_pages, 2);
	EXPECT_EQ(gup.write, 1); // a destination is written
	gup.result = 1; // fewer pinned: only what they cover
	iov_iter_init(&i, WRITE, v, 2, 10000);
	EXPECT_EQ(iov_iter_get_pages(&i, pages, 20000, 8, &start), 4096 - 0x345);
	EXPECT_EQ(gup.write, 0);
	EXPECT_EQ(gup.nr_pages, 3);
	gup.result = -EFAULT;
	struct page **alloc = nullptr;
	long live = tarel_host_slab_live();
	EXPECT_EQ(iov_iter_get_pages_alloc(&i, &alloc, 20000, &start), -EFAULT);
	EXPECT_EQ(alloc, nullptr);
	EXPECT_EQ(tarel_host_slab_live(), live);
}

} // namespace
