/* Task exit.
 *
 * Temporary: until process exit lands (signals to the parent, reaping,
 * releasing files and address spaces), only kernel threads exit, and they
 * do so here: the exit code is recorded, the task's vfork_done is
 * completed, its namespaces are dropped, the task is unlinked from its
 * parent, the task list and its identifiers under tasklist_lock (its
 * children go to the namespace's init), its handler table and its place
 * in its user's process count go, its reaper's reference is dropped after
 * a grace period, and the task switches away for the last time. */
#include <tarel/bug.h>
#include <tarel/completion.h>
#include <tarel/cred.h>
#include <tarel/nsproxy.h>
#include <tarel/percpu.h>
#include <tarel/pid_namespace.h>
#include <tarel/rculist.h>
#include <tarel/sched.h>
#include <tarel/sched/signal.h>
#include <tarel/sched/task.h>
#include <tarel/sched/user.h>

extern "C" {
DECLARE_PER_CPU(unsigned long, process_counts);
}

static void delayed_put_task_struct(struct callback_head *rhp)
{
	struct task_struct *tsk = container_of(rhp, struct task_struct, rcu);

	put_task_struct(tsk);
}

/* Hands the task's children to its namespace's init; under
 * tasklist_lock held for writing. */
static void forget_original_parent(struct task_struct *father)
{
	struct task_struct *reaper = task_active_pid_ns(father)->child_reaper;
	struct task_struct *p, *n;

	list_for_each_entry_safe(p, n, &father->children, sibling) {
		p->real_parent = reaper;
		if (p->parent == father)
			p->parent = reaper;
		list_move_tail(&p->sibling, &reaper->children);
	}
}

/* Takes a thread group leader out of every list and lets its identifiers
 * go; under tasklist_lock held for writing. */
static void unhash_kernel_thread(struct task_struct *p)
{
	nr_threads--;
	detach_pid(p, PIDTYPE_PID);
	detach_pid(p, PIDTYPE_TGID);
	detach_pid(p, PIDTYPE_PGID);
	detach_pid(p, PIDTYPE_SID);
	list_del_rcu(&p->tasks);
	list_del_init(&p->sibling);
	__this_cpu_dec(process_counts);
}

extern "C" void __noreturn do_exit(long code)
{
	struct task_struct *tsk = current;
	struct completion *vfork_done;
	struct sighand_struct *sighand;

	BUG_ON(in_interrupt());
	BUG_ON(is_idle_task(tsk));
	if (WARN_ON(tsk->flags & PF_EXITING)) {
		/* A second exit: the task is half gone already. */
		set_current_state(TASK_UNINTERRUPTIBLE);
		schedule();
	}
	tsk->flags |= PF_EXITING;
	tsk->exit_code = (int)code;

	task_lock(tsk);
	vfork_done = tsk->vfork_done;
	tsk->vfork_done = nullptr;
	task_unlock(tsk);
	if (vfork_done)
		complete(vfork_done);

	exit_task_namespaces(tsk);

	atomic_dec(&tsk->real_cred->user->processes);
	write_lock_irq(&tasklist_lock);
	forget_original_parent(tsk);
	tsk->exit_state = EXIT_DEAD;
	if (tsk->pid)
		unhash_kernel_thread(tsk);
	spin_lock(&tsk->sighand->siglock);
	sighand = tsk->sighand;
	tsk->sighand = nullptr;
	spin_unlock(&sighand->siglock);
	write_unlock_irq(&tasklist_lock);
	__cleanup_sighand(sighand);
	call_rcu(&tsk->rcu, delayed_put_task_struct);
	/* A task that dies inside a read section leaves it: queued on its
	 * leaf, it would hold every later grace period. */
	exit_rcu();

	/* The last switch: the next task's finish_task_switch drops the
	 * task's own reference. */
	preempt_disable();
	do_task_dead();
}

#include <tarel/export.h>
#include <tarel/rcuwait.h>

extern "C" bool rcuwait_wake_up(struct rcuwait *w)
{
	struct task_struct *task;
	bool woken = false;

	rcu_read_lock();
	/* Pairs with the waiter's barrier between storing its state and
	 * testing its condition: either it sees the condition or we see
	 * it. */
	smp_mb();
	task = rcu_dereference(w->task);
	if (task)
		woken = wake_up_process(task);
	rcu_read_unlock();
	return woken;
}
EXPORT_SYMBOL(rcuwait_wake_up);
