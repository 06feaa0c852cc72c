/* The real-time class.
 *
 * Temporary: an empty class until the real-time class lands.  No task
 * can get a real-time priority yet (policy changes accept only the fair
 * policies), so nothing is ever queued here: picking finds nothing and
 * an enqueue is a kernel bug. */
#include <tarel/bug.h>

#include "sched.h"

extern "C" void init_rt_rq(struct rt_rq *rt_rq)
{
	rt_rq->rt_nr_running = 0;
	rt_rq->rr_nr_running = 0;
	rt_rq->rt_nr_migratory = 0;
	rt_rq->rt_nr_total = 0;
	rt_rq->overloaded = 0;
	rt_rq->rt_queued = 0;
	rt_rq->rt_throttled = 0;
	rt_rq->rt_time = 0;
	rt_rq->rt_runtime = 0;
	raw_spin_lock_init(&rt_rq->rt_runtime_lock);
}

static void enqueue_task_rt(struct rq *rq, struct task_struct *p, int flags)
{
	BUG();
}

static void dequeue_task_rt(struct rq *rq, struct task_struct *p, int flags)
{
	BUG();
}

static void yield_task_rt(struct rq *rq)
{
}

static void check_preempt_curr_rt(struct rq *rq, struct task_struct *p, int flags)
{
}

static struct task_struct *pick_next_task_rt(struct rq *rq, struct task_struct *prev,
					     struct rq_flags *rf)
{
	return nullptr;
}

static void put_prev_task_rt(struct rq *rq, struct task_struct *p)
{
}

static int select_task_rq_rt(struct task_struct *p, int cpu, int sd_flag, int flags)
{
	return cpu;
}

static void set_curr_task_rt(struct rq *rq)
{
}

static void task_tick_rt(struct rq *rq, struct task_struct *p, int queued)
{
}

static void switched_to_rt(struct rq *rq, struct task_struct *p)
{
}

static void prio_changed_rt(struct rq *rq, struct task_struct *p, int oldprio)
{
}

static unsigned int get_rr_interval_rt(struct rq *rq, struct task_struct *task)
{
	return 0;
}

static void update_curr_rt(struct rq *rq)
{
}

extern "C" const struct sched_class rt_sched_class = {
	.next = &fair_sched_class,
	.enqueue_task = enqueue_task_rt,
	.dequeue_task = dequeue_task_rt,
	.yield_task = yield_task_rt,
	.check_preempt_curr = check_preempt_curr_rt,
	.pick_next_task = pick_next_task_rt,
	.put_prev_task = put_prev_task_rt,
	.select_task_rq = select_task_rq_rt,
	.set_cpus_allowed = set_cpus_allowed_common,
	.set_curr_task = set_curr_task_rt,
	.task_tick = task_tick_rt,
	.switched_to = switched_to_rt,
	.prio_changed = prio_changed_rt,
	.get_rr_interval = get_rr_interval_rt,
	.update_curr = update_curr_rt,
};
