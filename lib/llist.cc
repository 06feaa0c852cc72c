/* Lock-less list operations: compare-and-exchange loops on the head. */
#include <asm/barrier.h>
#include <asm/cmpxchg.h>
#include <tarel/export.h>
#include <tarel/llist.h>

extern "C" bool llist_add_batch(struct llist_node *new_first, struct llist_node *new_last,
				struct llist_head *head)
{
	struct llist_node *first = READ_ONCE(head->first);

	/* The chain's tail must point at the head we replace, so it is set
	 * again for every value the exchange finds. */
	do {
		new_last->next = first;
	} while (!try_cmpxchg(&head->first, &first, new_first));

	return !first;
}
EXPORT_SYMBOL(llist_add_batch);

extern "C" struct llist_node *llist_del_first(struct llist_head *head)
{
	struct llist_node *entry, *old_entry, *next;

	/* Acquire: the node's next pointer was written before it was added. */
	entry = smp_load_acquire(&head->first);
	for (;;) {
		if (entry == NULL)
			return NULL;
		old_entry = entry;
		next = READ_ONCE(entry->next);
		entry = cmpxchg(&head->first, old_entry, next);
		if (entry == old_entry)
			break;
	}

	return entry;
}
EXPORT_SYMBOL(llist_del_first);

extern "C" struct llist_node *llist_reverse_order(struct llist_node *head)
{
	struct llist_node *new_head = NULL;

	while (head) {
		struct llist_node *tmp = head;

		head = head->next;
		tmp->next = new_head;
		new_head = tmp;
	}

	return new_head;
}
EXPORT_SYMBOL(llist_reverse_order);
