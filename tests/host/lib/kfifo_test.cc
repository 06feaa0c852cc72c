// The byte FIFO core: sizes, the two-piece copies across the buffer end
// and across 2^32, records with 1- and 2-byte headers, user copies that
// fault after every possible byte count (the user data ends at a page no
// access may touch),
// and one producer and one consumer thread streaming through wrapping
// positions.
#include <climits>
#include <gtest/gtest.h>
#include <atomic>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include <tarel/errno.h>
#include <tarel/gfp.h>
#include <tarel/kfifo.h>

#include "support/host_services.h"
#include "support/user_fault.h"

namespace {

TEST(Kfifo, Sizes)
{
	__kfifo f;
	EXPECT_EQ(__kfifo_alloc(&f, 5, 1, GFP_KERNEL), 0);
	EXPECT_EQ(f.mask, 7U);
	__kfifo_free(&f);
	EXPECT_EQ(f.data, nullptr);
	for (unsigned int size : { 0U, 1U }) {
		EXPECT_EQ(__kfifo_alloc(&f, size, 1, GFP_KERNEL), -EINVAL);
		EXPECT_EQ(f.data, nullptr);
		EXPECT_EQ(f.mask, 0U);
	}
	EXPECT_EQ(__kfifo_alloc(&f, 0x80000001U, 4, GFP_KERNEL), -ENOMEM);
	EXPECT_EQ(f.mask, 0U);
	tarel_host_slab_fail_after = 0;
	EXPECT_EQ(__kfifo_alloc(&f, 16, 4, GFP_KERNEL), -ENOMEM);
	tarel_host_slab_fail_after = -1;

	char buf[100];
	EXPECT_EQ(__kfifo_init(&f, buf, sizeof(buf), 4), 0);
	EXPECT_EQ(f.mask, 15U);
	EXPECT_EQ(f.esize, 4U);
	EXPECT_EQ(__kfifo_init(&f, buf, 7, 4), -EINVAL); // one element
	EXPECT_EQ(f.mask, 0U);
}

// Five elements into a FIFO of 8 whose in is 6: 2 at the end, 3 at the start.
TEST(Kfifo, CopySplitsAtTheBufferEnd)
{
	unsigned char buf[8];
	__kfifo f;
	memset(buf, 0, sizeof(buf));
	ASSERT_EQ(__kfifo_init(&f, buf, 8, 1), 0);
	f.in = f.out = 6;
	const unsigned char src[5] = { 1, 2, 3, 4, 5 };
	EXPECT_EQ(__kfifo_in(&f, src, 5), 5U);
	const unsigned char expect[8] = { 3, 4, 5, 0, 0, 0, 1, 2 };
	EXPECT_EQ(memcmp(buf, expect, 8), 0);
	EXPECT_EQ(f.in, 11U);

	unsigned char out[5];
	EXPECT_EQ(__kfifo_out_peek(&f, out, 8), 5U);
	EXPECT_EQ(f.out, 6U);
	EXPECT_EQ(__kfifo_out(&f, out, 8), 5U);
	EXPECT_EQ(memcmp(out, src, 5), 0);
	EXPECT_EQ(__kfifo_out(&f, out, 1), 0U); // empty
}

TEST(Kfifo, PositionsWrapAt2To32)
{
	u32 buf[8];
	__kfifo f;
	ASSERT_EQ(__kfifo_init(&f, buf, sizeof(buf), 4), 0);
	f.in = f.out = 0xfffffffdU;
	u32 vals[8] = { 10, 11, 12, 13, 14, 15, 16, 17 };
	EXPECT_EQ(__kfifo_in(&f, vals, 8), 8U);
	EXPECT_EQ(f.in, 5U);
	EXPECT_EQ(f.in - f.out, 8U);
	EXPECT_EQ(__kfifo_in(&f, vals, 1), 0U); // full
	u32 out[8];
	EXPECT_EQ(__kfifo_out(&f, out, 3), 3U);
	EXPECT_EQ(f.in - f.out, 5U);
	EXPECT_EQ(__kfifo_in(&f, vals, 3), 3U);
	EXPECT_EQ(__kfifo_out(&f, out, 8), 8U);
	const u32 expect[8] = { 13, 14, 15, 16, 17, 10, 11, 12 };
	EXPECT_EQ(memcmp(out, expect, sizeof(out)), 0);
}

TEST(Kfifo, RecordsWithTwoByteHeaders)
{
	__kfifo f;
	ASSERT_EQ(__kfifo_alloc(&f, 1024, 1, GFP_KERNEL), 0);
	std::vector<unsigned char> rec(300);
	for (size_t i = 0; i < rec.size(); i++)
		rec[i] = (unsigned char)i;
	EXPECT_EQ(__kfifo_in_r(&f, rec.data(), 300, 2), 300U);
	auto *data = static_cast<unsigned char *>(f.data);
	EXPECT_EQ(data[0], 0x2c);
	EXPECT_EQ(data[1], 0x01);
	EXPECT_EQ(__kfifo_len_r(&f, 2), 300U);
	EXPECT_EQ(__kfifo_in_r(&f, "next", 4, 2), 4U);

	unsigned char out[300];
	EXPECT_EQ(__kfifo_out_peek_r(&f, out, 100, 2), 100U);
	EXPECT_EQ(__kfifo_out_r(&f, out, 100, 2), 100U); // the other 200 are dropped
	EXPECT_EQ(memcmp(out, rec.data(), 100), 0);
	EXPECT_EQ(__kfifo_out_r(&f, out, 100, 2), 4U);
	EXPECT_EQ(memcmp(out, "next", 4), 0);
	EXPECT_EQ(__kfifo_out_r(&f, out, 100, 2), 0U);

	// A record that does not fit with its header stores nothing.
	f.in = f.out = 0;
	EXPECT_EQ(__kfifo_in_r(&f, rec.data(), 1023, 2), 0U);
	EXPECT_EQ(__kfifo_in_r(&f, rec.data(), 1022, 2), 1022U);
	__kfifo_skip_r(&f, 2);
	EXPECT_EQ(f.in, f.out);

	// The header is split over the ring like data.
	f.in = f.out = 1023;
	EXPECT_EQ(__kfifo_in_r(&f, "ab", 2, 2), 2U);
	EXPECT_EQ(__kfifo_len_r(&f, 2), 2U);
	__kfifo_dma_out_finish_r(&f, 2);
	EXPECT_EQ(f.in, f.out);
	__kfifo_dma_in_finish_r(&f, 70000, 2);
	EXPECT_EQ(__kfifo_len_r(&f, 2), 65535U);
	__kfifo_free(&f);
}

// A record longer than a 1-byte header can say is stored cut to 255 bytes,
// and the record after it still reads intact.
TEST(Kfifo, OverlongRecordIsCutNotCorrupting)
{
	__kfifo f;
	ASSERT_EQ(__kfifo_alloc(&f, 1024, 1, GFP_KERNEL), 0);
	std::vector<unsigned char> rec(300, 0x77);
	EXPECT_EQ(__kfifo_in_r(&f, rec.data(), 300, 1), 255U);
	EXPECT_EQ(__kfifo_in_r(&f, "tail", 4, 1), 4U);
	unsigned char out[300];
	EXPECT_EQ(__kfifo_out_r(&f, out, sizeof(out), 1), 255U);
	EXPECT_EQ(__kfifo_out_r(&f, out, sizeof(out), 1), 4U);
	EXPECT_EQ(memcmp(out, "tail", 4), 0);
	EXPECT_EQ(f.in, f.out);
	__kfifo_free(&f);
}

TEST(Kfifo, RecordsFromAndToUser)
{
	__kfifo f;
	ASSERT_EQ(__kfifo_alloc(&f, 1 << 17, 1, GFP_KERNEL), 0);
	std::vector<unsigned char> user(70000, 0x5c);
	unsigned int copied = 1;

	EXPECT_EQ(__kfifo_from_user_r(&f, (const void __user *)user.data(), 70000, &copied, 2), 0);
	EXPECT_EQ(copied, 65535U);
	EXPECT_EQ(__kfifo_len_r(&f, 2), 65535U);
	EXPECT_EQ(f.in, 65537U);

	unsigned int in = f.in;
	HostFaultFixups fixups;
	GuardedPages guard;
	guard.protect(PROT_NONE);
	// 10 readable bytes of 100.
	EXPECT_EQ(__kfifo_from_user_r(&f, (const void __user *)(guard.boundary() - 10), 100, &copied, 2),
		  -EFAULT);
	EXPECT_EQ(copied, 0U);
	EXPECT_EQ(f.in, in);

	std::vector<unsigned char> back(65535);
	// 5 writable bytes of 65535.
	EXPECT_EQ(__kfifo_to_user_r(&f, (void __user *)(guard.boundary() - 5), 65535, &copied, 2),
		  -EFAULT);
	EXPECT_EQ(copied, 0U);
	EXPECT_EQ(f.out, 0U); // the record stays
	EXPECT_EQ(__kfifo_to_user_r(&f, (void __user *)back.data(), 65535, &copied, 2), 0);
	EXPECT_EQ(copied, 65535U);
	EXPECT_EQ(f.in, f.out);
	EXPECT_EQ(__kfifo_to_user_r(&f, (void __user *)back.data(), 1, &copied, 2), 0);
	EXPECT_EQ(copied, 0U);

	// No room: nothing stored, nothing reported.
	f.in = f.out + (1 << 17) - 3;
	EXPECT_EQ(__kfifo_from_user_r(&f, (const void __user *)user.data(), 2, &copied, 2), 0);
	EXPECT_EQ(copied, 0U);
	__kfifo_free(&f);
}

// A fault after every byte count, for 1- and 4-byte elements, with the
// copy split over the buffer end: only whole elements stay, and copied
// reports their bytes.
TEST(Kfifo, UserCopiesKeepOnlyWholeElementsAfterAFault)
{
	HostFaultFixups fixups;
	GuardedPages guard;
	guard.protect(PROT_NONE);
	for (unsigned int esize : { 1U, 4U }) {
		const unsigned int elems = 10, bytes = elems * esize;
		std::vector<unsigned char> pattern(bytes);
		for (unsigned int i = 0; i < bytes; i++)
			pattern[i] = (unsigned char)(i + 1);

		for (unsigned int n = 0; n <= bytes; n++) {
			std::vector<unsigned char> buf(16 * esize, 0);
			__kfifo f;
			ASSERT_EQ(__kfifo_init(&f, buf.data(), buf.size(), esize), 0);
			f.in = f.out = 12; // 4 elements before the end, 6 after
			unsigned int copied = 999;

			// The first n bytes of the user data, then the page.
			unsigned char *user = guard.boundary() - n;
			memcpy(user, pattern.data(), n);
			int ret = __kfifo_from_user(&f, (const void __user *)user, bytes, &copied);
			unsigned int whole = n / esize;
			EXPECT_EQ(ret, n < bytes ? -EFAULT : 0) << esize << "/" << n;
			EXPECT_EQ(f.in - f.out, whole) << esize << "/" << n;
			EXPECT_EQ(copied, whole * esize) << esize << "/" << n;

			std::vector<unsigned char> got(bytes, 0);
			EXPECT_EQ(__kfifo_out_peek(&f, got.data(), elems), whole);
			EXPECT_EQ(memcmp(got.data(), pattern.data(), whole * esize), 0);

			// And back out to user memory, faulting the same way.
			f.in = f.out + elems;
			ret = __kfifo_to_user(&f, (void __user *)user, bytes, &copied);
			EXPECT_EQ(ret, n < bytes ? -EFAULT : 0);
			EXPECT_EQ(f.in - f.out, elems - whole) << esize << "/" << n;
			EXPECT_EQ(copied, whole * esize) << esize << "/" << n;
		}
	}

	// len in bytes is cut to whole elements.
	u32 buf[8];
	__kfifo f;
	ASSERT_EQ(__kfifo_init(&f, buf, sizeof(buf), 4), 0);
	u32 src[3] = { 1, 2, 3 };
	unsigned int copied;
	EXPECT_EQ(__kfifo_from_user(&f, (const void __user *)src, 10, &copied), 0);
	EXPECT_EQ(copied, 8U);
	EXPECT_EQ(f.in, 2U);
}

// One producer, one consumer, no lock: a long numbered stream passes
// through positions that wrap at 2^32, in order and complete.
TEST(Kfifo, ProducerAndConsumerThreadsPassAStreamInOrder)
{
	__kfifo f;
	ASSERT_EQ(__kfifo_alloc(&f, 64, 4, GFP_KERNEL), 0);
	f.in = f.out = 0xffff0000U;
	const u32 total = 400000;
	std::atomic<bool> ok{ true };

	std::thread producer([&] {
		std::mt19937 rng(1);
		u32 next = 0, chunk[32];
		while (next < total) {
			unsigned int n = 1 + rng() % 32;
			for (unsigned int i = 0; i < n; i++)
				chunk[i] = next + i;
			next += __kfifo_in(&f, chunk, n > total - next ? total - next : n);
		}
	});
	std::thread consumer([&] {
		std::mt19937 rng(2);
		u32 expect = 0, chunk[32];
		while (expect < total) {
			unsigned int got = __kfifo_out(&f, chunk, 1 + rng() % 32);
			for (unsigned int i = 0; i < got; i++)
				if (chunk[i] != expect++)
					ok = false;
		}
	});
	producer.join();
	consumer.join();
	EXPECT_TRUE(ok);
	EXPECT_EQ(f.in, f.out);
	EXPECT_EQ(f.in, 0xffff0000U + total);
	__kfifo_free(&f);
}

} // namespace
