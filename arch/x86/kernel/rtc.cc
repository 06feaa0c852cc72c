/* Reading and writing the CMOS clock. */

#include <tarel/time64.h>
#include <tarel/timekeeping.h>

/* Temporary: reading the CMOS clock comes with the RTC drivers; until
 * then the wall clock starts at 0 (1970-01-01). */
extern "C" void read_persistent_clock64(struct timespec64 *ts)
{
	ts->tv_sec = 0;
	ts->tv_nsec = 0;
}

#include <asm/mc146818rtc.h>

/* Serialises every CMOS index-and-access pair. */
DEFINE_SPINLOCK(rtc_lock);
