/* Scheduler hot paths: the preemption count, migration-disabled
 * sections, a wake-up that finds the task running, a yield with nothing
 * else to run, a switch to another thread and back, and a kernel
 * thread's whole life. */
#include <tarel/err.h>
#include <tarel/errno.h>
#include <tarel/kbench.h>
#include <tarel/kthread.h>
#include <tarel/sched.h>
#include <tarel/sched/task.h>

static void preempt_pair(struct kbench *b)
{
	preempt_disable();
	preempt_enable();
}
KBENCH(preempt_disable_enable, .op = preempt_pair, .iters = 10000);

static void migrate_pair(struct kbench *b)
{
	migrate_disable();
	migrate_enable();
}
KBENCH(migrate_disable_enable, .op = migrate_pair, .iters = 10000);

static void wake_running(struct kbench *b)
{
	wake_up_process(current);
}
KBENCH(wake_up_running_task, .op = wake_running, .iters = 10000);

static void yield_alone(struct kbench *b)
{
	yield();
}
KBENCH(yield_nothing_else_runs, .op = yield_alone, .iters = 1000);

/* Two switches per operation: to a partner thread, which wakes this one
 * and sleeps again. */
struct switch_pair {
	struct task_struct *waker;
	struct task_struct *partner;
	int turn; /* 0: the bench's, 1: the partner's */
};

static struct switch_pair pair;

static int switch_partner(void *data)
{
	struct switch_pair *sp = (struct switch_pair *)data;

	for (;;) {
		set_current_state(TASK_UNINTERRUPTIBLE);
		if (kthread_should_stop())
			break;
		if (READ_ONCE(sp->turn) == 1) {
			__set_current_state(TASK_RUNNING);
			WRITE_ONCE(sp->turn, 0);
			wake_up_process(sp->waker);
			continue;
		}
		schedule();
	}
	__set_current_state(TASK_RUNNING);
	return 0;
}

static int switch_pair_setup(struct kbench *b)
{
	pair.waker = current;
	pair.turn = 0;
	pair.partner = kthread_run(switch_partner, &pair, "bench_partner");
	return IS_ERR(pair.partner) ? -ENOMEM : 0;
}

static void switch_pair_teardown(struct kbench *b)
{
	kthread_stop(pair.partner);
}

static void switch_there_and_back(struct kbench *b)
{
	WRITE_ONCE(pair.turn, 1);
	wake_up_process(pair.partner);
	for (;;) {
		set_current_state(TASK_UNINTERRUPTIBLE);
		if (READ_ONCE(pair.turn) == 0)
			break;
		schedule();
	}
	__set_current_state(TASK_RUNNING);
}
KBENCH(switch_to_thread_and_back, .op = switch_there_and_back, .iters = 1000,
       .setup = switch_pair_setup, .teardown = switch_pair_teardown);

static int return_at_once(void *data)
{
	return 0;
}

/* Created through kthreadd, woken, stopped and released.  Our reference
 * is taken before the wake-up: the woken thread may run, return and be
 * released before we are back. */
static void kthread_life(struct kbench *b)
{
	struct task_struct *t = kthread_create(return_at_once, nullptr, "bench_life");

	if (!IS_ERR(t)) {
		get_task_struct(t);
		wake_up_process(t);
		kthread_stop(t);
		put_task_struct(t);
	}
}
KBENCH(kthread_create_stop, .op = kthread_life, .iters = 100);
