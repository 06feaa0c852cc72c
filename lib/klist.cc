/* Klists.
 *
 * States of a node: unattached (n_klist NULL), live (on a list, found by
 * walks), dead (on the list with the dead mark, skipped by walks, held by
 * at least one iterator), released (unlinked, n_klist NULL again, put
 * called).  Every link change and every reference drop that may release a
 * node happens under k_lock; the owner's get and put run outside it, put
 * only after the node is unlinked. */
#include <asm/barrier.h>
#include <tarel/bug.h>
#include <tarel/export.h>
#include <tarel/klist.h>
#include <tarel/kref.h>
#include <tarel/list.h>
#include <tarel/sched.h>
#include <tarel/spinlock.h>
#include <tarel/wait.h>

#define KNODE_DEAD 1UL
#define KNODE_KLIST_MASK ~KNODE_DEAD

static struct klist *knode_klist(struct klist_node *knode)
{
	return (struct klist *)((unsigned long)knode->n_klist & KNODE_KLIST_MASK);
}

static bool knode_dead(struct klist_node *knode)
{
	return (unsigned long)knode->n_klist & KNODE_DEAD;
}

static void knode_set_klist(struct klist_node *knode, struct klist *klist)
{
	knode->n_klist = klist;
	/* No node starts its life dead: a klist must be 2-byte aligned. */
	WARN_ON(knode_dead(knode));
}

static void knode_kill(struct klist_node *knode)
{
	knode->n_klist = (void *)((unsigned long)knode->n_klist | KNODE_DEAD);
}

static struct klist_node *to_klist_node(struct list_head *n)
{
	return container_of(n, struct klist_node, n_node);
}

extern "C" void klist_init(struct klist *k, void (*get)(struct klist_node *),
			   void (*put)(struct klist_node *))
{
	INIT_LIST_HEAD(&k->k_list);
	spin_lock_init(&k->k_lock);
	k->get = get;
	k->put = put;
}
EXPORT_SYMBOL(klist_init);

static void add_head(struct klist *k, struct klist_node *n)
{
	spin_lock(&k->k_lock);
	list_add(&n->n_node, &k->k_list);
	spin_unlock(&k->k_lock);
}

static void add_tail(struct klist *k, struct klist_node *n)
{
	spin_lock(&k->k_lock);
	list_add_tail(&n->n_node, &k->k_list);
	spin_unlock(&k->k_lock);
}

static void klist_node_init(struct klist *k, struct klist_node *n)
{
	INIT_LIST_HEAD(&n->n_node);
	kref_init(&n->n_ref);
	knode_set_klist(n, k);
	if (k->get)
		k->get(n);
}

extern "C" void klist_add_head(struct klist_node *n, struct klist *k)
{
	klist_node_init(k, n);
	add_head(k, n);
}
EXPORT_SYMBOL(klist_add_head);

extern "C" void klist_add_tail(struct klist_node *n, struct klist *k)
{
	klist_node_init(k, n);
	add_tail(k, n);
}
EXPORT_SYMBOL(klist_add_tail);

extern "C" void klist_add_behind(struct klist_node *n, struct klist_node *pos)
{
	struct klist *k = knode_klist(pos);

	klist_node_init(k, n);
	spin_lock(&k->k_lock);
	list_add(&n->n_node, &pos->n_node);
	spin_unlock(&k->k_lock);
}
EXPORT_SYMBOL(klist_add_behind);

extern "C" void klist_add_before(struct klist_node *n, struct klist_node *pos)
{
	struct klist *k = knode_klist(pos);

	klist_node_init(k, n);
	spin_lock(&k->k_lock);
	list_add_tail(&n->n_node, &pos->n_node);
	spin_unlock(&k->k_lock);
}
EXPORT_SYMBOL(klist_add_before);

/* A task in klist_remove, waiting for its node to be unlinked. */
struct klist_waiter {
	struct list_head list;
	struct klist_node *node;
	struct task_struct *process;
	int woken;
};

static DEFINE_SPINLOCK(klist_remove_lock);
static LIST_HEAD(klist_remove_waiters);

/* The last reference is gone (under k_lock): unlink the node and wake
 * whoever waits for that. */
static void klist_release(struct kref *kref)
{
	struct klist_waiter *waiter, *tmp;
	struct klist_node *n = container_of(kref, struct klist_node, n_ref);

	/* Only deletion drops the list's own reference. */
	WARN_ON(!knode_dead(n));
	list_del(&n->n_node);
	spin_lock(&klist_remove_lock);
	list_for_each_entry_safe(waiter, tmp, &klist_remove_waiters, list) {
		if (waiter->node != n)
			continue;

		list_del(&waiter->list);
		waiter->woken = 1;
		/* The flag must be visible before the task runs again: it
		 * re-checks it after setting its state, so no wake-up is
		 * lost. */
		mb();
		wake_up_process(waiter->process);
	}
	spin_unlock(&klist_remove_lock);
	knode_set_klist(n, NULL);
}

static int klist_dec_and_del(struct klist_node *n)
{
	return kref_put(&n->n_ref, klist_release);
}

/* How a deletion request ended. */
enum class klist_put_result {
	done, /* the reference was dropped */
	not_attached, /* the node is on no list: nothing was changed */
	already_dead, /* a second deletion: nothing was changed */
};

static klist_put_result klist_put(struct klist_node *n, bool kill)
{
	struct klist *k = knode_klist(n);
	void (*put)(struct klist_node *);

	/* A node on no list (never added, or released already) has no lock
	 * to take and no reference to drop. */
	if (WARN_ON(!k))
		return klist_put_result::not_attached;

	put = k->put;
	spin_lock(&k->k_lock);
	if (kill) {
		/* The list holds one reference, dropped by the first
		 * deletion; dropping it again would release the node under
		 * an iterator that still stands on it. */
		if (WARN_ON(knode_dead(n))) {
			spin_unlock(&k->k_lock);
			return klist_put_result::already_dead;
		}
		knode_kill(n);
	}
	if (!klist_dec_and_del(n))
		put = NULL;
	spin_unlock(&k->k_lock);
	if (put)
		put(n);
	return klist_put_result::done;
}

extern "C" void klist_del(struct klist_node *n)
{
	klist_put(n, true);
}
EXPORT_SYMBOL(klist_del);

extern "C" void klist_remove(struct klist_node *n)
{
	struct klist_waiter waiter;

	waiter.node = n;
	waiter.process = current;
	waiter.woken = 0;
	spin_lock(&klist_remove_lock);
	list_add(&waiter.list, &klist_remove_waiters);
	spin_unlock(&klist_remove_lock);

	if (klist_put(n, true) == klist_put_result::not_attached) {
		/* Nothing will ever unlink it: do not wait. */
		spin_lock(&klist_remove_lock);
		if (!waiter.woken)
			list_del(&waiter.list);
		spin_unlock(&klist_remove_lock);
		return;
	}

	for (;;) {
		set_current_state(TASK_UNINTERRUPTIBLE);
		if (READ_ONCE(waiter.woken))
			break;
		schedule();
	}
	__set_current_state(TASK_RUNNING);
}
EXPORT_SYMBOL(klist_remove);

extern "C" int klist_node_attached(struct klist_node *n)
{
	return (n->n_klist != NULL);
}
EXPORT_SYMBOL(klist_node_attached);

extern "C" void klist_iter_init_node(struct klist *k, struct klist_iter *i, struct klist_node *n)
{
	i->i_klist = k;
	i->i_cur = NULL;
	/* A node whose count already reached 0 is being released: start at
	 * the head instead. */
	if (n && kref_get_unless_zero(&n->n_ref))
		i->i_cur = n;
}
EXPORT_SYMBOL(klist_iter_init_node);

extern "C" void klist_iter_init(struct klist *k, struct klist_iter *i)
{
	klist_iter_init_node(k, i, NULL);
}
EXPORT_SYMBOL(klist_iter_init);

extern "C" void klist_iter_exit(struct klist_iter *i)
{
	if (i->i_cur) {
		klist_put(i->i_cur, false);
		i->i_cur = NULL;
	}
}
EXPORT_SYMBOL(klist_iter_exit);

/* One step of a walk; next_of gives the neighbour in the walk's
 * direction.  The node we stood on stays linked while we hold it, even if
 * dead, so its neighbour is read before our reference is dropped. */
template <typename Step>
static struct klist_node *klist_step(struct klist_iter *i, Step next_of)
{
	void (*put)(struct klist_node *) = i->i_klist->put;
	struct klist_node *last = i->i_cur;
	struct list_head *head = &i->i_klist->k_list;
	struct list_head *next;

	spin_lock(&i->i_klist->k_lock);

	if (last) {
		next = next_of(&last->n_node);
		if (!klist_dec_and_del(last))
			put = NULL;
	} else {
		next = next_of(head);
	}

	i->i_cur = NULL;
	while (next != head) {
		struct klist_node *knode = to_klist_node(next);

		if (likely(!knode_dead(knode))) {
			kref_get(&knode->n_ref);
			i->i_cur = knode;
			break;
		}
		next = next_of(next);
	}

	spin_unlock(&i->i_klist->k_lock);

	if (put && last)
		put(last);
	return i->i_cur;
}

extern "C" struct klist_node *klist_prev(struct klist_iter *i)
{
	return klist_step(i, [](struct list_head *n) { return n->prev; });
}
EXPORT_SYMBOL(klist_prev);

extern "C" struct klist_node *klist_next(struct klist_iter *i)
{
	return klist_step(i, [](struct list_head *n) { return n->next; });
}
EXPORT_SYMBOL(klist_next);
