/* Clock sources: free-running counters that the timekeeper reads.
 *
 * A clocksource converts cycles to nanoseconds as (cycles * mult) >> shift.
 * Registered clocksources sit in one list ordered by rating (highest
 * first); the best, or the one named by "clocksource=", is handed to the
 * timekeeper.  Counters that are not trusted (CLOCK_SOURCE_MUST_VERIFY) are
 * compared against a trusted one by the watchdog and demoted when they
 * drift. */
#ifndef _TAREL_CLOCKSOURCE_H
#define _TAREL_CLOCKSOURCE_H

#include <tarel/list.h>
#include <tarel/types.h>

struct module;
struct clocksource;

/* How the user-space time page reads this counter. */
#define VCLOCK_NONE 0
#define VCLOCK_TSC 1

struct arch_clocksource_data {
	int vclock_mode;
};

struct clocksource {
	u64 (*read)(struct clocksource *cs);
	u64 mask;
	u32 mult;
	u32 shift;
	u64 max_idle_ns;
	u32 maxadj;
	struct arch_clocksource_data archdata;
	u64 max_cycles;
	const char *name;
	struct list_head list;
	int rating;
	int (*enable)(struct clocksource *cs);
	void (*disable)(struct clocksource *cs);
	unsigned long flags;
	void (*suspend)(struct clocksource *cs);
	void (*resume)(struct clocksource *cs);
	void (*mark_unstable)(struct clocksource *cs);
	void (*tick_stable)(struct clocksource *cs);
	struct list_head wd_list;
	u64 cs_last;
	u64 wd_last;
	struct module *owner;
};

#define CLOCK_SOURCE_IS_CONTINUOUS 0x01
#define CLOCK_SOURCE_MUST_VERIFY 0x02
#define CLOCK_SOURCE_WATCHDOG 0x10
#define CLOCK_SOURCE_VALID_FOR_HRES 0x20
#define CLOCK_SOURCE_UNSTABLE 0x40
#define CLOCK_SOURCE_SUSPEND_NONSTOP 0x80
#define CLOCK_SOURCE_RESELECT 0x100

#define CLOCKSOURCE_MASK(bits) ((u64)((bits) < 64 ? ((1ULL << (bits)) - 1) : ~0ULL))

/* Longest name the "clocksource=" option and the sysfs override keep. */
#define CS_NAME_LEN 32

/* Nanoseconds for a cycle count (which must be below max_cycles). */
static inline s64 clocksource_cyc2ns(u64 cycles, u32 mult, u32 shift)
{
	return (s64)((cycles * mult) >> shift);
}

/* The cycles between two reads of a counter with this mask; 0 when now
 * lies behind last (a counter stepping back is read as standing still
 * rather than as an almost full wrap forward). */
static inline u64 clocksource_delta(u64 now, u64 last, u64 mask)
{
	u64 ret = (now - last) & mask;

	return ret & ~(mask >> 1) ? 0 : ret;
}

extern "C" {
int __clocksource_register_scale(struct clocksource *cs, u32 scale, u32 freq);
void __clocksource_update_freq_scale(struct clocksource *cs, u32 scale, u32 freq);
int clocksource_unregister(struct clocksource *cs);
void clocksource_change_rating(struct clocksource *cs, int rating);
void clocksource_mark_unstable(struct clocksource *cs);
void clocksource_touch_watchdog(void);
void clocksource_suspend(void);
void clocksource_resume(void);
void clocksource_start_suspend_timing(struct clocksource *cs, u64 start_cycles);
u64 clocksource_stop_suspend_timing(struct clocksource *cs, u64 cycle_now);
void clocks_calc_mult_shift(u32 *mult, u32 *shift, u32 from, u32 to, u32 maxsec);
u64 clocks_calc_max_nsecs(u32 mult, u32 shift, u32 maxadj, u64 mask, u64 *max_cycles);
ssize_t sysfs_get_uname(const char *buf, char *dst, size_t cnt);
struct clocksource *clocksource_default_clock(void);
int register_refined_jiffies(long cycles_per_second);

extern struct clocksource clocksource_jiffies;
extern struct clocksource refined_jiffies;
}

static inline int clocksource_register_hz(struct clocksource *cs, u32 hz)
{
	return __clocksource_register_scale(cs, 1, hz);
}

static inline int clocksource_register_khz(struct clocksource *cs, u32 khz)
{
	return __clocksource_register_scale(cs, 1000, khz);
}

static inline void __clocksource_update_freq_hz(struct clocksource *cs, u32 hz)
{
	__clocksource_update_freq_scale(cs, 1, hz);
}

#endif
