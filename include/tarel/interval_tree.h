/* The interval tree of unsigned long closed intervals [start, last]. */
#ifndef _TAREL_INTERVAL_TREE_H
#define _TAREL_INTERVAL_TREE_H

#include <tarel/rbtree.h>

struct interval_tree_node {
	struct rb_node rb;
	unsigned long start; /* first of the interval */
	unsigned long last; /* last of the interval (inclusive) */
	unsigned long __subtree_last; /* largest last in this subtree */
};

extern "C" {
void interval_tree_insert(struct interval_tree_node *node, struct rb_root_cached *root);
void interval_tree_remove(struct interval_tree_node *node, struct rb_root_cached *root);
/* The overlapping node with the smallest start, or NULL. */
struct interval_tree_node *interval_tree_iter_first(struct rb_root_cached *root,
						    unsigned long start, unsigned long last);
/* The next overlapping node in start order, or NULL. */
struct interval_tree_node *interval_tree_iter_next(struct interval_tree_node *node,
						   unsigned long start, unsigned long last);
}

#endif
