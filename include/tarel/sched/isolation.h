/* Housekeeping: the processors that do the kernel's own background work
 * when others are isolated for latency-critical tasks. */
#ifndef _TAREL_SCHED_ISOLATION_H
#define _TAREL_SCHED_ISOLATION_H

#include <tarel/cpumask.h>

enum hk_flags {
	HK_FLAG_TIMER = 1,
	HK_FLAG_RCU = 1 << 1,
	HK_FLAG_MISC = 1 << 2,
	HK_FLAG_SCHED = 1 << 3,
	HK_FLAG_TICK = 1 << 4,
	HK_FLAG_DOMAIN = 1 << 5,
	HK_FLAG_WQ = 1 << 6,
};

extern "C" const struct cpumask *housekeeping_cpumask(enum hk_flags flags);

#endif
