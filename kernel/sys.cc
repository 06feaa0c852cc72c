/* Process attributes: user and group IDs, resource limits, priorities,
 * process groups and sessions.
 *
 * Every change of credentials follows one frame: convert the given IDs
 * in the caller's user namespace, copy the credentials, change the copy,
 * then commit it or drop it.  Limits change under the group leader's task
 * lock inside tasklist_lock (read); groups and sessions under
 * tasklist_lock (write). */
#include <tarel/capability.h>
#include <tarel/cn_proc.h>
#include <tarel/cred.h>
#include <tarel/errno.h>
#include <tarel/nospec.h>
#include <tarel/pid_namespace.h>
#include <tarel/resource.h>
#include <tarel/sched/signal.h>
#include <tarel/sched/task.h>
#include <tarel/sched/user.h>
#include <tarel/security.h>
#include <tarel/sys.h>
#include <tarel/user_namespace.h>
#include <tarel/fdtable.h>
#include <tarel/sched/autogroup.h>
#include <tarel/tty.h>

extern "C" unsigned long task_rlimit(const struct task_struct *task, unsigned int limit)
{
	return READ_ONCE(task->signal->rlim[limit].rlim_cur);
}

extern "C" unsigned long task_rlimit_max(const struct task_struct *task, unsigned int limit)
{
	return READ_ONCE(task->signal->rlim[limit].rlim_max);
}

/* The kinds of user-ID change the security hook is told about. */
#define LSM_SETID_ID 1
#define LSM_SETID_RE 2
#define LSM_SETID_RES 4
#define LSM_SETID_FS 8

/*
 * User and group IDs.
 */

extern "C" long __sys_setregid(gid_t rgid, gid_t egid)
{
	struct user_namespace *ns = current_user_ns();
	const struct cred *old;
	struct cred *new_cred;
	kgid_t krgid, kegid;
	int retval;

	krgid = make_kgid(ns, rgid);
	kegid = make_kgid(ns, egid);
	if ((rgid != (gid_t)-1) && !gid_valid(krgid))
		return -EINVAL;
	if ((egid != (gid_t)-1) && !gid_valid(kegid))
		return -EINVAL;

	new_cred = prepare_creds();
	if (!new_cred)
		return -ENOMEM;
	old = current_cred();

	retval = -EPERM;
	if (rgid != (gid_t)-1) {
		if (gid_eq(old->gid, krgid) || gid_eq(old->egid, krgid) ||
		    ns_capable(old->user_ns, CAP_SETGID))
			new_cred->gid = krgid;
		else
			goto error;
	}
	if (egid != (gid_t)-1) {
		if (gid_eq(old->gid, kegid) || gid_eq(old->egid, kegid) ||
		    gid_eq(old->sgid, kegid) || ns_capable(old->user_ns, CAP_SETGID))
			new_cred->egid = kegid;
		else
			goto error;
	}
	if (rgid != (gid_t)-1 || (egid != (gid_t)-1 && !gid_eq(kegid, old->gid)))
		new_cred->sgid = new_cred->egid;
	new_cred->fsgid = new_cred->egid;
	return commit_creds(new_cred);

error:
	abort_creds(new_cred);
	return retval;
}

extern "C" long __sys_setgid(gid_t gid)
{
	struct user_namespace *ns = current_user_ns();
	const struct cred *old;
	struct cred *new_cred;
	kgid_t kgid;

	kgid = make_kgid(ns, gid);
	if (!gid_valid(kgid))
		return -EINVAL;

	new_cred = prepare_creds();
	if (!new_cred)
		return -ENOMEM;
	old = current_cred();

	if (ns_capable(old->user_ns, CAP_SETGID)) {
		new_cred->gid = new_cred->egid = new_cred->sgid = new_cred->fsgid = kgid;
	} else if (gid_eq(kgid, old->gid) || gid_eq(kgid, old->sgid)) {
		new_cred->egid = new_cred->fsgid = kgid;
	} else {
		abort_creds(new_cred);
		return -EPERM;
	}
	return commit_creds(new_cred);
}

/* Moves the credentials to the record of their new real user.  The
 * change is never refused for the user's process count: the task is
 * marked instead, and a later exec or fork checks the mark. */
extern "C" int set_user(struct cred *new_cred)
{
	struct user_struct *new_user;

	new_user = alloc_uid(new_cred->uid);
	if (!new_user)
		return -EAGAIN;

	if ((unsigned int)atomic_read(&new_user->processes) >= rlimit(RLIMIT_NPROC) &&
	    new_user != &root_user)
		current->flags |= PF_NPROC_EXCEEDED;
	else
		current->flags &= ~PF_NPROC_EXCEEDED;

	free_uid(new_cred->user);
	new_cred->user = new_user;
	return 0;
}

extern "C" long __sys_setreuid(uid_t ruid, uid_t euid)
{
	struct user_namespace *ns = current_user_ns();
	const struct cred *old;
	struct cred *new_cred;
	kuid_t kruid, keuid;
	int retval;

	kruid = make_kuid(ns, ruid);
	keuid = make_kuid(ns, euid);
	if ((ruid != (uid_t)-1) && !uid_valid(kruid))
		return -EINVAL;
	if ((euid != (uid_t)-1) && !uid_valid(keuid))
		return -EINVAL;

	new_cred = prepare_creds();
	if (!new_cred)
		return -ENOMEM;
	old = current_cred();

	retval = -EPERM;
	if (ruid != (uid_t)-1) {
		new_cred->uid = kruid;
		if (!uid_eq(old->uid, kruid) && !uid_eq(old->euid, kruid) &&
		    !ns_capable(old->user_ns, CAP_SETUID))
			goto error;
	}
	if (euid != (uid_t)-1) {
		new_cred->euid = keuid;
		if (!uid_eq(old->uid, keuid) && !uid_eq(old->euid, keuid) &&
		    !uid_eq(old->suid, keuid) && !ns_capable(old->user_ns, CAP_SETUID))
			goto error;
	}
	if (!uid_eq(new_cred->uid, old->uid)) {
		retval = set_user(new_cred);
		if (retval < 0)
			goto error;
	}
	if (ruid != (uid_t)-1 || (euid != (uid_t)-1 && !uid_eq(keuid, old->uid)))
		new_cred->suid = new_cred->euid;
	new_cred->fsuid = new_cred->euid;

	retval = security_task_fix_setuid(new_cred, old, LSM_SETID_RE);
	if (retval < 0)
		goto error;
	return commit_creds(new_cred);

error:
	abort_creds(new_cred);
	return retval;
}

extern "C" long __sys_setuid(uid_t uid)
{
	struct user_namespace *ns = current_user_ns();
	const struct cred *old;
	struct cred *new_cred;
	int retval;
	kuid_t kuid;

	kuid = make_kuid(ns, uid);
	if (!uid_valid(kuid))
		return -EINVAL;

	new_cred = prepare_creds();
	if (!new_cred)
		return -ENOMEM;
	old = current_cred();

	retval = -EPERM;
	if (ns_capable(old->user_ns, CAP_SETUID)) {
		new_cred->suid = new_cred->uid = kuid;
		if (!uid_eq(kuid, old->uid)) {
			retval = set_user(new_cred);
			if (retval < 0)
				goto error;
		}
	} else if (!uid_eq(kuid, old->uid) && !uid_eq(kuid, old->suid)) {
		goto error;
	}
	new_cred->fsuid = new_cred->euid = kuid;

	retval = security_task_fix_setuid(new_cred, old, LSM_SETID_ID);
	if (retval < 0)
		goto error;
	return commit_creds(new_cred);

error:
	abort_creds(new_cred);
	return retval;
}

extern "C" long __sys_setresuid(uid_t ruid, uid_t euid, uid_t suid)
{
	struct user_namespace *ns = current_user_ns();
	const struct cred *old;
	struct cred *new_cred;
	kuid_t kruid, keuid, ksuid;
	int retval;

	kruid = make_kuid(ns, ruid);
	keuid = make_kuid(ns, euid);
	ksuid = make_kuid(ns, suid);
	if ((ruid != (uid_t)-1) && !uid_valid(kruid))
		return -EINVAL;
	if ((euid != (uid_t)-1) && !uid_valid(keuid))
		return -EINVAL;
	if ((suid != (uid_t)-1) && !uid_valid(ksuid))
		return -EINVAL;

	new_cred = prepare_creds();
	if (!new_cred)
		return -ENOMEM;
	old = current_cred();

	retval = -EPERM;
	if (!ns_capable(old->user_ns, CAP_SETUID)) {
		/* Each given ID must be one the caller has already. */
		auto held = [old](uid_t id, kuid_t kid) {
			return id == (uid_t)-1 || uid_eq(kid, old->uid) || uid_eq(kid, old->euid) ||
			       uid_eq(kid, old->suid);
		};
		if (!held(ruid, kruid) || !held(euid, keuid) || !held(suid, ksuid))
			goto error;
	}
	if (ruid != (uid_t)-1) {
		new_cred->uid = kruid;
		if (!uid_eq(kruid, old->uid)) {
			retval = set_user(new_cred);
			if (retval < 0)
				goto error;
		}
	}
	if (euid != (uid_t)-1)
		new_cred->euid = keuid;
	if (suid != (uid_t)-1)
		new_cred->suid = ksuid;
	new_cred->fsuid = new_cred->euid;

	retval = security_task_fix_setuid(new_cred, old, LSM_SETID_RES);
	if (retval < 0)
		goto error;
	return commit_creds(new_cred);

error:
	abort_creds(new_cred);
	return retval;
}

extern "C" long __sys_setresgid(gid_t rgid, gid_t egid, gid_t sgid)
{
	struct user_namespace *ns = current_user_ns();
	const struct cred *old;
	struct cred *new_cred;
	kgid_t krgid, kegid, ksgid;

	krgid = make_kgid(ns, rgid);
	kegid = make_kgid(ns, egid);
	ksgid = make_kgid(ns, sgid);
	if ((rgid != (gid_t)-1) && !gid_valid(krgid))
		return -EINVAL;
	if ((egid != (gid_t)-1) && !gid_valid(kegid))
		return -EINVAL;
	if ((sgid != (gid_t)-1) && !gid_valid(ksgid))
		return -EINVAL;

	new_cred = prepare_creds();
	if (!new_cred)
		return -ENOMEM;
	old = current_cred();

	if (!ns_capable(old->user_ns, CAP_SETGID)) {
		auto held = [old](gid_t id, kgid_t kid) {
			return id == (gid_t)-1 || gid_eq(kid, old->gid) || gid_eq(kid, old->egid) ||
			       gid_eq(kid, old->sgid);
		};
		if (!held(rgid, krgid) || !held(egid, kegid) || !held(sgid, ksgid)) {
			abort_creds(new_cred);
			return -EPERM;
		}
	}
	if (rgid != (gid_t)-1)
		new_cred->gid = krgid;
	if (egid != (gid_t)-1)
		new_cred->egid = kegid;
	if (sgid != (gid_t)-1)
		new_cred->sgid = ksgid;
	new_cred->fsgid = new_cred->egid;
	return commit_creds(new_cred);
}

extern "C" long __sys_setfsuid(uid_t uid)
{
	const struct cred *old;
	struct cred *new_cred;
	uid_t old_fsuid;
	kuid_t kuid;

	old = current_cred();
	old_fsuid = from_kuid_munged(old->user_ns, old->fsuid);

	kuid = make_kuid(old->user_ns, uid);
	if (!uid_valid(kuid))
		return old_fsuid;

	new_cred = prepare_creds();
	if (!new_cred)
		return old_fsuid;

	if (uid_eq(kuid, old->uid) || uid_eq(kuid, old->euid) || uid_eq(kuid, old->suid) ||
	    uid_eq(kuid, old->fsuid) || ns_capable(old->user_ns, CAP_SETUID)) {
		if (!uid_eq(kuid, old->fsuid)) {
			new_cred->fsuid = kuid;
			if (security_task_fix_setuid(new_cred, old, LSM_SETID_FS) == 0) {
				commit_creds(new_cred);
				return old_fsuid;
			}
		}
	}
	abort_creds(new_cred);
	return old_fsuid;
}

extern "C" long __sys_setfsgid(gid_t gid)
{
	const struct cred *old;
	struct cred *new_cred;
	gid_t old_fsgid;
	kgid_t kgid;

	old = current_cred();
	old_fsgid = from_kgid_munged(old->user_ns, old->fsgid);

	kgid = make_kgid(old->user_ns, gid);
	if (!gid_valid(kgid))
		return old_fsgid;

	new_cred = prepare_creds();
	if (!new_cred)
		return old_fsgid;

	if (gid_eq(kgid, old->gid) || gid_eq(kgid, old->egid) || gid_eq(kgid, old->sgid) ||
	    gid_eq(kgid, old->fsgid) || ns_capable(old->user_ns, CAP_SETGID)) {
		if (!gid_eq(kgid, old->fsgid)) {
			new_cred->fsgid = kgid;
			commit_creds(new_cred);
			return old_fsgid;
		}
	}
	abort_creds(new_cred);
	return old_fsgid;
}

/*
 * Resource limits.
 */

extern "C" int do_prlimit(struct task_struct *tsk, unsigned int resource,
			  struct rlimit *new_rlim, struct rlimit *old_rlim)
{
	struct rlimit *rlim;
	int retval = 0;

	if (resource >= RLIM_NLIMITS)
		return -EINVAL;
	resource = array_index_nospec(resource, RLIM_NLIMITS);
	if (new_rlim) {
		if (new_rlim->rlim_cur > new_rlim->rlim_max)
			return -EINVAL;
		if (resource == RLIMIT_NOFILE && new_rlim->rlim_max > (unsigned long)sysctl_nr_open)
			return -EPERM;
	}

	/* A task already reaped has no handler table. */
	read_lock(&tasklist_lock);
	if (!tsk->sighand) {
		retval = -ESRCH;
		goto out;
	}

	rlim = tsk->signal->rlim + resource;
	task_lock(tsk->group_leader);
	if (new_rlim) {
		if (new_rlim->rlim_max > rlim->rlim_max && !capable(CAP_SYS_RESOURCE))
			retval = -EPERM;
		if (!retval)
			retval = security_task_setrlimit(tsk, resource, new_rlim);
		/* The CPU-time timer reads a soft limit of 0 as never set. */
		if (resource == RLIMIT_CPU && new_rlim->rlim_cur == 0)
			new_rlim->rlim_cur = 1;
	}
	if (!retval) {
		if (old_rlim)
			*old_rlim = *rlim;
		if (new_rlim)
			*rlim = *new_rlim;
	}
	task_unlock(tsk->group_leader);

	/* The process CPU-time limit is armed with the new soft value. */
	if (!retval && new_rlim && resource == RLIMIT_CPU && new_rlim->rlim_cur != RLIM_INFINITY)
		update_rlimit_cpu(tsk, new_rlim->rlim_cur);
out:
	read_unlock(&tasklist_lock);
	return retval;
}

/* Whether the caller may read (1) or change (2) task's limits. */
extern "C" int check_prlimit_permission(struct task_struct *task, unsigned int flags)
{
	const struct cred *cred = current_cred(), *tcred;
	bool id_match;

	if (current == task)
		return 0;

	tcred = __task_cred(task);
	id_match = (uid_eq(cred->uid, tcred->euid) && uid_eq(cred->uid, tcred->suid) &&
		    uid_eq(cred->uid, tcred->uid) && gid_eq(cred->gid, tcred->egid) &&
		    gid_eq(cred->gid, tcred->sgid) && gid_eq(cred->gid, tcred->gid));
	if (!id_match && !ns_capable(tcred->user_ns, CAP_SYS_RESOURCE))
		return -EPERM;
	return security_task_prlimit(cred, tcred, flags);
}

/*
 * Process groups and sessions.
 */

extern "C" long ksys_setpgid(pid_t pid, pid_t pgid)
{
	struct task_struct *p, *group_leader = current->group_leader;
	struct pid *pgrp;
	int err;

	if (!pid)
		pid = task_pid_vnr(group_leader);
	if (!pgid)
		pgid = pid;
	if (pgid < 0)
		return -EINVAL;
	rcu_read_lock();

	/* The lock keeps the process group and its session from changing
	 * under the checks. */
	write_lock_irq(&tasklist_lock);

	err = -ESRCH;
	p = find_task_by_vpid(pid);
	if (!p)
		goto out;

	err = -EINVAL;
	if (!thread_group_leader(p))
		goto out;

	if (same_thread_group(p->real_parent, group_leader)) {
		err = -EPERM;
		if (task_session(p) != task_session(group_leader))
			goto out;
		err = -EACCES;
		if (!(p->flags & PF_FORKNOEXEC))
			goto out;
	} else {
		err = -ESRCH;
		if (p != group_leader)
			goto out;
	}

	err = -EPERM;
	if (p->signal->leader)
		goto out;

	pgrp = task_pid(p);
	if (pgid != pid) {
		struct task_struct *g;

		pgrp = find_vpid(pgid);
		g = pid_task(pgrp, PIDTYPE_PGID);
		if (!g || task_session(g) != task_session(group_leader))
			goto out;
	}

	err = security_task_setpgid(p, pgid);
	if (err)
		goto out;

	if (task_pgrp(p) != pgrp)
		change_pid(p, PIDTYPE_PGID, pgrp);

	err = 0;
out:
	write_unlock_irq(&tasklist_lock);
	rcu_read_unlock();
	return err;
}

/* The process group or session (type) of pid (0: the caller) in the
 * caller's namespace. */
static int do_getpgid_type(pid_t pid, enum pid_type type)
{
	struct task_struct *p;
	struct pid *grp;
	int retval;

	rcu_read_lock();
	if (!pid) {
		grp = type == PIDTYPE_PGID ? task_pgrp(current) : task_session(current);
	} else {
		retval = -ESRCH;
		p = find_task_by_vpid(pid);
		if (!p)
			goto out;
		grp = type == PIDTYPE_PGID ? task_pgrp(p) : task_session(p);
		if (!grp)
			goto out;
		retval = type == PIDTYPE_PGID ? security_task_getpgid(p) : security_task_getsid(p);
		if (retval)
			goto out;
	}
	retval = pid_vnr(grp);
out:
	rcu_read_unlock();
	return retval;
}

extern "C" long do_getpgid(pid_t pid)
{
	return do_getpgid_type(pid, PIDTYPE_PGID);
}

extern "C" long do_getsid(pid_t pid)
{
	return do_getpgid_type(pid, PIDTYPE_SID);
}

static void set_special_pids(struct pid *pid)
{
	struct task_struct *curr = current->group_leader;

	if (task_session(curr) != pid)
		change_pid(curr, PIDTYPE_SID, pid);
	if (task_pgrp(curr) != pid)
		change_pid(curr, PIDTYPE_PGID, pid);
}

extern "C" long ksys_setsid(void)
{
	struct task_struct *group_leader = current->group_leader;
	struct pid *sid = task_pid(group_leader);
	pid_t session = pid_vnr(sid);
	long err = -EPERM;

	write_lock_irq(&tasklist_lock);
	/* A session leader, or a process group of that number, already. */
	if (group_leader->signal->leader)
		goto out;
	if (pid_task(sid, PIDTYPE_PGID))
		goto out;

	group_leader->signal->leader = 1;
	set_special_pids(sid);
	proc_clear_tty(group_leader);
	err = session;
out:
	write_unlock_irq(&tasklist_lock);
	if (err > 0) {
		proc_sid_connector(group_leader);
		sched_autogroup_create_attach(group_leader);
	}
	return err;
}

/*
 * Priorities.
 */

static bool set_one_prio_perm(struct task_struct *p)
{
	const struct cred *cred = current_cred(), *pcred = __task_cred(p);

	if (uid_eq(pcred->uid, cred->euid) || uid_eq(pcred->euid, cred->euid))
		return true;
	return ns_capable(pcred->user_ns, CAP_SYS_NICE);
}

/* Sets p's nice value; error is the result so far (-ESRCH while nothing
 * matched), which a refusal replaces and a success keeps. */
static int set_one_prio(struct task_struct *p, int niceval, int error)
{
	int no_nice;

	if (!set_one_prio_perm(p)) {
		error = -EPERM;
		goto out;
	}
	if (niceval < task_nice(p) && !can_nice(p, niceval)) {
		error = -EACCES;
		goto out;
	}
	no_nice = security_task_setnice(p, niceval);
	if (no_nice) {
		error = no_nice;
		goto out;
	}
	if (error == -ESRCH)
		error = 0;
	set_user_nice(p, niceval);
out:
	return error;
}

extern "C" long ksys_setpriority(int which, int who, int niceval)
{
	struct task_struct *g, *p;
	struct user_struct *user;
	const struct cred *cred = current_cred();
	int error = -EINVAL;
	struct pid *pgrp;
	kuid_t uid;

	if ((unsigned int)which > PRIO_USER)
		goto out;

	error = -ESRCH;
	if (niceval < MIN_NICE)
		niceval = MIN_NICE;
	if (niceval > MAX_NICE)
		niceval = MAX_NICE;

	rcu_read_lock();
	read_lock(&tasklist_lock);
	switch (which) {
	case PRIO_PROCESS:
		p = who ? find_task_by_vpid(who) : current;
		if (p)
			error = set_one_prio(p, niceval, error);
		break;
	case PRIO_PGRP:
		pgrp = who ? find_vpid(who) : task_pgrp(current);
		do_each_pid_thread(pgrp, PIDTYPE_PGID, p) {
			error = set_one_prio(p, niceval, error);
		} while_each_pid_thread(pgrp, PIDTYPE_PGID, p);
		break;
	case PRIO_USER:
		uid = make_kuid(cred->user_ns, (uid_t)who);
		user = cred->user;
		if (!who) {
			uid = cred->uid;
		} else if (!uid_eq(uid, cred->uid)) {
			user = find_user(uid);
			if (!user)
				goto out_unlock;
		}
		for_each_process_thread(g, p) {
			if (uid_eq(task_uid(p), uid) && task_pid_vnr(p))
				error = set_one_prio(p, niceval, error);
		}
		if (!uid_eq(uid, cred->uid))
			free_uid(user);
		break;
	}
out_unlock:
	read_unlock(&tasklist_lock);
	rcu_read_unlock();
out:
	return error;
}

/* The largest 20 - nice of the selected tasks (1 .. 40). */
extern "C" long ksys_getpriority(int which, int who)
{
	struct task_struct *g, *p;
	struct user_struct *user;
	const struct cred *cred = current_cred();
	long niceval, retval = -ESRCH;
	struct pid *pgrp;
	kuid_t uid;

	if ((unsigned int)which > PRIO_USER)
		return -EINVAL;

	rcu_read_lock();
	read_lock(&tasklist_lock);
	switch (which) {
	case PRIO_PROCESS:
		p = who ? find_task_by_vpid(who) : current;
		if (p) {
			niceval = 20 - task_nice(p);
			if (niceval > retval)
				retval = niceval;
		}
		break;
	case PRIO_PGRP:
		pgrp = who ? find_vpid(who) : task_pgrp(current);
		do_each_pid_thread(pgrp, PIDTYPE_PGID, p) {
			niceval = 20 - task_nice(p);
			if (niceval > retval)
				retval = niceval;
		} while_each_pid_thread(pgrp, PIDTYPE_PGID, p);
		break;
	case PRIO_USER:
		uid = make_kuid(cred->user_ns, (uid_t)who);
		user = cred->user;
		if (!who) {
			uid = cred->uid;
		} else if (!uid_eq(uid, cred->uid)) {
			user = find_user(uid);
			if (!user)
				goto out_unlock;
		}
		for_each_process_thread(g, p) {
			if (uid_eq(task_uid(p), uid) && task_pid_vnr(p)) {
				niceval = 20 - task_nice(p);
				if (niceval > retval)
					retval = niceval;
			}
		}
		if (!uid_eq(uid, cred->uid))
			free_uid(user);
		break;
	}
out_unlock:
	read_unlock(&tasklist_lock);
	rcu_read_unlock();
	return retval;
}

/*
 * The system calls.
 */

#include <asm/topology.h>
#include <tarel/fs.h>
#include <tarel/fs_struct.h>
#include <tarel/nsproxy.h>
#include <tarel/personality.h>
#include <tarel/prctl.h>
#include <tarel/sched/loadavg.h>
#include <tarel/sysinfo.h>
#include <tarel/time64.h>
#include <tarel/timekeeping.h>
#include <tarel/sched/coredump.h>
#include <tarel/string.h>
#include <tarel/syscalls.h>
#include <tarel/uaccess.h>
#include <tarel/utsname.h>

SYSCALL_DEFINE0(getpid)
{
	return task_tgid_vnr(current);
}

SYSCALL_DEFINE0(gettid)
{
	return task_pid_vnr(current);
}

/* The real parent's group, as the caller's namespace numbers it. */
SYSCALL_DEFINE0(getppid)
{
	int pid;

	rcu_read_lock();
	pid = task_tgid_vnr(rcu_dereference(current->real_parent));
	rcu_read_unlock();
	return pid;
}

SYSCALL_DEFINE0(getuid)
{
	return from_kuid_munged(current_user_ns(), current_uid());
}

SYSCALL_DEFINE0(geteuid)
{
	return from_kuid_munged(current_user_ns(), current_euid());
}

SYSCALL_DEFINE0(getgid)
{
	return from_kgid_munged(current_user_ns(), current_gid());
}

SYSCALL_DEFINE0(getegid)
{
	return from_kgid_munged(current_user_ns(), current_egid());
}

SYSCALL_DEFINE1(setuid, uid_t, uid)
{
	return __sys_setuid(uid);
}

SYSCALL_DEFINE1(setgid, gid_t, gid)
{
	return __sys_setgid(gid);
}

SYSCALL_DEFINE2(setreuid, uid_t, ruid, uid_t, euid)
{
	return __sys_setreuid(ruid, euid);
}

SYSCALL_DEFINE2(setregid, gid_t, rgid, gid_t, egid)
{
	return __sys_setregid(rgid, egid);
}

SYSCALL_DEFINE3(setresuid, uid_t, ruid, uid_t, euid, uid_t, suid)
{
	return __sys_setresuid(ruid, euid, suid);
}

SYSCALL_DEFINE3(setresgid, gid_t, rgid, gid_t, egid, gid_t, sgid)
{
	return __sys_setresgid(rgid, egid, sgid);
}

SYSCALL_DEFINE1(setfsuid, uid_t, uid)
{
	return __sys_setfsuid(uid);
}

SYSCALL_DEFINE1(setfsgid, gid_t, gid)
{
	return __sys_setfsgid(gid);
}

SYSCALL_DEFINE3(getresuid, uid_t __user *, ruidp, uid_t __user *, euidp, uid_t __user *, suidp)
{
	const struct cred *cred = current_cred();
	uid_t ruid, euid, suid;
	int retval;

	ruid = from_kuid_munged(cred->user_ns, cred->uid);
	euid = from_kuid_munged(cred->user_ns, cred->euid);
	suid = from_kuid_munged(cred->user_ns, cred->suid);

	retval = put_user(ruid, ruidp);
	if (!retval) {
		retval = put_user(euid, euidp);
		if (!retval)
			return put_user(suid, suidp);
	}
	return retval;
}

SYSCALL_DEFINE3(getresgid, gid_t __user *, rgidp, gid_t __user *, egidp, gid_t __user *, sgidp)
{
	const struct cred *cred = current_cred();
	gid_t rgid, egid, sgid;
	int retval;

	rgid = from_kgid_munged(cred->user_ns, cred->gid);
	egid = from_kgid_munged(cred->user_ns, cred->egid);
	sgid = from_kgid_munged(cred->user_ns, cred->sgid);

	retval = put_user(rgid, rgidp);
	if (!retval) {
		retval = put_user(egid, egidp);
		if (!retval)
			retval = put_user(sgid, sgidp);
	}
	return retval;
}

SYSCALL_DEFINE2(getrlimit, unsigned int, resource, struct rlimit __user *, rlim)
{
	struct rlimit value;
	int ret;

	ret = do_prlimit(current, resource, nullptr, &value);
	if (!ret)
		ret = copy_to_user(rlim, &value, sizeof(*rlim)) ? -EFAULT : 0;
	return ret;
}

SYSCALL_DEFINE2(setrlimit, unsigned int, resource, struct rlimit __user *, rlim)
{
	struct rlimit new_rlim;

	if (copy_from_user(&new_rlim, rlim, sizeof(*rlim)))
		return -EFAULT;
	return do_prlimit(current, resource, &new_rlim, nullptr);
}

SYSCALL_DEFINE4(prlimit64, pid_t, pid, unsigned int, resource,
		const struct rlimit64 __user *, new_rlim, struct rlimit64 __user *, old_rlim)
{
	struct rlimit64 old64, new64;
	struct rlimit old, new_value;
	struct task_struct *tsk;
	unsigned int checkflags = 0;
	int ret;

	if (old_rlim)
		checkflags |= 1; /* read */
	if (new_rlim) {
		if (copy_from_user(&new64, new_rlim, sizeof(new64)))
			return -EFAULT;
		new_value.rlim_cur = new64.rlim_cur;
		new_value.rlim_max = new64.rlim_max;
		checkflags |= 2; /* write */
	}

	rcu_read_lock();
	tsk = pid ? find_task_by_vpid(pid) : current;
	if (!tsk) {
		rcu_read_unlock();
		return -ESRCH;
	}
	ret = check_prlimit_permission(tsk, checkflags);
	if (ret) {
		rcu_read_unlock();
		return ret;
	}
	get_task_struct(tsk);
	rcu_read_unlock();

	ret = do_prlimit(tsk, resource, new_rlim ? &new_value : nullptr,
			 old_rlim ? &old : nullptr);
	if (!ret && old_rlim) {
		old64 = { old.rlim_cur, old.rlim_max };
		if (copy_to_user(old_rlim, &old64, sizeof(old64)))
			ret = -EFAULT;
	}
	put_task_struct(tsk);
	return ret;
}

SYSCALL_DEFINE3(setpriority, int, which, int, who, int, niceval)
{
	return ksys_setpriority(which, who, niceval);
}

SYSCALL_DEFINE2(getpriority, int, which, int, who)
{
	return ksys_getpriority(which, who);
}

SYSCALL_DEFINE2(setpgid, pid_t, pid, pid_t, pgid)
{
	return ksys_setpgid(pid, pgid);
}

SYSCALL_DEFINE1(getpgid, pid_t, pid)
{
	return do_getpgid(pid);
}

SYSCALL_DEFINE0(getpgrp)
{
	return do_getpgid(0);
}

SYSCALL_DEFINE1(getsid, pid_t, pid)
{
	return do_getsid(pid);
}

SYSCALL_DEFINE0(setsid)
{
	return ksys_setsid();
}

SYSCALL_DEFINE3(getcpu, unsigned __user *, cpup, unsigned __user *, nodep, void __user *, unused)
{
	int err = 0;
	int cpu = raw_smp_processor_id();

	if (cpup)
		err |= put_user((unsigned int)cpu, cpup);
	if (nodep)
		err |= put_user((unsigned int)cpu_to_node(cpu), nodep);
	return err ? -EFAULT : 0;
}

/* The file-creation mask: only the permission bits are kept; the old mask
 * is the answer. */
SYSCALL_DEFINE1(umask, int, mask)
{
	return xchg(&current->fs->umask, mask & S_IRWXUGO);
}

/*
 * System information.
 */

extern "C" int do_sysinfo(struct sysinfo *info)
{
	unsigned long mem_total, sav_total;
	unsigned int mem_unit, bitcount;
	struct timespec64 tp;

	memset(info, 0, sizeof(struct sysinfo));

	tp = ktime_to_timespec64(ktime_get_boottime());
	info->uptime = tp.tv_sec + (tp.tv_nsec ? 1 : 0);

	get_avenrun(info->loads, 0, SI_LOAD_SHIFT - FSHIFT);

	info->procs = (u16)nr_threads;

	si_meminfo(info);
	si_swapinfo(info);

	/* Byte counts when they fit: mem_unit halved down to 1 while the
	 * total doubles without overflow. */
	mem_total = info->totalram + info->totalswap;
	if (mem_total < info->totalram || mem_total < info->totalswap)
		goto out;
	bitcount = 0;
	mem_unit = info->mem_unit;
	while (mem_unit > 1) {
		bitcount++;
		mem_unit >>= 1;
		sav_total = mem_total;
		mem_total <<= 1;
		if (mem_total < sav_total)
			goto out;
	}
	info->mem_unit = 1;
	info->totalram <<= bitcount;
	info->freeram <<= bitcount;
	info->sharedram <<= bitcount;
	info->bufferram <<= bitcount;
	info->totalswap <<= bitcount;
	info->freeswap <<= bitcount;
	info->totalhigh <<= bitcount;
	info->freehigh <<= bitcount;
out:
	return 0;
}

SYSCALL_DEFINE1(sysinfo, struct sysinfo __user *, info)
{
	struct sysinfo val;

	do_sysinfo(&val);
	if (copy_to_user(info, &val, sizeof(struct sysinfo)))
		return -EFAULT;
	return 0;
}

/*
 * Names.
 */

SYSCALL_DEFINE1(newuname, struct new_utsname __user *, name)
{
	struct new_utsname tmp;

	down_read(&uts_sem);
	memcpy(&tmp, utsname(), sizeof(tmp));
	up_read(&uts_sem);
	if (copy_to_user(name, &tmp, sizeof(tmp)))
		return -EFAULT;

	if ((current->personality & UNAME26) &&
	    override_release(name->release, sizeof(name->release)))
		return -EFAULT;
	if (personality(current->personality) == PER_TAREL32 &&
	    copy_to_user(name->machine, "i686\0\0\0", 7))
		return -EFAULT;
	return 0;
}

/* Stores len bytes of the user's name in the field (host or domain name)
 * of the caller's UTS namespace and clears the rest. */
static int set_uts_name(size_t field_offset, enum uts_proc proc, const char __user *name, int len)
{
	struct uts_namespace *ns = current->nsproxy->uts_ns;
	char tmp[__NEW_UTS_LEN];
	int errno;

	if (!ns_capable(ns->user_ns, CAP_SYS_ADMIN))
		return -EPERM;
	if ((unsigned int)len > __NEW_UTS_LEN)
		return -EINVAL;
	errno = -EFAULT;
	if (!copy_from_user(tmp, name, len)) {
		char *field = (char *)&ns->name + field_offset;

		down_write(&uts_sem);
		memcpy(field, tmp, len);
		memset(field + len, 0, sizeof(ns->name.nodename) - len);
		uts_proc_notify(proc);
		up_write(&uts_sem);
		errno = 0;
	}
	return errno;
}

SYSCALL_DEFINE2(sethostname, char __user *, name, int, len)
{
	return set_uts_name(offsetof(struct new_utsname, nodename), UTS_PROC_HOSTNAME, name, len);
}

SYSCALL_DEFINE2(setdomainname, char __user *, name, int, len)
{
	return set_uts_name(offsetof(struct new_utsname, domainname), UTS_PROC_DOMAINNAME, name,
			    len);
}

/*
 * prctl.
 */

#include <asm/mpx.h>
#include <asm/spec_ctrl.h>
#include <tarel/seccomp.h>
#include <tarel/perf_event.h>

/* Marks every descendant as having a subreaper above it, except below
 * the init of a nested PID namespace, and groups already marked. */
static int propagate_has_child_subreaper(struct task_struct *p, void *data)
{
	if (p->signal->has_child_subreaper || is_child_reaper(task_pid(p)))
		return 0;
	p->signal->has_child_subreaper = 1;
	return 1;
}

SYSCALL_DEFINE5(prctl, int, option, unsigned long, arg2, unsigned long, arg3, unsigned long, arg4,
		unsigned long, arg5)
{
	struct task_struct *me = current;
	char comm[sizeof(me->comm)];
	long error;

	error = security_task_prctl(option, arg2, arg3, arg4, arg5);
	if (error != -ENOSYS)
		return error;

	error = 0;
	switch (option) {
	case PR_SET_PDEATHSIG:
		if (arg2 > _NSIG)
			return -EINVAL;
		me->pdeath_signal = (int)arg2;
		break;
	case PR_GET_PDEATHSIG:
		error = put_user(me->pdeath_signal, (int __user *)arg2);
		break;
	case PR_GET_DUMPABLE:
		if (!me->mm)
			return -EINVAL;
		error = get_dumpable(me->mm);
		break;
	case PR_SET_DUMPABLE:
		if (arg2 != SUID_DUMP_DISABLE && arg2 != SUID_DUMP_USER)
			return -EINVAL;
		if (!me->mm)
			return -EINVAL;
		set_dumpable(me->mm, (int)arg2);
		break;
	case PR_GET_TIMING:
		error = PR_TIMING_STATISTICAL;
		break;
	case PR_SET_TIMING:
		if (arg2 != PR_TIMING_STATISTICAL)
			error = -EINVAL;
		break;
	case PR_SET_NAME:
		comm[sizeof(me->comm) - 1] = 0;
		if (strncpy_from_user(comm, (char __user *)arg2, sizeof(me->comm) - 1) < 0)
			return -EFAULT;
		set_task_comm(me, comm);
		proc_comm_connector(me);
		break;
	case PR_GET_NAME:
		get_task_comm(comm, me);
		if (copy_to_user((char __user *)arg2, comm, sizeof(comm)))
			return -EFAULT;
		break;
	case PR_GET_SECCOMP:
		error = prctl_get_seccomp();
		break;
	case PR_SET_SECCOMP:
		error = prctl_set_seccomp(arg2, (char __user *)arg3);
		break;
	case PR_GET_TSC:
	case PR_SET_TSC:
		/* Temporary: the per-task TSC mode comes with the processor's
		 * per-thread controls. */
		error = -EINVAL;
		break;
	case PR_TASK_PERF_EVENTS_DISABLE:
		error = perf_event_task_disable();
		break;
	case PR_TASK_PERF_EVENTS_ENABLE:
		error = perf_event_task_enable();
		break;
	case PR_GET_TIMERSLACK:
		error = (long)current->timer_slack_ns;
		break;
	case PR_SET_TIMERSLACK:
		if (arg2 == 0)
			current->timer_slack_ns = current->default_timer_slack_ns;
		else
			current->timer_slack_ns = arg2;
		break;
	case PR_MCE_KILL:
		if (arg4 | arg5)
			return -EINVAL;
		switch (arg2) {
		case PR_MCE_KILL_CLEAR:
			if (arg3 != 0)
				return -EINVAL;
			current->flags &= ~PF_MCE_PROCESS;
			break;
		case PR_MCE_KILL_SET:
			/* The policy bit is set before the value is looked at. */
			current->flags |= PF_MCE_PROCESS;
			if (arg3 == PR_MCE_KILL_EARLY)
				current->flags |= PF_MCE_EARLY;
			else if (arg3 == PR_MCE_KILL_LATE)
				current->flags &= ~PF_MCE_EARLY;
			else if (arg3 == PR_MCE_KILL_DEFAULT)
				current->flags &= ~(PF_MCE_EARLY | PF_MCE_PROCESS);
			else
				return -EINVAL;
			break;
		default:
			return -EINVAL;
		}
		break;
	case PR_MCE_KILL_GET:
		if (arg2 | arg3 | arg4 | arg5)
			return -EINVAL;
		if (current->flags & PF_MCE_PROCESS)
			error = (current->flags & PF_MCE_EARLY) ? PR_MCE_KILL_EARLY : PR_MCE_KILL_LATE;
		else
			error = PR_MCE_KILL_DEFAULT;
		break;
	case PR_SET_CHILD_SUBREAPER:
		me->signal->is_child_subreaper = !!arg2;
		if (!arg2)
			break;
		walk_process_tree(me, propagate_has_child_subreaper, nullptr);
		break;
	case PR_GET_CHILD_SUBREAPER:
		error = put_user((int)me->signal->is_child_subreaper, (int __user *)arg2);
		break;
	case PR_SET_NO_NEW_PRIVS:
		if (arg2 != 1 || arg3 || arg4 || arg5)
			return -EINVAL;
		task_set_no_new_privs(current);
		break;
	case PR_GET_NO_NEW_PRIVS:
		if (arg2 || arg3 || arg4 || arg5)
			return -EINVAL;
		return task_no_new_privs(current) ? 1 : 0;
	case PR_GET_TID_ADDRESS:
		error = put_user(me->clear_child_tid, (int __user *__user *)arg2);
		break;
	case PR_SET_THP_DISABLE:
		if (arg3 || arg4 || arg5)
			return -EINVAL;
		if (!me->mm)
			return -EINVAL;
		/* Temporary: the address space's lock comes with memory areas;
		 * the bit changes atomically meanwhile. */
		if (arg2)
			__atomic_fetch_or(&me->mm->flags, 1UL << MMF_DISABLE_THP, __ATOMIC_SEQ_CST);
		else
			__atomic_fetch_and(&me->mm->flags, ~(1UL << MMF_DISABLE_THP), __ATOMIC_SEQ_CST);
		break;
	case PR_GET_THP_DISABLE:
		if (arg2 || arg3 || arg4 || arg5)
			return -EINVAL;
		if (!me->mm)
			return -EINVAL;
		error = !!(READ_ONCE(me->mm->flags) & (1UL << MMF_DISABLE_THP));
		break;
	case PR_MPX_ENABLE_MANAGEMENT:
		if (arg2 || arg3 || arg4 || arg5)
			return -EINVAL;
		error = mpx_enable_management();
		break;
	case PR_MPX_DISABLE_MANAGEMENT:
		if (arg2 || arg3 || arg4 || arg5)
			return -EINVAL;
		error = mpx_disable_management();
		break;
	case PR_GET_SPECULATION_CTRL:
		if (arg3 || arg4 || arg5)
			return -EINVAL;
		error = arch_prctl_spec_ctrl_get(me, arg2);
		break;
	case PR_SET_SPECULATION_CTRL:
		if (arg4 || arg5)
			return -EINVAL;
		error = arch_prctl_spec_ctrl_set(me, arg2, arg3);
		break;
	default:
		/* PR_SET_MM among them until the address space's fields are
		 * built. */
		error = -EINVAL;
		break;
	}
	return error;
}
