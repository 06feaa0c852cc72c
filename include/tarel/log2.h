/* Integer base-2 logarithms and powers of two.  All are constexpr, so they
 * also size arrays and fold in static assertions. */
#ifndef _TAREL_LOG2_H
#define _TAREL_LOG2_H

#include <tarel/types.h>

/* floor(log2(n)); n must not be 0 (gives -1 then). */
static constexpr int ilog2(u64 n)
{
	return n ? 63 - __builtin_clzll(n) : -1;
}

static constexpr bool is_power_of_2(unsigned long n)
{
	return n != 0 && (n & (n - 1)) == 0;
}

/* The smallest power of two >= n; n must be at least 1 and at most 2^63. */
static constexpr unsigned long roundup_pow_of_two(unsigned long n)
{
	return n <= 1 ? 1UL : 1UL << (64 - __builtin_clzl(n - 1));
}

/* The largest power of two <= n; n must not be 0. */
static constexpr unsigned long rounddown_pow_of_two(unsigned long n)
{
	return 1UL << ilog2(n);
}

/* ceil(log2(n)); 0 for n <= 1. */
static constexpr int order_base_2(unsigned long n)
{
	return n <= 1 ? 0 : ilog2(n - 1) + 1;
}

#endif
