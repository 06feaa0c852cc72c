// Group scheduling structure on a three-level fixture (grandparent,
// parent and child groups below the root group): the leaf list, the
// hierarchical enqueue, dequeue and pick, shares and blocked-load decay.
#include "fair_fixture.h"

#include <tarel/errno.h>
#include <tarel/jiffies.h>

namespace {

// A task group with its per-CPU queues and entities, under parent.
struct Group {
	struct task_group tg = {};
	struct cfs_rq cfs_rq[FairRqs::kMaxCpus] = {};
	struct sched_entity se[FairRqs::kMaxCpus] = {};
	struct cfs_rq *cfs_rq_ptr[NR_CPUS] = {};
	struct sched_entity *se_ptr[NR_CPUS] = {};

	Group(struct task_group *parent, int ncpus)
	{
		tg.cfs_rq = cfs_rq_ptr;
		tg.se = se_ptr;
		tg.shares = NICE_0_LOAD;
		tg.parent = parent;
		INIT_LIST_HEAD(&tg.children);
		INIT_LIST_HEAD(&tg.siblings);
		for (int cpu = 0; cpu < ncpus; cpu++) {
			init_cfs_rq(&cfs_rq[cpu]);
			init_tg_cfs_entry(&tg, &cfs_rq[cpu], &se[cpu], cpu, parent->se[cpu]);
			init_entity_runnable_average(&se[cpu]);
		}
	}

	struct cfs_rq *q(int cpu = 0) { return &cfs_rq[cpu]; }
};

struct Tree {
	FairRqs f;
	Group gp, parent, child;

	explicit Tree(int ncpus = 1)
		: f(ncpus), gp(&root_task_group, ncpus), parent(&gp.tg, ncpus), child(&parent.tg, ncpus)
	{
	}

	// A task of group g, on CPU 0.
	struct task_struct *task_in(Group &g)
	{
		struct task_struct *p = f.task();

		p->sched_task_group = &g.tg;
		p->se.cfs_rq = g.tg.cfs_rq[0];
		p->se.parent = g.tg.se[0];
		p->se.depth = g.tg.se[0]->depth + 1;
		return p;
	}

	std::vector<struct cfs_rq *> leaf_list(int cpu = 0)
	{
		std::vector<struct cfs_rq *> out;
		struct cfs_rq *q;

		list_for_each_entry(q, &f.rq(cpu)->leaf_cfs_rq_list, leaf_cfs_rq_list)
			out.push_back(q);
		return out;
	}
};

TEST(LeafList, ChildrenBeforeParentsWhateverTheOrderOfListing)
{
	Tree t;
	struct rq *rq = t.f.rq();

	ASSERT_TRUE(list_add_leaf_cfs_rq(t.f.cfs()));

	// Child first: its branch stays pending until an ancestor connects.
	EXPECT_FALSE(list_add_leaf_cfs_rq(t.child.q()));
	EXPECT_EQ(rq->tmp_alone_branch, &t.child.q()->leaf_cfs_rq_list);
	EXPECT_FALSE(list_add_leaf_cfs_rq(t.parent.q()));
	EXPECT_EQ(rq->tmp_alone_branch, &t.parent.q()->leaf_cfs_rq_list);
	EXPECT_TRUE(list_add_leaf_cfs_rq(t.gp.q()));
	EXPECT_EQ(rq->tmp_alone_branch, &rq->leaf_cfs_rq_list);

	std::vector<struct cfs_rq *> want = { t.child.q(), t.parent.q(), t.gp.q(), t.f.cfs() };
	EXPECT_EQ(t.leaf_list(), want);
	// Listed already: only the pending state is reported.
	EXPECT_TRUE(list_add_leaf_cfs_rq(t.parent.q()));
	EXPECT_EQ(t.leaf_list(), want);
}

TEST(LeafList, RemovingThePendingEntryMovesItBack)
{
	Tree t;
	struct rq *rq = t.f.rq();

	list_add_leaf_cfs_rq(t.child.q());
	list_add_leaf_cfs_rq(t.parent.q());
	ASSERT_EQ(rq->tmp_alone_branch, &t.parent.q()->leaf_cfs_rq_list);

	list_del_leaf_cfs_rq(t.parent.q());
	EXPECT_EQ(rq->tmp_alone_branch, &t.child.q()->leaf_cfs_rq_list);
	EXPECT_FALSE(t.parent.q()->on_list);
	list_del_leaf_cfs_rq(t.child.q());
	EXPECT_EQ(rq->tmp_alone_branch, &rq->leaf_cfs_rq_list);
	EXPECT_TRUE(list_empty(&rq->leaf_cfs_rq_list));
	// Not listed: nothing to do.
	list_del_leaf_cfs_rq(t.child.q());
	EXPECT_EQ(rq->tmp_alone_branch, &rq->leaf_cfs_rq_list);
}

TEST(GroupEnqueue, QueuesEveryLevelAndListsTheBranch)
{
	Tree t;
	struct task_struct *p = t.task_in(t.child), *q = t.f.task();

	t.f.at(0);
	t.f.enqueue(p, ENQUEUE_WAKEUP);
	t.f.enqueue(q, ENQUEUE_WAKEUP);

	// Each level holds one entity; the root holds the task q too.
	EXPECT_EQ(t.child.q()->nr_running, 1u);
	EXPECT_EQ(t.parent.q()->nr_running, 1u);
	EXPECT_EQ(t.gp.q()->nr_running, 1u);
	EXPECT_EQ(t.f.cfs()->nr_running, 2u);
	EXPECT_EQ(t.f.cfs()->h_nr_running, 2u);
	EXPECT_EQ(t.gp.q()->h_nr_running, 1u);
	EXPECT_EQ(t.f.rq()->nr_running, 2u);
	EXPECT_TRUE(t.gp.se[0].on_rq);
	EXPECT_EQ(t.child.se[0].depth, 2);
	// Only top-level entities weigh on the run queue.
	EXPECT_EQ(t.f.rq()->load.weight, t.gp.se[0].load.weight + q->se.load.weight);
	EXPECT_EQ(t.f.rq()->tmp_alone_branch, &t.f.rq()->leaf_cfs_rq_list);
	std::vector<struct cfs_rq *> want = { t.child.q(), t.parent.q(), t.gp.q(), t.f.cfs() };
	EXPECT_EQ(t.leaf_list(), want);

	// The pick walks down to a task, and every level on the way runs it.
	t.f.at(kMs);
	struct task_struct *first = t.f.schedule();
	if (first == p) {
		EXPECT_EQ(t.child.q()->curr, &p->se);
		EXPECT_EQ(t.f.cfs()->curr, &t.gp.se[0]);
	} else {
		EXPECT_EQ(first, q);
		EXPECT_EQ(t.f.cfs()->curr, &q->se);
	}
}

TEST(GroupDequeue, SleeperOfABusyGroupNominatesItsGroup)
{
	Tree t;
	struct task_struct *p = t.task_in(t.child), *r = t.task_in(t.child);

	t.f.at(0);
	t.f.enqueue(p, ENQUEUE_WAKEUP);
	t.f.enqueue(r, ENQUEUE_WAKEUP);
	t.f.at(kMs);
	struct task_struct *first = t.f.schedule();
	struct task_struct *other = first == p ? r : p;

	// first sleeps; its group keeps other: the child group's entity is
	// favoured one level up, and so on to the top.
	first->state = TASK_INTERRUPTIBLE;
	t.f.at(2 * kMs);
	t.f.dequeue(first, DEQUEUE_SLEEP);
	EXPECT_EQ(t.parent.q()->next, &t.child.se[0]);
	EXPECT_EQ(t.gp.q()->next, &t.parent.se[0]);
	EXPECT_EQ(t.f.cfs()->next, &t.gp.se[0]);
	EXPECT_TRUE(t.child.se[0].on_rq);
	EXPECT_EQ(t.f.cfs()->h_nr_running, 1u);

	// The last one sleeps: every group entity sleeps with it.
	other->state = TASK_INTERRUPTIBLE;
	t.f.dequeue(other, DEQUEUE_SLEEP);
	EXPECT_FALSE(t.child.se[0].on_rq);
	EXPECT_FALSE(t.parent.se[0].on_rq);
	EXPECT_FALSE(t.gp.se[0].on_rq);
	EXPECT_EQ(t.f.cfs()->nr_running, 0u);
	EXPECT_EQ(t.f.rq()->nr_running, 0u);
	EXPECT_EQ(t.f.rq()->load.weight, 0u);
}

TEST(GroupPick, SwitchWithinAGroupLeavesTheLevelsAbove)
{
	Tree t;
	struct task_struct *p = t.task_in(t.child), *r = t.task_in(t.child);

	t.f.at(0);
	t.f.queue_at(p, kMinVruntimeStart);
	t.f.queue_at(r, kMinVruntimeStart + kMs);
	t.f.at(0);
	ASSERT_EQ(t.f.schedule(), p);
	// p runs on for 5 ms: its queue's turn passes to r; the group
	// entities above stay current throughout.
	t.f.at(5 * kMs);
	ASSERT_EQ(t.f.schedule(), r);
	EXPECT_EQ(t.child.q()->curr, &r->se);
	EXPECT_EQ(t.parent.q()->curr, &t.child.se[0]);
	EXPECT_EQ(t.f.cfs()->curr, &t.gp.se[0]);
	EXPECT_EQ(t.f.timeline().size(), 0u) << "the root tree holds nothing but the running group";
	EXPECT_EQ(p->se.sum_exec_runtime, 5 * kMs);
	// The group entity was charged for all of it.
	EXPECT_EQ(t.gp.se[0].sum_exec_runtime, 5 * kMs);
}

TEST(TaskChangeGroup, UnknownTypeChangesNothing)
{
	Tree t;
	struct task_struct *p = t.task_in(t.child);

	t.f.at(0);
	t.f.enqueue(p, ENQUEUE_WAKEUP);
	struct sched_entity before = p->se;

	fair_sched_class.task_change_group(p, 2);
	EXPECT_EQ(memcmp(&before, &p->se, sizeof(before)), 0);
	EXPECT_EQ(p->sched_task_group, &t.child.tg);
}

TEST(GroupShares, ClampedRefusedForTheRootSkippedWhenUnchanged)
{
	Tree t(2);
	struct Case {
		unsigned long asked, stored;
	} cases[] = {
		{ 0, 2048 },
		{ 1ULL << 40, 268435456 },
		{ 512UL << 10, 512UL << 10 },
	};

	for (const Case &c : cases) {
		unsigned int updates = fair_host.clock_updates;

		EXPECT_EQ(sched_group_set_shares(&t.parent.tg, c.asked), 0) << c.asked;
		EXPECT_EQ(t.parent.tg.shares, c.stored) << c.asked;
		// Every CPU's entity and those above it were re-weighed.
		EXPECT_EQ(fair_host.clock_updates, updates + 2) << c.asked;
	}

	// The same value again: no run queue is touched.
	unsigned int updates = fair_host.clock_updates;
	EXPECT_EQ(sched_group_set_shares(&t.parent.tg, 512UL << 10), 0);
	EXPECT_EQ(fair_host.clock_updates, updates);

	EXPECT_EQ(sched_group_set_shares(&root_task_group, 4096), -EINVAL);
	EXPECT_EQ(root_task_group.shares, (unsigned long)NICE_0_LOAD);
	EXPECT_EQ(fair_host.clock_updates, updates);
}

TEST(GroupShares, GroupWeightFollowsItsShareOfTheGroupLoad)
{
	Tree t;
	struct task_struct *p = t.task_in(t.gp);

	t.f.at(0);
	t.f.enqueue(p, ENQUEUE_WAKEUP);
	// The group's only load is here: its entity carries all its shares.
	EXPECT_EQ(t.gp.se[0].load.weight, (unsigned long)NICE_0_LOAD);
	ASSERT_EQ(sched_group_set_shares(&t.gp.tg, 2 * NICE_0_LOAD), 0);
	EXPECT_EQ(t.gp.se[0].load.weight, 2UL * NICE_0_LOAD);
	EXPECT_EQ(t.f.cfs()->load.weight, 2UL * NICE_0_LOAD);

	// Another CPU carries as much of the group's load: half each.
	atomic_long_add(1024, &t.gp.tg.load_avg);
	t.f.at(kMs);
	update_cfs_group(&t.gp.se[0]);
	EXPECT_EQ(t.gp.se[0].load.weight, (unsigned long)NICE_0_LOAD);
}

TEST(BlockedLoad, DecayedGroupsLeaveTheListAndTheFlagClears)
{
	Tree t;
	struct task_struct *p = t.task_in(t.child);

	// (A clock of 0 would leave every entity unattached.)
	t.f.at(kMs);
	t.f.enqueue(p, ENQUEUE_WAKEUP);
	t.f.at(2 * kMs);
	t.f.schedule();
	t.f.at(50 * kMs);
	p->state = TASK_INTERRUPTIBLE;
	t.f.schedule();
	ASSERT_EQ(t.leaf_list().size(), 4u);
	t.f.rq()->has_blocked_load = 1;

	// Soon after, the sleeper's load is still there to decay.
	fair_host.clock = 60 * kMs;
	update_blocked_averages(0);
	EXPECT_EQ(t.leaf_list().size(), 4u);
	EXPECT_NE(t.child.q()->avg.load_avg, 0u);
	EXPECT_EQ(t.f.rq()->has_blocked_load, 1u);

	// 63 half-lives later everything has decayed away.
	fair_host.clock = 60 * kMs + 2017ULL * 1024 * 1024;
	update_blocked_averages(0);
	EXPECT_EQ(t.leaf_list().size(), 0u);
	EXPECT_EQ(t.child.q()->avg.load_avg, 0u);
	EXPECT_EQ(t.gp.se[0].avg.load_avg, 0u);
	EXPECT_EQ(t.f.rq()->has_blocked_load, 0u);
	EXPECT_EQ(t.f.rq()->tmp_alone_branch, &t.f.rq()->leaf_cfs_rq_list);
}

TEST(HierarchicalLoad, ShareOfTheRootLoad)
{
	Tree t;

	t.f.at(0);
	t.f.cfs()->avg.load_avg = 3000;
	t.gp.se[0].avg.load_avg = 1500;
	t.gp.q()->avg.load_avg = 1499;
	t.parent.se[0].avg.load_avg = 1499;
	t.parent.q()->avg.load_avg = 999;
	t.child.se[0].avg.load_avg = 999;
	jiffies_64 = 5000;
	update_cfs_rq_h_load(t.child.q());
	EXPECT_EQ(t.f.cfs()->h_load, 3000u);
	EXPECT_EQ(t.gp.q()->h_load, 3000u * 1500 / 3001);
	EXPECT_EQ(t.parent.q()->h_load, t.gp.q()->h_load * 1499 / 1500);
	EXPECT_EQ(t.child.q()->h_load, t.parent.q()->h_load * 999 / 1000);

	// Once per jiffy: a second call in the same one changes nothing.
	t.f.cfs()->avg.load_avg = 6000;
	update_cfs_rq_h_load(t.child.q());
	EXPECT_EQ(t.f.cfs()->h_load, 3000u);
}

} // namespace
