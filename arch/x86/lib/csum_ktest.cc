/* In-kernel suite of the copying checksum against real faults: a source
 * or destination that runs into a vmalloc guard page stops the copy with
 * -EFAULT through that side's error pointer, and the kernel goes on. */
#include <asm/checksum.h>
#include <tarel/errno.h>
#include <tarel/kernel.h>
#include <tarel/ktest.h>
#include <tarel/mm.h>
#include <tarel/string.h>
#include <tarel/vmalloc.h>

static void copy_reading_into_the_guard_page(struct ktest_case *tc)
{
	char *area = (char *)vmalloc(PAGE_SIZE);
	char dst[256];
	int src_err = 0, dst_err = 0;

	KTEST_ASSERT(tc, area);
	memset(area, 0x11, PAGE_SIZE);
	memset(dst, 0, sizeof(dst));

	/* 200 bytes from 72 before the end: the guard page follows. */
	csum_partial_copy_generic(area + PAGE_SIZE - 72, dst, 200, 0, &src_err, &dst_err);
	KTEST_EXPECT_EQ(tc, src_err, -EFAULT);
	KTEST_EXPECT_EQ(tc, dst_err, 0);
	/* What was read before the fault was copied. */
	KTEST_EXPECT_EQ(tc, dst[0], 0x11);

	/* Without an error pointer the copy still just stops. */
	csum_partial_copy_generic(area + PAGE_SIZE - 8, dst, 64, 0, nullptr, nullptr);
	vfree(area);
}

static void copy_writing_into_the_guard_page(struct ktest_case *tc)
{
	char *area = (char *)vmalloc(PAGE_SIZE);
	char src[256];
	int src_err = 0, dst_err = 0;

	KTEST_ASSERT(tc, area);
	memset(src, 0x22, sizeof(src));

	/* An odd length, so the word and byte tails run too when it fits. */
	csum_partial_copy_generic(src, area + PAGE_SIZE - 3, 7, 0, &src_err, &dst_err);
	KTEST_EXPECT_EQ(tc, dst_err, -EFAULT);
	KTEST_EXPECT_EQ(tc, src_err, 0);

	dst_err = 0;
	csum_partial_copy_generic(src, area + PAGE_SIZE - 100, 200, 0, &src_err, &dst_err);
	KTEST_EXPECT_EQ(tc, dst_err, -EFAULT);
	KTEST_EXPECT_EQ(tc, (unsigned char)area[PAGE_SIZE - 100], 0x22);

	/* A copy that fits is complete and sums like csum_partial. */
	src_err = dst_err = 0;
	__wsum sum = csum_partial_copy_generic(src, area + 1, 255, 7, &src_err, &dst_err);
	KTEST_EXPECT(tc, !src_err && !dst_err);
	KTEST_EXPECT(tc, !memcmp(area + 1, src, 255));
	KTEST_EXPECT_EQ(tc, csum_fold(sum), csum_fold(csum_partial(src, 255, 7)));
	vfree(area);
}

static struct ktest_case csum_cases[] = {
	KTEST_CASE(copy_reading_into_the_guard_page),
	KTEST_CASE(copy_writing_into_the_guard_page),
};
KTEST_SUITE(csum, csum_cases);
