/* Capability checks. */
#include <tarel/capability.h>
#include <tarel/cred.h>

/* Temporary: every task runs with the initial credentials until processes
 * bring per-task ones, so the answer is the initial set's. */
extern "C" bool has_capability_noaudit(struct task_struct *t, int cap)
{
	return cap_raised(init_cred.cap_effective, cap);
}
