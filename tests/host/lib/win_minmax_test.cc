/* Windowed running maximum and minimum. */
#include <gtest/gtest.h>

#include <tarel/win_minmax.h>

#include <vector>

namespace {

struct sample {
	u32 t, v, want;
};

TEST(WinMinmax, MaxAgesOutToSecondChoice)
{
	struct minmax m = {};
	const sample s[] = {
		{ 0, 5, 5 }, { 3, 4, 5 }, { 6, 3, 5 },
		/* 11 - 0 > 10: the best leaves, the second choice answers. */
		{ 11, 2, 4 },
		/* 14 - 3 > 10: then the third. */
		{ 14, 1, 3 },
		/* A new maximum resets everything. */
		{ 15, 9, 9 },
	};

	for (const auto &x : s)
		EXPECT_EQ(minmax_running_max(&m, 10, x.t, x.v), x.want) << "t=" << x.t;
}

TEST(WinMinmax, MinTracksLowestAndRestartsWhenWindowEmpties)
{
	struct minmax m = {};
	const sample s[] = {
		{ 100, 50, 50 }, { 101, 60, 50 }, { 103, 40, 40 }, { 110, 70, 40 },
		/* Nothing kept is younger than the window: start over. */
		{ 200, 90, 90 },
	};

	minmax_reset(&m, 100, 50);
	for (const auto &x : s)
		EXPECT_EQ(minmax_running_min(&m, 8, x.t, x.v), x.want) << "t=" << x.t;
	EXPECT_EQ(minmax_get(&m), 90u);
}

/* Time is 32-bit and may wrap inside the window. */
TEST(WinMinmax, WindowAcrossTimeWrap)
{
	struct minmax m = {};

	minmax_reset(&m, 0xFFFFFFF0u, 7);
	/* Too early in the window to become a second choice. */
	EXPECT_EQ(minmax_running_max(&m, 100, 0xFFFFFFF8u, 3), 7u);
	/* 36 ticks later, past a quarter of the window: kept as the second
	 * and third choice. */
	EXPECT_EQ(minmax_running_max(&m, 100, 20, 2), 7u);
	/* 106 ticks after the best: it ages out and (20, 2) answers. */
	EXPECT_EQ(minmax_running_max(&m, 100, 90, 1), 2u);
}

} // namespace
