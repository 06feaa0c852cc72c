/* Busy-wait delays, scaled by the calibrated loops per tick, and the
 * sleeping ones. */
#ifndef _TAREL_DELAY_H
#define _TAREL_DELAY_H

#include <tarel/types.h>

extern "C" {
/* Loops of __delay() per timer tick; calibrated at start-up. */
extern unsigned long loops_per_jiffy;
/* A loops-per-tick value given on the command line ("lpj="), or 0. */
extern unsigned long preset_lpj;

void __delay(unsigned long loops);
void __udelay(unsigned long usecs);
/* xloops: a duration in units of 2^-32 seconds. */
void __const_udelay(unsigned long xloops);
void __ndelay(unsigned long nsecs);

/* The delay method, chosen during start-up: the TSC loop (only replaces
 * the instruction loop) or the MWAITX timer. */
void use_tsc_delay(void);
void use_mwaitx_delay(void);
/* 0 and the current TSC while the TSC loop is in use, else -1. */
int read_current_timer(unsigned long *timer_val);

/* Sleeping delays (kernel/time/timer.cc); they may sleep.  msleep lasts
 * at least msecs; msleep_interruptible returns the milliseconds left when
 * a signal ended it early, else 0; usleep_range sleeps between min and
 * max microseconds, never less than min. */
void msleep(unsigned int msecs);
unsigned long msleep_interruptible(unsigned int msecs);
void usleep_range(unsigned long min, unsigned long max);
}

#define udelay(n) __udelay(n)
#define ndelay(n) __ndelay(n)
#define mdelay(n)                                                                \
	do {                                                                     \
		unsigned long __ms = (n);                                        \
		while (__ms--)                                                   \
			udelay(1000);                                            \
	} while (0)

#endif
