/* RCU update-side helpers: the expediting modes, the scheduler's start-up
 * steps, the boot-time announcements and parameters of "rcupdate.", and
 * the waits for a grace period and for queued callbacks. */
#define MODULE_PARAM_PREFIX "rcupdate."
#define pr_fmt(fmt) "rcu: " fmt

#include <tarel/atomic.h>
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

/* ---- Waiting for grace periods and callbacks ----
 *
 * Temporary: these waits come with the rest of RCU (expedited grace
 * periods, the barrier with its sequence).  Until the grace-period
 * threads exist no callback can run, so a wait returns at once; after
 * that it queues a callback and waits for it. */

struct rcu_synchronize {
	struct rcu_head head;
	struct completion completion;
};

static void wakeme_after_rcu(struct rcu_head *head)
{
	struct rcu_synchronize *rcu = container_of(head, struct rcu_synchronize, head);

	complete(&rcu->completion);
}

static void wait_rcu_gp(void (*call)(struct rcu_head *head, rcu_callback_t func))
{
	struct rcu_synchronize rs;

	if (!READ_ONCE(rcu_scheduler_fully_active))
		return;
	init_completion(&rs.completion);
	call(&rs.head, wakeme_after_rcu);
	wait_for_completion(&rs.completion);
}

void synchronize_rcu(void)
{
	wait_rcu_gp(call_rcu);
}
EXPORT_SYMBOL_GPL(synchronize_rcu);

void synchronize_sched(void)
{
	wait_rcu_gp(call_rcu_sched);
}
EXPORT_SYMBOL_GPL(synchronize_sched);

static void rcu_barrier_callback(struct rcu_head *rhp)
{
	struct rcu_state *rsp = container_of(rhp, struct rcu_data, barrier_head)->rsp;

	if (atomic_dec_and_test(&rsp->barrier_cpu_count))
		complete(&rsp->barrier_completion);
}

/* On each online CPU: a callback behind every one queued there; each
 * CPU's callbacks run in queueing order. */
static void rcu_barrier_func(void *arg)
{
	struct rcu_state *rsp = (struct rcu_state *)arg;
	struct rcu_data *rdp = raw_cpu_ptr(rsp->rda);

	atomic_inc(&rsp->barrier_cpu_count);
	rsp->call(&rdp->barrier_head, rcu_barrier_callback);
}

static void _rcu_barrier(struct rcu_state *rsp)
{
	if (!READ_ONCE(rcu_scheduler_fully_active))
		return;
	mutex_lock(&rsp->barrier_mutex);
	init_completion(&rsp->barrier_completion);
	/* Held at one until every CPU's callback is queued. */
	atomic_set(&rsp->barrier_cpu_count, 1);
	on_each_cpu(rcu_barrier_func, rsp, 1);
	if (atomic_dec_and_test(&rsp->barrier_cpu_count))
		complete(&rsp->barrier_completion);
	wait_for_completion(&rsp->barrier_completion);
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

/* Ends an rcuwait wait: the waker finds nobody from now on. */
void finish_rcuwait(struct rcuwait *w)
{
	rcu_assign_pointer(w->task, NULL);
	__set_current_state(TASK_RUNNING);
}
EXPORT_SYMBOL(finish_rcuwait);

} /* extern "C" */

module_param(rcu_expedited, int, 0);
module_param(rcu_normal, int, 0);
module_param(rcu_cpu_stall_suppress, int, 0644);
module_param(rcu_cpu_stall_timeout, int, 0644);
module_param(rcu_task_stall_timeout, int, 0644);
