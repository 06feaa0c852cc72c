/* Host stand-ins for kernel threads and scheduling policy: a test process
 * has no scheduler to run a thread, so creating one fails and the policy
 * calls only answer.  Units that need real threads are tested in the
 * kernel. */
#include <tarel/cpumask.h>
#include <tarel/err.h>
#include <tarel/errno.h>
#include <tarel/kthread.h>
#include <tarel/module.h>
#include <tarel/sched.h>
#include <tarel/sched/types.h>

extern "C" {

/* No thread of a test process ends this way: none is ever started. */
void __module_put_and_exit(struct module *mod, long code)
{
	__builtin_trap();
}

struct task_struct *kthread_create_on_node(int (*threadfn)(void *data), void *data, int node,
					   const char *namefmt, ...)
{
	return (struct task_struct *)ERR_PTR(-ENOSYS);
}

int kthread_stop(struct task_struct *k)
{
	return -EINTR;
}

bool kthread_should_stop(void)
{
	return false;
}

int sched_setscheduler_nocheck(struct task_struct *p, int policy, const struct sched_param *param)
{
	return 0;
}

int sched_setscheduler(struct task_struct *p, int policy, const struct sched_param *param)
{
	return 0;
}

int set_cpus_allowed_ptr(struct task_struct *p, const struct cpumask *new_mask)
{
	return 0;
}
}
