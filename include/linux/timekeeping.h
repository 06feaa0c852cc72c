/* Reading the kernel's clocks. */
#ifndef _LINUX_TIMEKEEPING_H
#define _LINUX_TIMEKEEPING_H

#include <linux/ktime.h>

extern "C" {
/* Monotonic time since boot, in nanoseconds. */
ktime_t ktime_get(void);
}

#endif
