/* The scheduler's steps of CPU hot-plug.
 *
 * A CPU coming up is set up (sched_cpu_starting, on the CPU itself),
 * then activated: its run queue goes on line in its root domain and the
 * domains are rebuilt to include it.  Going down it is first deactivated
 * (no new task may be placed there; refused while the deadline class
 * still needs its bandwidth) and the domains are rebuilt without it.
 * Every step runs under the CPU hot-plug lock, one CPU at a time. */
#include <asm/mmu_context.h>
#include <tarel/bug.h>
#include <tarel/cpu.h>
#include <tarel/cpumask.h>
#include <tarel/errno.h>
#include <tarel/init.h>
#include <tarel/rcupdate.h>
#include <tarel/mm_types.h>
#include <tarel/sched/loadavg.h>
#include <tarel/stop_machine.h>

#include <tarel/sched/hotplug.h>

#include "sched.h"

extern "C" {

bool sched_smp_initialized;

/* CPUs taken down by suspend and not yet back. */
static int num_cpus_frozen;

/* Temporary: cpusets come with control groups; until then the active
 * CPUs form the single default partition, rebuilt whenever they change. */
static void cpuset_update_active_cpus(void)
{
	partition_sched_domains(1, nullptr, nullptr);
}

static void cpuset_force_rebuild(void)
{
}

/* A core with exactly two hardware threads counts towards
 * sched_smt_present. */
static int sched_smt_cores;

static void sched_smt_count(unsigned int cpu, int delta)
{
	if (cpumask_weight(cpu_smt_mask((int)cpu)) != 2)
		return;
	sched_smt_cores += delta;
	sched_smt_present = sched_smt_cores > 0;
}

int sched_cpu_activate(unsigned int cpu)
{
	struct rq *rq = cpu_rq(cpu);
	unsigned long flags;

	sched_smt_count(cpu, 1);
	set_cpu_active(cpu, true);

	if (sched_smp_initialized) {
		sched_domains_numa_masks_set(cpu);
		if (cpuhp_tasks_frozen) {
			/* Resuming: one default partition until every CPU is
			 * back, then the cpusets' own. */
			partition_sched_domains(1, nullptr, nullptr);
			if (--num_cpus_frozen == 0)
				cpuset_force_rebuild();
		}
		if (!cpuhp_tasks_frozen || num_cpus_frozen == 0)
			cpuset_update_active_cpus();
	}

	raw_spin_lock_irqsave(&rq->lock, flags);
	if (rq->rd) {
		BUG_ON(!cpumask_test_cpu(cpu, &rq->rd->span));
		set_rq_online(rq);
	}
	raw_spin_unlock_irqrestore(&rq->lock, flags);

	update_max_interval();
	return 0;
}

/* 0, or -EBUSY (the CPU stays active) while the deadline tasks admitted
 * in its root domain need its bandwidth. */
int sched_cpu_deactivate(unsigned int cpu)
{
	set_cpu_active(cpu, false);
	/* Every reader that saw the CPU active, preemptible or not, is gone
	 * after both grace periods. */
	synchronize_rcu();
	synchronize_sched();

	sched_smt_count(cpu, -1);

	if (!sched_smp_initialized)
		return 0;

	if (!cpuhp_tasks_frozen) {
		if (dl_cpu_busy(cpu)) {
			set_cpu_active(cpu, true);
			sched_smt_count(cpu, 1);
			return -EBUSY;
		}
		cpuset_update_active_cpus();
	} else {
		num_cpus_frozen++;
		partition_sched_domains(1, nullptr, nullptr);
	}
	sched_domains_numa_masks_clear(cpu);
	return 0;
}

/* On the CPU coming up; the boot CPU gets the same from migration_init. */
int sched_cpu_starting(unsigned int cpu)
{
	cpu_rq(cpu)->calc_load_update = calc_load_update;
	update_max_interval();
	return 0;
}

/* The boot CPU never comes up through the hot-plug steps: once the clock
 * of load averages is set, its queue takes the first sample time, and the
 * balance interval limit follows the CPU count. */
static int __init migration_init(void)
{
	return sched_cpu_starting(smp_processor_id());
}
early_initcall(migration_init);

} /* extern "C" */

/*
 * Evacuating a dying CPU.
 */

extern "C" {
/* Temporary: the take-down task is set by CPU hot-plug while it waits
 * for a dying CPU's pinned tasks; until that lands none waits (weak, so
 * the hot-plug code's own definition wins). */
__weak struct task_struct *takedown_cpu_task;

/* Temporary: weak stand-ins for the stoppers' queued and two-CPU forms
 * until the stopper threads land (their definitions win): no stopper
 * takes work yet, and the moves that need one only arise with a second
 * processor. */
__weak bool stop_one_cpu_nowait(unsigned int cpu, cpu_stop_fn_t fn, void *arg,
				struct cpu_stop_work *work_buf)
{
	return false;
}

__weak int stop_two_cpus(unsigned int cpu1, unsigned int cpu2, cpu_stop_fn_t fn, void *arg)
{
	return -ENOENT;
}

/* Temporary: while the FIFO stand-in fills the fair slot of the images
 * the balancer is not linked; these weak stand-ins keep every task on its
 * processor (fair_balance.cc's definitions win with the fair class). */
__weak void cpu_load_update_active(struct rq *this_rq)
{
}

__weak void trigger_load_balance(struct rq *rq)
{
}

__weak void nohz_balance_exit_idle(struct rq *rq)
{
}
}

static void rq_relock(struct rq *rq, struct rq_flags *rf)
{
	raw_spin_lock(&rq->lock);
	rq_repin_lock(rq, rf);
}

/* Two raw locks, the lower address first. */
static void double_raw_lock(raw_spinlock_t *l1, raw_spinlock_t *l2)
{
	if (l1 > l2) {
		raw_spinlock_t *t = l1;

		l1 = l2;
		l2 = t;
	}
	raw_spin_lock(l1);
	raw_spin_lock(l2);
}

static void put_prev_task_fake(struct rq *rq, struct task_struct *prev)
{
}

/* Passed as the previous task to the classes while evacuating: putting
 * it back does nothing. */
static const struct sched_class fake_sched_class = {
	.put_prev_task = put_prev_task_fake,
};

static struct task_struct fake_task;

/* Moves every task but the caller off the dying CPU's run queue (locked,
 * interrupts off), each to its fallback CPU. */
static void migrate_tasks(struct rq *dead_rq, struct rq_flags *rf)
{
	struct rq *rq = dead_rq;
	struct task_struct *next, *stop = rq->stop;
	struct rq_flags orf = *rf;
	int dest_cpu;

	fake_task.prio = MAX_PRIO + 1;
	fake_task.sched_class = &fake_sched_class;

	/* The stopper (the caller) is not a candidate. */
	rq->stop = nullptr;
	update_rq_clock(rq);

	for (;;) {
		/* The caller itself is the last task. */
		if (rq->nr_running == 1)
			break;

		next = pick_next_task(rq, &fake_task, rf);
		BUG_ON(!next);
		put_prev_task(rq, next);
		WARN_ON_ONCE(__migrate_disabled(next));

		/* Either lock stabilises the mask; take both, pi_lock first. */
		rq_unlock(rq, rf);
		raw_spin_lock(&next->pi_lock);
		rq_relock(rq, rf);

		/* Moved or dequeued meanwhile: look again. */
		if (WARN_ON(task_rq(next) != rq || !task_on_rq_queued(next))) {
			raw_spin_unlock(&next->pi_lock);
			continue;
		}

		dest_cpu = select_fallback_rq(dead_rq->cpu, next);
		if (is_cpu_allowed(next, dest_cpu)) {
			update_rq_clock(rq);
			rq = move_queued_task(rq, rf, next, dest_cpu);
		}
		if (rq != dead_rq) {
			rq_unlock(rq, rf);
			rq = dead_rq;
			*rf = orf;
			rq_relock(rq, rf);
		}
		raw_spin_unlock(&next->pi_lock);
	}

	rq->stop = stop;
}

extern "C" {

/* On the dying CPU inside stop-machine: off line, every task moved
 * away, its load-average share folded. */
int sched_cpu_dying(unsigned int cpu)
{
	struct rq *rq = cpu_rq(cpu);
	struct rq_flags rf;
	long delta;

	sched_ttwu_pending();

	rq_lock_irqsave(rq, &rf);
	if (rq->rd) {
		BUG_ON(!cpumask_test_cpu(cpu, &rq->rd->span));
		set_rq_offline(rq);
	}
	migrate_tasks(rq, &rf);
	BUG_ON(rq->nr_running != 1);
	rq_unlock_irqrestore(rq, &rf);

	delta = calc_load_fold_active(rq, 1);
	if (delta)
		atomic_long_add(delta, &calc_load_tasks);

	update_max_interval();
	nohz_balance_exit_idle(rq);
	/* Temporary: the run queue's high-resolution tick comes with the
	 * tick; no timer is armed to cancel. */
	return 0;
}

/* The dying CPU's idle task leaves any borrowed address space for the
 * kernel's; the take-down drops the old one. */
void idle_task_exit(void)
{
	struct mm_struct *mm = current->active_mm;

	BUG_ON(cpu_online(smp_processor_id()));
	BUG_ON(current != this_rq()->idle);

	if (mm != &init_mm) {
		switch_mm(mm, &init_mm, current);
		current->active_mm = &init_mm;
	}
}

/*
 * Explicit moves.
 */

/* Moves p to target_cpu through the stopper of p's CPU: 0, -EINVAL, or
 * the stopper's result.  May sleep. */
int migrate_task_to(struct task_struct *p, int target_cpu)
{
	struct migration_arg arg = { p, target_cpu, false };
	int curr_cpu = (int)task_cpu(p);

	if (curr_cpu == target_cpu)
		return 0;
	if (!cpumask_test_cpu(target_cpu, p->cpus_ptr))
		return -EINVAL;
	return stop_one_cpu((unsigned int)curr_cpu, migration_cpu_stop, &arg);
}

} /* extern "C" */

struct migration_swap_arg {
	struct task_struct *src_task, *dst_task;
	int src_cpu, dst_cpu;
};

static void __migrate_swap_task(struct task_struct *p, int cpu)
{
	if (task_on_rq_queued(p)) {
		struct rq *src_rq = task_rq(p), *dst_rq = cpu_rq(cpu);
		struct rq_flags srf, drf;

		rq_pin_lock(src_rq, &srf);
		rq_pin_lock(dst_rq, &drf);
		p->on_rq = TASK_ON_RQ_MIGRATING;
		deactivate_task(src_rq, p, 0);
		set_task_cpu(p, (unsigned int)cpu);
		activate_task(dst_rq, p, 0);
		p->on_rq = TASK_ON_RQ_QUEUED;
		check_preempt_curr(dst_rq, p, 0);
		rq_unpin_lock(dst_rq, &drf);
		rq_unpin_lock(src_rq, &srf);
	} else {
		/* A sleeping task wakes up on the other CPU. */
		p->wake_cpu = cpu;
	}
}

static int migrate_swap_stop(void *data)
{
	struct migration_swap_arg *arg = (struct migration_swap_arg *)data;
	struct rq *src_rq, *dst_rq;
	int ret = -EAGAIN;

	if (!cpu_active(arg->src_cpu) || !cpu_active(arg->dst_cpu))
		return -EAGAIN;

	src_rq = cpu_rq(arg->src_cpu);
	dst_rq = cpu_rq(arg->dst_cpu);

	double_raw_lock(&arg->src_task->pi_lock, &arg->dst_task->pi_lock);
	double_rq_lock(src_rq, dst_rq);

	if (task_cpu(arg->dst_task) != (unsigned int)arg->dst_cpu)
		goto unlock;
	if (task_cpu(arg->src_task) != (unsigned int)arg->src_cpu)
		goto unlock;
	if (!cpumask_test_cpu(arg->dst_cpu, arg->src_task->cpus_ptr))
		goto unlock;
	if (!cpumask_test_cpu(arg->src_cpu, arg->dst_task->cpus_ptr))
		goto unlock;

	__migrate_swap_task(arg->src_task, arg->dst_cpu);
	__migrate_swap_task(arg->dst_task, arg->src_cpu);
	ret = 0;

unlock:
	double_rq_unlock(src_rq, dst_rq);
	raw_spin_unlock(&arg->dst_task->pi_lock);
	raw_spin_unlock(&arg->src_task->pi_lock);
	return ret;
}

/* Exchanges current task p (on this CPU, curr_cpu) with task t on
 * target_cpu: 0, -EINVAL, or -EAGAIN when either moved meanwhile. */
extern "C" int migrate_swap(struct task_struct *p, struct task_struct *t, int target_cpu,
			    int curr_cpu)
{
	struct migration_swap_arg arg = {
		.src_task = p,
		.dst_task = t,
		.src_cpu = curr_cpu,
		.dst_cpu = target_cpu,
	};

	if (arg.src_cpu == arg.dst_cpu)
		return -EINVAL;
	if (!cpu_active(arg.src_cpu) || !cpu_active(arg.dst_cpu))
		return -EINVAL;
	if (!cpumask_test_cpu(arg.dst_cpu, arg.src_task->cpus_ptr))
		return -EINVAL;
	if (!cpumask_test_cpu(arg.src_cpu, arg.dst_task->cpus_ptr))
		return -EINVAL;
	return stop_two_cpus((unsigned int)arg.dst_cpu, (unsigned int)arg.src_cpu, migrate_swap_stop,
			     &arg);
}

/* Before a new program is loaded: move the task where its class would
 * start it, while its address space is smallest. */
extern "C" void sched_exec(void)
{
	struct task_struct *p = current;
	unsigned long flags;
	int dest_cpu;

	raw_spin_lock_irqsave(&p->pi_lock, flags);
	dest_cpu = p->sched_class->select_task_rq(p, (int)task_cpu(p), SD_BALANCE_EXEC, 0);
	if (dest_cpu == smp_processor_id() || !cpu_active(dest_cpu)) {
		raw_spin_unlock_irqrestore(&p->pi_lock, flags);
		return;
	}
	raw_spin_unlock_irqrestore(&p->pi_lock, flags);

	struct migration_arg arg = { p, dest_cpu, false };
	(void)stop_one_cpu((unsigned int)task_cpu(p), migration_cpu_stop, &arg);
}
