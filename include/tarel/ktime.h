/* Kernel time values: signed 64-bit nanoseconds.
 *
 * Only the type so far; time keeping adds the clock accessors (ktime_get)
 * and conversions when it lands. */
#ifndef _TAREL_KTIME_H
#define _TAREL_KTIME_H

#include <tarel/types.h>

typedef s64 ktime_t;

#define KTIME_MAX ((s64) ~((u64)1 << 63))

#endif
