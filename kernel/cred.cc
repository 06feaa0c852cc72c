/* Credentials. */

#include <tarel/cred.h>
#include <tarel/errno.h>
#include <tarel/start_kernel.h>

extern "C" {
/* The credentials of the boot task and, until processes exist, of every
 * task: root in every ID, every capability. */
struct cred init_cred = {
	.cap_effective = CAP_FULL_SET,
};
}

/* Temporary: Credentials come with processes. */
extern "C" void cred_init(void)
{
}

/* Temporary: every task runs with the initial credentials until
 * processes bring per-task ones, so every caller owns every task. */
extern "C" bool check_same_owner(struct task_struct *p)
{
	return true;
}

extern "C" {
/* Temporary: the one user namespace until processes bring their own. */
struct user_namespace init_user_ns = { .level = 0 };
}

/* Temporary: credentials carry no supplementary groups until processes
 * bring per-task credentials, so only the file-system group matches. */
extern "C" bool in_group_p(kgid_t grp)
{
	return gid_eq(grp, current_cred()->fsgid);
}
