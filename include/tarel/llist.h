/* Lock-less NULL-terminated singly linked lists (stacks).
 *
 * Adders may run on any number of CPUs at once and in any context, NMI
 * included: an add is one compare-and-exchange of the head.  Taking the
 * whole list (llist_del_all) is one exchange and needs no lock either.
 * llist_del_first may run beside adders, but its callers must be
 * serialised among themselves: a node removed and re-added between another
 * remover's read and its exchange would otherwise be lost (ABA). */
#ifndef _TAREL_LLIST_H
#define _TAREL_LLIST_H

#include <asm/barrier.h>
#include <asm/cmpxchg.h>
#include <tarel/compiler.h>
#include <tarel/kernel.h>
#include <tarel/types.h>

#define LLIST_HEAD_INIT(name) { NULL }
#define LLIST_HEAD(name) struct llist_head name = LLIST_HEAD_INIT(name)

static inline void init_llist_head(struct llist_head *list)
{
	list->first = NULL;
}

#define llist_entry(ptr, type, member) container_of(ptr, type, member)

#define member_address_is_nonnull(ptr, member) ((uintptr_t)(ptr) + offsetof(__typeof__(*(ptr)), member) != 0)

/* Walks a chain detached with llist_del_all (or another stable chain). */
#define llist_for_each(pos, node) for ((pos) = (node); pos; (pos) = (pos)->next)
#define llist_for_each_safe(pos, n, node)                                        \
	for ((pos) = (node); (pos) && ((n) = (pos)->next, true); (pos) = (n))

#define __llist_check_member(type, member)                                       \
	static_assert(__same_type(((type *)0)->member, struct llist_node),       \
		      "llist iteration: member is not a struct llist_node")

#define llist_for_each_entry(pos, node, member)                                  \
	for (({ __llist_check_member(__typeof__(*(pos)), member); }),            \
	     (pos) = llist_entry((node), __typeof__(*(pos)), member);            \
	     member_address_is_nonnull(pos, member);                             \
	     (pos) = llist_entry((pos)->member.next, __typeof__(*(pos)), member))

#define llist_for_each_entry_safe(pos, n, node, member)                          \
	for (({ __llist_check_member(__typeof__(*(pos)), member); }),            \
	     pos = llist_entry((node), __typeof__(*pos), member);                \
	     member_address_is_nonnull(pos, member) &&                           \
	     (n = llist_entry(pos->member.next, __typeof__(*n), member), true);  \
	     pos = n)

static inline bool llist_empty(const struct llist_head *head)
{
	return READ_ONCE(head->first) == NULL;
}

static inline struct llist_node *llist_next(struct llist_node *node)
{
	return node->next;
}

extern "C" {
/* Adds the chain new_first..new_last; true when the list was empty. */
bool llist_add_batch(struct llist_node *new_first, struct llist_node *new_last,
		     struct llist_head *head);
/* Removes the first node or returns NULL; callers serialised. */
struct llist_node *llist_del_first(struct llist_head *head);
/* Reverses a detached chain in place; returns its new first node. */
struct llist_node *llist_reverse_order(struct llist_node *head);
}

static inline bool llist_add(struct llist_node *new_node, struct llist_head *head)
{
	return llist_add_batch(new_node, new_node, head);
}

/* Takes every node at once, newest first. */
static inline struct llist_node *llist_del_all(struct llist_head *head)
{
	return xchg(&head->first, (struct llist_node *)NULL);
}

#endif
