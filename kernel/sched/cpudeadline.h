/* The deadline heap of a root domain: a max-heap of its processors keyed
 * by the earliest deadline queued on each, and the set of processors
 * with no deadline task, so that a pushed deadline task finds the
 * processor whose most urgent work is least urgent. */
#ifndef _KERNEL_SCHED_CPUDEADLINE_H
#define _KERNEL_SCHED_CPUDEADLINE_H

#include <tarel/cpumask.h>
#include <tarel/spinlock.h>
#include <tarel/types.h>

struct task_struct;

#define IDX_INVALID -1

/* Used twice over: position i of the heap holds {dl, cpu}; entry c holds
 * in idx the heap position of processor c. */
struct cpudl_item {
	u64 dl;
	int cpu;
	int idx;
};

struct cpudl {
	raw_spinlock_t lock;
	int size;
	cpumask_t free_cpus;
	struct cpudl_item *elements;
};

/* A deadline a is before b (wrap-safe). */
static inline bool dl_time_before(u64 a, u64 b)
{
	return (s64)(a - b) < 0;
}

extern "C" {
int cpudl_find(struct cpudl *cp, struct task_struct *p, struct cpumask *later_mask);
void cpudl_set(struct cpudl *cp, int cpu, u64 dl);
void cpudl_clear(struct cpudl *cp, int cpu);
[[nodiscard]] int cpudl_init(struct cpudl *cp);
void cpudl_set_freecpu(struct cpudl *cp, int cpu);
void cpudl_clear_freecpu(struct cpudl *cp, int cpu);
void cpudl_cleanup(struct cpudl *cp);
}

#endif
