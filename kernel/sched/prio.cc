/* Priorities and load weights.
 *
 * A nice level's weight is 1.25 times the next one's, so a task that is
 * one level nicer gets about 10% less processor time than a competitor;
 * nice 0 weighs 1024.  Weights carry 10 extra fraction bits in the
 * run-queue arithmetic; the inverse table holds 2^32 / weight for the
 * divisions. */
#include "sched.h"

extern "C" {

const int sched_prio_to_weight[40] = {
	/* -20 */ 88761, 71755, 56483, 46273, 36291,
	/* -15 */ 29154, 23254, 18705, 14949, 11916,
	/* -10 */ 9548,  7620,  6100,  4904,  3906,
	/*  -5 */ 3121,  2501,  1991,  1586,  1277,
	/*   0 */ 1024,  820,   655,   526,   423,
	/*   5 */ 335,   272,   215,   172,   137,
	/*  10 */ 110,   87,    70,    56,    45,
	/*  15 */ 36,    29,    23,    18,    15,
};

const u32 sched_prio_to_wmult[40] = {
	/* -20 */ 48388,     59856,     76040,     92818,     118348,
	/* -15 */ 147320,    184698,    229616,    287308,    360437,
	/* -10 */ 449829,    563644,    704093,    875809,    1099582,
	/*  -5 */ 1376151,   1717300,   2157191,   2708050,   3363326,
	/*   0 */ 4194304,   5237765,   6557202,   8165337,   10153587,
	/*   5 */ 12820798,  15790321,  19976592,  24970740,  31350126,
	/*  10 */ 39045157,  49367440,  61356676,  76695844,  95443717,
	/*  15 */ 119304647, 148102320, 186737708, 238609294, 286331153,
};

unsigned int sysctl_sched_features = sched_features_default();

/* The task's load from its static priority.  With update_load, a fair
 * task's queued entity is re-weighted by its class instead. */
void set_load_weight(struct task_struct *p, bool update_load)
{
	int prio = p->static_prio - MAX_RT_PRIO;
	struct load_weight *load = &p->se.load;

	if (idle_policy((int)p->policy)) {
		load->weight = scale_load(WEIGHT_IDLEPRIO);
		load->inv_weight = WMULT_IDLEPRIO;
		return;
	}
	if (update_load && p->sched_class == &fair_sched_class) {
		reweight_task(p, prio);
		return;
	}
	load->weight = scale_load(sched_prio_to_weight[prio]);
	load->inv_weight = sched_prio_to_wmult[prio];
}

/* -101 for a deadline task, -100..-1 real-time, 0..39 fair. */
int task_prio(const struct task_struct *p)
{
	return p->prio - MAX_RT_PRIO;
}

} /* extern "C" */
