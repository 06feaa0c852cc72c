/* Root domains.
 *
 * Temporary: one default root domain spanning the possible processors,
 * with its online mask and overload flag, until load balancing brings
 * scheduling domains and domain partitioning. */
#include <tarel/errno.h>
#include <tarel/panic.h>
#include <tarel/rcupdate.h>
#include <tarel/slab.h>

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

/* A root domain with no processor: its masks empty, the push chain
 * idle, the deadline pool, heap and priority map set up.  0 or
 * -ENOMEM. */
int init_rootdomain(struct root_domain *rd)
{
	cpumask_clear(&rd->span);
	cpumask_clear(&rd->online);
	cpumask_clear(&rd->dlo_mask);
	cpumask_clear(&rd->rto_mask);
	rd->overload = 0;
	atomic_set(&rd->rto_count, 0);
	atomic_set(&rd->dlo_count, 0);

	rd->rto_cpu = -1;
	rd->rto_loop = 0;
	atomic_set(&rd->rto_loop_next, 0);
	atomic_set(&rd->rto_loop_start, 0);
	raw_spin_lock_init(&rd->rto_lock);
	init_rto_push_work(rd);

	init_dl_bw(&rd->dl_bw);
	if (cpudl_init(&rd->cpudl))
		return -ENOMEM;
	if (cpupri_init(&rd->cpupri)) {
		cpudl_cleanup(&rd->cpudl);
		return -ENOMEM;
	}
	return 0;
}

void init_defrootdomain(void)
{
	int cpu;

	for_each_possible_cpu(cpu) {
		per_cpu(sd_llc_id, cpu) = cpu;
		per_cpu(sd_llc_size, cpu) = 1;
	}
	/* Every processor needs it from the start. */
	if (init_rootdomain(&def_root_domain))
		panic("no memory for the default root domain\n");
	atomic_set(&def_root_domain.refcount, 1);
}

static void free_rootdomain(struct callback_head *rcu)
{
	struct root_domain *rd = container_of(rcu, struct root_domain, rcu);

	cpupri_cleanup(&rd->cpupri);
	cpudl_cleanup(&rd->cpudl);
	kfree(rd);
}

/* Keeps rd alive outside the run-queue locks (the push chain). */
void sched_get_rd(struct root_domain *rd)
{
	atomic_inc(&rd->refcount);
}

/* The last reference frees rd after a grace period; the default domain
 * keeps one of its own. */
void sched_put_rd(struct root_domain *rd)
{
	if (!atomic_dec_and_test(&rd->refcount))
		return;
	call_rcu(&rd->rcu, free_rootdomain);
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
