/* The shape of the RCU node tree: the boot-time geometry, the nodes'
 * places in it, its dump, and where a preempted reader is queued on its
 * leaf.  Nothing here sleeps or waits; it runs at boot (geometry) or
 * under the leaf's lock (placement). */
#define pr_fmt(fmt) "rcu: " fmt

#include <tarel/bug.h>
#include <tarel/cpumask.h>
#include <tarel/kernel.h>
#include <tarel/list.h>
#include <tarel/printk.h>
#include <tarel/rcupdate.h>
#include <tarel/sched.h>

#include "tree.h"

extern "C" {

int rcu_num_lvls = RCU_NUM_LVLS;
int num_rcu_lvl[RCU_NUM_LVLS] = NUM_RCU_LVL_INIT;
int rcu_num_nodes = NUM_RCU_NODES;
int rcu_fanout_leaf = RCU_FANOUT_LEAF;
bool rcu_fanout_exact;
/* All ones: computed at boot from nr_cpu_ids. */
unsigned long jiffies_till_first_fqs = ULONG_MAX;
unsigned long jiffies_till_next_fqs = ULONG_MAX;

/* The forcing delays default to one jiffy plus one per 256 CPU ids. */
#define RCU_JIFFIES_TILL_FORCE_QS 1
#define RCU_JIFFIES_FQS_DIV 256

/* Sets the forcing delays' boot defaults and sizes the tree for
 * nr_cpu_ids CPUs with rcu_fanout_leaf CPUs per leaf; a fanout that
 * cannot serve falls back to the compile-time tree. */
void rcu_init_geometry(void)
{
	unsigned long d = RCU_JIFFIES_TILL_FORCE_QS + nr_cpu_ids / RCU_JIFFIES_FQS_DIV;
	int rcu_capacity[RCU_NUM_LVLS];
	int i;

	if (jiffies_till_first_fqs == ULONG_MAX)
		jiffies_till_first_fqs = d;
	if (jiffies_till_next_fqs == ULONG_MAX)
		jiffies_till_next_fqs = d;

	rcu_num_lvls = RCU_NUM_LVLS;
	num_rcu_lvl[0] = NUM_RCU_LVL_0;
	num_rcu_lvl[1] = NUM_RCU_LVL_1;
	rcu_num_nodes = NUM_RCU_NODES;
	if (rcu_fanout_leaf == RCU_FANOUT_LEAF && nr_cpu_ids == NR_CPUS)
		return;
	pr_info("Adjusting geometry for rcu_fanout_leaf=%d, nr_cpu_ids=%u\n", rcu_fanout_leaf,
		nr_cpu_ids);

	if (rcu_fanout_leaf < 2 || rcu_fanout_leaf > (int)(sizeof(unsigned long) * 8)) {
		rcu_fanout_leaf = RCU_FANOUT_LEAF;
		WARN_ON_ONCE(1);
		return;
	}
	rcu_capacity[0] = rcu_fanout_leaf;
	for (i = 1; i < RCU_NUM_LVLS; i++)
		rcu_capacity[i] = rcu_capacity[i - 1] * RCU_FANOUT;
	if (nr_cpu_ids > (unsigned int)rcu_capacity[RCU_NUM_LVLS - 1]) {
		rcu_fanout_leaf = RCU_FANOUT_LEAF;
		WARN_ON_ONCE(1);
		return;
	}

	for (i = 0; nr_cpu_ids > (unsigned int)rcu_capacity[i]; i++)
		;
	rcu_num_lvls = i + 1;
	rcu_num_nodes = 0;
	for (i = 0; i < rcu_num_lvls; i++) {
		int cap = rcu_capacity[rcu_num_lvls - 1 - i];

		num_rcu_lvl[i] = DIV_ROUND_UP(nr_cpu_ids, cap);
		rcu_num_nodes += num_rcu_lvl[i];
	}
	for (; i < RCU_NUM_LVLS; i++)
		num_rcu_lvl[i] = 0;
}

/* How many children each node of a level has: exactly the fanouts, or
 * the CPUs spread evenly over the nodes. */
void rcu_init_levelspread(int *levelspread, const int *levelcnt)
{
	int i;

	if (rcu_fanout_exact) {
		levelspread[rcu_num_lvls - 1] = rcu_fanout_leaf;
		for (i = rcu_num_lvls - 2; i >= 0; i--)
			levelspread[i] = RCU_FANOUT;
		return;
	}
	int ccur, cprv = nr_cpu_ids;

	for (i = rcu_num_lvls - 1; i >= 0; i--) {
		ccur = levelcnt[i];
		levelspread[i] = (cprv + ccur - 1) / ccur;
		cprv = ccur;
	}
}

/* Places every node of the flavour in the tree: its level, the CPUs it
 * covers, its parent and its bit there; masks empty, every sequence at
 * the flavour's. */
void rcu_init_one_nodes(struct rcu_state *rsp)
{
	int levelspread[RCU_NUM_LVLS];
	int cpustride = 1;
	int i, j;

	if (rcu_num_lvls <= 0 || rcu_num_lvls > RCU_NUM_LVLS)
		panic("rcu_init_one: rcu_num_lvls out of range");

	rsp->level[0] = &rsp->node[0];
	for (i = 1; i < rcu_num_lvls; i++)
		rsp->level[i] = rsp->level[i - 1] + num_rcu_lvl[i - 1];
	for (; i <= RCU_NUM_LVLS; i++)
		rsp->level[i] = NULL;
	rcu_init_levelspread(levelspread, num_rcu_lvl);

	for (i = rcu_num_lvls - 1; i >= 0; i--) {
		cpustride *= levelspread[i];
		for (j = 0; j < num_rcu_lvl[i]; j++) {
			struct rcu_node *rnp = rsp->level[i] + j;

			raw_spin_lock_init(&rnp->lock);
			raw_spin_lock_init(&rnp->fqslock);
			rnp->gp_seq = rsp->gp_seq;
			rnp->gp_seq_needed = rsp->gp_seq;
			rnp->completedqs = rsp->gp_seq;
			rnp->qsmask = 0;
			rnp->qsmaskinit = 0;
			rnp->qsmaskinitnext = 0;
			rnp->rcu_gp_init_mask = 0;
			rnp->expmask = rnp->expmaskinit = rnp->expmaskinitnext = 0;
			rnp->ffmask = 0;
			rnp->grplo = j * cpustride;
			rnp->grphi = (j + 1) * cpustride - 1;
			if (rnp->grphi >= (int)nr_cpu_ids)
				rnp->grphi = nr_cpu_ids - 1;
			if (i == 0) {
				rnp->grpnum = 0;
				rnp->grpmask = 0;
				rnp->parent = NULL;
			} else {
				rnp->grpnum = j % levelspread[i - 1];
				rnp->grpmask = 1UL << rnp->grpnum;
				rnp->parent = rsp->level[i - 1] + j / levelspread[i - 1];
			}
			rnp->level = i;
			rnp->wait_blkd_tasks = false;
			INIT_LIST_HEAD(&rnp->blkd_tasks);
			rnp->gp_tasks = rnp->exp_tasks = rnp->boost_tasks = NULL;
			rnp->boost_kthread_task = NULL;
			rnp->boost_kthread_status = 0;
			rnp->exp_seq_rq = rsp->expedited_sequence;
			rnp->exp_need_flush = false;
		}
	}
}

/* "rcu: rcu_node tree layout dump", then one line per level. */
void rcu_dump_rcu_node_tree(struct rcu_state *rsp)
{
	int level = 0;
	struct rcu_node *rnp;

	pr_info("rcu_node tree layout dump\n");
	pr_info(" ");
	rcu_for_each_node_breadth_first(rsp, rnp) {
		if (rnp->level != level) {
			pr_cont("\n");
			pr_info(" ");
			level = rnp->level;
		}
		pr_cont("%d:%d ^%d  ", rnp->grplo, rnp->grphi, rnp->grpnum);
	}
	pr_cont("\n");
}

/* The placement state of a reader blocking now on rnp from rdp's CPU:
 * what already waits on the leaf and what the CPU still owes. */
int rcu_preempt_blkd_state(struct rcu_node *rnp, struct rcu_data *rdp)
{
	return (rnp->gp_tasks ? RCU_GP_TASKS : 0) + (rnp->exp_tasks ? RCU_EXP_TASKS : 0) +
	       ((rnp->qsmask & rdp->grpmask) ? RCU_GP_BLKD : 0) +
	       ((rnp->expmask & rdp->grpmask) ? RCU_EXP_BLKD : 0);
}

/* Queues t on the leaf so that every task from gp_tasks (exp_tasks) to
 * the tail blocks the normal (expedited) grace period; a reader that is
 * the first to block a grace period becomes its gp_tasks or exp_tasks.
 * Leaf lock held. */
void rcu_preempt_queue_blkd(struct rcu_node *rnp, struct task_struct *t, int blkd_state)
{
	switch (blkd_state) {
	case 0:
	case RCU_EXP_TASKS:
	case RCU_EXP_TASKS + RCU_GP_BLKD:
	case RCU_GP_TASKS:
	case RCU_GP_TASKS + RCU_EXP_TASKS:
		/* Blocks neither waiting grace period, or is the first
		 * blocker of the normal one while the expedited one waits
		 * only on older tasks. */
		list_add(&t->rcu_node_entry, &rnp->blkd_tasks);
		break;
	case RCU_EXP_BLKD:
	case RCU_GP_BLKD:
	case RCU_GP_BLKD + RCU_EXP_BLKD:
	case RCU_GP_TASKS + RCU_EXP_BLKD:
	case RCU_GP_TASKS + RCU_GP_BLKD + RCU_EXP_BLKD:
	case RCU_GP_TASKS + RCU_EXP_TASKS + RCU_GP_BLKD + RCU_EXP_BLKD:
		/* First blocker of a grace period, or of both while both
		 * already wait. */
		list_add_tail(&t->rcu_node_entry, &rnp->blkd_tasks);
		break;
	case RCU_EXP_TASKS + RCU_EXP_BLKD:
	case RCU_EXP_TASKS + RCU_GP_BLKD + RCU_EXP_BLKD:
	case RCU_GP_TASKS + RCU_EXP_TASKS + RCU_EXP_BLKD:
		/* Blocks the expedited grace period only. */
		list_add(&t->rcu_node_entry, rnp->exp_tasks);
		break;
	case RCU_GP_TASKS + RCU_GP_BLKD:
	case RCU_GP_TASKS + RCU_EXP_TASKS + RCU_GP_BLKD:
		/* Blocks the normal grace period only. */
		list_add(&t->rcu_node_entry, rnp->gp_tasks);
		break;
	default:
		WARN_ON_ONCE(1);
		break;
	}

	if (!rnp->gp_tasks && (blkd_state & RCU_GP_BLKD)) {
		rnp->gp_tasks = &t->rcu_node_entry;
		WARN_ON_ONCE(rnp->completedqs == rnp->gp_seq);
	}
	if (!rnp->exp_tasks && (blkd_state & RCU_EXP_BLKD))
		rnp->exp_tasks = &t->rcu_node_entry;
}

} /* extern "C" */
