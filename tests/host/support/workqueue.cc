/* Host stand-in for workqueues: queued items wait in one list until the
 * test runs them (tarel_host_run_work), in the test's thread or in one it
 * starts; each call runs the items queued when it began.  cancel_work_sync removes a pending item and waits for a running
 * one, as the real one does. */
#include <tarel/spinlock.h>
#include <tarel/workqueue.h>

#include "host_services.h"

extern "C" int sched_yield(void);

struct workqueue_struct {
	const char *name;
};

static struct workqueue_struct host_system_wq = { "events" };
static struct workqueue_struct host_system_unbound_wq = { "events_unbound" };

static arch_spinlock_t work_lock;
static struct list_head work_list = { &work_list, &work_list };
static struct work_struct *work_running;
static unsigned int work_queued;

extern "C" {

struct workqueue_struct *system_wq = &host_system_wq;
struct workqueue_struct *system_unbound_wq = &host_system_unbound_wq;

bool queue_work_on(int cpu, struct workqueue_struct *wq, struct work_struct *work)
{
	if (atomic_long_fetch_or(WORK_STRUCT_PENDING, &work->data) & WORK_STRUCT_PENDING)
		return false;
	arch_spin_lock(&work_lock);
	work->entry.prev = work_list.prev;
	work->entry.next = &work_list;
	work_list.prev->next = &work->entry;
	work_list.prev = &work->entry;
	work_queued++;
	arch_spin_unlock(&work_lock);
	return true;
}

/* No timers on the host: an item with a delay is queued at once, for the
 * test to run when it chooses. */
bool queue_delayed_work_on(int cpu, struct workqueue_struct *wq, struct delayed_work *dwork,
			   unsigned long delay)
{
	return queue_work_on(cpu, wq, &dwork->work);
}

void delayed_work_timer_fn(struct timer_list *t)
{
}

static void unlink_work(struct work_struct *work)
{
	work->entry.prev->next = work->entry.next;
	work->entry.next->prev = work->entry.prev;
	work->entry.next = work->entry.prev = &work->entry;
	work_queued--;
}

bool cancel_work_sync(struct work_struct *work)
{
	bool pending = false;

	arch_spin_lock(&work_lock);
	if (work->entry.next != &work->entry) {
		unlink_work(work);
		atomic_long_and(~WORK_STRUCT_PENDING, &work->data);
		pending = true;
	}
	arch_spin_unlock(&work_lock);
	while (__atomic_load_n(&work_running, __ATOMIC_SEQ_CST) == work)
		sched_yield();
	return pending;
}

unsigned int tarel_host_run_work(void)
{
	unsigned int ran = 0, batch;

	/* Only what is queued now: an item that keeps queueing itself (a
	 * worker retrying after an error) runs once per call. */
	arch_spin_lock(&work_lock);
	batch = work_queued;
	arch_spin_unlock(&work_lock);

	while (ran < batch) {
		struct work_struct *work;

		arch_spin_lock(&work_lock);
		if (work_list.next == &work_list) {
			arch_spin_unlock(&work_lock);
			return ran;
		}
		work = (struct work_struct *)((char *)work_list.next -
					      __builtin_offsetof(struct work_struct, entry));
		unlink_work(work);
		/* Cleared before the function runs: it may queue itself. */
		atomic_long_and(~WORK_STRUCT_PENDING, &work->data);
		__atomic_store_n(&work_running, work, __ATOMIC_SEQ_CST);
		arch_spin_unlock(&work_lock);

		work->func(work);
		__atomic_store_n(&work_running, (struct work_struct *)NULL, __ATOMIC_SEQ_CST);
		ran++;
	}
	return ran;
}

unsigned int tarel_host_pending_work(void)
{
	unsigned int n;

	arch_spin_lock(&work_lock);
	n = work_queued;
	arch_spin_unlock(&work_lock);
	return n;
}

} /* extern "C" */
