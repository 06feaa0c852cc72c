/* The scheduler core as the fair class sees it, for host tests of the
 * class: per-CPU run queues, a clock the test scripts, reschedule
 * requests as the thread flags they set, and idle answers the test
 * chooses.  Each keeps the kernel's name and signature. */
#include <tarel/errno.h>
#include <tarel/kstrtox.h>
#include <tarel/string.h>
#include <tarel/sysctl.h>

#include "../../../kernel/sched/sched.h"
#include "fair_host.h"

DEFINE_PER_CPU(struct rq, runqueues);
DEFINE_PER_CPU(struct sched_domain *, sd_llc);
DEFINE_PER_CPU(int, sd_llc_size);
DEFINE_PER_CPU(int, sd_llc_id);
DEFINE_PER_CPU(struct sched_domain_shared *, sd_llc_shared);

extern "C" {

struct fair_host_state fair_host;
struct root_domain def_root_domain;
struct task_group root_task_group;
LIST_HEAD(task_groups);
bool sched_smt_present;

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
