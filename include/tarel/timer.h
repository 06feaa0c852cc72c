/* Coarse timers of the timer wheel, measured in jiffies (kernel/time/timer.cc).
 *
 * A timer is pending exactly while entry.pprev is set.  Its flags name the
 * processor whose base owns it (low 18 bits), its kind, and the wheel slot
 * it is queued in; the owner may change only under the base locks, so
 * anything that reads the flags to find the base re-checks them after
 * locking. */
#ifndef _TAREL_TIMER_H
#define _TAREL_TIMER_H

#include <tarel/ktime.h>
#include <tarel/types.h>

struct timer_list {
	struct hlist_node entry;
	unsigned long expires;
	void (*function)(struct timer_list *timer);
	u32 flags;
};

/* The flags word. */
#define TIMER_F_CPU 0x0003ffffU
/* Being moved between bases: lockers wait. */
#define TIMER_F_MOVING 0x00040000U
/* Lives in the deferrable base: never wakes an idle processor. */
#define TIMER_F_DEFER 0x00080000U
/* Never migrated to another processor. */
#define TIMER_F_PIN 0x00100000U
/* Callback runs with interrupts off; may be deleted synchronously from
 * hard interrupt context. */
#define TIMER_F_HARDIRQ 0x00200000U
#define TIMER_F_SLOT 0xffc00000U
#define TIMER_F_SLOT_SHIFT 22
/* The part replaced when a timer changes processor. */
#define TIMER_F_BASE (TIMER_F_CPU | TIMER_F_MOVING)

/* The names timer users pass to timer_setup. */
#define TIMER_DEFERRABLE TIMER_F_DEFER
#define TIMER_PINNED TIMER_F_PIN
#define TIMER_IRQSAFE TIMER_F_HARDIRQ

#define __TIMER_INITIALIZER(_function, _flags)                                   \
	{ { nullptr, nullptr }, 0, (_function), (_flags) }

#define DEFINE_TIMER(_name, _function)                                           \
	struct timer_list _name = __TIMER_INITIALIZER(_function, 0)

/* A timer that wakes a task: schedule_timeout's on-stack timer. */
struct process_timer {
	struct timer_list timer;
	struct task_struct *task;
};

struct lock_class_key;
struct ctl_table;

extern "C" {
/* Not pending, with func, and owned by the current processor's base of
 * the kind flags name.  name and key serve only lock debugging. */
void init_timer_key(struct timer_list *timer, void (*func)(struct timer_list *), unsigned int flags,
		    const char *name, struct lock_class_key *key);

/* Arms timer at its expires; the timer must not be pending. */
void add_timer(struct timer_list *timer);
/* add_timer on cpu's base, whatever migration would choose. */
void add_timer_on(struct timer_list *timer, int cpu);
/* (Re)arms timer at expires: 1 if it was pending, else 0. */
int mod_timer(struct timer_list *timer, unsigned long expires);
/* mod_timer, but only for a pending timer; 0 and nothing done otherwise. */
int mod_timer_pending(struct timer_list *timer, unsigned long expires);
/* mod_timer that only ever moves a pending timer earlier. */
int timer_reduce(struct timer_list *timer, unsigned long expires);
/* Takes timer off its wheel: 1 if it was pending.  Does not wait for a
 * running callback. */
int del_timer(struct timer_list *timer);
/* del_timer unless the callback runs right now (-1). */
int try_to_del_timer_sync(struct timer_list *timer);
/* del_timer, and waits until the callback no longer runs.  May sleep
 * (not for irq-safe timers). */
int del_timer_sync(struct timer_list *timer);

/* The tick's per-processor work (hard interrupt). */
void update_process_times(int user_tick);
void run_local_timers(void);
void run_posix_cpu_timers(struct task_struct *tsk);
void profile_tick(int type);

/* For tickless idle: the next wheel event in ns (basej is the current
 * jiffy, basem its time), KTIME_MAX for none; and, on leaving idle, this
 * processor's wheel is busy again. */
u64 get_next_timer_interrupt(unsigned long basej, u64 basem);
void timer_clear_idle(void);
/* Tickless mode became active: timers may migrate and kick idle CPUs. */
void timers_update_nohz(void);
void timers_update_migration(void);
int timer_migration_handler(struct ctl_table *table, int write, void __user *buffer, size_t *lenp,
			    loff_t *ppos);
extern int sysctl_timer_migration;

/* Processor hot-plug. */
int timers_prepare_cpu(unsigned int cpu);
int timers_dead_cpu(unsigned int cpu);
}

static inline void timer_setup(struct timer_list *timer, void (*func)(struct timer_list *), unsigned int flags)
{
	init_timer_key(timer, func, flags, "timer", nullptr);
}

static inline int timer_pending(const struct timer_list *timer)
{
	return timer->entry.pprev != nullptr;
}

/* Jiffy rounding onto whole seconds, with a per-CPU skew so that the
 * processors' timers do not all fire in the same tick. */
extern "C" {
unsigned long __round_jiffies(unsigned long j, int cpu);
unsigned long __round_jiffies_relative(unsigned long j, int cpu);
unsigned long round_jiffies(unsigned long j);
unsigned long round_jiffies_relative(unsigned long j);
unsigned long __round_jiffies_up(unsigned long j, int cpu);
unsigned long __round_jiffies_up_relative(unsigned long j, int cpu);
unsigned long round_jiffies_up(unsigned long j);
unsigned long round_jiffies_up_relative(unsigned long j);
}

#endif
