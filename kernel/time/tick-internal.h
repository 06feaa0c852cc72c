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

/* ---- Tick devices ---- */

#include <tarel/clockchips.h>
#include <tarel/percpu.h>

struct cpumask;

enum tick_device_mode {
	TICKDEV_MODE_PERIODIC,
	TICKDEV_MODE_ONESHOT,
};

/* The clock-event device that delivers a processor's tick (or, for the
 * broadcast tick device, every deep-idle processor's). */
struct tick_device {
	struct clock_event_device *evtdev;
	enum tick_device_mode mode;
};

DECLARE_PER_CPU(struct tick_device, tick_cpu_device);

/* Nobody advances jiffies (a tickless processor gave the duty up), and
 * nobody was chosen yet at boot. */
#define TICK_DO_TIMER_NONE -1
#define TICK_DO_TIMER_BOOT -2

extern "C" {
extern ktime_t tick_next_period;
extern ktime_t tick_period;
extern int tick_do_timer_cpu;

/* Clock events, for the tick layer (under clockevents_lock). */
void clockevents_exchange_device(struct clock_event_device *old, struct clock_event_device *new_dev);
int clockevents_tick_resume(struct clock_event_device *dev);
int __clockevents_update_freq(struct clock_event_device *dev, u32 freq);

/* Tick devices. */
struct tick_device *tick_get_device(int cpu);
void tick_check_new_device(struct clock_event_device *newdev);
bool tick_check_replacement(struct clock_event_device *curdev, struct clock_event_device *newdev);
void tick_install_replacement(struct clock_event_device *newdev);
void tick_setup_periodic(struct clock_event_device *dev, int broadcast);
void tick_handle_periodic(struct clock_event_device *dev);
int tick_is_oneshot_available(void);
void tick_shutdown(unsigned int cpu);

/* One-shot mode. */
int tick_switch_to_oneshot(void (*handler)(struct clock_event_device *));
void tick_setup_oneshot(struct clock_event_device *newdev, void (*handler)(struct clock_event_device *),
			ktime_t nextevt);
void tick_resume_oneshot(void);

/* Broadcast. */
void tick_broadcast_init(void);
void tick_install_broadcast_device(struct clock_event_device *dev);
int tick_is_broadcast_device(struct clock_event_device *dev);
int tick_device_uses_broadcast(struct clock_event_device *dev, int cpu);
void tick_set_periodic_handler(struct clock_event_device *dev, int broadcast);
int tick_broadcast_update_freq(struct clock_event_device *dev, u32 freq);
void tick_shutdown_broadcast(unsigned int cpu);
void tick_suspend_broadcast(void);
void tick_resume_broadcast(void);
bool tick_resume_check_broadcast(void);
struct tick_device *tick_get_broadcast_device(void);
struct cpumask *tick_get_broadcast_mask(void);
int __tick_broadcast_oneshot_control(enum tick_broadcast_state state);
void tick_broadcast_switch_to_oneshot(void);
void tick_shutdown_broadcast_oneshot(unsigned int cpu);
int tick_broadcast_oneshot_active(void);
bool tick_broadcast_oneshot_available(void);
void tick_check_oneshot_broadcast_this_cpu(void);
struct cpumask *tick_get_broadcast_oneshot_mask(void);

/* Tickless idle and the scheduling timer. */
void tick_oneshot_notify(void);
ktime_t tick_init_jiffy_update(void);
}

static inline int tick_device_is_functional(struct clock_event_device *dev)
{
	return !(dev->features & CLOCK_EVT_FEAT_DUMMY);
}

/* For tests: the registered devices by name, and a name-based unbind as
 * the control file does it. */
struct clock_event_device *clockevents_find(const char *name);
ssize_t clockevents_unbind_by_name(unsigned int cpu, const char *buf, size_t count);

/* For tests: the registry, the tick devices, the broadcast layer and the
 * scheduling ticks as at boot. */
void clockevents_reset_for_test(void);
void tick_reset_for_test(void);
void tick_broadcast_reset_for_test(void);
void tick_sched_reset_for_test(void);
