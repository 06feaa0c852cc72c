/* The CMOS memory of the PC real-time clock: an index port and a data
 * port, used under rtc_lock so that an index write and the access it
 * selects are never separated. */
#ifndef _ASM_MC146818RTC_H
#define _ASM_MC146818RTC_H

#include <asm/io.h>
#include <tarel/spinlock.h>

#define RTC_PORT(x) (0x70 + (x))

extern "C" {
extern spinlock_t rtc_lock;
}

/* Bit 7 of the index port masks NMI; it stays clear. */
static inline unsigned char CMOS_READ(unsigned char addr)
{
	outb(addr, RTC_PORT(0));
	return inb(RTC_PORT(1));
}

static inline void CMOS_WRITE(unsigned char val, unsigned char addr)
{
	outb(addr, RTC_PORT(0));
	outb(val, RTC_PORT(1));
}

#endif
