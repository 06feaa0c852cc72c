/* The timer queue: timers ordered by expiry in a red-black tree, with the
 * earliest one cached so that it is found in O(1).  Used by the
 * high-resolution timers, alarm timers and the real-time clock; the owner's
 * lock protects it. */
#ifndef _TAREL_TIMERQUEUE_H
#define _TAREL_TIMERQUEUE_H

#include <tarel/ktime.h>
#include <tarel/rbtree.h>

struct timerqueue_node {
	struct rb_node node; /* empty (pointing to itself) while not queued */
	ktime_t expires;
};

struct timerqueue_head {
	struct rb_root_cached rb_root;
};

extern "C" {
/* True when node became the earliest timer. */
bool timerqueue_add(struct timerqueue_head *head, struct timerqueue_node *node);
/* True when the queue is still non-empty afterwards. */
bool timerqueue_del(struct timerqueue_head *head, struct timerqueue_node *node);
struct timerqueue_node *timerqueue_iterate_next(struct timerqueue_node *node);
}

/* The earliest timer, or NULL. */
static inline struct timerqueue_node *timerqueue_getnext(struct timerqueue_head *head)
{
	struct rb_node *leftmost = rb_first_cached(&head->rb_root);

	return rb_entry_safe(leftmost, struct timerqueue_node, node);
}

static inline void timerqueue_init(struct timerqueue_node *node)
{
	RB_CLEAR_NODE(&node->node);
}

static inline bool timerqueue_node_queued(struct timerqueue_node *node)
{
	return !RB_EMPTY_NODE(&node->node);
}

static inline void timerqueue_init_head(struct timerqueue_head *head)
{
	head->rb_root = RB_ROOT_CACHED;
}

#endif
