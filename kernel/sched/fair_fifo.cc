/* The fair slot of the images, for now.
 *
 * Temporary: the fair class (fair.cc) is built and tested on the host,
 * but stays out of the images until the scheduler clock runs: with the
 * clock at 0 no virtual runtime accrues, and a leftmost task that polls
 * for another with schedule() or yield() would keep the processor for
 * ever.  Meanwhile this FIFO fills fair_sched_class: one list per run
 * queue in arrival order.  The running task is off the list (cfs.curr);
 * when it is switched out while still runnable it goes to the tail, so
 * schedule() yields to every other fair task.  No wake-up preempts the
 * running task; the tick asks for a lazy reschedule when another task
 * waits.  nr_running, h_nr_running and se.sum_exec_runtime are kept
 * exact. */
#include "sched.h"

extern "C" {

void init_cfs_rq(struct cfs_rq *cfs_rq)
{
	cfs_rq->tasks_timeline = RB_ROOT_CACHED;
	cfs_rq->min_vruntime = (u64)(-(1LL << 20));
	cfs_rq->nr_running = 0;
	cfs_rq->h_nr_running = 0;
	cfs_rq->load.weight = 0;
	cfs_rq->load.inv_weight = 0;
	cfs_rq->curr = cfs_rq->next = cfs_rq->last = cfs_rq->skip = nullptr;
	INIT_LIST_HEAD(&cfs_rq->fifo);
}

/* Temporary: load tracking comes with the fair class. */
void init_entity_runnable_average(struct sched_entity *se)
{
}

/* Temporary: load tracking comes with the fair class. */
void post_init_entity_util_avg(struct sched_entity *se)
{
}

/* Temporary: load tracking comes with the fair class. */
void set_task_rq_fair(struct sched_entity *se, struct cfs_rq *prev, struct cfs_rq *next)
{
}

void init_sched_fair_class(void)
{
}

/* Stores the table weight; a queued entity's weight moves with it. */
void reweight_task(struct task_struct *p, int prio)
{
	struct sched_entity *se = &p->se;
	struct cfs_rq *cfs_rq = se->cfs_rq;

	if (se->on_rq && cfs_rq)
		cfs_rq->load.weight -= se->load.weight;
	se->load.weight = scale_load(sched_prio_to_weight[prio]);
	se->load.inv_weight = sched_prio_to_wmult[prio];
	if (se->on_rq && cfs_rq)
		cfs_rq->load.weight += se->load.weight;
}

} /* extern "C" */

static struct rq *rq_of(struct cfs_rq *cfs_rq)
{
	return container_of(cfs_rq, struct rq, cfs);
}

static struct task_struct *task_of(struct sched_entity *se)
{
	return container_of(se, struct task_struct, se);
}

/* Charges the running task for the time since it last was. */
static void update_curr(struct cfs_rq *cfs_rq)
{
	struct sched_entity *curr = cfs_rq->curr;
	u64 now;
	s64 delta;

	if (!curr)
		return;
	now = rq_clock_task(rq_of(cfs_rq));
	delta = (s64)(now - curr->exec_start);
	if (delta <= 0)
		return;
	curr->exec_start = now;
	curr->sum_exec_runtime += (u64)delta;
}

static void update_curr_fair(struct rq *rq)
{
	update_curr(&rq->cfs);
}

static void enqueue_task_fair(struct rq *rq, struct task_struct *p, int flags)
{
	struct sched_entity *se = &p->se;
	struct cfs_rq *cfs_rq = &rq->cfs;

	update_curr(cfs_rq);
	if (se != cfs_rq->curr)
		list_add_tail(&se->group_node, &cfs_rq->fifo);
	se->cfs_rq = cfs_rq;
	se->on_rq = 1;
	cfs_rq->load.weight += se->load.weight;
	cfs_rq->nr_running++;
	cfs_rq->h_nr_running++;
	add_nr_running(rq, 1);
}

static void dequeue_task_fair(struct rq *rq, struct task_struct *p, int flags)
{
	struct sched_entity *se = &p->se;
	struct cfs_rq *cfs_rq = &rq->cfs;

	update_curr(cfs_rq);
	if (se != cfs_rq->curr)
		list_del_init(&se->group_node);
	se->on_rq = 0;
	cfs_rq->load.weight -= se->load.weight;
	cfs_rq->nr_running--;
	cfs_rq->h_nr_running--;
	sub_nr_running(rq, 1);
}

/* The running task goes behind its peers when it is put back. */
static void yield_task_fair(struct rq *rq)
{
}

static bool yield_to_task_fair(struct rq *rq, struct task_struct *p, bool preempt)
{
	return false;
}

/* No wake-up preemption between fair tasks. */
static void check_preempt_wakeup(struct rq *rq, struct task_struct *p, int wake_flags)
{
}

static void put_prev_task_fair(struct rq *rq, struct task_struct *prev)
{
	struct sched_entity *se = &prev->se;
	struct cfs_rq *cfs_rq = &rq->cfs;

	update_curr(cfs_rq);
	if (se->on_rq)
		list_add_tail(&se->group_node, &cfs_rq->fifo);
	cfs_rq->curr = nullptr;
}

static struct task_struct *pick_next_task_fair(struct rq *rq, struct task_struct *prev,
					       struct rq_flags *rf)
{
	struct cfs_rq *cfs_rq = &rq->cfs;
	struct sched_entity *se;

	if (!cfs_rq->nr_running)
		return nullptr;
	put_prev_task(rq, prev);
	se = list_first_entry(&cfs_rq->fifo, struct sched_entity, group_node);
	list_del_init(&se->group_node);
	cfs_rq->curr = se;
	se->exec_start = rq_clock_task(rq);
	return task_of(se);
}

static void set_curr_task_fair(struct rq *rq)
{
	struct sched_entity *se = &rq->curr->se;
	struct cfs_rq *cfs_rq = &rq->cfs;

	if (se->on_rq)
		list_del_init(&se->group_node);
	cfs_rq->curr = se;
	se->exec_start = rq_clock_task(rq);
}

static void task_tick_fair(struct rq *rq, struct task_struct *curr, int queued)
{
	update_curr(&rq->cfs);
	if (rq->cfs.nr_running > 1)
		resched_curr_lazy(rq);
}

/* Temporary: wake-up placement comes with the fair class. */
static int select_task_rq_fair(struct task_struct *p, int prev_cpu, int sd_flag, int wake_flags)
{
	return prev_cpu;
}

static void migrate_task_rq_fair(struct task_struct *p, int new_cpu)
{
}

static void rq_online_fair(struct rq *rq)
{
}

static void rq_offline_fair(struct rq *rq)
{
}

static void task_fork_fair(struct task_struct *p)
{
}

static void task_dead_fair(struct task_struct *p)
{
}

static void switched_from_fair(struct rq *rq, struct task_struct *p)
{
}

static void switched_to_fair(struct rq *rq, struct task_struct *p)
{
}

static void prio_changed_fair(struct rq *rq, struct task_struct *p, int oldprio)
{
}

static unsigned int get_rr_interval_fair(struct rq *rq, struct task_struct *task)
{
	return 0;
}

static void task_change_group_fair(struct task_struct *p, int type)
{
}

extern "C" const struct sched_class fair_sched_class = {
	.next = &idle_sched_class,
	.enqueue_task = enqueue_task_fair,
	.dequeue_task = dequeue_task_fair,
	.yield_task = yield_task_fair,
	.yield_to_task = yield_to_task_fair,
	.check_preempt_curr = check_preempt_wakeup,
	.pick_next_task = pick_next_task_fair,
	.put_prev_task = put_prev_task_fair,
	.select_task_rq = select_task_rq_fair,
	.migrate_task_rq = migrate_task_rq_fair,
	.task_woken = nullptr,
	.set_cpus_allowed = set_cpus_allowed_common,
	.rq_online = rq_online_fair,
	.rq_offline = rq_offline_fair,
	.set_curr_task = set_curr_task_fair,
	.task_tick = task_tick_fair,
	.task_fork = task_fork_fair,
	.task_dead = task_dead_fair,
	.switched_from = switched_from_fair,
	.switched_to = switched_to_fair,
	.prio_changed = prio_changed_fair,
	.get_rr_interval = get_rr_interval_fair,
	.update_curr = update_curr_fair,
	.task_change_group = task_change_group_fair,
};
