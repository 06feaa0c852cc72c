/* RCU callback lists.
 *
 * rcu_cblist is a plain list of callbacks that carries them between lists
 * and to the invoker.  rcu_segcblist is the per-CPU list of one RCU
 * flavour (or one sleepable domain): one singly linked list cut into four
 * consecutive segments, so that whole groups of callbacks move forward
 * with a few pointer stores when grace periods end.
 *
 * Neither takes a lock: the caller holds whatever protects the list (the
 * leaf node's lock or disabled interrupts for the tree flavours).  The
 * counts are written before the callback is linked, with a full barrier
 * between, so that a lockless reader of the count never sees a callback
 * that is not counted. */
#ifndef _TAREL_RCU_SEGCBLIST_H
#define _TAREL_RCU_SEGCBLIST_H

#include <tarel/compiler.h>
#include <tarel/types.h>

struct rcu_cblist {
	struct rcu_head *head;
	struct rcu_head **tail;
	/* May go below zero: the invoker counts down from zero and the
	 * negative count is added back into the segmented list. */
	long len;
	long len_lazy;
};

#define RCU_CBLIST_INITIALIZER(n) { .head = NULL, .tail = &n.head, .len = 0, .len_lazy = 0 }

/* The segments, in list order. */
#define RCU_DONE_TAIL 0		/* grace period ended: ready to invoke */
#define RCU_WAIT_TAIL 1		/* waiting for gp_seq[RCU_WAIT_TAIL] */
#define RCU_NEXT_READY_TAIL 2	/* waiting for gp_seq[RCU_NEXT_READY_TAIL] */
#define RCU_NEXT_TAIL 3		/* new, no grace period assigned yet */
#define RCU_CBLIST_NSEGS 4

struct rcu_segcblist {
	struct rcu_head *head;
	/* The address of the next field of each segment's last callback;
	 * an empty segment has the tail of the one before it (of head for
	 * the first).  tails[RCU_NEXT_TAIL] NULL: the list is disabled. */
	struct rcu_head **tails[RCU_CBLIST_NSEGS];
	unsigned long gp_seq[RCU_CBLIST_NSEGS];
	long len;
	long len_lazy;
};

/* A callback whose function value is below this is a deferred kfree of
 * the object that holds it at that offset (a lazy callback). */
#define RCU_LAZY_OFFSET_LIMIT 4096

static inline bool __is_kfree_rcu_offset(unsigned long offset)
{
	return offset < RCU_LAZY_OFFSET_LIMIT;
}

/* Wrap-safe order of grace-period numbers. */
static inline bool rcu_seq_lt(unsigned long a, unsigned long b)
{
	return (long)(a - b) < 0;
}
static inline bool rcu_seq_le(unsigned long a, unsigned long b)
{
	return (long)(a - b) <= 0;
}
static inline bool rcu_seq_gt(unsigned long a, unsigned long b)
{
	return (long)(a - b) > 0;
}
static inline bool rcu_seq_ge(unsigned long a, unsigned long b)
{
	return (long)(a - b) >= 0;
}

static inline bool rcu_cblist_empty(const struct rcu_cblist *rclp)
{
	return !rclp->head;
}

static inline long rcu_segcblist_n_cbs(const struct rcu_segcblist *rsclp)
{
	return READ_ONCE(rsclp->len);
}

static inline long rcu_segcblist_n_lazy_cbs(const struct rcu_segcblist *rsclp)
{
	return rsclp->len_lazy;
}

static inline bool rcu_segcblist_empty(const struct rcu_segcblist *rsclp)
{
	return !rsclp->head;
}

static inline bool rcu_segcblist_is_enabled(const struct rcu_segcblist *rsclp)
{
	return !!rsclp->tails[RCU_NEXT_TAIL];
}

/* Whether segment seg and every one after it are empty. */
static inline bool rcu_segcblist_restempty(const struct rcu_segcblist *rsclp, int seg)
{
	return !*rsclp->tails[seg];
}

/* Whether segment seg holds no callback. */
static inline bool rcu_segcblist_segempty(const struct rcu_segcblist *rsclp, int seg)
{
	if (seg == RCU_DONE_TAIL)
		return &rsclp->head == rsclp->tails[RCU_DONE_TAIL];
	return rsclp->tails[seg - 1] == rsclp->tails[seg];
}

extern "C" {
void rcu_cblist_init(struct rcu_cblist *rclp);
struct rcu_head *rcu_cblist_dequeue(struct rcu_cblist *rclp);

void rcu_segcblist_init(struct rcu_segcblist *rsclp);
void rcu_segcblist_disable(struct rcu_segcblist *rsclp);
bool rcu_segcblist_ready_cbs(struct rcu_segcblist *rsclp);
bool rcu_segcblist_pend_cbs(struct rcu_segcblist *rsclp);
struct rcu_head *rcu_segcblist_first_cb(struct rcu_segcblist *rsclp);
struct rcu_head *rcu_segcblist_first_pend_cb(struct rcu_segcblist *rsclp);
void rcu_segcblist_enqueue(struct rcu_segcblist *rsclp, struct rcu_head *rhp, bool lazy);
bool rcu_segcblist_entrain(struct rcu_segcblist *rsclp, struct rcu_head *rhp, bool lazy);
void rcu_segcblist_extract_count(struct rcu_segcblist *rsclp, struct rcu_cblist *rclp);
void rcu_segcblist_extract_done_cbs(struct rcu_segcblist *rsclp, struct rcu_cblist *rclp);
void rcu_segcblist_extract_pend_cbs(struct rcu_segcblist *rsclp, struct rcu_cblist *rclp);
void rcu_segcblist_insert_count(struct rcu_segcblist *rsclp, struct rcu_cblist *rclp);
void rcu_segcblist_insert_done_cbs(struct rcu_segcblist *rsclp, struct rcu_cblist *rclp);
void rcu_segcblist_insert_pend_cbs(struct rcu_segcblist *rsclp, struct rcu_cblist *rclp);
void rcu_segcblist_advance(struct rcu_segcblist *rsclp, unsigned long seq);
bool rcu_segcblist_accelerate(struct rcu_segcblist *rsclp, unsigned long seq);
void rcu_segcblist_merge(struct rcu_segcblist *dst, struct rcu_segcblist *src);
}

#endif
