/* Root domains.
 *
 * Temporary: one default root domain spanning the possible processors,
 * with its online mask and overload flag, until load balancing brings
 * scheduling domains and domain partitioning. */
#include "sched.h"

/* Temporary: until scheduling domains are built, every processor is its
 * own last-level-cache domain, of one CPU and without a domain record. */
DEFINE_PER_CPU(struct sched_domain *, sd_llc);
DEFINE_PER_CPU(int, sd_llc_size);
DEFINE_PER_CPU(int, sd_llc_id);
DEFINE_PER_CPU(struct sched_domain_shared *, sd_llc_shared);

extern "C" bool sched_smt_present;
bool sched_smt_present;

extern "C" {

struct root_domain def_root_domain;

void init_defrootdomain(void)
{
	int cpu;

	for_each_possible_cpu(cpu) {
		per_cpu(sd_llc_id, cpu) = cpu;
		per_cpu(sd_llc_size, cpu) = 1;
	}
	atomic_set(&def_root_domain.refcount, 1);
	cpumask_clear(&def_root_domain.span);
	cpumask_clear(&def_root_domain.online);
	def_root_domain.overload = 0;
}

/* Moves rq into rd; a processor that is active comes on line there. */
void rq_attach_root(struct rq *rq, struct root_domain *rd)
{
	unsigned long flags;

	raw_spin_lock_irqsave(&rq->lock, flags);
	if (rq->rd) {
		if (cpumask_test_cpu(rq->cpu, &rq->rd->online))
			set_rq_offline(rq);
		cpumask_clear_cpu(rq->cpu, &rq->rd->span);
		atomic_dec(&rq->rd->refcount);
	}
	atomic_inc(&rd->refcount);
	rq->rd = rd;
	cpumask_set_cpu(rq->cpu, &rd->span);
	if (cpumask_test_cpu(rq->cpu, cpu_active_mask))
		set_rq_online(rq);
	raw_spin_unlock_irqrestore(&rq->lock, flags);
}

} /* extern "C" */
