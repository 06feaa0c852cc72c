/* In-image checks of the small arithmetic helpers and range arrays. */
#include <tarel/bcd.h>
#include <tarel/gcd.h>
#include <tarel/kernel.h>
#include <tarel/ktest.h>
#include <tarel/lcm.h>
#include <tarel/math.h>
#include <tarel/math64.h>
#include <tarel/range.h>
#include <tarel/rational.h>
#include <tarel/reciprocal_div.h>

static void reciprocal_division(struct ktest_case *tc)
{
	static const u32 divisors[] = { 1, 3, 7, 10, 1000, 0x7fffffff, 0xfffffffb };
	static const u32 dividends[] = { 0, 1, 6, 999, 1000, 123456789, 0xffffffff };

	for (u32 d : divisors) {
		struct reciprocal_value R = reciprocal_value(d);

		for (u32 a : dividends)
			KTEST_EXPECT_EQ(tc, reciprocal_divide(a, R), a / d);
	}
}

static void integer_helpers(struct ktest_case *tc)
{
	unsigned long n, d;
	u64 rem;

	KTEST_EXPECT_EQ(tc, gcd(0, 12), 12UL);
	KTEST_EXPECT_EQ(tc, gcd(12, 18), 6UL);
	KTEST_EXPECT_EQ(tc, lcm(0, 5), 0UL);
	KTEST_EXPECT_EQ(tc, lcm_not_zero(0, 5), 5UL);
	KTEST_EXPECT_EQ(tc, int_sqrt(15), 3UL);
	KTEST_EXPECT_EQ(tc, int_sqrt(16), 4UL);
	KTEST_EXPECT_EQ(tc, int_sqrt(~0UL), 0xffffffffUL);
	rational_best_approximation(314159, 100000, 255, 255, &n, &d);
	KTEST_EXPECT(tc, n == 22 && d == 7);
	KTEST_EXPECT_EQ(tc, iter_div_u64_rem(1000000007ULL, 1000000000u, &rem), 1u);
	KTEST_EXPECT_EQ(tc, rem, 7ULL);
	KTEST_EXPECT_EQ(tc, _bin2bcd(59), 0x59);
	KTEST_EXPECT_EQ(tc, _bcd2bin(0x59), 59u);
}

static void range_arrays(struct ktest_case *tc)
{
	struct range r[3] = {};
	int n = 0;

	n = add_range_with_merge(r, 3, n, 0, 10);
	n = add_range_with_merge(r, 3, n, 10, 20);
	KTEST_ASSERT(tc, n == 1);
	KTEST_EXPECT(tc, r[0].start == 0 && r[0].end == 20);

	subtract_range(r, 3, 5, 8);
	n = clean_sort_range(r, 3);
	KTEST_ASSERT(tc, n == 2);
	KTEST_EXPECT(tc, r[0].start == 0 && r[0].end == 5);
	KTEST_EXPECT(tc, r[1].start == 8 && r[1].end == 20);
}

static struct ktest_case math_cases[] = {
	KTEST_CASE(reciprocal_division),
	KTEST_CASE(integer_helpers),
	KTEST_CASE(range_arrays),
};
KTEST_SUITE(math, math_cases);
