/* Task work: callbacks a task runs in its own context before it returns to
 * user mode.
 *
 * Temporary: the queue comes with process management.  Until then nothing
 * can be queued (callers take their fallback, a work item) and the return
 * to user mode finds nothing to run. */
#include <tarel/errno.h>
#include <tarel/task_work.h>

extern "C" int task_work_add(struct task_struct *task, struct callback_head *twork, bool notify)
{
	return -ESRCH;
}

extern "C" void task_work_run(void)
{
}
