/* Read-side sections and grace periods.
 *
 * Temporary stand-in until RCU proper (kernel/rcu/tree.cc) lands.  Every
 * task's outermost rcu_read_lock() counts in one global count of open
 * readers.  A callback queued by call_rcu runs once that count has been
 * seen at zero after it was queued, so every reader that began before
 * call_rcu has left its section; readers may be preempted and sleep.
 * Callbacks run only in preemptible task context (never inside the
 * scheduler's switch, where preemption is off): by whichever task next
 * finds the count at zero there (in call_rcu or rcu_read_unlock), or by
 * synchronize_rcu and rcu_barrier, which wait for the readers.  The
 * count is conservative: a steady stream of overlapping readers delays
 * callbacks, it never lets one run early.  RCU proper replaces every
 * function here without changing a caller. */
#include <tarel/compiler.h>
#include <tarel/export.h>
#include <tarel/irqflags.h>
#include <tarel/rcupdate.h>
#include <tarel/rcuwait.h>
#include <tarel/sched.h>
#include <tarel/spinlock.h>

static int rcu_readers;
static DEFINE_RAW_SPINLOCK(rcu_cb_lock);
static struct rcu_head *rcu_cb_head;
static struct rcu_head **rcu_cb_tail = &rcu_cb_head;

static bool readers_gone(void)
{
	return __atomic_load_n(&rcu_readers, __ATOMIC_SEQ_CST) == 0;
}

/* Callbacks may run here: task context, preemptible. */
static bool may_run_callbacks(void)
{
	return scheduler_running && preemptible();
}

/* Runs the callbacks queued so far, if no reader is open. */
static void rcu_run_callbacks(void)
{
	struct rcu_head *list;
	unsigned long flags;

	if (!may_run_callbacks() || !readers_gone())
		return;
	raw_spin_lock_irqsave(&rcu_cb_lock, flags);
	/* Re-checked under the lock: a reader that opened since then began
	 * after every callback now queued. */
	if (!readers_gone()) {
		raw_spin_unlock_irqrestore(&rcu_cb_lock, flags);
		return;
	}
	list = rcu_cb_head;
	rcu_cb_head = nullptr;
	rcu_cb_tail = &rcu_cb_head;
	raw_spin_unlock_irqrestore(&rcu_cb_lock, flags);

	while (list) {
		struct rcu_head *next = list->next;

		list->func(list);
		list = next;
	}
}

extern "C" {

void __rcu_read_lock(void)
{
	if (current->rcu_read_lock_nesting++ == 0)
		__atomic_fetch_add(&rcu_readers, 1, __ATOMIC_SEQ_CST);
	barrier();
}
EXPORT_SYMBOL(__rcu_read_lock);

void __rcu_read_unlock(void)
{
	barrier();
	if (--current->rcu_read_lock_nesting == 0) {
		__atomic_fetch_sub(&rcu_readers, 1, __ATOMIC_SEQ_CST);
		if (READ_ONCE(rcu_cb_head))
			rcu_run_callbacks();
	}
}
EXPORT_SYMBOL(__rcu_read_unlock);

/* Queues func(head); it runs at once when no reader is open and the
 * caller is preemptible, else later.  Never sleeps. */
void call_rcu(struct rcu_head *head, rcu_callback_t func)
{
	unsigned long flags;

	head->func = func;
	head->next = nullptr;
	raw_spin_lock_irqsave(&rcu_cb_lock, flags);
	*rcu_cb_tail = head;
	rcu_cb_tail = &head->next;
	raw_spin_unlock_irqrestore(&rcu_cb_lock, flags);
	rcu_run_callbacks();
}
EXPORT_SYMBOL(call_rcu);

/* Waits until no reader is open, giving the processor to the readers
 * meanwhile.  Sleeps. */
void synchronize_rcu(void)
{
	while (may_run_callbacks() && !readers_gone())
		yield();
	rcu_run_callbacks();
}
EXPORT_SYMBOL(synchronize_rcu);

void rcu_barrier(void)
{
	synchronize_rcu();
	rcu_run_callbacks();
}
EXPORT_SYMBOL(rcu_barrier);

/* Temporary: the scheduler flavour's readers are preemption-disabled
 * regions; callbacks here run only where the caller is preemptible, so
 * the ordinary grace periods serve it too. */
void synchronize_sched(void)
{
	synchronize_rcu();
}
EXPORT_SYMBOL(synchronize_sched);

void call_rcu_sched(struct rcu_head *head, rcu_callback_t func)
{
	call_rcu(head, func);
}
EXPORT_SYMBOL(call_rcu_sched);

void rcu_barrier_sched(void)
{
	rcu_barrier();
}
EXPORT_SYMBOL(rcu_barrier_sched);

/* Ends an rcuwait wait: the waker finds nobody from now on. */
void finish_rcuwait(struct rcuwait *w)
{
	rcu_assign_pointer(w->task, NULL);
	__set_current_state(TASK_RUNNING);
}
EXPORT_SYMBOL(finish_rcuwait);

} /* extern "C" */
