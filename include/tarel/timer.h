/* Coarse timers of the timer wheel, measured in jiffies.
 *
 * Temporary: the wheel comes with the tick.  Until then add_timer records
 * the timer as pending (kernel/time/timer.cc) and it never fires;
 * del_timer takes it back. */
#ifndef _TAREL_TIMER_H
#define _TAREL_TIMER_H

#include <tarel/types.h>

struct timer_list {
	struct hlist_node entry; /* pending exactly when pprev is set */
	unsigned long expires;
	void (*function)(struct timer_list *timer);
	u32 flags;
};

#define TIMER_DEFERRABLE 0x00080000
#define TIMER_PINNED 0x00100000
#define TIMER_IRQSAFE 0x00200000

#define __TIMER_INITIALIZER(_function, _flags)                                   \
	{ { nullptr, nullptr }, 0, (_function), (_flags) }

extern "C" {
void timer_setup(struct timer_list *timer, void (*func)(struct timer_list *), unsigned int flags);
void add_timer(struct timer_list *timer);
void add_timer_on(struct timer_list *timer, int cpu);
int del_timer(struct timer_list *timer);
/* del_timer, and waits for a running callback. */
int del_timer_sync(struct timer_list *timer);
/* Sets the expiry and adds the timer; 1 when it was pending. */
int mod_timer(struct timer_list *timer, unsigned long expires);

struct task_struct;
/* The tick's per-processor work (hard interrupt). */
void update_process_times(int user_tick);
void run_local_timers(void);
void run_posix_cpu_timers(struct task_struct *tsk);
void profile_tick(int type);
}

static inline int timer_pending(const struct timer_list *timer)
{
	return timer->entry.pprev != nullptr;
}

#endif
