/* The scheduler core: run queues, wake-up, the context switch and the
 * preemption entry points.
 *
 * Every processor owns one run queue; the classes (stop, deadline,
 * real-time, fair, idle) keep their own queues inside it and the core
 * reaches them only through their operation tables.
 *
 * Lock order: a task's pi_lock, then a run-queue lock, both raw and taken
 * with interrupts off.  __schedule holds its run-queue lock across the
 * register switch; finish_task_switch drops it on the next task's stack.
 * A task is on a processor (on_cpu) from the moment it is chosen until its
 * switch-out is complete; a wake-up waits for on_cpu to drop before it
 * moves the task, never for the task to run. */
#include <asm/mmu_context.h>
#include <asm/processor.h>
#include <asm/switch_to.h>
#include <tarel/cpu.h>
#include <tarel/smpboot.h>
#include <tarel/bug.h>
#include <tarel/debug_locks.h>
#include <tarel/errno.h>
#include <tarel/export.h>
#include <tarel/kallsyms.h>
#include <tarel/kernel_stat.h>
#include <tarel/init.h>
#include <tarel/interrupt.h>
#include <tarel/jiffies.h>
#include <tarel/mutex.h>
#include <tarel/sched/isolation.h>
#include <tarel/sched/loadavg.h>
#include <tarel/hrtimer.h>
#include <tarel/kernel.h>
#include <tarel/module.h>
#include <tarel/mm_types.h>
#include <tarel/panic.h>
#include <tarel/printk.h>
#include <tarel/rculist.h>
#include <tarel/rtmutex.h>
#include <tarel/rcupdate.h>
#include <tarel/sched/mm.h>
#include <tarel/sched/signal.h>
#include <tarel/sched/task.h>
#include <tarel/sched/types.h>
#include <tarel/slab.h>
#include <tarel/start_kernel.h>
#include <tarel/stop_machine.h>
#include <tarel/string.h>
#include <tarel/syscalls.h>
#include <tarel/wait_bit.h>
#include <tarel/workqueue.h>
#include <asm/paravirt.h>

#include "sched.h"

DEFINE_PER_CPU(struct rq, runqueues);
/* Interrupt and soft-interrupt counts of each processor. */
DEFINE_PER_CPU(struct kernel_stat, kstat);
/* The one-processor mask of each processor, for tasks pinned by a
 * migration-disabled section. */
static DEFINE_PER_CPU(cpumask_t, sched_cpu_only_mask);

extern "C" {
int scheduler_running;
/* Set by the profiler's "schedule" mode. */
int prof_on;
}

static const struct cpumask *cpu_only_mask(int cpu)
{
	return &per_cpu(sched_cpu_only_mask, cpu);
}

/* The hooks of the switch and the idle loop in other subsystems. */
extern "C" {
void rcu_note_context_switch(bool preempt);
void wq_worker_sleeping(struct task_struct *task);
void wq_worker_running(struct task_struct *task);
void smp_send_reschedule(int cpu);
void __delayacct_blkio_start(void);
void __delayacct_blkio_end(struct task_struct *p);
void profile_hits(int type, void *ip, unsigned int nr_hits);
void irq_enter(void);
void irq_exit(void);
}


/*
 * Run-queue locking.
 */

extern "C" void __warn_rq_clock(void)
{
	WARN_ONCE(1, "rq->clock_update_flags < RQCF_ACT_SKIP");
}

/* The task's run queue, locked; the caller holds p->pi_lock. */
extern "C" struct rq *__task_rq_lock(struct task_struct *p, struct rq_flags *rf)
{
	struct rq *rq;

	for (;;) {
		rq = task_rq(p);
		raw_spin_lock(&rq->lock);
		if (likely(rq == task_rq(p) && !task_on_rq_migrating(p))) {
			rq_pin_lock(rq, rf);
			return rq;
		}
		raw_spin_unlock(&rq->lock);
		while (unlikely(task_on_rq_migrating(p)))
			cpu_relax();
	}
}

/* The task's run queue locked, with its pi_lock held and interrupts
 * off. */
extern "C" struct rq *task_rq_lock(struct task_struct *p, struct rq_flags *rf)
{
	struct rq *rq;

	for (;;) {
		raw_spin_lock_irqsave(&p->pi_lock, rf->flags);
		rq = task_rq(p);
		raw_spin_lock(&rq->lock);
		if (likely(rq == task_rq(p) && !task_on_rq_migrating(p))) {
			rq_pin_lock(rq, rf);
			return rq;
		}
		raw_spin_unlock(&rq->lock);
		raw_spin_unlock_irqrestore(&p->pi_lock, rf->flags);
		while (unlikely(task_on_rq_migrating(p)))
			cpu_relax();
	}
}

extern "C" void task_rq_unlock(struct rq *rq, struct task_struct *p, struct rq_flags *rf)
{
	rq_unpin_lock(rq, rf);
	raw_spin_unlock(&rq->lock);
	raw_spin_unlock_irqrestore(&p->pi_lock, rf->flags);
}

/* Brings the run queue's clocks up to date; lock held. */
extern "C" void update_rq_clock(struct rq *rq)
{
	s64 delta;

	if (rq->clock_update_flags & RQCF_ACT_SKIP)
		return;
	if (sched_feat(WARN_DOUBLE_CLOCK))
		WARN_ONCE(rq->clock_update_flags & RQCF_UPDATED,
			  "rq->clock_update_flags & RQCF_UPDATED");
	rq->clock_update_flags |= RQCF_UPDATED;

	delta = (s64)(sched_clock_cpu(cpu_of(rq)) - rq->clock);
	if (delta < 0)
		return;
	rq->clock += (u64)delta;
	rq->clock_task += (u64)delta;
}

extern "C" void add_nr_running(struct rq *rq, unsigned int count)
{
	unsigned int prev = rq->nr_running;

	rq->nr_running = prev + count;
	if (prev < 2 && rq->nr_running >= 2 && rq->rd && !READ_ONCE(rq->rd->overload))
		WRITE_ONCE(rq->rd->overload, 1);
}

extern "C" void sub_nr_running(struct rq *rq, unsigned int count)
{
	rq->nr_running -= count;
}

/*
 * Queueing through the classes.
 */

extern "C" void enqueue_task(struct rq *rq, struct task_struct *p, int flags)
{
	if (!(flags & ENQUEUE_NOCLOCK))
		update_rq_clock(rq);
	if (!(flags & ENQUEUE_RESTORE) && !p->sched_info.last_queued)
		p->sched_info.last_queued = rq_clock(rq);
	p->sched_class->enqueue_task(rq, p, flags);
}

extern "C" void dequeue_task(struct rq *rq, struct task_struct *p, int flags)
{
	if (!(flags & DEQUEUE_NOCLOCK))
		update_rq_clock(rq);
	if (!(flags & DEQUEUE_SAVE)) {
		u64 delta = 0;

		if (p->sched_info.last_queued)
			delta = rq_clock(rq) - p->sched_info.last_queued;
		p->sched_info.last_queued = 0;
		p->sched_info.run_delay += delta;
		rq->rq_sched_info.run_delay += delta;
	}
	p->sched_class->dequeue_task(rq, p, flags);
}

extern "C" void activate_task(struct rq *rq, struct task_struct *p, int flags)
{
	if (task_on_rq_migrating(p))
		flags |= ENQUEUE_MIGRATED;
	if (task_contributes_to_load(p))
		rq->nr_uninterruptible--;
	enqueue_task(rq, p, flags);
}

extern "C" void deactivate_task(struct rq *rq, struct task_struct *p, int flags)
{
	if (task_contributes_to_load(p))
		rq->nr_uninterruptible++;
	dequeue_task(rq, p, flags);
}

/* p was made runnable on rq: does it preempt rq's current task? */
extern "C" void check_preempt_curr(struct rq *rq, struct task_struct *p, int flags)
{
	const struct sched_class *sclass;

	if (p->sched_class == rq->curr->sched_class) {
		rq->curr->sched_class->check_preempt_curr(rq, p, flags);
	} else {
		for_each_class(sclass) {
			if (sclass == rq->curr->sched_class)
				break;
			if (sclass == p->sched_class) {
				resched_curr(rq);
				break;
			}
		}
	}
	/* A reschedule is coming: its __schedule need not update the clock
	 * again. */
	if (task_on_rq_queued(rq->curr) && test_tsk_need_resched(rq->curr))
		rq->clock_update_flags |= RQCF_REQ_SKIP;
}

/*
 * Reschedule requests.
 */

static bool set_nr_and_not_polling(struct task_struct *p)
{
	unsigned long old = __atomic_fetch_or(&p->thread_info.flags, _TIF_NEED_RESCHED,
					      __ATOMIC_SEQ_CST);

	return !(old & _TIF_POLLING_NRFLAG);
}

/* Asks rq's current task to reschedule at its next preemption point. */
extern "C" void resched_curr(struct rq *rq)
{
	struct task_struct *curr = rq->curr;
	int cpu;

	if (test_tsk_need_resched(curr))
		return;

	cpu = cpu_of(rq);
	if (cpu == smp_processor_id()) {
		set_tsk_need_resched(curr);
		set_preempt_need_resched();
		return;
	}
	if (set_nr_and_not_polling(curr))
		smp_send_reschedule(cpu);
}

/* The same for one fair task giving way to another: honoured only
 * outside sections that defer lazy preemption. */
extern "C" void resched_curr_lazy(struct rq *rq)
{
	struct task_struct *curr = rq->curr;

	if (!sched_feat(PREEMPT_LAZY)) {
		resched_curr(rq);
		return;
	}
	if (test_tsk_need_resched(curr) || test_tsk_need_resched_lazy(curr))
		return;
	set_tsk_thread_flag(curr, TIF_NEED_RESCHED_LAZY);
	if (cpu_of(rq) == smp_processor_id())
		return;
	smp_mb();
	if (!test_tsk_thread_flag(curr, TIF_POLLING_NRFLAG))
		smp_send_reschedule(cpu_of(rq));
}

/* Temporary: showing a task (its state, identity and stack) comes with
 * the scheduler's debugging output; until then nothing is shown. */
extern "C" void sched_show_task(struct task_struct *p)
{
}

extern "C" void dump_cpu_task(int cpu)
{
	pr_info("Task dump for CPU %d:\n", cpu);
	sched_show_task(cpu_curr(cpu));
}

extern "C" void resched_cpu(int cpu)
{
	struct rq *rq = cpu_rq(cpu);
	unsigned long flags;

	raw_spin_lock_irqsave(&rq->lock, flags);
	if (cpu_online(cpu) || cpu == smp_processor_id())
		resched_curr(rq);
	raw_spin_unlock_irqrestore(&rq->lock, flags);
}

extern "C" void wake_up_if_idle(int cpu)
{
	struct rq *rq = cpu_rq(cpu);
	struct rq_flags rf;

	rcu_read_lock();
	if (!is_idle_task(rcu_dereference(rq->curr)))
		goto out;
	if (test_tsk_thread_flag(rq->idle, TIF_POLLING_NRFLAG)) {
		set_tsk_need_resched(rq->idle);
	} else {
		rq_lock_irqsave(rq, &rf);
		if (is_idle_task(rq->curr))
			smp_send_reschedule(cpu);
		rq_unlock_irqrestore(rq, &rf);
	}
out:
	rcu_read_unlock();
}

extern "C" void wake_up_nohz_cpu(int cpu)
{
	struct task_struct *idle;

	if (cpu == smp_processor_id() || !cpu_online(cpu))
		return;
	idle = cpu_rq(cpu)->idle;
	if (set_nr_and_not_polling(idle))
		smp_send_reschedule(cpu);
}

extern "C" void kick_process(struct task_struct *p)
{
	int cpu;

	preempt_disable();
	cpu = task_cpu(p);
	if (cpu != smp_processor_id() && task_curr(p))
		smp_send_reschedule(cpu);
	preempt_enable();
}

/*
 * Affinity.
 */

/* May p run on cpu?  Per-CPU kernel threads and pinned tasks need only an
 * online processor, every other task an active one. */
extern "C" bool is_cpu_allowed(struct task_struct *p, int cpu)
{
	if (!cpumask_test_cpu(cpu, p->cpus_ptr))
		return false;
	if (p->migrate_disable || ((p->flags & PF_KTHREAD) && p->nr_cpus_allowed == 1))
		return cpu_online(cpu);
	return cpu_active(cpu);
}

extern "C" void set_cpus_allowed_common(struct task_struct *p, const struct cpumask *new_mask)
{
	cpumask_copy(&p->cpus_mask, new_mask);
	if (p->cpus_ptr == &p->cpus_mask)
		p->nr_cpus_allowed = (int)cpumask_weight(new_mask);
}

/* Installs a mask with p's pi_lock and run-queue lock held: no checks, no
 * migration. */
extern "C" void do_set_cpus_allowed(struct task_struct *p, const struct cpumask *new_mask)
{
	struct rq *rq = task_rq(p);
	bool queued = task_on_rq_queued(p);
	bool running = task_current(rq, p);

	if (queued)
		dequeue_task(rq, p, DEQUEUE_SAVE | DEQUEUE_NOCLOCK);
	if (running)
		put_prev_task(rq, p);
	p->sched_class->set_cpus_allowed(p, new_mask);
	if (queued)
		enqueue_task(rq, p, ENQUEUE_RESTORE | ENQUEUE_NOCLOCK);
	if (running)
		set_curr_task(rq, p);
}

/* Moves queued p from rq (locked, clock updated) to new_cpu; returns
 * new_cpu's run queue, locked, with p queued there. */
extern "C" struct rq *move_queued_task(struct rq *rq, struct rq_flags *rf, struct task_struct *p,
				       int new_cpu)
{
	WRITE_ONCE(p->on_rq, TASK_ON_RQ_MIGRATING);
	dequeue_task(rq, p, DEQUEUE_NOCLOCK);
	set_task_cpu(p, (unsigned int)new_cpu);
	rq_unlock(rq, rf);

	rq = cpu_rq(new_cpu);
	rq_lock(rq, rf);
	BUG_ON(task_cpu(p) != (unsigned int)new_cpu);
	enqueue_task(rq, p, 0);
	p->on_rq = TASK_ON_RQ_QUEUED;
	check_preempt_curr(rq, p, 0);
	return rq;
}

/* Stopper work: moves the task to dest_cpu if it is still queued on this
 * processor (a sleeping one wakes up there instead). */
extern "C" int migration_cpu_stop(void *data)
{
	struct migration_arg *arg = (struct migration_arg *)data;
	struct task_struct *p = arg->task;
	int dest_cpu = arg->dest_cpu;
	struct rq *rq = this_rq();
	struct rq_flags rf;

	/* The sender may reuse the record from here. */
	smp_mb();
	WRITE_ONCE(arg->done, true);

	local_irq_disable();
	/* No task may stay in the wake list with a stale mask. */
	sched_ttwu_pending();
	raw_spin_lock(&p->pi_lock);
	rq_lock(rq, &rf);
	if (task_rq(p) == rq) {
		if (task_on_rq_queued(p)) {
			if (is_cpu_allowed(p, dest_cpu)) {
				update_rq_clock(rq);
				rq = move_queued_task(rq, &rf, p, dest_cpu);
			}
		} else {
			p->wake_cpu = dest_cpu;
		}
	}
	rq_unlock(rq, &rf);
	raw_spin_unlock(&p->pi_lock);
	local_irq_enable();
	return 0;
}

/* p's affinity becomes new_mask, moving it off a processor the mask
 * excludes; with check, a task of fixed affinity is refused.  0 or
 * -EINVAL.  May sleep (waiting for the stopper). */
int __set_cpus_allowed_ptr(struct task_struct *p, const struct cpumask *new_mask, bool check)
{
	const struct cpumask *valid = (p->flags & PF_KTHREAD) ? cpu_online_mask : cpu_active_mask;
	struct rq_flags rf;
	struct rq *rq;
	unsigned int dest_cpu = 0;
	int ret = 0;

	rq = task_rq_lock(p, &rf);
	update_rq_clock(rq);

	if (check && (p->flags & PF_NO_SETAFFINITY)) {
		ret = -EINVAL;
		goto out;
	}
	if (cpumask_equal(&p->cpus_mask, new_mask))
		goto out;
	for_each_cpu_and(dest_cpu, valid, new_mask)
		break;
	if (dest_cpu >= nr_cpu_ids) {
		ret = -EINVAL;
		goto out;
	}

	do_set_cpus_allowed(p, new_mask);

	if (p->flags & PF_KTHREAD)
		WARN_ON(cpumask_intersects(new_mask, cpu_online_mask) &&
			!cpumask_intersects(new_mask, cpu_active_mask) && p->nr_cpus_allowed != 1);

	/* Where it is allowed, or pinned by a migration-disabled section
	 * (migrate_enable moves it). */
	if (cpumask_test_cpu(task_cpu(p), new_mask) || p->cpus_ptr != &p->cpus_mask)
		goto out;

	if (task_running(rq, p) || p->state == TASK_WAKING) {
		struct migration_arg arg = { p, (int)dest_cpu, false };

		/* The stopper preempts it there and moves it. */
		task_rq_unlock(rq, p, &rf);
		stop_one_cpu((unsigned int)cpu_of(rq), migration_cpu_stop, &arg);
		return 0;
	}
	if (task_on_rq_queued(p))
		rq = move_queued_task(rq, &rf, p, (int)dest_cpu);
out:
	task_rq_unlock(rq, p, &rf);
	return ret;
}

/* Always when cur is empty, else when the deadline bandwidth admitted
 * on cur fits trial. */
extern "C" int cpuset_cpumask_can_shrink(const struct cpumask *cur, const struct cpumask *trial)
{
	if (cpumask_empty(cur))
		return 1;
	return dl_cpuset_cpumask_can_shrink(cur, trial);
}

extern "C" int set_cpus_allowed_ptr(struct task_struct *p, const struct cpumask *new_mask)
{
	return __set_cpus_allowed_ptr(p, new_mask, false);
}
EXPORT_SYMBOL(set_cpus_allowed_ptr);

/* A processor p may run on when its preferred one is not allowed. */
extern "C" int select_fallback_rq(int cpu, struct task_struct *p)
{
	enum { CPUS, POSSIBLE } state = CPUS;
	int dest_cpu;

	for (;;) {
		for_each_cpu(dest_cpu, p->cpus_ptr) {
			if (is_cpu_allowed(p, dest_cpu))
				goto found;
		}
		switch (state) {
		case CPUS:
			/* Temporary: a cpuset's fallback mask comes with
			 * control groups. */
			do_set_cpus_allowed(p, cpu_possible_mask);
			state = POSSIBLE;
			break;
		case POSSIBLE:
			panic("no processor left for task %d\n", p->pid);
		}
	}
found:
	if (state != CPUS && p->mm)
		printk_deferred("process %d (%s) no longer affine to cpu%d\n", task_pid_nr(p),
				p->comm, cpu);
	return dest_cpu;
}

static int select_task_rq(struct task_struct *p, int cpu, int sd_flags, int wake_flags)
{
	if (p->nr_cpus_allowed > 1)
		cpu = p->sched_class->select_task_rq(p, cpu, sd_flags, wake_flags);
	else
		cpu = (int)cpumask_any(p->cpus_ptr);
	if (unlikely(!is_cpu_allowed(p, cpu)))
		cpu = select_fallback_rq(task_cpu(p), p);
	return cpu;
}

static void __set_task_cpu(struct task_struct *p, unsigned int cpu)
{
	set_task_rq(p, cpu);
	smp_wmb();
	WRITE_ONCE(p->cpu, cpu);
	p->wake_cpu = (int)cpu;
}

/* Moves a task that is on no run queue (or migrating) to another
 * processor's bookkeeping; the caller holds p's pi_lock or the run-queue
 * lock of a migrating task. */
extern "C" void set_task_cpu(struct task_struct *p, unsigned int new_cpu)
{
	WARN_ON_ONCE(p->state != TASK_RUNNING && p->state != TASK_WAKING && !p->on_rq);
	WARN_ON_ONCE(!cpu_online(new_cpu));

	if (task_cpu(p) != new_cpu) {
		if (p->sched_class->migrate_task_rq)
			p->sched_class->migrate_task_rq(p, (int)new_cpu);
		p->se.nr_migrations++;
	}
	__set_task_cpu(p, new_cpu);
}

/*
 * Wake-up.
 */

static void ttwu_do_wakeup(struct rq *rq, struct task_struct *p, int wake_flags,
			   struct rq_flags *rf)
{
	check_preempt_curr(rq, p, wake_flags);
	p->state = TASK_RUNNING;

	if (p->sched_class->task_woken) {
		rq_unpin_lock(rq, rf);
		p->sched_class->task_woken(rq, p);
		rq_repin_lock(rq, rf);
	}

	if (rq->idle_stamp) {
		u64 delta = rq_clock(rq) - rq->idle_stamp;
		u64 max = 2 * rq->max_idle_balance_cost;

		rq->avg_idle = (u64)((s64)rq->avg_idle + (((s64)delta - (s64)rq->avg_idle) >> 3));
		if (rq->avg_idle > max)
			rq->avg_idle = max;
		rq->idle_stamp = 0;
	}
}

static void ttwu_do_activate(struct rq *rq, struct task_struct *p, int wake_flags,
			     struct rq_flags *rf)
{
	int en_flags = ENQUEUE_WAKEUP | ENQUEUE_NOCLOCK;

	if (p->sched_contributes_to_load)
		rq->nr_uninterruptible--;
	if (wake_flags & WF_MIGRATED)
		en_flags |= ENQUEUE_MIGRATED;
	enqueue_task(rq, p, en_flags);
	p->on_rq = TASK_ON_RQ_QUEUED;
	ttwu_do_wakeup(rq, p, wake_flags, rf);
}

/* A task that never really left its run queue: set it running again. */
static int ttwu_remote(struct task_struct *p, int wake_flags)
{
	struct rq_flags rf;
	struct rq *rq;
	int ret = 0;

	rq = __task_rq_lock(p, &rf);
	if (task_on_rq_queued(p)) {
		update_rq_clock(rq);
		ttwu_do_wakeup(rq, p, wake_flags, &rf);
		ret = 1;
	}
	rq_unpin_lock(rq, &rf);
	raw_spin_unlock(&rq->lock);
	return ret;
}

/* Activates every task other processors queued on this one. */
extern "C" void sched_ttwu_pending(void)
{
	struct rq *rq = this_rq();
	struct llist_node *llist = llist_del_all(&rq->wake_list);
	struct task_struct *p, *t;
	struct rq_flags rf;

	if (!llist)
		return;
	rq_lock_irqsave(rq, &rf);
	update_rq_clock(rq);
	llist_for_each_entry_safe(p, t, llist, wake_entry)
		ttwu_do_activate(rq, p, p->sched_remote_wakeup ? WF_MIGRATED : 0, &rf);
	rq_unlock_irqrestore(rq, &rf);
}

/* An idle-balancer kick for this CPU that it can act on: idle, with
 * nothing to run; otherwise the kick is dropped. */
static bool got_nohz_idle_kick(void)
{
	struct rq *rq = this_rq();

	if (!(atomic_read(&rq->nohz_flags) & NOHZ_KICK_MASK))
		return false;
	if (idle_cpu(rq->cpu) && !test_tsk_need_resched(current))
		return true;
	atomic_andnot(NOHZ_KICK_MASK, &rq->nohz_flags);
	return false;
}

/* The reschedule interrupt's body. */
extern "C" void scheduler_ipi(void)
{
	if (test_tsk_need_resched(current))
		set_preempt_need_resched();
	if (llist_empty(&this_rq()->wake_list) && !got_nohz_idle_kick())
		return;
	irq_enter();
	sched_ttwu_pending();
	/* Balance on behalf of the idle CPUs from the soft interrupt. */
	if (unlikely(got_nohz_idle_kick())) {
		this_rq()->idle_balance = 1;
		raise_softirq_irqoff(SCHED_SOFTIRQ);
	}
	irq_exit();
}

/* Sets need-resched on a polling idle task; false if it is not polling
 * (then it needs the interrupt). */
static bool set_nr_if_polling(struct task_struct *p)
{
	unsigned long val = __atomic_load_n(&p->thread_info.flags, __ATOMIC_RELAXED);

	for (;;) {
		if (!(val & _TIF_POLLING_NRFLAG))
			return false;
		if (val & _TIF_NEED_RESCHED)
			return true;
		if (__atomic_compare_exchange_n(&p->thread_info.flags, &val, val | _TIF_NEED_RESCHED,
						false, __ATOMIC_SEQ_CST, __ATOMIC_RELAXED))
			return true;
	}
}

/* Hands the activation to the target processor through its wake list;
 * only the append that finds the list empty interrupts it. */
static void ttwu_queue_remote(struct task_struct *p, int cpu, int wake_flags)
{
	struct rq *rq = cpu_rq(cpu);

	p->sched_remote_wakeup = !!(wake_flags & WF_MIGRATED);
	if (llist_add(&p->wake_entry, &rq->wake_list)) {
		if (!set_nr_if_polling(rq->idle))
			smp_send_reschedule(cpu);
	}
}

static void ttwu_queue(struct task_struct *p, int cpu, int wake_flags)
{
	struct rq *rq = cpu_rq(cpu);
	struct rq_flags rf;

	if (sched_feat(TTWU_QUEUE) && !cpus_share_cache(smp_processor_id(), cpu)) {
		/* Keeps the processors' clocks close. */
		sched_clock_cpu(cpu);
		ttwu_queue_remote(p, cpu, wake_flags);
		return;
	}
	rq_lock(rq, &rf);
	update_rq_clock(rq);
	ttwu_do_activate(rq, p, wake_flags, &rf);
	rq_unlock(rq, &rf);
}

static void ttwu_stat(struct task_struct *p, int cpu, int wake_flags)
{
	struct rq *rq = this_rq();

	rq->ttwu_count++;
	if (cpu == smp_processor_id()) {
		rq->ttwu_local++;
		p->se.statistics.nr_wakeups_local++;
	} else {
		p->se.statistics.nr_wakeups_remote++;
	}
	p->se.statistics.nr_wakeups++;
	if (wake_flags & WF_MIGRATED)
		p->se.statistics.nr_wakeups_migrate++;
	if (wake_flags & WF_SYNC)
		p->se.statistics.nr_wakeups_sync++;
}

/* Wakes p if its state has one of the bits of state: 1 if it made p
 * runnable (or ended the sleep it will go back to after a lock wait), 0
 * if p was in none of those states.  Any context. */
extern "C" int try_to_wake_up(struct task_struct *p, unsigned int state, int wake_flags)
{
	unsigned long flags;
	int cpu, success = 0;

	raw_spin_lock_irqsave(&p->pi_lock, flags);
	smp_mb();
	if (!(p->state & state)) {
		/* A task waiting for a sleeping lock keeps its own sleep in
		 * saved_state: a wake-up of that sleep only cancels it, and
		 * the task goes on once it has the lock. */
		if (!(wake_flags & WF_LOCK_SLEEPER) && (p->saved_state & state)) {
			p->saved_state = TASK_RUNNING;
			success = 1;
		}
		goto out;
	}
	if (!(wake_flags & WF_LOCK_SLEEPER))
		p->saved_state = TASK_RUNNING;

	cpu = task_cpu(p);

	/* Pairs with the sleeper's dequeue in __schedule: on_rq is read
	 * after state. */
	smp_rmb();
	if (p->on_rq && ttwu_remote(p, wake_flags)) {
		success = 1;
		goto stat;
	}

	/* The task may still be switching out on its processor. */
	while (smp_load_acquire(&p->on_cpu))
		cpu_relax();

	p->sched_contributes_to_load = task_contributes_to_load(p);
	p->state = TASK_WAKING;

	if (p->in_iowait) {
		__delayacct_blkio_end(p);
		atomic_dec(&task_rq(p)->nr_iowait);
	}

	cpu = select_task_rq(p, p->wake_cpu, SD_BALANCE_WAKE, wake_flags);
	if (task_cpu(p) != (unsigned int)cpu) {
		wake_flags |= WF_MIGRATED;
		set_task_cpu(p, (unsigned int)cpu);
	}
	ttwu_queue(p, cpu, wake_flags);
	success = 1;
stat:
	ttwu_stat(p, cpu, wake_flags);
out:
	raw_spin_unlock_irqrestore(&p->pi_lock, flags);
	return success;
}

extern "C" int wake_up_process(struct task_struct *p)
{
	return try_to_wake_up(p, TASK_NORMAL, 0);
}
EXPORT_SYMBOL(wake_up_process);

extern "C" int wake_up_state(struct task_struct *p, unsigned int state)
{
	return try_to_wake_up(p, state, 0);
}

/* The wake-up that ends a wait for a sleeping spinlock: it touches only
 * state, never the task's own sleep in saved_state. */
extern "C" int wake_up_lock_sleeper(struct task_struct *p)
{
	return try_to_wake_up(p, TASK_UNINTERRUPTIBLE, WF_LOCK_SLEEPER);
}

/* Spins until p is off its processor (in match_state, if not 0). */
extern "C" unsigned long wait_task_inactive(struct task_struct *p, long match_state)
{
	struct rq_flags rf;
	unsigned long ncsw;
	struct rq *rq;
	bool running, queued;

	for (;;) {
		while (task_running(task_rq(p), p)) {
			if (match_state) {
				unsigned long flags;
				bool match;

				raw_spin_lock_irqsave(&p->pi_lock, flags);
				match = p->state == match_state || p->saved_state == match_state;
				raw_spin_unlock_irqrestore(&p->pi_lock, flags);
				if (!match)
					return 0;
			}
			cpu_relax();
		}

		rq = task_rq_lock(p, &rf);
		running = task_running(rq, p);
		queued = task_on_rq_queued(p);
		ncsw = 0;
		if (!match_state || p->state == match_state || p->saved_state == match_state)
			ncsw = p->nvcsw | LONG_MIN;
		task_rq_unlock(rq, p, &rf);

		if (unlikely(!ncsw))
			break;
		if (unlikely(running)) {
			cpu_relax();
			continue;
		}
		if (unlikely(queued)) {
			/* Preempted but runnable: look again a tick later. */
			ktime_t to = NSEC_PER_SEC / HZ;

			set_current_state(TASK_UNINTERRUPTIBLE);
			schedule_hrtimeout(&to, HRTIMER_MODE_REL);
			continue;
		}
		break;
	}
	return ncsw;
}

/*
 * New tasks.
 */

/* Clean per-class state for a new task (or a processor's idle task). */
extern "C" void __sched_fork(unsigned long clone_flags, struct task_struct *p)
{
	p->on_rq = 0;

	p->se.on_rq = 0;
	p->se.exec_start = 0;
	p->se.sum_exec_runtime = 0;
	p->se.prev_sum_exec_runtime = 0;
	p->se.nr_migrations = 0;
	p->se.vruntime = 0;
	INIT_LIST_HEAD(&p->se.group_node);
	p->se.cfs_rq = nullptr;
	memset(&p->se.statistics, 0, sizeof(p->se.statistics));

	RB_CLEAR_NODE(&p->dl.rb_node);
	init_dl_task_timer(&p->dl);
	init_dl_inactive_task_timer(&p->dl);
	__dl_clear_params(p);

	INIT_LIST_HEAD(&p->rt.run_list);
	p->rt.timeout = 0;
	p->rt.time_slice = sched_rr_timeslice;
	p->rt.on_rq = 0;
	p->rt.on_list = 0;

	INIT_HLIST_HEAD(&p->preempt_notifiers);

	init_numa_balancing(clone_flags, p);

	plist_node_init(&p->pushable_tasks, MAX_PRIO);
	RB_CLEAR_NODE(&p->pushable_dl_tasks);
}

/* Scheduling state of a new task: nobody may wake or run it until
 * wake_up_new_task.  0 or -EAGAIN (a deadline task cannot fork). */
extern "C" int sched_fork(unsigned long clone_flags, struct task_struct *p)
{
	unsigned long flags;

	__sched_fork(clone_flags, p);
	p->state = TASK_NEW;
	p->saved_state = TASK_RUNNING;
	/* The creator's lazy-deferring sections are not the child's. */
	task_thread_info(p)->preempt_lazy_count = 0;
	p->prio = current->normal_prio;

	if (unlikely(p->sched_reset_on_fork)) {
		if (p->policy == SCHED_DEADLINE || rt_policy((int)p->policy)) {
			p->policy = SCHED_NORMAL;
			p->static_prio = NICE_TO_PRIO(0);
			p->rt_priority = 0;
		} else if (PRIO_TO_NICE(p->static_prio) < 0) {
			p->static_prio = NICE_TO_PRIO(0);
		}
		p->prio = p->normal_prio = p->static_prio;
		set_load_weight(p, false);
		p->sched_reset_on_fork = 0;
	}

	if (dl_prio(p->prio))
		return -EAGAIN;
	p->sched_class = rt_prio(p->prio) ? &rt_sched_class : &fair_sched_class;

	init_entity_runnable_average(&p->se);

	raw_spin_lock_irqsave(&p->pi_lock, flags);
	__set_task_cpu(p, (unsigned int)smp_processor_id());
	if (p->sched_class->task_fork)
		p->sched_class->task_fork(p);
	raw_spin_unlock_irqrestore(&p->pi_lock, flags);

	memset(&p->sched_info, 0, sizeof(p->sched_info));
	p->on_cpu = 0;
	return 0;
}

/* First wake-up of a new task. */
extern "C" void wake_up_new_task(struct task_struct *p)
{
	struct rq_flags rf;
	struct rq *rq;

	raw_spin_lock_irqsave(&p->pi_lock, rf.flags);
	p->state = TASK_RUNNING;
	p->recent_used_cpu = (int)task_cpu(p);
	__set_task_cpu(p, (unsigned int)select_task_rq(p, (int)task_cpu(p), SD_BALANCE_FORK, 0));
	rq = __task_rq_lock(p, &rf);
	update_rq_clock(rq);
	post_init_entity_util_avg(&p->se);
	activate_task(rq, p, ENQUEUE_NOCLOCK);
	p->on_rq = TASK_ON_RQ_QUEUED;
	check_preempt_curr(rq, p, WF_FORK);
	if (p->sched_class->task_woken) {
		rq_unpin_lock(rq, &rf);
		p->sched_class->task_woken(rq, p);
		rq_repin_lock(rq, &rf);
	}
	task_rq_unlock(rq, p, &rf);
}

/*
 * Preemption notifiers.
 */

struct preempt_notifier;
struct preempt_ops {
	void (*sched_in)(struct preempt_notifier *notifier, int cpu);
	void (*sched_out)(struct preempt_notifier *notifier, struct task_struct *next);
};
struct preempt_notifier {
	struct hlist_node link;
	struct preempt_ops *ops;
};

static atomic_t preempt_notifier_key;

extern "C" void preempt_notifier_inc(void)
{
	atomic_inc(&preempt_notifier_key);
}

extern "C" void preempt_notifier_dec(void)
{
	atomic_dec(&preempt_notifier_key);
}

extern "C" void preempt_notifier_register(struct preempt_notifier *notifier)
{
	if (!atomic_read(&preempt_notifier_key))
		WARN(1, "registering preempt_notifier while notifiers disabled\n");
	hlist_add_head(&notifier->link, &current->preempt_notifiers);
}

extern "C" void preempt_notifier_unregister(struct preempt_notifier *notifier)
{
	hlist_del(&notifier->link);
}

static void fire_sched_in_preempt_notifiers(struct task_struct *curr)
{
	struct preempt_notifier *notifier;

	if (!atomic_read(&preempt_notifier_key))
		return;
	hlist_for_each_entry(notifier, &curr->preempt_notifiers, link)
		notifier->ops->sched_in(notifier, raw_smp_processor_id());
}

static void fire_sched_out_preempt_notifiers(struct task_struct *curr, struct task_struct *next)
{
	struct preempt_notifier *notifier;

	if (!atomic_read(&preempt_notifier_key))
		return;
	hlist_for_each_entry(notifier, &curr->preempt_notifiers, link)
		notifier->ops->sched_out(notifier, next);
}

/*
 * The switch.
 */

/* Runs and empties the balance callbacks queued under the lock. */
extern "C" void __balance_callback(struct rq *rq)
{
	struct callback_head *head, *next;
	unsigned long flags;

	raw_spin_lock_irqsave(&rq->lock, flags);
	head = rq->balance_callback;
	rq->balance_callback = nullptr;
	while (head) {
		void (*func)(struct rq *rq) = (void (*)(struct rq *))head->func;

		next = head->next;
		head->next = nullptr;
		head = next;
		func(rq);
	}
	raw_spin_unlock_irqrestore(&rq->lock, flags);
}

/* The end of every switch, on the next task's stack with the run-queue
 * lock held and interrupts off; also the first act of a new task. */
static struct rq *finish_task_switch(struct task_struct *prev)
{
	struct rq *rq = this_rq();
	struct mm_struct *mm = rq->prev_mm;
	long prev_state;

	if (WARN_ONCE(preempt_count() != 2 * PREEMPT_DISABLE_OFFSET,
		      "corrupted preempt_count: %s/%d/0x%x\n", current->comm, current->pid,
		      preempt_count()))
		preempt_count_set(2 * PREEMPT_DISABLE_OFFSET);

	rq->prev_mm = nullptr;
	prev_state = prev->state;
	/* From here prev may run elsewhere. */
	smp_store_release(&prev->on_cpu, 0);
	raw_spin_unlock_irq(&rq->lock);

	fire_sched_in_preempt_notifiers(current);
	if (mm)
		mmdrop(mm);
	if (unlikely(prev_state == TASK_DEAD)) {
		if (prev->sched_class->task_dead)
			prev->sched_class->task_dead(prev);
		/* The task's own reference: the release runs after a grace
		 * period, never here. */
		put_task_struct(prev);
	}
	return rq;
}

/* The first code a new task runs after its first switch
 * (ret_from_fork). */
extern "C" __visible void schedule_tail(struct task_struct *prev)
{
	struct rq *rq = finish_task_switch(prev);

	balance_callback(rq);
	preempt_enable();
	/* Temporary: a user thread's child-TID store and its signal
	 * recalculation come with the process code; kernel threads have
	 * neither. */
}

/* Offsets of task_struct that the switch assembly uses. */
extern "C" {
extern const unsigned long task_thread_sp_offset;
extern const unsigned long task_stack_canary_offset;
extern unsigned int *const rsb_ctxsw_word;
const unsigned long task_thread_sp_offset = offsetof(struct task_struct, thread.sp);
const unsigned long task_stack_canary_offset = offsetof(struct task_struct, stack_canary);
/* The capability word that says whether the switch refills the
 * return-stack buffer. */
unsigned int *const rsb_ctxsw_word = &boot_cpu_data.x86_capability[X86_FEATURE_RSB_CTXSW / 32];
}

static struct rq *context_switch(struct rq *rq, struct task_struct *prev, struct task_struct *next,
				 struct rq_flags *rf)
{
	struct mm_struct *oldmm = prev->active_mm;

	next->on_cpu = 1;
	if (!next->mm) {
		next->active_mm = oldmm;
		mmgrab(oldmm);
		enter_lazy_tlb(oldmm, next);
	} else {
		switch_mm_irqs_off(oldmm, next->mm, next);
	}
	if (!prev->mm) {
		prev->active_mm = nullptr;
		rq->prev_mm = oldmm;
	}

	/* A skip requested in this hold ends with it: the next task's first
	 * clock update must not be skipped. */
	rq->clock_update_flags &= ~(RQCF_ACT_SKIP | RQCF_REQ_SKIP);
	rq_unpin_lock(rq, rf);
	/* A stack that is not mapped faults here, not inside the switch. */
	(void)READ_ONCE(*(volatile unsigned char *)next->thread.sp);
	switch_to(prev, next, prev);
	barrier();
	return finish_task_switch(prev);
}

/* "Scheduling while atomic": the caller holds a preemption level or a
 * lock it must not sleep with. */
static noinline void __schedule_bug(struct task_struct *prev)
{
	if (oops_in_progress)
		return;
	printk(KERN_ERR "BUG: scheduling while atomic: %s/%d/0x%08x\n", prev->comm, prev->pid,
	       preempt_count());
	print_modules();
	if (preempt_count() != 1) {
		printk(KERN_ERR "Preemption disabled at:");
		printk(KERN_DEFAULT "[<%px>] %pS\n", (void *)prev->preempt_disable_ip,
		       (void *)prev->preempt_disable_ip);
		printk(KERN_CONT "\n");
	}
	check_panic_on_warn("scheduling while atomic");
	dump_stack();
	add_taint(TAINT_WARN, LOCKDEP_STILL_OK);
}

static inline void schedule_debug(struct task_struct *prev)
{
	if (task_stack_end_corrupted(prev))
		panic("corrupted stack end detected inside scheduler\n");
	if (unlikely(preempt_count() != PREEMPT_DISABLE_OFFSET)) {
		__schedule_bug(prev);
		preempt_count_set(PREEMPT_DISABLE_OFFSET);
	}
	if (prof_on == 2)
		profile_hits(2, __builtin_return_address(0), 1);
	this_rq()->sched_count++;
}

struct task_struct *pick_next_task(struct rq *rq, struct task_struct *prev, struct rq_flags *rf)
{
	const struct sched_class *sclass;
	struct task_struct *p;

	if ((prev->sched_class == &fair_sched_class || prev->sched_class == &idle_sched_class) &&
	    rq->nr_running == rq->cfs.h_nr_running) {
		p = fair_sched_class.pick_next_task(rq, prev, rf);
		if (unlikely(p == RETRY_TASK))
			goto again;
		if (!p)
			p = idle_sched_class.pick_next_task(rq, prev, rf);
		return p;
	}
again:
	for_each_class(sclass) {
		p = sclass->pick_next_task(rq, prev, rf);
		if (p) {
			if (unlikely(p == RETRY_TASK))
				goto again;
			return p;
		}
	}
	BUG();
}

/* The switch itself; preempt is true for an involuntary switch.  Called
 * with exactly one preemption level and interrupts enabled. */
static noinline void __sched __schedule(bool preempt)
{
	struct task_struct *prev, *next;
	unsigned long *switch_count;
	struct rq_flags rf;
	struct rq *rq;
	int cpu;

	cpu = smp_processor_id();
	rq = cpu_rq(cpu);
	prev = rq->curr;

	schedule_debug(prev);

	local_irq_disable();
	rcu_note_context_switch(preempt);

	rq_lock(rq, &rf);
	smp_mb();

	/* Pin a task that leaves the processor inside a migration-disabled
	 * section to this processor until the section ends. */
	if (prev->migrate_disable && !prev->migrate_disable_scheduled) {
		if (prev->nr_cpus_allowed > 1) {
			if (prev->sched_class == &rt_sched_class)
				cpu_rq(prev->cpu)->rt.rt_nr_migratory--;
			else if (prev->sched_class == &dl_sched_class)
				cpu_rq(prev->cpu)->dl.dl_nr_migratory--;
		}
		prev->cpus_ptr = cpu_only_mask(cpu);
		prev->nr_cpus_allowed = 1;
		prev->migrate_disable_scheduled = true;
	}

	/* A requested skip becomes an active one. */
	rq->clock_update_flags <<= 1;
	update_rq_clock(rq);

	switch_count = &prev->nivcsw;
	if (!preempt && prev->state) {
		if (signal_pending_state(prev->state, prev)) {
			/* A pending signal cancels the sleep. */
			prev->state = TASK_RUNNING;
		} else {
			deactivate_task(rq, prev, DEQUEUE_SLEEP | DEQUEUE_NOCLOCK);
			prev->on_rq = 0;
			if (prev->in_iowait) {
				atomic_inc(&rq->nr_iowait);
				__delayacct_blkio_start();
			}
		}
		switch_count = &prev->nvcsw;
	}

	next = pick_next_task(rq, prev, &rf);
	clear_tsk_need_resched(prev);
	clear_preempt_need_resched();

	if (likely(prev != next)) {
		rq->nr_switches++;
		rq->curr = next;
		++*switch_count;

		if (prev != rq->idle) {
			rq->rq_cpu_time += rq_clock(rq) - prev->sched_info.last_arrival;
			if (prev->state == TASK_RUNNING && !prev->sched_info.last_queued)
				prev->sched_info.last_queued = rq_clock(rq);
		}
		if (next != rq->idle) {
			u64 delta = 0;

			if (next->sched_info.last_queued)
				delta = rq_clock(rq) - next->sched_info.last_queued;
			next->sched_info.last_queued = 0;
			next->sched_info.run_delay += delta;
			rq->rq_sched_info.run_delay += delta;
			next->sched_info.last_arrival = rq_clock(rq);
			next->sched_info.pcount++;
			rq->rq_sched_info.pcount++;
		}
		fire_sched_out_preempt_notifiers(prev, next);

		rq = context_switch(rq, prev, next, &rf);
	} else {
		rq->clock_update_flags &= ~(RQCF_ACT_SKIP | RQCF_REQ_SKIP);
		rq_unlock_irq(rq, &rf);
	}

	balance_callback(rq);
}

extern "C" void __noreturn do_task_dead(void)
{
	set_special_state(TASK_DEAD);
	current->flags |= PF_NOFREEZE;
	__schedule(false);
	BUG();
}

static inline void sched_submit_work(struct task_struct *tsk)
{
	if (!tsk->state)
		return;
	if (tsk->flags & PF_WQ_WORKER) {
		preempt_disable();
		wq_worker_sleeping(tsk);
		preempt_enable_no_resched();
	}
	/* Temporary: flushing the task's plugged block requests comes with
	 * the block layer. */
}

static void sched_update_worker(struct task_struct *tsk)
{
	if (tsk->flags & PF_WQ_WORKER)
		wq_worker_running(tsk);
}

extern "C" void __sched schedule(void)
{
	struct task_struct *tsk = current;

	sched_submit_work(tsk);
	do {
		preempt_disable();
		__schedule(false);
		sched_preempt_enable_no_resched();
	} while (need_resched());
	sched_update_worker(tsk);
}
EXPORT_SYMBOL(schedule);

/* The idle loop's way into the scheduler: preemption is already off. */
extern "C" void __sched schedule_idle(void)
{
	WARN_ON_ONCE(current->state);
	do {
		__schedule(false);
	} while (need_resched());
}

extern "C" void __sched schedule_preempt_disabled(void)
{
	sched_preempt_enable_no_resched();
	schedule();
	preempt_disable();
}

extern "C" int io_schedule_prepare(void)
{
	int old_iowait = current->in_iowait;

	current->in_iowait = 1;
	return old_iowait;
}

extern "C" void io_schedule_finish(int token)
{
	current->in_iowait = token;
}

extern "C" void __sched io_schedule(void)
{
	int token = io_schedule_prepare();

	schedule();
	io_schedule_finish(token);
}

extern "C" long __sched io_schedule_timeout(long timeout)
{
	int token = io_schedule_prepare();
	long ret = schedule_timeout(timeout);

	io_schedule_finish(token);
	return ret;
}

/* Only the lazy flag is set and a section defers lazy preemption. */
static bool lazy_preemption_deferred(void)
{
	return !test_tsk_need_resched(current) && current->thread_info.preempt_lazy_count;
}

static void __sched preempt_schedule_common(void)
{
	do {
		__preempt_count_add(1);
		current->preempt_disable_ip = 0;
		__schedule(true);
		__preempt_count_sub(1);
	} while (need_resched());
}

extern "C" void __sched preempt_schedule(void)
{
	unsigned long ip = (unsigned long)__builtin_return_address(0);

	if (likely(!preemptible()))
		return;
	if (lazy_preemption_deferred())
		return;
	do {
		__preempt_count_add(1);
		current->preempt_disable_ip = in_lock_functions(ip) ? 0 : ip;
		__schedule(true);
		__preempt_count_sub(1);
	} while (need_resched());
}
EXPORT_SYMBOL(preempt_schedule);

extern "C" void __sched preempt_schedule_notrace(void)
{
	if (likely(!preemptible()))
		return;
	if (lazy_preemption_deferred())
		return;
	preempt_schedule_common();
}

/* From the return to kernel code of an interrupt or exception, with
 * interrupts off and a count of 0. */
extern "C" __visible void __sched preempt_schedule_irq(void)
{
	BUG_ON(preempt_count() || !irqs_disabled());
	do {
		__preempt_count_add(1);
		local_irq_enable();
		__schedule(true);
		local_irq_disable();
		__preempt_count_sub(1);
	} while (need_resched());
}

/* Puts the current task behind its peers and reschedules. */
static void do_sched_yield(void)
{
	struct rq_flags rf;
	struct rq *rq;

	local_irq_disable();
	rq = this_rq();
	rq_lock(rq, &rf);
	rq->yld_count++;
	current->sched_class->yield_task(rq);
	preempt_disable();
	rq_unlock(rq, &rf);
	local_irq_enable();
	sched_preempt_enable_no_resched();
	schedule();
}

/* Drops a sleeping spinlock to reschedule when a reschedule is due;
 * 1 if it did.  Contention alone never makes it drop the lock. */
extern "C" int __cond_resched_lock(spinlock_t *lock)
{
	if (!should_resched(0))
		return 0;
	rt_spin_unlock(lock);
	preempt_schedule_common();
	rt_spin_lock(lock);
	return 1;
}

extern "C" void __sched yield(void)
{
	set_current_state(TASK_RUNNING);
	do_sched_yield();
}
EXPORT_SYMBOL(yield);

SYSCALL_DEFINE0(sched_yield)
{
	do_sched_yield();
	return 0;
}

/* Directed yield: lets p, of the caller's class and runnable elsewhere
 * or here, run in the caller's stead.  1 if the caller yielded (it
 * reschedules), 0 if not, -ESRCH when both processors run one task
 * each.  May sleep. */
extern "C" int __sched yield_to(struct task_struct *p, bool preempt)
{
	struct task_struct *curr = current;
	struct rq *rq, *p_rq;
	unsigned long flags;
	int yielded = 0;

	local_irq_save(flags);
	rq = this_rq();
again:
	p_rq = task_rq(p);
	/* Nobody to give way to, nowhere to go. */
	if (rq->nr_running == 1 && p_rq->nr_running == 1) {
		yielded = -ESRCH;
		goto out_irq;
	}
	double_rq_lock(rq, p_rq);
	if (task_rq(p) != p_rq) {
		double_rq_unlock(rq, p_rq);
		goto again;
	}
	if (!curr->sched_class->yield_to_task || curr->sched_class != p->sched_class)
		goto out_unlock;
	if (task_running(p_rq, p) || p->state)
		goto out_unlock;
	yielded = curr->sched_class->yield_to_task(rq, p, preempt);
	if (yielded) {
		rq->yld_count++;
		if (preempt && rq != p_rq)
			resched_curr(p_rq);
	}
out_unlock:
	double_rq_unlock(rq, p_rq);
out_irq:
	local_irq_restore(flags);
	if (yielded > 0)
		schedule();
	return yielded;
}
EXPORT_SYMBOL(yield_to);

/*
 * The tick.
 */

extern "C" void scheduler_tick(void)
{
	int cpu = smp_processor_id();
	struct rq *rq = cpu_rq(cpu);
	struct task_struct *curr = rq->curr;
	struct rq_flags rf;

	sched_clock_tick();
	rq_lock(rq, &rf);
	update_rq_clock(rq);
	curr->sched_class->task_tick(rq, curr, 0);
	cpu_load_update_active(rq);
	calc_global_load_tick(rq);
	rq_unlock(rq, &rf);
	rq->idle_balance = (unsigned char)idle_cpu(cpu);
	trigger_load_balance(rq);
}

/*
 * Migration-disabled sections: the task stays on its processor but
 * remains preemptible.  Lazy preemption is deferred for the whole
 * section, so a fair task holding a sleeping spinlock is not preempted by
 * another fair task.
 */

extern "C" void migrate_disable(void)
{
	struct task_struct *p = current;

	preempt_disable();
	if (++p->migrate_disable == 1) {
		this_rq()->nr_pinned++;
		p->thread_info.preempt_lazy_count++;
		WARN_ON_ONCE(p->pinned_on_cpu >= 0);
		p->pinned_on_cpu = smp_processor_id();
	}
	preempt_enable();
}
EXPORT_SYMBOL(migrate_disable);

/* The asynchronous move of migrate_enable: one per CPU, reused once the
 * stopper has read it. */
static DEFINE_PER_CPU(struct migration_arg, migrate_arg);
static DEFINE_PER_CPU(struct cpu_stop_work, migrate_work);

extern "C" void migrate_enable(void)
{
	struct task_struct *p = current;
	struct rq *rq;

	if (WARN_ON_ONCE(p->migrate_disable <= 0))
		return;
	if (p->migrate_disable > 1) {
		p->migrate_disable--;
		return;
	}

	preempt_disable();
	rq = this_rq();
	WARN_ON_ONCE(p->pinned_on_cpu != smp_processor_id());
	p->pinned_on_cpu = -1;
	WARN_ON_ONCE(rq->nr_pinned < 1);
	p->migrate_disable = 0;
	rq->nr_pinned--;
	/* The processor's take-down waits for the last pinned task. */
	if (!rq->nr_pinned && takedown_cpu_task)
		wake_up_process(takedown_cpu_task);

	if (p->migrate_disable_scheduled) {
		struct rq_flags rf;

		p->migrate_disable_scheduled = false;
		rq = task_rq_lock(p, &rf);
		p->cpus_ptr = &p->cpus_mask;
		p->nr_cpus_allowed = (int)cpumask_weight(&p->cpus_mask);
		if (p->nr_cpus_allowed > 1) {
			if (p->sched_class == &rt_sched_class)
				rq->rt.rt_nr_migratory++;
			else if (p->sched_class == &dl_sched_class)
				rq->dl.dl_nr_migratory++;
		}
		task_rq_unlock(rq, p, &rf);

		WARN_ON_ONCE(task_cpu(p) != (unsigned int)smp_processor_id());
		/* The affinity changed during the section, or the CPU is going
		 * down: the stopper moves the task, without this call waiting. */
		if (!is_cpu_allowed(p, smp_processor_id())) {
			struct migration_arg *arg = this_cpu_ptr(&migrate_arg);
			struct cpu_stop_work *work = this_cpu_ptr(&migrate_work);

			WARN_ON_ONCE(!READ_ONCE(arg->done) && !work->disabled && work->arg);
			arg->task = p;
			arg->done = false;
			rq = task_rq_lock(p, &rf);
			update_rq_clock(rq);
			arg->dest_cpu = select_fallback_rq(smp_processor_id(), p);
			task_rq_unlock(rq, p, &rf);
			stop_one_cpu_nowait(task_cpu(p), migration_cpu_stop, arg, work);
		}
	}

	p->thread_info.preempt_lazy_count--;
	preempt_enable();
}
EXPORT_SYMBOL(migrate_enable);

/*
 * Attributes.
 */

extern "C" void set_user_nice(struct task_struct *p, long nice)
{
	bool queued, running;
	int old_prio, delta;
	struct rq_flags rf;
	struct rq *rq;

	if (task_nice(p) == nice || nice < MIN_NICE || nice > MAX_NICE)
		return;

	rq = task_rq_lock(p, &rf);
	update_rq_clock(rq);

	if (dl_policy((int)p->policy) || rt_policy((int)p->policy)) {
		/* Effective once the task returns to a fair policy. */
		p->static_prio = NICE_TO_PRIO((int)nice);
		goto out_unlock;
	}
	queued = task_on_rq_queued(p);
	running = task_current(rq, p);
	if (queued)
		dequeue_task(rq, p, DEQUEUE_SAVE | DEQUEUE_NOCLOCK);
	if (running)
		put_prev_task(rq, p);

	p->static_prio = NICE_TO_PRIO((int)nice);
	set_load_weight(p, true);
	old_prio = p->prio;
	p->normal_prio = p->static_prio;
	if (!rt_prio(p->prio))
		p->prio = p->normal_prio;
	delta = p->prio - old_prio;

	if (queued) {
		enqueue_task(rq, p, ENQUEUE_RESTORE | ENQUEUE_NOCLOCK);
		if (delta < 0 || (delta > 0 && task_running(rq, p)))
			resched_curr(rq);
	}
	if (running)
		set_curr_task(rq, p);
out_unlock:
	task_rq_unlock(rq, p, &rf);
}
EXPORT_SYMBOL(set_user_nice);

/*
 * Policy changes and priority inheritance.
 */


/* Runs the class hooks after p changed class or priority; lock held. */
extern "C" void check_class_changed(struct rq *rq, struct task_struct *p,
				    const struct sched_class *prev_class, int oldprio)
{
	if (prev_class != p->sched_class) {
		if (prev_class->switched_from)
			prev_class->switched_from(rq, p);
		p->sched_class->switched_to(rq, p);
	} else if (oldprio != p->prio || dl_task(p)) {
		p->sched_class->prio_changed(rq, p, oldprio);
	}
}

/* The priority p's policy alone gives it. */
static int normal_prio(const struct task_struct *p)
{
	if (task_has_dl_policy(p))
		return MAX_DL_PRIO - 1;
	if (task_has_rt_policy(p))
		return MAX_RT_PRIO - 1 - (int)p->rt_priority;
	return p->static_prio;
}

/* prio, raised to that of the most urgent task waiting on a lock p
 * holds. */
static int rt_effective_prio(const struct task_struct *p, int prio)
{
	const struct task_struct *pi_task = p->pi_top_task;

	if (!pi_task)
		return prio;
	return min(prio, pi_task->prio);
}

static const struct sched_class *prio_class(int prio)
{
	if (dl_prio(prio))
		return &dl_sched_class;
	if (rt_prio(prio))
		return &rt_sched_class;
	return &fair_sched_class;
}

/* Stores attr in p; with pi, a lock donor's boost is kept. */
static void __setscheduler(struct task_struct *p, const struct sched_attr *attr, bool pi)
{
	int policy = (int)attr->sched_policy;

	if (policy != -1)
		p->policy = (unsigned int)policy;
	if (dl_policy((int)p->policy))
		__setparam_dl(p, attr);
	else if (fair_policy((int)p->policy))
		p->static_prio = NICE_TO_PRIO(attr->sched_nice);
	p->rt_priority = attr->sched_priority;
	p->normal_prio = normal_prio(p);
	set_load_weight(p, true);

	p->prio = normal_prio(p);
	if (pi)
		p->prio = rt_effective_prio(p, p->prio);
	p->sched_class = prio_class(p->prio);
}

/* The one way to change a task's policy and priority: validates attr,
 * checks the caller's rights when user is set, admits deadline
 * bandwidth, and moves p between classes under its locks.  With pi, a
 * lock donor's boost is kept and p's lock chain walked again.  0 or a
 * negative error; p is unchanged on error.  May sleep with pi. */
static int __sched_setscheduler(struct task_struct *p, const struct sched_attr *attr, bool user,
				bool pi)
{
	int newprio = dl_policy((int)attr->sched_policy) ? MAX_DL_PRIO - 1
							 : MAX_RT_PRIO - 1 - (int)attr->sched_priority;
	int queue_flags = DEQUEUE_SAVE | DEQUEUE_MOVE | DEQUEUE_NOCLOCK;
	int policy = (int)attr->sched_policy, oldpolicy = -1;
	const struct sched_class *prev_class;
	int retval, oldprio, reset_on_fork;
	bool queued, running;
	struct rq_flags rf;
	struct rq *rq;

	/* The lock chain walk sleeps. */
	BUG_ON(pi && in_interrupt());
recheck:
	if (policy < 0) {
		reset_on_fork = p->sched_reset_on_fork;
		policy = oldpolicy = (int)p->policy;
	} else {
		reset_on_fork = !!(attr->sched_flags & SCHED_FLAG_RESET_ON_FORK);
		if (!valid_policy(policy))
			return -EINVAL;
	}
	retval = sched_setattr_check(p, attr, policy, reset_on_fork, user);
	if (retval)
		return retval;

	rq = task_rq_lock(p, &rf);
	update_rq_clock(rq);

	/* The stopper stays what it is. */
	if (p == rq->stop) {
		task_rq_unlock(rq, p, &rf);
		return -EINVAL;
	}

	/* Nothing changes: a policy-5 task's nice is not compared. */
	if (unlikely(policy == (int)p->policy)) {
		if (fair_policy(policy) && attr->sched_nice != task_nice(p))
			goto change;
		if (rt_policy(policy) && attr->sched_priority != p->rt_priority)
			goto change;
		if (dl_policy(policy) && dl_param_changed(p, attr))
			goto change;
		p->sched_reset_on_fork = reset_on_fork;
		task_rq_unlock(rq, p, &rf);
		return 0;
	}
change:
	/* A user's deadline task must be able to run on its whole root
	 * domain, and the domain must give deadline tasks bandwidth. */
	if (user && rt_bandwidth_enabled() && dl_policy(policy) &&
	    !(attr->sched_flags & SCHED_FLAG_SUGOV)) {
		if (!cpumask_subset(&rq->rd->span, p->cpus_ptr) || rq->rd->dl_bw.bw == 0) {
			task_rq_unlock(rq, p, &rf);
			return -EPERM;
		}
	}

	/* The policy changed while the checks ran without the locks. */
	if (unlikely(oldpolicy != -1 && oldpolicy != (int)p->policy)) {
		policy = oldpolicy = -1;
		task_rq_unlock(rq, p, &rf);
		goto recheck;
	}

	if ((dl_policy(policy) || dl_task(p)) && sched_dl_overflow(p, policy, attr)) {
		task_rq_unlock(rq, p, &rf);
		return -EBUSY;
	}

	p->sched_reset_on_fork = reset_on_fork;
	oldprio = p->prio;
	/* A boosted task whose effective priority stays keeps its place. */
	if (pi && rt_effective_prio(p, newprio) == oldprio)
		queue_flags &= ~DEQUEUE_MOVE;

	queued = task_on_rq_queued(p);
	running = task_current(rq, p);
	if (queued)
		dequeue_task(rq, p, queue_flags);
	if (running)
		put_prev_task(rq, p);

	prev_class = p->sched_class;
	__setscheduler(p, attr, pi);

	if (queued) {
		/* A task whose priority drops goes ahead of its new
		 * peers. */
		if (oldprio < p->prio)
			queue_flags |= ENQUEUE_HEAD;
		enqueue_task(rq, p, queue_flags);
	}
	if (running)
		set_curr_task(rq, p);
	check_class_changed(rq, p, prev_class, oldprio);

	/* The run queue cannot go away before the callbacks ran. */
	preempt_disable();
	task_rq_unlock(rq, p, &rf);
	if (pi)
		rt_mutex_adjust_pi(p);
	balance_callback(rq);
	preempt_enable();
	return 0;
}

/* The legacy form: the priority record, the task's nice, and reset on
 * fork in bit 0x40000000 of a policy other than -1 (keep). */
static int _sched_setscheduler(struct task_struct *p, int policy, const struct sched_param *param,
			       bool check)
{
	struct sched_attr attr = {};

	attr.sched_policy = (u32)policy;
	attr.sched_priority = (u32)param->sched_priority;
	attr.sched_nice = PRIO_TO_NICE(p->static_prio);
	if (policy != -1 && (policy & SCHED_RESET_ON_FORK)) {
		attr.sched_flags |= SCHED_FLAG_RESET_ON_FORK;
		attr.sched_policy = (u32)(policy & ~SCHED_RESET_ON_FORK);
	}
	return __sched_setscheduler(p, &attr, check, true);
}

extern "C" int sched_setscheduler(struct task_struct *p, int policy, const struct sched_param *param)
{
	return _sched_setscheduler(p, policy, param, true);
}
EXPORT_SYMBOL(sched_setscheduler);

/* For kernel threads, e.g. a handler thread at FIFO 50. */
extern "C" int sched_setscheduler_nocheck(struct task_struct *p, int policy,
					  const struct sched_param *param)
{
	return _sched_setscheduler(p, policy, param, false);
}
EXPORT_SYMBOL(sched_setscheduler_nocheck);

extern "C" int sched_setattr(struct task_struct *p, const struct sched_attr *attr)
{
	return __sched_setscheduler(p, attr, true, true);
}
EXPORT_SYMBOL(sched_setattr);

extern "C" int sched_setattr_nocheck(struct task_struct *p, const struct sched_attr *attr)
{
	return __sched_setscheduler(p, attr, false, true);
}
EXPORT_SYMBOL(sched_setattr_nocheck);

/* The priority-inheriting locks' boost: p runs at its normal priority,
 * or at pi_task's when that is more urgent (a deadline donor lends its
 * parameters); pi_task none ends the boost.  Called with p's pi_lock
 * held. */
extern "C" void rt_mutex_setprio(struct task_struct *p, struct task_struct *pi_task)
{
	int prio, oldprio, queue_flag = DEQUEUE_SAVE | DEQUEUE_MOVE | DEQUEUE_NOCLOCK;
	const struct sched_class *prev_class;
	bool queued, running;
	struct rq_flags rf;
	struct rq *rq;

	prio = p->normal_prio;
	if (pi_task && pi_task->prio < prio)
		prio = pi_task->prio;

	/* Nothing to do; a deadline donor's parameters may have changed. */
	if (p->pi_top_task == pi_task && prio == p->prio && !dl_prio(prio))
		return;

	rq = __task_rq_lock(p, &rf);
	update_rq_clock(rq);
	/* Readable under either lock. */
	WRITE_ONCE(p->pi_top_task, pi_task);

	if (prio == p->prio && !dl_prio(prio))
		goto out_unlock;

	/* The idle task is never boosted: it may take a lock only briefly
	 * with interrupts off. */
	if (unlikely(p == rq->idle)) {
		WARN_ON(p != rq->curr);
		WARN_ON(p->pi_blocked_on);
		goto out_unlock;
	}

	oldprio = p->prio;
	if (oldprio == prio)
		queue_flag &= ~DEQUEUE_MOVE;

	prev_class = p->sched_class;
	queued = task_on_rq_queued(p);
	running = task_current(rq, p);
	if (queued)
		dequeue_task(rq, p, queue_flag);
	if (running)
		put_prev_task(rq, p);

	if (dl_prio(prio)) {
		if (!dl_prio(p->normal_prio) ||
		    (pi_task && dl_prio(pi_task->prio) && dl_entity_preempt(&pi_task->dl, &p->dl))) {
			p->dl.pi_se = pi_task->dl.pi_se;
			queue_flag |= ENQUEUE_REPLENISH;
		} else {
			p->dl.pi_se = &p->dl;
		}
		p->sched_class = &dl_sched_class;
	} else if (rt_prio(prio)) {
		if (dl_prio(oldprio))
			p->dl.pi_se = &p->dl;
		if (oldprio < prio)
			queue_flag |= ENQUEUE_HEAD;
		p->sched_class = &rt_sched_class;
	} else {
		if (dl_prio(oldprio))
			p->dl.pi_se = &p->dl;
		if (rt_prio(oldprio))
			p->rt.timeout = 0;
		p->sched_class = &fair_sched_class;
	}

	p->prio = prio;
	if (queued)
		enqueue_task(rq, p, queue_flag);
	if (running)
		set_curr_task(rq, p);
	check_class_changed(rq, p, prev_class, oldprio);
out_unlock:
	preempt_disable();
	rq_unpin_lock(rq, &rf);
	raw_spin_unlock(&rq->lock);
	balance_callback(rq);
	preempt_enable();
}

/* Back to a fair policy for every user task that is real-time or
 * deadline, nice 0 for fair ones with a negative nice (the emergency
 * key). */
extern "C" void normalize_rt_tasks(void)
{
	struct sched_attr attr = {};
	struct task_struct *p;

	attr.sched_policy = SCHED_NORMAL;
	/* Temporary: the task list's read lock comes with the process
	 * code; the list is walked under RCU meanwhile. */
	rcu_read_lock();
	list_for_each_entry_rcu(p, &init_task.tasks, tasks) {
		if (p->flags & PF_KTHREAD)
			continue;
		p->se.exec_start = 0;
		p->se.statistics.wait_start = 0;
		p->se.statistics.sleep_start = 0;
		p->se.statistics.block_start = 0;
		if (!dl_task(p) && !rt_task(p)) {
			if (task_nice(p) < 0)
				set_user_nice(p, 0);
			continue;
		}
		(void)__sched_setscheduler(p, &attr, false, false);
	}
	rcu_read_unlock();
}

/* Installs cpu's stopper task (or none); a replaced stopper becomes a
 * FIFO 99 task again. */
extern "C" void sched_set_stop_task(int cpu, struct task_struct *stop)
{
	struct sched_param param = { .sched_priority = MAX_RT_PRIO - 1 };
	struct task_struct *old_stop = cpu_rq(cpu)->stop;

	if (stop) {
		/* Its policy says FIFO 99; only its class is the stop
		 * class. */
		(void)sched_setscheduler_nocheck(stop, SCHED_FIFO, &param);
		stop->sched_class = &stop_sched_class;
	}
	cpu_rq(cpu)->stop = stop;
	if (old_stop)
		old_stop->sched_class = &rt_sched_class;
}

/*
 * Queries.
 */

extern "C" int idle_cpu(int cpu)
{
	struct rq *rq = cpu_rq(cpu);

	if (rq->curr != rq->idle)
		return 0;
	if (rq->nr_running)
		return 0;
	if (!llist_empty(&rq->wake_list))
		return 0;
	return 1;
}

/* Idle, and not a virtual processor its hypervisor has preempted. */
extern "C" int available_idle_cpu(int cpu)
{
	bool (*preempted)(long cpu) = (bool (*)(long))pv_lock_ops.vcpu_is_preempted.func;

	if (!idle_cpu(cpu))
		return 0;
	return !preempted(cpu);
}

extern "C" bool cpus_share_cache(int this_cpu, int that_cpu)
{
	return this_cpu == that_cpu || per_cpu(sd_llc_id, this_cpu) == per_cpu(sd_llc_id, that_cpu);
}

extern "C" int __migrate_disabled(struct task_struct *p)
{
	return p->migrate_disable;
}

extern "C" int cpu_nr_pinned(int cpu)
{
	return cpu_rq(cpu)->nr_pinned;
}

/* The processor a new migratable timer should go to: this one while it is
 * busy and does timer work; else the nearest busy one that does, searched
 * through this one's scheduling domains from the smallest; else this one,
 * or any that does timer work. */
extern "C" int get_nohz_timer_target(void)
{
	int cpu = (int)smp_processor_id(), fallback = -1;
	struct sched_domain *sd;
	int i;

	if (housekeeping_cpu(cpu, HK_FLAG_TIMER)) {
		if (!idle_cpu(cpu))
			return cpu;
		fallback = cpu;
	}

	rcu_read_lock();
	for_each_domain(cpu, sd) {
		for_each_cpu_and(i, sched_domain_span(sd), housekeeping_cpumask(HK_FLAG_TIMER)) {
			if (i != cpu && !idle_cpu(i)) {
				rcu_read_unlock();
				return i;
			}
		}
	}
	rcu_read_unlock();

	return fallback >= 0 ? fallback : housekeeping_any_cpu(HK_FLAG_TIMER);
}

extern "C" struct task_struct *idle_task(int cpu)
{
	return cpu_rq(cpu)->idle;
}

extern "C" bool task_curr(const struct task_struct *p)
{
	return cpu_curr(task_cpu(p)) == p;
}

extern "C" bool single_task_running(void)
{
	return this_rq()->nr_running == 1;
}

extern "C" unsigned long nr_running(void)
{
	unsigned long sum = 0;
	int i;

	for_each_online_cpu(i)
		sum += cpu_rq(i)->nr_running;
	return sum;
}

extern "C" unsigned long long nr_context_switches(void)
{
	unsigned long long sum = 0;
	int i;

	for_each_possible_cpu(i)
		sum += cpu_rq(i)->nr_switches;
	return sum;
}

extern "C" unsigned long nr_iowait(void)
{
	unsigned long sum = 0;
	int i;

	for_each_possible_cpu(i)
		sum += (unsigned long)atomic_read(&cpu_rq(i)->nr_iowait);
	return sum;
}

extern "C" unsigned long nr_iowait_cpu(int cpu)
{
	return (unsigned long)atomic_read(&cpu_rq(cpu)->nr_iowait);
}

/* For the idle governor: this processor's I/O waiters and its load. */
extern "C" void get_iowait_load(unsigned long *nr_waiters, unsigned long *load)
{
	struct rq *rq = this_rq();

	*nr_waiters = (unsigned long)atomic_read(&rq->nr_iowait);
	*load = rq->load.weight;
}

/* The task's exact run time, including the slice it is running now. */
extern "C" u64 task_sched_runtime(struct task_struct *p)
{
	struct rq_flags rf;
	struct rq *rq;
	u64 ns;

	if (!p->on_cpu || !task_on_rq_queued(p))
		return READ_ONCE(p->se.sum_exec_runtime);

	rq = task_rq_lock(p, &rf);
	if (task_current(rq, p) && task_on_rq_queued(p)) {
		update_rq_clock(rq);
		p->sched_class->update_curr(rq);
	}
	ns = p->se.sum_exec_runtime;
	task_rq_unlock(rq, p, &rf);
	return ns;
}

/*
 * Idle tasks and start-up.
 */

/* Makes idle the idle task of cpu. */
extern "C" void init_idle(struct task_struct *idle, int cpu)
{
	struct rq *rq = cpu_rq(cpu);
	unsigned long flags;

	__sched_fork(0, idle);

	raw_spin_lock_irqsave(&idle->pi_lock, flags);
	raw_spin_lock(&rq->lock);

	idle->state = TASK_RUNNING;
	idle->se.exec_start = sched_clock();
	idle->flags |= PF_IDLE;
	set_cpus_allowed_common(idle, cpu_only_mask(cpu));
	rcu_read_lock();
	__set_task_cpu(idle, (unsigned int)cpu);
	rcu_read_unlock();

	rq->curr = rq->idle = idle;
	idle->on_rq = TASK_ON_RQ_QUEUED;
	idle->on_cpu = 1;
	raw_spin_unlock(&rq->lock);
	raw_spin_unlock_irqrestore(&idle->pi_lock, flags);

	/* Outside the locks: this processor's count restarts at enabled,
	 * no reschedule pending. */
	per_cpu(__preempt_count, cpu) = PREEMPT_ENABLED;
	task_thread_info(idle)->preempt_lazy_count = 0;

	idle->sched_class = &idle_sched_class;
	snprintf(idle->comm, sizeof(idle->comm), "%s/%d", "swapper", cpu);
}

extern "C" char __sched_text_start[], __sched_text_end[];

extern "C" int in_sched_functions(unsigned long addr)
{
	return in_lock_functions(addr) ||
	       (addr >= (unsigned long)__sched_text_start && addr < (unsigned long)__sched_text_end);
}

/* Brings the run queue into its root domain's online mask and tells the
 * classes; lock held. */
extern "C" void set_rq_online(struct rq *rq)
{
	const struct sched_class *sclass;

	if (rq->online)
		return;
	cpumask_set_cpu(rq->cpu, &rq->rd->online);
	rq->online = 1;
	for_each_class(sclass) {
		if (sclass->rq_online)
			sclass->rq_online(rq);
	}
}

extern "C" void set_rq_offline(struct rq *rq)
{
	const struct sched_class *sclass;

	if (!rq->online)
		return;
	for_each_class(sclass) {
		if (sclass->rq_offline)
			sclass->rq_offline(rq);
	}
	cpumask_clear_cpu(rq->cpu, &rq->rd->online);
	rq->online = 0;
}

/* The root of the task-group tree, and the list of every group. */
struct task_group root_task_group;
LIST_HEAD(task_groups);

/* ---- The run queue's high-resolution tick ----
 *
 * With the HRTICK feature a class asks for a tick at the end of the
 * current task's slice rather than at the next periodic one. */

/* The timer's handler, in hard-interrupt context on the run queue's
 * processor: a tick to the current task's class, marked as queued. */
extern "C" enum hrtimer_restart hrtick(struct hrtimer *timer)
{
	struct rq *rq = container_of(timer, struct rq, hrtick_timer);
	struct rq_flags rf;

	WARN_ON_ONCE(cpu_of(rq) != (int)smp_processor_id());
	rq_lock(rq, &rf);
	update_rq_clock(rq);
	rq->curr->sched_class->task_tick(rq, rq->curr, 1);
	rq_unlock(rq, &rf);
	return HRTIMER_NORESTART;
}

/* The cross-processor half of hrtick_start: arm the stored expiry. */
extern "C" void __hrtick_start(void *arg)
{
	struct rq *rq = (struct rq *)arg;
	struct hrtimer *timer = &rq->hrtick_timer;
	struct rq_flags rf;

	rq_lock(rq, &rf);
	hrtimer_start_range_ns(timer, hrtimer_get_softexpires(timer),
			       (u64)(hrtimer_get_expires(timer) - hrtimer_get_softexpires(timer)),
			       HRTIMER_MODE_ABS_PINNED_HARD);
	rq->hrtick_csd_pending = 0;
	rq_unlock(rq, &rf);
}

/* Arms rq's tick delay ns from now (10 us at the least); called with
 * rq's lock held. */
extern "C" void hrtick_start(struct rq *rq, u64 delay)
{
	struct hrtimer *timer = &rq->hrtick_timer;
	ktime_t time = hrtimer_cb_get_time(timer) + (ktime_t)max_t(u64, delay, 10000);

	hrtimer_set_expires(timer, time);
	if (rq == this_rq()) {
		hrtimer_start(timer, time, HRTIMER_MODE_ABS_PINNED_HARD);
	} else if (!rq->hrtick_csd_pending) {
		smp_call_function_single_async(cpu_of(rq), &rq->hrtick_csd);
		rq->hrtick_csd_pending = 1;
	}
}

extern "C" void __init sched_init(void)
{
	int i;

	wait_bit_init();

	/* The root group's entity and queue pointers, one of each per CPU. */
	struct sched_entity **group_arrays =
		(struct sched_entity **)kzalloc(2 * nr_cpu_ids * sizeof(void *), GFP_NOWAIT);

	if (!group_arrays)
		panic("sched_init: no memory for the root task group\n");
	root_task_group.se = group_arrays;
	root_task_group.cfs_rq = (struct cfs_rq **)(group_arrays + nr_cpu_ids);

	init_rt_bandwidth(&def_rt_bandwidth, global_rt_period(), global_rt_runtime());
	init_dl_bandwidth(&def_dl_bandwidth, global_rt_period(), global_rt_runtime());
	init_defrootdomain();

	/* Temporary: the task-group cache and autogroups come with task
	 * groups. */

	list_add(&root_task_group.list, &task_groups);
	INIT_LIST_HEAD(&root_task_group.children);
	INIT_LIST_HEAD(&root_task_group.siblings);

	for_each_possible_cpu(i) {
		struct rq *rq = cpu_rq(i);

		cpumask_clear(&per_cpu(sched_cpu_only_mask, i));
		cpumask_set_cpu((unsigned int)i, &per_cpu(sched_cpu_only_mask, i));

		raw_spin_lock_init(&rq->lock);
		rq->nr_running = 0;
		rq->calc_load_active = 0;
		rq->calc_load_update = jiffies + 1251;
		init_cfs_rq(&rq->cfs);
		init_rt_rq(&rq->rt);
		init_dl_rq(&rq->dl);
		root_task_group.shares = NICE_0_LOAD;
		INIT_LIST_HEAD(&rq->leaf_cfs_rq_list);
		rq->tmp_alone_branch = &rq->leaf_cfs_rq_list;
		init_cfs_bandwidth(&root_task_group.cfs_bandwidth);
		init_tg_cfs_entry(&root_task_group, &rq->cfs, nullptr, i, nullptr);
		rq->rt.rt_runtime = def_rt_bandwidth.rt_runtime;
		for (unsigned long &load : rq->cpu_load)
			load = 0;
		rq->sd = nullptr;
		rq->rd = nullptr;
		rq->cpu_capacity = rq->cpu_capacity_orig = 1024;
		rq->next_balance = jiffies;
		rq->balance_callback = nullptr;
		rq->active_balance = 0;
		rq->push_cpu = 0;
		rq->cpu = i;
		rq->online = 0;
		rq->idle_stamp = 0;
		rq->avg_idle = 2 * sysctl_sched_migration_cost;
		rq->max_idle_balance_cost = sysctl_sched_migration_cost;
		INIT_LIST_HEAD(&rq->cfs_tasks);
		rq_attach_root(rq, &def_root_domain);
		rq->hrtick_csd_pending = 0;
		rq->hrtick_csd.flags = 0;
		rq->hrtick_csd.func = __hrtick_start;
		rq->hrtick_csd.info = rq;
		hrtimer_init(&rq->hrtick_timer, CLOCK_MONOTONIC, HRTIMER_MODE_REL_HARD);
		rq->hrtick_timer.function = hrtick;
		rq->last_load_update_tick = jiffies;
		rq->last_blocked_load_update_tick = jiffies;
		atomic_set(&rq->nohz_flags, 0);
		atomic_set(&rq->nr_iowait, 0);
		init_llist_head(&rq->wake_list);
	}

	set_load_weight(&init_task, false);

	/* The first load-average sample, 5 s from now. */
	calc_load_update = jiffies + LOAD_FREQ;

	/* The boot task borrows the kernel's address space. */
	mmgrab(&init_mm);
	enter_lazy_tlb(&init_mm, current);

	init_idle(current, smp_processor_id());
	idle_thread_set_boot_cpu();
	init_sched_fair_class();
	scheduler_running = 1;
}

/* Once every boot CPU is up: the classes' per-CPU masks, the NUMA
 * levels, the domains of the active CPUs, and process 1 on the
 * housekeeping CPUs.  The hot-plug read lock keeps the active set still
 * while the domains are built over it. */
extern "C" void __init sched_init_smp(void)
{
	sched_init_granularity();
	init_sched_rt_class();
	init_sched_dl_class();

	sched_init_numa();
	cpus_read_lock();
	mutex_lock(&sched_domains_mutex);
	/* Without memory the CPUs stay on the default root domain. */
	(void)sched_init_domains(cpu_active_mask);
	mutex_unlock(&sched_domains_mutex);
	cpus_read_unlock();

	/* Move init over to a non-isolated CPU. */
	if (set_cpus_allowed_ptr(current, housekeeping_cpumask(HK_FLAG_DOMAIN)) < 0)
		BUG();
	sched_smp_initialized = true;
}

