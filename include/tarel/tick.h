/* The tick as the idle loop, the interrupt entry and exit paths and the
 * statistics readers see it. */
#ifndef _TAREL_TICK_H
#define _TAREL_TICK_H

#include <tarel/ktime.h>
#include <tarel/types.h>

struct cpumask;

extern "C" {
/* Boot: the broadcast layer's masks. */
void tick_init(void);

/* Interrupt entry on an idle processor: jiffies and idle time. */
void tick_irq_enter(void);
/* Interrupt exit on an idle processor: a new idle-time slice. */
void tick_nohz_irq_exit(void);

/* The idle loop, all on the current processor. */
void tick_nohz_idle_enter(void);
void tick_nohz_idle_stop_tick(void);
void tick_nohz_idle_retain_tick(void);
void tick_nohz_idle_restart_tick(void);
void tick_nohz_idle_exit(void);
int tick_nohz_idle_got_tick(void);
ktime_t tick_nohz_get_sleep_length(ktime_t *delta_next);
/* Whether the current processor woke from deep idle after its event. */
int tick_check_broadcast_expired(void);

bool tick_nohz_tick_stopped(void);
bool tick_nohz_tick_stopped_cpu(int cpu);
unsigned long tick_nohz_get_idle_calls(void);
unsigned long tick_nohz_get_idle_calls_cpu(int cpu);

/* Idle and I/O-wait time in microseconds; all ones until tickless idle
 * is active. */
u64 get_cpu_idle_time_us(int cpu, u64 *last_update_time);
u64 get_cpu_iowait_time_us(int cpu, u64 *last_update_time);

/* Suspend, resume and suspend-to-idle. */
void tick_suspend_local(void);
void tick_resume_local(void);
void tick_suspend(void);
void tick_resume(void);
void tick_freeze(void);
void tick_unfreeze(void);

/* Processor hot-plug. */
void tick_handover_do_timer(void);
void tick_cleanup_dead_cpu(int cpu);
void hotplug_cpu__broadcast_tick_pull(int cpu);
}

#endif
