/* The security calls of credentials, tasks and mount namespaces as host
 * tests see them: the capability rules answer where they are asked first,
 * every other point answers as a system with no module.  The framework's
 * own file needs the file-system and memory code, which host tests of
 * credentials do not link. */
#include <tarel/capability.h>
#include <tarel/cred.h>
#include <tarel/err.h>
#include <tarel/errno.h>
#include <tarel/mnt_namespace.h>
#include <tarel/nsproxy.h>
#include <tarel/security.h>

extern "C" {
__weak int security_capable(const struct cred *cred, struct user_namespace *ns, int cap,
			    unsigned int opts)
{
	return cap_capable(cred, ns, cap, opts);
}

__weak int security_task_fix_setuid(struct cred *new_cred, const struct cred *old, int flags)
{
	return cap_task_fix_setuid(new_cred, old, flags);
}

__weak int security_ptrace_access_check(struct task_struct *child, unsigned int mode)
{
	return cap_ptrace_access_check(child, mode);
}

__weak int security_cred_alloc_blank(struct cred *cred, gfp_t gfp)
{
	return 0;
}

__weak void security_cred_free(struct cred *cred)
{
}

__weak int security_prepare_creds(struct cred *new_cred, const struct cred *old, gfp_t gfp)
{
	return 0;
}

__weak int security_kernel_act_as(struct cred *new_cred, u32 secid)
{
	return 0;
}

__weak int security_secctx_to_secid(const char *secdata, u32 seclen, u32 *secid)
{
	return 0;
}

__weak int security_task_alloc(struct task_struct *task, unsigned long clone_flags)
{
	return 0;
}

__weak void security_task_free(struct task_struct *task)
{
}

/* One mount namespace, never copied: what namespace sets hold today. */
__weak struct mnt_namespace *copy_mnt_ns(unsigned long flags, struct mnt_namespace *ns,
					 struct user_namespace *user_ns, struct fs_struct *new_fs)
{
	if (!(flags & CLONE_NEWNS))
		return ns;
	return (struct mnt_namespace *)ERR_PTR(-EINVAL);
}

__weak void put_mnt_ns(struct mnt_namespace *ns)
{
}
}
