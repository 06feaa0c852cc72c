/* Host stand-ins for the scheduler: a test process has no scheduler of
 * its own, so schedule() only pauses and returns.  Every sleeper re-checks
 * its wake-up condition in a loop around schedule(), which turns a sleep
 * into a polite busy wait that ends when another thread sets the
 * condition and calls wake_up_process(). */
#include <tarel/compiler.h>
#include <tarel/sched.h>
#include <tarel/sched/task.h>
#include <tarel/spinlock.h>

extern "C" {

int scheduler_running;

void schedule(void)
{
	cpu_relax();
}

int try_to_wake_up(struct task_struct *p, unsigned int state, int wake_flags)
{
	long old = READ_ONCE(p->state);

	if (!(old & state))
		return 0;
	WRITE_ONCE(p->state, TASK_RUNNING);
	return 1;
}

int wake_up_process(struct task_struct *p)
{
	return try_to_wake_up(p, TASK_NORMAL, 0);
}

void preempt_schedule(void)
{
}

void preempt_schedule_notrace(void)
{
}

/* A host test's tasks are its own fixtures: the last reference only
 * counts. */
void __put_task_struct(struct task_struct *tsk)
{
}

void migrate_disable(void)
{
	current->migrate_disable++;
}

void migrate_enable(void)
{
	current->migrate_disable--;
}
}

#include "../../../kernel/sched/sched.h"

/* The fair class as far as the priority code tests it: a name to compare
 * with.  Re-weighting a queued task needs run queues, which host tests do
 * not have. */
extern "C" const struct sched_class fair_sched_class = {};

extern "C" void reweight_task(struct task_struct *p, int prio)
{
}

/* The first code of a new task, which the unwinder recognises. */
extern "C" void ret_from_fork(void)
{
}

extern "C" void yield(void)
{
	cpu_relax();
}
