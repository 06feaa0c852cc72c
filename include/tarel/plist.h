/* Priority-sorted lists.
 *
 * All nodes sit on the head's node_list in ascending prio (a lower value
 * sorts first; equal priorities in insertion order).  The first node of each
 * distinct priority is also on the prio_list ring, so finding the place for
 * a new node walks the distinct priorities only:
 *
 *   prio_list:  [1] ---------> [5] ---------> [9]
 *   node_list:  [1] -> [1] ->  [5] -> [5] ->  [9]
 *
 * A node's prio_list is empty whenever it is not the first of its
 * priority.  The owner's lock protects the list. */
#ifndef _TAREL_PLIST_H
#define _TAREL_PLIST_H

#include <tarel/kernel.h>
#include <tarel/list.h>

struct plist_head {
	struct list_head node_list;
};

struct plist_node {
	int prio;
	struct list_head prio_list;
	struct list_head node_list;
};

#define PLIST_HEAD_INIT(head) { .node_list = LIST_HEAD_INIT((head).node_list) }
#define PLIST_HEAD(head) struct plist_head head = PLIST_HEAD_INIT(head)
#define PLIST_NODE_INIT(node, __prio)                                            \
	{                                                                        \
		.prio = (__prio), .prio_list = LIST_HEAD_INIT((node).prio_list), \
		.node_list = LIST_HEAD_INIT((node).node_list),                   \
	}

static inline void plist_head_init(struct plist_head *head)
{
	INIT_LIST_HEAD(&head->node_list);
}

static inline void plist_node_init(struct plist_node *node, int prio)
{
	node->prio = prio;
	INIT_LIST_HEAD(&node->prio_list);
	INIT_LIST_HEAD(&node->node_list);
}

extern "C" {
void plist_add(struct plist_node *node, struct plist_head *head);
void plist_del(struct plist_node *node, struct plist_head *head);
/* Moves node behind the other nodes of its priority (round robin). */
void plist_requeue(struct plist_node *node, struct plist_head *head);
}

#define plist_for_each(pos, head) list_for_each_entry(pos, &(head)->node_list, node_list)
#define plist_for_each_continue(pos, head)                                       \
	list_for_each_entry_continue(pos, &(head)->node_list, node_list)
#define plist_for_each_safe(pos, n, head)                                        \
	list_for_each_entry_safe(pos, n, &(head)->node_list, node_list)
#define plist_for_each_entry(pos, head, mem)                                     \
	list_for_each_entry(pos, &(head)->node_list, mem.node_list)
#define plist_for_each_entry_continue(pos, head, m)                              \
	list_for_each_entry_continue(pos, &(head)->node_list, m.node_list)
#define plist_for_each_entry_safe(pos, n, head, m)                               \
	list_for_each_entry_safe(pos, n, &(head)->node_list, m.node_list)

static inline bool plist_head_empty(const struct plist_head *head)
{
	return list_empty(&head->node_list);
}

static inline bool plist_node_empty(const struct plist_node *node)
{
	return list_empty(&node->node_list);
}

#define plist_next(pos) list_next_entry(pos, node_list)
#define plist_prev(pos) list_prev_entry(pos, node_list)

/* The entry of the first or last node; the list must not be empty. */
#define plist_first_entry(head, type, member)                                    \
	container_of(plist_first(head), type, member)
#define plist_last_entry(head, type, member) container_of(plist_last(head), type, member)

static inline struct plist_node *plist_first(const struct plist_head *head)
{
	return list_entry(head->node_list.next, struct plist_node, node_list);
}

static inline struct plist_node *plist_last(const struct plist_head *head)
{
	return list_entry(head->node_list.prev, struct plist_node, node_list);
}

#endif
