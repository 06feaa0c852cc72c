/* Hash-bucket lists with a lock per bucket.
 *
 * Bit 0 of a head's first pointer says the bucket is locked.  In this
 * real-time configuration the bit is set only while the head's raw
 * spinlock is held, so a writer never spins on a preempted writer; the
 * lock is held around list updates only.  Lock-free readers walk the
 * bucket under RCU and mask bit 0 off the first pointer. */
#ifndef _TAREL_LIST_BL_H
#define _TAREL_LIST_BL_H

#include <tarel/compiler.h>
#include <tarel/kernel.h>
#include <tarel/rcupdate.h>
#include <tarel/spinlock.h>

#define LIST_BL_LOCKMASK 1UL

struct hlist_bl_node {
	struct hlist_bl_node *next, **pprev;
};

struct hlist_bl_head {
	struct hlist_bl_node *first;
	raw_spinlock_t lock;
};

static inline void INIT_HLIST_BL_HEAD(struct hlist_bl_head *h)
{
	h->first = nullptr;
	raw_spin_lock_init(&h->lock);
}

static inline void INIT_HLIST_BL_NODE(struct hlist_bl_node *h)
{
	h->next = nullptr;
	h->pprev = nullptr;
}

static inline bool hlist_bl_unhashed(const struct hlist_bl_node *h)
{
	return !h->pprev;
}

static inline struct hlist_bl_node *hlist_bl_first(struct hlist_bl_head *h)
{
	return (struct hlist_bl_node *)((unsigned long)READ_ONCE(h->first) & ~LIST_BL_LOCKMASK);
}

static inline void hlist_bl_set_first(struct hlist_bl_head *h, struct hlist_bl_node *n)
{
	WRITE_ONCE(h->first, (struct hlist_bl_node *)((unsigned long)n | LIST_BL_LOCKMASK));
}

static inline bool hlist_bl_empty(struct hlist_bl_head *h)
{
	return !((unsigned long)READ_ONCE(h->first) & ~LIST_BL_LOCKMASK);
}

static inline void hlist_bl_lock(struct hlist_bl_head *b)
{
	raw_spin_lock(&b->lock);
	WRITE_ONCE(b->first, (struct hlist_bl_node *)((unsigned long)b->first | LIST_BL_LOCKMASK));
}

static inline void hlist_bl_unlock(struct hlist_bl_head *b)
{
	WRITE_ONCE(b->first, (struct hlist_bl_node *)((unsigned long)b->first & ~LIST_BL_LOCKMASK));
	raw_spin_unlock(&b->lock);
}

static inline bool hlist_bl_is_locked(struct hlist_bl_head *b)
{
	return (unsigned long)READ_ONCE(b->first) & LIST_BL_LOCKMASK;
}

/* The bucket lock is held. */
static inline void hlist_bl_add_head_rcu(struct hlist_bl_node *n, struct hlist_bl_head *h)
{
	struct hlist_bl_node *first = hlist_bl_first(h);

	n->next = first;
	if (first)
		first->pprev = &n->next;
	n->pprev = &h->first;
	/* Publish n only once its links are set. */
	smp_wmb();
	hlist_bl_set_first(h, n);
}

static inline void hlist_bl_add_head(struct hlist_bl_node *n, struct hlist_bl_head *h)
{
	hlist_bl_add_head_rcu(n, h);
}

/* The bucket lock is held.  A lock-free reader standing on n still finds
 * its next link. */
static inline void __hlist_bl_del(struct hlist_bl_node *n)
{
	struct hlist_bl_node *next = n->next;
	struct hlist_bl_node **pprev = n->pprev;

	/* The head's first pointer keeps its lock bit. */
	WRITE_ONCE(*pprev, (struct hlist_bl_node *)((unsigned long)next |
						    ((unsigned long)*pprev & LIST_BL_LOCKMASK)));
	if (next)
		next->pprev = pprev;
}

static inline void hlist_bl_del_rcu(struct hlist_bl_node *n)
{
	__hlist_bl_del(n);
	n->pprev = (struct hlist_bl_node **)LIST_POISON2;
}

static inline void hlist_bl_del_init(struct hlist_bl_node *n)
{
	if (!hlist_bl_unhashed(n)) {
		__hlist_bl_del(n);
		INIT_HLIST_BL_NODE(n);
	}
}

#define hlist_bl_for_each_entry_rcu(tpos, pos, head, member)                     \
	for (pos = hlist_bl_first(head);                                         \
	     pos && ({ tpos = hlist_entry(pos, typeof(*tpos), member); 1; });    \
	     pos = READ_ONCE(pos->next))

#define hlist_bl_for_each_entry(tpos, pos, head, member)                         \
	hlist_bl_for_each_entry_rcu(tpos, pos, head, member)

#endif
