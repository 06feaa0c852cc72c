/* Process identifiers: allocation and release, the links of tasks to
 * their identifiers, and lookups both ways.
 *
 * pidmap_lock (a sleeping lock in this configuration) guards every
 * namespace's number space and pid_allocated count.  An identifier's
 * numbers are reserved with NULL entries, one level at a time with the
 * lock dropped between levels (allocation may sleep), and made to point
 * at it only once it is whole, so lookups under RCU never see a half-built
 * one.  Task links change under tasklist_lock held for writing, with
 * RCU-safe list operations; an identifier is freed a grace period after
 * its numbers were removed. */
#include <tarel/bug.h>
#include <tarel/err.h>
#include <tarel/errno.h>
#include <tarel/export.h>
#include <tarel/init.h>
#include <tarel/nsproxy.h>
#include <tarel/pid_namespace.h>
#include <tarel/printk.h>
#include <tarel/proc_fs.h>
#include <tarel/proc_ns.h>
#include <tarel/rculist.h>
#include <tarel/sched.h>
#include <tarel/sched/signal.h>
#include <tarel/sched/task.h>
#include <tarel/slab.h>
#include <tarel/spinlock.h>
#include <tarel/start_kernel.h>
#include <tarel/user_namespace.h>
#include <tarel/workqueue.h>

extern "C" {
struct pid init_struct_pid = {
	.count = ATOMIC_INIT(1),
	.level = 0,
	.tasks = { { nullptr }, { nullptr }, { nullptr }, { nullptr } },
	.rcu = {},
	.numbers = { { .nr = 0, .ns = &init_pid_ns } },
};

int pid_max = PID_MAX_DEFAULT;
int pid_max_min = RESERVED_PIDS + 1;
int pid_max_max = PID_MAX_LIMIT;

struct pid_namespace init_pid_ns = {
	.kref = { .refcount = REFCOUNT_INIT(2) },
	.idr = IDR_INIT(init_pid_ns.idr),
	.pid_allocated = PIDNS_ADDING,
	.child_reaper = &init_task,
	.level = 0,
	.user_ns = &init_user_ns,
	.ns = { .stashed = ATOMIC64_INIT(0), .ops = nullptr, .inum = PROC_PID_INIT_INO },
};
}
EXPORT_SYMBOL(init_pid_ns);

static DEFINE_SPINLOCK(pidmap_lock);

extern "C" void put_pid(struct pid *pid)
{
	struct pid_namespace *ns;

	if (!pid)
		return;
	ns = pid->numbers[pid->level].ns;
	/* A count of 1 is the last reference: no decrement is needed. */
	if (atomic_read(&pid->count) == 1 || atomic_dec_and_test(&pid->count)) {
		kmem_cache_free(ns->pid_cachep, pid);
		put_pid_ns(ns);
	}
}
EXPORT_SYMBOL(put_pid);

static void delayed_put_pid(struct callback_head *rhp)
{
	struct pid *pid = container_of(rhp, struct pid, rcu);

	put_pid(pid);
}

extern "C" void free_pid(struct pid *pid)
{
	int i;

	spin_lock(&pidmap_lock);
	for (i = 0; i <= (int)pid->level; i++) {
		struct upid *upid = pid->numbers + i;
		struct pid_namespace *ns = upid->ns;

		switch (--ns->pid_allocated) {
		case 2:
		case 1:
			/* The namespace's init may wait in its tear-down for
			 * the last identifiers to go. */
			wake_up_process(ns->child_reaper);
			break;
		case PIDNS_ADDING:
			/* The namespace's first process failed to start. */
			WARN_ON(ns->child_reaper);
			ns->pid_allocated = 0;
			fallthrough;
		case 0:
			schedule_work(&ns->proc_work);
			break;
		}
		idr_remove(&ns->idr, upid->nr);
	}
	spin_unlock(&pidmap_lock);
	call_rcu(&pid->rcu, delayed_put_pid);
}

extern "C" struct pid *alloc_pid(struct pid_namespace *ns)
{
	struct pid_namespace *tmp;
	struct upid *upid;
	struct pid *pid;
	int i, nr, retval;

	pid = (struct pid *)kmem_cache_alloc(ns->pid_cachep, GFP_KERNEL);
	if (!pid)
		return (struct pid *)ERR_PTR(-ENOMEM);

	tmp = ns;
	pid->level = ns->level;
	for (i = (int)ns->level; i >= 0; i--) {
		int pid_min = 1;

		idr_preload(GFP_KERNEL);
		spin_lock(&pidmap_lock);
		/* Once the numbers wrapped, those of early processes stay
		 * reserved. */
		if (idr_get_cursor(&tmp->idr) > RESERVED_PIDS)
			pid_min = RESERVED_PIDS;
		nr = idr_alloc_cyclic(&tmp->idr, nullptr, pid_min, pid_max, GFP_ATOMIC);
		spin_unlock(&pidmap_lock);
		idr_preload_end();
		if (nr < 0) {
			retval = (nr == -ENOSPC) ? -EAGAIN : nr;
			goto out_free;
		}
		pid->numbers[i].nr = nr;
		pid->numbers[i].ns = tmp;
		tmp = tmp->parent;
	}

	retval = -ENOMEM;
	if (unlikely(is_child_reaper(pid))) {
		if (pid_ns_prepare_proc(ns))
			goto out_free;
	}

	get_pid_ns(ns);
	atomic_set(&pid->count, 1);
	for (int type = 0; type < PIDTYPE_MAX; ++type)
		INIT_HLIST_HEAD(&pid->tasks[type]);

	upid = pid->numbers + ns->level;
	spin_lock(&pidmap_lock);
	if (!(ns->pid_allocated & PIDNS_ADDING))
		goto out_unlock;
	for (; upid >= pid->numbers; --upid) {
		/* Visible to lookups from here on. */
		(void)idr_replace(&upid->ns->idr, pid, upid->nr);
		upid->ns->pid_allocated++;
	}
	spin_unlock(&pidmap_lock);
	return pid;

out_unlock:
	spin_unlock(&pidmap_lock);
	put_pid_ns(ns);
out_free:
	spin_lock(&pidmap_lock);
	while (++i <= (int)ns->level) {
		upid = pid->numbers + i;
		idr_remove(&upid->ns->idr, upid->nr);
	}
	/* No identifier was ever completed here: the next attempt gets 1
	 * again. */
	if (ns->pid_allocated == PIDNS_ADDING)
		idr_set_cursor(&ns->idr, 0);
	spin_unlock(&pidmap_lock);
	kmem_cache_free(ns->pid_cachep, pid);
	return (struct pid *)ERR_PTR(retval);
}

extern "C" void disable_pid_allocation(struct pid_namespace *ns)
{
	spin_lock(&pidmap_lock);
	ns->pid_allocated &= ~PIDNS_ADDING;
	spin_unlock(&pidmap_lock);
}

extern "C" struct pid *find_pid_ns(int nr, struct pid_namespace *ns)
{
	return (struct pid *)idr_find(&ns->idr, nr);
}
EXPORT_SYMBOL(find_pid_ns);

extern "C" struct pid *find_vpid(int nr)
{
	return find_pid_ns(nr, task_active_pid_ns(current));
}
EXPORT_SYMBOL(find_vpid);

/* The slot of a task's identifier of type: its own, or its group's. */
static struct pid **task_pid_ptr(struct task_struct *task, enum pid_type type)
{
	return (type == PIDTYPE_PID) ? &task->thread_pid : &task->signal->pids[type];
}

extern "C" void attach_pid(struct task_struct *task, enum pid_type type)
{
	struct pid *pid = *task_pid_ptr(task, type);

	hlist_add_head_rcu(&task->pid_links[type], &pid->tasks[type]);
}

static void __change_pid(struct task_struct *task, enum pid_type type, struct pid *new_pid)
{
	struct pid **pid_ptr = task_pid_ptr(task, type);
	struct pid *pid = *pid_ptr;

	hlist_del_rcu(&task->pid_links[type]);
	*pid_ptr = new_pid;

	for (int tmp = PIDTYPE_MAX; --tmp >= 0;)
		if (pid_has_task(pid, (enum pid_type)tmp))
			return;
	free_pid(pid);
}

extern "C" void detach_pid(struct task_struct *task, enum pid_type type)
{
	__change_pid(task, type, nullptr);
}

extern "C" void change_pid(struct task_struct *task, enum pid_type type, struct pid *pid)
{
	__change_pid(task, type, pid);
	attach_pid(task, type);
}

/* The new task takes the old one's place on the identifier's list. */
extern "C" void transfer_pid(struct task_struct *old, struct task_struct *new_task,
			     enum pid_type type)
{
	if (type == PIDTYPE_PID)
		new_task->thread_pid = old->thread_pid;
	hlist_replace_rcu(&old->pid_links[type], &new_task->pid_links[type]);
}

extern "C" struct task_struct *pid_task(struct pid *pid, enum pid_type type)
{
	struct task_struct *result = nullptr;

	if (pid) {
		struct hlist_node *first = READ_ONCE(hlist_first_rcu(&pid->tasks[type]));

		/* The node is pid_links[type] of its task. */
		if (first)
			result = container_of(first - type, struct task_struct, pid_links[0]);
	}
	return result;
}
EXPORT_SYMBOL(pid_task);

extern "C" struct task_struct *find_task_by_pid_ns(pid_t nr, struct pid_namespace *ns)
{
	return pid_task(find_pid_ns(nr, ns), PIDTYPE_PID);
}

extern "C" struct task_struct *find_task_by_vpid(pid_t vnr)
{
	return find_task_by_pid_ns(vnr, task_active_pid_ns(current));
}

extern "C" struct task_struct *find_get_task_by_vpid(pid_t nr)
{
	struct task_struct *task;

	rcu_read_lock();
	task = find_task_by_vpid(nr);
	if (task)
		get_task_struct(task);
	rcu_read_unlock();
	return task;
}

extern "C" struct pid *get_task_pid(struct task_struct *task, enum pid_type type)
{
	struct pid *pid;

	rcu_read_lock();
	pid = get_pid(rcu_dereference(*task_pid_ptr(task, type)));
	rcu_read_unlock();
	return pid;
}
EXPORT_SYMBOL(get_task_pid);

extern "C" struct task_struct *get_pid_task(struct pid *pid, enum pid_type type)
{
	struct task_struct *result;

	rcu_read_lock();
	result = pid_task(pid, type);
	if (result)
		get_task_struct(result);
	rcu_read_unlock();
	return result;
}
EXPORT_SYMBOL(get_pid_task);

extern "C" struct pid *find_get_pid(pid_t nr)
{
	struct pid *pid;

	rcu_read_lock();
	pid = get_pid(find_vpid(nr));
	rcu_read_unlock();
	return pid;
}
EXPORT_SYMBOL(find_get_pid);

extern "C" pid_t pid_nr_ns(struct pid *pid, struct pid_namespace *ns)
{
	struct upid *upid;
	pid_t nr = 0;

	if (pid && ns->level <= pid->level) {
		upid = &pid->numbers[ns->level];
		if (upid->ns == ns)
			nr = upid->nr;
	}
	return nr;
}
EXPORT_SYMBOL(pid_nr_ns);

extern "C" pid_t pid_vnr(struct pid *pid)
{
	return pid_nr_ns(pid, task_active_pid_ns(current));
}
EXPORT_SYMBOL(pid_vnr);

extern "C" pid_t __task_pid_nr_ns(struct task_struct *task, enum pid_type type,
				  struct pid_namespace *ns)
{
	pid_t nr = 0;

	rcu_read_lock();
	if (!ns)
		ns = task_active_pid_ns(current);
	if (likely(pid_alive(task)))
		nr = pid_nr_ns(rcu_dereference(*task_pid_ptr(task, type)), ns);
	rcu_read_unlock();
	return nr;
}
EXPORT_SYMBOL(__task_pid_nr_ns);

/* The namespace at the level of the task's own identifier. */
extern "C" struct pid_namespace *task_active_pid_ns(struct task_struct *tsk)
{
	struct pid *pid = task_pid(tsk);

	return pid ? pid->numbers[pid->level].ns : nullptr;
}
EXPORT_SYMBOL(task_active_pid_ns);

extern "C" struct pid *find_ge_pid(int nr, struct pid_namespace *ns)
{
	return (struct pid *)idr_get_next(&ns->idr, &nr);
}

extern "C" void __init pid_idr_init(void)
{
	/* Enough numbers for every processor's share, and a reserve. */
	pid_max = min(pid_max_max, max(pid_max, (int)(PIDS_PER_CPU_DEFAULT * num_possible_cpus())));
	pid_max_min = max(pid_max_min, (int)(PIDS_PER_CPU_MIN * num_possible_cpus()));
	pr_info("pid_max: default: %u minimum: %u\n", pid_max, pid_max_min);

	idr_init(&init_pid_ns.idr);
	init_pid_ns.pid_cachep = kmem_cache_create("pid", sizeof(struct pid), 0,
						   SLAB_HWCACHE_ALIGN | SLAB_PANIC | SLAB_ACCOUNT,
						   nullptr);
}
