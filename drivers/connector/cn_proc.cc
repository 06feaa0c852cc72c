/* The process-event connector.
 *
 * Temporary: the connector comes with netlink; until then no listener
 * can exist and every event is dropped at its source. */
#include <tarel/cn_proc.h>

extern "C" {
void proc_fork_connector(struct task_struct *task)
{
}

void proc_exec_connector(struct task_struct *task)
{
}

void proc_id_connector(struct task_struct *task, int which_id)
{
}

void proc_sid_connector(struct task_struct *task)
{
}

void proc_ptrace_connector(struct task_struct *task, int which_id)
{
}

void proc_comm_connector(struct task_struct *task)
{
}

void proc_coredump_connector(struct task_struct *task)
{
}

void proc_exit_connector(struct task_struct *task)
{
}
}
