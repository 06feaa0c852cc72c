// Heapsort and binary search: every element size the built-in exchanges
// handle, unaligned bases, the short arrays whose loop bounds would need
// negative offsets, and bsearch over the result.
#include <tarel/sort.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "khost.h"

namespace {

std::mt19937 rng(99);

// Elements of `size` bytes whose key is the first byte... plus the rest of
// the element, so a torn exchange shows up as a changed element.
int cmp_bytes_size;
int cmp_bytes(const void *a, const void *b)
{
	return memcmp(a, b, cmp_bytes_size);
}

int swap_calls;
void counting_swap(void *a, void *b, int size)
{
	swap_calls++;
	std::vector<char> t(size);
	memcpy(t.data(), a, size);
	memcpy(a, b, size);
	memcpy(b, t.data(), size);
}

// Sorts num elements of size bytes starting `misalign` bytes into a buffer
// and checks the result against std::sort of the same elements.
void check_sort(size_t num, size_t size, size_t misalign, bool own_swap)
{
	std::vector<unsigned char> buf(misalign + num * size);
	for (auto &c : buf)
		c = rng() % 4; // many equal keys
	unsigned char *base = buf.data() + misalign;

	std::vector<std::vector<unsigned char>> want;
	for (size_t i = 0; i < num; i++)
		want.emplace_back(base + i * size, base + (i + 1) * size);
	std::sort(want.begin(), want.end());

	cmp_bytes_size = size;
	sort(base, num, size, cmp_bytes, own_swap ? counting_swap : nullptr);
	for (size_t i = 0; i < num; i++)
		ASSERT_EQ(0, memcmp(base + i * size, want[i].data(), size))
			<< "num " << num << " size " << size << " misalign " << misalign
			<< " element " << i;
}

TEST(Sort, EverySizeAndAlignmentAgainstReference)
{
	for (size_t size : { 1, 3, 4, 8, 12, 16 })
		for (size_t misalign : { 0, 1, 3 })
			for (size_t num : { 0, 1, 2, 3, 4, 5, 7, 8, 9, 31, 64, 100, 257 })
				check_sort(num, size, misalign, false);
}

TEST(Sort, ShortArrays)
{
	// 0 and 1 elements: nothing to do, not even a comparison.
	swap_calls = 0;
	int one = 5;
	sort(&one, 0, sizeof(int), cmp_bytes, counting_swap);
	sort(&one, 1, sizeof(int), cmp_bytes, counting_swap);
	EXPECT_EQ(swap_calls, 0);
	EXPECT_EQ(one, 5);

	// Two in reverse order are exchanged.
	int two[2] = { 9, 4 };
	sort(two, 2, sizeof(int), [](const void *a, const void *b) {
		return *(const int *)a - *(const int *)b;
	}, nullptr);
	EXPECT_EQ(two[0], 4);
	EXPECT_EQ(two[1], 9);
}

TEST(Sort, ByteWiseExchangeGivesTheSameOrderAsACallersExchange)
{
	for (int round = 0; round < 20; round++) {
		std::vector<unsigned char> a(12 * 50);
		for (auto &c : a)
			c = rng();
		std::vector<unsigned char> b = a;
		cmp_bytes_size = 12;
		sort(a.data(), 50, 12, cmp_bytes, nullptr);
		sort(b.data(), 50, 12, cmp_bytes, counting_swap);
		ASSERT_EQ(a, b);
	}
}

int cmp_int(const void *key, const void *elt)
{
	int k = *(const int *)key, e = *(const int *)elt;
	return k < e ? -1 : k > e;
}

TEST(Bsearch, FindsPresentKeysOnly)
{
	const int odd[] = { 1, 3, 5 };
	int key = 5;
	EXPECT_EQ(k_bsearch(&key, odd, 3, sizeof(int), cmp_int), &odd[2]);
	key = 4;
	EXPECT_EQ(k_bsearch(&key, odd, 3, sizeof(int), cmp_int), nullptr);
	key = 1;
	EXPECT_EQ(k_bsearch(&key, odd, 0, sizeof(int), cmp_int), nullptr) << "empty array";

	// Every key and every gap of arrays of every length up to 40.
	for (int n = 1; n <= 40; n++) {
		std::vector<int> v(n);
		for (int i = 0; i < n; i++)
			v[i] = 2 * i;
		for (int k = -1; k <= 2 * n; k++) {
			const int *hit = (const int *)k_bsearch(&k, v.data(), n, sizeof(int), cmp_int);
			if (k >= 0 && k % 2 == 0 && k < 2 * n) {
				ASSERT_NE(hit, nullptr) << "n " << n << " key " << k;
				ASSERT_EQ(*hit, k);
			} else {
				ASSERT_EQ(hit, nullptr) << "n " << n << " key " << k;
			}
		}
	}
}

} // namespace
