// Small arithmetic: reciprocal division checked against real division,
// gcd/lcm, square roots, best rational approximation, repeated-subtraction
// division and BCD.
#include <tarel/bcd.h>
#include <tarel/gcd.h>
#include <tarel/lcm.h>
#include <tarel/math.h>
#include <tarel/math64.h>
#include <tarel/rational.h>
#include <tarel/reciprocal_div.h>

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

std::mt19937_64 rng(2024);

std::vector<u32> divisors()
{
	std::vector<u32> d = { 1, 2, 3, 5, 7, 10, 64, 100, 641, 1000, 4096, 0x7fffffff,
			       0x80000000u, 0x80000001u, 0xfffffffeu, 0xffffffffu };
	for (int i = 0; i < 200; i++)
		d.push_back((u32)(rng() >> (32 + rng() % 32)) | 1);
	return d;
}

std::vector<u32> dividends()
{
	std::vector<u32> a = { 0, 1, 2, 3, 0x7fffffff, 0x80000000u, 0xfffffffeu, 0xffffffffu };
	for (int i = 0; i < 300; i++)
		a.push_back((u32)rng());
	return a;
}

TEST(Reciprocal, DividesLikeDivisionForEveryDivisor)
{
	struct reciprocal_value one = reciprocal_value(1);
	EXPECT_EQ(one.m, 1u);
	EXPECT_EQ(one.sh1, 0);
	EXPECT_EQ(one.sh2, 0);

	auto as = dividends();
	for (u32 d : divisors()) {
		struct reciprocal_value R = reciprocal_value(d);
		for (u32 a : as)
			ASSERT_EQ(reciprocal_divide(a, R), a / d) << a << " / " << d;
		for (u32 k : { 1u, 2u, 3u }) { // multiples and their neighbours
			u64 a = (u64)d * k;
			if (a <= 0xffffffffu) {
				ASSERT_EQ(reciprocal_divide((u32)a, R), k);
				ASSERT_EQ(reciprocal_divide((u32)a - 1, R), k - 1);
			}
		}
	}
}

// The advanced multiplier at full 32-bit precision: a / d is
// (a * m) >> (32 + sh), with m 33 bits wide when is_wide_m says so.
TEST(Reciprocal, AdvancedMultiplierIsExactAtFullPrecision)
{
	auto as = dividends();
	for (u32 d : divisors()) {
		if (d > 0x80000000u)
			continue; // ceil(log2 d) == 32: callers handle these themselves
		struct reciprocal_value_adv R = reciprocal_value_adv(d, 32);
		EXPECT_EQ(R.exp, d == 1 ? 0 : 64 - __builtin_clzll((u64)d - 1)) << d;
		unsigned __int128 m = R.m + (R.is_wide_m ? (1ULL << 32) : 0);
		for (u32 a : as)
			ASSERT_EQ((u32)(((unsigned __int128)a * m) >> (32 + R.sh)), a / d)
				<< a << " / " << d << (R.is_wide_m ? " (wide)" : "");
	}
	// 7 needs the wide form at 32 bits, 3 does not.
	EXPECT_TRUE(reciprocal_value_adv(7, 32).is_wide_m);
	EXPECT_FALSE(reciprocal_value_adv(3, 32).is_wide_m);
}

TEST(Reciprocal, ZeroAndHugeDivisorsDoNotFault)
{
	struct reciprocal_value z = reciprocal_value(0);
	EXPECT_EQ(reciprocal_divide(12345, z), 0u);
	EXPECT_EQ(reciprocal_divide(0xffffffffu, z), 0u);
	struct reciprocal_value_adv za = reciprocal_value_adv(0, 32);
	EXPECT_EQ(za.m, 0u);
	struct reciprocal_value_adv big = reciprocal_value_adv(0x80000001u, 32);
	EXPECT_EQ(big.exp, 32);
	// A precision above 32 + exp asks for a fraction of a unit: no fault.
	(void)reciprocal_value_adv(3, 40);
}

TEST(Arithmetic, GcdLcmTable)
{
	struct {
		unsigned long a, b, gcd, lcm, lcm_nz;
	} cases[] = {
		{ 0, 12, 12, 0, 12 },
		{ 12, 0, 12, 0, 12 },
		{ 0, 0, 0, 0, 0 },
		{ 12, 18, 6, 36, 36 },
		{ 0, 5, 5, 0, 5 },
		{ 1, 1, 1, 1, 1 },
		{ 17, 5, 1, 85, 85 },
		{ 64, 48, 16, 192, 192 },
		{ 1UL << 40, 1UL << 20, 1UL << 20, 1UL << 40, 1UL << 40 },
		{ 3UL << 40, 9UL << 20, 3UL << 20, 9UL << 40, 9UL << 40 },
		{ ~0UL, ~0UL, ~0UL, ~0UL, ~0UL },
	};
	for (auto &c : cases) {
		EXPECT_EQ(gcd(c.a, c.b), c.gcd) << c.a << "," << c.b;
		EXPECT_EQ(lcm(c.a, c.b), c.lcm) << c.a << "," << c.b;
		EXPECT_EQ(lcm_not_zero(c.a, c.b), c.lcm_nz) << c.a << "," << c.b;
	}
	for (int i = 0; i < 2000; i++) {
		unsigned long a = rng() >> (rng() % 64), b = rng() >> (rng() % 64);
		unsigned long x = a, y = b;
		while (y) {
			unsigned long t = x % y;
			x = y;
			y = t;
		}
		ASSERT_EQ(gcd(a, b), x) << a << "," << b;
	}
}

TEST(Arithmetic, IntSqrt)
{
	const unsigned long table[][2] = {
		{ 0, 0 }, { 1, 1 }, { 2, 1 }, { 3, 1 }, { 4, 2 }, { 15, 3 }, { 16, 4 },
		{ 17, 4 }, { ~0UL, 0xffffffffUL }, { 0xfffffffe00000001UL, 0xffffffffUL },
		{ 0xfffffffe00000000UL, 0xfffffffeUL },
	};
	for (auto &t : table)
		EXPECT_EQ(int_sqrt(t[0]), t[1]) << t[0];
	for (unsigned long x = 0; x < 100000; x++) {
		unsigned long r = int_sqrt(x);
		ASSERT_TRUE(r * r <= x && (r + 1) * (r + 1) > x) << x;
	}
}

TEST(Arithmetic, RationalBestApproximation)
{
	struct {
		unsigned long n, d, maxn, maxd, wn, wd;
	} cases[] = {
		{ 314159, 100000, 255, 255, 22, 7 },  // 3/1, 22/7; 333/106 exceeds 255
		{ 314159, 100000, 1000, 1000, 355, 113 },
		{ 314159, 100000, 0, 255, 0, 1 },     // no numerator allowed
		{ 5, 0, 255, 255, 1, 0 },             // division by nothing
		{ 1, 3, 255, 255, 1, 3 },             // exact
		{ 6, 4, 255, 255, 3, 2 },             // reduced
		{ 100, 1, 50, 50, 1, 0 },             // only the start 1/0 fits
	};
	for (auto &c : cases) {
		unsigned long bn = 77, bd = 77;
		rational_best_approximation(c.n, c.d, c.maxn, c.maxd, &bn, &bd);
		EXPECT_EQ(bn, c.wn) << c.n << "/" << c.d;
		EXPECT_EQ(bd, c.wd) << c.n << "/" << c.d;
	}
}

TEST(Arithmetic, IterDivAndBcd)
{
	u64 rem = 0;
	EXPECT_EQ(iter_div_u64_rem(1000000007ULL, 1000000000u, &rem), 1u);
	EXPECT_EQ(rem, 7u);
	EXPECT_EQ(iter_div_u64_rem(5, 7, &rem), 0u);
	EXPECT_EQ(rem, 5u);
	EXPECT_EQ(iter_div_u64_rem(21, 7, &rem), 3u);
	EXPECT_EQ(rem, 0u);
	EXPECT_EQ(iter_div_u64_rem(21, 0, &rem), 0u) << "a zero divisor ends at once";
	EXPECT_EQ(rem, 21u);

	EXPECT_EQ(_bin2bcd(59), 0x59);
	EXPECT_EQ(_bcd2bin(0x59), 59u);
	volatile unsigned v = 42;
	EXPECT_EQ(bin2bcd(v), 0x42);
	EXPECT_EQ(bcd2bin(0x42), 42u);
	for (unsigned i = 0; i < 100; i++)
		ASSERT_EQ(_bcd2bin(_bin2bcd(i)), i);
}

} // namespace
