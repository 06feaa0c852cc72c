/* Seconds-and-nanoseconds times and their conversions. */
#ifndef _TAREL_TIME64_H
#define _TAREL_TIME64_H

#include <tarel/ktime.h>
#include <tarel/types.h>

typedef s64 time64_t;

#define TIME64_MAX ((s64) ~((u64)1 << 63))

struct timespec64 {
	time64_t tv_sec;
	long tv_nsec;
};

#ifdef TAREL_HOSTED
/* Host test programs also see the C library's struct timezone. */
#define timezone tarel_timezone
#endif

/* The kernel's time zone as settimeofday set it (minutes west of
 * Greenwich, and the obsolete daylight-saving kind). */
struct timezone {
	int tz_minuteswest;
	int tz_dsttime;
};

extern "C" {
extern struct timezone sys_tz;
/* Stores sec and nsec with nsec brought into 0 .. NSEC_PER_SEC - 1. */
void set_normalized_timespec64(struct timespec64 *ts, time64_t sec, s64 nsec);
struct timespec64 ns_to_timespec64(const s64 nsec);
}

static inline ktime_t timespec64_to_ktime(struct timespec64 ts)
{
	if ((u64)ts.tv_sec >= (u64)KTIME_SEC_MAX)
		return KTIME_MAX;
	return ts.tv_sec * NSEC_PER_SEC + ts.tv_nsec;
}

static inline s64 timespec64_to_ns(const struct timespec64 *ts)
{
	return timespec64_to_ktime(*ts);
}

static inline struct timespec64 ktime_to_timespec64(ktime_t kt)
{
	return ns_to_timespec64(kt);
}

static inline struct timespec64 timespec64_sub(struct timespec64 lhs, struct timespec64 rhs)
{
	struct timespec64 ts;

	set_normalized_timespec64(&ts, lhs.tv_sec - rhs.tv_sec, lhs.tv_nsec - rhs.tv_nsec);
	return ts;
}

static inline int timespec64_compare(const struct timespec64 *lhs, const struct timespec64 *rhs)
{
	if (lhs->tv_sec < rhs->tv_sec)
		return -1;
	if (lhs->tv_sec > rhs->tv_sec)
		return 1;
	return lhs->tv_nsec - rhs->tv_nsec < 0 ? -1 : lhs->tv_nsec != rhs->tv_nsec;
}

#endif
