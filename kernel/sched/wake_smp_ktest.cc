/* In-kernel suite "sched_wake_smp": wake-up round trips between threads on
 * different processors.  Each thread of a pair sleeps until it is its turn,
 * then hands the turn over and wakes the other; a lost wake-up leaves both
 * asleep for good, and the boot's runner names this case as the one that
 * hung.  No wait here has a time-out, which would hide exactly that.
 *
 * Two pairs run at once, each across two processors, so that wake-ups
 * cross in both directions on every processor's run queue; a third pair
 * may run anywhere, so that its wake-ups also choose a processor and
 * migrate. */
#include <tarel/atomic.h>
#include <tarel/completion.h>
#include <tarel/cpumask.h>
#include <tarel/err.h>
#include <tarel/kthread.h>
#include <tarel/ktest.h>
#include <tarel/sched.h>
#include <tarel/sched/task.h>
#include <tarel/smp.h>
#include <tarel/string.h>

namespace {

constexpr unsigned long TRIPS = 10000;
constexpr int PAIRS = 3;

struct pair {
	struct task_struct *task[2];
	int turn;
	unsigned long rounds[2];
	/* Wake-ups after which the partner was on another processor
	 * than before (a note only: it is read without a lock). */
	unsigned long migrations[2];
	bool go;
};

struct trip_side {
	struct pair *p;
	int me;
};

int trip(void *data)
{
	struct trip_side *side = (struct trip_side *)data;
	struct pair *p = side->p;
	int me = side->me, other = 1 - me;

	while (!READ_ONCE(p->go))
		cpu_relax();
	for (unsigned long i = 0; i < TRIPS; i++) {
		for (;;) {
			set_current_state(TASK_UNINTERRUPTIBLE);
			if (READ_ONCE(p->turn) == me)
				break;
			schedule();
		}
		__set_current_state(TASK_RUNNING);
		p->rounds[me]++;
		unsigned int before = task_cpu(p->task[other]);

		WRITE_ONCE(p->turn, other);
		wake_up_process(p->task[other]);
		if (task_cpu(p->task[other]) != before)
			p->migrations[me]++;
	}
	ktest_sleep_until_stopped();
	return 0;
}

void round_trips_across_processors(struct ktest_case *tc)
{
	static struct pair pairs[PAIRS];
	static struct trip_side sides[PAIRS][2];
	/* Pair 0 on CPUs 1 and 2, pair 1 on CPUs 3 and 0; pair 2 free. */
	static const int bind[PAIRS][2] = { { 1, 2 }, { 3, 0 }, { -1, -1 } };

	if (num_online_cpus() < 4) {
		ktest_note(tc, "needs 4 processors, %u online: skipped", num_online_cpus());
		return;
	}
	memset(pairs, 0, sizeof(pairs));
	for (int p = 0; p < PAIRS; p++) {
		for (int me = 0; me < 2; me++) {
			struct task_struct *t;

			sides[p][me] = trip_side{ &pairs[p], me };
			if (bind[p][me] >= 0) {
				t = ktest_thread_on((unsigned int)bind[p][me], trip, &sides[p][me], "ktest_trip");
			} else {
				t = kthread_run(trip, &sides[p][me], "ktest_trip_free/%d", me);
				if (IS_ERR(t))
					t = nullptr;
				else
					get_task_struct(t);
			}
			KTEST_ASSERT(tc, t);
			pairs[p].task[me] = t;
		}
	}
	for (auto &p : pairs)
		WRITE_ONCE(p.go, true);

	/* Each thread is done when it has had its TRIPS turns. */
	for (auto &p : pairs)
		for (int me = 0; me < 2; me++)
			while (READ_ONCE(p.rounds[me]) < TRIPS)
				schedule_timeout_uninterruptible(1);
	for (int p = 0; p < PAIRS; p++) {
		for (int me = 0; me < 2; me++) {
			KTEST_EXPECT_EQ(tc, ktest_thread_stop(pairs[p].task[me]), 0);
			KTEST_EXPECT_EQ(tc, pairs[p].rounds[me], TRIPS);
		}
		ktest_note(tc, "pair %d: %lu round trips, %lu wake-ups moved the partner", p,
			   pairs[p].rounds[0], pairs[p].migrations[0] + pairs[p].migrations[1]);
	}
}

struct ktest_case sched_wake_smp_cases[] = {
	KTEST_CASE(round_trips_across_processors),
};

} // namespace

KTEST_SUITE(sched_wake_smp, sched_wake_smp_cases);
