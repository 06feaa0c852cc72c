/* RCU stall warnings: a grace period that lasts too long is reported
 * with the CPUs and preempted readers holding it up, back-traces of the
 * guilty CPUs and the state of the grace-period thread.
 *
 * Every CPU checks on its tick (rcu_check_cpu_stall); the
 * compare-and-exchange on jiffies_stall lets one CPU report per
 * interval, and each report moves the next one three timeouts on.
 * Reports print under one node lock at a time and change nothing but
 * the due times (and wake the grace-period thread). */
#define pr_fmt(fmt) "rcu: " fmt

#include <tarel/cpumask.h>
#include <tarel/export.h>
#include <tarel/jiffies.h>
#include <tarel/interrupt.h>
#include <tarel/kernel_stat.h>
#include <tarel/nmi.h>
#include <tarel/notifier.h>
#include <tarel/panic.h>
#include <tarel/printk.h>
#include <tarel/rcupdate.h>
#include <tarel/sched.h>

#include "tree.h"

extern "C" {

/* Seconds before a stall warning; used between 3 and 300. */
int rcu_cpu_stall_timeout = 21;
/* 0: warnings on; 1: off (parameter, or after a panic); 2: off while
 * SysRq prints; 3: off while the trace buffer is dumped. */
int rcu_cpu_stall_suppress;
/* Panic at a stall report (its file comes with sysctl). */
int sysctl_panic_on_rcu_stall;

/* The stall timeout in jiffies, the parameter clamped to 3..300 s (and
 * written back clamped). */
int rcu_jiffies_till_stall_check(void)
{
	int till_stall_check = READ_ONCE(rcu_cpu_stall_timeout);

	if (till_stall_check < 3) {
		WRITE_ONCE(rcu_cpu_stall_timeout, 3);
		till_stall_check = 3;
	} else if (till_stall_check > 300) {
		WRITE_ONCE(rcu_cpu_stall_timeout, 300);
		till_stall_check = 300;
	}
	return till_stall_check * HZ;
}

/* No report until the next grace period starts (after the machine was
 * paused). */
void rcu_cpu_stall_reset(void)
{
	struct rcu_state *rsp;

	for_each_rcu_flavor(rsp)
		WRITE_ONCE(rsp->jiffies_stall, jiffies + ULONG_MAX / 2);
}

void rcu_sysrq_start(void)
{
	if (!rcu_cpu_stall_suppress)
		rcu_cpu_stall_suppress = 2;
}

/* A suppression of the parameter stays. */
void rcu_sysrq_end(void)
{
	if (rcu_cpu_stall_suppress == 2)
		rcu_cpu_stall_suppress = 0;
}

int rcu_panic(struct notifier_block *nb, unsigned long ev, void *ptr)
{
	rcu_cpu_stall_suppress = 1;
	return NOTIFY_DONE;
}

static struct rcu_node *rcu_get_root(struct rcu_state *rsp)
{
	return &rsp->node[0];
}

/* With rcu_kick_kthreads: wakes a grace-period thread that seems stuck,
 * dumping the trace buffer the first time. */
static void rcu_stall_kick_kthreads(struct rcu_state *rsp)
{
	static bool dumped;
	unsigned long j;

	if (!rcu_kick_kthreads)
		return;
	j = READ_ONCE(rsp->jiffies_kick_kthreads);
	if (time_after(jiffies, j) && rsp->gp_kthread &&
	    (rcu_gp_in_progress(rsp) || READ_ONCE(rsp->gp_flags))) {
		WARN_ONCE(1, "Kicking %s grace-period kthread\n", rsp->name);
		if (!dumped) {
			dumped = true;
			tracing_off();
			if (!rcu_cpu_stall_suppress)
				rcu_cpu_stall_suppress = 3;
			ftrace_dump(0); /* all CPUs */
			if (rcu_cpu_stall_suppress == 3)
				rcu_cpu_stall_suppress = 0;
		}
		wake_up_process(rsp->gp_kthread);
		WRITE_ONCE(rsp->jiffies_kick_kthreads, j + HZ);
	}
}

/* One CPU's line of a stall report. */
void print_cpu_stall_info(struct rcu_state *rsp, int cpu)
{
	struct rcu_data *rdp = per_cpu_ptr(rsp->rda, cpu);
	struct rcu_dynticks *rdtp = rdp->dynticks;
	unsigned long gps_behind, ticks_value;
	const char *ticks_title;
	char probe;

	/* A long report must not look like a lockup. */
	arch_touch_nmi_watchdog();
	touch_softlockup_watchdog();

	gps_behind = rcu_seq_ctr(rsp->gp_seq - rdp->gp_seq);
	if (gps_behind) {
		ticks_title = "GPs behind";
		ticks_value = gps_behind;
	} else {
		ticks_title = "ticks this GP";
		ticks_value = rdp->ticks_this_gp;
	}
	if (rdp->rcu_iw_pending) {
		unsigned long delta = rcu_seq_ctr(rdp->mynode->gp_seq - rdp->rcu_iw_gp_seq);

		probe = (char)('0' + (delta > 9 ? 9 : delta));
	} else {
		probe = rdp->rcu_iw_gp_seq == rdp->mynode->gp_seq ? '.' : '!';
	}
	pr_err("\t%d-%c%c%c%c: (%lu %s) idle=%03x/%ld/%#lx softirq=%u/%u fqs=%ld %s\n", cpu,
	       "O."[!!cpu_online(cpu)], "o."[!!(rdp->grpmask & rdp->mynode->qsmaskinit)],
	       "N."[!!(rdp->grpmask & rdp->mynode->qsmaskinitnext)], probe, ticks_value,
	       ticks_title, (unsigned int)(rcu_dynticks_snap(rdtp) & 0xfff),
	       rdtp->dynticks_nesting, (unsigned long)rdtp->dynticks_nmi_nesting,
	       rdp->softirq_snap, kstat_softirqs_cpu(RCU_SOFTIRQ, cpu),
	       (long)(READ_ONCE(rsp->n_force_qs) - rsp->n_force_qs_gpstart), "");
}

/* The grace-period thread has not run for two seconds. */
static void rcu_check_gp_kthread_starvation(struct rcu_state *rsp)
{
	unsigned long gpa = READ_ONCE(rsp->gp_activity);
	unsigned long j = jiffies;

	if (j - gpa <= 2 * HZ)
		return;
	pr_err("%s kthread starved for %ld jiffies! g%ld f%#x %s(%d) ->state=%#lx ->cpu=%d\n",
	       rsp->name, (long)(j - gpa), (long)rsp->gp_seq, rsp->gp_flags,
	       gp_state_getname(rsp->gp_state), rsp->gp_state,
	       rsp->gp_kthread ? (unsigned long)rsp->gp_kthread->state : ~0UL,
	       rsp->gp_kthread ? (int)task_cpu(rsp->gp_kthread) : -1);
	if (rsp->gp_kthread) {
		pr_err("RCU grace-period kthread stack dump:\n");
		sched_show_task(rsp->gp_kthread);
		wake_up_process(rsp->gp_kthread);
	}
}

/* A back-trace of every CPU still owing a quiescent state. */
static void rcu_dump_cpu_stacks(struct rcu_state *rsp)
{
	struct rcu_node *rnp;
	unsigned long flags;
	int cpu;

	rcu_for_each_leaf_node(rsp, rnp) {
		raw_spin_lock_irqsave_rcu_node(rnp, flags);
		for_each_leaf_node_possible_cpu(rnp, cpu)
			if (rnp->qsmask & leaf_node_cpu_bit(rnp, cpu))
				if (!trigger_single_cpu_backtrace(cpu))
					dump_cpu_task(cpu);
		raw_spin_unlock_irqrestore_rcu_node(rnp, flags);
	}
}

/* The preempted readers holding the normal grace period, shown. */
static void rcu_print_detail_task_stall_rnp(struct rcu_node *rnp)
{
	struct list_head *lhp;
	unsigned long flags;

	raw_spin_lock_irqsave_rcu_node(rnp, flags);
	if (rnp->gp_tasks) {
		for (lhp = rnp->gp_tasks; lhp != &rnp->blkd_tasks; lhp = lhp->next) {
			touch_nmi_watchdog();
			sched_show_task(container_of(lhp, struct task_struct, rcu_node_entry));
		}
	}
	raw_spin_unlock_irqrestore_rcu_node(rnp, flags);
}

static void rcu_print_detail_task_stall(struct rcu_state *rsp)
{
	struct rcu_node *rnp;

	rcu_print_detail_task_stall_rnp(rcu_get_root(rsp));
	rcu_for_each_leaf_node(rsp, rnp)
		rcu_print_detail_task_stall_rnp(rnp);
}

/* Leaf locked: the " P<pid>" of every preempted reader holding the
 * grace period; how many. */
static int rcu_print_task_stall(struct rcu_node *rnp)
{
	struct list_head *lhp;
	int ndetected = 0;

	if (!rnp->gp_tasks)
		return 0;
	pr_err("\tTasks blocked on level-%d rcu_node (CPUs %d-%d):", rnp->level, rnp->grplo,
	       rnp->grphi);
	for (lhp = rnp->gp_tasks; lhp != &rnp->blkd_tasks; lhp = lhp->next) {
		pr_cont(" P%d", container_of(lhp, struct task_struct, rcu_node_entry)->pid);
		ndetected++;
	}
	pr_cont("\n");
	return ndetected;
}

static unsigned long rcu_total_cbs(struct rcu_state *rsp)
{
	unsigned long totqlen = 0;
	int cpu;

	for_each_possible_cpu(cpu)
		totqlen += rcu_segcblist_n_cbs(&per_cpu_ptr(rsp->rda, cpu)->cblist);
	return totqlen;
}

static void print_other_cpu_stall(struct rcu_state *rsp, unsigned long gp_seq)
{
	struct rcu_node *rnp;
	unsigned long flags, gpa, j;
	int cpu, ndetected = 0;

	rcu_stall_kick_kthreads(rsp);
	if (rcu_cpu_stall_suppress)
		return;

	pr_err("INFO: %s detected stalls on CPUs/tasks:", rsp->name);
	pr_cont("\n");
	rcu_for_each_leaf_node(rsp, rnp) {
		raw_spin_lock_irqsave_rcu_node(rnp, flags);
		ndetected += rcu_print_task_stall(rnp);
		if (rnp->qsmask) {
			for_each_leaf_node_possible_cpu(rnp, cpu) {
				if (rnp->qsmask & leaf_node_cpu_bit(rnp, cpu)) {
					print_cpu_stall_info(rsp, cpu);
					ndetected++;
				}
			}
		}
		raw_spin_unlock_irqrestore_rcu_node(rnp, flags);
	}

	pr_err("\t");
	pr_cont("(detected by %d, t=%ld jiffies, g=%ld, q=%lu)\n", smp_processor_id(),
		(long)(jiffies - rsp->gp_start), (long)rsp->gp_seq, rcu_total_cbs(rsp));
	if (ndetected) {
		rcu_dump_cpu_stacks(rsp);
		rcu_print_detail_task_stall(rsp);
	} else {
		if (rcu_seq_current(&rsp->gp_seq) != gp_seq) {
			pr_err("INFO: Stall ended before state dump start\n");
		} else {
			j = jiffies;
			gpa = READ_ONCE(rsp->gp_activity);
			pr_err("All QSes seen, last %s kthread activity %ld (%ld-%ld), jiffies_till_next_fqs=%ld, root ->qsmask %#lx\n",
			       rsp->name, (long)(j - gpa), (long)j, (long)gpa,
			       (long)jiffies_till_next_fqs, rcu_get_root(rsp)->qsmask);
			sched_show_task(current);
		}
	}
	if (time_after_eq(jiffies, READ_ONCE(rsp->jiffies_stall)))
		WRITE_ONCE(rsp->jiffies_stall,
			   jiffies + 3 * (unsigned long)rcu_jiffies_till_stall_check() + 3);

	rcu_check_gp_kthread_starvation(rsp);
	if (sysctl_panic_on_rcu_stall)
		panic("RCU Stall\n");
	force_quiescent_state(rsp);
}

static void print_cpu_stall(struct rcu_state *rsp)
{
	struct rcu_data *rdp = this_cpu_ptr(rsp->rda);
	struct rcu_node *rnp = rcu_get_root(rsp);
	unsigned long flags;

	rcu_stall_kick_kthreads(rsp);
	if (rcu_cpu_stall_suppress)
		return;

	pr_err("INFO: %s self-detected stall on CPU", rsp->name);
	pr_cont("\n");
	raw_spin_lock_irqsave_rcu_node(rdp->mynode, flags);
	print_cpu_stall_info(rsp, smp_processor_id());
	raw_spin_unlock_irqrestore_rcu_node(rdp->mynode, flags);
	pr_err("\t");
	pr_cont(" (t=%lu jiffies g=%ld q=%lu)\n", jiffies - rsp->gp_start, (long)rsp->gp_seq,
		rcu_total_cbs(rsp));

	rcu_check_gp_kthread_starvation(rsp);
	rcu_dump_cpu_stacks(rsp);

	raw_spin_lock_irqsave_rcu_node(rnp, flags);
	if (time_after_eq(jiffies, READ_ONCE(rsp->jiffies_stall)))
		WRITE_ONCE(rsp->jiffies_stall,
			   jiffies + 3 * (unsigned long)rcu_jiffies_till_stall_check() + 3);
	raw_spin_unlock_irqrestore_rcu_node(rnp, flags);

	if (sysctl_panic_on_rcu_stall)
		panic("RCU Stall\n");

	/* The stalled CPU gives way at its next chance. */
	resched_cpu(smp_processor_id());
}

/* From the tick, interrupts off: a grace period older than the stall
 * timeout is reported, by this CPU about itself when it still owes its
 * quiescent state, else about the others. */
void rcu_check_cpu_stall(struct rcu_state *rsp, struct rcu_data *rdp)
{
	unsigned long gs1, gs2, gps, j, jn, js;
	struct rcu_node *rnp;

	if ((rcu_cpu_stall_suppress && !rcu_kick_kthreads) || !rcu_gp_in_progress(rsp))
		return;
	rcu_stall_kick_kthreads(rsp);
	j = jiffies;

	/* A grace period that ended and a new one that started between
	 * the reads would look stalled: both sequence reads must agree. */
	gs1 = READ_ONCE(rsp->gp_seq);
	smp_rmb();
	js = READ_ONCE(rsp->jiffies_stall);
	smp_rmb();
	gps = READ_ONCE(rsp->gp_start);
	smp_rmb();
	gs2 = READ_ONCE(rsp->gp_seq);
	if (gs1 != gs2 || time_before(j, js) || !time_before(gps, js))
		return;
	rnp = rdp->mynode;
	jn = jiffies + 3 * (unsigned long)rcu_jiffies_till_stall_check() + 3;
	if (rcu_gp_in_progress(rsp) && (READ_ONCE(rnp->qsmask) & rdp->grpmask) &&
	    cmpxchg(&rsp->jiffies_stall, js, jn) == js) {
		print_cpu_stall(rsp);
	} else if (rcu_gp_in_progress(rsp) && time_after_eq(j, js + 2) &&
		   cmpxchg(&rsp->jiffies_stall, js, jn) == js) {
		print_other_cpu_stall(rsp, gs2);
	}
}

} /* extern "C" */
