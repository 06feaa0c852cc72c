/* Declarations shared by the time-keeping units (clocksources, the
 * timekeeper, NTP, high-resolution timers, clock events) and their tests. */
#ifndef _KERNEL_TIME_TICK_INTERNAL_H
#define _KERNEL_TIME_TICK_INTERNAL_H

#include <tarel/clocksource.h>
#include <tarel/ktime.h>
#include <tarel/time64.h>
#include <tarel/types.h>

struct timer_list;
struct clock_event_device;
struct timex;

/* NTP's interval: one tick at 250 Hz, and its scale. */
#define NTP_INTERVAL_LENGTH (NSEC_PER_SEC / HZ)
#define NTP_SCALE_SHIFT 32

extern "C" {
/* The tick layer's view, asked by the clocksource selection. */
int tick_oneshot_mode_active(void);
void tick_clock_notify(void);
int tick_check_oneshot_change(int allow_nohz);
int tick_program_event(ktime_t expires, int force);

/* Switches the timekeeper to clock: 0 when it is (now) the current one. */
int timekeeping_notify(struct clocksource *clock);

/* NTP, called by the timekeeper under its lock. */
void ntp_init(void);
void ntp_clear(void);
u64 ntp_tick_length(void);
ktime_t ntp_get_next_leap(void);
int second_overflow(time64_t secs);
int __do_adjtimex(struct timex *txc, const struct timespec64 *ts, s32 *time_tai);
void ntp_notify_cmos_timer(void);
}

/* The watchdog's timer callback, and what tests look at. */
void clocksource_watchdog(struct timer_list *unused);
struct clocksource *clocksource_current(void);
struct clocksource *clocksource_watchdog_current(void);
size_t clocksource_list_names(char *buf, size_t size);

#endif

extern "C" {
int tick_init_highres(void);
void tick_setup_sched_timer(void);
void tick_cancel_sched_timer(int cpu);
void timerfd_clock_was_set(void);
void calc_global_load(unsigned long ticks);
}
