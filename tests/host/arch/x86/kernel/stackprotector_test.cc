// Stack canaries: random bits mixed with the time-stamp counter, the
// lowest byte always 0.
#include <gtest/gtest.h>

#include <asm/stackprotector.h>

namespace {

TEST(StackCanary, LowestByteIsZero)
{
	const unsigned long randoms[] = { 0, 0xff, 0x123456789abcdef0UL, ~0UL };
	const u64 tscs[] = { 0, 0xff, 0xfedcba9876543210ULL, ~0ULL };

	for (unsigned long r : randoms) {
		for (u64 t : tscs)
			EXPECT_EQ(stack_canary_mix(r, t) & 0xff, 0UL) << r << " " << t;
		EXPECT_EQ(stack_canary_value(r) & 0xff, 0UL);
	}
}

TEST(StackCanary, DependsOnTheRandomSource)
{
	const u64 tsc = 0x0000001234567800ULL;

	// The same counter value, different random bits: different canaries,
	// so a known counter does not give the canary away.
	EXPECT_NE(stack_canary_mix(0x1111111111111100UL, tsc),
		  stack_canary_mix(0x2222222222222200UL, tsc));
	EXPECT_EQ(stack_canary_mix(0x1111111111111100UL, tsc),
		  0x1111111111111100UL + tsc + (tsc << 32));
	// The counter still counts: random bits alone are mixed with it.
	EXPECT_NE(stack_canary_mix(0x1111111111111100UL, tsc),
		  stack_canary_mix(0x1111111111111100UL, tsc + 0x100));
}

} // namespace
