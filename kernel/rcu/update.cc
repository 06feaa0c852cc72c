/* RCU update-side helpers: the expediting modes, the scheduler's start-up
 * steps, the boot-time announcements and parameters of "rcupdate.", and
 * the waits for a grace period and for queued callbacks. */
#define MODULE_PARAM_PREFIX "rcupdate."
#define pr_fmt(fmt) "rcu: " fmt

#include <tarel/atomic.h>
#include <tarel/rculist.h>
#include <tarel/err.h>
#include <tarel/sched/task.h>
#include <tarel/bottom_half.h>
#include <tarel/jiffies.h>
#include <tarel/panic.h>
#include <tarel/swait.h>
#include <tarel/srcu.h>
#include <tarel/kthread.h>
#include <tarel/list.h>
#include <tarel/bug.h>
#include <tarel/completion.h>
#include <tarel/cpumask.h>
#include <tarel/export.h>
#include <tarel/init.h>
#include <tarel/moduleparam.h>
#include <tarel/mutex.h>
#include <tarel/notifier.h>
#include <tarel/printk.h>
#include <tarel/rcupdate.h>
#include <tarel/rcupdate_wait.h>
#include <tarel/rcuwait.h>
#include <tarel/sched.h>
#include <tarel/smp.h>
#include <tarel/start_kernel.h>
#include <tarel/suspend.h>

#include "tree.h"

extern "C" {

int rcu_expedited;
int rcu_normal;
static int rcu_task_stall_timeout = 150000;
/* Grace periods are expedited during boot. */
static atomic_t rcu_expedited_nesting = ATOMIC_INIT(1);

bool rcu_gp_is_normal(void)
{
	return READ_ONCE(rcu_normal) && rcu_scheduler_active != 1;
}
EXPORT_SYMBOL_GPL(rcu_gp_is_normal);

bool rcu_gp_is_expedited(void)
{
	return rcu_expedited || atomic_read(&rcu_expedited_nesting) || rcu_scheduler_active == 1;
}
EXPORT_SYMBOL_GPL(rcu_gp_is_expedited);

void rcu_expedite_gp(void)
{
	atomic_inc(&rcu_expedited_nesting);
}
EXPORT_SYMBOL_GPL(rcu_expedite_gp);

void rcu_unexpedite_gp(void)
{
	atomic_dec(&rcu_expedited_nesting);
}
EXPORT_SYMBOL_GPL(rcu_unexpedite_gp);

/* The kernel's own start-up is over: no more boot-time expediting, and
 * every expedited request is served by a normal grace period. */
void rcu_end_inkernel_boot(void)
{
	rcu_unexpedite_gp();
	WRITE_ONCE(rcu_normal, 1);
}

static void rcu_test_sync_prims(void)
{
}

/* Called first by rcu_init.  No start-up self-tests of RCU are built in,
 * so there is nothing to run. */
void rcu_early_boot_tests(void)
{
}

/* Just before the first schedule: one CPU, no switch yet. */
void rcu_scheduler_starting(void)
{
	WARN_ON(num_online_cpus() != 1);
	WARN_ON(nr_context_switches() > 0);
	rcu_test_sync_prims();
	rcu_scheduler_active = 1;
	rcu_test_sync_prims();
}

static int __init rcu_set_runtime_mode(void)
{
	rcu_test_sync_prims();
	rcu_scheduler_active = 2;
	return 0;
}
core_initcall(rcu_set_runtime_mode);

void rcupdate_announce_bootup_oddness(void)
{
	if (rcu_normal)
		printk(KERN_INFO "\tNo expedited grace period (rcu_normal).\n");
	else
		printk(KERN_INFO "\tNo expedited grace period (rcu_normal_after_boot).\n");
	if (rcu_cpu_stall_suppress)
		printk(KERN_INFO "\tRCU CPU stall warnings suppressed (rcu_cpu_stall_suppress).\n");
	if (rcu_cpu_stall_timeout != 21)
		printk(KERN_INFO "\tRCU CPU stall warnings timeout set to %d (rcu_cpu_stall_timeout).\n",
		       rcu_cpu_stall_timeout);
	if (rcu_task_stall_timeout != 150000)
		printk(KERN_INFO
		       "\tTasks-RCU CPU stall warnings timeout set to %d (rcu_task_stall_timeout).\n",
		       rcu_task_stall_timeout);
	else
		printk(KERN_INFO "\tTasks RCU enabled.\n");
}

/* Suspend and hibernation expedite grace periods for their duration on
 * machines with at most 256 CPU ids. */
static int rcu_pm_notify(struct notifier_block *self, unsigned long action, void *hcpu)
{
	switch (action) {
	case PM_HIBERNATION_PREPARE:
	case PM_SUSPEND_PREPARE:
		if (nr_cpu_ids <= 256)
			rcu_expedite_gp();
		break;
	case PM_POST_HIBERNATION:
	case PM_POST_SUSPEND:
		if (nr_cpu_ids <= 256)
			rcu_unexpedite_gp();
		break;
	default:
		break;
	}
	return NOTIFY_OK;
}

static struct notifier_block rcu_pm_notify_nb = {
	.notifier_call = rcu_pm_notify,
	.next = NULL,
	.priority = 0,
};

void rcu_register_pm_notifier(void)
{
	(void)register_pm_notifier(&rcu_pm_notify_nb);
}

/* ---- Waiting for grace periods ---- */

void wakeme_after_rcu(struct rcu_head *head)
{
	struct rcu_synchronize *rcu = container_of(head, struct rcu_synchronize, head);

	complete(&rcu->completion);
}
EXPORT_SYMBOL_GPL(wakeme_after_rcu);

/* Whether entry i is waited for: not a skipped call_rcu, and the first
 * entry with its function. */
static bool wait_rcu_gp_entry(bool checktiny, call_rcu_func_t *crcu_array, int i)
{
	if (checktiny && crcu_array[i] == call_rcu)
		return false;
	for (int j = 0; j < i; j++)
		if (crcu_array[j] == crcu_array[i])
			return false;
	return true;
}

void __wait_rcu_gp(bool checktiny, int n, call_rcu_func_t *crcu_array,
		   struct rcu_synchronize *rs_array)
{
	int i;

	for (i = 0; i < n; i++) {
		if (!wait_rcu_gp_entry(checktiny, crcu_array, i))
			continue;
		init_completion(&rs_array[i].completion);
		crcu_array[i](&rs_array[i].head, wakeme_after_rcu);
	}
	for (i = 0; i < n; i++) {
		if (!wait_rcu_gp_entry(checktiny, crcu_array, i))
			continue;
		wait_for_completion(&rs_array[i].completion);
	}
}
EXPORT_SYMBOL_GPL(__wait_rcu_gp);

/* Ends an rcuwait wait: the waker finds nobody from now on. */
void finish_rcuwait(struct rcuwait *w)
{
	rcu_assign_pointer(w->task, NULL);
	__set_current_state(TASK_RUNNING);
}
EXPORT_SYMBOL(finish_rcuwait);

/* ---- Tasks RCU ----
 *
 * One global list of callbacks and one thread, "rcu_tasks_kthread", that
 * puts every batch behind one grace period: each task on a run queue at
 * its start is a holdout until it switches voluntarily, leaves the run
 * queue or runs in user mode or idle (rcu_tasks_qs).  Tasks in the last
 * part of exit, no longer on the task list, are waited for through
 * tasks_rcu_exit_srcu.  The list's lock is raw and its wait queue a simple
 * one, so call_rcu_tasks works with interrupts disabled. */

static struct rcu_head *rcu_tasks_cbs_head;
static struct rcu_head **rcu_tasks_cbs_tail = &rcu_tasks_cbs_head;
static DECLARE_SWAIT_QUEUE_HEAD(rcu_tasks_cbs_wq);
static DEFINE_RAW_SPINLOCK(rcu_tasks_cbs_lock);
/* NULL until the thread runs. */
static struct task_struct *rcu_tasks_kthread_ptr;
DEFINE_STATIC_SRCU(tasks_rcu_exit_srcu);

void call_rcu_tasks(struct rcu_head *rhp, rcu_callback_t func)
{
	unsigned long flags;
	bool needwake;

	rhp->next = NULL;
	rhp->func = func;
	raw_spin_lock_irqsave(&rcu_tasks_cbs_lock, flags);
	needwake = !rcu_tasks_cbs_head;
	*rcu_tasks_cbs_tail = rhp;
	rcu_tasks_cbs_tail = &rhp->next;
	raw_spin_unlock_irqrestore(&rcu_tasks_cbs_lock, flags);
	/* Before the thread exists, it finds the list when it starts. */
	if (needwake && READ_ONCE(rcu_tasks_kthread_ptr))
		swake_up_one(&rcu_tasks_cbs_wq);
}
EXPORT_SYMBOL_GPL(call_rcu_tasks);

/* Waits for one full tasks-RCU grace period, and with the single list for
 * every callback queued before.  Sleeps. */
void synchronize_rcu_tasks(void)
{
	if (rcu_scheduler_active == 0)
		return;
	wait_rcu_gp(call_rcu_tasks);
}
EXPORT_SYMBOL_GPL(synchronize_rcu_tasks);

void rcu_barrier_tasks(void)
{
	synchronize_rcu_tasks();
}
EXPORT_SYMBOL_GPL(rcu_barrier_tasks);

void exit_tasks_rcu_start(void)
{
	preempt_disable();
	current->rcu_tasks_idx = (u8)__srcu_read_lock(&tasks_rcu_exit_srcu);
	preempt_enable();
}

void exit_tasks_rcu_finish(void)
{
	preempt_disable();
	__srcu_read_unlock(&tasks_rcu_exit_srcu, current->rcu_tasks_idx);
	preempt_enable();
}

/* Drops t from the holdouts once it passed a quiescent state; else asks
 * its CPU to hurry and, when a report is due, reports it. */
static void check_holdout_task(struct task_struct *t, bool needreport, bool *firstreport)
{
	int cpu;

	if (!READ_ONCE(t->rcu_tasks_holdout) || t->rcu_tasks_nvcsw != READ_ONCE(t->nvcsw) ||
	    !READ_ONCE(t->on_rq)) {
		WRITE_ONCE(t->rcu_tasks_holdout, false);
		list_del_init(&t->rcu_tasks_holdout_list);
		put_task_struct(t);
		return;
	}
	rcu_request_urgent_qs_task(t);
	if (!needreport)
		return;
	if (*firstreport) {
		pr_err("INFO: rcu_tasks detected stalls on tasks:\n");
		*firstreport = false;
	}
	cpu = task_cpu(t);
	pr_alert("%p: %c%c nvcsw: %lu/%lu holdout: %d idle_cpu: %d/%d\n", t,
		 ".I"[is_idle_task(t)], '.', t->rcu_tasks_nvcsw, t->nvcsw, t->rcu_tasks_holdout,
		 t->rcu_tasks_idle_cpu, cpu);
	sched_show_task(t);
}

/* Temporary: until the tick runs, no time-out expires, so the thread's
 * timed sleeps are yields (as rcu_pause's).  Goes with the tick issue. */
static void rcu_tasks_sleep(long j, bool interruptible)
{
	if (!READ_ONCE(rcu_tick_seen)) {
		yield();
		return;
	}
	if (interruptible)
		schedule_timeout_interruptible(j);
	else
		schedule_timeout_uninterruptible(j);
}

static int rcu_tasks_kthread(void *arg)
{
	LIST_HEAD(rcu_tasks_holdouts);
	struct rcu_head *list, *next;
	struct task_struct *t, *t1;
	unsigned long flags, lastreport;
	int fract;

	for (;;) {
		/* Every callback queued so far waits for this pass. */
		raw_spin_lock_irqsave(&rcu_tasks_cbs_lock, flags);
		list = rcu_tasks_cbs_head;
		rcu_tasks_cbs_head = NULL;
		rcu_tasks_cbs_tail = &rcu_tasks_cbs_head;
		raw_spin_unlock_irqrestore(&rcu_tasks_cbs_lock, flags);

		if (!list) {
			(void)swait_event_interruptible_exclusive(rcu_tasks_cbs_wq,
								  READ_ONCE(rcu_tasks_cbs_head));
			if (!READ_ONCE(rcu_tasks_cbs_head)) {
				WARN_ON(signal_pending(current));
				rcu_tasks_sleep(HZ / 10, true);
			}
			continue;
		}

		/* Tasks that left the run queue before are quiescent
		 * already: their last switch is older than this wait. */
		synchronize_sched();

		rcu_read_lock();
		list_for_each_entry_rcu(t, &init_task.tasks, tasks) {
			if (t != current && READ_ONCE(t->on_rq) && !is_idle_task(t)) {
				get_task_struct(t);
				t->rcu_tasks_nvcsw = READ_ONCE(t->nvcsw);
				WRITE_ONCE(t->rcu_tasks_holdout, true);
				list_add(&t->rcu_tasks_holdout_list, &rcu_tasks_holdouts);
			}
		}
		rcu_read_unlock();

		/* And the exiting tasks the scan could not see. */
		synchronize_srcu(&tasks_rcu_exit_srcu);

		lastreport = jiffies;
		fract = 10;
		while (!list_empty(&rcu_tasks_holdouts)) {
			bool firstreport = true, needreport;
			int rtst;

			/* 10 scans a second, backing off to one. */
			rcu_tasks_sleep(HZ / fract, true);
			if (fract > 1)
				fract--;
			rtst = READ_ONCE(rcu_task_stall_timeout);
			needreport = rtst > 0 && time_after(jiffies, lastreport + rtst);
			if (needreport)
				lastreport = jiffies;
			WARN_ON(signal_pending(current));
			list_for_each_entry_safe(t, t1, &rcu_tasks_holdouts, rcu_tasks_holdout_list) {
				check_holdout_task(t, needreport, &firstreport);
				cond_resched();
			}
		}

		/* The holdouts' last accesses before the callbacks. */
		synchronize_sched();

		while (list) {
			next = list->next;
			local_bh_disable();
			list->func(list);
			local_bh_enable();
			list = next;
			cond_resched();
		}
		rcu_tasks_sleep(HZ / 10, false);
	}
	return 0;
}

static int __init rcu_spawn_tasks_kthread(void)
{
	struct task_struct *t;

	t = kthread_run(rcu_tasks_kthread, NULL, "rcu_tasks_kthread");
	BUG_ON(IS_ERR(t));
	smp_mb(); /* the thread's set-up before its publication */
	WRITE_ONCE(rcu_tasks_kthread_ptr, t);
	return 0;
}
core_initcall(rcu_spawn_tasks_kthread);

/* ---- Stall warnings' panic notifier ---- */

static struct notifier_block rcu_panic_block = {
	.notifier_call = rcu_panic,
	.next = NULL,
	.priority = 0,
};

static int __init check_cpu_stall_init(void)
{
	(void)atomic_notifier_chain_register(&panic_notifier_list, &rcu_panic_block);
	return 0;
}
early_initcall(check_cpu_stall_init);

/* A hook for the RCU torture test; nothing to trace here. */
void do_trace_rcu_torture_read(const char *rcutorturename, struct rcu_head *rhp,
			       unsigned long secs, unsigned long c_old, unsigned long c)
{
}
EXPORT_SYMBOL_GPL(do_trace_rcu_torture_read);

} /* extern "C" */

module_param(rcu_expedited, int, 0);
module_param(rcu_normal, int, 0);
module_param(rcu_cpu_stall_suppress, int, 0644);
module_param(rcu_cpu_stall_timeout, int, 0644);
module_param(rcu_task_stall_timeout, int, 0644);
