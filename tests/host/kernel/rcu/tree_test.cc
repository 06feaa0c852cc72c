// The RCU tree's shape for a table of CPU counts and fanouts, where a
// preempted reader is queued on its leaf in each of the 16 placement
// states, the idle and NMI nesting of a CPU's record, and the stall
// timeout's clamping.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <tarel/list.h>
#include <tarel/sched.h>

#include "../../../../kernel/rcu/tree.h"

extern "C" unsigned int tarel_host_warn_count;

namespace {

struct NodeWant {
	int grplo, grphi, grpnum, parent; // parent: index, -1 for none
};

struct GeometryCase {
	const char *name;
	unsigned int cpus;
	int fanout_leaf;
	bool exact;
	unsigned int warns; // each warning site warns once per run
	int want_fanout_leaf;
	std::vector<NodeWant> nodes; // empty: the compile-time tree of 33
};

TEST(RcuTree, Geometry)
{
	std::vector<NodeWant> full{ { 0, 511, 0, -1 } };
	for (int j = 0; j < 32; j++)
		full.push_back({ 16 * j, 16 * j + 15, j, 0 });

	const GeometryCase cases[] = {
		{ "8 CPUs: one node", 8, 16, false, 0, 16, { { 0, 7, 0, -1 } } },
		{ "17 CPUs spread over two leaves", 17, 16, false, 0, 16,
		  { { 0, 16, 0, -1 }, { 0, 8, 0, 0 }, { 9, 16, 1, 0 } } },
		{ "40 CPUs, exact fanout", 40, 16, true, 0, 16,
		  { { 0, 39, 0, -1 }, { 0, 15, 0, 0 }, { 16, 31, 1, 0 }, { 32, 39, 2, 0 } } },
		{ "512 CPUs with fanout 16 keep the 33 nodes", 512, 16, false, 0, 16, full },
		{ "leaf fanout 1 falls back", 512, 1, false, 1, 16, full },
		{ "leaf fanout 65 falls back (the site warned already)", 512, 65, false, 0, 16, full },
		{ "leaf fanout too small for the CPUs falls back", 512, 2, false, 1, 16, full },
		{ "leaf fanout 4 with 8 CPUs", 8, 4, false, 0, 4,
		  { { 0, 7, 0, -1 }, { 0, 3, 0, 0 }, { 4, 7, 1, 0 } } },
	};

	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		auto rsp = std::make_unique<rcu_state>();
		unsigned int old_ids = nr_cpu_ids;

		nr_cpu_ids = c.cpus;
		rcu_fanout_leaf = c.fanout_leaf;
		rcu_fanout_exact = c.exact;
		unsigned int warns = tarel_host_warn_count;
		rcu_init_geometry();
		rcu_init_one_nodes(rsp.get());
		EXPECT_EQ(tarel_host_warn_count - warns, c.warns);
		EXPECT_EQ(rcu_fanout_leaf, c.want_fanout_leaf);
		ASSERT_EQ(rcu_num_nodes, (int)c.nodes.size());
		EXPECT_EQ(num_rcu_lvl[0], 1);
		EXPECT_EQ(rcu_num_lvls, c.nodes.size() == 1 ? 1 : 2);
		for (int i = 0; i < rcu_num_nodes; i++) {
			const rcu_node *rnp = &rsp->node[i];
			const NodeWant &w = c.nodes[i];

			SCOPED_TRACE(i);
			EXPECT_EQ(rnp->grplo, w.grplo);
			EXPECT_EQ(rnp->grphi, w.grphi);
			EXPECT_EQ(rnp->grpnum, w.grpnum);
			EXPECT_EQ(rnp->grpmask, w.parent < 0 ? 0UL : 1UL << w.grpnum);
			EXPECT_EQ(rnp->parent, w.parent < 0 ? nullptr : &rsp->node[w.parent]);
			EXPECT_EQ(rnp->level, w.parent < 0 ? 0 : 1);
			EXPECT_EQ(rnp->gp_seq, rsp->gp_seq);
		}
		EXPECT_EQ(rcu_first_leaf_node(rsp.get()), &rsp->node[rcu_num_nodes == 1 ? 0 : 1]);

		nr_cpu_ids = old_ids;
		rcu_fanout_leaf = RCU_FANOUT_LEAF;
		rcu_fanout_exact = false;
	}
}

// A leaf with three readers already queued: X, Y, Z; gp_tasks at Y and
// exp_tasks at Z when the state says so.
struct Leaf {
	rcu_node rnp{};
	rcu_data rdp{};
	std::vector<std::unique_ptr<task_struct>> tasks;

	task_struct *task()
	{
		tasks.push_back(std::make_unique<task_struct>());
		INIT_LIST_HEAD(&tasks.back()->rcu_node_entry);
		return tasks.back().get();
	}
	int index_of(list_head *e)
	{
		int i = 0;
		for (list_head *p = rnp.blkd_tasks.next; p != &rnp.blkd_tasks; p = p->next, i++)
			if (p == e)
				return i;
		return -1;
	}
	int size()
	{
		int n = 0;
		for (list_head *p = rnp.blkd_tasks.next; p != &rnp.blkd_tasks; p = p->next)
			n++;
		return n;
	}
};

TEST(RcuTree, BlockedReaderPlacement)
{
	enum Where { HEAD, TAIL, AFTER_EXP, AFTER_GP };
	const Where table[16] = {
		HEAD, TAIL, TAIL, TAIL, HEAD, AFTER_EXP, HEAD, AFTER_EXP,
		HEAD, TAIL, AFTER_GP, TAIL, HEAD, AFTER_EXP, AFTER_GP, TAIL,
	};

	for (int state = 0; state < 16; state++) {
		SCOPED_TRACE(state);
		Leaf l;
		INIT_LIST_HEAD(&l.rnp.blkd_tasks);
		l.rnp.gp_seq = 5;
		l.rnp.completedqs = 1;
		l.rdp.grpmask = 1;
		task_struct *old[3];
		for (auto &o : old) {
			o = l.task();
			list_add_tail(&o->rcu_node_entry, &l.rnp.blkd_tasks);
		}
		if (state & RCU_GP_TASKS)
			l.rnp.gp_tasks = &old[1]->rcu_node_entry;
		if (state & RCU_EXP_TASKS)
			l.rnp.exp_tasks = &old[2]->rcu_node_entry;
		if (state & RCU_GP_BLKD)
			l.rnp.qsmask = 1;
		if (state & RCU_EXP_BLKD)
			l.rnp.expmask = 1;
		// Who blocks what before the insertion.
		int gp_from = l.rnp.gp_tasks ? l.index_of(l.rnp.gp_tasks) : 3;
		int exp_from = l.rnp.exp_tasks ? l.index_of(l.rnp.exp_tasks) : 3;
		std::vector<task_struct *> gp_blockers(old + gp_from, old + 3);
		std::vector<task_struct *> exp_blockers(old + exp_from, old + 3);

		ASSERT_EQ(rcu_preempt_blkd_state(&l.rnp, &l.rdp), state);
		unsigned int warns = tarel_host_warn_count;
		task_struct *t = l.task();
		int want_at = 0;
		switch (table[state]) {
		case HEAD: want_at = 0; break;
		case TAIL: want_at = 3; break;
		case AFTER_EXP: want_at = exp_from + 1; break;
		case AFTER_GP: want_at = gp_from + 1; break;
		}
		rcu_preempt_queue_blkd(&l.rnp, t, state);
		EXPECT_EQ(tarel_host_warn_count, warns);
		EXPECT_EQ(l.size(), 4);
		EXPECT_EQ(l.index_of(&t->rcu_node_entry), want_at);
		if (state & RCU_GP_BLKD)
			gp_blockers.push_back(t);
		if (state & RCU_EXP_BLKD)
			exp_blockers.push_back(t);

		// Every blocker lies from the pointer to the tail.
		int gp_at = l.rnp.gp_tasks ? l.index_of(l.rnp.gp_tasks) : 4;
		int exp_at = l.rnp.exp_tasks ? l.index_of(l.rnp.exp_tasks) : 4;
		for (task_struct *b : gp_blockers)
			EXPECT_GE(l.index_of(&b->rcu_node_entry), gp_at);
		for (task_struct *b : exp_blockers)
			EXPECT_GE(l.index_of(&b->rcu_node_entry), exp_at);
		// A reader that blocks nothing new is no pointer's first.
		if (!(state & RCU_GP_BLKD))
			EXPECT_NE(l.rnp.gp_tasks, &t->rcu_node_entry);
		if (!(state & RCU_EXP_BLKD))
			EXPECT_NE(l.rnp.exp_tasks, &t->rcu_node_entry);
		EXPECT_EQ(l.rnp.gp_tasks != nullptr, (state & (RCU_GP_TASKS | RCU_GP_BLKD)) != 0);
		EXPECT_EQ(l.rnp.exp_tasks != nullptr, (state & (RCU_EXP_TASKS | RCU_EXP_BLKD)) != 0);
	}
}

// The two readers of the narrative: the first, preempted while no grace
// period waits, goes to the head; the second, while the CPU owes the
// grace period, to the tail as gp_tasks.
TEST(RcuTree, SecondReaderBlocksTheGracePeriod)
{
	Leaf l;
	INIT_LIST_HEAD(&l.rnp.blkd_tasks);
	l.rnp.gp_seq = 5;
	l.rnp.completedqs = 1;
	l.rdp.grpmask = 2;
	task_struct *a = l.task(), *b = l.task();

	rcu_preempt_queue_blkd(&l.rnp, a, rcu_preempt_blkd_state(&l.rnp, &l.rdp));
	EXPECT_EQ(l.rnp.gp_tasks, nullptr);
	l.rnp.qsmask = 2;
	rcu_preempt_queue_blkd(&l.rnp, b, rcu_preempt_blkd_state(&l.rnp, &l.rdp));
	EXPECT_EQ(l.rnp.gp_tasks, &b->rcu_node_entry);
	EXPECT_EQ(l.index_of(&a->rcu_node_entry), 0);
	EXPECT_EQ(l.index_of(&b->rcu_node_entry), 1);
}

struct DynticksRecord {
	struct rcu_dynticks *d;
	explicit DynticksRecord(long nesting, long nmi, int ctr)
	{
		d = this_cpu_ptr(&rcu_dynticks);
		d->dynticks_nesting = nesting;
		d->dynticks_nmi_nesting = nmi;
		atomic_set(&d->dynticks, ctr);
	}
	int ctr() { return atomic_read(&d->dynticks); }
};

TEST(RcuTree, IdleAndNmiNesting)
{
	DynticksRecord r(2, DYNTICK_IRQ_NONIDLE, 2);
	unsigned int warns = tarel_host_warn_count;

	// Nested process-level non-idle: only the nesting drops.
	rcu_idle_enter();
	EXPECT_EQ(r.d->dynticks_nesting, 1);
	EXPECT_EQ(r.ctr(), 2);
	EXPECT_TRUE(rcu_is_watching());
	rcu_idle_enter();
	EXPECT_EQ(r.d->dynticks_nesting, 0);
	EXPECT_EQ(r.ctr(), 4);
	EXPECT_FALSE(rcu_is_watching());

	// Three nested NMIs on the idle CPU: 0, 1, 3, 5 and back; the
	// counter moves only at the outermost.
	long want_in[] = { 1, 3, 5 };
	for (long w : want_in) {
		rcu_nmi_enter();
		EXPECT_EQ(r.d->dynticks_nmi_nesting, w);
		EXPECT_EQ(r.ctr(), 6);
		EXPECT_TRUE(rcu_is_watching());
	}
	EXPECT_FALSE(rcu_is_cpu_rrupt_from_idle());
	long want_out[] = { 3, 1, 0 };
	for (long w : want_out) {
		EXPECT_EQ(r.ctr(), 6);
		rcu_nmi_exit();
		EXPECT_EQ(r.d->dynticks_nmi_nesting, w);
	}
	EXPECT_EQ(r.ctr(), 8);
	EXPECT_FALSE(rcu_is_watching());

	// A request for special work on the idle CPU, cleared as it leaves
	// idle.
	EXPECT_TRUE(rcu_eqs_special_set(raw_smp_processor_id()));
	EXPECT_EQ(r.ctr(), 9);
	rcu_idle_exit();
	EXPECT_EQ(r.ctr(), 10);
	EXPECT_EQ(r.d->dynticks_nesting, 1);
	EXPECT_EQ(r.d->dynticks_nmi_nesting, DYNTICK_IRQ_NONIDLE);

	// On a running CPU the request is refused and changes nothing.
	EXPECT_FALSE(rcu_eqs_special_set(raw_smp_processor_id()));
	EXPECT_EQ(r.ctr(), 10);
	EXPECT_EQ(tarel_host_warn_count, warns);

	// The snapshots of a forcing scan.
	int snap = rcu_dynticks_snap(r.d);
	EXPECT_FALSE(rcu_dynticks_in_eqs(snap));
	rcu_momentary_dyntick_idle();
	EXPECT_TRUE(rcu_dynticks_in_eqs_since(r.d, snap));
}

TEST(RcuTree, StallTimeoutClamps)
{
	struct {
		int param, jiffies, reads_back;
	} cases[] = {
		{ 1, 750, 3 }, { 3, 750, 3 }, { 21, 5250, 21 }, { 300, 75000, 300 },
		{ 500, 75000, 300 }, { -5, 750, 3 },
	};
	int old = rcu_cpu_stall_timeout;
	for (auto &c : cases) {
		rcu_cpu_stall_timeout = c.param;
		EXPECT_EQ(rcu_jiffies_till_stall_check(), c.jiffies) << c.param;
		EXPECT_EQ(rcu_cpu_stall_timeout, c.reads_back) << c.param;
	}
	rcu_cpu_stall_timeout = old;
}

} // namespace
