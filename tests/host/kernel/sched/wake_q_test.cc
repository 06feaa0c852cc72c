// Batched wake-ups: one place per list kind, one reference while queued,
// list order kept, and a task queued again after its wake-up.
#include <gtest/gtest.h>

#include <cstring>

#include <tarel/sched/wake_q.h>

namespace {

struct FakeTask {
	struct task_struct t;

	explicit FakeTask(long state)
	{
		memset(&t, 0, sizeof(t));
		atomic_set(&t.usage, 1);
		t.state = state;
	}
};

TEST(WakeQ, TaskAddedTwiceIsQueuedOnceWithOneReference)
{
	FakeTask a(TASK_INTERRUPTIBLE);
	DEFINE_WAKE_Q(q);

	wake_q_add(&q, &a.t);
	wake_q_add(&q, &a.t);
	EXPECT_EQ(atomic_read(&a.t.usage), 2);
	EXPECT_EQ(q.first, &a.t.wake_q);
	EXPECT_EQ(a.t.wake_q.next, WAKE_Q_TAIL);
	EXPECT_EQ(q.lastp, &a.t.wake_q.next);

	wake_up_q(&q);
	EXPECT_EQ(a.t.state, TASK_RUNNING);
	EXPECT_EQ(atomic_read(&a.t.usage), 1);
	// Free for another list now.
	EXPECT_EQ(a.t.wake_q.next, nullptr);
}

TEST(WakeQ, OneListOfEachKind)
{
	FakeTask a(TASK_UNINTERRUPTIBLE);
	DEFINE_WAKE_Q(q);
	DEFINE_WAKE_Q(other);
	DEFINE_WAKE_Q(sleepers);

	wake_q_add(&q, &a.t);
	// Already on an ordinary list: another one does not take it.
	wake_q_add(&other, &a.t);
	EXPECT_TRUE(wake_q_empty(&other));
	// The lock-sleeper node is separate.
	wake_q_add_sleeper(&sleepers, &a.t);
	EXPECT_EQ(sleepers.first, &a.t.wake_q_sleeper);
	EXPECT_EQ(atomic_read(&a.t.usage), 3);

	wake_up_q_sleeper(&sleepers);
	wake_up_q(&q);
	EXPECT_EQ(atomic_read(&a.t.usage), 1);
	EXPECT_EQ(a.t.wake_q.next, nullptr);
	EXPECT_EQ(a.t.wake_q_sleeper.next, nullptr);
}

TEST(WakeQ, WakesInQueueOrder)
{
	FakeTask a(TASK_INTERRUPTIBLE), b(TASK_INTERRUPTIBLE), c(TASK_RUNNING);
	DEFINE_WAKE_Q(q);

	wake_q_add(&q, &a.t);
	wake_q_add(&q, &b.t);
	wake_q_add(&q, &c.t);
	EXPECT_EQ(q.first, &a.t.wake_q);
	EXPECT_EQ(a.t.wake_q.next, &b.t.wake_q);
	EXPECT_EQ(b.t.wake_q.next, &c.t.wake_q);
	EXPECT_EQ(c.t.wake_q.next, WAKE_Q_TAIL);

	wake_up_q(&q);
	for (FakeTask *f : { &a, &b, &c }) {
		EXPECT_EQ(f->t.state, TASK_RUNNING);
		EXPECT_EQ(atomic_read(&f->t.usage), 1);
	}
	// Queued again after the wake-up, on a fresh list.
	wake_q_init(&q);
	wake_q_add(&q, &a.t);
	EXPECT_EQ(q.first, &a.t.wake_q);
	wake_up_q(&q);
}

} // namespace
