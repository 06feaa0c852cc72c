/* The scheduler clock: nanoseconds since boot, per processor. */
#ifndef _TAREL_SCHED_CLOCK_H
#define _TAREL_SCHED_CLOCK_H

#include <tarel/types.h>

extern "C" {
u64 sched_clock(void);
u64 sched_clock_cpu(int cpu);
u64 local_clock(void);
}

#endif
