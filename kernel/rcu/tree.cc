/* Tree RCU: callbacks, the grace-period threads, quiescent-state reports,
 * the rcuc threads and CPU hot-plug.
 *
 * A callback waits on its CPU's segmented list (rcu_segcblist) for the
 * grace period assigned to it.  A grace period is asked for up the tree
 * (gp_seq_needed), started, forced and ended by the flavour's thread;
 * CPUs report their quiescent states up the tree, one node lock at a
 * time, child before parent.  Core work of a CPU (noticing grace periods,
 * reporting, invoking callbacks) runs in its rcuc thread, never in
 * interrupt context.
 *
 * Locks: node locks are raw and taken with interrupts off; ofl_lock comes
 * before a leaf's lock; a CPU's callback list is touched by its CPU with
 * interrupts off (or, once the CPU is dead, by the CPU that migrates it
 * under the root's lock). */
#define MODULE_PARAM_PREFIX "rcutree."
#define pr_fmt(fmt) "rcu: " fmt

#include <tarel/smpboot.h>
#include <tarel/bitops.h>
#include <tarel/bottom_half.h>
#include <tarel/bug.h>
#include <tarel/cpu.h>
#include <tarel/cpumask.h>
#include <tarel/err.h>
#include <tarel/export.h>
#include <tarel/init.h>
#include <tarel/irqflags.h>
#include <tarel/jiffies.h>
#include <tarel/interrupt.h>
#include <tarel/kernel.h>
#include <tarel/kernel_stat.h>
#include <tarel/kstrtox.h>
#include <tarel/kthread.h>
#include <tarel/moduleparam.h>
#include <tarel/notifier.h>
#include <tarel/panic.h>
#include <tarel/percpu-defs.h>
#include <tarel/preempt.h>
#include <tarel/printk.h>
#include <tarel/rcupdate.h>
#include <tarel/rcupdate_wait.h>
#include <tarel/sched.h>
#include <tarel/sched/types.h>
#include <tarel/slab.h>
#include <tarel/smp.h>
#include <tarel/start_kernel.h>
#include <tarel/suspend.h>

#include "tree.h"

extern "C" {

DEFINE_PER_CPU(struct rcu_data, rcu_sched_data);
DEFINE_PER_CPU(struct rcu_data, rcu_preempt_data);
struct rcu_state rcu_sched_state = {
	.rda = &rcu_sched_data,
	.call = call_rcu_sched,
	.name = "rcu_sched",
	.abbr = 's',
	.gp_seq = RCU_GP_SEQ_INIT,
};
struct rcu_state rcu_preempt_state = {
	.rda = &rcu_preempt_data,
	.call = call_rcu,
	.name = "rcu_preempt",
	.abbr = 'p',
	.gp_seq = RCU_GP_SEQ_INIT,
};
LIST_HEAD(rcu_struct_flavors);

/* 0 before the scheduler runs, 1 from the first schedule until the core
 * initcalls, 2 afterwards. */
int rcu_scheduler_active;
/* Set once the grace-period threads exist: before that no callback can
 * run. */
int rcu_scheduler_fully_active;

int kthread_prio = 1;
long blimit = 10;
long qhimark = 10000;
long qlowmark = 100;
unsigned long jiffies_till_sched_qs = HZ / 10;
static bool dump_tree;
bool rcu_kick_kthreads;
static int gp_preinit_delay;
static int gp_init_delay;
static int gp_cleanup_delay;


DEFINE_PER_CPU(int, rcu_cpu_started);
DEFINE_PER_CPU(struct task_struct *, rcu_cpu_kthread_task);
DEFINE_PER_CPU(char, rcu_cpu_has_work);
DEFINE_PER_CPU(unsigned int, rcu_cpu_kthread_loops);
DEFINE_PER_CPU(unsigned int, rcu_cpu_kthread_status);

/* Set by the first rcu_check_callbacks: until the tick runs, SRCU's and
 * tasks RCU's timed waits yield instead (early start-up). */
bool rcu_tick_seen;

struct workqueue_struct *rcu_gp_wq;
struct workqueue_struct *rcu_par_gp_wq;

static const char *const gp_state_names[] = {
	"RCU_GP_IDLE", "RCU_GP_WAIT_GPS", "RCU_GP_DONE_GPS", "RCU_GP_ONOFF", "RCU_GP_INIT",
	"RCU_GP_WAIT_FQS", "RCU_GP_DOING_FQS", "RCU_GP_CLEANUP", "RCU_GP_CLEANED",
};

const char *gp_state_getname(short gs)
{
	if (gs < 0 || gs >= (short)ARRAY_SIZE(gp_state_names))
		return "???";
	return gp_state_names[gs];
}

static struct rcu_node *rcu_get_root(struct rcu_state *rsp)
{
	return &rsp->node[0];
}

bool rcu_gp_in_progress(struct rcu_state *rsp)
{
	return rcu_seq_state(rcu_seq_current(&rsp->gp_seq));
}

unsigned long rcu_rnp_online_cpus(struct rcu_node *rnp)
{
	return READ_ONCE(rnp->qsmaskinitnext);
}

/* A thread that did too much work in a row gives way for a few
 * jiffies. */
void rcu_pause(long jiffies_to_wait)
{
	schedule_timeout_interruptible(jiffies_to_wait);
}

static bool rcu_is_callbacks_kthread(void)
{
	return __this_cpu_read(rcu_cpu_kthread_task) == current;
}

/* ---- Quiescent states of this CPU ---- */

void rcu_sched_qs(void)
{
	struct rcu_data *rdp = this_cpu_ptr(&rcu_sched_data);

	if (!READ_ONCE(rdp->cpu_no_qs.s))
		return;
	WRITE_ONCE(rdp->cpu_no_qs.b.norm, false);
	if (!rdp->cpu_no_qs.b.exp)
		return;
	rdp->cpu_no_qs.b.exp = false;
	rcu_report_exp_rdp(&rcu_sched_state, rdp, true);
}

/* Mended: a bh quiescent state is a preemptible one, which the CPU has
 * only while its current task is outside every read section; reporting
 * it from inside one would end the grace period under a running
 * reader. */
void rcu_bh_qs(void)
{
	unsigned long flags;

	if (current->rcu_read_lock_nesting)
		return;
	local_irq_save(flags);
	rcu_preempt_qs();
	local_irq_restore(flags);
}

/* From cond_resched and long kernel loops: answers an urgent request. */
void rcu_all_qs(void)
{
	struct rcu_dynticks *rdtp = raw_cpu_ptr(&rcu_dynticks);
	unsigned long flags;

	if (!READ_ONCE(rdtp->rcu_urgent_qs))
		return;
	preempt_disable();
	rdtp = this_cpu_ptr(&rcu_dynticks);
	if (!smp_load_acquire(&rdtp->rcu_urgent_qs)) {
		preempt_enable();
		return;
	}
	WRITE_ONCE(rdtp->rcu_urgent_qs, false);
	if (unlikely(rdtp->rcu_need_heavy_qs)) {
		local_irq_save(flags);
		rcu_momentary_dyntick_idle();
		local_irq_restore(flags);
	}
	if (unlikely(this_cpu_ptr(&rcu_sched_data)->cpu_no_qs.b.exp))
		rcu_sched_qs();
	rdtp->rcu_qs_ctr++;
	preempt_enable();
}
EXPORT_SYMBOL_GPL(rcu_all_qs);

void rcu_request_urgent_qs_task(struct task_struct *t)
{
	int cpu;

	barrier();
	cpu = task_cpu(t);
	if (!task_curr(t))
		return;
	smp_store_release(&per_cpu(rcu_dynticks, cpu).rcu_urgent_qs, true);
}

/* Whether this CPU has core work for the flavour.  own_work_only: only
 * work its rcuc thread can finish by itself; a quiescent state then counts
 * only while the leaf still waits for it (one that a forcing scan reported
 * for the CPU leaves core_needs_qs set until the next grace period). */
static int __rcu_pending(struct rcu_state *rsp, struct rcu_data *rdp, bool own_work_only)
{
	struct rcu_node *rnp = rdp->mynode;

	if (!rnp)
		return 0;
	if (rdp->core_needs_qs && !rdp->cpu_no_qs.b.norm &&
	    (!own_work_only || (READ_ONCE(rnp->qsmask) & rdp->grpmask)))
		return 1;
	if (rcu_segcblist_ready_cbs(&rdp->cblist))
		return 1;
	if (!rcu_gp_in_progress(rsp) && rcu_segcblist_is_enabled(&rdp->cblist) &&
	    !rcu_segcblist_restempty(&rdp->cblist, RCU_NEXT_READY_TAIL))
		return 1;
	if (rcu_seq_current(&rnp->gp_seq) != rdp->gp_seq || unlikely(READ_ONCE(rdp->gpwrap)))
		return 1;
	return 0;
}

/* Called by the scheduler before every context switch, interrupts off. */
void rcu_note_context_switch(bool preempt)
{
	struct rcu_dynticks *rdtp;

	barrier();
	rcu_sched_qs();
	rcu_preempt_note_context_switch(preempt);
	rdtp = this_cpu_ptr(&rcu_dynticks);
	if (READ_ONCE(rdtp->rcu_urgent_qs)) {
		WRITE_ONCE(rdtp->rcu_urgent_qs, false);
		if (rdtp->rcu_need_heavy_qs)
			rcu_momentary_dyntick_idle();
		rdtp->rcu_qs_ctr++;
	}
	if (!preempt)
		rcu_tasks_qs(current);
}
EXPORT_SYMBOL_GPL(rcu_note_context_switch);

/* From the scheduling-clock tick, interrupts off; user is non-zero when
 * the tick interrupted user mode. */
void rcu_check_callbacks(int user)
{
	struct rcu_state *rsp;
	bool idle_or_user;

	WRITE_ONCE(rcu_tick_seen, true);
	for_each_rcu_flavor(rsp)
		raw_cpu_ptr(rsp->rda)->ticks_this_gp++;

	idle_or_user = user || rcu_is_cpu_rrupt_from_idle();
	if (idle_or_user) {
		rcu_sched_qs();
		rcu_bh_qs();
		rcu_all_qs();
		rcu_note_voluntary_context_switch(current);
	} else if (current->softirq_nestcnt == 0) {
		rcu_bh_qs();
	}
	rcu_preempt_check_callbacks();

	if (__this_cpu_read(rcu_dynticks.rcu_urgent_qs)) {
		if (!idle_or_user) {
			set_tsk_need_resched(current);
			set_preempt_need_resched();
		}
		__this_cpu_write(rcu_dynticks.rcu_urgent_qs, false);
	}

	for_each_rcu_flavor(rsp) {
		struct rcu_data *rdp = this_cpu_ptr(rsp->rda);

		rcu_check_cpu_stall(rsp, rdp);
		if (__rcu_pending(rsp, rdp, false)) {
			invoke_rcu_core();
			break;
		}
	}
}

/* For tickless idle: 1 (and no wake-up of its own) when this CPU holds
 * callbacks of any flavour. */
int rcu_needs_cpu(u64 basemono, u64 *nextevt)
{
	struct rcu_state *rsp;

	*nextevt = ~0ULL >> 1;
	for_each_rcu_flavor(rsp)
		if (!rcu_segcblist_empty(&this_cpu_ptr(rsp->rda)->cblist))
			return 1;
	return 0;
}

/* ---- Grace-period requests and the CPU's view of grace periods ---- */

void rcu_gp_kthread_wake(struct rcu_state *rsp)
{
	if (current == rsp->gp_kthread && !in_interrupt() && !in_serving_softirq())
		return;
	if (!READ_ONCE(rsp->gp_flags) || !READ_ONCE(rsp->gp_kthread))
		return;
	swake_up_one(&rsp->gp_wq);
}

/* Records the request for grace period gp_seq_req from the leaf towards
 * the root, stopping where it is already recorded or has started; at the
 * root with no grace period running, sets the init request.  Leaf
 * locked; true when the thread must be woken. */
static bool rcu_start_this_gp(struct rcu_node *rnp_start, struct rcu_data *rdp,
			      unsigned long gp_seq_req)
{
	struct rcu_state *rsp = rdp->rsp;
	struct rcu_node *rnp;
	bool ret = false;

	for (rnp = rnp_start; 1; rnp = rnp->parent) {
		if (rnp != rnp_start)
			raw_spin_lock_rcu_node(rnp);
		if (rcu_seq_ge(rnp->gp_seq_needed, gp_seq_req) ||
		    rcu_seq_started(&rnp->gp_seq, gp_seq_req) ||
		    (rnp != rnp_start && rcu_seq_state(rcu_seq_current(&rnp->gp_seq))))
			goto unlock_out;
		rnp->gp_seq_needed = gp_seq_req;
		/* The end of the running grace period will see the mark. */
		if (rcu_seq_state(rcu_seq_current(&rnp->gp_seq)))
			goto unlock_out;
		if (!rnp->parent)
			break;
		if (rnp != rnp_start)
			raw_spin_unlock_rcu_node(rnp);
	}

	if (rcu_gp_in_progress(rsp))
		goto unlock_out;
	WRITE_ONCE(rsp->gp_flags, rsp->gp_flags | RCU_GP_FLAG_INIT);
	rsp->gp_req_activity = jiffies;
	if (!rsp->gp_kthread)
		goto unlock_out;
	ret = true;
unlock_out:
	if (rcu_seq_lt(gp_seq_req, rnp->gp_seq_needed)) {
		rnp_start->gp_seq_needed = rnp->gp_seq_needed;
		rdp->gp_seq_needed = rnp->gp_seq_needed;
	}
	if (rnp != rnp_start)
		raw_spin_unlock_rcu_node(rnp);
	return ret;
}

/* Whether a later grace period was asked for through rnp; otherwise its
 * request is satisfied. */
static bool rcu_future_gp_cleanup(struct rcu_node *rnp)
{
	bool needmore = rcu_seq_lt(rnp->gp_seq, rnp->gp_seq_needed);

	if (!needmore)
		rnp->gp_seq_needed = rnp->gp_seq;
	return needmore;
}

bool rcu_accelerate_cbs(struct rcu_state *rsp, struct rcu_node *rnp, struct rcu_data *rdp)
{
	unsigned long gp_seq_req;

	if (!rcu_segcblist_pend_cbs(&rdp->cblist))
		return false;
	gp_seq_req = rcu_seq_snap(&rsp->gp_seq);
	if (rcu_segcblist_accelerate(&rdp->cblist, gp_seq_req))
		return rcu_start_this_gp(rnp, rdp, gp_seq_req);
	return false;
}

/* Interrupts off, leaf not held. */
void rcu_accelerate_cbs_unlocked(struct rcu_state *rsp, struct rcu_node *rnp, struct rcu_data *rdp)
{
	unsigned long c = rcu_seq_snap(&rsp->gp_seq);
	bool needwake;

	if (!rdp->gpwrap && rcu_seq_ge(rdp->gp_seq_needed, c)) {
		/* Already requested: only the list step. */
		(void)rcu_segcblist_accelerate(&rdp->cblist, c);
		return;
	}
	raw_spin_lock_rcu_node(rnp);
	needwake = rcu_accelerate_cbs(rsp, rnp, rdp);
	raw_spin_unlock_rcu_node(rnp);
	if (needwake)
		rcu_gp_kthread_wake(rsp);
}

bool rcu_advance_cbs(struct rcu_state *rsp, struct rcu_node *rnp, struct rcu_data *rdp)
{
	if (!rcu_segcblist_pend_cbs(&rdp->cblist))
		return false;
	rcu_segcblist_advance(&rdp->cblist, rnp->gp_seq);
	return rcu_accelerate_cbs(rsp, rnp, rdp);
}

/* A CPU idle for a quarter of the sequence space no longer compares. */
static void rcu_gpnum_ovf(struct rcu_node *rnp, struct rcu_data *rdp)
{
	if (rcu_seq_lt(rdp->gp_seq + ULONG_MAX / 4, rnp->gp_seq))
		WRITE_ONCE(rdp->gpwrap, true);
	if (rcu_seq_lt(rdp->rcu_iw_gp_seq + ULONG_MAX / 4, rnp->gp_seq))
		rdp->rcu_iw_gp_seq = rnp->gp_seq + ULONG_MAX / 4;
}

/* The CPU catches up with its leaf.  Leaf locked; true when the thread
 * must be woken. */
bool __note_gp_changes(struct rcu_state *rsp, struct rcu_node *rnp, struct rcu_data *rdp)
{
	bool ret;

	if (rdp->gp_seq == rnp->gp_seq)
		return false;

	if (rcu_seq_completed_gp(rdp->gp_seq, rnp->gp_seq) || unlikely(READ_ONCE(rdp->gpwrap)))
		ret = rcu_advance_cbs(rsp, rnp, rdp);
	else
		ret = rcu_accelerate_cbs(rsp, rnp, rdp);

	if (rcu_seq_new_gp(rdp->gp_seq, rnp->gp_seq) || unlikely(READ_ONCE(rdp->gpwrap))) {
		bool need_gp = !!(rnp->qsmask & rdp->grpmask);

		rdp->cpu_no_qs.b.norm = need_gp;
		rdp->rcu_qs_ctr_snap = per_cpu(rcu_dynticks, rdp->cpu).rcu_qs_ctr;
		rdp->core_needs_qs = need_gp;
		rdp->ticks_this_gp = 0;
		rdp->softirq_snap = kstat_softirqs_cpu(RCU_SOFTIRQ, smp_processor_id());
	}
	rdp->gp_seq = rnp->gp_seq;
	if (rcu_seq_ge(rnp->gp_seq_needed, rdp->gp_seq_needed) || rdp->gpwrap)
		rdp->gp_seq_needed = rnp->gp_seq_needed;
	WRITE_ONCE(rdp->gpwrap, false);
	rcu_gpnum_ovf(rnp, rdp);
	return ret;
}

void note_gp_changes(struct rcu_state *rsp, struct rcu_data *rdp)
{
	unsigned long flags;
	struct rcu_node *rnp;
	bool needwake;

	local_irq_save(flags);
	rnp = rdp->mynode;
	if ((rdp->gp_seq == rcu_seq_current(&rnp->gp_seq) && !unlikely(READ_ONCE(rdp->gpwrap))) ||
	    !raw_spin_trylock_rcu_node(rnp)) {
		local_irq_restore(flags);
		return;
	}
	needwake = __note_gp_changes(rsp, rnp, rdp);
	raw_spin_unlock_irqrestore_rcu_node(rnp, flags);
	if (needwake)
		rcu_gp_kthread_wake(rsp);
}

/* ---- Reporting up the tree ---- */

/* Root locked, nothing left to wait for: the thread ends the grace
 * period. */
void rcu_report_qs_rsp(struct rcu_state *rsp, unsigned long flags)
{
	WARN_ON_ONCE(!rcu_gp_in_progress(rsp));
	WRITE_ONCE(rsp->gp_flags, READ_ONCE(rsp->gp_flags) | RCU_GP_FLAG_FQS);
	raw_spin_unlock_irqrestore_rcu_node(rcu_get_root(rsp), flags);
	rcu_gp_kthread_wake(rsp);
}

/* Clears mask in rnp (locked, interrupts saved in flags) and walks up as
 * nodes empty; returns with every lock released. */
void rcu_report_qs_rnp(unsigned long mask, struct rcu_state *rsp, struct rcu_node *rnp,
		       unsigned long gps, unsigned long flags)
{
	unsigned long oldmask = 0;
	struct rcu_node *rnp_c;

	for (;;) {
		if ((!(rnp->qsmask & mask) && mask) || rnp->gp_seq != gps) {
			/* A report for another grace period, or one already
			 * made. */
			raw_spin_unlock_irqrestore_rcu_node(rnp, flags);
			return;
		}
		WARN_ON_ONCE(oldmask);
		WARN_ON_ONCE(!rcu_is_leaf_node(rnp) && rcu_preempt_blocked_readers_cgp(rnp));
		rnp->qsmask &= ~mask;
		if (rnp->qsmask != 0 || rcu_preempt_blocked_readers_cgp(rnp)) {
			raw_spin_unlock_irqrestore_rcu_node(rnp, flags);
			return;
		}
		rnp->completedqs = rnp->gp_seq;
		mask = rnp->grpmask;
		if (!rnp->parent)
			break;
		raw_spin_unlock_irqrestore_rcu_node(rnp, flags);
		rnp_c = rnp;
		rnp = rnp->parent;
		raw_spin_lock_irqsave_rcu_node(rnp, flags);
		oldmask = rnp_c->qsmask;
	}
	rcu_report_qs_rsp(rsp, flags);
}

/* The leaf lost its last CPU and blocked reader: it leaves its
 * ancestors' masks.  Leaf locked, interrupts off. */
void rcu_cleanup_dead_rnp(struct rcu_node *rnp_leaf)
{
	struct rcu_node *rnp = rnp_leaf;
	unsigned long mask;

	if (WARN_ON_ONCE(rnp_leaf->qsmaskinit) || WARN_ON_ONCE(rcu_preempt_has_tasks(rnp_leaf)))
		return;
	for (;;) {
		mask = rnp->grpmask;
		rnp = rnp->parent;
		if (!rnp)
			break;
		raw_spin_lock_rcu_node(rnp);
		rnp->qsmaskinit &= ~mask;
		WARN_ON_ONCE(rnp->qsmask);
		if (rnp->qsmaskinit) {
			raw_spin_unlock_rcu_node(rnp);
			return;
		}
		raw_spin_unlock_rcu_node(rnp);
	}
}

/* The leaf got its first CPU: it joins its ancestors' masks. */
static void rcu_init_new_rnp(struct rcu_node *rnp_leaf)
{
	struct rcu_node *rnp = rnp_leaf;
	unsigned long mask, oldmask;

	for (;;) {
		mask = rnp->grpmask;
		rnp = rnp->parent;
		if (!rnp)
			return;
		raw_spin_lock_rcu_node(rnp);
		oldmask = rnp->qsmaskinit;
		rnp->qsmaskinit |= mask;
		raw_spin_unlock_rcu_node(rnp);
		if (oldmask)
			return;
	}
}

/* This CPU passed a quiescent state since the grace period began: report
 * it, unless it belongs to an older grace period. */
static void rcu_report_qs_rdp(struct rcu_state *rsp, struct rcu_data *rdp)
{
	struct rcu_node *rnp = rdp->mynode;
	unsigned long flags, mask;
	bool needwake;

	raw_spin_lock_irqsave_rcu_node(rnp, flags);
	if (rdp->cpu_no_qs.b.norm || rdp->gp_seq != rnp->gp_seq || rdp->gpwrap) {
		rdp->cpu_no_qs.b.norm = true;
		rdp->rcu_qs_ctr_snap = __this_cpu_read(rcu_dynticks.rcu_qs_ctr);
		raw_spin_unlock_irqrestore_rcu_node(rnp, flags);
		return;
	}
	mask = rdp->grpmask;
	if (!(rnp->qsmask & mask)) {
		raw_spin_unlock_irqrestore_rcu_node(rnp, flags);
		return;
	}
	rdp->core_needs_qs = false;
	needwake = rcu_accelerate_cbs(rsp, rnp, rdp);
	rcu_report_qs_rnp(mask, rsp, rnp, rnp->gp_seq, flags);
	if (needwake)
		rcu_gp_kthread_wake(rsp);
}

/* ---- Forcing quiescent states ---- */

/* The first scan: a CPU idle now is quiescent. */
static int dyntick_save_progress_counter(struct rcu_data *rdp)
{
	rdp->dynticks_snap = rcu_dynticks_snap(rdp->dynticks);
	if (rcu_dynticks_in_eqs(rdp->dynticks_snap)) {
		rcu_gpnum_ovf(rdp->mynode, rdp);
		return 1;
	}
	return 0;
}

/* Under the leaf lock: records the leaf's grace period as the one whose
 * probe ran. */
static void rcu_iw_handler(struct irq_work *iwp)
{
	struct rcu_data *rdp = container_of(iwp, struct rcu_data, rcu_iw);
	struct rcu_node *rnp = rdp->mynode;

	raw_spin_lock_rcu_node(rnp);
	if (!WARN_ON_ONCE(!rdp->rcu_iw_pending)) {
		rdp->rcu_iw_gp_seq = rnp->gp_seq;
		rdp->rcu_iw_pending = false;
	}
	raw_spin_unlock_rcu_node(rnp);
}

/* Later scans: a CPU idle since the first, or past a voluntary point in
 * this grace period, or offline for a second, is quiescent; a slow one is
 * pushed. */
static int rcu_implicit_dynticks_qs(struct rcu_data *rdp)
{
	struct rcu_state *rsp = rdp->rsp;
	struct rcu_node *rnp = rdp->mynode;
	struct rcu_dynticks *rdtp = &per_cpu(rcu_dynticks, rdp->cpu);
	unsigned long jtsq = jiffies_till_sched_qs;
	unsigned long j = jiffies;
	bool past_sched_qs = time_after(j, rsp->gp_start + jtsq);

	if (rcu_dynticks_in_eqs_since(rdp->dynticks, rdp->dynticks_snap)) {
		rdp->dynticks_fqs++;
		rcu_gpnum_ovf(rnp, rdp);
		return 1;
	}

	if (past_sched_qs && READ_ONCE(rdp->rcu_qs_ctr_snap) != READ_ONCE(rdtp->rcu_qs_ctr) &&
	    rcu_seq_current(&rdp->gp_seq) == rnp->gp_seq && !rdp->gpwrap) {
		rcu_gpnum_ovf(rnp, rdp);
		return 1;
	} else if (past_sched_qs) {
		smp_store_release(&rdtp->rcu_urgent_qs, true);
	}

	if (!(rdp->grpmask & rcu_rnp_online_cpus(rnp)) && time_after(j, rsp->gp_start + HZ)) {
		bool onl;
		struct rcu_node *rnp1;

		WARN_ON(1);
		pr_info("%s: grp: %d-%d level: %d ->gp_seq %ld ->completedqs %ld\n", __func__,
			rnp->grplo, rnp->grphi, rnp->level, (long)rnp->gp_seq,
			(long)rnp->completedqs);
		for (rnp1 = rnp; rnp1; rnp1 = rnp1->parent)
			pr_info("%s: %d:%d ->qsmask %#lx ->qsmaskinit %#lx ->qsmaskinitnext %#lx ->rcu_gp_init_mask %#lx\n",
				__func__, rnp1->grplo, rnp1->grphi, rnp1->qsmask, rnp1->qsmaskinit,
				rnp1->qsmaskinitnext, rnp1->rcu_gp_init_mask);
		onl = !!(rdp->grpmask & rcu_rnp_online_cpus(rnp));
		pr_info("%s %d: %c online: %ld(%d) offline: %ld(%d)\n", __func__, rdp->cpu,
			onl ? 'o' : '.', (long)rdp->rcu_onl_gp_seq, rdp->rcu_onl_gp_flags,
			(long)rdp->rcu_ofl_gp_seq, rdp->rcu_ofl_gp_flags);
		return 1;
	}

	if (!READ_ONCE(rdtp->rcu_need_heavy_qs) &&
	    (past_sched_qs || time_after(j, rsp->jiffies_resched))) {
		WRITE_ONCE(rdtp->rcu_need_heavy_qs, true);
		smp_store_release(&rdtp->rcu_urgent_qs, true);
		rsp->jiffies_resched += jtsq;
	}

	if (j - rsp->gp_start > (unsigned long)rcu_jiffies_till_stall_check() / 2) {
		resched_cpu(rdp->cpu);
		if (!rdp->rcu_iw_pending && rdp->rcu_iw_gp_seq != rnp->gp_seq &&
		    (rnp->ffmask & rdp->grpmask)) {
			init_irq_work(&rdp->rcu_iw, rcu_iw_handler);
			rdp->rcu_iw.flags = IRQWORK_HARDIRQ;
			rdp->rcu_iw_pending = true;
			rdp->rcu_iw_gp_seq = rnp->gp_seq;
			irq_work_queue_on(&rdp->rcu_iw, rdp->cpu);
		}
	}
	return 0;
}

/* One forcing pass over the leaves: f decides for each CPU still owed. */
static void force_qs_rnp(struct rcu_state *rsp, int (*f)(struct rcu_data *rdp))
{
	struct rcu_node *rnp;

	rcu_for_each_leaf_node(rsp, rnp) {
		unsigned long flags, mask = 0;
		int cpu;

		/* The grace-period thread's own voluntary quiescent point. */
		rcu_tasks_qs(current);
		raw_spin_lock_irqsave_rcu_node(rnp, flags);
		if (rnp->qsmask == 0) {
			if (rsp != &rcu_preempt_state || rcu_preempt_blocked_readers_cgp(rnp)) {
				/* Only blocked readers hold the leaf:
				 * perhaps boost them. */
				rcu_initiate_boost(rnp, flags);
				continue;
			}
			raw_spin_unlock_irqrestore_rcu_node(rnp, flags);
			continue;
		}
		for_each_leaf_node_possible_cpu(rnp, cpu) {
			unsigned long bit = leaf_node_cpu_bit(rnp, cpu);

			if ((rnp->qsmask & bit) && f(per_cpu_ptr(rsp->rda, cpu))) {
				per_cpu_ptr(rsp->rda, cpu)->fqs_reported++;
				mask |= bit;
			}
		}
		if (mask)
			rcu_report_qs_rnp(mask, rsp, rnp, rnp->gp_seq, flags);
		else
			raw_spin_unlock_irqrestore_rcu_node(rnp, flags);
	}
}

/* Asks the thread for a forcing pass; the fqslock funnel lets one
 * request through. */
void force_quiescent_state(struct rcu_state *rsp)
{
	struct rcu_node *rnp, *rnp_old = NULL;
	unsigned long flags;
	bool ret;

	rnp = raw_cpu_ptr(rsp->rda)->mynode;
	for (; rnp; rnp = rnp->parent) {
		ret = (READ_ONCE(rsp->gp_flags) & RCU_GP_FLAG_FQS) ||
		      !raw_spin_trylock(&rnp->fqslock);
		if (rnp_old)
			raw_spin_unlock(&rnp_old->fqslock);
		if (ret)
			return;
		rnp_old = rnp;
	}
	if (!rnp_old)
		return;
	raw_spin_lock_irqsave_rcu_node(rnp_old, flags);
	raw_spin_unlock(&rnp_old->fqslock);
	if (READ_ONCE(rsp->gp_flags) & RCU_GP_FLAG_FQS) {
		raw_spin_unlock_irqrestore_rcu_node(rnp_old, flags);
		return;
	}
	WRITE_ONCE(rsp->gp_flags, READ_ONCE(rsp->gp_flags) | RCU_GP_FLAG_FQS);
	raw_spin_unlock_irqrestore_rcu_node(rnp_old, flags);
	rcu_gp_kthread_wake(rsp);
}

void rcu_force_quiescent_state(void)
{
}
EXPORT_SYMBOL_GPL(rcu_force_quiescent_state);

void rcu_sched_force_quiescent_state(void)
{
	force_quiescent_state(&rcu_sched_state);
}
EXPORT_SYMBOL_GPL(rcu_sched_force_quiescent_state);

/* A node's masks up to the root, its blocked-reader pointers, the first
 * ncheck blocked readers and its CPUs' online history. */
void dump_blkd_tasks(struct rcu_state *rsp, struct rcu_node *rnp, int ncheck)
{
	struct rcu_node *rnp1;
	struct list_head *lhp;
	int cpu, i;

	pr_info("%s: grp: %d-%d level: %d ->gp_seq %ld ->completedqs %ld\n", __func__, rnp->grplo,
		rnp->grphi, rnp->level, (long)rnp->gp_seq, (long)rnp->completedqs);
	for (rnp1 = rnp; rnp1; rnp1 = rnp1->parent)
		pr_info("%s: %d:%d ->qsmask %#lx ->qsmaskinit %#lx ->qsmaskinitnext %#lx\n", __func__,
			rnp1->grplo, rnp1->grphi, rnp1->qsmask, rnp1->qsmaskinit,
			rnp1->qsmaskinitnext);
	pr_info("%s: ->gp_tasks %p ->boost_tasks %p ->exp_tasks %p\n", __func__, rnp->gp_tasks,
		rnp->boost_tasks, rnp->exp_tasks);
	pr_info("%s: ->blkd_tasks", __func__);
	i = 0;
	list_for_each(lhp, &rnp->blkd_tasks) {
		pr_cont(" %p", lhp);
		if (++i >= ncheck)
			break;
	}
	pr_cont("\n");
	for (cpu = rnp->grplo; cpu <= rnp->grphi; cpu++) {
		struct rcu_data *rdp = per_cpu_ptr(rsp->rda, cpu);
		bool onl = !!(rdp->grpmask & rcu_rnp_online_cpus(rnp));

		pr_info("\t%d: %c online: %ld(%d) offline: %ld(%d)\n", cpu, onl ? 'o' : '.',
			(long)rdp->rcu_onl_gp_seq, rdp->rcu_onl_gp_flags, (long)rdp->rcu_ofl_gp_seq,
			rdp->rcu_ofl_gp_flags);
	}
}

/* ---- The grace-period thread ---- */

/* Debug slow-down: sleeps delay jiffies in every (nodes * 3 * delay)th
 * grace period. */
static void rcu_gp_slow(struct rcu_state *rsp, int delay)
{
	unsigned long every;

	if (delay <= 0)
		return;
	every = (unsigned long)rcu_num_nodes * 3 * (unsigned long)delay;
	if (every && !(rcu_seq_ctr(rsp->gp_seq) % every))
		schedule_timeout_uninterruptible(delay);
}

static void record_gp_stall_check_time(struct rcu_state *rsp)
{
	unsigned long j = jiffies;
	unsigned long j1;

	rsp->gp_start = j;
	j1 = rcu_jiffies_till_stall_check();
	WRITE_ONCE(rsp->jiffies_stall, j + j1);
	rsp->jiffies_resched = j + j1 / 2;
	rsp->n_force_qs_gpstart = READ_ONCE(rsp->n_force_qs);
}

/* Sets the tree up for a new grace period; false (nothing changed) on a
 * spurious wake-up. */
static bool rcu_gp_init(struct rcu_state *rsp)
{
	struct rcu_node *rnp = rcu_get_root(rsp);
	unsigned long oldmask, mask, flags;
	struct rcu_data *rdp;

	WRITE_ONCE(rsp->gp_activity, jiffies);
	raw_spin_lock_irq_rcu_node(rnp);
	if (!READ_ONCE(rsp->gp_flags)) {
		raw_spin_unlock_irq_rcu_node(rnp);
		return false;
	}
	WRITE_ONCE(rsp->gp_flags, 0);
	if (WARN_ON_ONCE(rcu_gp_in_progress(rsp))) {
		raw_spin_unlock_irq_rcu_node(rnp);
		return false;
	}
	record_gp_stall_check_time(rsp);
	rcu_seq_start(&rsp->gp_seq);
	raw_spin_unlock_irq_rcu_node(rnp);

	/* Buffered CPU online and offline changes reach the tree. */
	rsp->gp_state = RCU_GP_ONOFF;
	rcu_for_each_leaf_node(rsp, rnp) {
		raw_spin_lock_irq(&rsp->ofl_lock);
		raw_spin_lock_rcu_node(rnp);
		if (rnp->qsmaskinit == rnp->qsmaskinitnext && !rnp->wait_blkd_tasks) {
			raw_spin_unlock_rcu_node(rnp);
			raw_spin_unlock_irq(&rsp->ofl_lock);
			continue;
		}
		oldmask = rnp->qsmaskinit;
		rnp->qsmaskinit = rnp->qsmaskinitnext;
		if (!oldmask != !rnp->qsmaskinit) {
			if (!oldmask) {
				if (!rnp->wait_blkd_tasks)
					rcu_init_new_rnp(rnp);
			} else if (rcu_preempt_has_tasks(rnp)) {
				rnp->wait_blkd_tasks = true;
			} else {
				rcu_cleanup_dead_rnp(rnp);
			}
		}
		if (rnp->wait_blkd_tasks && (!rcu_preempt_has_tasks(rnp) || rnp->qsmaskinit)) {
			rnp->wait_blkd_tasks = false;
			if (!rnp->qsmaskinit)
				rcu_cleanup_dead_rnp(rnp);
		}
		raw_spin_unlock_rcu_node(rnp);
		raw_spin_unlock_irq(&rsp->ofl_lock);
	}
	rcu_gp_slow(rsp, gp_preinit_delay);

	/* Every node gets the new number and its mask of CPUs to wait
	 * for; readers already blocked on a leaf block this grace period. */
	rsp->gp_state = RCU_GP_INIT;
	rcu_for_each_node_breadth_first(rsp, rnp) {
		rcu_gp_slow(rsp, gp_init_delay);
		raw_spin_lock_irqsave_rcu_node(rnp, flags);
		rdp = this_cpu_ptr(rsp->rda);
		if (WARN_ON_ONCE(rcu_preempt_blocked_readers_cgp(rnp)))
			dump_blkd_tasks(rsp, rnp, 10);
		if (!list_empty(&rnp->blkd_tasks) && (rnp->qsmaskinit || rnp->wait_blkd_tasks))
			rnp->gp_tasks = rnp->blkd_tasks.next;
		WARN_ON_ONCE(rnp->qsmask);
		rnp->qsmask = rnp->qsmaskinit;
		WRITE_ONCE(rnp->gp_seq, rsp->gp_seq);
		if (rnp == rdp->mynode)
			(void)__note_gp_changes(rsp, rnp, rdp);
		rnp->boost_time = jiffies + RCU_BOOST_DELAY_JIFFIES;
		mask = rnp->qsmask & ~rnp->qsmaskinitnext;
		rnp->rcu_gp_init_mask = mask;
		if ((mask || rnp->wait_blkd_tasks) && rcu_is_leaf_node(rnp))
			rcu_report_qs_rnp(mask, rsp, rnp, rnp->gp_seq, flags);
		else
			raw_spin_unlock_irqrestore_rcu_node(rnp, flags);
		WRITE_ONCE(rsp->gp_activity, jiffies);
	}
	return true;
}

/* Wake-up condition of the forcing wait; the flags read last count. */
static bool rcu_gp_fqs_check_wake(struct rcu_state *rsp, int *gfp)
{
	struct rcu_node *rnp = rcu_get_root(rsp);

	*gfp = READ_ONCE(rsp->gp_flags);
	if (*gfp & RCU_GP_FLAG_FQS)
		return true;
	if (!READ_ONCE(rnp->qsmask) && !rcu_preempt_blocked_readers_cgp(rnp))
		return true;
	return false;
}

static void rcu_gp_fqs(struct rcu_state *rsp, bool first_time)
{
	struct rcu_node *rnp = rcu_get_root(rsp);

	WRITE_ONCE(rsp->gp_activity, jiffies);
	rsp->n_force_qs++;
	if (first_time)
		force_qs_rnp(rsp, dyntick_save_progress_counter);
	else
		force_qs_rnp(rsp, rcu_implicit_dynticks_qs);
	if (READ_ONCE(rsp->gp_flags) & RCU_GP_FLAG_FQS) {
		raw_spin_lock_irq_rcu_node(rnp);
		WRITE_ONCE(rsp->gp_flags, READ_ONCE(rsp->gp_flags) & ~RCU_GP_FLAG_FQS);
		raw_spin_unlock_irq_rcu_node(rnp);
	}
}

/* Writes the end of the grace period into every node, then into the
 * flavour; starts the next one at once when callbacks asked for it. */
static void rcu_gp_cleanup(struct rcu_state *rsp)
{
	struct rcu_node *rnp = rcu_get_root(rsp);
	unsigned long gp_duration, new_gp_seq;
	struct rcu_data *rdp;
	bool needgp = false;

	WRITE_ONCE(rsp->gp_activity, jiffies);
	raw_spin_lock_irq_rcu_node(rnp);
	gp_duration = jiffies - rsp->gp_start;
	if (gp_duration > rsp->gp_max)
		rsp->gp_max = gp_duration;
	raw_spin_unlock_irq_rcu_node(rnp);

	new_gp_seq = rsp->gp_seq;
	WARN_ON_ONCE(!rcu_seq_state(new_gp_seq));
	new_gp_seq = rcu_seq_endval(&new_gp_seq);
	rcu_for_each_node_breadth_first(rsp, rnp) {
		raw_spin_lock_irq_rcu_node(rnp);
		if (WARN_ON_ONCE(rcu_preempt_blocked_readers_cgp(rnp)))
			dump_blkd_tasks(rsp, rnp, 10);
		WARN_ON_ONCE(rnp->qsmask);
		WRITE_ONCE(rnp->gp_seq, new_gp_seq);
		rdp = this_cpu_ptr(rsp->rda);
		if (rnp == rdp->mynode)
			needgp = __note_gp_changes(rsp, rnp, rdp) || needgp;
		needgp = rcu_future_gp_cleanup(rnp) || needgp;
		raw_spin_unlock_irq_rcu_node(rnp);
		WRITE_ONCE(rsp->gp_activity, jiffies);
		rcu_gp_slow(rsp, gp_cleanup_delay);
	}

	rnp = rcu_get_root(rsp);
	raw_spin_lock_irq_rcu_node(rnp);
	rcu_seq_end(&rsp->gp_seq);
	rsp->gp_state = RCU_GP_IDLE;
	if (!needgp && rcu_seq_lt(rnp->gp_seq, rnp->gp_seq_needed))
		needgp = true;
	rdp = this_cpu_ptr(rsp->rda);
	if (!rcu_accelerate_cbs(rsp, rnp, rdp) && needgp) {
		WRITE_ONCE(rsp->gp_flags, RCU_GP_FLAG_INIT);
		rsp->gp_req_activity = jiffies;
	} else {
		WRITE_ONCE(rsp->gp_flags, rsp->gp_flags & RCU_GP_FLAG_INIT);
	}
	raw_spin_unlock_irq_rcu_node(rnp);
}

static int rcu_gp_kthread(void *arg)
{
	struct rcu_state *rsp = (struct rcu_state *)arg;
	struct rcu_node *rnp = rcu_get_root(rsp);
	bool first_gp_fqs;
	unsigned long j;
	int gf;

	for (;;) {
		/* Until a grace period is asked for. */
		for (;;) {
			rsp->gp_state = RCU_GP_WAIT_GPS;
			swait_event_idle_exclusive(rsp->gp_wq,
						   READ_ONCE(rsp->gp_flags) & RCU_GP_FLAG_INIT);
			rsp->gp_state = RCU_GP_DONE_GPS;
			if (rcu_gp_init(rsp))
				break;
			WRITE_ONCE(rsp->gp_activity, jiffies);
			WARN_ON(signal_pending(current));
		}

		/* Until the root has nothing left to wait for. */
		first_gp_fqs = true;
		j = jiffies_till_first_fqs;
		for (;;) {
			rsp->jiffies_force_qs = jiffies + j;
			WRITE_ONCE(rsp->jiffies_kick_kthreads, jiffies + 3 * j);
		again:
			rsp->gp_state = RCU_GP_WAIT_FQS;
			if (!rcu_gp_fqs_check_wake(rsp, &gf) && j)
				(void)swait_event_idle_timeout_exclusive(
					rsp->gp_wq, rcu_gp_fqs_check_wake(rsp, &gf), (long)j);
			rsp->gp_state = RCU_GP_DOING_FQS;
			if (!READ_ONCE(rnp->qsmask) && !rcu_preempt_blocked_readers_cgp(rnp))
				break;
			if (time_after_eq(jiffies, rsp->jiffies_force_qs) || (gf & RCU_GP_FLAG_FQS)) {
				rcu_gp_fqs(rsp, first_gp_fqs);
				first_gp_fqs = false;
				WRITE_ONCE(rsp->gp_activity, jiffies);
				j = jiffies_till_next_fqs;
				continue;
			}
			/* Woken early: the scan stays due when it was. */
			WRITE_ONCE(rsp->gp_activity, jiffies);
			WARN_ON(signal_pending(current));
			if (time_after(jiffies, rsp->jiffies_force_qs))
				j = 1;
			else
				j = rsp->jiffies_force_qs - jiffies;
			goto again;
		}

		rsp->gp_state = RCU_GP_CLEANUP;
		rcu_gp_cleanup(rsp);
		rsp->gp_state = RCU_GP_CLEANED;
	}
	return 0;
}

/* ---- Queueing callbacks ---- */

static void __call_rcu_core(struct rcu_state *rsp, struct rcu_data *rdp, struct rcu_head *head,
			    unsigned long flags)
{
	if (irqs_disabled_flags(flags) || !cpu_online(smp_processor_id()))
		return;
	if (unlikely(rcu_segcblist_n_cbs(&rdp->cblist) > rdp->qlen_last_fqs_check + qhimark)) {
		/* A flood: make sure a grace period is on its way, and lift
		 * the batch limit while one runs. */
		note_gp_changes(rsp, rdp);
		if (!rcu_gp_in_progress(rsp)) {
			rcu_accelerate_cbs_unlocked(rsp, rdp->mynode, rdp);
		} else {
			rdp->blimit = LONG_MAX;
			if (rsp->n_force_qs == rdp->n_force_qs_snap &&
			    rcu_segcblist_first_pend_cb(&rdp->cblist) != head)
				force_quiescent_state(rsp);
			rdp->n_force_qs_snap = rsp->n_force_qs;
			rdp->qlen_last_fqs_check = rcu_segcblist_n_cbs(&rdp->cblist);
		}
	}
}

static void __call_rcu(struct rcu_head *head, rcu_callback_t func, struct rcu_state *rsp,
		       bool lazy)
{
	struct rcu_data *rdp;
	unsigned long flags;

	/* A misaligned head is queued anyway. */
	WARN_ON_ONCE((unsigned long)head & (sizeof(void *) - 1));
	head->func = func;
	head->next = NULL;
	local_irq_save(flags);
	rdp = this_cpu_ptr(rsp->rda);

	if (unlikely(!rcu_segcblist_is_enabled(&rdp->cblist))) {
		/* A disabled list is empty.  Before start-up it is set up
		 * here; after start-up it should not be disabled on a CPU
		 * that runs, but dropping the callback would hang its
		 * waiters and leak its memory: warn and take it. */
		if (rdp->mynode)
			WARN_ON_ONCE(1);
		else
			WARN_ON_ONCE(!rcu_is_watching());
		if (rcu_segcblist_empty(&rdp->cblist))
			rcu_segcblist_init(&rdp->cblist);
	}
	rcu_segcblist_enqueue(&rdp->cblist, head, lazy);
	if (!rcu_is_watching())
		invoke_rcu_core();
	__call_rcu_core(rsp, rdp, head, flags);
	local_irq_restore(flags);
}

void call_rcu_sched(struct rcu_head *head, rcu_callback_t func)
{
	__call_rcu(head, func, &rcu_sched_state, false);
}
EXPORT_SYMBOL_GPL(call_rcu_sched);

void call_rcu(struct rcu_head *head, rcu_callback_t func)
{
	__call_rcu(head, func, &rcu_preempt_state, false);
}
EXPORT_SYMBOL_GPL(call_rcu);

void kfree_call_rcu(struct rcu_head *head, rcu_callback_t func)
{
	__call_rcu(head, func, &rcu_preempt_state, true);
}
EXPORT_SYMBOL_GPL(kfree_call_rcu);

unsigned long get_state_synchronize_rcu(void)
{
	smp_mb();
	return rcu_seq_snap(&rcu_preempt_state.gp_seq);
}
EXPORT_SYMBOL_GPL(get_state_synchronize_rcu);

void cond_synchronize_rcu(unsigned long oldstate)
{
	if (!rcu_seq_done(&rcu_preempt_state.gp_seq, oldstate))
		synchronize_rcu();
	else
		smp_mb();
}
EXPORT_SYMBOL_GPL(cond_synchronize_rcu);

unsigned long get_state_synchronize_sched(void)
{
	smp_mb();
	return rcu_seq_snap(&rcu_sched_state.gp_seq);
}
EXPORT_SYMBOL_GPL(get_state_synchronize_sched);

void cond_synchronize_sched(unsigned long oldstate)
{
	if (!rcu_seq_done(&rcu_sched_state.gp_seq, oldstate))
		synchronize_sched();
	else
		smp_mb();
}
EXPORT_SYMBOL_GPL(cond_synchronize_sched);

/* ---- Waiting for grace periods ---- */

/* With at most one CPU online, a caller that may block is itself a
 * grace period of the sched flavour. */
bool rcu_blocking_is_gp(void)
{
	bool ret;

	preempt_disable();
	ret = num_online_cpus() <= 1;
	preempt_enable();
	return ret;
}

void synchronize_sched(void)
{
	if (rcu_blocking_is_gp())
		return;
	if (rcu_gp_is_expedited())
		synchronize_sched_expedited();
	else
		wait_rcu_gp(call_rcu_sched);
}
EXPORT_SYMBOL_GPL(synchronize_sched);

/* Never a no-op once the scheduler runs, even on one CPU: a reader may
 * be preempted in its section. */
void synchronize_rcu(void)
{
	if (rcu_scheduler_active == 0)
		return;
	if (rcu_gp_is_expedited())
		synchronize_rcu_expedited();
	else
		wait_rcu_gp(call_rcu);
}
EXPORT_SYMBOL_GPL(synchronize_rcu);

/* ---- Barriers ---- */

static void rcu_barrier_callback(struct rcu_head *rhp)
{
	struct rcu_state *rsp = container_of(rhp, struct rcu_data, barrier_head)->rsp;

	if (atomic_dec_and_test(&rsp->barrier_cpu_count))
		complete(&rsp->barrier_completion);
}

/* On the CPU, interrupts off: the barrier's callback goes behind the last
 * one queued there, in that callback's segment. */
static void rcu_barrier_func(void *info)
{
	struct rcu_state *rsp = (struct rcu_state *)info;
	struct rcu_data *rdp = raw_cpu_ptr(rsp->rda);

	rdp->barrier_head.func = rcu_barrier_callback;
	if (rcu_segcblist_entrain(&rdp->cblist, &rdp->barrier_head, false))
		atomic_inc(&rsp->barrier_cpu_count);
}

/* Waits until every callback queued before the call has run.  Callers
 * that arrive while a barrier runs share the next one.  Sleeps. */
void _rcu_barrier(struct rcu_state *rsp)
{
	unsigned long s = rcu_seq_snap(&rsp->barrier_sequence);
	int cpu;

	mutex_lock(&rsp->barrier_mutex);
	if (rcu_seq_done(&rsp->barrier_sequence, s)) {
		smp_mb();
		mutex_unlock(&rsp->barrier_mutex);
		return;
	}
	rcu_seq_start(&rsp->barrier_sequence);

	init_completion(&rsp->barrier_completion);
	/* The initiator's own reference, until every CPU was asked. */
	atomic_set(&rsp->barrier_cpu_count, 1);
	cpus_read_lock();
	for_each_possible_cpu(cpu) {
		struct rcu_data *rdp = per_cpu_ptr(rsp->rda, cpu);

		if (!cpu_online(cpu) || !rcu_segcblist_n_cbs(&rdp->cblist))
			continue;
		(void)smp_call_function_single(cpu, rcu_barrier_func, rsp, 1);
	}
	cpus_read_unlock();
	if (atomic_dec_and_test(&rsp->barrier_cpu_count))
		complete(&rsp->barrier_completion);
	wait_for_completion(&rsp->barrier_completion);

	rcu_seq_end(&rsp->barrier_sequence);
	mutex_unlock(&rsp->barrier_mutex);
}

void rcu_barrier(void)
{
	_rcu_barrier(&rcu_preempt_state);
}
EXPORT_SYMBOL_GPL(rcu_barrier);

void rcu_barrier_sched(void)
{
	_rcu_barrier(&rcu_sched_state);
}
EXPORT_SYMBOL_GPL(rcu_barrier_sched);

/* ---- Core work and callback invocation: the rcuc threads ---- */

void rcu_wake_cond(struct task_struct *t, int status)
{
	/* A yielding thread finishes its pause, unless idle asks. */
	if (status != RCU_KTHREAD_YIELDING || is_idle_task(current))
		wake_up_process(t);
}

void invoke_rcu_core(void)
{
	unsigned long flags;
	struct task_struct *t;

	local_irq_save(flags);
	if (cpu_online(smp_processor_id())) {
		__this_cpu_write(rcu_cpu_has_work, 1);
		t = __this_cpu_read(rcu_cpu_kthread_task);
		if (t && current != t)
			rcu_wake_cond(t, __this_cpu_read(rcu_cpu_kthread_status));
	}
	local_irq_restore(flags);
}

/* Frees a lazy callback's object, or calls the callback; true for the
 * lazy kind. */
static bool __rcu_reclaim(struct rcu_head *head)
{
	unsigned long offset = (unsigned long)head->func;

	if (__is_kfree_rcu_offset(offset)) {
		kfree((char *)head - offset);
		return true;
	}
	head->func(head);
	return false;
}

/* Runs a batch of ready callbacks with interrupts enabled: at most
 * blimit when something else wants the CPU. */
static void rcu_do_batch(struct rcu_state *rsp, struct rcu_data *rdp)
{
	struct rcu_cblist rcl = RCU_CBLIST_INITIALIZER(rcl);
	struct rcu_head *rhp;
	unsigned long flags;
	long bl, count;

	if (!rcu_segcblist_ready_cbs(&rdp->cblist))
		return;
	local_irq_save(flags);
	WARN_ON_ONCE(!cpu_online(smp_processor_id()));
	bl = rdp->blimit;
	rcu_segcblist_extract_done_cbs(&rdp->cblist, &rcl);
	local_irq_restore(flags);

	for (rhp = rcu_cblist_dequeue(&rcl); rhp; rhp = rcu_cblist_dequeue(&rcl)) {
		if (__rcu_reclaim(rhp))
			rcl.len_lazy--;
		if (-rcl.len >= bl &&
		    (need_resched() || (!is_idle_task(current) && !rcu_is_callbacks_kthread())))
			break;
	}

	local_irq_save(flags);
	rcu_segcblist_insert_done_cbs(&rdp->cblist, &rcl);
	smp_mb();
	rcu_segcblist_insert_count(&rdp->cblist, &rcl);
	count = rcu_segcblist_n_cbs(&rdp->cblist);
	if (rdp->blimit == LONG_MAX && count <= qlowmark)
		rdp->blimit = blimit;
	if (count == 0 && rdp->qlen_last_fqs_check != 0) {
		rdp->qlen_last_fqs_check = 0;
		rdp->n_force_qs_snap = rsp->n_force_qs;
	} else if (count < rdp->qlen_last_fqs_check - qhimark) {
		rdp->qlen_last_fqs_check = count;
	}
	WARN_ON_ONCE(rcu_segcblist_empty(&rdp->cblist) != (count == 0));
	local_irq_restore(flags);

	if (rcu_segcblist_ready_cbs(&rdp->cblist))
		invoke_rcu_core();
}

static void __rcu_process_callbacks(struct rcu_state *rsp)
{
	struct rcu_data *rdp = raw_cpu_ptr(rsp->rda);
	unsigned long flags;

	WARN_ON_ONCE(!rdp->beenonline);
	note_gp_changes(rsp, rdp);
	if (rdp->core_needs_qs && !rdp->cpu_no_qs.b.norm)
		rcu_report_qs_rdp(rsp, rdp);

	if (!rcu_gp_in_progress(rsp) && rcu_segcblist_is_enabled(&rdp->cblist)) {
		local_irq_save(flags);
		if (!rcu_segcblist_restempty(&rdp->cblist, RCU_NEXT_READY_TAIL))
			rcu_accelerate_cbs_unlocked(rsp, rdp->mynode, rdp);
		local_irq_restore(flags);
	}

	if (rcu_segcblist_ready_cbs(&rdp->cblist) && rcu_scheduler_fully_active)
		rcu_do_batch(rsp, rdp);
}

static void rcu_process_callbacks(void)
{
	struct rcu_state *rsp;

	if (!cpu_online(smp_processor_id()))
		return;
	for_each_rcu_flavor(rsp)
		__rcu_process_callbacks(rsp);
}

static int rcu_cpu_kthread_should_run(unsigned int cpu)
{
	return __this_cpu_read(rcu_cpu_has_work);
}

static void rcu_cpu_kthread_setup(unsigned int cpu)
{
	struct sched_param sp = { .sched_priority = clamp(kthread_prio, 1, 99) };

	(void)sched_setscheduler_nocheck(current, SCHED_FIFO, &sp);
}

static void rcu_cpu_kthread_park(unsigned int cpu)
{
	per_cpu(rcu_cpu_kthread_status, cpu) = RCU_KTHREAD_OFFCPU;
}

/* One activation: up to 10 passes while work keeps arriving, then a
 * pause of 2 jiffies. */
static void rcu_cpu_kthread(unsigned int cpu)
{
	unsigned int *statusp = this_cpu_ptr(&rcu_cpu_kthread_status);
	char work, *workp = this_cpu_ptr(&rcu_cpu_has_work);

	for (int spincnt = 0; spincnt < 10; spincnt++) {
		local_bh_disable();
		*statusp = RCU_KTHREAD_RUNNING;
		this_cpu_inc(rcu_cpu_kthread_loops);
		local_irq_disable();
		work = *workp;
		*workp = 0;
		local_irq_enable();
		if (work)
			rcu_process_callbacks();
		local_bh_enable();
		if (*workp == 0) {
			*statusp = RCU_KTHREAD_WAITING;
			return;
		}
	}
	*statusp = RCU_KTHREAD_YIELDING;
	rcu_pause(2);
	*statusp = RCU_KTHREAD_WAITING;
}

static struct smp_hotplug_thread rcu_cpu_thread_spec = {
	.store = &rcu_cpu_kthread_task,
	.thread_should_run = rcu_cpu_kthread_should_run,
	.thread_fn = rcu_cpu_kthread,
	.setup = rcu_cpu_kthread_setup,
	.park = rcu_cpu_kthread_park,
	.thread_comm = "rcuc/%u",
};

static int __init rcu_spawn_core_kthreads(void)
{
	int cpu;

	for_each_possible_cpu(cpu)
		per_cpu(rcu_cpu_has_work, cpu) = 0;
	if (smpboot_register_percpu_thread(&rcu_cpu_thread_spec))
		panic("%s: Could not start rcuc kthread, OOM is now expected behavior\n", __func__);
	return 0;
}
early_initcall(rcu_spawn_core_kthreads);

static int __init rcu_spawn_gp_kthread(void)
{
	int kthread_prio_in = kthread_prio;
	struct rcu_state *rsp;
	struct task_struct *t;
	unsigned long flags;

	if (kthread_prio < 1)
		kthread_prio = 1;
	else if (kthread_prio > 99)
		kthread_prio = 99;
	if (kthread_prio != kthread_prio_in)
		pr_alert("%s(): Limited prio to %d from %d\n", __func__, kthread_prio,
			 kthread_prio_in);

	rcu_scheduler_fully_active = 1;
	for_each_rcu_flavor(rsp) {
		struct sched_param sp = { .sched_priority = kthread_prio };
		struct rcu_node *rnp = rcu_get_root(rsp);

		t = kthread_create(rcu_gp_kthread, rsp, "%s", rsp->name);
		if (IS_ERR(t))
			panic("%s: could not start the %s thread\n", __func__, rsp->name);
		raw_spin_lock_irqsave_rcu_node(rnp, flags);
		WRITE_ONCE(rsp->gp_kthread, t);
		raw_spin_unlock_irqrestore_rcu_node(rnp, flags);
		(void)sched_setscheduler_nocheck(t, SCHED_FIFO, &sp);
		wake_up_process(t);
	}
	rcu_spawn_boost_kthreads();
	return 0;
}
early_initcall(rcu_spawn_gp_kthread);

/* ---- CPU hot-plug ---- */

int rcutree_prepare_cpu(unsigned int cpu)
{
	struct rcu_state *rsp;

	for_each_rcu_flavor(rsp) {
		struct rcu_data *rdp = per_cpu_ptr(rsp->rda, cpu);
		struct rcu_node *rnp = rcu_get_root(rsp);
		unsigned long flags;

		raw_spin_lock_irqsave_rcu_node(rnp, flags);
		rdp->qlen_last_fqs_check = 0;
		rdp->n_force_qs_snap = rsp->n_force_qs;
		rdp->blimit = blimit;
		if (rcu_segcblist_empty(&rdp->cblist) && !rcu_segcblist_n_cbs(&rdp->cblist))
			rcu_segcblist_init(&rdp->cblist);
		rdp->dynticks->dynticks_nesting = 1;
		raw_spin_unlock_rcu_node(rnp);

		rnp = rdp->mynode;
		raw_spin_lock_rcu_node(rnp);
		rdp->beenonline = true;
		rdp->gp_seq = rnp->gp_seq;
		rdp->gp_seq_needed = rnp->gp_seq;
		rdp->cpu_no_qs.b.norm = true;
		rdp->rcu_qs_ctr_snap = per_cpu(rcu_dynticks, cpu).rcu_qs_ctr;
		rdp->core_needs_qs = false;
		rdp->rcu_iw_pending = false;
		rdp->rcu_iw_gp_seq = rnp->gp_seq - 1;
		raw_spin_unlock_irqrestore_rcu_node(rnp, flags);
	}
	if (rcu_scheduler_fully_active)
		(void)rcu_spawn_one_boost_kthread(&rcu_preempt_state,
						  per_cpu_ptr(&rcu_preempt_data, cpu)->mynode);
	return 0;
}

/* The incoming CPU, early: it joins the next grace period's masks and is
 * quiescent for a running one that waits for it. */
void rcu_cpu_starting(unsigned int cpu)
{
	struct rcu_state *rsp;

	if (per_cpu(rcu_cpu_started, cpu))
		return;
	per_cpu(rcu_cpu_started, cpu) = 1;

	for_each_rcu_flavor(rsp) {
		struct rcu_data *rdp = per_cpu_ptr(rsp->rda, cpu);
		struct rcu_node *rnp = rdp->mynode;
		unsigned long flags, mask = rdp->grpmask, oldmask;

		raw_spin_lock_irqsave_rcu_node(rnp, flags);
		rnp->qsmaskinitnext |= mask;
		oldmask = rnp->expmaskinitnext;
		rnp->expmaskinitnext |= mask;
		oldmask ^= rnp->expmaskinitnext;
		smp_store_release(&rsp->ncpus, rsp->ncpus + (int)hweight_long(oldmask));
		rcu_gpnum_ovf(rnp, rdp);
		rdp->rcu_onl_gp_seq = READ_ONCE(rsp->gp_seq);
		rdp->rcu_onl_gp_flags = READ_ONCE(rsp->gp_flags);
		if (rnp->qsmask & mask)
			rcu_report_qs_rnp(mask, rsp, rnp, rnp->gp_seq, flags);
		else
			raw_spin_unlock_irqrestore_rcu_node(rnp, flags);
	}
	smp_mb();
}

int rcutree_online_cpu(unsigned int cpu)
{
	struct rcu_state *rsp;

	for_each_rcu_flavor(rsp) {
		struct rcu_data *rdp = per_cpu_ptr(rsp->rda, cpu);
		struct rcu_node *rnp = rdp->mynode;
		unsigned long flags;

		raw_spin_lock_irqsave_rcu_node(rnp, flags);
		rnp->ffmask |= rdp->grpmask;
		raw_spin_unlock_irqrestore_rcu_node(rnp, flags);
	}
	if (rcu_scheduler_active == 0)
		return 0;
	sync_sched_exp_online_cleanup((int)cpu);
	rcu_boost_kthread_setaffinity(per_cpu_ptr(&rcu_preempt_data, cpu)->mynode, -1);
	return 0;
}

int rcutree_offline_cpu(unsigned int cpu)
{
	struct rcu_state *rsp;

	for_each_rcu_flavor(rsp) {
		struct rcu_data *rdp = per_cpu_ptr(rsp->rda, cpu);
		struct rcu_node *rnp = rdp->mynode;
		unsigned long flags;

		raw_spin_lock_irqsave_rcu_node(rnp, flags);
		rnp->ffmask &= ~rdp->grpmask;
		raw_spin_unlock_irqrestore_rcu_node(rnp, flags);
	}
	rcu_boost_kthread_setaffinity(per_cpu_ptr(&rcu_preempt_data, cpu)->mynode, (int)cpu);
	return 0;
}

int rcutree_dying_cpu(unsigned int cpu)
{
	return 0;
}

/* The dying CPU's last RCU action, interrupts off: quiescent for any
 * grace period that waits for it, then out of the online mask. */
void rcu_report_dead(unsigned int cpu)
{
	struct rcu_state *rsp;

	preempt_disable();
	rcu_report_exp_rdp(&rcu_sched_state, this_cpu_ptr(&rcu_sched_data), true);
	preempt_enable();
	for_each_rcu_flavor(rsp) {
		struct rcu_data *rdp = per_cpu_ptr(rsp->rda, cpu);
		struct rcu_node *rnp = rdp->mynode;
		unsigned long flags, mask = rdp->grpmask;

		raw_spin_lock_irqsave(&rsp->ofl_lock, flags);
		raw_spin_lock_rcu_node(rnp);
		rdp->rcu_ofl_gp_seq = READ_ONCE(rsp->gp_seq);
		rdp->rcu_ofl_gp_flags = READ_ONCE(rsp->gp_flags);
		if (rnp->qsmask & mask) {
			/* Reported before the online bit goes, so no grace
			 * period waits for a CPU it does not know. */
			rcu_report_qs_rnp(mask, rsp, rnp, rnp->gp_seq, flags);
			local_irq_save(flags);
			raw_spin_lock_rcu_node(rnp);
		}
		rnp->qsmaskinitnext &= ~mask;
		raw_spin_unlock_rcu_node(rnp);
		raw_spin_unlock_irqrestore(&rsp->ofl_lock, flags);
	}
	per_cpu(rcu_cpu_started, cpu) = 0;
}

int rcutree_dead_cpu(unsigned int cpu)
{
	rcu_boost_kthread_setaffinity(per_cpu_ptr(&rcu_preempt_data, cpu)->mynode, -1);
	return 0;
}

/* Moves the dead CPU's callbacks to the running one: ready ones stay
 * ready, the rest wait for a grace period the survivor assigns. */
static void rcu_migrate_callbacks(int cpu, struct rcu_state *rsp)
{
	struct rcu_data *rdp = per_cpu_ptr(rsp->rda, cpu);
	struct rcu_node *rnp_root = rcu_get_root(rsp);
	struct rcu_data *my_rdp;
	unsigned long flags;
	bool needwake;

	if (rcu_segcblist_empty(&rdp->cblist))
		return;
	local_irq_save(flags);
	my_rdp = this_cpu_ptr(rsp->rda);
	raw_spin_lock_rcu_node(rnp_root);
	needwake = rcu_advance_cbs(rsp, rnp_root, rdp) || rcu_advance_cbs(rsp, rnp_root, my_rdp);
	rcu_segcblist_merge(&my_rdp->cblist, &rdp->cblist);
	WARN_ON_ONCE(rcu_segcblist_empty(&my_rdp->cblist) != !rcu_segcblist_n_cbs(&my_rdp->cblist));
	raw_spin_unlock_irqrestore_rcu_node(rnp_root, flags);
	if (needwake)
		rcu_gp_kthread_wake(rsp);
	WARN_ONCE(rcu_segcblist_n_cbs(&rdp->cblist) != 0 || !rcu_segcblist_empty(&rdp->cblist),
		  "rcu_cleanup_dead_cpu: Callbacks on offline CPU %d: qlen=%lu, 1stCB=%p\n", cpu,
		  rcu_segcblist_n_cbs(&rdp->cblist), rcu_segcblist_first_cb(&rdp->cblist));
}

void rcutree_migrate_callbacks(int cpu)
{
	struct rcu_state *rsp;

	for_each_rcu_flavor(rsp)
		rcu_migrate_callbacks(cpu, rsp);
}

/* ---- Start-up ---- */

static void rcu_init_one(struct rcu_state *rsp)
{
	struct rcu_node *rnp;
	int i;

	rsp->gp_state = RCU_GP_IDLE;
	rsp->jiffies_force_qs = rsp->gp_start = rsp->gp_activity = jiffies;
	raw_spin_lock_init(&rsp->ofl_lock);
	mutex_init(&rsp->barrier_mutex);
	mutex_init(&rsp->exp_mutex);
	mutex_init(&rsp->exp_wake_mutex);
	init_completion(&rsp->barrier_completion);
	atomic_set(&rsp->barrier_cpu_count, 0);

	rcu_init_one_nodes(rsp);
	rcu_for_each_node_breadth_first(rsp, rnp) {
		rt_mutex_init(&rnp->boost_mtx);
		spin_lock_init(&rnp->exp_lock);
		for (int k = 0; k < 4; k++)
			init_waitqueue_head(&rnp->exp_wq[k]);
	}
	init_swait_queue_head(&rsp->gp_wq);
	init_swait_queue_head(&rsp->expedited_wq);

	rnp = rcu_first_leaf_node(rsp);
	for_each_possible_cpu(i) {
		struct rcu_data *rdp = per_cpu_ptr(rsp->rda, i);

		while (i > rnp->grphi)
			rnp++;
		rdp->mynode = rnp;
		rdp->grpmask = leaf_node_cpu_bit(rnp, i);
		rdp->dynticks = &per_cpu(rcu_dynticks, i);
		WARN_ON_ONCE(rdp->dynticks->dynticks_nesting != 1);
		WARN_ON_ONCE(rcu_dynticks_in_eqs(rcu_dynticks_snap(rdp->dynticks)));
		rdp->rcu_ofl_gp_seq = rsp->gp_seq;
		rdp->rcu_ofl_gp_flags = RCU_GP_CLEANED;
		rdp->rcu_onl_gp_seq = rsp->gp_seq;
		rdp->rcu_onl_gp_flags = RCU_GP_CLEANED;
		rdp->cpu = i;
		rdp->rsp = rsp;
	}
	list_add(&rsp->flavors, &rcu_struct_flavors);
}

static void rcu_bootup_announce(void)
{
	pr_info("Preemptible hierarchical RCU implementation.\n");
	if (rcu_fanout_exact)
		pr_info("\tHierarchical RCU autobalancing is disabled.\n");
	if (rcu_fanout_leaf != RCU_FANOUT_LEAF)
		pr_info("\tBoot-time adjustment of leaf fanout to %d.\n", rcu_fanout_leaf);
	if (nr_cpu_ids != NR_CPUS)
		pr_info("\tRCU restricting CPUs from NR_CPUS=%d to nr_cpu_ids=%u.\n", NR_CPUS,
			nr_cpu_ids);
	pr_info("\tRCU priority boosting: priority %d delay %d ms.\n", kthread_prio,
		RCU_BOOST_DELAY_JIFFIES * 1000 / HZ);
	if (blimit != 10)
		pr_info("\tBoot-time adjustment of callback invocation limit to %ld.\n", blimit);
	if (qhimark != 10000)
		pr_info("\tBoot-time adjustment of callback high-water mark to %ld.\n", qhimark);
	if (qlowmark != 100)
		pr_info("\tBoot-time adjustment of callback low-water mark to %ld.\n", qlowmark);
	if (jiffies_till_first_fqs != ULONG_MAX)
		pr_info("\tBoot-time adjustment of first FQS scan delay to %ld jiffies.\n",
			jiffies_till_first_fqs);
	if (jiffies_till_next_fqs != ULONG_MAX)
		pr_info("\tBoot-time adjustment of subsequent FQS scan delay to %ld jiffies.\n",
			jiffies_till_next_fqs);
	if (rcu_kick_kthreads)
		pr_info("\tKick kthreads if too-long grace period.\n");
	if (gp_preinit_delay)
		pr_info("\tRCU debug GP pre-init slowdown %d jiffies.\n", gp_preinit_delay);
	if (gp_init_delay)
		pr_info("\tRCU debug GP init slowdown %d jiffies.\n", gp_init_delay);
	rcupdate_announce_bootup_oddness();
}

void __init rcu_init(void)
{
	int cpu;

	rcu_early_boot_tests();
	rcu_bootup_announce();
	rcu_init_geometry();
	rcu_init_one(&rcu_sched_state);
	if (dump_tree)
		rcu_dump_rcu_node_tree(&rcu_sched_state);
	rcu_init_one(&rcu_preempt_state);

	rcu_register_pm_notifier();

	for_each_online_cpu(cpu) {
		rcutree_prepare_cpu(cpu);
		rcu_cpu_starting(cpu);
		rcutree_online_cpu(cpu);
	}

	/* Expedited grace periods and sleepable RCU queue their work here
	 * (with the rest of RCU). */
	rcu_gp_wq = alloc_workqueue("rcu_gp", WQ_MEM_RECLAIM, 0);
	WARN_ON_ONCE(!rcu_gp_wq);
	rcu_par_gp_wq = alloc_workqueue("rcu_par_gp", WQ_MEM_RECLAIM, 0);
	WARN_ON_ONCE(!rcu_par_gp_wq);
}

/* ---- Boot parameters and accessors ---- */

int param_set_first_fqs_jiffies(const char *val, const struct kernel_param *kp)
{
	unsigned long j;
	int ret = kstrtoul(val, 0, &j);

	if (!ret)
		WRITE_ONCE(*(unsigned long *)kp->arg, j > HZ ? HZ : j);
	return ret;
}

int param_set_next_fqs_jiffies(const char *val, const struct kernel_param *kp)
{
	unsigned long j;
	int ret = kstrtoul(val, 0, &j);

	if (!ret)
		WRITE_ONCE(*(unsigned long *)kp->arg, j > HZ ? HZ : (j ?: 1));
	return ret;
}

static const struct kernel_param_ops first_fqs_jiffies_ops = {
	.flags = 0,
	.set = param_set_first_fqs_jiffies,
	.get = param_get_ulong,
	.free = NULL,
};

static const struct kernel_param_ops next_fqs_jiffies_ops = {
	.flags = 0,
	.set = param_set_next_fqs_jiffies,
	.get = param_get_ulong,
	.free = NULL,
};

unsigned long rcu_get_gp_seq(void)
{
	return READ_ONCE(rcu_preempt_state.gp_seq);
}
EXPORT_SYMBOL_GPL(rcu_get_gp_seq);

unsigned long rcu_sched_get_gp_seq(void)
{
	return READ_ONCE(rcu_sched_state.gp_seq);
}
EXPORT_SYMBOL_GPL(rcu_sched_get_gp_seq);

unsigned long rcu_exp_batches_completed(void)
{
	return rcu_preempt_state.expedited_sequence;
}
EXPORT_SYMBOL_GPL(rcu_exp_batches_completed);

unsigned long rcu_exp_batches_completed_sched(void)
{
	return rcu_sched_state.expedited_sequence;
}
EXPORT_SYMBOL_GPL(rcu_exp_batches_completed_sched);

int rcu_get_gp_kthreads_prio(void)
{
	return kthread_prio;
}
EXPORT_SYMBOL_GPL(rcu_get_gp_kthreads_prio);

void rcutorture_get_gp_data(int test_type, int *flags, unsigned long *gp_seq)
{
	struct rcu_state *rsp;

	if (test_type == 0)
		rsp = &rcu_preempt_state;
	else if (test_type == 2)
		rsp = &rcu_sched_state;
	else
		return;
	*flags = READ_ONCE(rsp->gp_flags);
	*gp_seq = rcu_seq_current(&rsp->gp_seq);
}
EXPORT_SYMBOL_GPL(rcutorture_get_gp_data);

void show_rcu_gp_kthreads(void)
{
	struct rcu_state *rsp;
	struct rcu_node *rnp;
	int cpu;

	for_each_rcu_flavor(rsp) {
		pr_info("%s: wait state: %d ->state: %#lx\n", rsp->name, rsp->gp_state,
			rsp->gp_kthread ? (unsigned long)rsp->gp_kthread->state : ~0UL);
		rcu_for_each_node_breadth_first(rsp, rnp) {
			if (!rcu_seq_gt(rnp->gp_seq_needed, rsp->gp_seq))
				continue;
			pr_info("\trcu_node %d:%d ->gp_seq %lu ->gp_seq_needed %lu\n", rnp->grplo,
				rnp->grphi, rnp->gp_seq, rnp->gp_seq_needed);
			if (!rcu_is_leaf_node(rnp))
				continue;
			for_each_leaf_node_possible_cpu(rnp, cpu) {
				struct rcu_data *rdp = per_cpu_ptr(rsp->rda, cpu);

				if (READ_ONCE(rdp->gpwrap) ||
				    !rcu_seq_gt(rdp->gp_seq_needed, rsp->gp_seq))
					continue;
				pr_info("\tcpu %d ->gp_seq_needed %lu\n", cpu, rdp->gp_seq_needed);
			}
		}
	}
}
EXPORT_SYMBOL_GPL(show_rcu_gp_kthreads);

} /* extern "C" */

module_param(blimit, long, 0444);
module_param(qhimark, long, 0444);
module_param(qlowmark, long, 0444);
module_param_cb(jiffies_till_first_fqs, &first_fqs_jiffies_ops, &jiffies_till_first_fqs, 0644);
module_param_cb(jiffies_till_next_fqs, &next_fqs_jiffies_ops, &jiffies_till_next_fqs, 0644);
module_param(jiffies_till_sched_qs, ulong, 0444);
module_param(kthread_prio, int, 0644);
module_param(rcu_fanout_leaf, int, 0444);
module_param(rcu_fanout_exact, bool, 0444);
module_param(dump_tree, bool, 0444);
module_param(rcu_kick_kthreads, bool, 0644);
module_param(gp_preinit_delay, int, 0444);
module_param(gp_init_delay, int, 0444);
module_param(gp_cleanup_delay, int, 0444);
