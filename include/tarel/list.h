/* Intrusive doubly linked lists (list_head) and hash-bucket lists
 * (hlist_head).
 *
 * A list is a ring through a head owned by the list's owner; an empty list,
 * and an initialised entry on no list, point to themselves.  Every insertion
 * and deletion is checked first (__list_add_valid, __list_del_entry_valid):
 * a corrupted neighbourhood is reported and stops the kernel, and nothing is
 * changed.  Deleted entries hold the two poison values so that a use after
 * deletion faults on a non-canonical address and a second deletion is
 * recognised.
 *
 * The typed iteration helpers check at compile time that the member named
 * is a list_head (or hlist_node), so a wrong member cannot silently compute
 * a bogus container address. */
#ifndef _TAREL_LIST_H
#define _TAREL_LIST_H

#include <tarel/compiler.h>
#include <tarel/kernel.h>
#include <tarel/stddef.h>
#include <tarel/types.h>

/* Non-canonical addresses: dereferencing either faults at once. */
#define LIST_POISON1 ((struct list_head *)0xdead000000000100UL)
#define LIST_POISON2 ((struct list_head *)0xdead000000000200UL)
#define HLIST_POISON1 ((struct hlist_node *)0xdead000000000100UL)
#define HLIST_POISON2 ((struct hlist_node **)0xdead000000000200UL)

#define LIST_HEAD_INIT(name) { &(name), &(name) }
#define LIST_HEAD(name) struct list_head name = LIST_HEAD_INIT(name)

extern "C" {
/* True when new may be linked between prev and next; otherwise the
 * corruption has been reported and the kernel stopped. */
bool __list_add_valid(struct list_head *new_entry, struct list_head *prev,
		      struct list_head *next);
/* True when entry may be unlinked. */
bool __list_del_entry_valid(struct list_head *entry);
}

static inline void INIT_LIST_HEAD(struct list_head *list)
{
	WRITE_ONCE(list->next, list);
	list->prev = list;
}

/* Links new_entry between two known consecutive entries.  The last store
 * publishes it: a reader following next pointers sees the old link or the
 * complete new one. */
static inline void __list_add(struct list_head *new_entry, struct list_head *prev,
			      struct list_head *next)
{
	if (!__list_add_valid(new_entry, prev, next))
		return;
	next->prev = new_entry;
	new_entry->next = next;
	new_entry->prev = prev;
	WRITE_ONCE(prev->next, new_entry);
}

/* Inserts after head (stack order). */
static inline void list_add(struct list_head *new_entry, struct list_head *head)
{
	__list_add(new_entry, head, head->next);
}

/* Inserts before head (queue order). */
static inline void list_add_tail(struct list_head *new_entry, struct list_head *head)
{
	__list_add(new_entry, head->prev, head);
}

/* Unlinks whatever lies between prev and next (no check: internal). */
static inline void __list_del(struct list_head *prev, struct list_head *next)
{
	next->prev = prev;
	WRITE_ONCE(prev->next, next);
}

/* Unlinks entry from its list without touching entry itself. */
static inline void __list_del_clearprev(struct list_head *entry)
{
	__list_del(entry->prev, entry->next);
	entry->prev = NULL;
}

/* The checked unlink; entry keeps its old pointers. */
static inline void __list_del_entry(struct list_head *entry)
{
	if (!__list_del_entry_valid(entry))
		return;
	__list_del(entry->prev, entry->next);
}

/* Unlinks entry and poisons it: list_empty() on it is false afterwards. */
static inline void list_del(struct list_head *entry)
{
	if (!__list_del_entry_valid(entry))
		return;
	__list_del(entry->prev, entry->next);
	entry->next = LIST_POISON1;
	entry->prev = LIST_POISON2;
}

/* Puts new_entry in old's place; old keeps stale pointers. */
static inline void list_replace(struct list_head *old, struct list_head *new_entry)
{
	new_entry->next = old->next;
	new_entry->next->prev = new_entry;
	new_entry->prev = old->prev;
	new_entry->prev->next = new_entry;
}

static inline void list_replace_init(struct list_head *old, struct list_head *new_entry)
{
	list_replace(old, new_entry);
	INIT_LIST_HEAD(old);
}

static inline void list_swap(struct list_head *entry1, struct list_head *entry2)
{
	struct list_head *pos = entry2->prev;

	list_del(entry2);
	list_replace(entry1, entry2);
	if (pos == entry1)
		pos = entry2;
	list_add(entry1, pos);
}

/* Unlinks entry and re-initialises it (empty, safe to delete again). */
static inline void list_del_init(struct list_head *entry)
{
	if (!__list_del_entry_valid(entry))
		return;
	__list_del(entry->prev, entry->next);
	INIT_LIST_HEAD(entry);
}

static inline void list_move(struct list_head *list, struct list_head *head)
{
	__list_del_entry(list);
	list_add(list, head);
}

static inline void list_move_tail(struct list_head *list, struct list_head *head)
{
	__list_del_entry(list);
	list_add_tail(list, head);
}

/* Moves the run first..last (in that order, on one list) before head. */
static inline void list_bulk_move_tail(struct list_head *head, struct list_head *first,
				       struct list_head *last)
{
	first->prev->next = last->next;
	last->next->prev = first->prev;

	head->prev->next = first;
	first->prev = head->prev;

	last->next = head;
	head->prev = last;
}

static inline bool list_is_first(const struct list_head *list, const struct list_head *head)
{
	return list->prev == head;
}

static inline bool list_is_last(const struct list_head *list, const struct list_head *head)
{
	return list->next == head;
}

static inline bool list_empty(const struct list_head *head)
{
	return READ_ONCE(head->next) == head;
}

/* Empty and not half-way through a concurrent change of either link; safe
 * only against a concurrent list_del_init, not against additions. */
static inline bool list_empty_careful(const struct list_head *head)
{
	struct list_head *next = head->next;

	return (next == head) && (next == head->prev);
}

static inline void list_rotate_left(struct list_head *head)
{
	if (!list_empty(head))
		list_move_tail(head->next, head);
}

static inline void list_rotate_to_front(struct list_head *list, struct list_head *head)
{
	list_move_tail(head, list);
}

static inline bool list_is_singular(const struct list_head *head)
{
	return !list_empty(head) && (head->next == head->prev);
}

static inline void __list_cut_position(struct list_head *list, struct list_head *head,
				       struct list_head *entry)
{
	struct list_head *new_first = entry->next;

	list->next = head->next;
	list->next->prev = list;
	list->prev = entry;
	entry->next = list;
	head->next = new_first;
	new_first->prev = head;
}

/* Moves head's entries up to and including entry onto list, which must be
 * empty or may be overwritten. */
static inline void list_cut_position(struct list_head *list, struct list_head *head,
				     struct list_head *entry)
{
	if (list_empty(head))
		return;
	if (list_is_singular(head) && (head->next != entry && head != entry))
		return;
	if (entry == head)
		INIT_LIST_HEAD(list);
	else
		__list_cut_position(list, head, entry);
}

/* Moves head's entries before entry (not including it) onto list. */
static inline void list_cut_before(struct list_head *list, struct list_head *head,
				   struct list_head *entry)
{
	if (head->next == entry) {
		INIT_LIST_HEAD(list);
		return;
	}
	list->next = head->next;
	list->next->prev = list;
	list->prev = entry->prev;
	list->prev->next = list;
	head->next = entry;
	entry->prev = head;
}

static inline void __list_splice(const struct list_head *list, struct list_head *prev,
				 struct list_head *next)
{
	struct list_head *first = list->next;
	struct list_head *last = list->prev;

	first->prev = prev;
	prev->next = first;

	last->next = next;
	next->prev = last;
}

/* Joins list's entries at the front of head; list itself is left stale. */
static inline void list_splice(const struct list_head *list, struct list_head *head)
{
	if (!list_empty(list))
		__list_splice(list, head, head->next);
}

static inline void list_splice_tail(struct list_head *list, struct list_head *head)
{
	if (!list_empty(list))
		__list_splice(list, head->prev, head);
}

static inline void list_splice_init(struct list_head *list, struct list_head *head)
{
	if (!list_empty(list)) {
		__list_splice(list, head, head->next);
		INIT_LIST_HEAD(list);
	}
}

static inline void list_splice_tail_init(struct list_head *list, struct list_head *head)
{
	if (!list_empty(list)) {
		__list_splice(list, head->prev, head);
		INIT_LIST_HEAD(list);
	}
}

/* Compile-time check that member of the element type is a list_head. */
#define __list_check_member(type, member)                                        \
	static_assert(__same_type(((type *)0)->member, struct list_head),        \
		      "list iteration: member is not a struct list_head")

#define list_entry(ptr, type, member) container_of(ptr, type, member)
#define list_first_entry(ptr, type, member) list_entry((ptr)->next, type, member)
#define list_last_entry(ptr, type, member) list_entry((ptr)->prev, type, member)
#define list_first_entry_or_null(ptr, type, member)                              \
	({                                                                       \
		struct list_head *head__ = (ptr);                                \
		struct list_head *pos__ = READ_ONCE(head__->next);               \
		pos__ != head__ ? list_entry(pos__, type, member) : (type *)NULL; \
	})
#define list_next_entry(pos, member)                                             \
	list_entry((pos)->member.next, __typeof__(*(pos)), member)
#define list_prev_entry(pos, member)                                             \
	list_entry((pos)->member.prev, __typeof__(*(pos)), member)

#define list_for_each(pos, head) for (pos = (head)->next; pos != (head); pos = pos->next)
#define list_for_each_prev(pos, head) for (pos = (head)->prev; pos != (head); pos = pos->prev)
#define list_for_each_safe(pos, n, head)                                         \
	for (pos = (head)->next, n = pos->next; pos != (head); pos = n, n = pos->next)
#define list_for_each_prev_safe(pos, n, head)                                    \
	for (pos = (head)->prev, n = pos->prev; pos != (head); pos = n, n = pos->prev)

#define list_entry_is_head(pos, head, member) (&pos->member == (head))

#define list_for_each_entry(pos, head, member)                                   \
	for (({ __list_check_member(__typeof__(*(pos)), member); }),             \
	     pos = list_first_entry(head, __typeof__(*(pos)), member);           \
	     !list_entry_is_head(pos, head, member); pos = list_next_entry(pos, member))

#define list_for_each_entry_reverse(pos, head, member)                           \
	for (({ __list_check_member(__typeof__(*(pos)), member); }),             \
	     pos = list_last_entry(head, __typeof__(*(pos)), member);            \
	     !list_entry_is_head(pos, head, member); pos = list_prev_entry(pos, member))

/* A start point for list_for_each_entry_continue: pos itself, or the head
 * seen as an entry when pos is NULL. */
#define list_prepare_entry(pos, head, member)                                    \
	((pos) ?: list_entry(head, __typeof__(*(pos)), member))

#define list_for_each_entry_continue(pos, head, member)                          \
	for (pos = list_next_entry(pos, member); !list_entry_is_head(pos, head, member); \
	     pos = list_next_entry(pos, member))

#define list_for_each_entry_continue_reverse(pos, head, member)                  \
	for (pos = list_prev_entry(pos, member); !list_entry_is_head(pos, head, member); \
	     pos = list_prev_entry(pos, member))

#define list_for_each_entry_from(pos, head, member)                              \
	for (; !list_entry_is_head(pos, head, member); pos = list_next_entry(pos, member))

#define list_for_each_entry_from_reverse(pos, head, member)                      \
	for (; !list_entry_is_head(pos, head, member); pos = list_prev_entry(pos, member))

/* Safe against removal of the current entry. */
#define list_for_each_entry_safe(pos, n, head, member)                           \
	for (({ __list_check_member(__typeof__(*(pos)), member); }),             \
	     pos = list_first_entry(head, __typeof__(*(pos)), member),           \
	     n = list_next_entry(pos, member);                                   \
	     !list_entry_is_head(pos, head, member); pos = n, n = list_next_entry(n, member))

#define list_for_each_entry_safe_continue(pos, n, head, member)                  \
	for (pos = list_next_entry(pos, member), n = list_next_entry(pos, member); \
	     !list_entry_is_head(pos, head, member); pos = n, n = list_next_entry(n, member))

#define list_for_each_entry_safe_from(pos, n, head, member)                      \
	for (n = list_next_entry(pos, member); !list_entry_is_head(pos, head, member); \
	     pos = n, n = list_next_entry(n, member))

#define list_for_each_entry_safe_reverse(pos, n, head, member)                   \
	for (({ __list_check_member(__typeof__(*(pos)), member); }),             \
	     pos = list_last_entry(head, __typeof__(*(pos)), member),            \
	     n = list_prev_entry(pos, member);                                   \
	     !list_entry_is_head(pos, head, member); pos = n, n = list_prev_entry(n, member))

#define list_safe_reset_next(pos, n, member) n = list_next_entry(pos, member)

/* Hash-bucket lists: a one-pointer head, for large tables of buckets.  A
 * node on no list has pprev NULL.  These operations are not checked. */

#define HLIST_HEAD_INIT { .first = NULL }
#define HLIST_HEAD(name) struct hlist_head name = { .first = NULL }
#define INIT_HLIST_HEAD(ptr) ((ptr)->first = NULL)

static inline void INIT_HLIST_NODE(struct hlist_node *h)
{
	h->next = NULL;
	h->pprev = NULL;
}

static inline bool hlist_unhashed(const struct hlist_node *h)
{
	return !h->pprev;
}

static inline bool hlist_empty(const struct hlist_head *h)
{
	return !READ_ONCE(h->first);
}

static inline void __hlist_del(struct hlist_node *n)
{
	struct hlist_node *next = n->next;
	struct hlist_node **pprev = n->pprev;

	WRITE_ONCE(*pprev, next);
	if (next)
		next->pprev = pprev;
}

static inline void hlist_del(struct hlist_node *n)
{
	__hlist_del(n);
	n->next = HLIST_POISON1;
	n->pprev = HLIST_POISON2;
}

static inline void hlist_del_init(struct hlist_node *n)
{
	if (!hlist_unhashed(n)) {
		__hlist_del(n);
		INIT_HLIST_NODE(n);
	}
}

/* The store into head->first publishes the node. */
static inline void hlist_add_head(struct hlist_node *n, struct hlist_head *h)
{
	struct hlist_node *first = h->first;

	n->next = first;
	if (first)
		first->pprev = &n->next;
	WRITE_ONCE(h->first, n);
	n->pprev = &h->first;
}

/* Links n before next, which must be on a list. */
static inline void hlist_add_before(struct hlist_node *n, struct hlist_node *next)
{
	n->pprev = next->pprev;
	n->next = next;
	next->pprev = &n->next;
	WRITE_ONCE(*(n->pprev), n);
}

/* Links n after prev, which must be on a list. */
static inline void hlist_add_behind(struct hlist_node *n, struct hlist_node *prev)
{
	n->next = prev->next;
	WRITE_ONCE(prev->next, n);
	n->pprev = &prev->next;

	if (n->next)
		n->next->pprev = &n->next;
}

/* A node that looks hashed (hlist_del on it is harmless) on no list. */
static inline void hlist_add_fake(struct hlist_node *n)
{
	n->pprev = &n->next;
}

static inline bool hlist_fake(struct hlist_node *h)
{
	return h->pprev == &h->next;
}

static inline bool hlist_is_singular_node(struct hlist_node *n, struct hlist_head *h)
{
	return !n->next && n->pprev == &h->first;
}

/* Moves a whole list from old to new_head, leaving old empty. */
static inline void hlist_move_list(struct hlist_head *old, struct hlist_head *new_head)
{
	new_head->first = old->first;
	if (new_head->first)
		new_head->first->pprev = &new_head->first;
	old->first = NULL;
}

#define __hlist_check_member(type, member)                                       \
	static_assert(__same_type(((type *)0)->member, struct hlist_node),       \
		      "hlist iteration: member is not a struct hlist_node")

#define hlist_entry(ptr, type, member) container_of(ptr, type, member)

#define hlist_for_each(pos, head) for (pos = (head)->first; pos; pos = pos->next)

#define hlist_for_each_safe(pos, n, head)                                        \
	for (pos = (head)->first; pos && ({ n = pos->next; 1; }); pos = n)

#define hlist_entry_safe(ptr, type, member)                                      \
	({                                                                       \
		__typeof__(ptr) ____ptr = (ptr);                                 \
		____ptr ? hlist_entry(____ptr, type, member) : (type *)NULL;     \
	})

#define hlist_for_each_entry(pos, head, member)                                  \
	for (({ __hlist_check_member(__typeof__(*(pos)), member); }),            \
	     pos = hlist_entry_safe((head)->first, __typeof__(*(pos)), member);  \
	     pos; pos = hlist_entry_safe((pos)->member.next, __typeof__(*(pos)), member))

#define hlist_for_each_entry_continue(pos, member)                               \
	for (pos = hlist_entry_safe((pos)->member.next, __typeof__(*(pos)), member); \
	     pos; pos = hlist_entry_safe((pos)->member.next, __typeof__(*(pos)), member))

#define hlist_for_each_entry_from(pos, member)                                   \
	for (; pos; pos = hlist_entry_safe((pos)->member.next, __typeof__(*(pos)), member))

/* Safe against removal of the current entry; n is a struct hlist_node *. */
#define hlist_for_each_entry_safe(pos, n, head, member)                          \
	for (({ __hlist_check_member(__typeof__(*(pos)), member); }),            \
	     pos = hlist_entry_safe((head)->first, __typeof__(*(pos)), member);  \
	     pos && ({ n = pos->member.next; 1; });                              \
	     pos = hlist_entry_safe(n, __typeof__(*(pos)), member))

#endif
