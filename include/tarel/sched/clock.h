/* The scheduler clock: nanoseconds since boot, per processor. */
#ifndef _TAREL_SCHED_CLOCK_H
#define _TAREL_SCHED_CLOCK_H

#include <tarel/types.h>

/* A processor's anchor and its filtered clock while the raw clock is not
 * stable. */
struct sched_clock_data {
	u64 tick_raw;  /* raw clock at the last anchor */
	u64 tick_gtod; /* global time at the same moment */
	u64 clock;     /* the last value handed out */
};

extern "C" {
/* The raw processor clock (the time-stamp counter). */
u64 sched_clock(void);
u64 sched_clock_cpu(int cpu);
u64 local_clock(void);
u64 running_clock(void);
bool sched_clock_stable(void);
void clear_sched_clock_stable(void);
/* Around a change of the raw clock's conversion (kernel/sched/clock.cc). */
void sched_clock_idle_sleep_event(void);
void sched_clock_idle_wakeup_event(void);
void sched_clock_tick_stable(void);
int sched_clock_init_late(void);
/* The filtered clock of one processor, and a read of another processor's
 * from this one. */
u64 sched_clock_local(struct sched_clock_data *scd);
u64 sched_clock_remote(struct sched_clock_data *my_scd, struct sched_clock_data *scd);
}

#endif
