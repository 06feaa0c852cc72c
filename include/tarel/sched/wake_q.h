/* Batched wake-ups: tasks collected while a lock is held and woken after
 * it is released, so no wake-up runs under the lock.
 *
 *	DEFINE_WAKE_Q(wake_q);
 *	raw_spin_lock(&lock);
 *	wake_q_add(&wake_q, task);
 *	raw_spin_unlock(&lock);
 *	wake_up_q(&wake_q);
 *
 * A queued task holds a reference until it is woken.  Each task has two
 * nodes, one for ordinary wake-ups and one for the wake-up that ends a
 * wait for a sleeping spinlock (the sleeper lists), so it may sit on one
 * list of each kind at once; a task already on a list of a kind is not
 * queued on another of that kind, and the wake-up it already has stands
 * for both. */
#ifndef _TAREL_SCHED_WAKE_Q_H
#define _TAREL_SCHED_WAKE_Q_H

#include <tarel/sched.h>

struct wake_q_head {
	struct wake_q_node *first;
	struct wake_q_node **lastp;
};

/* Ends a list; a node whose next is NULL is on no list. */
#define WAKE_Q_TAIL ((struct wake_q_node *)0x01)

#define DEFINE_WAKE_Q(name) struct wake_q_head name = { WAKE_Q_TAIL, &name.first }

static inline void wake_q_init(struct wake_q_head *head)
{
	head->first = WAKE_Q_TAIL;
	head->lastp = &head->first;
}

static inline bool wake_q_empty(const struct wake_q_head *head)
{
	return head->first == WAKE_Q_TAIL;
}

extern "C" {
void __wake_q_add(struct wake_q_head *head, struct task_struct *task, bool sleeper);
void __wake_up_q(struct wake_q_head *head, bool sleeper);
}

static inline void wake_q_add(struct wake_q_head *head, struct task_struct *task)
{
	__wake_q_add(head, task, false);
}

static inline void wake_q_add_sleeper(struct wake_q_head *head, struct task_struct *task)
{
	__wake_q_add(head, task, true);
}

static inline void wake_up_q(struct wake_q_head *head)
{
	__wake_up_q(head, false);
}

static inline void wake_up_q_sleeper(struct wake_q_head *head)
{
	__wake_up_q(head, true);
}

#endif
