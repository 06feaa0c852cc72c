/* Augmented red-black trees: each node keeps a value computed from its
 * subtree (for example the largest interval end below it).  Rebalancing
 * keeps the values right through three callbacks:
 *
 *   propagate(node, stop)  recompute from node upwards until stop;
 *   copy(old, new)         new takes old's value (new replaced old);
 *   rotate(old, new)       after a rotation in which new took old's place:
 *                          new gets old's value and old's is recomputed.
 *
 * The user links a node after updating the values along its descent, then
 * calls rb_insert_augmented; erasing is rb_erase_augmented.  Also the colour
 * helpers that the tree code and inline users share. */
#ifndef _TAREL_RBTREE_AUGMENTED_H
#define _TAREL_RBTREE_AUGMENTED_H

#include <tarel/compiler.h>
#include <tarel/rbtree.h>

struct rb_augment_callbacks {
	void (*propagate)(struct rb_node *node, struct rb_node *stop);
	void (*copy)(struct rb_node *old, struct rb_node *node_new);
	void (*rotate)(struct rb_node *old, struct rb_node *node_new);
};

extern "C" {
/* Insertion rebalance with a rotate callback; when newleft, *leftmost
 * becomes node (leftmost may point at a cached root's rb_leftmost, or be
 * NULL when newleft is false). */
void __rb_insert_augmented(struct rb_node *node, struct rb_root *root, bool newleft,
			   struct rb_node **leftmost,
			   void (*augment_rotate)(struct rb_node *old, struct rb_node *node_new));
/* Removal rebalance, after an unlink done by __rb_erase_augmented. */
void __rb_erase_color(struct rb_node *parent, struct rb_root *root,
		      void (*augment_rotate)(struct rb_node *old, struct rb_node *node_new));
}

static inline void rb_insert_augmented(struct rb_node *node, struct rb_root *root,
				       const struct rb_augment_callbacks *augment)
{
	__rb_insert_augmented(node, root, false, NULL, augment->rotate);
}

static inline void rb_insert_augmented_cached(struct rb_node *node, struct rb_root_cached *root,
					      bool newleft,
					      const struct rb_augment_callbacks *augment)
{
	__rb_insert_augmented(node, &root->rb_root, newleft, &root->rb_leftmost, augment->rotate);
}

/* Declares the three callbacks and their table for a structure whose
 * augmented field rbaugmented (of type rbtype) is rbcompute(node). */
#define RB_DECLARE_CALLBACKS(rbstatic, rbname, rbstruct, rbfield, rbtype, rbaugmented,  \
			     rbcompute)                                          \
	static inline void rbname##_propagate(struct rb_node *rb, struct rb_node *stop) \
	{                                                                        \
		while (rb != stop) {                                             \
			rbstruct *node = rb_entry(rb, rbstruct, rbfield);        \
			rbtype augmented = rbcompute(node);                      \
			if (node->rbaugmented == augmented)                      \
				break;                                           \
			node->rbaugmented = augmented;                           \
			rb = rb_parent(&node->rbfield);                          \
		}                                                                \
	}                                                                        \
	static inline void rbname##_copy(struct rb_node *rb_old, struct rb_node *rb_new) \
	{                                                                        \
		rbstruct *old = rb_entry(rb_old, rbstruct, rbfield);             \
		rbstruct *node_new = rb_entry(rb_new, rbstruct, rbfield);        \
		node_new->rbaugmented = old->rbaugmented;                        \
	}                                                                        \
	static void rbname##_rotate(struct rb_node *rb_old, struct rb_node *rb_new) \
	{                                                                        \
		rbstruct *old = rb_entry(rb_old, rbstruct, rbfield);             \
		rbstruct *node_new = rb_entry(rb_new, rbstruct, rbfield);        \
		node_new->rbaugmented = old->rbaugmented;                        \
		old->rbaugmented = rbcompute(old);                               \
	}                                                                        \
	rbstatic const struct rb_augment_callbacks rbname = {                    \
		.propagate = rbname##_propagate,                                 \
		.copy = rbname##_copy,                                           \
		.rotate = rbname##_rotate,                                       \
	};

#define RB_RED 0
#define RB_BLACK 1

#define __rb_parent(pc) ((struct rb_node *)((pc) & ~3UL))

#define __rb_color(pc) ((pc) & 1)
#define __rb_is_black(pc) __rb_color(pc)
#define __rb_is_red(pc) (!__rb_color(pc))
#define rb_color(rb) __rb_color((rb)->__rb_parent_color)
#define rb_is_red(rb) __rb_is_red((rb)->__rb_parent_color)
#define rb_is_black(rb) __rb_is_black((rb)->__rb_parent_color)

static inline void rb_set_parent(struct rb_node *rb, struct rb_node *p)
{
	rb->__rb_parent_color = rb_color(rb) | (unsigned long)p;
}

static inline void rb_set_parent_color(struct rb_node *rb, struct rb_node *p, int color)
{
	rb->__rb_parent_color = (unsigned long)p | color;
}

/* Switches the link that pointed at old (in parent, or the root) to
 * node_new, as one store. */
static inline void __rb_change_child(struct rb_node *old, struct rb_node *node_new,
				     struct rb_node *parent, struct rb_root *root)
{
	if (parent) {
		if (parent->rb_left == old)
			WRITE_ONCE(parent->rb_left, node_new);
		else
			WRITE_ONCE(parent->rb_right, node_new);
	} else {
		WRITE_ONCE(root->rb_node, node_new);
	}
}

/* The same as a publishing store, for node_new initialised just before. */
static inline void __rb_change_child_rcu(struct rb_node *old, struct rb_node *node_new,
					 struct rb_node *parent, struct rb_root *root)
{
	if (parent) {
		if (parent->rb_left == old)
			smp_store_release(&parent->rb_left, node_new);
		else
			smp_store_release(&parent->rb_right, node_new);
	} else {
		smp_store_release(&root->rb_node, node_new);
	}
}

/* Unlinks node; returns the node where the removal rebalance must start,
 * or NULL when the colours already balance.  leftmost, when given, is the
 * cached leftmost pointer, moved on first if node is the leftmost. */
static __always_inline struct rb_node *
__rb_erase_augmented(struct rb_node *node, struct rb_root *root, struct rb_node **leftmost,
		     const struct rb_augment_callbacks *augment)
{
	struct rb_node *child = node->rb_right;
	struct rb_node *tmp = node->rb_left;
	struct rb_node *parent, *rebalance;
	unsigned long pc;

	if (leftmost && node == *leftmost)
		*leftmost = rb_next(node);

	if (!tmp) {
		/* At most a right child, which is then red with no children:
		 * it takes node's place and colour and nothing else changes. */
		pc = node->__rb_parent_color;
		parent = __rb_parent(pc);
		__rb_change_child(node, child, parent, root);
		if (child) {
			child->__rb_parent_color = pc;
			rebalance = NULL;
		} else {
			rebalance = __rb_is_black(pc) ? parent : NULL;
		}
		tmp = parent;
	} else if (!child) {
		/* Only a left child: red with no children, as above. */
		tmp->__rb_parent_color = pc = node->__rb_parent_color;
		parent = __rb_parent(pc);
		__rb_change_child(node, tmp, parent, root);
		rebalance = NULL;
		tmp = parent;
	} else {
		struct rb_node *successor = child, *child2;

		tmp = child->rb_left;
		if (!tmp) {
			/* The successor is node's right child. */
			parent = successor;
			child2 = successor->rb_right;

			augment->copy(node, successor);
		} else {
			/* The successor is the leftmost node of the right
			 * subtree: its parent adopts the successor's right
			 * child, and the successor takes node's right child. */
			do {
				parent = successor;
				successor = tmp;
				tmp = tmp->rb_left;
			} while (tmp);
			child2 = successor->rb_right;
			WRITE_ONCE(parent->rb_left, child2);
			WRITE_ONCE(successor->rb_right, child);
			rb_set_parent(child, successor);

			augment->copy(node, successor);
			augment->propagate(parent, successor);
		}

		tmp = node->rb_left;
		WRITE_ONCE(successor->rb_left, tmp);
		rb_set_parent(tmp, successor);

		pc = node->__rb_parent_color;
		tmp = __rb_parent(pc);
		__rb_change_child(node, successor, tmp, root);

		if (child2) {
			successor->__rb_parent_color = pc;
			rb_set_parent_color(child2, parent, RB_BLACK);
			rebalance = NULL;
		} else {
			unsigned long pc2 = successor->__rb_parent_color;

			successor->__rb_parent_color = pc;
			rebalance = __rb_is_black(pc2) ? parent : NULL;
		}
		tmp = successor;
	}

	augment->propagate(tmp, NULL);
	return rebalance;
}

static __always_inline void rb_erase_augmented(struct rb_node *node, struct rb_root *root,
					       const struct rb_augment_callbacks *augment)
{
	struct rb_node *rebalance = __rb_erase_augmented(node, root, NULL, augment);

	if (rebalance)
		__rb_erase_color(rebalance, root, augment->rotate);
}

static __always_inline void rb_erase_augmented_cached(struct rb_node *node,
						      struct rb_root_cached *root,
						      const struct rb_augment_callbacks *augment)
{
	struct rb_node *rebalance =
		__rb_erase_augmented(node, &root->rb_root, &root->rb_leftmost, augment);

	if (rebalance)
		__rb_erase_color(rebalance, &root->rb_root, augment->rotate);
}

#endif
