/* The deadline heap (cpudeadline.h).
 *
 * Updates take the heap's raw lock with interrupts saved, so any
 * processor's run-queue lock may be held; every move of an item rewrites
 * the back-link (idx) of the processor it carries.  cpudl_find reads the
 * root and the free set without the lock: it may see a stale root, which
 * only makes a push less precise. */
#include <tarel/bug.h>
#include <tarel/errno.h>
#include <tarel/sched.h>
#include <tarel/slab.h>

#include "cpudeadline.h"

static int parent(int i)
{
	return (i - 1) >> 1;
}

static int left_child(int i)
{
	return (i << 1) + 1;
}

static int right_child(int i)
{
	return (i << 1) + 2;
}

static void cpudl_place(struct cpudl *cp, int idx, int cpu, u64 dl)
{
	cp->elements[idx].cpu = cpu;
	cp->elements[idx].dl = dl;
	cp->elements[cpu].idx = idx;
}

static void cpudl_heapify_down(struct cpudl *cp, int idx)
{
	int orig_cpu = cp->elements[idx].cpu;
	u64 orig_dl = cp->elements[idx].dl;

	if (left_child(idx) >= cp->size)
		return;

	for (;;) {
		int l = left_child(idx), r = right_child(idx), largest = idx;
		u64 largest_dl = orig_dl;

		/* Equal deadlines stay where they are. */
		if (l < cp->size && dl_time_before(orig_dl, cp->elements[l].dl)) {
			largest = l;
			largest_dl = cp->elements[l].dl;
		}
		if (r < cp->size && dl_time_before(largest_dl, cp->elements[r].dl))
			largest = r;
		if (largest == idx)
			break;
		cpudl_place(cp, idx, cp->elements[largest].cpu, cp->elements[largest].dl);
		idx = largest;
	}
	cpudl_place(cp, idx, orig_cpu, orig_dl);
}

static void cpudl_heapify_up(struct cpudl *cp, int idx)
{
	int orig_cpu = cp->elements[idx].cpu;
	u64 orig_dl = cp->elements[idx].dl;

	while (idx > 0) {
		int p = parent(idx);

		if (dl_time_before(orig_dl, cp->elements[p].dl))
			break;
		cpudl_place(cp, idx, cp->elements[p].cpu, cp->elements[p].dl);
		idx = p;
	}
	cpudl_place(cp, idx, orig_cpu, orig_dl);
}

static void cpudl_heapify(struct cpudl *cp, int idx)
{
	if (idx > 0 && dl_time_before(cp->elements[parent(idx)].dl, cp->elements[idx].dl))
		cpudl_heapify_up(cp, idx);
	else
		cpudl_heapify_down(cp, idx);
}

extern "C" {

/* 1 if p could be pushed: to a free processor it may run on (later_mask
 * gets those), else to the root processor when p's deadline is before
 * the root's (later_mask gets it added).  0 otherwise. */
int cpudl_find(struct cpudl *cp, struct task_struct *p, struct cpumask *later_mask)
{
	const struct sched_dl_entity *dl_se = &p->dl;
	int best_cpu;
	u64 best_dl;

	if (later_mask && cpumask_and(later_mask, &cp->free_cpus, p->cpus_ptr))
		return 1;

	/* Position 0 is read whatever the size: it still holds the last
	 * item that stood there, always a valid processor. */
	best_cpu = READ_ONCE(cp->elements[0].cpu);
	best_dl = READ_ONCE(cp->elements[0].dl);
	WARN_ON(!cpu_present((unsigned int)best_cpu));
	if (cpumask_test_cpu((unsigned int)best_cpu, p->cpus_ptr) &&
	    dl_time_before(dl_se->deadline, best_dl)) {
		if (later_mask)
			cpumask_set_cpu((unsigned int)best_cpu, later_mask);
		return 1;
	}
	return 0;
}

/* cpu's earliest deadline is now dl: it enters the heap or moves in it. */
void cpudl_set(struct cpudl *cp, int cpu, u64 dl)
{
	unsigned long flags;
	int old_idx;

	WARN_ON(!cpu_present((unsigned int)cpu));

	raw_spin_lock_irqsave(&cp->lock, flags);
	old_idx = cp->elements[cpu].idx;
	if (old_idx == IDX_INVALID) {
		int new_idx = cp->size++;

		cpudl_place(cp, new_idx, cpu, dl);
		cpumask_clear_cpu((unsigned int)cpu, &cp->free_cpus);
		cpudl_heapify_up(cp, new_idx);
	} else {
		cp->elements[old_idx].dl = dl;
		cpudl_heapify(cp, old_idx);
	}
	raw_spin_unlock_irqrestore(&cp->lock, flags);
}

/* cpu has no deadline task left: it leaves the heap for the free set. */
void cpudl_clear(struct cpudl *cp, int cpu)
{
	unsigned long flags;
	int old_idx;

	WARN_ON(!cpu_present((unsigned int)cpu));

	raw_spin_lock_irqsave(&cp->lock, flags);
	old_idx = cp->elements[cpu].idx;
	if (old_idx != IDX_INVALID) {
		int last = --cp->size;

		cpudl_place(cp, old_idx, cp->elements[last].cpu, cp->elements[last].dl);
		cp->elements[cpu].idx = IDX_INVALID;
		cpudl_heapify(cp, old_idx);
		cpumask_set_cpu((unsigned int)cpu, &cp->free_cpus);
	}
	raw_spin_unlock_irqrestore(&cp->lock, flags);
}

void cpudl_set_freecpu(struct cpudl *cp, int cpu)
{
	cpumask_set_cpu((unsigned int)cpu, &cp->free_cpus);
}

void cpudl_clear_freecpu(struct cpudl *cp, int cpu)
{
	cpumask_clear_cpu((unsigned int)cpu, &cp->free_cpus);
}

int cpudl_init(struct cpudl *cp)
{
	int cpu;

	raw_spin_lock_init(&cp->lock);
	cp->size = 0;
	cpumask_clear(&cp->free_cpus);
	cp->elements = (struct cpudl_item *)kcalloc(nr_cpu_ids, sizeof(struct cpudl_item),
						     GFP_KERNEL);
	if (!cp->elements)
		return -ENOMEM;
	for_each_possible_cpu(cpu)
		cp->elements[cpu].idx = IDX_INVALID;
	return 0;
}

void cpudl_cleanup(struct cpudl *cp)
{
	kfree(cp->elements);
	cp->elements = nullptr;
}

} /* extern "C" */
