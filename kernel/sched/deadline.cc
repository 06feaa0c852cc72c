/* The deadline class.
 *
 * Temporary: an empty class until the deadline class lands.  No task
 * can get a deadline yet (policy changes accept only the fair
 * policies), so nothing is ever queued here: picking finds nothing and
 * an enqueue is a kernel bug. */
#include <tarel/bug.h>

#include "sched.h"

extern "C" void init_dl_rq(struct dl_rq *dl_rq)
{
	dl_rq->dl_nr_running = 0;
	dl_rq->dl_nr_migratory = 0;
	dl_rq->overloaded = 0;
	dl_rq->running_bw = 0;
	dl_rq->this_bw = 0;
}

static void enqueue_task_dl(struct rq *rq, struct task_struct *p, int flags)
{
	BUG();
}

static void dequeue_task_dl(struct rq *rq, struct task_struct *p, int flags)
{
	BUG();
}

static void yield_task_dl(struct rq *rq)
{
}

static void check_preempt_curr_dl(struct rq *rq, struct task_struct *p, int flags)
{
}

static struct task_struct *pick_next_task_dl(struct rq *rq, struct task_struct *prev,
					     struct rq_flags *rf)
{
	return nullptr;
}

static void put_prev_task_dl(struct rq *rq, struct task_struct *p)
{
}

static int select_task_rq_dl(struct task_struct *p, int cpu, int sd_flag, int flags)
{
	return cpu;
}

static void set_curr_task_dl(struct rq *rq)
{
}

static void task_tick_dl(struct rq *rq, struct task_struct *p, int queued)
{
}

static void switched_to_dl(struct rq *rq, struct task_struct *p)
{
}

static void prio_changed_dl(struct rq *rq, struct task_struct *p, int oldprio)
{
}

static void update_curr_dl(struct rq *rq)
{
}

extern "C" const struct sched_class dl_sched_class = {
	.next = &rt_sched_class,
	.enqueue_task = enqueue_task_dl,
	.dequeue_task = dequeue_task_dl,
	.yield_task = yield_task_dl,
	.check_preempt_curr = check_preempt_curr_dl,
	.pick_next_task = pick_next_task_dl,
	.put_prev_task = put_prev_task_dl,
	.select_task_rq = select_task_rq_dl,
	.set_cpus_allowed = set_cpus_allowed_common,
	.set_curr_task = set_curr_task_dl,
	.task_tick = task_tick_dl,
	.switched_to = switched_to_dl,
	.prio_changed = prio_changed_dl,
	.update_curr = update_curr_dl,
};
