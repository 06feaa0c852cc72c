/* Preemptible RCU: the read side, readers preempted or blocked inside a
 * read section (queued on their leaf's blkd_tasks until their outermost
 * unlock), and the boost threads "rcub/N" that lend them a real-time
 * priority through an rt_mutex they are made to own.
 *
 * The read side has no atomic operation and no barrier: a reader that
 * is preempted is queued on its leaf by the context switch, and the
 * grace-period machinery does the ordering.  blkd_tasks, gp_tasks,
 * exp_tasks and boost_tasks are guarded by the leaf's lock. */
#define pr_fmt(fmt) "rcu: " fmt

#include <tarel/bottom_half.h>
#include <tarel/bug.h>
#include <tarel/cpumask.h>
#include <tarel/err.h>
#include <tarel/export.h>
#include <tarel/irqflags.h>
#include <tarel/jiffies.h>
#include <tarel/kernel.h>
#include <tarel/kthread.h>
#include <tarel/preempt.h>
#include <tarel/printk.h>
#include <tarel/rcupdate.h>
#include <tarel/sched.h>
#include <tarel/sched/types.h>

#include "../locking/rtmutex_common.h"
#include "tree.h"

extern "C" {

static struct rcu_state *const rcu_state_p = &rcu_preempt_state;

/* Readers of the leaf that block the current normal grace period. */
int rcu_preempt_blocked_readers_cgp(struct rcu_node *rnp)
{
	return READ_ONCE(rnp->gp_tasks) != NULL;
}

bool rcu_preempt_has_tasks(struct rcu_node *rnp)
{
	return !list_empty(&rnp->blkd_tasks);
}

/* This CPU passed a preemptible quiescent state.  Preemption or
 * interrupts off. */
void rcu_preempt_qs(void)
{
	struct rcu_data *rdp = this_cpu_ptr(&rcu_preempt_data);

	if (READ_ONCE(rdp->cpu_no_qs.s)) {
		WRITE_ONCE(rdp->cpu_no_qs.b.norm, false);
		barrier();
		current->rcu_read_unlock_special.b.need_qs = false;
	}
}

void __rcu_read_lock(void)
{
	current->rcu_read_lock_nesting++;
	barrier();
}
EXPORT_SYMBOL_GPL(__rcu_read_lock);

void rcu_read_unlock_special(struct task_struct *t);

void __rcu_read_unlock(void)
{
	struct task_struct *t = current;

	if (t->rcu_read_lock_nesting != 1) {
		--t->rcu_read_lock_nesting;
		return;
	}
	barrier();
	/* Leaving: a handler that enters and leaves a section meanwhile
	 * must not run the special handling again. */
	t->rcu_read_lock_nesting = INT_MIN;
	barrier();
	if (unlikely(READ_ONCE(t->rcu_read_unlock_special.s)))
		rcu_read_unlock_special(t);
	barrier();
	t->rcu_read_lock_nesting = 0;
}
EXPORT_SYMBOL_GPL(__rcu_read_unlock);

/* The leaf's last blocker of the normal grace period left: the leaf
 * reports up, unless CPUs still owe it.  Leaf locked, interrupts saved in
 * flags; returns with everything released. */
static void rcu_report_unblock_qs_rnp(struct rcu_state *rsp, struct rcu_node *rnp,
				      unsigned long flags)
{
	struct rcu_node *rnp_p;
	unsigned long gps, mask;

	if (rnp->qsmask != 0 || rcu_preempt_blocked_readers_cgp(rnp)) {
		raw_spin_unlock_irqrestore_rcu_node(rnp, flags);
		return;
	}
	rnp->completedqs = rnp->gp_seq;
	rnp_p = rnp->parent;
	if (!rnp_p) {
		rcu_report_qs_rsp(rsp, flags);
		return;
	}
	gps = rnp->gp_seq;
	mask = rnp->grpmask;
	raw_spin_unlock_rcu_node(rnp);
	raw_spin_lock_rcu_node(rnp_p);
	rcu_report_qs_rnp(mask, rsp, rnp_p, gps, flags);
}

static struct list_head *rcu_next_node_entry(struct task_struct *t, struct rcu_node *rnp)
{
	struct list_head *np = t->rcu_node_entry.next;

	return np == &rnp->blkd_tasks ? NULL : np;
}

/* The outermost unlock of a reader with special work: report what the
 * grace periods asked of it, leave its leaf's blocked list, give back a
 * boost. */
void rcu_read_unlock_special(struct task_struct *t)
{
	unsigned long flags;
	bool drop_boost_mutex = false;
	bool empty_norm, exp_pending, exp_pending_now;
	struct list_head *np;
	struct rcu_node *rnp;
	union {
		struct {
			u8 blocked, need_qs, exp_need_qs, pad;
		} b;
		u32 s;
	} special;

	if (in_nmi())
		return;
	local_irq_save(flags);
	special.s = t->rcu_read_unlock_special.s;

	if (special.b.need_qs) {
		rcu_preempt_qs();
		t->rcu_read_unlock_special.b.need_qs = false;
		if (!t->rcu_read_unlock_special.s) {
			local_irq_restore(flags);
			return;
		}
	}

	if (special.b.exp_need_qs) {
		struct rcu_data *rdp = this_cpu_ptr(rcu_state_p->rda);

		WARN_ON_ONCE(special.b.blocked);
		t->rcu_read_unlock_special.b.exp_need_qs = false;
		rcu_report_exp_rdp(rcu_state_p, rdp, true);
		if (!t->rcu_read_unlock_special.s) {
			local_irq_restore(flags);
			return;
		}
	}

	if (in_irq() || in_serving_softirq()) {
		pr_alert("->rcu_read_unlock_special: %#x (b: %d, enq: %d nq: %d)\n",
			 t->rcu_read_unlock_special.s, t->rcu_read_unlock_special.b.blocked,
			 t->rcu_read_unlock_special.b.exp_need_qs,
			 t->rcu_read_unlock_special.b.need_qs);
		local_irq_restore(flags);
		return;
	}

	if (!special.b.blocked) {
		local_irq_restore(flags);
		return;
	}

	t->rcu_read_unlock_special.b.blocked = false;
	rnp = t->rcu_blocked_node;
	raw_spin_lock_rcu_node(rnp);
	WARN_ON_ONCE(rnp != t->rcu_blocked_node);
	WARN_ON_ONCE(!rcu_is_leaf_node(rnp));
	empty_norm = !rcu_preempt_blocked_readers_cgp(rnp);
	WARN_ON_ONCE(rnp->completedqs == rnp->gp_seq && (!empty_norm || rnp->qsmask));
	exp_pending = rnp->exp_tasks || rnp->expmask;
	smp_mb();
	np = rcu_next_node_entry(t, rnp);
	list_del_init(&t->rcu_node_entry);
	t->rcu_blocked_node = NULL;
	if (&t->rcu_node_entry == rnp->gp_tasks)
		rnp->gp_tasks = np;
	if (&t->rcu_node_entry == rnp->exp_tasks)
		rnp->exp_tasks = np;
	if (&t->rcu_node_entry == rnp->boost_tasks)
		rnp->boost_tasks = np;
	drop_boost_mutex = rt_mutex_owner(&rnp->boost_mtx) == t;

	if (!empty_norm && !rcu_preempt_blocked_readers_cgp(rnp)) {
		/* The last reader that held this leaf's grace period. */
		rcu_report_unblock_qs_rnp(rcu_state_p, rnp, flags);
	} else {
		raw_spin_unlock_irqrestore_rcu_node(rnp, flags);
	}

	/* Unboost: the booster, waiting for the mutex, gets it and gives
	 * it back. */
	if (drop_boost_mutex)
		rt_mutex_unlock(&rnp->boost_mtx);

	exp_pending_now = READ_ONCE(rnp->exp_tasks) || READ_ONCE(rnp->expmask);
	if (exp_pending && !exp_pending_now) {
		raw_spin_lock_irqsave_rcu_node(rnp, flags);
		__rcu_report_exp_rnp(rcu_state_p, rnp, true, flags);
	}
}

/* The outgoing task of a context switch, interrupts off: a reader is
 * queued on this CPU's leaf, where grace periods and the booster find
 * it; then the CPU itself is quiescent. */
void rcu_preempt_note_context_switch(bool preempt)
{
	struct task_struct *t = current;
	struct rcu_data *rdp = this_cpu_ptr(&rcu_preempt_data);
	struct rcu_node *rnp = rdp->mynode;

	WARN_ON_ONCE(!preempt && t->rcu_read_lock_nesting > 0 && !t->sleeping_lock);
	if (t->rcu_read_lock_nesting > 0 && !t->rcu_read_unlock_special.b.blocked && rnp) {
		int blkd_state;

		raw_spin_lock_rcu_node(rnp);
		t->rcu_read_unlock_special.b.blocked = true;
		t->rcu_blocked_node = rnp;
		WARN_ON_ONCE((rdp->grpmask & READ_ONCE(rnp->qsmaskinitnext)) == 0);
		WARN_ON_ONCE(!list_empty(&t->rcu_node_entry));
		WARN_ON_ONCE(rnp != rdp->mynode || !rcu_is_leaf_node(rnp));
		WARN_ON_ONCE((rnp->qsmask & rdp->grpmask) &&
			     (rnp->qsmaskinitnext & rdp->grpmask) &&
			     !(rnp->qsmaskinit & rdp->grpmask));
		blkd_state = rcu_preempt_blkd_state(rnp, rdp);
		rcu_preempt_queue_blkd(rnp, t, blkd_state);
		WARN_ON_ONCE(!(blkd_state & RCU_GP_BLKD) != !(rnp->qsmask & rdp->grpmask));
		WARN_ON_ONCE(!(blkd_state & RCU_EXP_BLKD) != !(rnp->expmask & rdp->grpmask));
		raw_spin_unlock_rcu_node(rnp);

		if ((blkd_state & RCU_EXP_BLKD) && t->rcu_read_unlock_special.b.exp_need_qs) {
			t->rcu_read_unlock_special.b.exp_need_qs = false;
			rcu_report_exp_rdp(rcu_state_p, rdp, true);
		} else {
			WARN_ON_ONCE(t->rcu_read_unlock_special.b.exp_need_qs);
		}
	} else if (t->rcu_read_lock_nesting < 0 && t->rcu_read_unlock_special.s) {
		/* Preempted in the outermost unlock's slow path. */
		rcu_read_unlock_special(t);
	}
	rcu_preempt_qs();
}

/* From the tick: a CPU running no reader is quiescent; a reader that
 * holds a grace period for over a second reports at its unlock. */
void rcu_preempt_check_callbacks(void)
{
	struct task_struct *t = current;
	struct rcu_data *rdp = this_cpu_ptr(&rcu_preempt_data);

	if (t->rcu_read_lock_nesting == 0) {
		rcu_preempt_qs();
		return;
	}
	if (t->rcu_read_lock_nesting > 0 && rdp->core_needs_qs && rdp->cpu_no_qs.b.norm &&
	    !t->rcu_read_unlock_special.b.need_qs &&
	    time_after(jiffies, rcu_state_p->gp_start + HZ))
		t->rcu_read_unlock_special.b.need_qs = true;
}

/* A task that exits inside a read section leaves it. */
void exit_rcu(void)
{
	struct task_struct *t = current;

	if (likely(list_empty(&current->rcu_node_entry)))
		return;
	t->rcu_read_lock_nesting = 1;
	barrier();
	t->rcu_read_unlock_special.b.blocked = true;
	__rcu_read_unlock();
}

/* ---- Boosting ---- */

/* Boosts one blocked reader (expedited ones first): makes it the owner of
 * boost_mtx and blocks on it, lending this thread's priority until the
 * reader's outermost unlock gives the mutex back.  True when more
 * readers wait. */
static int rcu_boost(struct rcu_node *rnp)
{
	unsigned long flags;
	struct task_struct *t;
	struct list_head *tb;

	if (!READ_ONCE(rnp->exp_tasks) && !READ_ONCE(rnp->boost_tasks))
		return 0;
	raw_spin_lock_irqsave_rcu_node(rnp, flags);
	if (!rnp->exp_tasks && !rnp->boost_tasks) {
		raw_spin_unlock_irqrestore_rcu_node(rnp, flags);
		return 0;
	}
	tb = rnp->exp_tasks ? rnp->exp_tasks : rnp->boost_tasks;
	t = container_of(tb, struct task_struct, rcu_node_entry);
	rt_mutex_init_proxy_locked(&rnp->boost_mtx, t);
	raw_spin_unlock_irqrestore_rcu_node(rnp, flags);
	rt_mutex_lock(&rnp->boost_mtx);
	rt_mutex_unlock(&rnp->boost_mtx);
	return READ_ONCE(rnp->exp_tasks) || READ_ONCE(rnp->boost_tasks);
}

static int rcu_boost_kthread(void *arg)
{
	struct rcu_node *rnp = (struct rcu_node *)arg;
	int spincnt = 0;

	for (;;) {
		WRITE_ONCE(rnp->boost_kthread_status, RCU_KTHREAD_WAITING);
		for (;;) {
			set_current_state(TASK_INTERRUPTIBLE);
			if (READ_ONCE(rnp->boost_tasks) || READ_ONCE(rnp->exp_tasks))
				break;
			schedule();
		}
		__set_current_state(TASK_RUNNING);
		WRITE_ONCE(rnp->boost_kthread_status, RCU_KTHREAD_RUNNING);
		if (rcu_boost(rnp))
			spincnt++;
		else
			spincnt = 0;
		if (spincnt > 10) {
			WRITE_ONCE(rnp->boost_kthread_status, RCU_KTHREAD_YIELDING);
			rcu_pause(2);
			spincnt = 0;
		}
	}
	return 0;
}

/* From the forcing scan, leaf locked and owing no CPU quiescent state:
 * boosts at once for an expedited grace period, after boost_time for a
 * normal one.  Releases the lock. */
void rcu_initiate_boost(struct rcu_node *rnp, unsigned long flags)
{
	struct task_struct *t;

	if (!rcu_preempt_blocked_readers_cgp(rnp) && !rnp->exp_tasks) {
		raw_spin_unlock_irqrestore_rcu_node(rnp, flags);
		return;
	}
	if (rnp->exp_tasks ||
	    (rnp->gp_tasks && !rnp->boost_tasks && rnp->qsmask == 0 &&
	     time_after_eq(jiffies, rnp->boost_time))) {
		if (!rnp->exp_tasks)
			rnp->boost_tasks = rnp->gp_tasks;
		raw_spin_unlock_irqrestore_rcu_node(rnp, flags);
		t = rnp->boost_kthread_task;
		if (t)
			rcu_wake_cond(t, rnp->boost_kthread_status);
		return;
	}
	raw_spin_unlock_irqrestore_rcu_node(rnp, flags);
}

/* Keeps the leaf's booster on the leaf's online CPUs but outgoingcpu;
 * anywhere when that leaves none. */
void rcu_boost_kthread_setaffinity(struct rcu_node *rnp, int outgoingcpu)
{
	struct task_struct *t;
	unsigned long mask;
	struct cpumask cm;
	int cpu;

	if (!rnp)
		return;
	t = rnp->boost_kthread_task;
	if (!t)
		return;
	mask = rcu_rnp_online_cpus(rnp);
	cpumask_clear(&cm);
	for_each_leaf_node_possible_cpu(rnp, cpu)
		if ((mask & leaf_node_cpu_bit(rnp, cpu)) && cpu != outgoingcpu)
			cpumask_set_cpu(cpu, &cm);
	if (cpumask_empty(&cm))
		cpumask_setall(&cm);
	(void)set_cpus_allowed_ptr(t, &cm);
}

int rcu_spawn_one_boost_kthread(struct rcu_state *rsp, struct rcu_node *rnp)
{
	struct sched_param sp = { .sched_priority = kthread_prio };
	int rnp_index = rnp - &rsp->node[0];
	unsigned long flags;
	struct task_struct *t;

	if (rsp != rcu_state_p)
		return 0;
	if (!rcu_scheduler_fully_active || rcu_rnp_online_cpus(rnp) == 0)
		return 0;
	rsp->boost = 1;
	if (rnp->boost_kthread_task)
		return 0;
	t = kthread_create(rcu_boost_kthread, (void *)rnp, "rcub/%d", rnp_index);
	if (IS_ERR(t))
		return PTR_ERR(t);
	raw_spin_lock_irqsave_rcu_node(rnp, flags);
	rnp->boost_kthread_task = t;
	raw_spin_unlock_irqrestore_rcu_node(rnp, flags);
	(void)sched_setscheduler_nocheck(t, SCHED_FIFO, &sp);
	wake_up_process(t);
	return 0;
}

void rcu_spawn_boost_kthreads(void)
{
	struct rcu_node *rnp;

	rcu_for_each_leaf_node(rcu_state_p, rnp)
		(void)rcu_spawn_one_boost_kthread(rcu_state_p, rnp);
}

} /* extern "C" */
