/* Process CPU-time timers. */

#include <tarel/sched.h>
#include <tarel/timer.h>

/* Temporary: CPU-time timers come with processes and their signals; until
 * then no task has one to check. */
extern "C" void run_posix_cpu_timers(struct task_struct *tsk)
{
}

/* Temporary: the process CPU-time expiry is armed with the CPU-time
 * timers; until then a soft limit of CPU time is stored and not
 * enforced. */
extern "C" void update_rlimit_cpu(struct task_struct *task, unsigned long rlim_new)
{
}
