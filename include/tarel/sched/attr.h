/* sched_attr, the scheduling record exchanged with user space, and the
 * policy changes that take it. */
#ifndef _TAREL_SCHED_ATTR_H
#define _TAREL_SCHED_ATTR_H

#include <tarel/types.h>

struct task_struct;

/* Little-endian, as in memory; version 0 is 48 bytes. */
struct sched_attr {
	u32 size;
	u32 sched_policy;
	u64 sched_flags;
	s32 sched_nice;
	u32 sched_priority;
	u64 sched_runtime;  /* deadline policy, ns */
	u64 sched_deadline; /* deadline policy, ns */
	u64 sched_period;   /* deadline policy, ns; 0: the deadline */
};

#define SCHED_ATTR_SIZE_VER0 48
static_assert(sizeof(struct sched_attr) == SCHED_ATTR_SIZE_VER0, "sched_attr is 48 bytes");
static_assert(__builtin_offsetof(struct sched_attr, sched_nice) == 16, "sched_attr layout");
static_assert(__builtin_offsetof(struct sched_attr, sched_period) == 40, "sched_attr layout");

/* sched_flags. */
#define SCHED_FLAG_RESET_ON_FORK 0x01
#define SCHED_FLAG_RECLAIM 0x02 /* reclaim unused deadline bandwidth */
#define SCHED_FLAG_DL_OVERRUN 0x04 /* report deadline overruns */
#define SCHED_FLAG_ALL (SCHED_FLAG_RESET_ON_FORK | SCHED_FLAG_RECLAIM | SCHED_FLAG_DL_OVERRUN)
/* The frequency governor's workers: exempt from the deadline checks,
 * accounting and admission; never accepted from user space. */
#define SCHED_FLAG_SUGOV 0x10000000

extern "C" {
/* Policy changes with (sched_setattr) and without (the _nocheck form)
 * the caller's permission checks; 0 or a negative error.  May sleep. */
int sched_setattr(struct task_struct *p, const struct sched_attr *attr);
int sched_setattr_nocheck(struct task_struct *p, const struct sched_attr *attr);
}

#endif
