/* Sysctl text handlers.
 *
 * Temporary: the handlers and the /proc/sys tables come with the sysctl
 * and proc file systems; until then no file reaches a handler, and a
 * call converts nothing. */
#include <tarel/errno.h>
#include <tarel/sysctl.h>

extern "C" int proc_dointvec_minmax(struct ctl_table *table, int write, void __user *buffer,
				    size_t *lenp, loff_t *ppos)
{
	return -EINVAL;
}

extern "C" int proc_dointvec(struct ctl_table *table, int write, void __user *buffer,
			     size_t *lenp, loff_t *ppos)
{
	return -EINVAL;
}

extern "C" int proc_doulongvec_minmax(struct ctl_table *table, int write, void __user *buffer,
				      size_t *lenp, loff_t *ppos)
{
	return -EINVAL;
}
extern "C" int proc_dostring(struct ctl_table *table, int write, void __user *buffer,
			     size_t *lenp, loff_t *ppos)
{
	return -EINVAL;
}

extern "C" void proc_sys_poll_notify(struct ctl_table_poll *poll)
{
}
