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

/* Temporary: one user namespace exists, so a capability in any namespace
 * is the capability itself. */
extern "C" bool ns_capable(struct user_namespace *ns, int cap)
{
	return capable(cap);
}

#include <tarel/fs.h>

extern "C" bool privileged_wrt_inode_uidgid(struct user_namespace *ns, const struct inode *inode)
{
	return kuid_has_mapping(ns, inode->i_uid) && kgid_has_mapping(ns, inode->i_gid);
}

extern "C" bool capable_wrt_inode_uidgid(const struct inode *inode, int cap)
{
	struct user_namespace *ns = current_user_ns();

	return ns_capable(ns, cap) && privileged_wrt_inode_uidgid(ns, inode);
}
