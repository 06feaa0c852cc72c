// Flexible arrays: arrays that fit in the header, part boundaries at odd
// element sizes, the limits of the element size, clearing and shrinking,
// preallocation, and allocation failures.
#include <climits>
#include <gtest/gtest.h>
#include <cstring>

#include <tarel/errno.h>
#include <tarel/flex_array.h>

#include "support/host_services.h"

namespace {

TEST(FlexArray, FitsInTheHeader)
{
	long live = tarel_host_slab_live();
	flex_array *fa = flex_array_alloc(8, 509, GFP_KERNEL); // 4072 bytes
	ASSERT_NE(fa, nullptr);
	auto *e = static_cast<unsigned char *>(flex_array_get(fa, 508));
	ASSERT_NE(e, nullptr);
	for (int i = 0; i < 8; i++)
		EXPECT_EQ(e[i], FLEX_ARRAY_FREE);
	u64 v = 42;
	EXPECT_EQ(flex_array_put(fa, 3, &v, GFP_KERNEL), 0);
	EXPECT_EQ(*static_cast<u64 *>(flex_array_get(fa, 3)), 42U);
	EXPECT_EQ(flex_array_prealloc(fa, 0, 509, GFP_KERNEL), 0);
	EXPECT_EQ(flex_array_shrink(fa), 0);
	EXPECT_EQ(tarel_host_slab_live(), live + 1); // the header only
	flex_array_free(fa);
	EXPECT_EQ(tarel_host_slab_live(), live);
}

TEST(FlexArray, PartsComeWithTheFirstPut)
{
	flex_array *fa = flex_array_alloc(8, 510, GFP_KERNEL);
	ASSERT_NE(fa, nullptr);
	EXPECT_EQ(flex_array_get(fa, 0), nullptr);
	EXPECT_EQ(flex_array_clear(fa, 0), -EINVAL);
	u64 v = 7;
	EXPECT_EQ(flex_array_put(fa, 509, &v, GFP_KERNEL), 0);
	EXPECT_NE(flex_array_get(fa, 0), nullptr); // same part
	EXPECT_EQ(flex_array_put(fa, 510, &v, GFP_KERNEL), -ENOSPC);
	EXPECT_EQ(flex_array_clear(fa, 510), -ENOSPC);
	EXPECT_EQ(flex_array_get(fa, 510), nullptr);

	// Put and clear: the part is all poison again and goes back.
	EXPECT_EQ(flex_array_clear(fa, 509), 0);
	EXPECT_EQ(flex_array_shrink(fa), 1);
	EXPECT_EQ(flex_array_get(fa, 509), nullptr);
	flex_array_free(fa);
}

TEST(FlexArray, ElementSizeLimits)
{
	EXPECT_EQ(flex_array_alloc(4097, 1, GFP_KERNEL), nullptr);
	flex_array *fa = flex_array_alloc(4096, 509, GFP_KERNEL);
	ASSERT_NE(fa, nullptr);
	EXPECT_EQ(fa->elems_per_part, 1);
	static char page[4096];
	memset(page, 1, sizeof(page));
	EXPECT_EQ(flex_array_put(fa, 508, page, GFP_KERNEL), 0);
	EXPECT_EQ(flex_array_get(fa, 507), nullptr);
	flex_array_free(fa);
	EXPECT_EQ(flex_array_alloc(4096, 510, GFP_KERNEL), nullptr);

	// Element size 3: 1365 per part; element 1365 opens part 1.
	fa = flex_array_alloc(3, 3000, GFP_KERNEL);
	ASSERT_NE(fa, nullptr);
	EXPECT_EQ(fa->elems_per_part, 1365);
	char three[3] = { 1, 2, 3 };
	EXPECT_EQ(flex_array_put(fa, 1365, three, GFP_KERNEL), 0);
	EXPECT_EQ(flex_array_get(fa, 1364), nullptr);
	EXPECT_EQ(flex_array_get(fa, 1365), (void *)fa->parts[1]);
	EXPECT_EQ(flex_array_put(fa, 1364, three, GFP_KERNEL), 0);
	EXPECT_EQ((char *)flex_array_get(fa, 1364), (char *)fa->parts[0] + 1364 * 3);
	flex_array_free(fa);

	// Element size 0 accepts any count and does nothing.
	fa = flex_array_alloc(0, 100000, GFP_KERNEL);
	ASSERT_NE(fa, nullptr);
	EXPECT_EQ(flex_array_put(fa, 5, three, GFP_KERNEL), 0);
	EXPECT_EQ(flex_array_get(fa, 5), nullptr);
	EXPECT_EQ(flex_array_clear(fa, 5), 0);
	flex_array_free(fa);
}

TEST(FlexArray, PreallocAndFailures)
{
	flex_array *empty = flex_array_alloc(8, 0, GFP_KERNEL);
	ASSERT_NE(empty, nullptr);
	EXPECT_EQ(flex_array_prealloc(empty, 0, 0, GFP_KERNEL), 0);
	EXPECT_EQ(flex_array_prealloc(empty, 0, 1, GFP_KERNEL), -ENOSPC);
	EXPECT_EQ(flex_array_shrink(empty), 0);
	flex_array_free(empty);

	flex_array *fa = flex_array_alloc(16, 2000, GFP_KERNEL); // 256 per part, 8 parts
	ASSERT_NE(fa, nullptr);
	EXPECT_EQ(flex_array_prealloc(fa, 1999, 2, GFP_KERNEL), -ENOSPC);
	EXPECT_EQ(flex_array_prealloc(fa, 2000, 1, GFP_KERNEL), -ENOSPC);
	EXPECT_EQ(flex_array_prealloc(fa, 5, 0, GFP_KERNEL), 0);

	tarel_host_slab_fail_after = 2;
	EXPECT_EQ(flex_array_prealloc(fa, 0, 2000, GFP_KERNEL), -ENOMEM);
	tarel_host_slab_fail_after = -1;
	EXPECT_NE(fa->parts[1], nullptr); // the parts made stay
	EXPECT_EQ(fa->parts[2], nullptr);
	char v[16] = {};
	tarel_host_slab_fail_after = 0;
	EXPECT_EQ(flex_array_put(fa, 300, v, GFP_KERNEL), 0); // part 1 is there
	EXPECT_EQ(flex_array_put(fa, 600, v, GFP_KERNEL), -ENOMEM);
	tarel_host_slab_fail_after = -1;

	// Zeroed parts are not poison: shrink frees only part 0, which is
	// all poison; part 1 holds a written element, parts 2-7 zeros.
	EXPECT_EQ(flex_array_prealloc(fa, 0, 2000, GFP_KERNEL | __GFP_ZERO), 0);
	EXPECT_EQ(flex_array_shrink(fa), 1);
	EXPECT_EQ(fa->parts[0], nullptr);
	EXPECT_NE(fa->parts[7], nullptr);
	flex_array_free(fa);

	tarel_host_slab_fail_after = 0;
	EXPECT_EQ(flex_array_alloc(8, 10, GFP_KERNEL), nullptr);
	tarel_host_slab_fail_after = -1;
}

} // namespace
