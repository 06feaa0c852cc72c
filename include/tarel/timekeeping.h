/* Reading the kernel's clocks. */
#ifndef _TAREL_TIMEKEEPING_H
#define _TAREL_TIMEKEEPING_H

#include <tarel/ktime.h>

extern "C" {
/* Monotonic time since boot, in nanoseconds. */
ktime_t ktime_get(void);
}

#endif
