/* In-kernel suite of waiting between kernel threads: round trips between
 * two threads through a wait queue, a completion, a simple wait queue and
 * a bit wait, first with both threads on one processor, then (with
 * several online) on two, where every wake-up crosses to the other one.
 * Each side sleeps until the other passes it the turn, so a lost wake-up
 * leaves both asleep and the run hangs. */
#include <asm/bitops.h>
#include <tarel/completion.h>
#include <tarel/cpumask.h>
#include <tarel/err.h>
#include <tarel/kthread.h>
#include <tarel/ktest.h>
#include <tarel/sched.h>
#include <tarel/sched/task.h>
#include <tarel/string.h>
#include <tarel/swait.h>
#include <tarel/wait.h>
#include <tarel/wait_bit.h>

/* A wake-up across processors costs an interrupt, far slower to emulate
 * than a switch on one processor: fewer trips there. */
#define ROUND_TRIPS_SHARED 100000
#define ROUND_TRIPS_CROSSING 10000

enum primitive { WAIT_QUEUE, COMPLETION, SWAIT, BIT_WAIT, NR_PRIMITIVES };

struct ping_pong {
	enum primitive how;
	wait_queue_head_t wq;
	struct completion done[2];
	struct swait_queue_head swq[2];
	int turn;
	/* A side may go while the bit of its word is clear. */
	unsigned long word[2];
	long rounds[2];
	long rounds_wanted;
	struct completion finished;
};

static void wait_turn(struct ping_pong *pp, int me)
{
	switch (pp->how) {
	case WAIT_QUEUE:
		wait_event(pp->wq, READ_ONCE(pp->turn) == me);
		break;
	case COMPLETION:
		wait_for_completion(&pp->done[me]);
		break;
	case SWAIT:
		swait_event_exclusive(pp->swq[me], READ_ONCE(pp->turn) == me);
		break;
	case BIT_WAIT:
		wait_on_bit(&pp->word[me], 0, TASK_UNINTERRUPTIBLE);
		set_bit(0, &pp->word[me]);
		break;
	default:
		break;
	}
}

static void pass_turn(struct ping_pong *pp, int me)
{
	int other = !me;

	switch (pp->how) {
	case WAIT_QUEUE:
		WRITE_ONCE(pp->turn, other);
		wake_up(&pp->wq);
		break;
	case COMPLETION:
		complete(&pp->done[other]);
		break;
	case SWAIT:
		WRITE_ONCE(pp->turn, other);
		swake_up_one(&pp->swq[other]);
		break;
	case BIT_WAIT:
		clear_bit(0, &pp->word[other]);
		smp_mb__after_atomic();
		wake_up_bit(&pp->word[other], 0);
		break;
	default:
		break;
	}
}

struct side {
	struct ping_pong *pp;
	int me;
};

static int play(void *data)
{
	struct side *s = (struct side *)data;

	for (long i = 0; i < s->pp->rounds_wanted; i++) {
		wait_turn(s->pp, s->me);
		s->pp->rounds[s->me]++;
		pass_turn(s->pp, s->me);
	}
	complete(&s->pp->finished);
	while (!kthread_should_stop())
		yield();
	return 0;
}

static void round_trips_lose_no_wake_up(struct ktest_case *tc)
{
	static const char *const names[] = { "wait queue", "completion", "simple wait queue",
					     "bit wait" };
	static struct ping_pong pp;
	unsigned int here = raw_smp_processor_id();
	unsigned int other = cpumask_any_but(cpu_online_mask, here);
	const struct {
		unsigned int cpu[2];
		long rounds;
	} placements[] = {
		{ { here, here }, ROUND_TRIPS_SHARED },
		{ { here, other }, ROUND_TRIPS_CROSSING },
	};

	for (const auto &where : placements) {
		if (where.cpu[1] >= nr_cpu_ids) {
			ktest_note(tc, "one processor online: no trips between two");
			continue;
		}
		for (int how = 0; how < NR_PRIMITIVES; how++) {
			struct side sides[2] = { { &pp, 0 }, { &pp, 1 } };
			struct task_struct *t[2];

			memset(&pp, 0, sizeof(pp));
			pp.how = (enum primitive)how;
			pp.rounds_wanted = where.rounds;
			init_waitqueue_head(&pp.wq);
			init_completion(&pp.done[0]);
			init_completion(&pp.done[1]);
			init_swait_queue_head(&pp.swq[0]);
			init_swait_queue_head(&pp.swq[1]);
			init_completion(&pp.finished);
			complete(&pp.done[0]);
			pp.word[1] = 1;

			for (int i = 0; i < 2; i++) {
				t[i] = kthread_create(play, &sides[i], "ktest_ping%d", i);
				KTEST_ASSERT(tc, !IS_ERR(t[i]));
				get_task_struct(t[i]);
				kthread_bind(t[i], where.cpu[i]);
				wake_up_process(t[i]);
			}
			wait_for_completion(&pp.finished);
			wait_for_completion(&pp.finished);
			for (auto *th : t) {
				kthread_stop(th);
				put_task_struct(th);
			}
			if (pp.rounds[0] != where.rounds || pp.rounds[1] != where.rounds)
				ktest_note(tc, "%s on processors %u and %u: %ld and %ld rounds",
					   names[how], where.cpu[0], where.cpu[1], pp.rounds[0],
					   pp.rounds[1]);
			KTEST_EXPECT(tc, pp.rounds[0] == where.rounds && pp.rounds[1] == where.rounds);
		}
	}
}

static struct ktest_case waiting_threads_cases[] = {
	KTEST_CASE(round_trips_lose_no_wake_up),
};
KTEST_SUITE(waiting_threads, waiting_threads_cases);
