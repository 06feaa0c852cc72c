/* Busy-wait delays, scaled by the calibrated loops per tick. */
#ifndef _LINUX_DELAY_H
#define _LINUX_DELAY_H

#include <linux/types.h>

extern "C" {
/* Loops of __delay() per timer tick; calibrated at start-up. */
extern unsigned long loops_per_jiffy;
/* A loops-per-tick value given on the command line ("lpj="), or 0. */
extern unsigned long preset_lpj;

void __delay(unsigned long loops);
void __udelay(unsigned long usecs);
}

#define udelay(n) __udelay(n)
#define mdelay(n)                                                                \
	do {                                                                     \
		unsigned long __ms = (n);                                        \
		while (__ms--)                                                   \
			udelay(1000);                                            \
	} while (0)

#endif
