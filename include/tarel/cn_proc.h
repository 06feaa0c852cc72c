/* The process-event connector: fork, exec, ID and session changes,
 * exits, reported to listeners over netlink. */
#ifndef _TAREL_CN_PROC_H
#define _TAREL_CN_PROC_H

struct task_struct;

extern "C" {
void proc_fork_connector(struct task_struct *task);
void proc_exec_connector(struct task_struct *task);
/* which_id: PROC_EVENT_UID or PROC_EVENT_GID. */
void proc_id_connector(struct task_struct *task, int which_id);
void proc_sid_connector(struct task_struct *task);
void proc_ptrace_connector(struct task_struct *task, int which_id);
void proc_comm_connector(struct task_struct *task);
void proc_coredump_connector(struct task_struct *task);
void proc_exit_connector(struct task_struct *task);
}

#define PROC_EVENT_UID 0x00000004
#define PROC_EVENT_GID 0x00000040

#endif
