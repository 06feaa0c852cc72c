// Placement, selection, preemption and the queue bookkeeping of the fair
// class, on fake run queues.
#include "fair_fixture.h"

namespace {

// The wake-up granularity of a nice-0 entity, in virtual time.
constexpr s64 kGran = 1000000;

TEST(Placement, NewEntityStartsOneVirtualSliceBehind)
{
	FairRqs f;
	struct task_struct *parent = f.task(), *child = f.task(), *other = f.task();

	f.at(0);
	f.queue_at(other, kMinVruntimeStart + kMs);
	f.queue_at(parent, kMinVruntimeStart);
	f.run(parent);
	tarel_host_become_cpu(0, parent);

	fair_sched_class.task_fork(child);
	tarel_host_become_cpu(0, &init_task);

	// Two queued, the child the third: a third of 6 ms, which takes the
	// virtual clock past the wrap.
	u64 vslice = sched_vslice(f.cfs(), &child->se);
	EXPECT_NEAR((double)vslice, 2e6, 2.0);
	EXPECT_EQ(child->se.vruntime, vslice) << "relative to min_vruntime";
	EXPECT_EQ(f.cfs()->min_vruntime, kMinVruntimeStart);
	EXPECT_FALSE(FairRqs::lazy_resched(parent));

	// On its queue it sits behind both.
	f.at(0);
	f.enqueue(child, 0);
	EXPECT_EQ(child->se.vruntime, kMinVruntimeStart + vslice);
	ASSERT_EQ(f.timeline().size(), 2u);
	EXPECT_EQ(f.timeline()[1], &child->se);
}

TEST(Placement, ChildRunsFirstSwapsWithTheParent)
{
	FairRqs f;
	struct task_struct *parent = f.task(), *child = f.task(), *other = f.task();

	sysctl_sched_child_runs_first = 1;
	f.at(0);
	f.queue_at(other, kMinVruntimeStart + kMs);
	f.queue_at(parent, kMinVruntimeStart);
	f.run(parent);
	tarel_host_become_cpu(0, parent);
	fair_sched_class.task_fork(child);
	tarel_host_become_cpu(0, &init_task);

	// The child took the parent's place, the parent the child's.
	EXPECT_EQ(child->se.vruntime, 0u);
	EXPECT_EQ(parent->se.vruntime, kMinVruntimeStart + sched_vslice(f.cfs(), &child->se));
	EXPECT_TRUE(FairRqs::lazy_resched(parent));
	EXPECT_FALSE(FairRqs::resched(parent));
}

TEST(Placement, WakingEntityGetsHalfALatencyOfCredit)
{
	struct Case {
		const char *what;
		u64 exec_start, now;
		s64 own; // vruntime relative to min_vruntime
		s64 want;
	} cases[] = {
		{ "far behind: credit limited", 1000, 2000, -5 * (s64)kMs, -3 * (s64)kMs },
		{ "within the credit: kept", 1000, 2000, -(s64)kMs, -(s64)kMs },
		{ "ahead: never moved back", 1000, 2000, 7 * (s64)kMs, 7 * (s64)kMs },
		{ "never ran: kept", 0, 1ULL << 60, 7 * (s64)kMs, 7 * (s64)kMs },
		// Asleep for more than 2^53 ns: where it stood means nothing, even
		// half the clock away across the wrap.
		{ "long sleeper ahead", 1, (1ULL << 53) + 2, (s64)(1ULL << 62), -3 * (s64)kMs },
		{ "long sleeper behind", 1, (1ULL << 53) + 2, -(s64)(1ULL << 62), -3 * (s64)kMs },
		{ "exactly 2^53: not yet", 1, (1ULL << 53) + 1, 7 * (s64)kMs, 7 * (s64)kMs },
		// A clock behind exec_start is no sleep at all.
		{ "clock behind", 1ULL << 62, 1, 7 * (s64)kMs, 7 * (s64)kMs },
	};

	for (const Case &c : cases) {
		FairRqs f;
		struct task_struct *p = f.task();

		f.at(c.now);
		p->se.exec_start = c.exec_start;
		p->se.vruntime = kMinVruntimeStart + (u64)c.own;
		place_entity(f.cfs(), &p->se, 0);
		EXPECT_EQ((s64)(p->se.vruntime - kMinVruntimeStart), c.want) << c.what;
	}
}

TEST(Selection, EqualVruntimesRunInQueueOrderAcrossTheWrap)
{
	FairRqs f;
	std::vector<struct task_struct *> tasks;
	const u64 before_wrap = (u64)0 - 10, after_wrap = 10;

	f.at(0);
	// Queued in an order that mixes the two values.
	for (int i = 0; i < 6; i++) {
		struct task_struct *p = f.task();

		f.queue_at(p, i % 2 ? after_wrap : before_wrap);
		tasks.push_back(p);
	}

	std::vector<struct task_struct *> want = { tasks[0], tasks[2], tasks[4],
						   tasks[1], tasks[3], tasks[5] };
	for (struct task_struct *w : want) {
		f.at(0);
		struct task_struct *next = f.schedule();
		ASSERT_EQ(next, w);
		next->state = TASK_INTERRUPTIBLE; // leaves at the next pass
	}
	f.at(0);
	EXPECT_EQ(f.schedule(), f.idle());
	EXPECT_EQ(f.cfs()->nr_running, 0u);
	EXPECT_EQ(f.rq()->nr_running, 0u);
}

TEST(Selection, BuddiesWithinTheGranularityWin)
{
	struct Case {
		const char *what;
		s64 next_lead, last_lead; // behind the leftmost (-1: no buddy)
		int want;		  // 0 leftmost, 1 next, 2 last
	} cases[] = {
		{ "next beats last", kGran / 2, kGran / 4, 1 },
		{ "last when no next", -1, kGran / 2, 2 },
		{ "next too far behind", kGran + 1, kGran / 2, 2 },
		{ "both too far", kGran + 1, kGran + 1, 0 },
		{ "next at exactly the granularity", kGran, -1, 1 },
	};

	for (const Case &c : cases) {
		FairRqs f;
		struct task_struct *left = f.task(), *next = f.task(), *last = f.task();
		const u64 base = kMinVruntimeStart + kMs;

		f.at(0);
		f.queue_at(left, base);
		f.queue_at(next, base + (u64)(c.next_lead < 0 ? 3 * kGran : c.next_lead));
		f.queue_at(last, base + (u64)(c.last_lead < 0 ? 3 * kGran : c.last_lead));
		if (c.next_lead >= 0)
			set_next_buddy(&next->se);
		if (c.last_lead >= 0)
			set_last_buddy(&last->se);

		struct sched_entity *got = pick_next_entity(f.cfs(), nullptr);
		struct sched_entity *want[] = { &left->se, &next->se, &last->se };
		EXPECT_EQ(got, want[c.want]) << c.what;
		// The chosen one's hint is used up.
		EXPECT_NE(f.cfs()->next, got) << c.what;
		EXPECT_NE(f.cfs()->last, got) << c.what;
	}
}

TEST(Selection, YieldingLeftmostGivesWayWithinTheGranularity)
{
	struct Case {
		const char *what;
		s64 second_lead;
		bool gives_way;
	} cases[] = {
		{ "second close behind", kGran / 2, true },
		{ "second at the granularity", kGran, true },
		{ "second too far behind", kGran + 1, false },
	};

	for (const Case &c : cases) {
		FairRqs f;
		struct task_struct *a = f.task(), *b = f.task();
		const u64 base = kMinVruntimeStart + kMs;

		f.at(0);
		f.queue_at(a, base);
		f.queue_at(b, base + (u64)c.second_lead);
		f.at(0);
		ASSERT_EQ(f.schedule(), a);

		// a yields: the skip buddy, and the clock update it makes
		// stands for the switch that follows.
		fair_sched_class.yield_task(f.rq());
		EXPECT_EQ(f.cfs()->skip, &a->se);
		EXPECT_TRUE(f.rq()->clock_update_flags & RQCF_REQ_SKIP);
		f.at(0);
		EXPECT_EQ(f.schedule(), c.gives_way ? b : a) << c.what;
		EXPECT_EQ(f.cfs()->skip, c.gives_way ? &a->se : nullptr) << c.what;
	}
}

TEST(Selection, YieldAloneDoesNothing)
{
	FairRqs f;
	struct task_struct *a = f.task();

	f.at(0);
	f.enqueue(a, 0);
	f.schedule();
	f.rq()->clock_update_flags = 0;
	fair_sched_class.yield_task(f.rq());
	EXPECT_EQ(f.cfs()->skip, nullptr);
	EXPECT_EQ(f.rq()->clock_update_flags, 0u);
}

// Twenty nice-0 tasks queued, one of them running; a nice-0 task wakes
// with the given lead.
struct WakeupFixture {
	FairRqs f;
	struct task_struct *curr, *wakee;

	WakeupFixture(unsigned int curr_policy, unsigned int wakee_policy, s64 lead)
	{
		const u64 base = kMinVruntimeStart + 5 * kMs;

		f.at(0);
		for (int i = 0; i < 19; i++)
			f.queue_at(f.task(), base + kMs);
		curr = f.task(0, curr_policy);
		f.queue_at(curr, base);
		f.run(curr);
		wakee = f.task(0, wakee_policy);
		f.queue_at(wakee, base - (u64)lead);
	}

	void wake(int flags = 0) { fair_sched_class.check_preempt_curr(f.rq(), wakee, flags); }
};

TEST(WakeupPreemption, NeedsMoreThanTheGranularityAndIsLazy)
{
	const struct {
		s64 lead;
		bool preempts;
	} cases[] = {
		{ -kGran, false }, { 0, false }, { kGran - 1, false }, { kGran, false },
		{ kGran + 1, true }, { 10 * kGran, true },
	};

	for (const auto &c : cases) {
		WakeupFixture w(SCHED_NORMAL, SCHED_NORMAL, c.lead);

		ASSERT_EQ(w.f.cfs()->nr_running, 21u);
		w.wake();
		EXPECT_EQ(FairRqs::lazy_resched(w.curr), c.preempts) << "lead " << c.lead;
		EXPECT_FALSE(FairRqs::resched(w.curr)) << "lead " << c.lead;
		// A preempted task gets the processor back first when it can.
		EXPECT_EQ(w.f.cfs()->last, c.preempts ? &w.curr->se : nullptr) << "lead " << c.lead;
		EXPECT_EQ(w.f.cfs()->next, c.preempts ? &w.wakee->se : nullptr) << "lead " << c.lead;
	}
}

TEST(WakeupPreemption, PolicyDecidesFirst)
{
	struct Case {
		const char *what;
		unsigned int curr_policy, wakee_policy;
		s64 lead;
		bool preempts;
	} cases[] = {
		{ "batch wakee, far ahead", SCHED_NORMAL, SCHED_BATCH, 100 * kGran, false },
		{ "idle-policy wakee, far ahead", SCHED_NORMAL, SCHED_IDLE, 100 * kGran, false },
		{ "normal wakee behind an idle-policy task", SCHED_IDLE, SCHED_NORMAL, -100 * kGran, true },
		{ "batch wakee behind an idle-policy task", SCHED_IDLE, SCHED_BATCH, -100 * kGran, true },
		{ "idle-policy wakee of an idle-policy task", SCHED_IDLE, SCHED_IDLE, -kGran, false },
	};

	for (const Case &c : cases) {
		WakeupFixture w(c.curr_policy, c.wakee_policy, c.lead);

		w.wake();
		EXPECT_EQ(FairRqs::lazy_resched(w.curr), c.preempts) << c.what;
		EXPECT_FALSE(FairRqs::resched(w.curr)) << c.what;
	}
}

TEST(TickPreemption, AfterTheSliceNotBeforeTheMinimumNeverAlone)
{
	struct Case {
		const char *what;
		int others;    // other queued entities
		u64 ran;       // ns run in this slice
		s64 lead;      // curr's vruntime ahead of the leftmost
		bool preempts;
	} cases[] = {
		{ "alone, long past any slice", 0, 100 * kMs, 0, false },
		{ "slice used", 1, 3 * kMs + 10000, 0, true },
		{ "slice not used", 1, 2 * kMs, 0, false },
		{ "below the minimum, far ahead", 1, 700000, 10 * (s64)kMs, false },
		{ "past the minimum, ahead by more than a slice", 1, 800000, 4 * (s64)kMs, true },
		{ "past the minimum, ahead by less", 1, 800000, 2 * (s64)kMs, false },
	};

	for (const Case &c : cases) {
		FairRqs f;
		struct task_struct *curr = f.task();
		const u64 base = kMinVruntimeStart + 50 * kMs;

		f.at(0);
		for (int i = 0; i < c.others; i++)
			f.queue_at(f.task(), base);
		f.queue_at(curr, base);
		f.run(curr);
		// It ran c.ran in this slice, and stands c.lead ahead.
		f.at(c.ran);
		update_curr(f.cfs());
		curr->se.vruntime = base + (u64)c.lead;

		fair_sched_class.task_tick(f.rq(), curr, 0);
		EXPECT_EQ(FairRqs::lazy_resched(curr), c.preempts) << c.what;
		EXPECT_FALSE(FairRqs::resched(curr)) << c.what;
	}
}

TEST(EnqueueDequeue, MigratedWakeupRenormalisesAndForgetsExecStart)
{
	FairRqs f(2);
	struct task_struct *p = f.task(0, SCHED_NORMAL, 1);
	struct task_struct *other = f.task(0, SCHED_NORMAL, 1);

	// CPU 1's queue has moved on by 40 ms: its minimum follows the
	// running task when that is charged.
	f.at(0, 1);
	f.queue_at(other, kMinVruntimeStart + 39 * kMs);
	f.at(0, 1);
	f.schedule(1);
	f.at(kMs, 1);
	update_curr(f.cfs(1));
	ASSERT_EQ(f.cfs(1)->min_vruntime, kMinVruntimeStart + 40 * kMs);

	// p arrives with a vruntime 2 ms past its old queue's minimum.
	p->se.vruntime = 2 * kMs;
	p->se.exec_start = 12345;
	f.at(kMs, 1);
	f.enqueue(p, ENQUEUE_WAKEUP | ENQUEUE_MIGRATED);
	EXPECT_EQ(p->se.vruntime, kMinVruntimeStart + 42 * kMs);
	EXPECT_EQ(p->se.exec_start, 0u);

	// Not migrated: the vruntime is absolute already, only placed.
	struct task_struct *q = f.task(0, SCHED_NORMAL, 1);
	q->se.vruntime = kMinVruntimeStart + 41 * kMs;
	q->se.exec_start = 12345;
	f.enqueue(q, ENQUEUE_WAKEUP);
	EXPECT_EQ(q->se.vruntime, kMinVruntimeStart + 41 * kMs);
	EXPECT_EQ(q->se.exec_start, 12345u);
}

TEST(EnqueueDequeue, SaveOnlyDequeueLeavesTheMinimum)
{
	struct Case {
		int flags;
		bool moves;
	} cases[] = {
		{ DEQUEUE_SAVE, false },
		{ DEQUEUE_SAVE | DEQUEUE_MOVE, true },
		{ 0, true },
	};

	for (const auto &c : cases) {
		FairRqs f;
		struct task_struct *a = f.task(), *b = f.task();
		const u64 base = kMinVruntimeStart + kMs;

		f.at(0);
		f.queue_at(a, base);
		f.queue_at(b, base + 5 * kMs);
		f.at(0);
		ASSERT_EQ(f.schedule(), a);
		f.at(kMs);
		update_curr(f.cfs());
		ASSERT_EQ(f.cfs()->min_vruntime, base + kMs);

		f.at(kMs);
		f.dequeue(a, c.flags);
		EXPECT_EQ(f.cfs()->min_vruntime, c.moves ? base + 5 * kMs : base + kMs) << c.flags;
		// a travels relative to the minimum it left (taken before the
		// minimum moved on) ...
		EXPECT_EQ(a->se.vruntime, 0u) << c.flags;
		// ... and comes back to its place only when the minimum stayed.
		f.enqueue(a, ENQUEUE_RESTORE);
		EXPECT_EQ(a->se.vruntime, c.moves ? base + 5 * kMs : base + kMs) << c.flags;
	}
}

// The queue's and the run queue's counts and weights always match what
// is queued.
TEST(EnqueueDequeue, CountsAndWeightsFollowTheQueue)
{
	FairRqs f;
	struct task_struct *t[3] = { f.task(0), f.task(5), f.task(-3) };
	unsigned long sum = 0;

	f.at(0);
	for (auto *p : t) {
		f.enqueue(p, ENQUEUE_WAKEUP);
		sum += p->se.load.weight;
		EXPECT_EQ(f.cfs()->load.weight, sum);
		EXPECT_EQ(f.rq()->load.weight, sum);
	}
	EXPECT_EQ(f.cfs()->nr_running, 3u);
	EXPECT_EQ(f.cfs()->h_nr_running, 3u);
	EXPECT_EQ(f.rq()->nr_running, 3u);
	EXPECT_EQ(list_first_entry(&f.rq()->cfs_tasks, struct sched_entity, group_node), &t[2]->se);

	f.at(kMs);
	f.dequeue(t[1], DEQUEUE_SLEEP);
	sum -= t[1]->se.load.weight;
	EXPECT_EQ(f.cfs()->load.weight, sum);
	EXPECT_EQ(f.rq()->nr_running, 2u);
	EXPECT_TRUE(list_empty(&t[1]->se.group_node));
	EXPECT_EQ(t[1]->se.on_rq, 0u);
}

TEST(Reweight, NiceChangeOfAQueuedTask)
{
	FairRqs f;
	struct task_struct *a = f.task(), *b = f.task();

	f.at(0);
	f.enqueue(a, ENQUEUE_WAKEUP);
	f.enqueue(b, ENQUEUE_WAKEUP);

	// The core's order: dequeue (save), weight, enqueue (restore).
	f.at(kMs);
	f.dequeue(a, DEQUEUE_SAVE);
	a->static_prio = NICE_TO_PRIO(5);
	set_load_weight(a, true);
	f.enqueue(a, ENQUEUE_RESTORE);

	EXPECT_EQ(a->se.load.weight, 335UL << 10);
	EXPECT_EQ(a->se.load.inv_weight, 12820798u);
	EXPECT_EQ(f.cfs()->load.weight, (335UL + 1024) << 10);

	// And of the running one, which stays in place.
	f.at(2 * kMs);
	ASSERT_EQ(f.schedule(), b);
	f.at(3 * kMs);
	b->static_prio = NICE_TO_PRIO(-5);
	set_load_weight(b, true);
	EXPECT_EQ(b->se.load.weight, 3121UL << 10);
	EXPECT_EQ(f.cfs()->load.weight, (335UL + 3121) << 10);
	EXPECT_EQ(f.cfs()->curr, &b->se);
}

TEST(Class, RrIntervalIsTheSliceInTicks)
{
	FairRqs f;
	struct task_struct *a = f.task(), *b = f.task();

	EXPECT_EQ(fair_sched_class.get_rr_interval(f.rq(), a), 0u) << "empty queue";
	f.at(0);
	f.enqueue(a, 0);
	EXPECT_EQ(fair_sched_class.get_rr_interval(f.rq(), a), 1u) << "6 ms is one 4 ms tick";
	f.enqueue(b, 0);
	EXPECT_EQ(fair_sched_class.get_rr_interval(f.rq(), a), 0u) << "3 ms";
}

} // namespace
