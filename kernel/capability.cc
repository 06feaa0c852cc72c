/* Capability queries: every privilege check of the system asks one of
 * these, and they ask the security framework, whose capability rules
 * answer first. */
#include <tarel/bug.h>
#include <tarel/capability.h>
#include <tarel/cred.h>
#include <tarel/export.h>
#include <tarel/fs.h>
#include <tarel/printk.h>
#include <tarel/security.h>
#include <tarel/user_namespace.h>

/* The check as the current task; success marks it as having used a
 * privilege. */
static bool ns_capable_common(struct user_namespace *ns, int cap, unsigned int opts)
{
	if (unlikely(!cap_valid(cap))) {
		pr_crit("capability: capable() called with invalid cap=%u\n", cap);
		BUG();
	}
	if (security_capable(current_cred(), ns, cap, opts) == 0) {
		current->flags |= PF_SUPERPRIV;
		return true;
	}
	return false;
}

extern "C" bool ns_capable(struct user_namespace *ns, int cap)
{
	return ns_capable_common(ns, cap, CAP_OPT_NONE);
}
EXPORT_SYMBOL(ns_capable);

extern "C" bool ns_capable_noaudit(struct user_namespace *ns, int cap)
{
	return ns_capable_common(ns, cap, CAP_OPT_NOAUDIT);
}
EXPORT_SYMBOL(ns_capable_noaudit);

extern "C" bool capable(int cap)
{
	return ns_capable(&init_user_ns, cap);
}
EXPORT_SYMBOL(capable);

/* t's objective credentials, read under RCU; nothing is marked. */
static bool has_ns_capability_common(struct task_struct *t, struct user_namespace *ns, int cap,
				     unsigned int opts)
{
	int ret;

	rcu_read_lock();
	ret = security_capable(__task_cred(t), ns, cap, opts);
	rcu_read_unlock();
	return ret == 0;
}

extern "C" bool has_ns_capability(struct task_struct *t, struct user_namespace *ns, int cap)
{
	return has_ns_capability_common(t, ns, cap, CAP_OPT_NONE);
}

extern "C" bool has_ns_capability_noaudit(struct task_struct *t, struct user_namespace *ns,
					  int cap)
{
	return has_ns_capability_common(t, ns, cap, CAP_OPT_NOAUDIT);
}

extern "C" bool has_capability(struct task_struct *t, int cap)
{
	return has_ns_capability(t, &init_user_ns, cap);
}

extern "C" bool has_capability_noaudit(struct task_struct *t, int cap)
{
	return has_ns_capability_noaudit(t, &init_user_ns, cap);
}

/* The credentials a tracer had when it attached decide; an untraced task
 * has none recorded. */
extern "C" bool ptracer_capable(struct task_struct *tsk, struct user_namespace *ns)
{
	const struct cred *cred;
	int ret = 0;

	rcu_read_lock();
	cred = rcu_dereference(tsk->ptracer_cred);
	if (cred)
		ret = security_capable(cred, ns, CAP_SYS_PTRACE, CAP_OPT_NOAUDIT);
	rcu_read_unlock();
	return ret == 0;
}

/* Whether the inode's owner and group both have a mapping in ns. */
extern "C" bool privileged_wrt_inode_uidgid(struct user_namespace *ns, const struct inode *inode)
{
	return kuid_has_mapping(ns, inode->i_uid) && kgid_has_mapping(ns, inode->i_gid);
}

extern "C" bool capable_wrt_inode_uidgid(const struct inode *inode, int cap)
{
	struct user_namespace *ns = current_user_ns();

	return ns_capable(ns, cap) && privileged_wrt_inode_uidgid(ns, inode);
}
