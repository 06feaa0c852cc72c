/* The scheduler core as the fair class and the domain builder see it,
 * for host tests of the class: per-CPU run queues, a clock the test
 * scripts, reschedule requests as the thread flags they set, and idle
 * answers the test chooses.  Each keeps the kernel's name and
 * signature. */
#include <tarel/errno.h>
#include <tarel/kstrtox.h>
#include <tarel/string.h>
#include <tarel/sysctl.h>

#include "../../../kernel/sched/sched.h"
#include "fair_host.h"

DEFINE_PER_CPU(struct rq, runqueues);

extern "C" {

struct fair_host_state fair_host;
struct task_group root_task_group;
LIST_HEAD(task_groups);
bool sched_smp_initialized;
/* The real-time limits a new root domain's deadline pool starts from. */
unsigned int sysctl_sched_rt_period = 1000000;
int sysctl_sched_rt_runtime = 950000;

static void noop_put_prev_task(struct rq *rq, struct task_struct *p)
{
}

/* Only the slots the fair class reaches: putting back the idle task. */
const struct sched_class idle_sched_class = { .put_prev_task = noop_put_prev_task };
const struct sched_class rt_sched_class = {};
const struct sched_class dl_sched_class = {};

void update_rq_clock(struct rq *rq)
{
	fair_host.clock_updates++;
	if (rq->clock_update_flags & RQCF_ACT_SKIP)
		return;
	rq->clock_update_flags |= RQCF_UPDATED;
	rq->clock = rq->clock_task = fair_host.clock;
}

void __warn_rq_clock(void)
{
	fair_host.clock_warnings++;
}

void resched_curr(struct rq *rq)
{
	set_tsk_need_resched(rq->curr);
}

void resched_curr_lazy(struct rq *rq)
{
	if (test_tsk_need_resched(rq->curr))
		return;
	set_tsk_thread_flag(rq->curr, TIF_NEED_RESCHED_LAZY);
}

void add_nr_running(struct rq *rq, unsigned int count)
{
	rq->nr_running += count;
}

void sub_nr_running(struct rq *rq, unsigned int count)
{
	rq->nr_running -= count;
}

void check_preempt_curr(struct rq *rq, struct task_struct *p, int flags)
{
	if (p->sched_class == rq->curr->sched_class)
		rq->curr->sched_class->check_preempt_curr(rq, p, flags);
	else
		resched_curr(rq);
}

void set_cpus_allowed_common(struct task_struct *p, const struct cpumask *new_mask)
{
	cpumask_copy(&p->cpus_mask, new_mask);
	p->nr_cpus_allowed = (int)cpumask_weight(new_mask);
}

int available_idle_cpu(int cpu)
{
	if (fair_host.nr_probes < (int)ARRAY_SIZE(fair_host.probes))
		fair_host.probes[fair_host.nr_probes++] = cpu;
	return cpu < (int)ARRAY_SIZE(fair_host.idle) && fair_host.idle[cpu];
}

bool cpus_share_cache(int this_cpu, int that_cpu)
{
	return per_cpu(sd_llc_id, this_cpu) == per_cpu(sd_llc_id, that_cpu);
}

/* Moving queued tasks, as the balancer does it: the class's queue
 * operations and the task's CPU with its root queue. */
void activate_task(struct rq *rq, struct task_struct *p, int flags)
{
	if (task_on_rq_migrating(p))
		flags |= ENQUEUE_MIGRATED;
	p->sched_class->enqueue_task(rq, p, flags);
}

void deactivate_task(struct rq *rq, struct task_struct *p, int flags)
{
	p->sched_class->dequeue_task(rq, p, flags);
}

void set_task_cpu(struct task_struct *p, unsigned int new_cpu)
{
	if (task_cpu(p) != new_cpu) {
		if (p->sched_class->migrate_task_rq)
			p->sched_class->migrate_task_rq(p, (int)new_cpu);
		p->se.nr_migrations++;
	}
	p->se.cfs_rq = &cpu_rq(new_cpu)->cfs;
	p->cpu = new_cpu;
	p->wake_cpu = (int)new_cpu;
}

int idle_cpu(int cpu)
{
	struct rq *rq = cpu_rq(cpu);

	return rq->curr == rq->idle && !rq->nr_running;
}

/* Reschedule interrupts are counted per target. */
void smp_send_reschedule(int cpu)
{
	if (cpu < (int)ARRAY_SIZE(fair_host.ipis))
		fair_host.ipis[cpu]++;
}

/* No stopper takes queued work here: an active push is never started. */
bool stop_one_cpu_nowait(unsigned int cpu, cpu_stop_fn_t fn, void *arg,
			 struct cpu_stop_work *work_buf)
{
	return false;
}

/* Root domains (topology.cc) take run queues on and off line; the
 * real-time push work of a new one is never queued here. */
void set_rq_online(struct rq *rq)
{
	if (rq->online)
		return;
	cpumask_set_cpu((unsigned int)rq->cpu, &rq->rd->online);
	rq->online = 1;
}

void set_rq_offline(struct rq *rq)
{
	if (!rq->online)
		return;
	cpumask_clear_cpu((unsigned int)rq->cpu, &rq->rd->online);
	rq->online = 0;
}

void init_rto_push_work(struct root_domain *rd)
{
}

void hrtick_start(struct rq *rq, u64 delay)
{
	fair_host.hrtick_delay = delay;
}

/* One decimal integer from the (kernel) buffer, within the row's
 * bounds; reads are not needed by the tests. */
int proc_dointvec_minmax(struct ctl_table *table, int write, void __user *buffer, size_t *lenp,
			 loff_t *ppos)
{
	char text[24];
	int val;

	if (!write)
		return 0;
	if (*lenp >= sizeof(text))
		return -EINVAL;
	memcpy(text, buffer, *lenp);
	text[*lenp] = 0;
	if (kstrtoint(text, 10, &val))
		return -EINVAL;
	if ((table->extra1 && val < *(int *)table->extra1) ||
	    (table->extra2 && val > *(int *)table->extra2))
		return -EINVAL;
	*(int *)table->data = val;
	*ppos += (loff_t)*lenp;
	fair_host.sysctl_writes++;
	return 0;
}

} /* extern "C" */
