/* Namespace sets: the record through which a task reaches its
 * namespaces (all but its user namespace).  A set is shared by every task
 * made without new namespaces and never changed once installed; a task's
 * pointer changes under its task lock. */
#include <tarel/capability.h>
#include <tarel/cgroup_namespace.h>
#include <tarel/cred.h>
#include <tarel/err.h>
#include <tarel/errno.h>
#include <tarel/init.h>
#include <tarel/ipc_namespace.h>
#include <tarel/mnt_namespace.h>
#include <tarel/net_namespace.h>
#include <tarel/nsproxy.h>
#include <tarel/pid_namespace.h>
#include <tarel/slab.h>
#include <tarel/user_namespace.h>
#include <tarel/utsname.h>

/* The shared-semaphore-undo clone flag. */
#define CLONE_SYSVSEM 0x00040000

static struct kmem_cache *nsproxy_cachep;

extern "C" {
struct nsproxy init_nsproxy = {
	.count = ATOMIC_INIT(1),
	.uts_ns = &init_uts_ns,
	.ipc_ns = nullptr,
	.mnt_ns = nullptr,
	.pid_ns_for_children = &init_pid_ns,
	.net_ns = nullptr,
	.cgroup_ns = nullptr,
};
}

static struct nsproxy *create_nsproxy(void)
{
	struct nsproxy *nsproxy = (struct nsproxy *)kmem_cache_alloc(nsproxy_cachep, GFP_KERNEL);

	if (nsproxy)
		atomic_set(&nsproxy->count, 1);
	return nsproxy;
}

/* A set with each namespace the flags ask for made new and the others
 * shared with tsk's; an error pointer when one cannot be made (what was
 * got before it is released). */
extern "C" struct nsproxy *create_new_namespaces(unsigned long flags, struct task_struct *tsk,
						 struct user_namespace *user_ns,
						 struct fs_struct *new_fs)
{
	struct nsproxy *new_nsp;
	void *err;

	new_nsp = create_nsproxy();
	if (!new_nsp)
		return (struct nsproxy *)ERR_PTR(-ENOMEM);

	new_nsp->mnt_ns = copy_mnt_ns(flags, tsk->nsproxy->mnt_ns, user_ns, new_fs);
	if (IS_ERR(new_nsp->mnt_ns)) {
		err = new_nsp->mnt_ns;
		goto out_ns;
	}
	new_nsp->uts_ns = copy_utsname(flags, user_ns, tsk->nsproxy->uts_ns);
	if (IS_ERR(new_nsp->uts_ns)) {
		err = new_nsp->uts_ns;
		goto out_uts;
	}
	new_nsp->ipc_ns = copy_ipcs(flags, user_ns, tsk->nsproxy->ipc_ns);
	if (IS_ERR(new_nsp->ipc_ns)) {
		err = new_nsp->ipc_ns;
		goto out_ipc;
	}
	new_nsp->pid_ns_for_children = copy_pid_ns(flags, user_ns, tsk->nsproxy->pid_ns_for_children);
	if (IS_ERR(new_nsp->pid_ns_for_children)) {
		err = new_nsp->pid_ns_for_children;
		goto out_pid;
	}
	new_nsp->cgroup_ns = copy_cgroup_ns(flags, user_ns, tsk->nsproxy->cgroup_ns);
	if (IS_ERR(new_nsp->cgroup_ns)) {
		err = new_nsp->cgroup_ns;
		goto out_cgroup;
	}
	new_nsp->net_ns = copy_net_ns(flags, user_ns, tsk->nsproxy->net_ns);
	if (IS_ERR(new_nsp->net_ns)) {
		err = new_nsp->net_ns;
		goto out_net;
	}
	return new_nsp;

out_net:
	put_cgroup_ns(new_nsp->cgroup_ns);
out_cgroup:
	if (new_nsp->pid_ns_for_children)
		put_pid_ns(new_nsp->pid_ns_for_children);
out_pid:
	if (new_nsp->ipc_ns)
		put_ipc_ns(new_nsp->ipc_ns);
out_ipc:
	if (new_nsp->uts_ns)
		put_uts_ns(new_nsp->uts_ns);
out_uts:
	if (new_nsp->mnt_ns)
		put_mnt_ns(new_nsp->mnt_ns);
out_ns:
	kmem_cache_free(nsproxy_cachep, new_nsp);
	return (struct nsproxy *)err;
}

extern "C" int copy_namespaces(unsigned long flags, struct task_struct *tsk)
{
	struct nsproxy *old_ns = tsk->nsproxy;
	struct user_namespace *user_ns = task_cred_xxx(tsk, user_ns);
	struct nsproxy *new_ns;

	if (likely(!(flags & CLONE_NEWNS_MASK))) {
		get_nsproxy(old_ns);
		return 0;
	}
	if (!ns_capable(user_ns, CAP_SYS_ADMIN))
		return -EPERM;
	/* A new IPC namespace cannot share the semaphore undo list of the
	 * old one. */
	if ((flags & (CLONE_NEWIPC | CLONE_SYSVSEM)) == (CLONE_NEWIPC | CLONE_SYSVSEM))
		return -EINVAL;
	new_ns = create_new_namespaces(flags, tsk, user_ns, tsk->fs);
	if (IS_ERR(new_ns))
		return (int)PTR_ERR(new_ns);
	tsk->nsproxy = new_ns;
	return 0;
}

extern "C" void free_nsproxy(struct nsproxy *ns)
{
	if (ns->mnt_ns)
		put_mnt_ns(ns->mnt_ns);
	if (ns->uts_ns)
		put_uts_ns(ns->uts_ns);
	if (ns->ipc_ns)
		put_ipc_ns(ns->ipc_ns);
	if (ns->pid_ns_for_children)
		put_pid_ns(ns->pid_ns_for_children);
	if (ns->cgroup_ns)
		put_cgroup_ns(ns->cgroup_ns);
	put_net(ns->net_ns);
	kmem_cache_free(nsproxy_cachep, ns);
}

extern "C" int unshare_nsproxy_namespaces(unsigned long unshare_flags, struct nsproxy **new_nsp,
					  struct cred *new_cred, struct fs_struct *new_fs)
{
	struct user_namespace *user_ns;
	struct nsproxy *result;

	if (!(unshare_flags & CLONE_NEWNS_MASK))
		return 0;
	user_ns = new_cred ? new_cred->user_ns : current_user_ns();
	if (!ns_capable(user_ns, CAP_SYS_ADMIN))
		return -EPERM;
	result = create_new_namespaces(unshare_flags, current, user_ns,
				       new_fs ? new_fs : current->fs);
	*new_nsp = result;
	if (IS_ERR(result))
		return (int)PTR_ERR(result);
	return 0;
}

extern "C" void switch_task_namespaces(struct task_struct *p, struct nsproxy *new_nsp)
{
	struct nsproxy *ns;

	task_lock(p);
	ns = p->nsproxy;
	p->nsproxy = new_nsp;
	task_unlock(p);
	if (ns)
		put_nsproxy(ns);
}

extern "C" void exit_task_namespaces(struct task_struct *p)
{
	switch_task_namespaces(p, nullptr);
}

extern "C" void __init nsproxy_cache_init(void)
{
	nsproxy_cachep = kmem_cache_create("nsproxy", sizeof(struct nsproxy), 0, SLAB_PANIC, nullptr);
}
