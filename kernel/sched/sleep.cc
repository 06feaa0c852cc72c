/* Sleeping and waking before the scheduler exists.
 *
 * Temporary: the scheduler core replaces this file.  Until then there is
 * nothing else to run, so schedule() only pauses the processor and
 * returns; every sleeper already re-checks its wake-up condition in a loop
 * around schedule(), which turns the sleep into a polite busy wait that
 * ends when another processor (or a host test thread) sets the condition
 * and calls wake_up_process(). */
#include <tarel/compiler.h>
#include <tarel/export.h>
#include <tarel/sched.h>
#include <tarel/spinlock.h>

extern "C" void schedule(void)
{
	cpu_relax();
}
EXPORT_SYMBOL(schedule);

extern "C" int wake_up_process(struct task_struct *p)
{
	long old = READ_ONCE(p->state);

	WRITE_ONCE(p->state, TASK_RUNNING);
	return old != TASK_RUNNING;
}
EXPORT_SYMBOL(wake_up_process);
