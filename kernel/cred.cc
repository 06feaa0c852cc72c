/* Credentials: the records, their references and their replacement.
 *
 * A record is private to its maker until it is committed, overridden in
 * or handed to a new task, and immutable from then on.  Only a task
 * replaces its own pointers, so committing needs no lock: the stores are
 * RCU publications, the objective pointer first.  Other tasks read the
 * pointers under RCU, so the last put frees a published record only after
 * a grace period; one never published (non_rcu set) goes at once. */
#include <tarel/bug.h>
#include <tarel/capability.h>
#include <tarel/cn_proc.h>
#include <tarel/cred.h>
#include <tarel/errno.h>
#include <tarel/export.h>
#include <tarel/init.h>
#include <tarel/key.h>
#include <tarel/nsproxy.h>
#include <tarel/panic.h>
#include <tarel/sched/coredump.h>
#include <tarel/sched/task.h>
#include <tarel/sched/user.h>
#include <tarel/security.h>
#include <tarel/slab.h>
#include <tarel/start_kernel.h>
#include <tarel/string.h>
#include <tarel/user_namespace.h>

extern "C" {
/* The boot task's credentials, and every kernel thread's that does not
 * change them: root in every ID, every capability. */
struct cred init_cred = {
	.usage = ATOMIC_INIT(4),
	.uid = GLOBAL_ROOT_UID,
	.gid = GLOBAL_ROOT_GID,
	.suid = GLOBAL_ROOT_UID,
	.sgid = GLOBAL_ROOT_GID,
	.euid = GLOBAL_ROOT_UID,
	.egid = GLOBAL_ROOT_GID,
	.fsuid = GLOBAL_ROOT_UID,
	.fsgid = GLOBAL_ROOT_GID,
	.securebits = SECUREBITS_DEFAULT,
	.cap_inheritable = CAP_EMPTY_SET,
	.cap_permitted = CAP_FULL_SET,
	.cap_effective = CAP_FULL_SET,
	.cap_bset = CAP_FULL_SET,
	.cap_ambient = CAP_EMPTY_SET,
	.jit_keyring = KEY_REQKEY_DEFL_DEFAULT,
	.user = &root_user,
	.user_ns = &init_user_ns,
	.group_info = &init_groups,
};
}

static struct kmem_cache *cred_jar;

/* The release, after a grace period or at once for a record never
 * published. */
static void put_cred_rcu(struct callback_head *rcu)
{
	struct cred *cred = container_of(rcu, struct cred, rcu);

	if (atomic_read(&cred->usage) != 0)
		panic("CRED: put_cred_rcu() sees %p with usage %d\n", cred,
		      atomic_read(&cred->usage));
	security_cred_free(cred);
	key_put(cred->session_keyring);
	key_put(cred->process_keyring);
	key_put(cred->thread_keyring);
	key_put(cred->request_key_auth);
	if (cred->group_info)
		put_group_info(cred->group_info);
	free_uid(cred->user);
	put_user_ns(cred->user_ns);
	kmem_cache_free(cred_jar, cred);
}

extern "C" void __put_cred(struct cred *cred)
{
	BUG_ON(atomic_read(&cred->usage) != 0);
	BUG_ON(cred == current->cred);
	BUG_ON(cred == current->real_cred);
	if (cred->non_rcu)
		put_cred_rcu(&cred->rcu);
	else
		call_rcu(&cred->rcu, put_cred_rcu);
}
EXPORT_SYMBOL(__put_cred);

extern "C" void exit_creds(struct task_struct *tsk)
{
	const struct cred *cred;

	cred = tsk->real_cred;
	tsk->real_cred = nullptr;
	put_cred(cred);
	cred = tsk->cred;
	tsk->cred = nullptr;
	put_cred(cred);
}

extern "C" const struct cred *get_task_cred(struct task_struct *task)
{
	const struct cred *cred;

	rcu_read_lock();
	do {
		cred = __task_cred(task);
		BUG_ON(!cred);
		/* A count of 0 means the record is being replaced and freed:
		 * read the pointer again. */
	} while (!atomic_inc_not_zero(&((struct cred *)cred)->usage));
	rcu_read_unlock();
	return cred;
}

extern "C" struct cred *cred_alloc_blank(void)
{
	struct cred *new_cred = (struct cred *)kmem_cache_zalloc(cred_jar, GFP_KERNEL);

	if (!new_cred)
		return nullptr;
	atomic_set(&new_cred->usage, 1);
	if (security_cred_alloc_blank(new_cred, GFP_KERNEL_ACCOUNT) < 0) {
		abort_creds(new_cred);
		return nullptr;
	}
	return new_cred;
}

/* Takes the references a fresh copy of old needs. */
static void get_cred_parts(struct cred *new_cred)
{
	get_group_info(new_cred->group_info);
	get_uid(new_cred->user);
	get_user_ns(new_cred->user_ns);
}

extern "C" struct cred *prepare_creds(void)
{
	struct task_struct *task = current;
	const struct cred *old;
	struct cred *new_cred;

	new_cred = (struct cred *)kmem_cache_alloc(cred_jar, GFP_KERNEL);
	if (!new_cred)
		return nullptr;
	old = task->cred;
	memcpy(new_cred, old, sizeof(struct cred));
	new_cred->non_rcu = 0;
	atomic_set(&new_cred->usage, 1);
	get_cred_parts(new_cred);
	/* Temporary: key rings come with key management; no record holds
	 * one, so there is no reference to take on them. */
	new_cred->security = nullptr;
	if (security_prepare_creds(new_cred, old, GFP_KERNEL_ACCOUNT) < 0) {
		abort_creds(new_cred);
		return nullptr;
	}
	return new_cred;
}
EXPORT_SYMBOL(prepare_creds);

extern "C" struct cred *prepare_exec_creds(void)
{
	struct cred *new_cred = prepare_creds();

	if (!new_cred)
		return new_cred;
	/* A new program starts without the old one's thread and process
	 * key rings. */
	key_put(new_cred->thread_keyring);
	new_cred->thread_keyring = nullptr;
	key_put(new_cred->process_keyring);
	new_cred->process_keyring = nullptr;
	return new_cred;
}

extern "C" int copy_creds(struct task_struct *p, unsigned long clone_flags)
{
	struct cred *new_cred;
	int ret;

	if (!p->cred->thread_keyring && (clone_flags & CLONE_THREAD)) {
		/* A thread shares its creator's record. */
		p->real_cred = get_cred(p->cred);
		get_cred(p->cred);
		atomic_inc(&p->cred->user->processes);
		return 0;
	}

	new_cred = prepare_creds();
	if (!new_cred)
		return -ENOMEM;
	if (clone_flags & CLONE_NEWUSER) {
		ret = create_user_ns(new_cred);
		if (ret < 0)
			goto error_put;
	}
	if (new_cred->thread_keyring) {
		key_put(new_cred->thread_keyring);
		new_cred->thread_keyring = nullptr;
		if (clone_flags & CLONE_THREAD)
			(void)install_thread_keyring_to_cred(new_cred);
	}
	/* Process key rings are shared only by the threads of a process. */
	if (!(clone_flags & CLONE_THREAD)) {
		key_put(new_cred->process_keyring);
		new_cred->process_keyring = nullptr;
	}
	atomic_inc(&new_cred->user->processes);
	p->cred = p->real_cred = get_cred(new_cred);
	return 0;

error_put:
	put_cred(new_cred);
	return ret;
}

extern "C" bool cred_cap_issubset(const struct cred *set, const struct cred *subset)
{
	const struct user_namespace *set_ns = set->user_ns;
	const struct user_namespace *subset_ns = subset->user_ns;

	/* In one namespace the permitted sets decide. */
	if (set_ns == subset_ns)
		return cap_issubset(subset->cap_permitted, set->cap_permitted);

	/* Else the new namespace counts as a subset when it is a child of
	 * the old one owned by the old effective user, who holds every
	 * capability in it anyway. */
	for (; subset_ns != &init_user_ns; subset_ns = subset_ns->parent) {
		if (subset_ns->parent == set_ns && uid_eq(subset_ns->owner, set->euid))
			return true;
	}
	return false;
}

extern "C" int commit_creds(struct cred *new_cred)
{
	struct task_struct *task = current;
	const struct cred *old = task->real_cred;

	BUG_ON(task->cred != old);
	BUG_ON(atomic_read(&new_cred->usage) < 1);

	get_cred(new_cred); /* the subjective reference */

	/* A task that changed identity gives up the trust its old one had:
	 * before the new credentials are visible. */
	if (!uid_eq(old->euid, new_cred->euid) || !gid_eq(old->egid, new_cred->egid) ||
	    !uid_eq(old->fsuid, new_cred->fsuid) || !gid_eq(old->fsgid, new_cred->fsgid) ||
	    !cred_cap_issubset(old, new_cred)) {
		if (task->mm)
			set_dumpable(task->mm, suid_dumpable);
		task->pdeath_signal = 0;
		/* The new mode and signal before the credentials. */
		smp_wmb();
	}

	if (!uid_eq(new_cred->fsuid, old->fsuid))
		key_fsuid_changed(new_cred);
	if (!gid_eq(new_cred->fsgid, old->fsgid))
		key_fsgid_changed(new_cred);

	/* The process limit was checked when the user changed. */
	if (new_cred->user != old->user)
		atomic_inc(&new_cred->user->processes);
	rcu_assign_pointer(task->real_cred, new_cred);
	rcu_assign_pointer(task->cred, new_cred);
	if (new_cred->user != old->user)
		atomic_dec(&old->user->processes);

	if (!uid_eq(new_cred->uid, old->uid) || !uid_eq(new_cred->euid, old->euid) ||
	    !uid_eq(new_cred->suid, old->suid) || !uid_eq(new_cred->fsuid, old->fsuid))
		proc_id_connector(task, PROC_EVENT_UID);
	if (!gid_eq(new_cred->gid, old->gid) || !gid_eq(new_cred->egid, old->egid) ||
	    !gid_eq(new_cred->sgid, old->sgid) || !gid_eq(new_cred->fsgid, old->fsgid))
		proc_id_connector(task, PROC_EVENT_GID);

	/* The objective and the subjective reference of the old record. */
	put_cred(old);
	put_cred(old);
	return 0;
}
EXPORT_SYMBOL(commit_creds);

extern "C" void abort_creds(struct cred *new_cred)
{
	BUG_ON(atomic_read(&new_cred->usage) < 1);
	put_cred(new_cred);
}
EXPORT_SYMBOL(abort_creds);

extern "C" const struct cred *override_creds(const struct cred *new_cred)
{
	const struct cred *old = current->cred;

	/* A record the caller built keeps its never-published mark. */
	get_new_cred((struct cred *)new_cred);
	rcu_assign_pointer(current->cred, new_cred);
	return old;
}
EXPORT_SYMBOL(override_creds);

extern "C" void revert_creds(const struct cred *old)
{
	const struct cred *override = current->cred;

	rcu_assign_pointer(current->cred, old);
	put_cred(override);
}
EXPORT_SYMBOL(revert_creds);

extern "C" struct cred *prepare_kernel_cred(struct task_struct *daemon)
{
	const struct cred *old;
	struct cred *new_cred;

	new_cred = (struct cred *)kmem_cache_alloc(cred_jar, GFP_KERNEL);
	if (!new_cred)
		return nullptr;
	if (daemon)
		old = get_task_cred(daemon);
	else
		old = get_cred(&init_cred);

	*new_cred = *old;
	new_cred->non_rcu = 0;
	atomic_set(&new_cred->usage, 1);
	get_cred_parts(new_cred);
	new_cred->session_keyring = nullptr;
	new_cred->process_keyring = nullptr;
	new_cred->thread_keyring = nullptr;
	new_cred->request_key_auth = nullptr;
	new_cred->jit_keyring = KEY_REQKEY_DEFL_THREAD_KEYRING;
	new_cred->security = nullptr;
	if (security_prepare_creds(new_cred, old, GFP_KERNEL_ACCOUNT) < 0) {
		put_cred(new_cred);
		put_cred(old);
		return nullptr;
	}
	put_cred(old);
	return new_cred;
}
EXPORT_SYMBOL(prepare_kernel_cred);

extern "C" int set_security_override(struct cred *new_cred, u32 secid)
{
	return security_kernel_act_as(new_cred, secid);
}
EXPORT_SYMBOL(set_security_override);

extern "C" int set_security_override_from_ctx(struct cred *new_cred, const char *secctx)
{
	u32 secid;
	int ret;

	ret = security_secctx_to_secid(secctx, strlen(secctx), &secid);
	if (ret < 0)
		return ret;
	return set_security_override(new_cred, secid);
}
EXPORT_SYMBOL(set_security_override_from_ctx);

extern "C" void __init cred_init(void)
{
	cred_jar = kmem_cache_create("cred_jar", sizeof(struct cred), 0,
				     SLAB_HWCACHE_ALIGN | SLAB_PANIC | SLAB_ACCOUNT, nullptr);
}

extern "C" bool check_same_owner(struct task_struct *p)
{
	const struct cred *cred = current_cred(), *pcred;
	bool match;

	rcu_read_lock();
	pcred = __task_cred(p);
	match = uid_eq(cred->euid, pcred->euid) || uid_eq(cred->euid, pcred->uid);
	rcu_read_unlock();
	return match;
}
