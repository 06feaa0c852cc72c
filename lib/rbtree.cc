/* Red-black tree rebalancing, in-order and post-order steps, replacement.
 *
 * Invariants kept by every operation:
 *  1. every node is red or black;
 *  2. the root is black;
 *  3. a red node has no red child;
 *  4. every path from a node to a missing child passes the same number of
 *     black nodes.
 * Together they bound the height by 2 log2(n + 1).  Insertion rebalances
 * with at most two rotations and removal with at most three; neither
 * recurses nor allocates. */
#include <tarel/export.h>
#include <tarel/rbtree_augmented.h>

static inline void rb_set_black(struct rb_node *rb)
{
	rb->__rb_parent_color |= RB_BLACK;
}

/* The parent of a red node: its colour bit is 0, so no masking needed. */
static inline struct rb_node *rb_red_parent(struct rb_node *red)
{
	return (struct rb_node *)red->__rb_parent_color;
}

/* After a rotation in which node_new took old's place: node_new gets old's
 * parent and colour, old becomes node_new's child with the given colour,
 * and the link above now points at node_new. */
static inline void __rb_rotate_set_parents(struct rb_node *old, struct rb_node *node_new,
					   struct rb_root *root, int color)
{
	struct rb_node *parent = rb_parent(old);

	node_new->__rb_parent_color = old->__rb_parent_color;
	rb_set_parent_color(old, node_new, color);
	__rb_change_child(old, node_new, parent, root);
}

static __always_inline void
__rb_insert(struct rb_node *node, struct rb_root *root, bool newleft, struct rb_node **leftmost,
	    void (*augment_rotate)(struct rb_node *old, struct rb_node *node_new))
{
	struct rb_node *parent = rb_red_parent(node), *gparent, *tmp;

	if (newleft)
		*leftmost = node;

	while (true) {
		/* node is red here. */
		if (unlikely(!parent)) {
			/* The root: black, which adds one black node to every
			 * path at once. */
			rb_set_parent_color(node, NULL, RB_BLACK);
			break;
		}

		/* A black parent keeps every invariant. */
		if (rb_is_black(parent))
			break;

		/* A red parent is never the root, so gparent exists. */
		gparent = rb_red_parent(parent);

		tmp = gparent->rb_right;
		if (parent != tmp) { /* parent == gparent->rb_left */
			if (tmp && rb_is_red(tmp)) {
				/* Red uncle: flip colours and go on with the
				 * grandparent, which may now violate 3. */
				rb_set_parent_color(tmp, gparent, RB_BLACK);
				rb_set_parent_color(parent, gparent, RB_BLACK);
				node = gparent;
				parent = rb_parent(node);
				rb_set_parent_color(node, parent, RB_RED);
				continue;
			}

			tmp = parent->rb_right;
			if (node == tmp) {
				/* Inner grandchild: rotate left at parent so
				 * that the red pair lines up on the left. */
				tmp = node->rb_left;
				WRITE_ONCE(parent->rb_right, tmp);
				WRITE_ONCE(node->rb_left, parent);
				if (tmp)
					rb_set_parent_color(tmp, parent, RB_BLACK);
				rb_set_parent_color(parent, node, RB_RED);
				augment_rotate(parent, node);
				parent = node;
				tmp = node->rb_right;
			}

			/* Rotate right at gparent: parent becomes the black
			 * top of the subtree with two red children. */
			WRITE_ONCE(gparent->rb_left, tmp); /* == parent->rb_right */
			WRITE_ONCE(parent->rb_right, gparent);
			if (tmp)
				rb_set_parent_color(tmp, gparent, RB_BLACK);
			__rb_rotate_set_parents(gparent, parent, root, RB_RED);
			augment_rotate(gparent, parent);
			break;
		} else {
			tmp = gparent->rb_left;
			if (tmp && rb_is_red(tmp)) {
				rb_set_parent_color(tmp, gparent, RB_BLACK);
				rb_set_parent_color(parent, gparent, RB_BLACK);
				node = gparent;
				parent = rb_parent(node);
				rb_set_parent_color(node, parent, RB_RED);
				continue;
			}

			tmp = parent->rb_left;
			if (node == tmp) {
				tmp = node->rb_right;
				WRITE_ONCE(parent->rb_left, tmp);
				WRITE_ONCE(node->rb_right, parent);
				if (tmp)
					rb_set_parent_color(tmp, parent, RB_BLACK);
				rb_set_parent_color(parent, node, RB_RED);
				augment_rotate(parent, node);
				parent = node;
				tmp = node->rb_left;
			}

			WRITE_ONCE(gparent->rb_right, tmp); /* == parent->rb_left */
			WRITE_ONCE(parent->rb_left, gparent);
			if (tmp)
				rb_set_parent_color(tmp, gparent, RB_BLACK);
			__rb_rotate_set_parents(gparent, parent, root, RB_RED);
			augment_rotate(gparent, parent);
			break;
		}
	}
}

/* Removal rebalance.  Entered when a black node left the side of parent
 * on which node (initially NULL) now hangs: paths through node are one
 * black short. */
static __always_inline void
____rb_erase_color(struct rb_node *parent, struct rb_root *root,
		   void (*augment_rotate)(struct rb_node *old, struct rb_node *node_new))
{
	struct rb_node *node = NULL, *sibling, *tmp1, *tmp2;

	while (true) {
		/* node is black (or missing); the sibling is not missing,
		 * since its side has a black node more. */
		sibling = parent->rb_right;
		if (node != sibling) { /* node == parent->rb_left */
			if (rb_is_red(sibling)) {
				/* Red sibling: rotate left at parent so the
				 * sibling becomes a black one. */
				tmp1 = sibling->rb_left;
				WRITE_ONCE(parent->rb_right, tmp1);
				WRITE_ONCE(sibling->rb_left, parent);
				rb_set_parent_color(tmp1, parent, RB_BLACK);
				__rb_rotate_set_parents(parent, sibling, root, RB_RED);
				augment_rotate(parent, sibling);
				sibling = tmp1;
			}
			tmp1 = sibling->rb_right;
			if (!tmp1 || rb_is_black(tmp1)) {
				tmp2 = sibling->rb_left;
				if (!tmp2 || rb_is_black(tmp2)) {
					/* No red nephew: take a black off the
					 * sibling's side; a red parent pays it
					 * back, else the shortage moves up. */
					rb_set_parent_color(sibling, parent, RB_RED);
					if (rb_is_red(parent)) {
						rb_set_black(parent);
					} else {
						node = parent;
						parent = rb_parent(node);
						if (parent)
							continue;
					}
					break;
				}
				/* Only the inner nephew is red: rotate right
				 * at the sibling to make it the outer one. */
				tmp1 = tmp2->rb_right;
				WRITE_ONCE(sibling->rb_left, tmp1);
				WRITE_ONCE(tmp2->rb_right, sibling);
				WRITE_ONCE(parent->rb_right, tmp2);
				if (tmp1)
					rb_set_parent_color(tmp1, sibling, RB_BLACK);
				augment_rotate(sibling, tmp2);
				tmp1 = sibling;
				sibling = tmp2;
			}
			/* Red outer nephew: rotate left at parent and paint
			 * the nephew black; the shortage is gone. */
			tmp2 = sibling->rb_left;
			WRITE_ONCE(parent->rb_right, tmp2);
			WRITE_ONCE(sibling->rb_left, parent);
			rb_set_parent_color(tmp1, sibling, RB_BLACK);
			if (tmp2)
				rb_set_parent(tmp2, parent);
			__rb_rotate_set_parents(parent, sibling, root, RB_BLACK);
			augment_rotate(parent, sibling);
			break;
		} else {
			sibling = parent->rb_left;
			if (rb_is_red(sibling)) {
				tmp1 = sibling->rb_right;
				WRITE_ONCE(parent->rb_left, tmp1);
				WRITE_ONCE(sibling->rb_right, parent);
				rb_set_parent_color(tmp1, parent, RB_BLACK);
				__rb_rotate_set_parents(parent, sibling, root, RB_RED);
				augment_rotate(parent, sibling);
				sibling = tmp1;
			}
			tmp1 = sibling->rb_left;
			if (!tmp1 || rb_is_black(tmp1)) {
				tmp2 = sibling->rb_right;
				if (!tmp2 || rb_is_black(tmp2)) {
					rb_set_parent_color(sibling, parent, RB_RED);
					if (rb_is_red(parent)) {
						rb_set_black(parent);
					} else {
						node = parent;
						parent = rb_parent(node);
						if (parent)
							continue;
					}
					break;
				}
				tmp1 = tmp2->rb_left;
				WRITE_ONCE(sibling->rb_right, tmp1);
				WRITE_ONCE(tmp2->rb_left, sibling);
				WRITE_ONCE(parent->rb_left, tmp2);
				if (tmp1)
					rb_set_parent_color(tmp1, sibling, RB_BLACK);
				augment_rotate(sibling, tmp2);
				tmp1 = sibling;
				sibling = tmp2;
			}
			tmp2 = sibling->rb_right;
			WRITE_ONCE(parent->rb_left, tmp2);
			WRITE_ONCE(sibling->rb_right, parent);
			rb_set_parent_color(tmp1, sibling, RB_BLACK);
			if (tmp2)
				rb_set_parent(tmp2, parent);
			__rb_rotate_set_parents(parent, sibling, root, RB_BLACK);
			augment_rotate(parent, sibling);
			break;
		}
	}
}

extern "C" void __rb_erase_color(struct rb_node *parent, struct rb_root *root,
				 void (*augment_rotate)(struct rb_node *old,
							struct rb_node *node_new))
{
	____rb_erase_color(parent, root, augment_rotate);
}
EXPORT_SYMBOL(__rb_erase_color);

/* The plain tree keeps no augmented values. */
static inline void dummy_propagate(struct rb_node *node, struct rb_node *stop) {}
static inline void dummy_copy(struct rb_node *old, struct rb_node *node_new) {}
static inline void dummy_rotate(struct rb_node *old, struct rb_node *node_new) {}

static const struct rb_augment_callbacks dummy_callbacks = {
	.propagate = dummy_propagate,
	.copy = dummy_copy,
	.rotate = dummy_rotate,
};

extern "C" void rb_insert_color(struct rb_node *node, struct rb_root *root)
{
	__rb_insert(node, root, false, NULL, dummy_rotate);
}
EXPORT_SYMBOL(rb_insert_color);

extern "C" void rb_erase(struct rb_node *node, struct rb_root *root)
{
	struct rb_node *rebalance = __rb_erase_augmented(node, root, NULL, &dummy_callbacks);

	if (rebalance)
		____rb_erase_color(rebalance, root, dummy_rotate);
}
EXPORT_SYMBOL(rb_erase);

extern "C" void rb_insert_color_cached(struct rb_node *node, struct rb_root_cached *root,
				       bool leftmost)
{
	__rb_insert(node, &root->rb_root, leftmost, &root->rb_leftmost, dummy_rotate);
}
EXPORT_SYMBOL(rb_insert_color_cached);

extern "C" void rb_erase_cached(struct rb_node *node, struct rb_root_cached *root)
{
	struct rb_node *rebalance = __rb_erase_augmented(node, &root->rb_root, &root->rb_leftmost,
							 &dummy_callbacks);

	if (rebalance)
		____rb_erase_color(rebalance, &root->rb_root, dummy_rotate);
}
EXPORT_SYMBOL(rb_erase_cached);

/* Augmented insertion: the out-of-line body for the inline wrappers, so
 * each user's rotate callback is passed in rather than inlined. */
extern "C" void __rb_insert_augmented(struct rb_node *node, struct rb_root *root, bool newleft,
				      struct rb_node **leftmost,
				      void (*augment_rotate)(struct rb_node *old,
							     struct rb_node *node_new))
{
	__rb_insert(node, root, newleft, leftmost, augment_rotate);
}
EXPORT_SYMBOL(__rb_insert_augmented);

extern "C" struct rb_node *rb_first(const struct rb_root *root)
{
	struct rb_node *n = root->rb_node;

	if (!n)
		return NULL;
	while (n->rb_left)
		n = n->rb_left;
	return n;
}
EXPORT_SYMBOL(rb_first);

extern "C" struct rb_node *rb_last(const struct rb_root *root)
{
	struct rb_node *n = root->rb_node;

	if (!n)
		return NULL;
	while (n->rb_right)
		n = n->rb_right;
	return n;
}
EXPORT_SYMBOL(rb_last);

extern "C" struct rb_node *rb_next(const struct rb_node *node)
{
	struct rb_node *parent;

	if (RB_EMPTY_NODE(node))
		return NULL;

	/* With a right child: its leftmost descendant. */
	if (node->rb_right) {
		node = node->rb_right;
		while (node->rb_left)
			node = node->rb_left;
		return (struct rb_node *)node;
	}

	/* Otherwise up until we come from a left child: that parent is next.
	 * Coming from the right all the way up means node was the last. */
	while ((parent = rb_parent(node)) && node == parent->rb_right)
		node = parent;

	return parent;
}
EXPORT_SYMBOL(rb_next);

extern "C" struct rb_node *rb_prev(const struct rb_node *node)
{
	struct rb_node *parent;

	if (RB_EMPTY_NODE(node))
		return NULL;

	if (node->rb_left) {
		node = node->rb_left;
		while (node->rb_right)
			node = node->rb_right;
		return (struct rb_node *)node;
	}

	while ((parent = rb_parent(node)) && node == parent->rb_left)
		node = parent;

	return parent;
}
EXPORT_SYMBOL(rb_prev);

extern "C" void rb_replace_node(struct rb_node *victim, struct rb_node *victim_new,
				struct rb_root *root)
{
	struct rb_node *parent = rb_parent(victim);

	/* Copy the pointers and colour, then fix the links that point at
	 * victim: the children's parents and the link from above. */
	*victim_new = *victim;
	if (victim->rb_left)
		rb_set_parent(victim->rb_left, victim_new);
	if (victim->rb_right)
		rb_set_parent(victim->rb_right, victim_new);
	__rb_change_child(victim, victim_new, parent, root);
}
EXPORT_SYMBOL(rb_replace_node);

extern "C" void rb_replace_node_cached(struct rb_node *victim, struct rb_node *victim_new,
				       struct rb_root_cached *root)
{
	if (root->rb_leftmost == victim)
		root->rb_leftmost = victim_new;
	rb_replace_node(victim, victim_new, &root->rb_root);
}
EXPORT_SYMBOL(rb_replace_node_cached);

extern "C" void rb_replace_node_rcu(struct rb_node *victim, struct rb_node *victim_new,
				    struct rb_root *root)
{
	struct rb_node *parent = rb_parent(victim);

	*victim_new = *victim;
	if (victim->rb_left)
		rb_set_parent(victim->rb_left, victim_new);
	if (victim->rb_right)
		rb_set_parent(victim->rb_right, victim_new);
	/* Last, as a publishing store: a lockless reader that reaches
	 * victim_new finds it fully initialised. */
	__rb_change_child_rcu(victim, victim_new, parent, root);
}
EXPORT_SYMBOL(rb_replace_node_rcu);

/* Left when possible, else right, down to a leaf. */
static struct rb_node *rb_left_deepest_node(const struct rb_node *node)
{
	for (;;) {
		if (node->rb_left)
			node = node->rb_left;
		else if (node->rb_right)
			node = node->rb_right;
		else
			return (struct rb_node *)node;
	}
}

extern "C" struct rb_node *rb_next_postorder(const struct rb_node *node)
{
	const struct rb_node *parent;

	if (!node)
		return NULL;
	parent = rb_parent(node);

	/* Coming up from a left child: the right subtree comes first. */
	if (parent && node == parent->rb_left && parent->rb_right)
		return rb_left_deepest_node(parent->rb_right);
	return (struct rb_node *)parent;
}
EXPORT_SYMBOL(rb_next_postorder);

extern "C" struct rb_node *rb_first_postorder(const struct rb_root *root)
{
	if (!root->rb_node)
		return NULL;

	return rb_left_deepest_node(root->rb_node);
}
EXPORT_SYMBOL(rb_first_postorder);
