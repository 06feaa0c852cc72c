/* Intrusive red-black trees.
 *
 * The user embeds an rb_node in its object, finds the link where a new node
 * belongs with its own comparison, links the node there (rb_link_node) and
 * calls rb_insert_color to rebalance.  The tree never compares keys and
 * never allocates.
 *
 * The parent pointer and the colour share one word: nodes are at least
 * 4-byte aligned, bit 0 is the colour (0 red, 1 black) and bit 1 stays 0.
 * A node whose word holds its own address is empty (on no tree).
 *
 * Child-link stores made by the tree are single stores, so lookups that only
 * follow child links may run locklessly (they can miss nodes during a
 * rotation and must be retried by the user); walks need the user's lock. */
#ifndef _TAREL_RBTREE_H
#define _TAREL_RBTREE_H

#include <asm/barrier.h>
#include <tarel/compiler.h>
#include <tarel/kernel.h>
#include <tarel/stddef.h>
#include <tarel/types.h>

struct rb_node {
	unsigned long __rb_parent_color;
	struct rb_node *rb_right;
	struct rb_node *rb_left;
} __attribute__((aligned(sizeof(long))));

struct rb_root {
	struct rb_node *rb_node;
};

/* A tree that also remembers its leftmost node, for O(1) rb_first. */
struct rb_root_cached {
	struct rb_root rb_root;
	struct rb_node *rb_leftmost;
};

static_assert(offsetof(struct rb_node, __rb_parent_color) == 0 &&
		      offsetof(struct rb_node, rb_right) == 8 &&
		      offsetof(struct rb_node, rb_left) == 16,
	      "rb_node layout");

#define rb_parent(r) ((struct rb_node *)((r)->__rb_parent_color & ~3UL))

#define RB_ROOT (rb_root{ NULL })
#define RB_ROOT_CACHED (rb_root_cached{ { NULL }, NULL })

#define rb_entry(ptr, type, member) container_of(ptr, type, member)

#define RB_EMPTY_ROOT(root) (READ_ONCE((root)->rb_node) == NULL)

/* An empty node is one whose parent is itself. */
#define RB_EMPTY_NODE(node) ((node)->__rb_parent_color == (unsigned long)(node))
#define RB_CLEAR_NODE(node) ((node)->__rb_parent_color = (unsigned long)(node))

#define rb_first_cached(root) (root)->rb_leftmost

extern "C" {
void rb_insert_color(struct rb_node *node, struct rb_root *root);
void rb_erase(struct rb_node *node, struct rb_root *root);

struct rb_node *rb_next(const struct rb_node *node);
struct rb_node *rb_prev(const struct rb_node *node);
struct rb_node *rb_first(const struct rb_root *root);
struct rb_node *rb_last(const struct rb_root *root);

/* Children before their parent: each node may be freed when visited. */
struct rb_node *rb_first_postorder(const struct rb_root *root);
struct rb_node *rb_next_postorder(const struct rb_node *node);

/* Put victim_new in victim's place without rebalancing; the caller
 * guarantees that the key order does not change. */
void rb_replace_node(struct rb_node *victim, struct rb_node *victim_new, struct rb_root *root);
void rb_replace_node_rcu(struct rb_node *victim, struct rb_node *victim_new,
			 struct rb_root *root);

/* leftmost: the user's descent never went right. */
void rb_insert_color_cached(struct rb_node *node, struct rb_root_cached *root, bool leftmost);
void rb_erase_cached(struct rb_node *node, struct rb_root_cached *root);
void rb_replace_node_cached(struct rb_node *victim, struct rb_node *victim_new,
			    struct rb_root_cached *root);
}

/* Links a new red node below parent at *rb_link (a child link of parent, or
 * the root's link when parent is NULL). */
static inline void rb_link_node(struct rb_node *node, struct rb_node *parent,
				struct rb_node **rb_link)
{
	node->__rb_parent_color = (unsigned long)parent;
	node->rb_left = node->rb_right = NULL;

	*rb_link = node;
}

/* The same, publishing the node last for lockless readers. */
static inline void rb_link_node_rcu(struct rb_node *node, struct rb_node *parent,
				    struct rb_node **rb_link)
{
	node->__rb_parent_color = (unsigned long)parent;
	node->rb_left = node->rb_right = NULL;

	smp_store_release(rb_link, node);
}

#define rb_entry_safe(ptr, type, member)                                         \
	({                                                                       \
		__typeof__(ptr) ____ptr = (ptr);                                 \
		____ptr ? rb_entry(____ptr, type, member) : (type *)NULL;        \
	})

/* Post-order walk that tolerates freeing pos inside the loop. */
#define rbtree_postorder_for_each_entry_safe(pos, n, root, field)                \
	for (pos = rb_entry_safe(rb_first_postorder(root), __typeof__(*pos), field); \
	     pos && ({                                                           \
		     n = rb_entry_safe(rb_next_postorder(&pos->field), __typeof__(*pos), \
				       field);                                   \
		     1;                                                          \
	     });                                                                 \
	     pos = n)

#endif
