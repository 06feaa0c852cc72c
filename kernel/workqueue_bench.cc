/* Workqueue hot paths: queueing an item, queueing it and waiting for its
 * (empty) run in a worker, and flushing an item that is idle. */
#include <tarel/kbench.h>
#include <tarel/workqueue.h>

static void empty_fn(struct work_struct *work)
{
}

static DECLARE_WORK(bench_work, empty_fn);

static void queue_only(struct kbench *b)
{
	queue_work(system_wq, &bench_work);
}

/* Untimed: the queued item runs before the next operation. */
static void run_queued(struct kbench *b)
{
	flush_work(&bench_work);
}
KBENCH(queue_work_empty_item, .op = queue_only, .iters = 1000, .finish = run_queued);

static void queue_and_flush(struct kbench *b)
{
	queue_work(system_wq, &bench_work);
	flush_work(&bench_work);
}
KBENCH(queue_work_and_flush_empty_item, .op = queue_and_flush, .iters = 1000);

static void flush_idle(struct kbench *b)
{
	flush_work(&bench_work);
}
KBENCH(flush_work_idle_item, .op = flush_idle, .iters = 10000);
