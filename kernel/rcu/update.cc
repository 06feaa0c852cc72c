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

} /* extern "C" */

module_param(rcu_expedited, int, 0);
module_param(rcu_normal, int, 0);
module_param(rcu_cpu_stall_suppress, int, 0644);
module_param(rcu_cpu_stall_timeout, int, 0644);
module_param(rcu_task_stall_timeout, int, 0644);
