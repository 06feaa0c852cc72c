/* Automatic scheduling groups.
 *
 * Temporary: task groups come with control groups; until then every task
 * runs in the root group and a new session gets no group of its own. */
#include <tarel/sched/autogroup.h>

extern "C" {
void sched_autogroup_create_attach(struct task_struct *p)
{
}

void sched_autogroup_fork(struct signal_struct *sig)
{
}

void sched_autogroup_exit(struct signal_struct *sig)
{
}
}
