/* The tick counter.
 *
 * jiffies counts timer ticks, HZ per second, and wraps; compare stamps
 * only with time_after() and friends, which use the signed difference.
 * jiffies is the low word of jiffies_64 (the same storage), which starts
 * at INITIAL_JIFFIES. */
#ifndef _TAREL_JIFFIES_H
#define _TAREL_JIFFIES_H

#include <tarel/compiler.h>
#include <tarel/seqlock.h>
#include <tarel/spinlock_types.h>
#include <tarel/types.h>

#define HZ 250
#define TICK_NSEC (1000000000UL / HZ)

/* Five minutes before the 32-bit counter wraps. */
#define INITIAL_JIFFIES ((unsigned long)(unsigned int)(-300 * HZ))

extern "C" {
extern u64 jiffies_64;
extern unsigned long volatile jiffies;
/* The tick's writers: jiffies_lock serialises them, jiffies_seq lets
 * readers of the 64-bit value retry. */
extern raw_spinlock_t jiffies_lock;
extern seqcount_t jiffies_seq;

u64 get_jiffies_64(void);
}

#define time_after(a, b) ((long)((b) - (a)) < 0)
#define time_before(a, b) time_after(b, a)
#define time_after_eq(a, b) ((long)((a) - (b)) >= 0)
#define time_before_eq(a, b) time_after_eq(b, a)

/* The largest tick count that still compares sanely as an offset:
 * ((LONG_MAX >> 1) - 1).  Conversions give it for out-of-range input. */
#define MAX_JIFFY_OFFSET ((unsigned long)((__LONG_MAX__ >> 1) - 1))

/* Milliseconds to ticks, rounded up: 4 ms per tick at 250 Hz.  A count
 * that is negative as a signed int is "for ever". */
static inline unsigned long __msecs_to_jiffies(const unsigned int m)
{
	if ((int)m < 0)
		return MAX_JIFFY_OFFSET;
	return ((unsigned long)m + (1000 / HZ) - 1) / (1000 / HZ);
}

static inline unsigned long msecs_to_jiffies(const unsigned int m)
{
	return __msecs_to_jiffies(m);
}

static inline unsigned int jiffies_to_msecs(const unsigned long j)
{
	return (1000 / HZ) * j;
}

#endif
