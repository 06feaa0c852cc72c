/* Sorting and binary search: the kernel's heapsort against qsort and
 * std::sort on random ints and 64-byte records, and bsearch against
 * std::lower_bound. */
#include "hostbench.h"
#include "khost.h"

#include <tarel/sort.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

struct Record {
	uint32_t key;
	unsigned char payload[60];
	bool operator<(const Record &o) const { return key < o.key; }
};
static_assert(sizeof(Record) == 64);

int cmp_int(const void *a, const void *b)
{
	int x = *(const int *)a, y = *(const int *)b;
	return (x > y) - (x < y);
}

int cmp_record(const void *a, const void *b)
{
	uint32_t x = ((const Record *)a)->key, y = ((const Record *)b)->key;
	return (x > y) - (x < y);
}

/* One input, and the array each operation sorts, refilled from it before
 * every operation. */
template <typename T> struct SortInput {
	std::vector<T> original, work;
};

template <typename T> std::shared_ptr<SortInput<T>> random_input(size_t n)
{
	auto in = std::make_shared<SortInput<T>>();
	std::mt19937 rng(n);
	in->original.resize(n);
	for (T &v : in->original) {
		if constexpr (std::is_same_v<T, int>)
			v = (int)rng();
		else
			v.key = rng();
	}
	in->work = in->original;
	return in;
}

template <typename T> void sort_rows(const char *kind, size_t n, int (*cmp)(const void *, const void *))
{
	auto in = random_input<T>(n);
	auto prepare = [in] { in->work = in->original; };
	auto tarel = [in, cmp](size_t) { sort(in->work.data(), in->work.size(), sizeof(T), cmp, nullptr); };
	std::string name = std::string("sort/") + kind + "/" + std::to_string(n);

	hostbench::add({name + "/qsort", "qsort", tarel,
			[in, cmp](size_t) {
				auto q = hostbench::opaque(qsort);
				q(in->work.data(), in->work.size(), sizeof(T), cmp);
			},
			prepare});
	hostbench::add({name + "/std::sort", "std::sort", tarel,
			[in](size_t) { std::sort(in->work.begin(), in->work.end()); }, prepare});
}

} // namespace

HOST_BENCH(sort_table)
{
	for (size_t n : {1000, 100000}) {
		sort_rows<int>("int", n, cmp_int);
		sort_rows<Record>("record64", n, cmp_record);
	}
}

HOST_BENCH(bsearch_rows)
{
	constexpr size_t kCount = 100000, kKeys = 1024;
	auto sorted = std::make_shared<std::vector<int>>(kCount);
	auto keys = std::make_shared<std::vector<int>>(kKeys);
	std::mt19937 rng(7);

	for (size_t i = 0; i < kCount; i++)
		(*sorted)[i] = (int)(i * 3);
	for (int &k : *keys)
		k = (int)(rng() % kCount) * 3;
	hostbench::add({"bsearch/100000", "std::lower_bound",
			[sorted, keys](size_t n) {
				auto f = hostbench::opaque(k_bsearch);
				for (size_t i = 0; i < n; i++)
					hostbench::keep(f(&(*keys)[i % kKeys], sorted->data(), kCount,
							  sizeof(int), cmp_int));
			},
			[sorted, keys](size_t n) {
				for (size_t i = 0; i < n; i++)
					hostbench::keep(std::lower_bound(sorted->begin(), sorted->end(),
									 (*keys)[i % kKeys]));
			}});
}
