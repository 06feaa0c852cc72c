/* The scheduler core as the real-time class sees it, for host tests of
 * its bandwidth: per-CPU run queues, a clock the test scripts (rt_host),
 * and reschedule requests as the thread flags they set.  Each keeps the
 * kernel's name and signature. */
#include <tarel/sched.h>
#include <tarel/sched/signal.h>

#include "../../../kernel/sched/sched.h"
#include "rt_host.h"

DEFINE_PER_CPU(struct rq, runqueues);

extern "C" {

struct rt_host_state rt_host;

void update_rq_clock(struct rq *rq)
{
	if (rq->clock_update_flags & RQCF_ACT_SKIP)
		return;
	rq->clock_update_flags |= RQCF_UPDATED;
	rq->clock = rq->clock_task = rt_host.clock;
}

void __warn_rq_clock(void)
{
	rt_host.clock_warnings++;
}

void resched_curr(struct rq *rq)
{
	set_tsk_need_resched(rq->curr);
}

void add_nr_running(struct rq *rq, unsigned int count)
{
	rq->nr_running += count;
}

void sub_nr_running(struct rq *rq, unsigned int count)
{
	rq->nr_running -= count;
}

void set_cpus_allowed_common(struct task_struct *p, const struct cpumask *new_mask)
{
	cpumask_copy(&p->cpus_mask, new_mask);
	p->nr_cpus_allowed = (int)cpumask_weight(new_mask);
}

void activate_task(struct rq *rq, struct task_struct *p, int flags)
{
	p->sched_class->enqueue_task(rq, p, flags);
	p->on_rq = TASK_ON_RQ_QUEUED;
}

void deactivate_task(struct rq *rq, struct task_struct *p, int flags)
{
	p->sched_class->dequeue_task(rq, p, flags);
	p->on_rq = 0;
}

void set_task_cpu(struct task_struct *p, unsigned int new_cpu)
{
	p->cpu = new_cpu;
	p->wake_cpu = (int)new_cpu;
}

/* One root domain for all, never freed. */
void sched_get_rd(struct root_domain *rd)
{
}

void sched_put_rd(struct root_domain *rd)
{
}

void cpuacct_charge(struct task_struct *tsk, u64 cputime)
{
}

/* Load tracking is not under test here. */
int update_rt_rq_load_avg(u64 now, struct rq *rq, int running)
{
	return 0;
}

/* No limits on real-time CPU time. */
unsigned long task_rlimit(const struct task_struct *task, unsigned int limit)
{
	return RLIM_INFINITY;
}

unsigned long task_rlimit_max(const struct task_struct *task, unsigned int limit)
{
	return RLIM_INFINITY;
}

} /* extern "C" */
