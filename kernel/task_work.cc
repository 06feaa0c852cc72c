/* Task work.
 *
 * Temporary: the return-to-user path that runs task work comes with
 * processes; until then nothing can be queued, and callers take their
 * fallback (a work item). */
#include <tarel/errno.h>
#include <tarel/task_work.h>

extern "C" int task_work_add(struct task_struct *task, struct callback_head *twork, bool notify)
{
	return -ESRCH;
}
