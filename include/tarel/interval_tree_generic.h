/* Interval trees over any structure that embeds an rb_node.
 *
 * INTERVAL_TREE_DEFINE(ITSTRUCT, ITRB, ITTYPE, ITSUBTREE, ITSTART, ITLAST,
 *                      ITSTATIC, ITPREFIX)
 * defines ITPREFIX_insert, _remove, _iter_first and _iter_next for closed
 * intervals [ITSTART(node), ITLAST(node)] of type ITTYPE, ordered by start
 * (equal starts go to the right) in an rb_root_cached.  Each node keeps in
 * ITSUBTREE the largest ITLAST of its subtree, which lets a search skip
 * every subtree that ends before the query starts. */
#ifndef _TAREL_INTERVAL_TREE_GENERIC_H
#define _TAREL_INTERVAL_TREE_GENERIC_H

#include <tarel/rbtree_augmented.h>

#define INTERVAL_TREE_DEFINE(ITSTRUCT, ITRB, ITTYPE, ITSUBTREE, ITSTART, ITLAST, ITSTATIC, \
			     ITPREFIX)                                           \
                                                                                 \
	static inline ITTYPE ITPREFIX##_compute_subtree_last(ITSTRUCT *node)     \
	{                                                                        \
		ITTYPE max = ITLAST(node), subtree_last;                         \
		if (node->ITRB.rb_left) {                                        \
			subtree_last = rb_entry(node->ITRB.rb_left, ITSTRUCT, ITRB)->ITSUBTREE; \
			if (max < subtree_last)                                  \
				max = subtree_last;                              \
		}                                                                \
		if (node->ITRB.rb_right) {                                       \
			subtree_last = rb_entry(node->ITRB.rb_right, ITSTRUCT, ITRB)->ITSUBTREE; \
			if (max < subtree_last)                                  \
				max = subtree_last;                              \
		}                                                                \
		return max;                                                      \
	}                                                                        \
                                                                                 \
	RB_DECLARE_CALLBACKS(static, ITPREFIX##_augment, ITSTRUCT, ITRB, ITTYPE, ITSUBTREE, \
			     ITPREFIX##_compute_subtree_last)                    \
                                                                                 \
	/* Insert: raise the subtree maxima along the descent, then link. */    \
	ITSTATIC void ITPREFIX##_insert(ITSTRUCT *node, struct rb_root_cached *root) \
	{                                                                        \
		struct rb_node **link = &root->rb_root.rb_node, *rb_parent = NULL; \
		ITTYPE start = ITSTART(node), last = ITLAST(node);               \
		ITSTRUCT *parent;                                                \
		bool leftmost = true;                                            \
                                                                                 \
		while (*link) {                                                  \
			rb_parent = *link;                                       \
			parent = rb_entry(rb_parent, ITSTRUCT, ITRB);            \
			if (parent->ITSUBTREE < last)                            \
				parent->ITSUBTREE = last;                        \
			if (start < ITSTART(parent)) {                           \
				link = &parent->ITRB.rb_left;                    \
			} else {                                                 \
				link = &parent->ITRB.rb_right;                   \
				leftmost = false;                                \
			}                                                        \
		}                                                                \
                                                                                 \
		node->ITSUBTREE = last;                                          \
		rb_link_node(&node->ITRB, rb_parent, link);                      \
		rb_insert_augmented_cached(&node->ITRB, root, leftmost,          \
					   &ITPREFIX##_augment);                 \
	}                                                                        \
                                                                                 \
	ITSTATIC void ITPREFIX##_remove(ITSTRUCT *node, struct rb_root_cached *root) \
	{                                                                        \
		rb_erase_augmented_cached(&node->ITRB, root, &ITPREFIX##_augment); \
	}                                                                        \
                                                                                 \
	/* The overlapping node of node's subtree with the smallest start, or   \
	 * NULL.  Entered with start <= node->ITSUBTREE. */                     \
	static ITSTRUCT *ITPREFIX##_subtree_search(ITSTRUCT *node, ITTYPE start, ITTYPE last) \
	{                                                                        \
		while (true) {                                                   \
			if (node->ITRB.rb_left) {                                \
				ITSTRUCT *left = rb_entry(node->ITRB.rb_left, ITSTRUCT, ITRB); \
				if (start <= left->ITSUBTREE) {                  \
					/* Some interval on the left ends at or \
					 * after start, and all of them start   \
					 * no later than node: the answer, if   \
					 * any, is there. */                    \
					node = left;                             \
					continue;                                \
				}                                                \
			}                                                        \
			if (ITSTART(node) <= last) {                             \
				if (start <= ITLAST(node))                       \
					return node;                             \
				if (node->ITRB.rb_right) {                       \
					node = rb_entry(node->ITRB.rb_right, ITSTRUCT, ITRB); \
					if (start <= node->ITSUBTREE)            \
						continue;                        \
				}                                                \
			}                                                        \
			return NULL;                                             \
		}                                                                \
	}                                                                        \
                                                                                 \
	ITSTATIC ITSTRUCT *ITPREFIX##_iter_first(struct rb_root_cached *root, ITTYPE start, \
						 ITTYPE last)                    \
	{                                                                        \
		ITSTRUCT *node, *leftmost;                                       \
                                                                                 \
		if (!root->rb_root.rb_node)                                      \
			return NULL;                                             \
                                                                                 \
		/* Nothing ends at or after start, or everything starts after   \
		 * last: cheap rejections before the descent. */                \
		node = rb_entry(root->rb_root.rb_node, ITSTRUCT, ITRB);          \
		if (node->ITSUBTREE < start)                                     \
			return NULL;                                             \
		leftmost = rb_entry(root->rb_leftmost, ITSTRUCT, ITRB);          \
		if (ITSTART(leftmost) > last)                                    \
			return NULL;                                             \
                                                                                 \
		return ITPREFIX##_subtree_search(node, start, last);             \
	}                                                                        \
                                                                                 \
	ITSTATIC ITSTRUCT *ITPREFIX##_iter_next(ITSTRUCT *node, ITTYPE start, ITTYPE last) \
	{                                                                        \
		struct rb_node *rb = node->ITRB.rb_right, *prev;                 \
                                                                                 \
		while (true) {                                                   \
			/* The right subtree holds the next starts. */          \
			if (rb) {                                                \
				ITSTRUCT *right = rb_entry(rb, ITSTRUCT, ITRB);  \
				if (start <= right->ITSUBTREE)                   \
					return ITPREFIX##_subtree_search(right, start, last); \
			}                                                        \
                                                                                 \
			/* Else climb to the first ancestor reached from its    \
			 * left side. */                                        \
			do {                                                     \
				rb = rb_parent(&node->ITRB);                     \
				if (!rb)                                         \
					return NULL;                             \
				prev = &node->ITRB;                              \
				node = rb_entry(rb, ITSTRUCT, ITRB);             \
				rb = node->ITRB.rb_right;                        \
			} while (prev == rb);                                    \
                                                                                 \
			if (last < ITSTART(node))                                \
				return NULL;                                     \
			else if (start <= ITLAST(node))                          \
				return node;                                     \
		}                                                                \
	}

#endif
