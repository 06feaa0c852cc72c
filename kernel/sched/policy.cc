/* Scheduling policies as their callers see them: the checks a policy
 * change passes before any lock is taken, the user record sched_attr
 * with its size negotiation, affinity, and the scheduling system calls.
 *
 * A pid of 0 names the calling thread; other pids are looked up under
 * RCU, which also keeps the task alive until a reference is taken. */
#include <tarel/capability.h>
#include <tarel/cred.h>
#include <tarel/errno.h>
#include <tarel/jiffies.h>
#include <tarel/rcupdate.h>
#include <tarel/sched/signal.h>
#include <tarel/sched/task.h>
#include <tarel/sched/types.h>
#include <tarel/security.h>
#include <tarel/string.h>
#include <tarel/time64.h>
#include <tarel/syscalls.h>
#include <tarel/uaccess.h>

#include "sched.h"

/* The size a caller may give for sched_attr at most. */
#define SCHED_ATTR_SIZE_MAX 4096

extern "C" {

/* Whether p may take nice: its nice ceiling (resource 13, as 20 - nice)
 * allows it, or the caller may raise priorities (capability 23). */
bool can_nice(const struct task_struct *p, const int nice)
{
	unsigned long nice_rlim = (unsigned long)(MAX_NICE - nice + 1);

	return nice_rlim <= task_rlimit(p, RLIMIT_NICE) || capable(CAP_SYS_NICE);
}

/* The checks of a change of p to attr under policy (the policy attr
 * names, or p's own when attr keeps it) that need no lock, in their
 * order: validity, then, for a user caller without capability 23, its
 * rights, then the frequency governor's flag and the security modules
 * for any user caller.  0 or -EINVAL, -EPERM, a module's error. */
int sched_setattr_check(struct task_struct *p, const struct sched_attr *attr, int policy,
			int reset_on_fork, bool user)
{
	int retval;

	if (!valid_policy(policy))
		return -EINVAL;
	if (attr->sched_flags & ~(u64)(SCHED_FLAG_ALL | SCHED_FLAG_SUGOV))
		return -EINVAL;
	if (attr->sched_priority > MAX_USER_RT_PRIO - 1)
		return -EINVAL;
	if (dl_policy(policy) && !__checkparam_dl(attr))
		return -EINVAL;
	/* 1..99 for the real-time policies, 0 for every other. */
	if (rt_policy(policy) != (attr->sched_priority != 0))
		return -EINVAL;

	if (user && !capable(CAP_SYS_NICE)) {
		if (fair_policy(policy)) {
			if (attr->sched_nice < task_nice(p) && !can_nice(p, attr->sched_nice))
				return -EPERM;
		}
		if (rt_policy(policy)) {
			unsigned long rlim_rtprio = task_rlimit(p, RLIMIT_RTPRIO);

			/* Without a real-time ceiling no real-time policy
			 * can be taken up. */
			if (policy != (int)p->policy && !rlim_rtprio)
				return -EPERM;
			/* Lowering is always allowed. */
			if (attr->sched_priority > p->rt_priority && attr->sched_priority > rlim_rtprio)
				return -EPERM;
		}
		if (dl_policy(policy))
			return -EPERM;
		/* Leaving the idle policy counts as raising the nice. */
		if (idle_policy((int)p->policy) && !idle_policy(policy)) {
			if (!can_nice(p, task_nice(p)))
				return -EPERM;
		}
		if (!check_same_owner(p))
			return -EPERM;
		if (p->sched_reset_on_fork && !reset_on_fork)
			return -EPERM;
	}

	if (user) {
		if (attr->sched_flags & SCHED_FLAG_SUGOV)
			return -EINVAL;
		retval = security_task_setscheduler(p);
		if (retval)
			return retval;
	}
	return 0;
}

/* Reads a user's sched_attr of any size from 48 to 4096 bytes (0 meaning
 * 48): bytes past 48 must be zero.  A size it cannot take is answered
 * with -E2BIG and 48 written into the user's size.  The nice value is
 * clamped into -20..19.  0, -EFAULT or -E2BIG. */
int sched_copy_attr(struct sched_attr __user *uattr, struct sched_attr *attr)
{
	u32 size;

	if (!access_ok(uattr, SCHED_ATTR_SIZE_VER0))
		return -EFAULT;
	memset(attr, 0, sizeof(*attr));
	if (get_user(size, &uattr->size))
		return -EFAULT;

	if (size > SCHED_ATTR_SIZE_MAX)
		goto err_size;
	if (!size)
		size = SCHED_ATTR_SIZE_VER0;
	if (size < SCHED_ATTR_SIZE_VER0)
		goto err_size;

	/* A newer caller's record: what this kernel does not know must be
	 * zero. */
	if (size > sizeof(*attr)) {
		const unsigned char __user *addr = (const unsigned char __user *)uattr + sizeof(*attr);
		const unsigned char __user *end = (const unsigned char __user *)uattr + size;

		for (; addr < end; addr++) {
			unsigned char val;

			if (get_user(val, addr))
				return -EFAULT;
			if (val)
				goto err_size;
		}
		size = sizeof(*attr);
	}

	if (copy_from_user(attr, uattr, size))
		return -EFAULT;
	attr->sched_nice = clamp(attr->sched_nice, (s32)MIN_NICE, (s32)MAX_NICE);
	return 0;

err_size:
	/* The size this kernel speaks. */
	(void)put_user((u32)sizeof(*attr), &uattr->size);
	return -E2BIG;
}

/* Writes attr (whose size the caller set to 48) into a user record of
 * usize bytes: a smaller record must be able to hold every non-zero
 * byte.  0, -EFAULT or -EFBIG. */
int sched_read_attr(struct sched_attr __user *uattr, struct sched_attr *attr, unsigned int usize)
{
	if (!access_ok(uattr, usize))
		return -EFAULT;
	if (usize < sizeof(*attr)) {
		const unsigned char *addr = (const unsigned char *)attr + usize;
		const unsigned char *end = (const unsigned char *)attr + sizeof(*attr);

		for (; addr < end; addr++) {
			if (*addr)
				return -EFBIG;
		}
		attr->size = usize;
	}
	if (copy_to_user(uattr, attr, attr->size))
		return -EFAULT;
	return 0;
}

/* A user's CPU mask of len bytes; a shorter one leaves the rest clear,
 * a longer one is cut to 64 bytes.  0 or -EFAULT. */
int get_user_cpu_mask(const unsigned long __user *user_mask_ptr, unsigned int len,
		      struct cpumask *new_mask)
{
	if (len < cpumask_size())
		cpumask_clear(new_mask);
	else if (len > cpumask_size())
		len = cpumask_size();
	return copy_from_user(new_mask, user_mask_ptr, len) ? -EFAULT : 0;
}

} /* extern "C" */

/* The task pid names (0: the caller), or none; RCU read lock held. */
static struct task_struct *find_process_by_pid(pid_t pid)
{
	return pid ? find_task_by_vpid(pid) : current;
}

/* Temporary: the cpuset of p comes with control groups; every task's is
 * the possible processors. */
static void cpuset_cpus_allowed(struct task_struct *p, struct cpumask *mask)
{
	cpumask_copy(mask, cpu_possible_mask);
}

extern "C" {

/* p's affinity becomes in_mask within its cpuset.  0 or -ESRCH, -EINVAL,
 * -EPERM, -EBUSY, a module's error.  May sleep. */
long sched_setaffinity(pid_t pid, const struct cpumask *in_mask)
{
	cpumask_t cpus_allowed, new_mask;
	struct task_struct *p;
	long retval;

	rcu_read_lock();
	p = find_process_by_pid(pid);
	if (!p) {
		rcu_read_unlock();
		return -ESRCH;
	}
	get_task_struct(p);
	rcu_read_unlock();

	if (p->flags & PF_NO_SETAFFINITY) {
		retval = -EINVAL;
		goto out_put_task;
	}
	/* Temporary: with one user namespace until namespaces land, the
	 * capability is checked in the initial one. */
	if (!check_same_owner(p) && !capable(CAP_SYS_NICE)) {
		retval = -EPERM;
		goto out_put_task;
	}
	retval = security_task_setscheduler(p);
	if (retval)
		goto out_put_task;

	cpuset_cpus_allowed(p, &cpus_allowed);
	cpumask_and(&new_mask, in_mask, &cpus_allowed);

	/* A deadline task's admission assumed its whole root domain. */
	if (task_has_dl_policy(p) && rt_bandwidth_enabled()) {
		rcu_read_lock();
		if (!cpumask_subset(&task_rq(p)->rd->span, &new_mask)) {
			retval = -EBUSY;
			rcu_read_unlock();
			goto out_put_task;
		}
		rcu_read_unlock();
	}
again:
	retval = __set_cpus_allowed_ptr(p, &new_mask, true);
	if (!retval) {
		/* The cpuset may have shrunk meanwhile. */
		cpuset_cpus_allowed(p, &cpus_allowed);
		if (!cpumask_subset(&new_mask, &cpus_allowed)) {
			cpumask_copy(&new_mask, &cpus_allowed);
			goto again;
		}
	}
out_put_task:
	put_task_struct(p);
	return retval;
}

/* The affinity p asked for, within the active processors (not the
 * one-processor mask of a migration-disabled section).  0, -ESRCH or a
 * module's error. */
long sched_getaffinity(pid_t pid, struct cpumask *mask)
{
	struct task_struct *p;
	unsigned long flags;
	long retval;

	rcu_read_lock();
	retval = -ESRCH;
	p = find_process_by_pid(pid);
	if (!p)
		goto out_unlock;
	retval = security_task_getscheduler(p);
	if (retval)
		goto out_unlock;
	raw_spin_lock_irqsave(&p->pi_lock, flags);
	cpumask_and(mask, &p->cpus_mask, cpu_active_mask);
	raw_spin_unlock_irqrestore(&p->pi_lock, flags);
out_unlock:
	rcu_read_unlock();
	return retval;
}

/* p's round-robin slice (0 for a task without one).  0, -EINVAL, -ESRCH
 * or a module's error. */
int sched_rr_get_interval(pid_t pid, struct timespec64 *t)
{
	unsigned int time_slice = 0;
	struct task_struct *p;
	struct rq_flags rf;
	struct rq *rq;
	int retval;

	if (pid < 0)
		return -EINVAL;

	rcu_read_lock();
	retval = -ESRCH;
	p = find_process_by_pid(pid);
	if (!p)
		goto out_unlock;
	retval = security_task_getscheduler(p);
	if (retval)
		goto out_unlock;

	rq = task_rq_lock(p, &rf);
	if (p->sched_class->get_rr_interval)
		time_slice = p->sched_class->get_rr_interval(rq, p);
	task_rq_unlock(rq, p, &rf);
	rcu_read_unlock();

	t->tv_sec = time_slice / HZ;
	t->tv_nsec = (long)(time_slice % HZ) * (NSEC_PER_SEC / HZ);
	return 0;

out_unlock:
	rcu_read_unlock();
	return retval;
}

/*
 * System-call bodies.
 */

static long do_sched_setscheduler(pid_t pid, int policy, struct sched_param __user *param)
{
	struct sched_param lparam;
	struct task_struct *p;
	long retval;

	if (!param || pid < 0)
		return -EINVAL;
	if (copy_from_user(&lparam, param, sizeof(struct sched_param)))
		return -EFAULT;

	rcu_read_lock();
	retval = -ESRCH;
	p = find_process_by_pid(pid);
	if (p)
		retval = sched_setscheduler(p, policy, &lparam);
	rcu_read_unlock();
	return retval;
}

SYSCALL_DEFINE3(sched_setscheduler, pid_t, pid, int, policy, struct sched_param __user *, param)
{
	if (policy < 0)
		return -EINVAL;
	return do_sched_setscheduler(pid, policy, param);
}

SYSCALL_DEFINE2(sched_setparam, pid_t, pid, struct sched_param __user *, param)
{
	return do_sched_setscheduler(pid, -1, param);
}

SYSCALL_DEFINE3(sched_setattr, pid_t, pid, struct sched_attr __user *, uattr, unsigned int, flags)
{
	struct sched_attr attr;
	struct task_struct *p;
	long retval;

	if (!uattr || pid < 0 || flags)
		return -EINVAL;
	retval = sched_copy_attr(uattr, &attr);
	if (retval)
		return retval;
	if ((int)attr.sched_policy < 0)
		return -EINVAL;

	rcu_read_lock();
	retval = -ESRCH;
	p = find_process_by_pid(pid);
	if (p)
		retval = sched_setattr(p, &attr);
	rcu_read_unlock();
	return retval;
}

SYSCALL_DEFINE1(sched_getscheduler, pid_t, pid)
{
	struct task_struct *p;
	long retval;

	if (pid < 0)
		return -EINVAL;

	rcu_read_lock();
	retval = -ESRCH;
	p = find_process_by_pid(pid);
	if (p) {
		retval = security_task_getscheduler(p);
		if (!retval)
			retval = p->policy | (p->sched_reset_on_fork ? SCHED_RESET_ON_FORK : 0);
	}
	rcu_read_unlock();
	return retval;
}

SYSCALL_DEFINE2(sched_getparam, pid_t, pid, struct sched_param __user *, param)
{
	struct sched_param lp = { .sched_priority = 0 };
	struct task_struct *p;
	long retval;

	if (!param || pid < 0)
		return -EINVAL;

	rcu_read_lock();
	p = find_process_by_pid(pid);
	retval = -ESRCH;
	if (!p)
		goto out_unlock;
	retval = security_task_getscheduler(p);
	if (retval)
		goto out_unlock;
	if (task_has_rt_policy(p))
		lp.sched_priority = (int)p->rt_priority;
	rcu_read_unlock();

	return copy_to_user(param, &lp, sizeof(*param)) ? -EFAULT : 0;

out_unlock:
	rcu_read_unlock();
	return retval;
}

SYSCALL_DEFINE4(sched_getattr, pid_t, pid, struct sched_attr __user *, uattr, unsigned int, size,
		unsigned int, flags)
{
	struct sched_attr attr = {};
	struct task_struct *p;
	long retval;

	if (!uattr || pid < 0 || size > SCHED_ATTR_SIZE_MAX || size < SCHED_ATTR_SIZE_VER0 ||
	    flags)
		return -EINVAL;

	rcu_read_lock();
	p = find_process_by_pid(pid);
	retval = -ESRCH;
	if (!p)
		goto out_unlock;
	retval = security_task_getscheduler(p);
	if (retval)
		goto out_unlock;

	attr.size = SCHED_ATTR_SIZE_VER0;
	attr.sched_policy = p->policy;
	if (p->sched_reset_on_fork)
		attr.sched_flags |= SCHED_FLAG_RESET_ON_FORK;
	if (task_has_dl_policy(p))
		__getparam_dl(p, &attr);
	else if (task_has_rt_policy(p))
		attr.sched_priority = p->rt_priority;
	else
		attr.sched_nice = task_nice(p);
	rcu_read_unlock();

	return sched_read_attr(uattr, &attr, size);

out_unlock:
	rcu_read_unlock();
	return retval;
}

/* A bound of a policy's priority range: rt_bound for FIFO and RR, 0 for
 * the others, -EINVAL for an unknown policy. */
static long priority_bound(int policy, long rt_bound)
{
	if (rt_policy(policy))
		return rt_bound;
	return valid_policy(policy) ? 0 : -EINVAL;
}

SYSCALL_DEFINE1(sched_get_priority_max, int, policy)
{
	return priority_bound(policy, MAX_USER_RT_PRIO - 1);
}

SYSCALL_DEFINE1(sched_get_priority_min, int, policy)
{
	return priority_bound(policy, 1);
}

SYSCALL_DEFINE2(sched_rr_get_interval, pid_t, pid, struct timespec64 __user *, interval)
{
	struct timespec64 t;
	int retval = sched_rr_get_interval(pid, &t);

	/* The 64-bit record is the kernel's own layout. */
	if (retval == 0 && copy_to_user(interval, &t, sizeof(t)))
		retval = -EFAULT;
	return retval;
}

SYSCALL_DEFINE3(sched_setaffinity, pid_t, pid, unsigned int, len, unsigned long __user *,
		user_mask_ptr)
{
	cpumask_t new_mask;
	long retval;

	retval = get_user_cpu_mask(user_mask_ptr, len, &new_mask);
	if (retval == 0)
		retval = sched_setaffinity(pid, &new_mask);
	return retval;
}

SYSCALL_DEFINE3(sched_getaffinity, pid_t, pid, unsigned int, len, unsigned long __user *,
		user_mask_ptr)
{
	cpumask_t mask;
	long ret;

	/* Room for every possible processor id (in 32 bits), in whole
	 * words. */
	if (len * BITS_PER_BYTE < nr_cpu_ids)
		return -EINVAL;
	if (len & (sizeof(unsigned long) - 1))
		return -EINVAL;

	cpumask_clear(&mask);
	ret = sched_getaffinity(pid, &mask);
	if (ret == 0) {
		unsigned int retlen = min(len, cpumask_size());

		if (copy_to_user(user_mask_ptr, &mask, retlen))
			ret = -EFAULT;
		else
			ret = retlen;
	}
	return ret;
}

/* The 32-bit nice call: the caller's nice moves by increment. */
SYSCALL_DEFINE1(nice, int, increment)
{
	long nice, retval;

	increment = clamp(increment, -NICE_WIDTH, NICE_WIDTH);
	nice = task_nice(current) + increment;
	nice = clamp(nice, (long)MIN_NICE, (long)MAX_NICE);
	if (increment < 0 && !can_nice(current, (int)nice))
		return -EPERM;
	retval = security_task_setnice(current, (int)nice);
	if (retval)
		return retval;
	set_user_nice(current, nice);
	return 0;
}

} /* extern "C" */
