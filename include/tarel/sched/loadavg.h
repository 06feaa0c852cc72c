/* The load averages: exponentially decaying averages of runnable plus
 * uninterruptible tasks over 1, 5 and 15 minutes, in fixed point with 11
 * fraction bits, sampled every 5 s. */
#ifndef _TAREL_SCHED_LOADAVG_H
#define _TAREL_SCHED_LOADAVG_H

#include <tarel/atomic.h>
#include <tarel/jiffies.h>

#define FSHIFT 11
#define FIXED_1 (1 << FSHIFT)
/* One sample period: 5 s of ticks, plus one. */
#define LOAD_FREQ (5 * HZ + 1)
/* e^(-5/60), e^(-5/300), e^(-5/900) in fixed point. */
#define EXP_1 1884
#define EXP_5 2014
#define EXP_15 2037

#define LOAD_INT(x) ((x) >> FSHIFT)
#define LOAD_FRAC(x) LOAD_INT(((x) & (FIXED_1 - 1)) * 100)

extern "C" {
extern unsigned long avenrun[3];
/* The active tasks folded so far, and the jiffies of the next sample. */
extern atomic_long_t calc_load_tasks;
extern unsigned long calc_load_update;

/* One decay step: active is already scaled by FIXED_1; rising loads
 * round up. */
static inline unsigned long calc_load(unsigned long load, unsigned long exp, unsigned long active)
{
	unsigned long newload = load * exp + active * (FIXED_1 - exp);

	if (active >= load)
		newload += FIXED_1 - 1;
	return newload / FIXED_1;
}

/* The average after n sample periods with the same active count. */
unsigned long calc_load_n(unsigned long load, unsigned long exp, unsigned long active,
			  unsigned int n);
/* From the jiffies update of the time-keeping CPU; ticks is unused. */
void calc_global_load(unsigned long ticks);
/* This CPU stops / restarts its tick. */
void calc_load_nohz_start(void);
void calc_load_nohz_stop(void);
}

#endif
