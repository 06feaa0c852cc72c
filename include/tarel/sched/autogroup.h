/* Automatic scheduling groups, one per session. */
#ifndef _TAREL_SCHED_AUTOGROUP_H
#define _TAREL_SCHED_AUTOGROUP_H

struct signal_struct;
struct task_struct;

extern "C" {
void sched_autogroup_create_attach(struct task_struct *p);
void sched_autogroup_fork(struct signal_struct *sig);
void sched_autogroup_exit(struct signal_struct *sig);
}

#endif
