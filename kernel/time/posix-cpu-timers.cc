/* Process CPU-time timers. */

#include <tarel/sched.h>
#include <tarel/timer.h>

/* Temporary: CPU-time timers come with processes and their signals; until
 * then no task has one to check. */
extern "C" void run_posix_cpu_timers(struct task_struct *tsk)
{
}
