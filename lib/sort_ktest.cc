/* In-image checks of the heapsort and binary search. */
#include <tarel/bsearch.h>
#include <tarel/kernel.h>
#include <tarel/ktest.h>
#include <tarel/sort.h>
#include <tarel/string.h>

static int cmp_int(const void *a, const void *b)
{
	int x = *(const int *)a, y = *(const int *)b;

	return x < y ? -1 : x > y;
}

struct rec {
	u32 key;
	u32 a, b;
};

static int cmp_rec(const void *a, const void *b)
{
	u32 x = ((const struct rec *)a)->key, y = ((const struct rec *)b)->key;

	return x < y ? -1 : x > y;
}

static void sorts_words_and_odd_sizes(struct ktest_case *tc)
{
	int v[37];
	struct rec r[19];
	unsigned int i, seed = 12345;

	for (i = 0; i < ARRAY_SIZE(v); i++) {
		seed = seed * 1103515245 + 12345;
		v[i] = (int)(seed >> 16) % 100 - 50;
	}
	sort(v, ARRAY_SIZE(v), sizeof(v[0]), cmp_int, nullptr);
	for (i = 1; i < ARRAY_SIZE(v); i++)
		KTEST_EXPECT(tc, v[i - 1] <= v[i]);

	/* 12-byte elements go through the byte-wise exchange: each record
	 * must stay whole. */
	for (i = 0; i < ARRAY_SIZE(r); i++) {
		u32 k = (i * 7) % ARRAY_SIZE(r);

		r[i] = { k, k * 3, ~k };
	}
	sort(r, ARRAY_SIZE(r), sizeof(r[0]), cmp_rec, nullptr);
	for (i = 0; i < ARRAY_SIZE(r); i++)
		KTEST_EXPECT(tc, r[i].key == i && r[i].a == i * 3 && r[i].b == ~i);
}

static void short_arrays(struct ktest_case *tc)
{
	int two[2] = { 2, 1 }, one = 7;

	sort(&one, 0, sizeof(int), cmp_int, nullptr);
	sort(&one, 1, sizeof(int), cmp_int, nullptr);
	KTEST_EXPECT_EQ(tc, one, 7);
	sort(two, 2, sizeof(int), cmp_int, nullptr);
	KTEST_EXPECT(tc, two[0] == 1 && two[1] == 2);
}

static void binary_search(struct ktest_case *tc)
{
	static const int odd[] = { 1, 3, 5 };
	int key = 5;

	KTEST_EXPECT(tc, bsearch(&key, odd, 3, sizeof(int), cmp_int) == &odd[2]);
	key = 4;
	KTEST_EXPECT(tc, !bsearch(&key, odd, 3, sizeof(int), cmp_int));
	KTEST_EXPECT(tc, !bsearch(&key, odd, 0, sizeof(int), cmp_int));
}

static struct ktest_case sort_cases[] = {
	KTEST_CASE(sorts_words_and_odd_sizes),
	KTEST_CASE(short_arrays),
	KTEST_CASE(binary_search),
};
KTEST_SUITE(sort, sort_cases);
