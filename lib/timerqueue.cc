/* Timer queue operations on top of the cached red-black tree. */
#include <tarel/bug.h>
#include <tarel/export.h>
#include <tarel/rbtree.h>
#include <tarel/timerqueue.h>

extern "C" bool timerqueue_add(struct timerqueue_head *head, struct timerqueue_node *node)
{
	struct rb_node **p = &head->rb_root.rb_root.rb_node;
	struct rb_node *parent = NULL;
	struct timerqueue_node *ptr;
	bool leftmost = true;

	/* Linking a queued node a second time would corrupt the tree: warn
	 * and leave the queue as it is. */
	if (WARN_ON_ONCE(!RB_EMPTY_NODE(&node->node)))
		return false;

	/* Equal expiries go right, so they fire in the order queued. */
	while (*p) {
		parent = *p;
		ptr = rb_entry(parent, struct timerqueue_node, node);
		if (node->expires < ptr->expires) {
			p = &(*p)->rb_left;
		} else {
			p = &(*p)->rb_right;
			leftmost = false;
		}
	}
	rb_link_node(&node->node, parent, p);
	rb_insert_color_cached(&node->node, &head->rb_root, leftmost);

	return leftmost;
}
EXPORT_SYMBOL(timerqueue_add);

extern "C" bool timerqueue_del(struct timerqueue_head *head, struct timerqueue_node *node)
{
	/* An unqueued node has no place in the tree to be erased from. */
	if (!WARN_ON_ONCE(RB_EMPTY_NODE(&node->node))) {
		rb_erase_cached(&node->node, &head->rb_root);
		RB_CLEAR_NODE(&node->node);
	}

	return !RB_EMPTY_ROOT(&head->rb_root.rb_root);
}
EXPORT_SYMBOL(timerqueue_del);

extern "C" struct timerqueue_node *timerqueue_iterate_next(struct timerqueue_node *node)
{
	struct rb_node *next;

	if (!node)
		return NULL;
	next = rb_next(&node->node);
	if (!next)
		return NULL;
	return container_of(next, struct timerqueue_node, node);
}
EXPORT_SYMBOL(timerqueue_iterate_next);
