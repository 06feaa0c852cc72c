// The delay methods: chosen once, the TSC loop replaces only the
// instruction loop, the MWAITX timer replaces either, and a zero-cycle
// MWAITX delay returns before the instruction (which a test process could
// not execute).
#include <gtest/gtest.h>

#include <tarel/delay.h>

namespace {

TEST(Delay, MethodChoiceAndTheCurrentTimer)
{
	unsigned long t = 0;

	// The instruction loop: no timer.
	EXPECT_EQ(read_current_timer(&t), -1);
	__delay(0);
	__delay(1000);
	udelay(1);

	use_tsc_delay();
	EXPECT_EQ(read_current_timer(&t), 0);
	unsigned long t2 = 0;
	udelay(1);
	EXPECT_EQ(read_current_timer(&t2), 0);
	EXPECT_GT(t2, t) << "a delay of at least one cycle lies between";

	use_mwaitx_delay();
	EXPECT_EQ(read_current_timer(&t), -1);
	__delay(0);

	// MWAITX stays.
	use_tsc_delay();
	EXPECT_EQ(read_current_timer(&t), -1);
	__delay(0);
}

} // namespace
