/* The processor priority map (cpupri.h).
 *
 * Searchers read the map without locks.  An update adds the processor to
 * its new level before it leaves the old one (mask bit, then count on the
 * way in; count, then mask bit on the way out), so a concurrent search
 * always finds it in at least one of the two levels and never counts a
 * level whose mask it cannot see. */
#include <tarel/bug.h>
#include <tarel/errno.h>
#include <tarel/sched.h>
#include <tarel/slab.h>

#include "cpupri.h"

/* A task or queue priority as a map index: -1 stays invalid, 140 (idle)
 * is 0, every fair level 1, real-time level p is 101 - p. */
static int convert_prio(int prio)
{
	if (prio == CPUPRI_INVALID)
		return CPUPRI_INVALID;
	if (prio == MAX_PRIO)
		return CPUPRI_IDLE;
	if (prio >= MAX_RT_PRIO)
		return CPUPRI_NORMAL;
	return MAX_RT_PRIO - prio + 1;
}

extern "C" {

/* 1 if some processor allowed to p runs at a level less urgent than p's
 * (with lowest_mask: those processors of the least urgent such level),
 * else 0.  Lock-free. */
int cpupri_find(struct cpupri *cp, struct task_struct *p, struct cpumask *lowest_mask)
{
	int task_pri = convert_prio(p->prio);

	if (p->prio < CPUPRI_INVALID || p->prio > MAX_PRIO)
		return 0;
	for (int idx = 0; idx < task_pri; idx++) {
		struct cpupri_vec *vec = &cp->pri_to_cpu[idx];

		if (!atomic_read(&vec->count))
			continue;
		/* Pairs with the barrier between the mask bit and the count
		 * in cpupri_set: a counted level shows its bit. */
		smp_rmb();
		if (!cpumask_intersects(p->cpus_ptr, &vec->mask))
			continue;
		if (lowest_mask) {
			cpumask_and(lowest_mask, p->cpus_ptr, &vec->mask);
			/* The level emptied since it was counted. */
			if (cpumask_empty(lowest_mask))
				continue;
		}
		return 1;
	}
	return 0;
}

/* Records that cpu's most urgent queued priority is now newpri (-1: the
 * processor leaves the map).  Called under cpu's run-queue lock. */
void cpupri_set(struct cpupri *cp, int cpu, int newpri)
{
	int *currpri = &cp->cpu_to_pri[cpu];
	int oldpri = *currpri;

	newpri = convert_prio(newpri);
	BUG_ON(newpri >= CPUPRI_NR_PRIORITIES);
	if (newpri == oldpri)
		return;

	if (likely(newpri != CPUPRI_INVALID)) {
		struct cpupri_vec *vec = &cp->pri_to_cpu[newpri];

		cpumask_set_cpu((unsigned int)cpu, &vec->mask);
		smp_mb();
		atomic_inc(&vec->count);
	}
	if (likely(oldpri != CPUPRI_INVALID)) {
		struct cpupri_vec *vec = &cp->pri_to_cpu[oldpri];

		atomic_dec(&vec->count);
		smp_mb();
		cpumask_clear_cpu((unsigned int)cpu, &vec->mask);
	}
	*currpri = newpri;
}

int cpupri_init(struct cpupri *cp)
{
	int cpu;

	for (struct cpupri_vec &vec : cp->pri_to_cpu) {
		atomic_set(&vec.count, 0);
		cpumask_clear(&vec.mask);
	}
	cp->cpu_to_pri = (int *)kcalloc(nr_cpu_ids, sizeof(int), GFP_KERNEL);
	if (!cp->cpu_to_pri)
		return -ENOMEM;
	for_each_possible_cpu(cpu)
		cp->cpu_to_pri[cpu] = CPUPRI_INVALID;
	return 0;
}

void cpupri_cleanup(struct cpupri *cp)
{
	kfree(cp->cpu_to_pri);
	cp->cpu_to_pri = nullptr;
}

} /* extern "C" */
