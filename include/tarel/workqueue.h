/* Deferred work: a work item is a function queued to run later in process
 * context (a worker thread), where it may sleep.
 *
 * A work item is queued at most once at a time: queueing an item that is
 * still pending does nothing and returns false.  The pending state is bit
 * 0 of data; it is cleared just before the function runs, so the function
 * may queue its own item again.
 *
 * Temporary: until worker threads exist (the workqueue subsystem replaces
 * kernel/workqueue.cc), queued items are recorded as pending and do not
 * run.  Host tests link a stand-in that runs them when the test asks. */
#ifndef _TAREL_WORKQUEUE_H
#define _TAREL_WORKQUEUE_H

#include <tarel/atomic.h>
#include <tarel/threads.h>
#include <tarel/types.h>

struct work_struct;
typedef void (*work_func_t)(struct work_struct *work);

struct work_struct {
	atomic_long_t data;
	struct list_head entry;
	work_func_t func;
};

#define WORK_STRUCT_PENDING_BIT 0
#define WORK_STRUCT_PENDING (1UL << WORK_STRUCT_PENDING_BIT)
/* queue_work_on's processor for "any processor". */
#define WORK_CPU_UNBOUND NR_CPUS

#define __WORK_INITIALIZER(n, f)                                                 \
	{ ATOMIC_LONG_INIT(0), { &(n).entry, &(n).entry }, (f) }
/* A statically initialised work item named n that runs f. */
#define DECLARE_WORK(n, f) struct work_struct n = __WORK_INITIALIZER(n, f)

static inline void INIT_WORK(struct work_struct *work, work_func_t func)
{
	atomic_long_set(&work->data, 0);
	work->entry.next = &work->entry;
	work->entry.prev = &work->entry;
	work->func = func;
}

static inline bool work_pending(const struct work_struct *work)
{
	return atomic_long_read(&work->data) & WORK_STRUCT_PENDING;
}

struct workqueue_struct;

extern "C" {
extern struct workqueue_struct *system_wq;
extern struct workqueue_struct *system_unbound_wq;

/* Queues work on wq, on processor cpu (WORK_CPU_UNBOUND: any); false when
 * it was already pending.  Never sleeps. */
bool queue_work_on(int cpu, struct workqueue_struct *wq, struct work_struct *work);
/* Removes a pending item and waits for a running one; true when it was
 * pending.  Sleeps. */
bool cancel_work_sync(struct work_struct *work);
}

static inline bool queue_work(struct workqueue_struct *wq, struct work_struct *work)
{
	return queue_work_on(WORK_CPU_UNBOUND, wq, work);
}
static inline bool schedule_work(struct work_struct *work)
{
	return queue_work(system_wq, work);
}

#endif
