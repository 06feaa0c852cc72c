// Range arrays: merging, cutting, compaction and sorting.
#include <tarel/range.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

using Ranges = std::vector<std::pair<u64, u64>>;

Ranges used(const struct range *r, int n)
{
	Ranges out;
	for (int i = 0; i < n; i++)
		if (r[i].end)
			out.emplace_back(r[i].start, r[i].end);
	return out;
}

TEST(Range, AddDropsEmptyAndOverflowingRanges)
{
	struct range r[2] = {};
	int n = 0;
	n = add_range(r, 2, n, 5, 5);
	EXPECT_EQ(n, 0) << "empty";
	n = add_range(r, 2, n, 6, 5);
	EXPECT_EQ(n, 0) << "backwards";
	n = add_range(r, 2, n, 0, 10);
	n = add_range(r, 2, n, 20, 30);
	n = add_range(r, 2, n, 40, 50);
	EXPECT_EQ(n, 2) << "full: dropped";
	EXPECT_EQ(used(r, 2), (Ranges{ { 0, 10 }, { 20, 30 } }));
}

TEST(Range, MergeJoinsOverlappingAndTouchingRanges)
{
	struct range r[4] = {};
	int n = 0;
	n = add_range_with_merge(r, 4, n, 0, 10);
	n = add_range_with_merge(r, 4, n, 10, 20);
	EXPECT_EQ(used(r, n), (Ranges{ { 0, 20 } })) << "touching";

	n = add_range_with_merge(r, 4, n, 30, 40);
	n = add_range_with_merge(r, 4, n, 50, 60);
	n = add_range_with_merge(r, 4, n, 15, 55);
	EXPECT_EQ(n, 1) << "one range swallows three";
	EXPECT_EQ(used(r, 4), (Ranges{ { 0, 60 } }));

	n = add_range_with_merge(r, 4, n, 70, 80);
	n = add_range_with_merge(r, 4, n, 90, 95);
	n = add_range_with_merge(r, 4, n, 100, 110);
	n = add_range_with_merge(r, 4, n, 120, 130);
	EXPECT_EQ(n, 4) << "full: the last one dropped";
	EXPECT_EQ(used(r, 4), (Ranges{ { 0, 60 }, { 70, 80 }, { 90, 95 }, { 100, 110 } }));
}

TEST(Range, SubtractTable)
{
	struct {
		const char *what;
		u64 start, end;
		Ranges want;
	} cases[] = {
		{ "covers the whole slot", 0, 10, {} },
		{ "cuts at its start", 0, 4, { { 4, 10 } } },
		{ "cuts at its end", 6, 12, { { 0, 6 } } },
		{ "strictly inside: the upper part moves to a free slot", 4, 6, { { 0, 4 }, { 6, 10 } } },
		{ "outside", 10, 20, { { 0, 10 } } },
		{ "empty subtraction", 5, 5, { { 0, 10 } } },
	};
	for (auto &c : cases) {
		struct range r[3] = { { 0, 10 } };
		subtract_range(r, 3, c.start, c.end);
		EXPECT_EQ(used(r, 3), c.want) << c.what;
	}

	// A full array: the upper part is lost (with a message).
	struct range full[1] = { { 0, 10 } };
	subtract_range(full, 1, 4, 6);
	EXPECT_EQ(used(full, 1), (Ranges{ { 0, 4 } }));
}

TEST(Range, CleanSortCompactsAndSorts)
{
	struct range r[6] = { { 50, 60 }, { 0, 0 }, { 10, 20 }, { 0, 0 }, { 30, 40 }, { 5, 6 } };
	int n = clean_sort_range(r, 6);
	EXPECT_EQ(n, 4);
	EXPECT_EQ(used(r, 4), (Ranges{ { 5, 6 }, { 10, 20 }, { 30, 40 }, { 50, 60 } }));
	EXPECT_EQ(r[4].end, 0u);
	EXPECT_EQ(r[5].end, 0u);

	struct range none[2] = {};
	EXPECT_EQ(clean_sort_range(none, 2), 0);
	EXPECT_EQ(clean_sort_range(none, 0), 0);

	struct range s[3] = { { 9, 10 }, { 1, 2 }, { 5, 6 } };
	sort_range(s, 3);
	EXPECT_EQ(used(s, 3), (Ranges{ { 1, 2 }, { 5, 6 }, { 9, 10 } }));
}

} // namespace
