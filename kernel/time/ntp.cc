/* The kernel half of the NTP clock model: the tick length that steers the
 * timekeeper, the phase slew, the PLL/FLL on offsets fed by a time daemon,
 * the error estimate and leap seconds.
 *
 * Everything here runs under timekeeper_lock (from adjtimex and from the
 * timekeeper's second carry). */
#include "tick-internal.h"

#include <tarel/errno.h>
#include <tarel/init.h>
#include <tarel/jiffies.h>
#include <tarel/kernel.h>
#include <tarel/kstrtox.h>
#include <tarel/printk.h>
#include <tarel/timekeeping.h>
#include <tarel/timex.h>

/* The user-visible tick: 100 per second. */
#define USER_HZ 100

extern "C" {
unsigned long tick_usec = USER_HZ * 100; /* 10,000 µs */
unsigned long tick_nsec;
}

static u64 tick_length;
static u64 tick_length_base;

static int time_state = TIME_OK;
static int time_status = STA_UNSYNC;
static s64 time_offset;
static long time_constant = 2;
static long time_maxerror = NTP_PHASE_LIMIT;
static long time_esterror = NTP_PHASE_LIMIT;
static s64 time_freq;
static time64_t time_reftime;
static long time_adjust;
static s64 ntp_tick_adj;
static time64_t ntp_next_leap_sec = TIME64_MAX;

/* The arithmetic right shift, rounding towards zero for negative values. */
static inline s64 shift_right(s64 x, unsigned int s)
{
	return x < 0 ? -((-x) >> s) : x >> s;
}

static inline s64 ntp_offset_chunk(s64 offset)
{
	return shift_right(offset, SHIFT_PLL + time_constant);
}

static inline bool ntp_synced(void)
{
	return !(time_status & STA_UNSYNC);
}

static inline s64 clamp_s64(s64 v, s64 lo, s64 hi)
{
	return v < lo ? lo : v > hi ? hi : v;
}

/* Recomputes the tick length from the user tick, the boot correction and
 * the frequency; takes effect at once. */
static void ntp_update_frequency(void)
{
	u64 second_length, new_base;

	second_length = (u64)(tick_usec * NSEC_PER_USEC * USER_HZ) << NTP_SCALE_SHIFT;
	second_length += (u64)ntp_tick_adj;
	second_length += (u64)time_freq;

	tick_nsec = (unsigned long)((second_length / NTP_INTERVAL_FREQ) >> NTP_SCALE_SHIFT);
	new_base = second_length / NTP_INTERVAL_FREQ;

	tick_length += new_base - tick_length_base;
	tick_length_base = new_base;
}

static s64 ntp_update_offset_fll(s64 offset64, long secs)
{
	time_status &= ~STA_MODE;

	if (secs < MINSEC)
		return 0;
	if (!(time_status & STA_FLL) && (secs <= MAXSEC))
		return 0;

	time_status |= STA_MODE;
	return (s64)((u64)offset64 << (NTP_SCALE_SHIFT - SHIFT_FLL)) / secs;
}

extern "C" void ntp_update_offset(long offset)
{
	s64 freq_adj, offset64;
	long secs, real_secs;

	if (!(time_status & STA_PLL))
		return;

	if (!(time_status & STA_NANO)) {
		/* Keep the multiplication inside long. */
		offset = (long)clamp_s64(offset, -USEC_PER_SEC, USEC_PER_SEC);
		offset *= NSEC_PER_USEC;
	}
	offset = (long)clamp_s64(offset, -MAXPHASE, MAXPHASE);

	real_secs = (long)__ktime_get_real_seconds();
	secs = (long)(real_secs - time_reftime);
	if (unlikely(time_status & STA_FREQHOLD))
		secs = 0;
	time_reftime = real_secs;

	offset64 = offset;
	freq_adj = ntp_update_offset_fll(offset64, secs);

	/* The PLL part, with secs limited by the time constant. */
	if (unlikely(secs > 1L << (SHIFT_PLL + 1 + time_constant)))
		secs = 1L << (SHIFT_PLL + 1 + time_constant);
	freq_adj += (s64)((u64)(offset64 * secs) << (NTP_SCALE_SHIFT - 2 * (SHIFT_PLL + 2 + time_constant)));

	freq_adj = clamp_s64(freq_adj + time_freq, -MAXFREQ_SCALED, MAXFREQ_SCALED);
	time_freq = freq_adj;

	time_offset = (s64)((u64)offset64 << NTP_SCALE_SHIFT) / NTP_INTERVAL_FREQ;
}

extern "C" void ntp_clear(void)
{
	time_adjust = 0;
	time_status |= STA_UNSYNC;
	time_maxerror = NTP_PHASE_LIMIT;
	time_esterror = NTP_PHASE_LIMIT;

	ntp_update_frequency();

	tick_length = tick_length_base;
	time_offset = 0;
	ntp_next_leap_sec = TIME64_MAX;
}

extern "C" void ntp_init(void)
{
	ntp_clear();
}

extern "C" u64 ntp_tick_length(void)
{
	return tick_length;
}

extern "C" ktime_t ntp_get_next_leap(void)
{
	if (time_state == TIME_INS && (time_status & STA_INS)) {
		if (ntp_next_leap_sec >= KTIME_SEC_MAX)
			return KTIME_MAX;
		return ntp_next_leap_sec * NSEC_PER_SEC;
	}
	return KTIME_MAX;
}

extern "C" int second_overflow(time64_t secs)
{
	s64 delta;
	int leap = 0;
	s32 rem;

	switch (time_state) {
	case TIME_OK:
		if (time_status & STA_INS) {
			time_state = TIME_INS;
			rem = (s32)(secs % 86400);
			ntp_next_leap_sec = secs + 86400 - rem;
		} else if (time_status & STA_DEL) {
			time_state = TIME_DEL;
			rem = (s32)((secs + 1) % 86400);
			ntp_next_leap_sec = secs + 86400 - rem;
		}
		break;
	case TIME_INS:
		if (!(time_status & STA_INS)) {
			ntp_next_leap_sec = TIME64_MAX;
			time_state = TIME_OK;
		} else if (secs == ntp_next_leap_sec) {
			leap = -1;
			time_state = TIME_OOP;
			printk(KERN_NOTICE "Clock: inserting leap second 23:59:60 UTC\n");
		}
		break;
	case TIME_DEL:
		if (!(time_status & STA_DEL)) {
			ntp_next_leap_sec = TIME64_MAX;
			time_state = TIME_OK;
		} else if (secs == ntp_next_leap_sec) {
			leap = 1;
			ntp_next_leap_sec = TIME64_MAX;
			time_state = TIME_WAIT;
			printk(KERN_NOTICE "Clock: deleting leap second 23:59:59 UTC\n");
		}
		break;
	case TIME_OOP:
		ntp_next_leap_sec = TIME64_MAX;
		time_state = TIME_WAIT;
		break;
	case TIME_WAIT:
		if (!(time_status & (STA_INS | STA_DEL)))
			time_state = TIME_OK;
		break;
	}

	/* The error estimate grows 500 µs each second; maxerror is kept
	 * within 0 .. NTP_PHASE_LIMIT on write, so this cannot overflow. */
	time_maxerror += MAXERROR_GROWTH;
	if (time_maxerror > NTP_PHASE_LIMIT) {
		time_maxerror = NTP_PHASE_LIMIT;
		time_status |= STA_UNSYNC;
	}

	/* Slew a part of the remaining phase offset into this second. */
	tick_length = tick_length_base;
	delta = ntp_offset_chunk(time_offset);
	time_offset -= delta;
	tick_length += (u64)delta;

	/* The old adjtime slew: at most 500 µs a second. */
	if (!time_adjust)
		return leap;

	if (time_adjust > MAX_TICKADJ) {
		time_adjust -= MAX_TICKADJ;
		tick_length += MAX_TICKADJ_SCALED;
		return leap;
	}
	if (time_adjust < -MAX_TICKADJ) {
		time_adjust += MAX_TICKADJ;
		tick_length -= MAX_TICKADJ_SCALED;
		return leap;
	}

	tick_length += (u64)(((s64)time_adjust * NSEC_PER_USEC / NTP_INTERVAL_FREQ) << NTP_SCALE_SHIFT);
	time_adjust = 0;
	return leap;
}

static inline void process_adj_status(const struct timex *txc)
{
	if ((time_status & STA_PLL) && !(txc->status & STA_PLL)) {
		time_state = TIME_OK;
		time_status = STA_UNSYNC;
		ntp_next_leap_sec = TIME64_MAX;
	}

	/* A PLL just switched on measures from now. */
	if (!(time_status & STA_PLL) && (txc->status & STA_PLL))
		time_reftime = __ktime_get_real_seconds();

	time_status &= STA_RONLY;
	time_status |= txc->status & ~STA_RONLY;
}

static inline void process_adjtimex_modes(const struct timex *txc, s32 *time_tai)
{
	if (txc->modes & ADJ_STATUS)
		process_adj_status(txc);

	if (txc->modes & ADJ_NANO)
		time_status |= STA_NANO;
	if (txc->modes & ADJ_MICRO)
		time_status &= ~STA_NANO;

	if (txc->modes & ADJ_FREQUENCY) {
		/* Clamped in the user unit first: the scaled product of a
		 * huge value would overflow. */
		s64 freq = clamp_s64(txc->freq, -(MAXFREQ_SCALED / PPM_SCALE) - 1,
				     MAXFREQ_SCALED / PPM_SCALE + 1);

		time_freq = clamp_s64(freq * PPM_SCALE, -MAXFREQ_SCALED, MAXFREQ_SCALED);
	}

	/* maxerror grows 500 each second: bounded here so that the growth
	 * cannot overflow. */
	if (txc->modes & ADJ_MAXERROR)
		time_maxerror = (long)clamp_s64(txc->maxerror, 0, NTP_PHASE_LIMIT);

	if (txc->modes & ADJ_ESTERROR)
		time_esterror = txc->esterror;

	if (txc->modes & ADJ_TIMECONST) {
		/* Clamped before the microsecond bias so the sum cannot
		 * overflow; no result within range changes. */
		long tc = (long)clamp_s64(txc->constant, -(MAXTC * 2), MAXTC * 2);

		if (!(time_status & STA_NANO))
			tc += 4;
		time_constant = (long)clamp_s64(tc, 0, MAXTC);
	}

	if ((txc->modes & ADJ_TAI) && txc->constant >= 0 && txc->constant <= MAX_TAI_OFFSET)
		*time_tai = (s32)txc->constant;

	if (txc->modes & ADJ_OFFSET)
		ntp_update_offset(txc->offset);

	if (txc->modes & ADJ_TICK)
		tick_usec = (unsigned long)txc->tick;

	if (txc->modes & (ADJ_TICK | ADJ_FREQUENCY | ADJ_OFFSET))
		ntp_update_frequency();
}

extern "C" int __do_adjtimex(struct timex *txc, const struct timespec64 *ts, s32 *time_tai)
{
	int result;

	if (txc->modes & ADJ_ADJTIME) {
		long save_adjust = time_adjust;

		if (!(txc->modes & ADJ_OFFSET_READONLY)) {
			time_adjust = txc->offset;
			ntp_update_frequency();
		}
		txc->offset = save_adjust;
	} else {
		if (txc->modes)
			process_adjtimex_modes(txc, time_tai);

		txc->offset = (long)shift_right(time_offset * NTP_INTERVAL_FREQ, NTP_SCALE_SHIFT);
		if (!(time_status & STA_NANO))
			txc->offset = txc->offset / NSEC_PER_USEC;
	}

	result = time_state;
	if (time_status & (STA_UNSYNC | STA_CLOCKERR))
		result = TIME_ERROR;

	txc->freq = (long)shift_right((time_freq >> PPM_SCALE_INV_SHIFT) * PPM_SCALE_INV, NTP_SCALE_SHIFT);
	txc->maxerror = time_maxerror;
	txc->esterror = time_esterror;
	txc->status = time_status;
	txc->constant = time_constant;
	txc->precision = 1;
	txc->tolerance = MAXFREQ_SCALED / PPM_SCALE;
	txc->tick = (long)tick_usec;
	txc->tai = *time_tai;

	/* No pulse-per-second support. */
	txc->ppsfreq = 0;
	txc->jitter = 0;
	txc->shift = 0;
	txc->stabil = 0;
	txc->jitcnt = 0;
	txc->calcnt = 0;
	txc->errcnt = 0;
	txc->stbcnt = 0;

	txc->time.tv_sec = (long)ts->tv_sec;
	txc->time.tv_usec = ts->tv_nsec;
	if (!(time_status & STA_NANO))
		txc->time.tv_usec = ts->tv_nsec / NSEC_PER_USEC;

	/* During the leap second the report shows 23:59:60. */
	if (unlikely(ts->tv_sec >= ntp_next_leap_sec)) {
		if (time_state == TIME_INS && (time_status & STA_INS)) {
			result = TIME_OOP;
			txc->tai++;
			txc->time.tv_sec--;
		}
		if (time_state == TIME_DEL && (time_status & STA_DEL)) {
			result = TIME_WAIT;
			txc->tai--;
			txc->time.tv_sec++;
		}
		if (time_state == TIME_OOP && ts->tv_sec == ntp_next_leap_sec)
			result = TIME_WAIT;
	}

	return result;
}

/* Temporary: writing the time back to the battery-backed clock every 11
 * minutes comes with the RTC drivers and workqueues. */
extern "C" void ntp_notify_cmos_timer(void)
{
}

extern "C" __weak int update_persistent_clock(struct timespec64 now)
{
	return -ENODEV;
}

static int ntp_tick_adj_setup(char *str)
{
	long long adj;
	int rc = kstrtoll(str, 0, &adj);

	if (rc)
		return rc;
	ntp_tick_adj = (s64)((u64)adj << NTP_SCALE_SHIFT);
	return 1;
}
__setup("ntp_tick_adj=", ntp_tick_adj_setup);

/* For tests: the state adjtimex does not report. */
u64 ntp_tick_length_base(void)
{
	return tick_length_base;
}

int ntp_time_state(void)
{
	return time_state;
}
