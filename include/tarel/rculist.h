/* Lists that readers walk under rcu_read_lock() while one writer at a
 * time (serialised by the writer's own lock) links and unlinks entries.
 * An unlinked entry keeps its next pointer, so a reader standing on it
 * still finds its way back; it may be freed only after a grace period. */
#ifndef _TAREL_RCULIST_H
#define _TAREL_RCULIST_H

#include <tarel/list.h>
#include <tarel/rcupdate.h>

/* Links new_entry right after head: it is fully set up before the store
 * that publishes it. */
static inline void list_add_rcu(struct list_head *new_entry, struct list_head *head)
{
	struct list_head *next = head->next;

	if (!__list_add_valid(new_entry, head, next))
		return;
	new_entry->next = next;
	new_entry->prev = head;
	rcu_assign_pointer(head->next, new_entry);
	next->prev = new_entry;
}

/* Links new_entry before head (at the tail): it is fully set up before
 * the store that publishes it. */
static inline void list_add_tail_rcu(struct list_head *new_entry, struct list_head *head)
{
	struct list_head *prev = head->prev;

	if (!__list_add_valid(new_entry, prev, head))
		return;
	new_entry->next = head;
	new_entry->prev = prev;
	rcu_assign_pointer(prev->next, new_entry);
	head->prev = new_entry;
}

/* Unlinks entry; its next pointer stays for readers still on it, its
 * prev pointer is poisoned. */
static inline void list_del_rcu(struct list_head *entry)
{
	if (!__list_del_entry_valid(entry))
		return;
	entry->next->prev = entry->prev;
	WRITE_ONCE(entry->prev->next, entry->next);
	entry->prev = LIST_POISON2;
}

#define list_entry_rcu(ptr, type, member) container_of(READ_ONCE(ptr), type, member)

#define list_for_each_entry_rcu(pos, head, member)                               \
	for (({ __list_check_member(__typeof__(*(pos)), member); }),             \
	     pos = list_entry_rcu((head)->next, __typeof__(*(pos)), member);     \
	     !list_entry_is_head(pos, head, member);                             \
	     pos = list_entry_rcu(pos->member.next, __typeof__(*(pos)), member))

/* Puts new_entry in old's place; old keeps its pointers for readers on
 * it. */
static inline void list_replace_rcu(struct list_head *old, struct list_head *new_entry)
{
	new_entry->next = old->next;
	new_entry->prev = old->prev;
	rcu_assign_pointer(new_entry->prev->next, new_entry);
	new_entry->next->prev = new_entry;
	old->prev = LIST_POISON2;
}

/* The first entry, or NULL when the list is empty. */
#define list_first_or_null_rcu(ptr, type, member)                                \
	({                                                                       \
		struct list_head *__head = (ptr);                                \
		struct list_head *__next = READ_ONCE(__head->next);              \
		__next != __head ? list_entry_rcu(__next, type, member) : nullptr; \
	})

/*
 * Hash-bucket lists.
 */

#define hlist_first_rcu(head) (*((struct hlist_node **)(&(head)->first)))
#define hlist_next_rcu(node) (*((struct hlist_node **)(&(node)->next)))

/* Links n at the head of h, set up before the store that publishes it. */
static inline void hlist_add_head_rcu(struct hlist_node *n, struct hlist_head *h)
{
	struct hlist_node *first = h->first;

	n->next = first;
	n->pprev = &h->first;
	rcu_assign_pointer(hlist_first_rcu(h), n);
	if (first)
		first->pprev = &n->next;
}

/* Unlinks n; its next pointer stays for readers still on it. */
static inline void hlist_del_rcu(struct hlist_node *n)
{
	struct hlist_node *next = n->next;
	struct hlist_node **pprev = n->pprev;

	WRITE_ONCE(*pprev, next);
	if (next)
		next->pprev = pprev;
	n->pprev = HLIST_POISON2;
}

/* Unlinks n and marks it unhashed; its next pointer stays for readers
 * still on it. */
static inline void hlist_del_init_rcu(struct hlist_node *n)
{
	if (!hlist_unhashed(n)) {
		struct hlist_node *next = n->next;
		struct hlist_node **pprev = n->pprev;

		WRITE_ONCE(*pprev, next);
		if (next)
			next->pprev = pprev;
		n->pprev = nullptr;
	}
}

/* Puts new_node in old's place. */
static inline void hlist_replace_rcu(struct hlist_node *old, struct hlist_node *new_node)
{
	struct hlist_node *next = old->next;

	new_node->next = next;
	new_node->pprev = old->pprev;
	rcu_assign_pointer(*(struct hlist_node **)new_node->pprev, new_node);
	if (next)
		new_node->next->pprev = &new_node->next;
	old->pprev = HLIST_POISON2;
}

#define hlist_for_each_entry_rcu(pos, head, member)                              \
	for (({ __hlist_check_member(__typeof__(*(pos)), member); }),            \
	     pos = hlist_entry_safe(READ_ONCE(hlist_first_rcu(head)), __typeof__(*(pos)), member); \
	     pos;                                                                \
	     pos = hlist_entry_safe(READ_ONCE(hlist_next_rcu(&(pos)->member)),   \
				    __typeof__(*(pos)), member))

#endif
