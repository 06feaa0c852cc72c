/* Whether a task has a signal pending, as sleepers ask it. */
#ifndef _TAREL_SCHED_SIGNAL_H
#define _TAREL_SCHED_SIGNAL_H

#include <asm/bitops.h>
#include <tarel/sched.h>

static inline int signal_pending(struct task_struct *p)
{
	return unlikely(test_bit(TIF_SIGPENDING, &p->thread_info.flags));
}

static inline int __fatal_signal_pending(struct task_struct *p)
{
	return unlikely(sigismember(&p->pending.signal, SIGKILL));
}

static inline int fatal_signal_pending(struct task_struct *p)
{
	return signal_pending(p) && __fatal_signal_pending(p);
}

/* Whether a sleep in state is broken off by p's pending signals: any
 * signal for an interruptible sleep, only SIGKILL for a killable one,
 * never for an uninterruptible one. */
static inline int signal_pending_state(long state, struct task_struct *p)
{
	if (!(state & (TASK_INTERRUPTIBLE | TASK_WAKEKILL)))
		return 0;
	if (!signal_pending(p))
		return 0;
	return (state & TASK_INTERRUPTIBLE) || __fatal_signal_pending(p);
}

/* Resource limits the scheduler reads: the nice and real-time priority
 * ceilings and the real-time CPU time (us) between blocking sleeps. */
#define RLIMIT_FSIZE 1
#define RLIMIT_NICE 13
#define RLIMIT_RTPRIO 14
#define RLIMIT_RTTIME 15
#define RLIM_INFINITY (~0UL)

extern "C" {
/* The task's soft and hard limit of resource limit. */
unsigned long task_rlimit(const struct task_struct *task, unsigned int limit);
unsigned long task_rlimit_max(const struct task_struct *task, unsigned int limit);
/* Sends sig to p on behalf of the kernel (priv) or the current task. */
int send_sig(int sig, struct task_struct *p, int priv);
}

#endif
