/* Priority-sorted list operations.  Each costs O(distinct priorities):
 * the search for a place follows the prio_list ring, not every node. */
#include <tarel/bug.h>
#include <tarel/export.h>
#include <tarel/plist.h>

extern "C" void plist_add(struct plist_node *node, struct plist_head *head)
{
	struct plist_node *first, *iter, *prev = NULL;
	struct list_head *node_next = &head->node_list;

	/* A node still on a list would be linked twice, corrupting both
	 * lists: warn and leave everything as it is. */
	if (WARN_ON(!plist_node_empty(node)) || WARN_ON(!list_empty(&node->prio_list)))
		return;

	if (plist_head_empty(head))
		goto ins_node;

	first = iter = plist_first(head);

	/* Find the first priority greater than ours; prev ends as the last
	 * distinct priority that is not. */
	do {
		if (node->prio < iter->prio) {
			node_next = &iter->node_list;
			break;
		}

		prev = iter;
		iter = list_entry(iter->prio_list.next, struct plist_node, prio_list);
	} while (iter != first);

	/* The first of a new priority joins the ring just before the next
	 * greater priority (before first again, i.e. at the end, when none is
	 * greater); a node of an existing priority only follows its peers. */
	if (!prev || prev->prio != node->prio)
		list_add_tail(&node->prio_list, &iter->prio_list);
ins_node:
	list_add_tail(&node->node_list, node_next);
}
EXPORT_SYMBOL(plist_add);

extern "C" void plist_del(struct plist_node *node, struct plist_head *head)
{
	if (!list_empty(&node->prio_list)) {
		if (node->node_list.next != &head->node_list) {
			struct plist_node *next;

			next = list_entry(node->node_list.next, struct plist_node, node_list);

			/* A follower of the same priority (not on the ring)
			 * takes node's place on the ring. */
			if (list_empty(&next->prio_list))
				list_add(&next->prio_list, &node->prio_list);
		}
		list_del_init(&node->prio_list);
	}

	list_del_init(&node->node_list);
}
EXPORT_SYMBOL(plist_del);

extern "C" void plist_requeue(struct plist_node *node, struct plist_head *head)
{
	struct plist_node *iter;
	struct list_head *node_next = &head->node_list;

	BUG_ON(plist_head_empty(head));
	BUG_ON(plist_node_empty(node));

	if (node == plist_last(head))
		return;

	iter = plist_next(node);

	if (node->prio != iter->prio)
		return;

	plist_del(node, head);

	/* Behind the last node of the same priority. */
	plist_for_each_continue(iter, head) {
		if (node->prio != iter->prio) {
			node_next = &iter->node_list;
			break;
		}
	}
	list_add_tail(&node->node_list, node_next);
}
EXPORT_SYMBOL(plist_requeue);
