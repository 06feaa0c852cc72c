/* The NTP clock model's interface (adjtimex). */
#ifndef _TAREL_TIMEX_H
#define _TAREL_TIMEX_H

#include <tarel/types.h>

struct timex_timeval {
	long tv_sec;
	long tv_usec;
};

/* The adjtimex block as user space passes it (208 bytes). */
struct timex {
	unsigned int modes;
	long offset;
	long freq;
	long maxerror;
	long esterror;
	int status;
	long constant;
	long precision;
	long tolerance;
	struct timex_timeval time;
	long tick;
	long ppsfreq;
	long jitter;
	int shift;
	long stabil;
	long jitcnt;
	long calcnt;
	long errcnt;
	long stbcnt;
	int tai;
	int : 32; int : 32; int : 32; int : 32;
	int : 32; int : 32; int : 32; int : 32;
	int : 32; int : 32; int : 32;
};
static_assert(sizeof(struct timex) == 208, "adjtimex block layout");
static_assert(__builtin_offsetof(struct timex, time) == 72, "adjtimex block layout");
static_assert(__builtin_offsetof(struct timex, tai) == 160, "adjtimex block layout");

/* Mode bits. */
#define ADJ_OFFSET 0x0001
#define ADJ_FREQUENCY 0x0002
#define ADJ_MAXERROR 0x0004
#define ADJ_ESTERROR 0x0008
#define ADJ_STATUS 0x0010
#define ADJ_TIMECONST 0x0020
#define ADJ_TAI 0x0080
#define ADJ_SETOFFSET 0x0100
#define ADJ_MICRO 0x1000
#define ADJ_NANO 0x2000
#define ADJ_TICK 0x4000
#define ADJ_ADJTIME 0x8000
/* With ADJ_ADJTIME: */
#define ADJ_OFFSET_SINGLESHOT 0x0001
#define ADJ_OFFSET_READONLY 0x2000

/* Status bits. */
#define STA_PLL 0x0001
#define STA_PPSFREQ 0x0002
#define STA_PPSTIME 0x0004
#define STA_FLL 0x0008
#define STA_INS 0x0010
#define STA_DEL 0x0020
#define STA_UNSYNC 0x0040
#define STA_FREQHOLD 0x0080
#define STA_PPSSIGNAL 0x0100
#define STA_PPSJITTER 0x0200
#define STA_PPSWANDER 0x0400
#define STA_PPSERROR 0x0800
#define STA_CLOCKERR 0x1000
#define STA_NANO 0x2000
#define STA_MODE 0x4000
#define STA_CLK 0x8000
#define STA_RONLY 0xff00

/* Clock states. */
#define TIME_OK 0
#define TIME_INS 1
#define TIME_DEL 2
#define TIME_OOP 3
#define TIME_WAIT 4
#define TIME_ERROR 5

#define MAXPHASE 500000000L
#define MAXFREQ 500000
#define MAXFREQ_SCALED ((s64)MAXFREQ << NTP_SCALE_SHIFT)
#define PPM_SCALE ((s64)NSEC_PER_USEC << (NTP_SCALE_SHIFT - SHIFT_USEC))
#define PPM_SCALE_INV_SHIFT 19
#define PPM_SCALE_INV ((1LL << (PPM_SCALE_INV_SHIFT + NTP_SCALE_SHIFT)) / PPM_SCALE + 1)
#define SHIFT_USEC 16
#define MAXTC 10
#define SHIFT_PLL 2
#define SHIFT_FLL 2
#define MINSEC 256
#define MAXSEC 2048
#define MAX_TICKADJ 500L
#define MAX_TICKADJ_SCALED (((s64)(MAX_TICKADJ * NSEC_PER_USEC) << NTP_SCALE_SHIFT) / NTP_INTERVAL_FREQ)
#define MAX_TAI_OFFSET 100000
#define NTP_PHASE_LIMIT ((MAXPHASE / NSEC_PER_USEC) << 5)
#define MAXERROR_GROWTH 500
#define NTP_INTERVAL_FREQ HZ

#endif
