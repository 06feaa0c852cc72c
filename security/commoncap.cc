/* The capability rules: the answers the security framework asks first,
 * before any other module. */
#include <tarel/capability.h>
#include <tarel/cred.h>
#include <tarel/errno.h>
#include <tarel/ptrace.h>
#include <tarel/security.h>
#include <tarel/user_namespace.h>

/* The kinds of user-ID change cap_task_fix_setuid is told about. */
#define LSM_SETID_ID 1	/* setuid */
#define LSM_SETID_RE 2	/* setreuid */
#define LSM_SETID_RES 4 /* setresuid */
#define LSM_SETID_FS 8	/* setfsuid */

/* Whether a secure bit is set in the caller's credentials. */
static bool issecure(int bit)
{
	return current_cred()->securebits & issecure_mask(bit);
}

/* Walks from the target namespace up towards the credentials' own: the
 * credentials hold cap there if they hold it in their own namespace, or
 * if their effective user owns a namespace on the way that is a child of
 * theirs. */
extern "C" int cap_capable(const struct cred *cred, struct user_namespace *targ_ns, int cap,
			   unsigned int opts)
{
	struct user_namespace *ns = targ_ns;

	for (;;) {
		if (ns == cred->user_ns)
			return cap_raised(cred->cap_effective, cap) ? 0 : -EPERM;
		/* The credentials' namespace is not an ancestor. */
		if (ns->level <= cred->user_ns->level)
			return -EPERM;
		if (ns->parent == cred->user_ns && uid_eq(ns->owner, cred->euid))
			return 0;
		ns = ns->parent;
	}
}

/* A change away from root in all three IDs drops the capabilities (the
 * permitted and effective sets unless keep-caps is set, the ambient set
 * always); the effective set follows the effective ID to and from root. */
static void cap_emulate_setxuid(struct cred *new_cred, const struct cred *old)
{
	kuid_t root_uid = make_kuid(old->user_ns, 0);

	if ((uid_eq(old->uid, root_uid) || uid_eq(old->euid, root_uid) ||
	     uid_eq(old->suid, root_uid)) &&
	    (!uid_eq(new_cred->uid, root_uid) && !uid_eq(new_cred->euid, root_uid) &&
	     !uid_eq(new_cred->suid, root_uid))) {
		if (!issecure(SECURE_KEEP_CAPS)) {
			new_cred->cap_permitted = CAP_EMPTY_SET;
			new_cred->cap_effective = CAP_EMPTY_SET;
		}
		new_cred->cap_ambient = CAP_EMPTY_SET;
	}
	if (uid_eq(old->euid, root_uid) && !uid_eq(new_cred->euid, root_uid))
		new_cred->cap_effective = CAP_EMPTY_SET;
	if (!uid_eq(old->euid, root_uid) && uid_eq(new_cred->euid, root_uid))
		new_cred->cap_effective = new_cred->cap_permitted;
}

extern "C" int cap_task_fix_setuid(struct cred *new_cred, const struct cred *old, int flags)
{
	switch (flags) {
	case LSM_SETID_RE:
	case LSM_SETID_ID:
	case LSM_SETID_RES:
		if (!issecure(SECURE_NO_SETUID_FIXUP))
			cap_emulate_setxuid(new_cred, old);
		break;
	case LSM_SETID_FS:
		if (!issecure(SECURE_NO_SETUID_FIXUP)) {
			kuid_t root_uid = make_kuid(old->user_ns, 0);

			/* The file-system capabilities follow fsuid to and
			 * from root. */
			if (uid_eq(old->fsuid, root_uid) && !uid_eq(new_cred->fsuid, root_uid))
				new_cred->cap_effective = cap_drop_fs_set(new_cred->cap_effective);
			if (!uid_eq(old->fsuid, root_uid) && uid_eq(new_cred->fsuid, root_uid))
				new_cred->cap_effective = cap_raise_fs_set(new_cred->cap_effective,
									   new_cred->cap_permitted);
		}
		break;
	default:
		return -EINVAL;
	}
	return 0;
}

/* A tracer in the child's namespace whose set (effective for file-system
 * access modes, else permitted) covers the child's permitted set may
 * trace it; else it needs sys_ptrace over the child's namespace. */
extern "C" int cap_ptrace_access_check(struct task_struct *child, unsigned int mode)
{
	const struct cred *cred, *child_cred;
	const kernel_cap_t *caller_caps;
	int ret = 0;

	rcu_read_lock();
	cred = current_cred();
	child_cred = __task_cred(child);
	if (mode & PTRACE_MODE_FSCREDS)
		caller_caps = &cred->cap_effective;
	else
		caller_caps = &cred->cap_permitted;
	if (cred->user_ns == child_cred->user_ns &&
	    cap_issubset(child_cred->cap_permitted, *caller_caps))
		goto out;
	if (ns_capable(child_cred->user_ns, CAP_SYS_PTRACE))
		goto out;
	ret = -EPERM;
out:
	rcu_read_unlock();
	return ret;
}
