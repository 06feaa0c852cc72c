/* RCU callback lists (tarel/rcu_segcblist.h).
 *
 * Invariants of a segmented list: the four tails are ordered along the
 * list; tails[RCU_NEXT_TAIL] is the address of the last next field; a
 * disabled list (tails[RCU_NEXT_TAIL] NULL) is empty with both counts
 * zero.  Only gp_seq[RCU_WAIT_TAIL] and gp_seq[RCU_NEXT_READY_TAIL] mean
 * anything. */
#include <asm/barrier.h>
#include <tarel/bug.h>
#include <tarel/rcu_segcblist.h>

extern "C" {

void rcu_cblist_init(struct rcu_cblist *rclp)
{
	rclp->head = NULL;
	rclp->tail = &rclp->head;
	rclp->len = 0;
	rclp->len_lazy = 0;
}

/* The caller uncounts a lazy callback itself. */
struct rcu_head *rcu_cblist_dequeue(struct rcu_cblist *rclp)
{
	struct rcu_head *rhp = rclp->head;

	if (!rhp)
		return NULL;
	rclp->len--;
	rclp->head = rhp->next;
	if (!rclp->head)
		rclp->tail = &rclp->head;
	return rhp;
}

/* Empty and enabled; gp_seq is left alone. */
void rcu_segcblist_init(struct rcu_segcblist *rsclp)
{
	rsclp->head = NULL;
	for (int i = 0; i < RCU_CBLIST_NSEGS; i++)
		rsclp->tails[i] = &rsclp->head;
	rsclp->len = 0;
	rsclp->len_lazy = 0;
}

void rcu_segcblist_disable(struct rcu_segcblist *rsclp)
{
	WARN_ON_ONCE(!rcu_segcblist_empty(rsclp));
	WARN_ON_ONCE(rcu_segcblist_n_cbs(rsclp));
	WARN_ON_ONCE(rcu_segcblist_n_lazy_cbs(rsclp));
	rsclp->tails[RCU_NEXT_TAIL] = NULL;
}

bool rcu_segcblist_ready_cbs(struct rcu_segcblist *rsclp)
{
	return rcu_segcblist_is_enabled(rsclp) && &rsclp->head != rsclp->tails[RCU_DONE_TAIL];
}

bool rcu_segcblist_pend_cbs(struct rcu_segcblist *rsclp)
{
	return rcu_segcblist_is_enabled(rsclp) && !rcu_segcblist_restempty(rsclp, RCU_DONE_TAIL);
}

struct rcu_head *rcu_segcblist_first_cb(struct rcu_segcblist *rsclp)
{
	return rcu_segcblist_is_enabled(rsclp) ? rsclp->head : NULL;
}

struct rcu_head *rcu_segcblist_first_pend_cb(struct rcu_segcblist *rsclp)
{
	return rcu_segcblist_is_enabled(rsclp) ? *rsclp->tails[RCU_DONE_TAIL] : NULL;
}

static void count_one(struct rcu_segcblist *rsclp, bool lazy)
{
	WRITE_ONCE(rsclp->len, rsclp->len + 1);
	if (lazy)
		rsclp->len_lazy++;
	/* A barrier that reads the count without the lock sees the
	 * callback counted before it can find it linked. */
	smp_mb();
}

void rcu_segcblist_enqueue(struct rcu_segcblist *rsclp, struct rcu_head *rhp, bool lazy)
{
	count_one(rsclp, lazy);
	rhp->next = NULL;
	WRITE_ONCE(*rsclp->tails[RCU_NEXT_TAIL], rhp);
	WRITE_ONCE(rsclp->tails[RCU_NEXT_TAIL], &rhp->next);
}

/* Appends rhp to the last non-empty segment, so that it runs after every
 * callback queued so far and with the grace period of the last of them.
 * False, doing nothing, on a list with no callback. */
bool rcu_segcblist_entrain(struct rcu_segcblist *rsclp, struct rcu_head *rhp, bool lazy)
{
	int i;

	if (rcu_segcblist_n_cbs(rsclp) == 0)
		return false;
	count_one(rsclp, lazy);
	rhp->next = NULL;
	for (i = RCU_NEXT_TAIL; i > RCU_DONE_TAIL; i--)
		if (rsclp->tails[i] != rsclp->tails[i - 1])
			break;
	WRITE_ONCE(*rsclp->tails[i], rhp);
	for (; i <= RCU_NEXT_TAIL; i++)
		WRITE_ONCE(rsclp->tails[i], &rhp->next);
	return true;
}

void rcu_segcblist_extract_count(struct rcu_segcblist *rsclp, struct rcu_cblist *rclp)
{
	rclp->len_lazy += rsclp->len_lazy;
	rclp->len += rsclp->len;
	rsclp->len_lazy = 0;
	WRITE_ONCE(rsclp->len, 0);
}

/* Moves the done segment to the end of rclp; the counts stay. */
void rcu_segcblist_extract_done_cbs(struct rcu_segcblist *rsclp, struct rcu_cblist *rclp)
{
	struct rcu_head **done_tail = rsclp->tails[RCU_DONE_TAIL];

	if (!rcu_segcblist_ready_cbs(rsclp))
		return;
	*rclp->tail = rsclp->head;
	WRITE_ONCE(rsclp->head, *done_tail);
	WRITE_ONCE(*done_tail, NULL);
	rclp->tail = done_tail;
	for (int i = RCU_CBLIST_NSEGS - 1; i >= RCU_DONE_TAIL; i--)
		if (rsclp->tails[i] == done_tail)
			WRITE_ONCE(rsclp->tails[i], &rsclp->head);
}

/* Moves every callback after the done segment to the end of rclp. */
void rcu_segcblist_extract_pend_cbs(struct rcu_segcblist *rsclp, struct rcu_cblist *rclp)
{
	if (!rcu_segcblist_pend_cbs(rsclp))
		return;
	*rclp->tail = *rsclp->tails[RCU_DONE_TAIL];
	rclp->tail = rsclp->tails[RCU_NEXT_TAIL];
	WRITE_ONCE(*rsclp->tails[RCU_DONE_TAIL], NULL);
	for (int i = RCU_DONE_TAIL + 1; i < RCU_CBLIST_NSEGS; i++)
		WRITE_ONCE(rsclp->tails[i], rsclp->tails[RCU_DONE_TAIL]);
}

void rcu_segcblist_insert_count(struct rcu_segcblist *rsclp, struct rcu_cblist *rclp)
{
	rsclp->len_lazy += rclp->len_lazy;
	/* The invoker's negative count comes back here: the barrier keeps
	 * the count from dropping before the callbacks left the list. */
	smp_mb();
	WRITE_ONCE(rsclp->len, rsclp->len + rclp->len);
	rclp->len_lazy = 0;
	rclp->len = 0;
}

/* Puts rclp's callbacks in front of the list, in the done segment. */
void rcu_segcblist_insert_done_cbs(struct rcu_segcblist *rsclp, struct rcu_cblist *rclp)
{
	if (!rclp->head)
		return;
	*rclp->tail = rsclp->head;
	WRITE_ONCE(rsclp->head, rclp->head);
	for (int i = RCU_DONE_TAIL; i < RCU_CBLIST_NSEGS; i++) {
		if (&rsclp->head != rsclp->tails[i])
			break;
		WRITE_ONCE(rsclp->tails[i], rclp->tail);
	}
	rclp->head = NULL;
	rclp->tail = &rclp->head;
}

/* Appends rclp's callbacks to the next segment. */
void rcu_segcblist_insert_pend_cbs(struct rcu_segcblist *rsclp, struct rcu_cblist *rclp)
{
	if (!rclp->head)
		return;
	WRITE_ONCE(*rsclp->tails[RCU_NEXT_TAIL], rclp->head);
	WRITE_ONCE(rsclp->tails[RCU_NEXT_TAIL], rclp->tail);
	rclp->head = NULL;
	rclp->tail = &rclp->head;
}

/* Moves to the done segment every segment whose grace period seq shows
 * complete. */
void rcu_segcblist_advance(struct rcu_segcblist *rsclp, unsigned long seq)
{
	WARN_ON_ONCE(!rcu_segcblist_is_enabled(rsclp));
	if (rcu_segcblist_restempty(rsclp, RCU_DONE_TAIL))
		return;
	if (rcu_seq_lt(seq, rsclp->gp_seq[RCU_WAIT_TAIL]))
		return;
	WRITE_ONCE(rsclp->tails[RCU_DONE_TAIL], rsclp->tails[RCU_WAIT_TAIL]);
	if (!rcu_seq_lt(seq, rsclp->gp_seq[RCU_NEXT_READY_TAIL])) {
		WRITE_ONCE(rsclp->tails[RCU_DONE_TAIL], rsclp->tails[RCU_NEXT_READY_TAIL]);
		WRITE_ONCE(rsclp->tails[RCU_WAIT_TAIL], rsclp->tails[RCU_NEXT_READY_TAIL]);
		return;
	}
	if (rsclp->tails[RCU_WAIT_TAIL] == rsclp->tails[RCU_NEXT_TAIL])
		return;
	/* Only the wait segment was done: the next-ready one moves down. */
	WRITE_ONCE(rsclp->tails[RCU_WAIT_TAIL], rsclp->tails[RCU_NEXT_READY_TAIL]);
	rsclp->gp_seq[RCU_WAIT_TAIL] = rsclp->gp_seq[RCU_NEXT_READY_TAIL];
}

/* Gives the grace period seq to the callbacks that have none, merging
 * them with any later segment; true when it assigned any. */
bool rcu_segcblist_accelerate(struct rcu_segcblist *rsclp, unsigned long seq)
{
	int i;

	WARN_ON_ONCE(!rcu_segcblist_is_enabled(rsclp));
	if (rcu_segcblist_restempty(rsclp, RCU_DONE_TAIL))
		return false;
	for (i = RCU_NEXT_READY_TAIL; i > RCU_DONE_TAIL; i--)
		if (rsclp->tails[i] != rsclp->tails[i - 1] &&
		    rcu_seq_lt(rsclp->gp_seq[i], seq))
			break;
	/* Every segment already waits for an earlier grace period. */
	if (++i >= RCU_NEXT_TAIL)
		return false;
	for (; i < RCU_NEXT_TAIL; i++) {
		WRITE_ONCE(rsclp->tails[i], rsclp->tails[RCU_NEXT_TAIL]);
		rsclp->gp_seq[i] = seq;
	}
	return true;
}

/* Moves all of src's callbacks into dst: ready ones stay ready, the rest
 * join dst's next segment and lose their grace period. */
void rcu_segcblist_merge(struct rcu_segcblist *dst, struct rcu_segcblist *src)
{
	struct rcu_cblist donecbs, pendcbs;

	rcu_cblist_init(&donecbs);
	rcu_cblist_init(&pendcbs);
	rcu_segcblist_extract_count(src, &donecbs);
	rcu_segcblist_extract_done_cbs(src, &donecbs);
	rcu_segcblist_extract_pend_cbs(src, &pendcbs);
	rcu_segcblist_insert_count(dst, &donecbs);
	rcu_segcblist_insert_done_cbs(dst, &donecbs);
	rcu_segcblist_insert_pend_cbs(dst, &pendcbs);
	rcu_segcblist_init(src);
}

} /* extern "C" */
