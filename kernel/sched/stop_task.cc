/* The stop class: each processor's stopper task, which runs above every
 * other task, never migrates and is never preempted.  The class keeps no
 * queue: the stopper is queued or not, and counts in nr_running. */
#include <tarel/bug.h>

#include "sched.h"

static int select_task_rq_stop(struct task_struct *p, int cpu, int sd_flag, int flags)
{
	return (int)task_cpu(p);
}

static void check_preempt_curr_stop(struct rq *rq, struct task_struct *p, int flags)
{
}

static struct task_struct *pick_next_task_stop(struct rq *rq, struct task_struct *prev,
					       struct rq_flags *rf)
{
	struct task_struct *stop = rq->stop;

	if (!stop || !task_on_rq_queued(stop))
		return nullptr;
	put_prev_task(rq, prev);
	stop->se.exec_start = rq_clock_task(rq);
	return stop;
}

static void enqueue_task_stop(struct rq *rq, struct task_struct *p, int flags)
{
	add_nr_running(rq, 1);
}

static void dequeue_task_stop(struct rq *rq, struct task_struct *p, int flags)
{
	sub_nr_running(rq, 1);
}

static void yield_task_stop(struct rq *rq)
{
	BUG();
}

/* Charges the stopper's run time like a fair task's. */
static void put_prev_task_stop(struct rq *rq, struct task_struct *prev)
{
	struct task_struct *curr = rq->curr;
	s64 delta = (s64)(rq_clock_task(rq) - curr->se.exec_start);

	if (delta < 0)
		delta = 0;
	if ((u64)delta > curr->se.statistics.exec_max)
		curr->se.statistics.exec_max = (u64)delta;
	curr->se.sum_exec_runtime += (u64)delta;
	curr->se.exec_start = rq_clock_task(rq);
	/* Temporary: the thread group's CPU-time sum and the accounting
	 * groups come with timers and control groups. */
}

static void task_tick_stop(struct rq *rq, struct task_struct *curr, int queued)
{
}

static void set_curr_task_stop(struct rq *rq)
{
	rq->stop->se.exec_start = rq_clock_task(rq);
}

static void switched_to_stop(struct rq *rq, struct task_struct *p)
{
	BUG();
}

static void prio_changed_stop(struct rq *rq, struct task_struct *p, int oldprio)
{
	BUG();
}

static unsigned int get_rr_interval_stop(struct rq *rq, struct task_struct *task)
{
	return 0;
}

static void update_curr_stop(struct rq *rq)
{
}

extern "C" const struct sched_class stop_sched_class = {
	.next = &dl_sched_class,
	.enqueue_task = enqueue_task_stop,
	.dequeue_task = dequeue_task_stop,
	.yield_task = yield_task_stop,
	.check_preempt_curr = check_preempt_curr_stop,
	.pick_next_task = pick_next_task_stop,
	.put_prev_task = put_prev_task_stop,
	.select_task_rq = select_task_rq_stop,
	.set_cpus_allowed = set_cpus_allowed_common,
	.set_curr_task = set_curr_task_stop,
	.task_tick = task_tick_stop,
	.switched_to = switched_to_stop,
	.prio_changed = prio_changed_stop,
	.get_rr_interval = get_rr_interval_stop,
	.update_curr = update_curr_stop,
};
