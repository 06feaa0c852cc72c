/* Small arithmetic and bit search: int_sqrt, gcd and iter_div_u64_rem
 * against what the compiler and the C++ library offer, and find_next_bit
 * over a sparse 1-Mbit map against a plain word scan (the C library has no
 * bit search); both sides sum the positions of the set bits. */
#include "hostbench.h"

#include <tarel/bitops.h>
#include <tarel/gcd.h>
#include <tarel/math.h>
#include <tarel/math64.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <numeric>
#include <random>
#include <vector>

namespace {

constexpr size_t kValues = 1024;

std::shared_ptr<std::vector<uint64_t>> random_values(unsigned seed, uint64_t mask)
{
	auto v = std::make_shared<std::vector<uint64_t>>(kValues);
	std::mt19937_64 rng(seed);
	for (uint64_t &x : *v)
		x = (rng() & mask) | 1;
	return v;
}

/* n operations on the values in turn. */
template <typename F> hostbench::Ops over(std::shared_ptr<std::vector<uint64_t>> v, F op)
{
	return [v, op](size_t n) {
		for (size_t i = 0; i < n; i++)
			hostbench::keep(op((*v)[i % kValues], (*v)[(i + 1) % kValues]));
	};
}

constexpr unsigned long kMapBits = 1 << 20;

} // namespace

HOST_BENCH(math_rows)
{
	auto big = random_values(1, ~0ULL);
	hostbench::add({"int_sqrt", "(unsigned long)std::sqrt",
			over(big, [](uint64_t x, uint64_t) { return int_sqrt(x); }),
			over(big, [](uint64_t x, uint64_t) { return (unsigned long)std::sqrt((double)x); })});
	hostbench::add({"gcd", "std::gcd", over(big, [](uint64_t a, uint64_t b) { return gcd(a, b); }),
			over(big, [](uint64_t a, uint64_t b) { return std::gcd(a, b); })});

	/* Nanosecond counts split into seconds: the quotient is small, the
	 * case iter_div_u64_rem is for. */
	auto ns = random_values(2, (1ULL << 36) - 1);
	hostbench::add({"iter_div_u64_rem", "/ and %",
			over(ns,
			     [](uint64_t x, uint64_t) {
				     u64 rem;
				     return (uint64_t)iter_div_u64_rem(x, 1000000000u, &rem) + rem;
			     }),
			over(ns, [](uint64_t x, uint64_t) {
				uint64_t d = hostbench::opaque(1000000000ULL);
				return x / d + x % d;
			})});
}

HOST_BENCH(bitmap_rows)
{
	/* One bit in about 1,000, at random. */
	auto map = std::make_shared<std::vector<unsigned long>>(kMapBits / 64);
	std::mt19937 rng(3);
	for (int i = 0; i < 1000; i++)
		(*map)[rng() % map->size()] |= 1UL << (rng() % 64);

	hostbench::add({"find_next_bit/1M", "word scan",
			[map](size_t n) {
				for (size_t r = 0; r < n; r++) {
					unsigned long sum = 0;
					for (unsigned long bit = find_next_bit(map->data(), kMapBits, 0); bit < kMapBits;
					     bit = find_next_bit(map->data(), kMapBits, bit + 1))
						sum += bit;
					hostbench::keep(sum);
				}
			},
			[map](size_t n) {
				for (size_t r = 0; r < n; r++) {
					unsigned long sum = 0;
					for (size_t w = 0; w < map->size(); w++)
						for (unsigned long word = (*map)[w]; word; word &= word - 1)
							sum += w * 64 + __builtin_ctzl(word);
					hostbench::keep(sum);
				}
			}});
}
