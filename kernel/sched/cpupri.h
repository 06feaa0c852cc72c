/* The processor priority map of a root domain: for each priority level,
 * the processors whose most urgent queued task is at that level, so that
 * a real-time task finds a processor running something less urgent
 * without taking any run-queue lock. */
#ifndef _KERNEL_SCHED_CPUPRI_H
#define _KERNEL_SCHED_CPUPRI_H

#include <tarel/atomic.h>
#include <tarel/cpumask.h>

struct task_struct;

/* Map indices: 0 idle, 1 any fair level, 2..101 the real-time levels
 * 99..0, so a higher index is a more urgent processor. */
#define CPUPRI_NR_PRIORITIES (MAX_RT_PRIO + 2)
#define CPUPRI_INVALID -1
#define CPUPRI_IDLE 0
#define CPUPRI_NORMAL 1

struct cpupri_vec {
	atomic_t count;
	cpumask_t mask;
};

struct cpupri {
	struct cpupri_vec pri_to_cpu[CPUPRI_NR_PRIORITIES];
	int *cpu_to_pri; /* index per processor id, -1 when invalid */
};

extern "C" {
int cpupri_find(struct cpupri *cp, struct task_struct *p, struct cpumask *lowest_mask);
void cpupri_set(struct cpupri *cp, int cpu, int newpri);
[[nodiscard]] int cpupri_init(struct cpupri *cp);
void cpupri_cleanup(struct cpupri *cp);
}

#endif
