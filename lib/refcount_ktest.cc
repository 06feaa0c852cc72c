/* Reference counts in the image.  Only paths that print nothing: each
 * warning prints once per site for the life of the system, and a test
 * must not use up the one report a real fault would get.  The operations
 * that take locks are tested once sleeping locks exist. */
#include <tarel/kernel.h>
#include <tarel/kref.h>
#include <tarel/ktest.h>
#include <tarel/refcount.h>

namespace {

void counts_up_and_down(struct ktest_case *tc)
{
	refcount_t r = REFCOUNT_INIT(1);

	refcount_inc(&r);
	refcount_add(3, &r);
	KTEST_EXPECT_EQ(tc, refcount_read(&r), 5u);
	KTEST_EXPECT(tc, refcount_inc_not_zero(&r));
	KTEST_EXPECT(tc, !refcount_sub_and_test(5, &r));
	KTEST_EXPECT(tc, refcount_dec_not_one(&r) == false);
	KTEST_EXPECT(tc, refcount_dec_and_test(&r));
	KTEST_EXPECT_EQ(tc, refcount_read(&r), 0u);
	KTEST_EXPECT(tc, !refcount_inc_not_zero(&r));
	KTEST_EXPECT(tc, !refcount_add_not_zero(2, &r));
	KTEST_EXPECT_EQ(tc, refcount_read(&r), 0u);
}

void saturated_count_stays(struct ktest_case *tc)
{
	refcount_t r = REFCOUNT_INIT(0xFFFFFFFFu);

	refcount_inc(&r);
	refcount_add(10, &r);
	refcount_dec(&r);
	KTEST_EXPECT(tc, !refcount_dec_and_test(&r));
	KTEST_EXPECT(tc, !refcount_sub_and_test(100, &r));
	KTEST_EXPECT(tc, refcount_dec_not_one(&r));
	KTEST_EXPECT(tc, !refcount_dec_if_one(&r));
	KTEST_EXPECT_EQ(tc, refcount_read(&r), 0xFFFFFFFFu);
}

void dec_if_one_and_not_one(struct ktest_case *tc)
{
	refcount_t r = REFCOUNT_INIT(2);

	KTEST_EXPECT(tc, !refcount_dec_if_one(&r));
	KTEST_EXPECT_EQ(tc, refcount_read(&r), 2u);
	KTEST_EXPECT(tc, refcount_dec_not_one(&r));
	KTEST_EXPECT(tc, !refcount_dec_not_one(&r));
	KTEST_EXPECT_EQ(tc, refcount_read(&r), 1u);
	KTEST_EXPECT(tc, refcount_dec_if_one(&r));
	KTEST_EXPECT_EQ(tc, refcount_read(&r), 0u);
}

struct obj {
	struct kref ref;
	int released;
};

void obj_release(struct kref *k)
{
	container_of(k, obj, ref)->released++;
}

void kref_release_at_zero(struct ktest_case *tc)
{
	obj o = {};

	kref_init(&o.ref);
	kref_get(&o.ref);
	KTEST_EXPECT_EQ(tc, kref_put(&o.ref, obj_release), 0);
	KTEST_EXPECT_EQ(tc, o.released, 0);
	KTEST_EXPECT_EQ(tc, kref_put(&o.ref, obj_release), 1);
	KTEST_EXPECT_EQ(tc, o.released, 1);
	KTEST_EXPECT_EQ(tc, kref_get_unless_zero(&o.ref), 0);
}

struct ktest_case refcount_cases[] = {
	KTEST_CASE(counts_up_and_down),
	KTEST_CASE(saturated_count_stays),
	KTEST_CASE(dec_if_one_and_not_one),
	KTEST_CASE(kref_release_at_zero),
};

} // namespace

KTEST_SUITE(refcount, refcount_cases);
