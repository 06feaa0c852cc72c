/* Task exit.
 *
 * Temporary: until process exit lands (signals to the parent, reaping,
 * releasing files, credentials and address spaces), only kernel threads
 * exit, and they do so here: the exit code is recorded, the task's
 * vfork_done is completed, the exit state becomes EXIT_DEAD, the task
 * leaves the task list, its reaper's reference is dropped after a grace
 * period, and the task switches away for the last time. */
#include <tarel/bug.h>
#include <tarel/completion.h>
#include <tarel/rculist.h>
#include <tarel/sched.h>
#include <tarel/sched/task.h>

static void delayed_put_task_struct(struct callback_head *rhp)
{
	struct task_struct *tsk = container_of(rhp, struct task_struct, rcu);

	put_task_struct(tsk);
}

extern "C" void __noreturn do_exit(long code)
{
	struct task_struct *tsk = current;
	struct completion *vfork_done;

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

	tsk->exit_state = EXIT_DEAD;
	raw_spin_lock_irq(&task_list_lock);
	if (tsk->pid) {
		list_del_rcu(&tsk->tasks);
		nr_threads--;
	}
	raw_spin_unlock_irq(&task_list_lock);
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
