/* Expedited grace periods: instead of waiting for CPUs to pass quiescent
 * states on their own, interrupt every CPU that may be inside a read
 * section and have it report at once.
 *
 * Requests funnel up the tree through each node's exp_seq_rq under its
 * exp_lock (a sleeping lock): the first requester of a sequence number
 * goes on to take exp_mutex and run the grace period, the others sleep on
 * the node's exp_wq entry of that number.  The grace period itself sets
 * every node's expmask from expmaskinit, interrupts the CPUs that are
 * neither idle, offline nor the running one, and waits on expedited_wq
 * until the root's expmask is empty and no preempted reader is left on
 * exp_tasks.  Reports clear expmask bits under the node locks, child
 * before parent, so a CPU reported twice is a no-op the second time. */
#define pr_fmt(fmt) "rcu: " fmt

#include <tarel/bug.h>
#include <tarel/cpumask.h>
#include <tarel/export.h>
#include <tarel/jiffies.h>
#include <tarel/kernel.h>
#include <tarel/panic.h>
#include <tarel/preempt.h>
#include <tarel/printk.h>
#include <tarel/rcupdate.h>
#include <tarel/rcupdate_wait.h>
#include <tarel/sched.h>
#include <tarel/smp.h>
#include <tarel/workqueue.h>

#include "tree.h"

extern "C" {

static struct rcu_node *rcu_get_root(struct rcu_state *rsp)
{
	return &rsp->node[0];
}

static void rcu_exp_gp_seq_start(struct rcu_state *rsp)
{
	rcu_seq_start(&rsp->expedited_sequence);
}

static void rcu_exp_gp_seq_end(struct rcu_state *rsp)
{
	rcu_seq_end(&rsp->expedited_sequence);
	smp_mb();
}

static unsigned long rcu_exp_gp_seq_snap(struct rcu_state *rsp)
{
	smp_mb();
	return rcu_seq_snap(&rsp->expedited_sequence);
}

static bool rcu_exp_gp_seq_done(struct rcu_state *rsp, unsigned long s)
{
	return rcu_seq_done(&rsp->expedited_sequence, s);
}

/* Brings expmaskinit up to date, but only when a CPU came online for the
 * first time since the last expedited grace period: a leaf that gets its
 * first CPU joins its ancestors' masks. */
static void sync_exp_reset_tree_hotplug(struct rcu_state *rsp)
{
	int ncpus = smp_load_acquire(&rsp->ncpus);
	struct rcu_node *rnp, *rnp_up;
	unsigned long flags, mask, oldmask;
	bool done;

	if (likely(ncpus == rsp->ncpus_snap))
		return;
	rsp->ncpus_snap = ncpus;

	rcu_for_each_leaf_node(rsp, rnp) {
		raw_spin_lock_irqsave_rcu_node(rnp, flags);
		if (rnp->expmaskinit == rnp->expmaskinitnext) {
			raw_spin_unlock_irqrestore_rcu_node(rnp, flags);
			continue;
		}
		oldmask = rnp->expmaskinit;
		rnp->expmaskinit = rnp->expmaskinitnext;
		raw_spin_unlock_irqrestore_rcu_node(rnp, flags);
		if (oldmask)
			continue;

		mask = rnp->grpmask;
		rnp_up = rnp->parent;
		done = false;
		while (rnp_up) {
			raw_spin_lock_irqsave_rcu_node(rnp_up, flags);
			if (rnp_up->expmaskinit)
				done = true;
			rnp_up->expmaskinit |= mask;
			raw_spin_unlock_irqrestore_rcu_node(rnp_up, flags);
			if (done)
				break;
			mask = rnp_up->grpmask;
			rnp_up = rnp_up->parent;
		}
	}
}

static void sync_exp_reset_tree(struct rcu_state *rsp)
{
	unsigned long flags;
	struct rcu_node *rnp;

	sync_exp_reset_tree_hotplug(rsp);
	rcu_for_each_node_breadth_first(rsp, rnp) {
		raw_spin_lock_irqsave_rcu_node(rnp, flags);
		WARN_ON_ONCE(rnp->expmask);
		rnp->expmask = rnp->expmaskinit;
		raw_spin_unlock_irqrestore_rcu_node(rnp, flags);
	}
}

/* Node locked: nothing below it holds the expedited grace period. */
static bool sync_rcu_preempt_exp_done(struct rcu_node *rnp)
{
	return rnp->exp_tasks == NULL && READ_ONCE(rnp->expmask) == 0;
}

bool sync_rcu_preempt_exp_done_unlocked(struct rcu_node *rnp)
{
	unsigned long flags;
	bool ret;

	raw_spin_lock_irqsave_rcu_node(rnp, flags);
	ret = sync_rcu_preempt_exp_done(rnp);
	raw_spin_unlock_irqrestore_rcu_node(rnp, flags);
	return ret;
}

/* rnp locked, interrupts saved in flags: carries a finished node's report
 * up the tree; the root wakes the grace period's driver.  Only preempted
 * readers left on a leaf get boosted.  Releases the lock. */
void __rcu_report_exp_rnp(struct rcu_state *rsp, struct rcu_node *rnp, bool wake,
			  unsigned long flags)
{
	unsigned long mask;

	for (;;) {
		if (!sync_rcu_preempt_exp_done(rnp)) {
			if (!rnp->expmask)
				rcu_initiate_boost(rnp, flags);
			else
				raw_spin_unlock_irqrestore_rcu_node(rnp, flags);
			return;
		}
		if (!rnp->parent) {
			raw_spin_unlock_irqrestore_rcu_node(rnp, flags);
			if (wake) {
				smp_mb();
				swake_up_one(&rsp->expedited_wq);
			}
			return;
		}
		mask = rnp->grpmask;
		raw_spin_unlock_rcu_node(rnp);
		rnp = rnp->parent;
		raw_spin_lock_rcu_node(rnp);
		WARN_ON_ONCE(!(rnp->expmask & mask));
		rnp->expmask &= ~mask;
	}
}

/* The CPUs of mask (on leaf rnp) passed their expedited quiescent
 * state. */
void rcu_report_exp_cpu_mult(struct rcu_state *rsp, struct rcu_node *rnp, unsigned long mask,
			     bool wake)
{
	unsigned long flags;

	raw_spin_lock_irqsave_rcu_node(rnp, flags);
	if (!(rnp->expmask & mask)) {
		raw_spin_unlock_irqrestore_rcu_node(rnp, flags);
		return;
	}
	rnp->expmask &= ~mask;
	__rcu_report_exp_rnp(rsp, rnp, wake, flags);
}

void rcu_report_exp_rdp(struct rcu_state *rsp, struct rcu_data *rdp, bool wake)
{
	rcu_report_exp_cpu_mult(rsp, rdp->mynode, rdp->grpmask, wake);
}

static bool sync_exp_work_done(struct rcu_state *rsp, unsigned long s)
{
	if (rcu_exp_gp_seq_done(rsp, s)) {
		/* The grace period's work before the caller's next access. */
		smp_mb();
		return true;
	}
	return false;
}

/* Funnels the request s from this CPU's leaf to the root.  True when
 * another task's grace period covered it (the caller is done); false with
 * exp_mutex held and the expedited sequence started. */
static bool exp_funnel_lock(struct rcu_state *rsp, unsigned long s)
{
	struct rcu_node *rnp = raw_cpu_ptr(rsp->rda)->mynode;
	struct rcu_node *rnp_root = rcu_get_root(rsp);

	if (rcu_seq_lt(READ_ONCE(rnp->exp_seq_rq), s) &&
	    rcu_seq_lt(READ_ONCE(rnp_root->exp_seq_rq), s) && mutex_trylock(&rsp->exp_mutex))
		goto fastpath;

	for (; rnp; rnp = rnp->parent) {
		if (sync_exp_work_done(rsp, s))
			return true;
		spin_lock(&rnp->exp_lock);
		if (rcu_seq_ge(rnp->exp_seq_rq, s)) {
			/* Someone else asked for this one: wait for it. */
			spin_unlock(&rnp->exp_lock);
			wait_event(rnp->exp_wq[rcu_seq_ctr(s) & 0x3], sync_exp_work_done(rsp, s));
			return true;
		}
		rnp->exp_seq_rq = s;
		spin_unlock(&rnp->exp_lock);
	}
	mutex_lock(&rsp->exp_mutex);
fastpath:
	if (sync_exp_work_done(rsp, s)) {
		mutex_unlock(&rsp->exp_mutex);
		return true;
	}
	rcu_exp_gp_seq_start(rsp);
	return false;
}

/* One leaf: reports the CPUs that need no interrupt (idle, offline or
 * the running one) and interrupts the others.  A work item on the leaf's
 * CPU, or called directly. */
static void sync_rcu_exp_select_node_cpus(struct work_struct *wp)
{
	struct rcu_exp_work *rewp = container_of(wp, struct rcu_exp_work, rew_work);
	struct rcu_node *rnp = container_of(rewp, struct rcu_node, rew);
	struct rcu_state *rsp = rewp->rew_rsp;
	smp_call_func_t func = rewp->rew_func;
	unsigned long mask_ofl_test = 0, mask_ofl_ipi;
	unsigned long flags;
	int cpu;

	raw_spin_lock_irqsave_rcu_node(rnp, flags);
	for_each_leaf_node_possible_cpu(rnp, cpu) {
		unsigned long mask = leaf_node_cpu_bit(rnp, cpu);
		struct rcu_data *rdp = per_cpu_ptr(rsp->rda, cpu);
		int snap;

		if (!(rnp->expmask & mask))
			continue;
		if (raw_smp_processor_id() == cpu || !(rnp->qsmaskinitnext & mask)) {
			mask_ofl_test |= mask;
			continue;
		}
		snap = rcu_dynticks_snap(rdp->dynticks);
		if (rcu_dynticks_in_eqs(snap))
			mask_ofl_test |= mask;
		else
			rdp->exp_dynticks_snap = snap;
	}
	mask_ofl_ipi = rnp->expmask & ~mask_ofl_test;

	/* Every reader already preempted in its section holds this
	 * expedited grace period. */
	if (rcu_preempt_has_tasks(rnp))
		rnp->exp_tasks = rnp->blkd_tasks.next;
	raw_spin_unlock_irqrestore_rcu_node(rnp, flags);

	for_each_leaf_node_possible_cpu(rnp, cpu) {
		unsigned long mask = leaf_node_cpu_bit(rnp, cpu);
		struct rcu_data *rdp = per_cpu_ptr(rsp->rda, cpu);

		if (!(mask_ofl_ipi & mask))
			continue;
	retry_ipi:
		if (rcu_dynticks_in_eqs_since(rdp->dynticks, rdp->exp_dynticks_snap)) {
			/* It went idle meanwhile. */
			mask_ofl_test |= mask;
			mask_ofl_ipi &= ~mask;
			continue;
		}
		if (!smp_call_function_single(cpu, func, rsp, 0)) {
			mask_ofl_ipi &= ~mask;
			continue;
		}
		/* Going offline: retry while it is still marked online. */
		raw_spin_lock_irqsave_rcu_node(rnp, flags);
		if ((rnp->qsmaskinitnext & mask) && (rnp->expmask & mask)) {
			raw_spin_unlock_irqrestore_rcu_node(rnp, flags);
			schedule_timeout_uninterruptible(1);
			goto retry_ipi;
		}
		if (!(rnp->expmask & mask))
			mask_ofl_ipi &= ~mask;
		raw_spin_unlock_irqrestore_rcu_node(rnp, flags);
	}
	/* What is left in mask_ofl_ipi went offline. */
	mask_ofl_ipi |= mask_ofl_test;
	if (mask_ofl_ipi)
		rcu_report_exp_cpu_mult(rsp, rnp, mask_ofl_ipi, false);
}

/* Sets the tree up and interrupts the CPUs that may be reading; once
 * the scheduler runs, leaves but the last are done in parallel on their
 * own CPUs. */
static void sync_rcu_exp_select_cpus(struct rcu_state *rsp, smp_call_func_t func)
{
	struct rcu_node *rnp;

	sync_exp_reset_tree(rsp);
	rcu_for_each_leaf_node(rsp, rnp) {
		int cpu;

		rnp->exp_need_flush = false;
		if (!READ_ONCE(rnp->expmask))
			continue;
		rnp->rew.rew_func = func;
		rnp->rew.rew_rsp = rsp;
		INIT_WORK(&rnp->rew.rew_work, sync_rcu_exp_select_node_cpus);
		if (!READ_ONCE(rcu_par_gp_wq) || rcu_scheduler_active != 2 ||
		    rcu_is_last_leaf_node(rsp, rnp)) {
			sync_rcu_exp_select_node_cpus(&rnp->rew.rew_work);
			continue;
		}
		preempt_disable();
		cpu = rnp->grplo;
		if (!cpu_online(cpu))
			cpu = WORK_CPU_UNBOUND;
		(void)queue_work_on(cpu, rcu_par_gp_wq, &rnp->rew.rew_work);
		preempt_enable();
		rnp->exp_need_flush = true;
	}
	rcu_for_each_leaf_node(rsp, rnp)
		if (rnp->exp_need_flush)
			(void)flush_work(&rnp->rew.rew_work);
}

/* The preempted readers holding the expedited grace period, from
 * exp_tasks on; how many. */
static int rcu_print_task_exp_stall(struct rcu_node *rnp)
{
	struct list_head *lhp;
	unsigned long flags;
	int ndetected = 0;

	raw_spin_lock_irqsave_rcu_node(rnp, flags);
	if (rnp->exp_tasks) {
		for (lhp = rnp->exp_tasks; lhp != &rnp->blkd_tasks; lhp = lhp->next) {
			pr_cont(" P%d", container_of(lhp, struct task_struct, rcu_node_entry)->pid);
			ndetected++;
		}
	}
	raw_spin_unlock_irqrestore_rcu_node(rnp, flags);
	return ndetected;
}

/* The report of an expedited grace period that lasts too long. */
static void rcu_exp_print_stall(struct rcu_state *rsp, unsigned long jiffies_start)
{
	struct rcu_node *rnp, *rnp_root = rcu_get_root(rsp);
	int ndetected = 0, cpu;

	if (sysctl_panic_on_rcu_stall)
		panic("RCU Stall\n");
	pr_err("INFO: %s detected expedited stalls on CPUs/tasks: {", rsp->name);
	rcu_for_each_leaf_node(rsp, rnp) {
		ndetected += rcu_print_task_exp_stall(rnp);
		for_each_leaf_node_possible_cpu(rnp, cpu) {
			unsigned long mask = leaf_node_cpu_bit(rnp, cpu);

			if (!(READ_ONCE(rnp->expmask) & mask))
				continue;
			ndetected++;
			pr_cont(" %d-%c%c%c", cpu, "O."[!!cpu_online(cpu)],
				"o."[!!(rnp->expmaskinit & mask)],
				"N."[!!(rnp->expmaskinitnext & mask)]);
		}
	}
	pr_cont(" } %lu jiffies s: %lu root: %#lx/%c\n", jiffies - jiffies_start,
		rsp->expedited_sequence, READ_ONCE(rnp_root->expmask),
		"T."[!READ_ONCE(rnp_root->exp_tasks)]);
	if (ndetected) {
		pr_err("blocking rcu_node structures:");
		rcu_for_each_node_breadth_first(rsp, rnp) {
			if (rnp == rnp_root)
				continue;
			if (sync_rcu_preempt_exp_done_unlocked(rnp))
				continue;
			pr_cont(" l=%u:%d-%d:%#lx/%c", rnp->level, rnp->grplo, rnp->grphi,
				READ_ONCE(rnp->expmask), "T."[!READ_ONCE(rnp->exp_tasks)]);
		}
		pr_cont("\n");
	}
	rcu_for_each_leaf_node(rsp, rnp) {
		for_each_leaf_node_possible_cpu(rnp, cpu) {
			if (!(READ_ONCE(rnp->expmask) & leaf_node_cpu_bit(rnp, cpu)))
				continue;
			dump_cpu_task(cpu);
		}
	}
}

/* Waits for the root to be done, reporting a stall at each time-out. */
static void synchronize_sched_expedited_wait(struct rcu_state *rsp)
{
	struct rcu_node *rnp_root = rcu_get_root(rsp);
	unsigned long jiffies_stall = rcu_jiffies_till_stall_check();
	unsigned long jiffies_start = jiffies;
	long ret;

	for (;;) {
		ret = swait_event_timeout_exclusive(
			rsp->expedited_wq, sync_rcu_preempt_exp_done_unlocked(rnp_root),
			(long)jiffies_stall);
		if (ret > 0 || sync_rcu_preempt_exp_done_unlocked(rnp_root))
			return;
		WARN_ON(ret < 0);
		if (rcu_cpu_stall_suppress)
			continue;
		rcu_exp_print_stall(rsp, jiffies_start);
		jiffies_stall = 3 * rcu_jiffies_till_stall_check() + 3;
	}
}

/* Waits for the end, ends the sequence and wakes everyone waiting for
 * s. */
static void rcu_exp_wait_wake(struct rcu_state *rsp, unsigned long s)
{
	struct rcu_node *rnp;

	synchronize_sched_expedited_wait(rsp);
	rcu_exp_gp_seq_end(rsp);

	mutex_lock(&rsp->exp_wake_mutex);
	rcu_for_each_node_breadth_first(rsp, rnp) {
		if (rcu_seq_lt(READ_ONCE(rnp->exp_seq_rq), s)) {
			spin_lock(&rnp->exp_lock);
			if (rcu_seq_lt(rnp->exp_seq_rq, s))
				rnp->exp_seq_rq = s;
			spin_unlock(&rnp->exp_lock);
		}
		smp_mb();
		wake_up_all(&rnp->exp_wq[rcu_seq_ctr(s) & 0x3]);
	}
	mutex_unlock(&rsp->exp_wake_mutex);
}

static void wait_rcu_exp_gp(struct work_struct *wp)
{
	struct rcu_exp_work *rewp = container_of(wp, struct rcu_exp_work, rew_work);
	struct rcu_state *rsp = rewp->rew_rsp;
	unsigned long s = rewp->rew_s;

	sync_rcu_exp_select_cpus(rsp, rewp->rew_func);
	rcu_exp_wait_wake(rsp, s);
}

void _synchronize_rcu_expedited(struct rcu_state *rsp, smp_call_func_t func)
{
	struct rcu_exp_work rew;
	struct rcu_node *rnp;
	unsigned long s;

	/* After boot, expedited requests are served by normal grace
	 * periods. */
	if (rcu_gp_is_normal()) {
		wait_rcu_gp(rsp->call);
		return;
	}

	s = rcu_exp_gp_seq_snap(rsp);
	if (exp_funnel_lock(rsp, s))
		return;

	if (rcu_scheduler_active == 1) {
		/* One task, one CPU and no workers yet: do it here. */
		sync_rcu_exp_select_cpus(rsp, func);
		rcu_exp_wait_wake(rsp, s);
	} else {
		rew.rew_func = func;
		rew.rew_rsp = rsp;
		rew.rew_s = s;
		INIT_WORK_ONSTACK(&rew.rew_work, wait_rcu_exp_gp);
		(void)queue_work(rcu_gp_wq ? rcu_gp_wq : system_wq, &rew.rew_work);
	}

	rnp = rcu_get_root(rsp);
	wait_event(rnp->exp_wq[rcu_seq_ctr(s) & 0x3], sync_exp_work_done(rsp, s));
	smp_mb();
	mutex_unlock(&rsp->exp_mutex);
	if (rcu_scheduler_active != 1) {
		/* The work item lives on this stack until it has returned. */
		(void)flush_work(&rew.rew_work);
		destroy_work_on_stack(&rew.rew_work);
	}
}

/* ---- Handlers on the interrupted CPUs ---- */

/* A reader running (not blocked) in its section reports at its unlock or
 * when preempted; anything else reports now. */
static void sync_rcu_exp_handler(void *info)
{
	struct rcu_state *rsp = (struct rcu_state *)info;
	struct task_struct *t = current;

	if (t->rcu_read_lock_nesting > 0 && !t->rcu_read_unlock_special.b.blocked) {
		t->rcu_read_unlock_special.b.exp_need_qs = true;
		return;
	}
	rcu_report_exp_rdp(rsp, this_cpu_ptr(rsp->rda), true);
}

/* Interrupted idle is quiescent; otherwise the next context switch
 * reports. */
static void sync_sched_exp_handler(void *info)
{
	struct rcu_state *rsp = (struct rcu_state *)info;
	struct rcu_data *rdp = this_cpu_ptr(rsp->rda);
	struct rcu_node *rnp = rdp->mynode;

	if (!(READ_ONCE(rnp->expmask) & rdp->grpmask) || READ_ONCE(rdp->cpu_no_qs.b.exp))
		return;
	if (rcu_is_cpu_rrupt_from_idle()) {
		rcu_report_exp_rdp(rsp, rdp, true);
		return;
	}
	WRITE_ONCE(rdp->cpu_no_qs.b.exp, true);
	smp_store_release(this_cpu_ptr(&rcu_dynticks.rcu_urgent_qs), true);
	resched_cpu(smp_processor_id());
}

/* A CPU that came online while an expedited grace period of the sched
 * flavour waits for it is asked again. */
void sync_sched_exp_online_cleanup(int cpu)
{
	struct rcu_data *rdp = per_cpu_ptr(&rcu_sched_data, cpu);
	struct rcu_node *rnp = rdp->mynode;

	if (!(READ_ONCE(rnp->expmask) & rdp->grpmask))
		return;
	WARN_ON_ONCE(smp_call_function_single(cpu, sync_sched_exp_handler, &rcu_sched_state, 0));
}

void synchronize_sched_expedited(void)
{
	if (rcu_blocking_is_gp())
		return;
	_synchronize_rcu_expedited(&rcu_sched_state, sync_sched_exp_handler);
}
EXPORT_SYMBOL_GPL(synchronize_sched_expedited);

void synchronize_rcu_expedited(void)
{
	if (rcu_scheduler_active == 0)
		return;
	_synchronize_rcu_expedited(&rcu_preempt_state, sync_rcu_exp_handler);
}
EXPORT_SYMBOL_GPL(synchronize_rcu_expedited);

} /* extern "C" */
