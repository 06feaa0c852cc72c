/* Busy-wait delay loops.
 *
 * The loop is calibrated at start-up (loops_per_jiffy); until the
 * calibration runs, the default count makes delays shorter than asked,
 * never unbounded.  The time-stamp-counter variant replaces the plain loop
 * once the processor features are known. */
#include <linux/delay.h>
#include <linux/jiffies.h>

extern "C" {

void __delay(unsigned long loops)
{
	if (!loops)
		return;
	__asm__ __volatile__("1: dec %0\n\tjnz 1b" : "+r"(loops) : : "memory", "cc");
}

void __udelay(unsigned long usecs)
{
	/* 0x10c7 = 2^32 / 10^6, rounded up: usecs in units of 2^-32 s. */
	unsigned __int128 xloops = (unsigned __int128)usecs * 0x10c7;

	__delay((unsigned long)((xloops * loops_per_jiffy * HZ) >> 32) + 1);
}

} /* extern "C" */
