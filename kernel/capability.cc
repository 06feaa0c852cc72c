/* Capability checks. */
#include <tarel/capability.h>
#include <tarel/cred.h>

/* Temporary: every task runs with the initial credentials until processes
 * bring per-task ones, so the answer is the initial set's. */
extern "C" bool has_capability_noaudit(struct task_struct *t, int cap)
{
	return cap_raised(init_cred.cap_effective, cap);
}

#include <tarel/sched.h>

/* Whether the current task holds cap in the initial user namespace;
 * using it marks the task as having used a privilege.  Temporary: read
 * from the initial credentials, which every task has until processes
 * bring per-task ones. */
extern "C" bool capable(int cap)
{
	if (!cap_raised(current_cred()->cap_effective, cap))
		return false;
	current->flags |= PF_SUPERPRIV;
	return true;
}
