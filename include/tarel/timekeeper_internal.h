/* The timekeeper's data: what its writers and the time page publisher
 * see. */
#ifndef _TAREL_TIMEKEEPER_INTERNAL_H
#define _TAREL_TIMEKEEPER_INTERNAL_H

#include <tarel/clocksource.h>
#include <tarel/ktime.h>
#include <tarel/seqlock.h>
#include <tarel/time64.h>

/* One time base read from the counter: base + ((delta * mult + xtime_nsec)
 * >> shift) with delta the cycles since cycle_last. */
struct tk_read_base {
	struct clocksource *clock;
	u64 mask;
	u64 cycle_last;
	u32 mult;
	u32 shift;
	u64 xtime_nsec;
	ktime_t base;
	u64 base_real;
};

struct timekeeper {
	struct tk_read_base tkr_mono;
	struct tk_read_base tkr_raw;
	u64 xtime_sec;
	unsigned long ktime_sec;
	struct timespec64 wall_to_monotonic;
	ktime_t offs_real;
	ktime_t offs_boot;
	ktime_t offs_tai;
	s32 tai_offset;
	unsigned int clock_was_set_seq;
	u8 cs_was_changed_seq;
	ktime_t next_leap_ktime;
	u64 raw_sec;
	u64 cycle_interval;
	u64 xtime_interval;
	s64 xtime_remainder;
	u64 raw_interval;
	u64 ntp_tick;
	s64 ntp_error;
	u32 ntp_error_shift;
	u32 ntp_err_mult;
	u32 skip_second_overflow;
};

extern "C" {
/* Publishes the timekeeper to the user-space time page. */
void update_vsyscall(struct timekeeper *tk);
void update_vsyscall_tz(void);
}

#endif
