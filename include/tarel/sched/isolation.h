/* Housekeeping processors: the CPUs that keep background work (timers,
 * RCU callbacks, unbound workqueues, idle balancing, scheduling-domain
 * membership) once "isolcpus=" set some CPUs aside.  While nothing is
 * isolated every query answers "any CPU" behind a static branch. */
#ifndef _TAREL_SCHED_ISOLATION_H
#define _TAREL_SCHED_ISOLATION_H

#include <tarel/cpumask.h>
#include <tarel/jump_label.h>
#include <tarel/smp.h>
#include <tarel/types.h>

struct task_struct;

/* Kinds of work kept on the housekeeping CPUs. */
enum hk_flags {
	HK_FLAG_TIMER = 1,
	HK_FLAG_RCU = 2,
	HK_FLAG_MISC = 4,
	HK_FLAG_SCHED = 8,
	HK_FLAG_TICK = 16,
	HK_FLAG_DOMAIN = 32,
	HK_FLAG_WQ = 64,
};

constexpr enum hk_flags operator|(enum hk_flags a, enum hk_flags b)
{
	return (enum hk_flags)((unsigned int)a | (unsigned int)b);
}

DECLARE_STATIC_KEY_FALSE(housekeeping_overriden);

extern "C" {
/* The housekeeping CPUs, meaningful once housekeeping_flags is non-zero,
 * and the kinds of work they are kept for.  Fixed after housekeeping_init. */
extern struct cpumask housekeeping_mask;
extern unsigned int housekeeping_flags;

/* Boot options: 1 when accepted, 0 when rejected. */
int housekeeping_isolcpus_setup(char *str);
int housekeeping_nohz_full_setup(char *str);

/* A housekeeping CPU that is online (nr_cpu_ids if none); the calling
 * CPU when the kinds are not restricted. */
int housekeeping_any_cpu(enum hk_flags flags);
/* The housekeeping CPUs, or the possible ones when unrestricted. */
const struct cpumask *housekeeping_cpumask(enum hk_flags flags);
/* Restricts p to the housekeeping CPUs; may sleep. */
void housekeeping_affine(struct task_struct *p, enum hk_flags flags);
bool housekeeping_test_cpu(int cpu, enum hk_flags flags);
}

static inline bool housekeeping_cpu(int cpu, enum hk_flags flags)
{
	if (static_branch_unlikely(&housekeeping_overriden))
		return housekeeping_test_cpu(cpu, flags);
	return true;
}

#endif
