/* Terminals, as processes and sessions hold them. */
#ifndef _TAREL_TTY_H
#define _TAREL_TTY_H

struct task_struct;

extern "C" {
/* Detaches the session leader's group from its controlling terminal. */
void proc_clear_tty(struct task_struct *p);
}

#endif
