/* Kernel time values: signed 64-bit nanoseconds. */
#ifndef _TAREL_KTIME_H
#define _TAREL_KTIME_H

#include <tarel/types.h>

typedef s64 ktime_t;

#define KTIME_MAX ((s64) ~((u64)1 << 63))
#define KTIME_SEC_MAX (KTIME_MAX / NSEC_PER_SEC)

#define NSEC_PER_USEC 1000L
#define USEC_PER_MSEC 1000L
#define NSEC_PER_MSEC 1000000L
#define USEC_PER_SEC 1000000L
#define MSEC_PER_SEC 1000L
#define NSEC_PER_SEC 1000000000L
#define FSEC_PER_SEC 1000000000000000LL

/* Sum of a time and a user-supplied interval: KTIME_MAX instead of an
 * overflow (the sum computed unsigned, so no signed overflow happens). */
static inline ktime_t ktime_add_safe(const ktime_t lhs, const ktime_t rhs)
{
	ktime_t res = (ktime_t)((u64)lhs + (u64)rhs);

	if (res < 0 || res < lhs || res < rhs)
		res = KTIME_MAX;
	return res;
}

/* |v| of a difference of times. */
static inline s64 ktime_abs_diff(s64 a, s64 b)
{
	return a > b ? a - b : b - a;
}

static inline s64 ktime_to_ns(const ktime_t kt)
{
	return kt;
}

static inline ktime_t ns_to_ktime(u64 ns)
{
	return (ktime_t)ns;
}

static inline ktime_t ms_to_ktime(u64 ms)
{
	return (ktime_t)(ms * NSEC_PER_MSEC);
}

static inline s64 ktime_to_us(const ktime_t kt)
{
	return kt / NSEC_PER_USEC;
}

static inline s64 ktime_to_ms(const ktime_t kt)
{
	return kt / NSEC_PER_MSEC;
}

#endif
