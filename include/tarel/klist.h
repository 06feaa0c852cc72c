/* Klists: lists whose nodes are reference counted, so that an iterator
 * can hold its current node across a sleep while other threads add and
 * remove nodes.
 *
 * Deleting a node marks it dead at once (walks skip it) but unlinks it
 * only when the last iterator standing on it moves on; klist_remove waits
 * for that moment.  A node's n_ref holds one reference for being on the
 * list plus one per iterator standing on it. */
#ifndef _TAREL_KLIST_H
#define _TAREL_KLIST_H

#include <tarel/kref.h>
#include <tarel/list.h>
#include <tarel/spinlock.h>

struct klist_node;

struct klist {
	spinlock_t k_lock; /* the list and the nodes' links */
	struct list_head k_list;
	void (*get)(struct klist_node *); /* pins the owner's object on add */
	void (*put)(struct klist_node *); /* drops it once unlinked for good */
} __attribute__((aligned(sizeof(void *))));

#define KLIST_INIT(_name, _get, _put)                                            \
	{                                                                        \
		.k_lock = __SPIN_LOCK_INITIALIZER(_name.k_lock),                 \
		.k_list = LIST_HEAD_INIT(_name.k_list), .get = _get, .put = _put \
	}

#define DEFINE_KLIST(_name, _get, _put) struct klist _name = KLIST_INIT(_name, _get, _put)

struct klist_node {
	/* The owning klist with bit 0 as the dead mark (klists are at least
	 * 2-byte aligned); NULL while on no list. */
	void *n_klist;
	struct list_head n_node;
	struct kref n_ref;
};

struct klist_iter {
	struct klist *i_klist;
	struct klist_node *i_cur; /* the node we hold a reference on */
};

extern "C" {
void klist_init(struct klist *k, void (*get)(struct klist_node *),
		void (*put)(struct klist_node *));

void klist_add_tail(struct klist_node *n, struct klist *k);
void klist_add_head(struct klist_node *n, struct klist *k);
void klist_add_behind(struct klist_node *n, struct klist_node *pos);
void klist_add_before(struct klist_node *n, struct klist_node *pos);

void klist_del(struct klist_node *n);
/* Deletes n and sleeps until it is unlinked; may sleep. */
void klist_remove(struct klist_node *n);

int klist_node_attached(struct klist_node *n);

void klist_iter_init(struct klist *k, struct klist_iter *i);
void klist_iter_init_node(struct klist *k, struct klist_iter *i, struct klist_node *n);
void klist_iter_exit(struct klist_iter *i);
struct klist_node *klist_prev(struct klist_iter *i);
struct klist_node *klist_next(struct klist_iter *i);
}

#endif
