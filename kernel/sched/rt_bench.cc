/* Real-time hot paths: a policy change, and a wake-up that preempts the
 * waker for a FIFO task, from a fair and from a FIFO waker (the
 * real-time queue's enqueue, pick and dequeue, twice per operation with
 * the switch back). */
#include <tarel/err.h>
#include <tarel/errno.h>
#include <tarel/kbench.h>
#include <tarel/kthread.h>
#include <tarel/sched.h>
#include <tarel/sched/task.h>
#include <tarel/sched/types.h>

static struct task_struct *partner;

/* Runs once per wake-up and sleeps again: the waker gets the processor
 * back at once. */
static int sleep_again(void *data)
{
	for (;;) {
		set_current_state(TASK_INTERRUPTIBLE);
		if (kthread_should_stop())
			break;
		schedule();
	}
	__set_current_state(TASK_RUNNING);
	return 0;
}

static int start_partner(int prio)
{
	struct sched_param sp = { .sched_priority = prio };

	partner = kthread_run(sleep_again, nullptr, "bench_fifo");
	if (IS_ERR(partner))
		return -ENOMEM;
	get_task_struct(partner);
	/* Asleep in its loop before the first operation. */
	while (!wait_task_inactive(partner, TASK_INTERRUPTIBLE))
		yield();
	return sched_setscheduler_nocheck(partner, SCHED_FIFO, &sp);
}

static void stop_partner(struct kbench *b)
{
	kthread_stop(partner);
	put_task_struct(partner);
}

static int fifo_partner_setup(struct kbench *b)
{
	return start_partner(50);
}

/* A sleeping task moved between two real-time priorities. */
static void setscheduler_toggle(struct kbench *b)
{
	static int prio = 10;
	struct sched_param sp;

	prio = prio == 10 ? 20 : 10;
	sp.sched_priority = prio;
	(void)sched_setscheduler_nocheck(partner, SCHED_FIFO, &sp);
}
KBENCH(sched_setscheduler_fifo, .op = setscheduler_toggle, .iters = 1000,
       .setup = fifo_partner_setup, .teardown = stop_partner);

static void wake_partner(struct kbench *b)
{
	wake_up_process(partner);
}
KBENCH(fair_wakes_fifo_preempting, .op = wake_partner, .iters = 1000,
       .setup = fifo_partner_setup, .teardown = stop_partner);

/* The same from a FIFO waker: real-time to real-time. */
static int fifo_waker_setup(struct kbench *b)
{
	struct sched_param sp = { .sched_priority = 10 };
	int ret = start_partner(50);

	if (ret)
		return ret;
	return sched_setscheduler_nocheck(current, SCHED_FIFO, &sp);
}

static void fifo_waker_teardown(struct kbench *b)
{
	struct sched_param sp = { .sched_priority = 0 };

	(void)sched_setscheduler_nocheck(current, SCHED_NORMAL, &sp);
	stop_partner(b);
}
KBENCH(fifo_wakes_fifo_preempting, .op = wake_partner, .iters = 1000,
       .setup = fifo_waker_setup, .teardown = fifo_waker_teardown);
