/* The security framework's hooks. */
#ifndef _TAREL_SECURITY_H
#define _TAREL_SECURITY_H

struct task_struct;

extern "C" {
int security_init(void);
/* Whether the caller may change, read or renice p's scheduling: 0 or a
 * module's error. */
int security_task_setscheduler(struct task_struct *p);
int security_task_getscheduler(struct task_struct *p);
int security_task_setnice(struct task_struct *p, int nice);
}

#endif
