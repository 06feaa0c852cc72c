/* The per-processor record of the scheduling tick and tickless idle. */
#ifndef _KERNEL_TIME_TICK_SCHED_H
#define _KERNEL_TIME_TICK_SCHED_H

#include <tarel/atomic.h>
#include <tarel/hrtimer.h>
#include <tarel/percpu.h>

enum tick_nohz_mode {
	NOHZ_MODE_INACTIVE,
	NOHZ_MODE_LOWRES,
	NOHZ_MODE_HIGHRES,
};

struct tick_sched {
	/* The scheduling timer; in low-resolution mode only its expiry. */
	struct hrtimer sched_timer;
	/* Bit 0: re-check whether one-shot operation is possible now. */
	unsigned long check_clocks;
	enum tick_nohz_mode nohz_mode;

	unsigned int inidle : 1;
	unsigned int tick_stopped : 1;
	unsigned int idle_active : 1;
	unsigned int do_timer_last : 1;
	unsigned int got_idle_tick : 1;

	ktime_t last_tick;
	ktime_t next_tick;
	unsigned long idle_jiffies;
	unsigned long idle_calls;
	unsigned long idle_sleeps;
	ktime_t idle_entrytime;
	ktime_t idle_waketime;
	ktime_t idle_exittime;
	ktime_t idle_sleeptime;
	ktime_t iowait_sleeptime;
	unsigned long last_jiffies;
	/* The stop target computed at idle entry (0: keep ticking), and the
	 * jiffies-update time it was computed from (non-zero: not used yet). */
	u64 timer_expires;
	u64 timer_expires_base;
	u64 next_timer;
	ktime_t idle_expires;
	atomic_t tick_dep_mask;
};

DECLARE_PER_CPU(struct tick_sched, tick_cpu_sched);

extern "C" {
struct tick_sched *tick_get_tick_sched(int cpu);
extern bool tick_nohz_enabled;
extern unsigned long tick_nohz_active;
extern int sched_skew_tick;
}

#endif
