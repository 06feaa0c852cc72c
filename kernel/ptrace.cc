/* Process tracing.  So far: the access check that /proc and the memory
 * code ask before one task inspects another. */
#include <tarel/bug.h>
#include <tarel/capability.h>
#include <tarel/cred.h>
#include <tarel/errno.h>
#include <tarel/ptrace.h>
#include <tarel/sched/coredump.h>
#include <tarel/sched/signal.h>
#include <tarel/security.h>

/* sys_ptrace of the caller in ns, unaudited when the mode says so. */
static bool ptrace_has_cap(struct user_namespace *ns, unsigned int mode)
{
	if (mode & PTRACE_MODE_NOAUDIT)
		return has_ns_capability_noaudit(current, ns, CAP_SYS_PTRACE);
	return has_ns_capability(current, ns, CAP_SYS_PTRACE);
}

extern "C" int __ptrace_may_access(struct task_struct *task, unsigned int mode)
{
	const struct cred *cred = current_cred(), *tcred;
	struct mm_struct *mm;
	kuid_t caller_uid;
	kgid_t caller_gid;

	if (!(mode & PTRACE_MODE_FSCREDS) == !(mode & PTRACE_MODE_REALCREDS)) {
		WARN(1, "denying ptrace access check without PTRACE_MODE_*CREDS\n");
		return -EPERM;
	}

	/* A thread may always look at its own group. */
	if (same_thread_group(task, current))
		return 0;
	rcu_read_lock();
	if (mode & PTRACE_MODE_FSCREDS) {
		caller_uid = cred->fsuid;
		caller_gid = cred->fsgid;
	} else {
		caller_uid = cred->uid;
		caller_gid = cred->gid;
	}
	tcred = __task_cred(task);
	if (uid_eq(caller_uid, tcred->euid) && uid_eq(caller_uid, tcred->suid) &&
	    uid_eq(caller_uid, tcred->uid) && gid_eq(caller_gid, tcred->egid) &&
	    gid_eq(caller_gid, tcred->sgid) && gid_eq(caller_gid, tcred->gid))
		goto ok;
	if (ptrace_has_cap(tcred->user_ns, mode))
		goto ok;
	rcu_read_unlock();
	return -EPERM;
ok:
	rcu_read_unlock();
	/* The address space's dumpability is read after the credentials. */
	mm = task->mm;
	smp_rmb();
	if (mm && get_dumpable(mm) != SUID_DUMP_USER && !ptrace_has_cap(mm->user_ns, mode))
		return -EPERM;
	return security_ptrace_access_check(task, mode);
}

extern "C" bool ptrace_may_access(struct task_struct *task, unsigned int mode)
{
	int err;

	task_lock(task);
	err = __ptrace_may_access(task, mode);
	task_unlock(task);
	return !err;
}
