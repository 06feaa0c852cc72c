// Identifier allocation on fixture PID namespaces: numbers from 1, the
// reserved range after a wrap, the retry of a namespace whose first
// process failed, numbers at several levels.
#include <gtest/gtest.h>

#include <vector>

#include <tarel/err.h>
#include <tarel/errno.h>
#include <tarel/pid_namespace.h>
#include <tarel/radix-tree.h>
#include <tarel/sched.h>
#include <tarel/slab.h>
#include <tarel/workqueue.h>

#include "support/host_services.h"

namespace {

void no_proc_work(struct work_struct *work)
{
}

// A namespace of the given parent with its own identifier cache.
struct ns_fixture {
	struct pid_namespace ns = {};

	explicit ns_fixture(struct pid_namespace *parent = nullptr)
	{
		static bool radix_ready = [] {
			radix_tree_init();
			return true;
		}();
		(void)radix_ready;
		kref_init(&ns.kref);
		idr_init(&ns.idr);
		ns.pid_allocated = PIDNS_ADDING;
		ns.parent = parent;
		ns.level = parent ? parent->level + 1 : 0;
		ns.child_reaper = nullptr;
		ns.pid_cachep = kmem_cache_create("pid_test",
						  sizeof(struct pid) + ns.level * sizeof(struct upid), 0,
						  0, nullptr);
		INIT_WORK(&ns.proc_work, no_proc_work);
		// Held by the test, so that the last identifier never frees
		// the fixture.
		kref_get(&ns.kref);
	}
	~ns_fixture()
	{
		// Identifiers go a grace period after their numbers.
		rcu_barrier();
		tarel_host_run_work();
		idr_destroy(&ns.idr);
		kmem_cache_destroy(ns.pid_cachep);
	}
};

struct pid_max_guard {
	int saved = pid_max;
	~pid_max_guard() { pid_max = saved; }
};

TEST(AllocPid, NumbersFromOne)
{
	ns_fixture f;
	struct pid *p[3];

	for (int i = 0; i < 3; i++) {
		p[i] = alloc_pid(&f.ns);
		ASSERT_FALSE(IS_ERR(p[i]));
		EXPECT_EQ(pid_nr_ns(p[i], &f.ns), i + 1);
		EXPECT_EQ(find_pid_ns(i + 1, &f.ns), p[i]);
	}
	EXPECT_EQ(f.ns.pid_allocated, PIDNS_ADDING + 3);
	free_pid(p[1]);
	free_pid(p[2]);
	EXPECT_EQ(f.ns.pid_allocated, PIDNS_ADDING + 1);
	EXPECT_EQ(find_pid_ns(2, &f.ns), nullptr);
	// Numbers are not reused before the cursor wraps.
	struct pid *next = alloc_pid(&f.ns);
	ASSERT_FALSE(IS_ERR(next));
	EXPECT_EQ(pid_nr_ns(next, &f.ns), 4);
	free_pid(next);
	// With its last identifier gone while it still took new ones, the
	// namespace is taken as one whose first process failed: closed.
	free_pid(p[0]);
	EXPECT_EQ(f.ns.pid_allocated, 0u);
	EXPECT_EQ(alloc_pid(&f.ns), ERR_PTR(-ENOMEM));
	rcu_barrier();
}

TEST(AllocPid, WrappedNumbersSkipTheReservedRange)
{
	pid_max_guard guard;
	ns_fixture f;
	std::vector<struct pid *> held;

	pid_max = 320;
	// Take 1 .. 310, then give back all but 1 .. 5.
	for (int i = 1; i <= 310; i++) {
		struct pid *p = alloc_pid(&f.ns);

		ASSERT_FALSE(IS_ERR(p));
		held.push_back(p);
	}
	for (size_t i = 5; i < held.size(); i++)
		free_pid(held[i]);
	held.resize(5);
	// 311 .. 319, then the wrap goes to 300, never below.
	std::vector<int> got;
	for (int i = 0; i < 15; i++) {
		struct pid *p = alloc_pid(&f.ns);

		ASSERT_FALSE(IS_ERR(p));
		got.push_back(pid_nr_ns(p, &f.ns));
		held.push_back(p);
	}
	std::vector<int> want = { 311, 312, 313, 314, 315, 316, 317, 318, 319,
				  300, 301, 302, 303, 304, 305 };
	EXPECT_EQ(got, want);
	// Full: 300 .. 319 and 1 .. 5 are taken, 6 .. 299 reserved.
	for (int i = 306; i < 320 - 9; i++) {
		struct pid *p = alloc_pid(&f.ns);

		ASSERT_FALSE(IS_ERR(p));
		held.push_back(p);
	}
	EXPECT_EQ(alloc_pid(&f.ns), ERR_PTR(-EAGAIN));
	for (struct pid *p : held)
		free_pid(p);
	rcu_barrier();
}

TEST(AllocPid, FailedFirstProcessGetsOneAgain)
{
	pid_max_guard guard;
	ns_fixture parent;
	ns_fixture child(&parent.ns);
	std::vector<struct pid *> held;

	pid_max = 20;
	// The parent's numbers run out: the child's level is allocated
	// first, then the parent's fails.
	for (int i = 1; i < 20; i++)
		held.push_back(alloc_pid(&parent.ns));
	EXPECT_EQ(alloc_pid(&child.ns), ERR_PTR(-EAGAIN));
	EXPECT_EQ(alloc_pid(&child.ns), ERR_PTR(-EAGAIN));
	free_pid(held.back());
	held.pop_back();

	struct pid *p = alloc_pid(&child.ns);
	ASSERT_FALSE(IS_ERR(p));
	EXPECT_EQ(pid_nr_ns(p, &child.ns), 1) << "the failures left the number free";
	EXPECT_EQ(pid_nr_ns(p, &parent.ns), 19);
	held.push_back(p);

	// Once a process completed, a failure no longer rewinds.
	EXPECT_EQ(alloc_pid(&child.ns), ERR_PTR(-EAGAIN));
	free_pid(held.front());
	held.erase(held.begin());
	struct pid *q = alloc_pid(&child.ns);
	ASSERT_FALSE(IS_ERR(q));
	EXPECT_EQ(pid_nr_ns(q, &child.ns), 3);
	held.push_back(q);
	for (struct pid *h : held)
		free_pid(h);
	rcu_barrier();
}

TEST(AllocPid, ThreeLevels)
{
	ns_fixture root;
	ns_fixture middle(&root.ns);
	ns_fixture sibling(&root.ns);
	ns_fixture leaf(&middle.ns);

	struct pid *p = alloc_pid(&leaf.ns);
	ASSERT_FALSE(IS_ERR(p));
	EXPECT_EQ(p->level, 2u);
	EXPECT_EQ(pid_nr_ns(p, &leaf.ns), 1);
	EXPECT_EQ(pid_nr_ns(p, &middle.ns), 1);
	EXPECT_EQ(pid_nr_ns(p, &root.ns), 1);
	EXPECT_EQ(ns_of_pid(p), &leaf.ns);

	struct pid *m = alloc_pid(&middle.ns);
	ASSERT_FALSE(IS_ERR(m));
	EXPECT_EQ(pid_nr_ns(m, &middle.ns), 2);
	EXPECT_EQ(pid_nr_ns(m, &root.ns), 2);
	EXPECT_EQ(pid_nr_ns(m, &leaf.ns), 0) << "deeper than the identifier";
	EXPECT_EQ(pid_nr_ns(m, &sibling.ns), 0) << "a namespace beside its own";
	EXPECT_EQ(pid_nr_ns(p, &sibling.ns), 0);

	EXPECT_EQ(root.ns.pid_allocated, PIDNS_ADDING + 2);
	EXPECT_EQ(middle.ns.pid_allocated, PIDNS_ADDING + 2);
	EXPECT_EQ(leaf.ns.pid_allocated, PIDNS_ADDING + 1);
	free_pid(m);
	EXPECT_EQ(root.ns.pid_allocated, PIDNS_ADDING + 1);
	EXPECT_EQ(leaf.ns.pid_allocated, PIDNS_ADDING + 1);
	free_pid(p);
	EXPECT_EQ(find_pid_ns(1, &root.ns), nullptr);
	rcu_barrier();
}

TEST(AllocPid, ClosedNamespaceRefuses)
{
	ns_fixture f;
	struct pid *p = alloc_pid(&f.ns);

	ASSERT_FALSE(IS_ERR(p));
	disable_pid_allocation(&f.ns);
	EXPECT_EQ(alloc_pid(&f.ns), ERR_PTR(-ENOMEM));
	EXPECT_EQ(find_pid_ns(2, &f.ns), nullptr);
	free_pid(p);
	rcu_barrier();
}

} // namespace
