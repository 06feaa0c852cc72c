/* The scheduler clock: nanoseconds since boot, per processor. */
#ifndef _LINUX_SCHED_CLOCK_H
#define _LINUX_SCHED_CLOCK_H

#include <linux/types.h>

extern "C" {
u64 sched_clock(void);
u64 sched_clock_cpu(int cpu);
u64 local_clock(void);
}

#endif
