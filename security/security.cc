/* The security framework. */

#include <tarel/errno.h>
#include <tarel/start_kernel.h>

/* Temporary: Security modules come with the security framework. */
extern "C" int security_init(void)
{
	return 0;
}

#include <tarel/security.h>

/* Temporary: no security module decides until the framework lands. */
extern "C" int security_task_setscheduler(struct task_struct *p)
{
	return 0;
}

extern "C" int security_task_getscheduler(struct task_struct *p)
{
	return 0;
}

extern "C" int security_task_setnice(struct task_struct *p, int nice)
{
	return 0;
}
