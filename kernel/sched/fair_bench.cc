/* Fair-class hot paths: the run-time and load accounting of every switch
 * and tick, a queued task taken out of its queue and put back (every
 * attribute change), a nice change of a sleeping task, and a yield to a
 * runnable peer (pick with the skip buddy, both entities' accounting). */
#include <tarel/err.h>
#include <tarel/errno.h>
#include <tarel/kbench.h>
#include <tarel/kthread.h>
#include <tarel/sched.h>
#include <tarel/sched/task.h>

#include "fair.h"

static void account_current(struct kbench *b)
{
	struct sched_entity *se = &current->se;
	struct rq_flags rf;
	struct rq *rq;

	rq = task_rq_lock(current, &rf);
	update_rq_clock(rq);
	update_curr(se->cfs_rq);
	update_load_avg(se->cfs_rq, se, LOAD_AVG_UPDATE_GROUP);
	task_rq_unlock(rq, current, &rf);
}
KBENCH(fair_update_curr_and_load, .op = account_current, .iters = 10000);

static struct task_struct *peer;
static bool peer_yields;

/* Asleep until stopped, or, with peer_yields, yielding until stopped. */
static int peer_fn(void *data)
{
	for (;;) {
		if (READ_ONCE(peer_yields)) {
			if (kthread_should_stop())
				break;
			yield();
			continue;
		}
		set_current_state(TASK_INTERRUPTIBLE);
		if (kthread_should_stop())
			break;
		schedule();
	}
	__set_current_state(TASK_RUNNING);
	return 0;
}

static int start_peer(bool yields)
{
	peer_yields = yields;
	peer = kthread_run(peer_fn, nullptr, "bench_fair_peer");
	if (IS_ERR(peer))
		return -ENOMEM;
	get_task_struct(peer);
	if (yields) {
		/* Queued from here on; once it has given the processor back
		 * twice, the two of us are within a wake-up granularity
		 * and take turns at each yield. */
		while (READ_ONCE(peer->nivcsw) < 2)
			yield();
	} else {
		while (!wait_task_inactive(peer, TASK_INTERRUPTIBLE))
			yield();
	}
	return 0;
}

static void stop_peer(struct kbench *b)
{
	kthread_stop(peer);
	put_task_struct(peer);
}

static int queued_peer_setup(struct kbench *b)
{
	return start_peer(true);
}

static int sleeping_peer_setup(struct kbench *b)
{
	return start_peer(false);
}

static void dequeue_enqueue_peer(struct kbench *b)
{
	struct rq_flags rf;
	struct rq *rq;

	rq = task_rq_lock(peer, &rf);
	update_rq_clock(rq);
	dequeue_task(rq, peer, DEQUEUE_SAVE | DEQUEUE_MOVE | DEQUEUE_NOCLOCK);
	enqueue_task(rq, peer, ENQUEUE_RESTORE | ENQUEUE_MOVE | ENQUEUE_NOCLOCK);
	task_rq_unlock(rq, peer, &rf);
}
KBENCH(fair_dequeue_enqueue_queued, .op = dequeue_enqueue_peer, .iters = 10000,
       .setup = queued_peer_setup, .teardown = stop_peer);

static void renice_peer(struct kbench *b)
{
	static long nice;

	nice = nice ? 0 : 5;
	set_user_nice(peer, nice);
}
KBENCH(fair_set_user_nice_sleeping, .op = renice_peer, .iters = 1000,
       .setup = sleeping_peer_setup, .teardown = stop_peer);

static void yield_to_peer(struct kbench *b)
{
	yield();
}
KBENCH(fair_yield_to_peer, .op = yield_to_peer, .iters = 1000, .setup = queued_peer_setup,
       .teardown = stop_peer);
