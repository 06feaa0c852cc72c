/* In-kernel tests of process identifiers, the task links and the walk
 * over the process tree. */
#include <tarel/delay.h>
#include <tarel/err.h>
#include <tarel/errno.h>
#include <tarel/jiffies.h>
#include <tarel/kthread.h>
#include <tarel/ktest.h>
#include <tarel/pid_namespace.h>
#include <tarel/rwlock.h>
#include <tarel/sched/signal.h>
#include <tarel/sched/task.h>

static void kthreadd_is_process_2(struct ktest_case *tc)
{
	struct task_struct *t;

	rcu_read_lock();
	t = find_task_by_vpid(2);
	KTEST_EXPECT(tc, t == kthreadd_task);
	KTEST_EXPECT(tc, find_task_by_pid_ns(1, &init_pid_ns) == init_pid_ns.child_reaper);
	rcu_read_unlock();
	KTEST_EXPECT_EQ(tc, task_pid_nr(kthreadd_task), 2);
	KTEST_EXPECT_EQ(tc, task_tgid_vnr(kthreadd_task), 2);
	/* Kernel threads keep the boot task's process group and session. */
	KTEST_EXPECT(tc, task_pgrp(kthreadd_task) == &init_struct_pid);
	KTEST_EXPECT(tc, task_session(kthreadd_task) == &init_struct_pid);
	KTEST_EXPECT(tc, init_pid_ns.child_reaper->signal->flags & SIGNAL_UNKILLABLE);
}

static int ends_at_once(void *unused)
{
	return 0;
}

/* Waits until the thread counts and the identifiers in use are back at
 * their start (an exiting thread unlinks itself after kthread_stop
 * returns); false after five seconds. */
static bool counts_settle(int threads, unsigned int pids)
{
	unsigned long end = jiffies + 5 * HZ;

	while (READ_ONCE(nr_threads) != threads || READ_ONCE(init_pid_ns.pid_allocated) != pids) {
		if (time_after(jiffies, end))
			return false;
		schedule_timeout_uninterruptible(1);
	}
	return true;
}

/* Kernel threads made and stopped over and over leave nothing behind. */
static void thread_cycles_give_back_ids(struct ktest_case *tc)
{
	int threads = READ_ONCE(nr_threads);
	unsigned int pids = READ_ONCE(init_pid_ns.pid_allocated);
	unsigned long forks = total_forks;
	struct task_struct *t = nullptr;
	pid_t last = 0;

	for (int i = 0; i < 1000; i++) {
		if (t)
			put_task_struct(t);
		t = kthread_create(ends_at_once, nullptr, "ktest-pid");
		KTEST_ASSERT(tc, !IS_ERR(t));
		get_task_struct(t);
		last = task_pid_nr(t);
		KTEST_ASSERT(tc, last > 0);
		/* Every other thread is stopped before it ever ran. */
		if (i & 1)
			wake_up_process(t);
		(void)kthread_stop(t);
	}
	KTEST_EXPECT(tc, total_forks - forks >= 1000);
	/* The last thread is released, then nothing of it is left. */
	for (unsigned long end = jiffies + 5 * HZ; pid_alive(t) && time_before(jiffies, end);)
		schedule_timeout_uninterruptible(1);
	KTEST_EXPECT(tc, !pid_alive(t));
	put_task_struct(t);
	if (!counts_settle(threads, pids)) {
		ktest_note(tc, "threads %d (start %d), identifiers 0x%x (start 0x%x)", nr_threads,
			   threads, init_pid_ns.pid_allocated, pids);
		KTEST_EXPECT(tc, false);
	}
	rcu_read_lock();
	KTEST_EXPECT(tc, find_task_by_vpid(last) == nullptr);
	KTEST_EXPECT(tc, find_vpid(last) == nullptr);
	rcu_read_unlock();
}

struct walk_count {
	int visits;
	int processes;
	int stop_at;
};

/* Counts the visits; descends into every child, or stops the walk at
 * visit stop_at. */
static int count_visitor(struct task_struct *child, void *data)
{
	struct walk_count *wc = (struct walk_count *)data;
	struct task_struct *p;

	if (!wc->visits++) {
		/* The lock is held for the whole walk: nothing can be added
		 * between this count and the visits. */
		for_each_process(p)
			wc->processes++;
	}
	if (wc->visits == wc->stop_at)
		return -1;
	return 1;
}

static bool tasklist_free(void)
{
	for (int i = 0; i < 100; i++) {
		if (write_trylock(&tasklist_lock)) {
			write_unlock(&tasklist_lock);
			return true;
		}
		msleep(10);
	}
	return false;
}

static void walk_visits_every_process(struct ktest_case *tc)
{
	struct walk_count all = { 0, 0, -1 }, one = { 0, 0, 1 };

	/* Every process descends from the boot task. */
	walk_process_tree(&init_task, count_visitor, &all);
	KTEST_EXPECT(tc, all.visits >= 2);
	KTEST_EXPECT_EQ(tc, all.visits, all.processes);
	KTEST_EXPECT(tc, tasklist_free());

	walk_process_tree(&init_task, count_visitor, &one);
	KTEST_EXPECT_EQ(tc, one.visits, 1);
	KTEST_EXPECT(tc, tasklist_free());
}

/* Lookups in the root namespace, and numbers of identifiers that are not
 * visible there. */
static void numbers_and_lookups(struct ktest_case *tc)
{
	struct pid *pid = get_task_pid(current, PIDTYPE_PID);

	KTEST_ASSERT(tc, pid);
	KTEST_EXPECT_EQ(tc, pid_nr_ns(pid, &init_pid_ns), task_pid_nr(current));
	KTEST_EXPECT_EQ(tc, pid_vnr(pid), task_pid_nr(current));
	KTEST_EXPECT(tc, find_get_pid(pid_nr(pid)) == pid);
	put_pid(pid);
	KTEST_EXPECT(tc, get_pid_task(pid, PIDTYPE_PID) == current);
	put_task_struct(current);
	KTEST_EXPECT_EQ(tc, pid_nr_ns(nullptr, &init_pid_ns), 0);
	rcu_read_lock();
	KTEST_EXPECT(tc, find_ge_pid(1, &init_pid_ns) == find_vpid(1));
	rcu_read_unlock();
	put_pid(pid);
	KTEST_EXPECT(tc, nr_processes() >= 2);
}

static struct ktest_case pids_cases[] = {
	KTEST_CASE(kthreadd_is_process_2),
	KTEST_CASE(thread_cycles_give_back_ids),
	KTEST_CASE(walk_visits_every_process),
	KTEST_CASE(numbers_and_lookups),
};

KTEST_SUITE(pids, pids_cases);
