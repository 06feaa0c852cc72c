/* Host stand-in for RCU with real grace periods, so that tests may run
 * lock-free readers in threads against a writer.
 *
 * Every thread's outermost rcu_read_lock() counts in one global reader
 * count.  A callback queued by call_rcu runs once the count has been seen
 * at zero after it was queued: every reader that could have seen the old
 * object has then left its section.  Queued callbacks are run by whichever
 * thread next finds the count at zero (in call_rcu or rcu_read_unlock), or
 * by rcu_barrier(). */
#include <tarel/rcupdate.h>
#include <tarel/spinlock.h>

#include "host_services.h"

extern "C" int sched_yield(void);

static int rcu_readers;
static thread_local int rcu_nesting;
static arch_spinlock_t rcu_cb_lock;
static struct rcu_head *rcu_cb_head;
static struct rcu_head **rcu_cb_tail = &rcu_cb_head;
static long rcu_cb_pending; /* queued or running */

static bool readers_gone(void)
{
	return __atomic_load_n(&rcu_readers, __ATOMIC_SEQ_CST) == 0;
}

static void rcu_try_advance(void)
{
	struct rcu_head *list, **tail;

	if (!readers_gone())
		return;
	arch_spin_lock(&rcu_cb_lock);
	list = rcu_cb_head;
	tail = rcu_cb_tail;
	rcu_cb_head = NULL;
	rcu_cb_tail = &rcu_cb_head;
	arch_spin_unlock(&rcu_cb_lock);
	if (!list)
		return;

	/* Everything taken was queued before this check. */
	if (!readers_gone()) {
		arch_spin_lock(&rcu_cb_lock);
		*tail = rcu_cb_head;
		if (!rcu_cb_head)
			rcu_cb_tail = tail;
		rcu_cb_head = list;
		arch_spin_unlock(&rcu_cb_lock);
		return;
	}
	while (list) {
		struct rcu_head *next = list->next;
		unsigned long offset = (unsigned long)list->func;

		/* A function value below 4096 is the offset of the head in
		 * an object to kfree (kfree_rcu). */
		if (offset < 4096)
			kfree((char *)list - offset);
		else
			list->func(list);
		__atomic_sub_fetch(&rcu_cb_pending, 1, __ATOMIC_SEQ_CST);
		list = next;
	}
}

extern "C" {

void __rcu_read_lock(void)
{
	if (rcu_nesting++ == 0)
		__atomic_add_fetch(&rcu_readers, 1, __ATOMIC_SEQ_CST);
}

void __rcu_read_unlock(void)
{
	if (--rcu_nesting == 0) {
		__atomic_sub_fetch(&rcu_readers, 1, __ATOMIC_SEQ_CST);
		rcu_try_advance();
	}
}

void call_rcu(struct rcu_head *head, rcu_callback_t func)
{
	head->func = func;
	head->next = NULL;
	__atomic_add_fetch(&rcu_cb_pending, 1, __ATOMIC_SEQ_CST);
	arch_spin_lock(&rcu_cb_lock);
	*rcu_cb_tail = head;
	rcu_cb_tail = &head->next;
	arch_spin_unlock(&rcu_cb_lock);
	rcu_try_advance();
}

/* No grace period here needs a CPU's report. */
void rcu_all_qs(void)
{
}

/* Host threads leave their read sections themselves. */
void exit_rcu(void)
{
}

void kfree_call_rcu(struct rcu_head *head, rcu_callback_t func)
{
	call_rcu(head, func);
}

void synchronize_rcu(void)
{
	while (!readers_gone())
		sched_yield();
}

void rcu_barrier(void)
{
	while (__atomic_load_n(&rcu_cb_pending, __ATOMIC_SEQ_CST)) {
		rcu_try_advance();
		sched_yield();
	}
}

/* The scheduler flavour: host readers of it (preemption-disabled regions)
 * are not tracked, so it waits for the ordinary readers, as the kernel's
 * preemptible readers include them. */
void synchronize_sched(void)
{
	synchronize_rcu();
}

void call_rcu_sched(struct rcu_head *head, rcu_callback_t func)
{
	call_rcu(head, func);
}

void rcu_barrier_sched(void)
{
	rcu_barrier();
}

/* No faster way here: the same wait. */
void synchronize_rcu_expedited(void)
{
	synchronize_rcu();
}

void synchronize_sched_expedited(void)
{
	synchronize_rcu();
}

} /* extern "C" */

/* Interrupt entry and exit matter only to an idle processor's extended
 * quiescent state, which host threads never enter. */
extern "C" void rcu_irq_enter(void)
{
}

extern "C" void rcu_irq_exit(void)
{
}
