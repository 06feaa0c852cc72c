/* The tick counter.
 *
 * jiffies counts timer ticks, HZ per second, and wraps; compare stamps
 * only with time_after() and friends, which use the signed difference.
 * jiffies is the low word of jiffies_64 (the same storage). */
#ifndef _TAREL_JIFFIES_H
#define _TAREL_JIFFIES_H

#include <tarel/compiler.h>
#include <tarel/types.h>

#define HZ 250

extern "C" {
extern u64 jiffies_64;
extern unsigned long volatile jiffies;
}

#define time_after(a, b) ((long)((b) - (a)) < 0)
#define time_before(a, b) time_after(b, a)
#define time_after_eq(a, b) ((long)((a) - (b)) >= 0)
#define time_before_eq(a, b) time_after_eq(b, a)

/* Milliseconds to ticks, rounded up: 4 ms per tick at 250 Hz. */
static inline unsigned long msecs_to_jiffies(const unsigned int m)
{
	return (m + (1000 / HZ) - 1) / (1000 / HZ);
}

static inline unsigned int jiffies_to_msecs(const unsigned long j)
{
	return (1000 / HZ) * j;
}

#endif
