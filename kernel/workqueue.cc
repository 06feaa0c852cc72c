/* Workqueues.
 *
 * Temporary stand-in until the workqueue subsystem with its worker threads
 * lands: queued items are marked pending and do not run.  Their owners
 * only ever queue optional background work at start-up (a hash table's
 * resize, for instance), which simply waits; the workqueue subsystem
 * replaces this file and runs what is pending then. */
#include <tarel/export.h>
#include <tarel/workqueue.h>

struct workqueue_struct {
	const char *name;
};

static struct workqueue_struct system_wq_struct = { "events" };
static struct workqueue_struct system_unbound_wq_struct = { "events_unbound" };

extern "C" {

struct workqueue_struct *system_wq = &system_wq_struct;
EXPORT_SYMBOL(system_wq);
struct workqueue_struct *system_unbound_wq = &system_unbound_wq_struct;
EXPORT_SYMBOL(system_unbound_wq);

bool queue_work_on(int cpu, struct workqueue_struct *wq, struct work_struct *work)
{
	return !(atomic_long_fetch_or(WORK_STRUCT_PENDING, &work->data) & WORK_STRUCT_PENDING);
}
EXPORT_SYMBOL(queue_work_on);

bool cancel_work_sync(struct work_struct *work)
{
	return atomic_long_fetch_and(~WORK_STRUCT_PENDING, &work->data) & WORK_STRUCT_PENDING;
}
EXPORT_SYMBOL(cancel_work_sync);

} /* extern "C" */

#include <tarel/start_kernel.h>

/* Temporary: Worker pools come with workqueues. */
extern "C" int workqueue_init_early(void)
{
	return 0;
}

/* Temporary: Worker threads come with workqueues. */
extern "C" int workqueue_init(void)
{
	return 0;
}

struct task_struct;

/* Temporary: worker pools, which track their sleeping workers, come with
 * workqueues. */
extern "C" void wq_worker_sleeping(struct task_struct *task)
{
}

/* Temporary: worker pools come with workqueues. */
extern "C" void wq_worker_running(struct task_struct *task)
{
}
