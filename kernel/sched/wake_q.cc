/* Batched wake-ups (tarel/sched/wake_q.h).
 *
 * A node is claimed by a compare-and-exchange of its next pointer from
 * NULL, so two lists never hold the same node, and a task is queued on a
 * list of each kind at most once, with one reference. */
#include <tarel/bug.h>
#include <tarel/sched/task.h>
#include <tarel/sched/wake_q.h>

#include "sched.h"

extern "C" void __wake_q_add(struct wake_q_head *head, struct task_struct *task, bool sleeper)
{
	struct wake_q_node *node = sleeper ? &task->wake_q_sleeper : &task->wake_q;
	struct wake_q_node *expected = nullptr;

	/* Already queued: the wake-up that is coming stands for this one. */
	if (!__atomic_compare_exchange_n(&node->next, &expected, WAKE_Q_TAIL, false,
					 __ATOMIC_SEQ_CST, __ATOMIC_RELAXED))
		return;
	get_task_struct(task);
	*head->lastp = node;
	head->lastp = &node->next;
}

extern "C" void __wake_up_q(struct wake_q_head *head, bool sleeper)
{
	struct wake_q_node *node = head->first;

	while (node != WAKE_Q_TAIL) {
		struct task_struct *task;

		if (sleeper)
			task = container_of(node, struct task_struct, wake_q_sleeper);
		else
			task = container_of(node, struct task_struct, wake_q);
		BUG_ON(!task);
		node = node->next;
		/* Cleared before the wake-up, so the task may be queued again
		 * meanwhile. */
		__atomic_store_n(sleeper ? &task->wake_q_sleeper.next : &task->wake_q.next, nullptr,
				 __ATOMIC_SEQ_CST);
		if (sleeper)
			try_to_wake_up(task, TASK_UNINTERRUPTIBLE, WF_LOCK_SLEEPER);
		else
			try_to_wake_up(task, TASK_NORMAL, 0);
		put_task_struct(task);
	}
}
