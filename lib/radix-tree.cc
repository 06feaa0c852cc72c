/* Radix tree: nodes, insertion, lookup, tags, replacement, deletion, walks,
 * multi-order join and split, and the tree side of the ID allocators.
 *
 * Writers are serialised by the user; lookups and walks may run under RCU
 * alone, concurrently with one writer.  For those readers every writer:
 *   - initialises a node or entry completely before publishing it with
 *     rcu_assign_pointer;
 *   - frees nodes only through call_rcu, after which the RCU callback
 *     clears them for the slab cache (whose objects are always clean);
 *   - leaves the retry entry in a slot a reader may still be looking at
 *     when the entry moves (shrinking, splitting), so the reader restarts.
 * Tag bits are changed with plain (non-atomic) operations under the
 * writer's lock. */
#include <tarel/atomic.h>
#include <tarel/bug.h>
#include <tarel/err.h>
#include <tarel/errno.h>
#include <tarel/export.h>
#include <tarel/idr.h>
#include <tarel/init.h>
#include <tarel/kernel.h>
#include <tarel/list.h>
#include <tarel/locallock.h>
#include <tarel/percpu.h>
#include <tarel/preempt.h>
#include <tarel/radix-tree.h>
#include <tarel/rcupdate.h>
#include <tarel/slab.h>

#include "radix-tree.h"

/* Nodes in a completely full tree of each height: entry h is the sum of
 * 64^j over j < h (wrapping at 64 bits, as the walk of heights does). */
static constexpr unsigned long height_to_maxnodes_entry(unsigned int h)
{
	unsigned long sum = 0, level = 1;

	for (unsigned int j = 0; j < h; j++) {
		sum += level;
		level <<= RADIX_TREE_MAP_SHIFT;
	}
	return sum;
}

template <unsigned int... H> struct maxnodes_table {
	static constexpr unsigned long values[] = { height_to_maxnodes_entry(H)... };
};
static constexpr const unsigned long (&height_to_maxnodes)[RADIX_TREE_MAX_PATH + 1] =
	maxnodes_table<0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11>::values;
static_assert(height_to_maxnodes[1] == 1 && height_to_maxnodes[2] == 65 &&
	      height_to_maxnodes[3] == 4161 && height_to_maxnodes[4] == 266305);

/* Twice the tree height, minus the shared top: enough nodes for any one
 * insertion into any tree. */
#define RADIX_TREE_PRELOAD_SIZE (RADIX_TREE_MAX_PATH * 2 - 1)

static struct kmem_cache *radix_tree_node_cachep;

/* Per-CPU pool of spare nodes for insertions under locks that forbid
 * reclaim, chained through their parent field. */
struct radix_tree_preload {
	unsigned int nr;
	struct radix_tree_node *nodes;
};
static DEFINE_PER_CPU(struct radix_tree_preload, radix_tree_preloads);
static DEFINE_LOCAL_IRQ_LOCK(radix_tree_preloads_lock);

DEFINE_PER_CPU(struct ida_bitmap *, ida_bitmap);

/* --- Entry and node helpers --- */

static inline void *node_to_entry(void *ptr)
{
	return (void *)((unsigned long)ptr | RADIX_TREE_INTERNAL_NODE);
}

static inline struct radix_tree_node *entry_to_node(void *ptr)
{
	return (struct radix_tree_node *)((unsigned long)ptr & ~RADIX_TREE_INTERNAL_NODE);
}

/* A sibling entry is the address of a slot of the same node, plus 1. */
static inline bool is_sibling_entry(const struct radix_tree_node *parent, const void *entry)
{
	unsigned long ptr = (unsigned long)entry;

	return ptr >= (unsigned long)parent->slots &&
	       ptr < (unsigned long)(parent->slots + RADIX_TREE_MAP_SIZE);
}

static inline unsigned int get_slot_offset(const struct radix_tree_node *parent, void **slot)
{
	return (unsigned int)(slot - parent->slots);
}

/* The slot of index in parent, following a sibling entry to the slot it
 * stands for.  *nodep gets that slot's entry. */
static unsigned int radix_tree_descend(const struct radix_tree_node *parent,
				       struct radix_tree_node **nodep, unsigned long index)
{
	unsigned int offset = (index >> parent->shift) & RADIX_TREE_MAP_MASK;
	void *entry = rcu_dereference_raw(parent->slots[offset]);

	if (radix_tree_is_internal_node(entry) && is_sibling_entry(parent, entry)) {
		void **sibentry = (void **)entry_to_node(entry);

		offset = get_slot_offset(parent, sibentry);
		entry = rcu_dereference_raw(*sibentry);
	}
	*nodep = (struct radix_tree_node *)entry;
	return offset;
}

static inline gfp_t root_gfp_mask(const struct radix_tree_root *root)
{
	return root->gfp_mask & RADIX_TREE_NODE_GFP_MASK;
}

static inline void tag_set(struct radix_tree_node *node, unsigned int tag, unsigned int offset)
{
	node->tags[tag][0] |= 1UL << offset;
}

static inline void tag_clear(struct radix_tree_node *node, unsigned int tag, unsigned int offset)
{
	node->tags[tag][0] &= ~(1UL << offset);
}

static inline bool tag_get(const struct radix_tree_node *node, unsigned int tag,
			   unsigned int offset)
{
	return (node->tags[tag][0] >> offset) & 1;
}

static inline void all_tag_set(struct radix_tree_node *node, unsigned int tag)
{
	node->tags[tag][0] = ~0UL;
}

static inline bool any_tag_set(const struct radix_tree_node *node, unsigned int tag)
{
	return node->tags[tag][0] != 0;
}

static inline void root_tag_set(struct radix_tree_root *root, unsigned int tag)
{
	root->gfp_mask |= (gfp_t)(1u << (tag + ROOT_TAG_SHIFT));
}

static inline void root_tag_clear(struct radix_tree_root *root, unsigned int tag)
{
	root->gfp_mask &= (gfp_t) ~(1u << (tag + ROOT_TAG_SHIFT));
}

static inline void root_tag_clear_all(struct radix_tree_root *root)
{
	root->gfp_mask &= __GFP_BITS_MASK;
}

static inline bool root_tag_get(const struct radix_tree_root *root, unsigned int tag)
{
	return (root->gfp_mask >> (tag + ROOT_TAG_SHIFT)) & 1;
}

static inline unsigned int root_tags_get(const struct radix_tree_root *root)
{
	return root->gfp_mask >> ROOT_TAG_SHIFT;
}

static inline bool is_idr(const struct radix_tree_root *root)
{
	return !!(root->gfp_mask & ROOT_IS_IDR);
}

/* A tag of a slot; a slot without a node is the root pointer, whose tags
 * are the root tags. */
static bool node_tag_get(const struct radix_tree_root *root, const struct radix_tree_node *node,
			 unsigned int tag, unsigned int offset)
{
	if (node)
		return tag_get(node, tag, offset);
	return root_tag_get(root, tag);
}

/* The first set tag bit at or after offset, or RADIX_TREE_MAP_SIZE. */
static inline unsigned int radix_tree_find_next_bit(const struct radix_tree_node *node,
						    unsigned int tag, unsigned long offset)
{
	if (offset < RADIX_TREE_MAP_SIZE) {
		unsigned long tmp = node->tags[tag][0] >> offset;

		if (tmp)
			return (unsigned int)(__builtin_ctzl(tmp) + offset);
	}
	return RADIX_TREE_MAP_SIZE;
}

/* Highest index under a node of the given shift; a shift of 60 covers
 * everything ((64 << 60) wraps to 0 in 64 bits). */
static inline unsigned long shift_maxindex(unsigned int shift)
{
	return (RADIX_TREE_MAP_SIZE << shift) - 1;
}

static inline unsigned long node_maxindex(const struct radix_tree_node *node)
{
	return shift_maxindex(node->shift);
}

/* First index of slot offset of the node that covers index. */
static unsigned long next_index(unsigned long index, const struct radix_tree_node *node,
				unsigned long offset)
{
	return (index & ~node_maxindex(node)) + (offset << node->shift);
}

/* The root entry and the tree's maximum index; returns the shift a new
 * top node would need (top shift + 6), or 0 when there is no node. */
static unsigned int radix_tree_load_root(const struct radix_tree_root *root,
					 struct radix_tree_node **nodep, unsigned long *maxindex)
{
	struct radix_tree_node *node = (struct radix_tree_node *)rcu_dereference_raw(root->rnode);

	*nodep = node;
	if (likely(radix_tree_is_internal_node(node))) {
		node = entry_to_node(node);
		*maxindex = node_maxindex(node);
		return node->shift + RADIX_TREE_MAP_SHIFT;
	}
	*maxindex = 0;
	return 0;
}

static inline void init_private_list(struct radix_tree_node *node)
{
	node->private_list.next = &node->private_list;
	node->private_list.prev = &node->private_list;
}

static void radix_tree_node_clear(struct radix_tree_node *node)
{
	for (unsigned int i = 0; i < RADIX_TREE_MAP_SIZE; i++)
		node->slots[i] = NULL;
	for (unsigned int t = 0; t < RADIX_TREE_MAX_TAGS; t++)
		node->tags[t][0] = 0;
	init_private_list(node);
}

/* Slots holding an exceptional entry, sibling slots of one included. */
static unsigned int node_count_exceptional(const struct radix_tree_node *node)
{
	unsigned int n = 0;

	for (unsigned int i = 0; i < RADIX_TREE_MAP_SIZE; i++) {
		void *entry = node->slots[i];

		if (radix_tree_is_internal_node(entry) && is_sibling_entry(node, entry))
			entry = *(void **)entry_to_node(entry);
		if (radix_tree_exceptional_entry(entry))
			n++;
	}
	return n;
}

/* --- Node allocation --- */

static struct radix_tree_node *radix_tree_node_alloc(gfp_t gfp_mask,
						     struct radix_tree_node *parent,
						     struct radix_tree_root *root,
						     unsigned int shift, unsigned int offset,
						     unsigned int count, unsigned int exceptional)
{
	struct radix_tree_node *ret = NULL;

	/* A caller that cannot reclaim may have preloaded this processor's
	 * pool; try the slab first, quietly, so the pool lasts. */
	if (!gfpflags_allow_blocking(gfp_mask) && !in_interrupt()) {
		struct radix_tree_preload *rtp;

		ret = (struct radix_tree_node *)kmem_cache_alloc(radix_tree_node_cachep,
								 gfp_mask | __GFP_NOWARN);
		if (!ret) {
			rtp = get_locked_var(radix_tree_preloads_lock, radix_tree_preloads);
			if (rtp->nr) {
				ret = rtp->nodes;
				rtp->nodes = ret->parent;
				rtp->nr--;
			}
			put_locked_var(radix_tree_preloads_lock, radix_tree_preloads);
		}
	} else {
		ret = (struct radix_tree_node *)kmem_cache_alloc(radix_tree_node_cachep, gfp_mask);
	}
	BUG_ON(radix_tree_is_internal_node(ret));
	if (ret) {
		ret->shift = (unsigned char)shift;
		ret->offset = (unsigned char)offset;
		ret->count = (unsigned char)count;
		ret->exceptional = (unsigned char)exceptional;
		ret->parent = parent;
		ret->root = root;
	}
	return ret;
}

static void radix_tree_node_rcu_free(struct rcu_head *head)
{
	struct radix_tree_node *node = container_of(head, struct radix_tree_node, rcu_head);

	/* Objects in the cache are always clean (the constructor's state). */
	radix_tree_node_clear(node);
	kmem_cache_free(radix_tree_node_cachep, node);
}

/* Lock-free readers may still be inside the node: free it after a grace
 * period. */
static inline void radix_tree_node_free(struct radix_tree_node *node)
{
	call_rcu(&node->rcu_head, radix_tree_node_rcu_free);
}

/* Fills this processor's pool to nr nodes.  Returns 0 holding the
 * preload lock, or -ENOMEM without it.  May sleep (with blocking flags). */
static int __radix_tree_preload(gfp_t gfp_mask, unsigned long nr)
{
	struct radix_tree_preload *rtp;
	struct radix_tree_node *node;

	/* Preloaded nodes may serve any control group. */
	gfp_mask &= ~__GFP_ACCOUNT;

	local_lock(radix_tree_preloads_lock);
	rtp = this_cpu_ptr(&radix_tree_preloads);
	while (rtp->nr < nr) {
		local_unlock(radix_tree_preloads_lock);
		node = (struct radix_tree_node *)kmem_cache_alloc(radix_tree_node_cachep, gfp_mask);
		if (!node)
			return -ENOMEM;
		local_lock(radix_tree_preloads_lock);
		/* We may be on another processor now. */
		rtp = this_cpu_ptr(&radix_tree_preloads);
		if (rtp->nr < nr) {
			node->parent = rtp->nodes;
			rtp->nodes = node;
			rtp->nr++;
		} else {
			kmem_cache_free(radix_tree_node_cachep, node);
		}
	}
	return 0;
}

extern "C" {

/* Reserves enough nodes for one insertion.  On success (0) the caller holds
 * the preload lock until radix_tree_preload_end(); on -ENOMEM it does not.
 * The flags must allow sleeping. */
int radix_tree_preload(gfp_t gfp_mask)
{
	WARN_ON_ONCE(!gfpflags_allow_blocking(gfp_mask));
	return __radix_tree_preload(gfp_mask, RADIX_TREE_PRELOAD_SIZE);
}
EXPORT_SYMBOL(radix_tree_preload);

/* Preloads only when the flags allow sleeping; otherwise just takes the
 * preload lock.  Returns 0 holding the lock, or -ENOMEM. */
int radix_tree_maybe_preload(gfp_t gfp_mask)
{
	if (gfpflags_allow_blocking(gfp_mask))
		return __radix_tree_preload(gfp_mask, RADIX_TREE_PRELOAD_SIZE);
	local_lock(radix_tree_preloads_lock);
	return 0;
}
EXPORT_SYMBOL(radix_tree_maybe_preload);

/* Preloads for an entry of 2^order indices stored as order-0 entries. */
int radix_tree_maybe_preload_order(gfp_t gfp_mask, int order)
{
	unsigned long nr_subtrees, nr_nodes;
	unsigned int subtree_height;

	if (!gfpflags_allow_blocking(gfp_mask)) {
		local_lock(radix_tree_preloads_lock);
		return 0;
	}
	if (order < 0 || order >= (int)BITS_PER_LONG)
		return -EINVAL;

	/* Number and height of the full subtrees that hold 2^order entries. */
	nr_subtrees = 1UL << order;
	for (subtree_height = 0; nr_subtrees > RADIX_TREE_MAP_SIZE; subtree_height++)
		nr_subtrees >>= RADIX_TREE_MAP_SHIFT;

	/* Worst case: a path from the top to index 0, a path to the subtrees
	 * (sharing the top), and the subtrees themselves. */
	nr_nodes = RADIX_TREE_MAX_PATH;
	nr_nodes += RADIX_TREE_MAX_PATH - subtree_height;
	nr_nodes--;
	nr_nodes += nr_subtrees * height_to_maxnodes[subtree_height];

	return __radix_tree_preload(gfp_mask, nr_nodes);
}
EXPORT_SYMBOL(radix_tree_maybe_preload_order);

void radix_tree_preload_end(void)
{
	local_unlock(radix_tree_preloads_lock);
}
EXPORT_SYMBOL(radix_tree_preload_end);

} /* extern "C" */

/* --- Growing the tree --- */

/* Adds levels on top until index fits.  Returns the shift a slot walk
 * starts from (new top shift + 6), or -ENOMEM. */
static int radix_tree_extend(struct radix_tree_root *root, gfp_t gfp, unsigned long index,
			     unsigned int shift)
{
	void *entry;
	unsigned int maxshift;

	maxshift = shift;
	while (index > shift_maxindex(maxshift))
		maxshift += RADIX_TREE_MAP_SHIFT;

	entry = rcu_dereference_raw(root->rnode);
	/* Nothing to push down: an empty tree (in IDR mode, one whose index 0
	 * is still free) just starts higher. */
	if (!entry && (!is_idr(root) || root_tag_get(root, IDR_FREE)))
		goto out;

	do {
		struct radix_tree_node *node =
			radix_tree_node_alloc(gfp, NULL, root, shift, 0, 1, 0);

		if (!node)
			return -ENOMEM;

		if (is_idr(root)) {
			all_tag_set(node, IDR_FREE);
			if (!root_tag_get(root, IDR_FREE)) {
				/* The old tree was full: only slot 0 is. */
				tag_clear(node, IDR_FREE, 0);
				root_tag_set(root, IDR_FREE);
			}
		} else {
			for (unsigned int tag = 0; tag < RADIX_TREE_MAX_TAGS; tag++)
				if (root_tag_get(root, tag))
					tag_set(node, tag, 0);
		}

		BUG_ON(shift > BITS_PER_LONG);
		if (radix_tree_is_internal_node(entry))
			entry_to_node(entry)->parent = node;
		else if (radix_tree_exceptional_entry(entry))
			node->exceptional = 1;
		/* The old top was already reachable: a plain store will do for
		 * it; the new node is published below. */
		node->slots[0] = entry;
		entry = node_to_entry(node);
		rcu_assign_pointer(root->rnode, entry);
		shift += RADIX_TREE_MAP_SHIFT;
	} while (shift <= maxshift);
out:
	return (int)(maxshift + RADIX_TREE_MAP_SHIFT);
}

extern "C" {

/* Makes sure a slot exists for index at the level of order, allocating
 * nodes on the way.  Returns 0 with the node (NULL for the root pointer)
 * and the slot, -ENOMEM, or -EINVAL for an impossible order. */
int __radix_tree_create(struct radix_tree_root *root, unsigned long index, unsigned int order,
			struct radix_tree_node **nodep, void ***slotp)
{
	struct radix_tree_node *node = NULL, *child;
	void **slot = &root->rnode;
	unsigned long maxindex, max;
	unsigned int shift, offset = 0;
	gfp_t gfp = root_gfp_mask(root);

	if (order >= BITS_PER_LONG)
		return -EINVAL;
	max = index | ((1UL << order) - 1);

	shift = radix_tree_load_root(root, &child, &maxindex);

	/* A multi-order entry at index 0 must not live in the root pointer,
	 * which only ever stands for index 0 itself. */
	if (order > 0 && max == ((1UL << order) - 1))
		max++;
	if (max > maxindex) {
		int error = radix_tree_extend(root, gfp, max, shift);

		if (error < 0)
			return error;
		shift = (unsigned int)error;
		child = (struct radix_tree_node *)rcu_dereference_raw(root->rnode);
	}

	while (shift > order) {
		shift -= RADIX_TREE_MAP_SHIFT;
		if (child == NULL) {
			child = radix_tree_node_alloc(gfp, node, root, shift, offset, 0, 0);
			if (!child)
				return -ENOMEM;
			rcu_assign_pointer(*slot, node_to_entry(child));
			if (node)
				node->count++;
		} else if (!radix_tree_is_internal_node(child)) {
			break;
		}

		node = entry_to_node(child);
		offset = radix_tree_descend(node, &child, index);
		slot = &node->slots[offset];
	}

	if (nodep)
		*nodep = node;
	if (slotp)
		*slotp = slot;
	return 0;
}
EXPORT_SYMBOL(__radix_tree_create);

} /* extern "C" */

static void radix_tree_free_nodes(struct radix_tree_node *node);

/* Stores item over the slots of an entry of the given order starting at
 * slot (aligned down to the entry's size); the other slots of the range get
 * sibling entries.  Without replace any occupied slot gives -EEXIST before
 * anything changes; with replace the old entries go (child nodes with
 * their subtrees) and their tags are kept on the new entry.  Returns the
 * number of slots used. */
static int insert_entries(struct radix_tree_node *node, void **slot, void *item,
			  unsigned int order, bool replace)
{
	void *child;
	unsigned int i, n, tag, offset, tags = 0;

	if (node) {
		if (order > node->shift)
			n = 1u << (order - node->shift);
		else
			n = 1;
		offset = get_slot_offset(node, slot);
	} else {
		n = 1;
		offset = 0;
	}

	if (n > 1) {
		offset &= ~(n - 1);
		slot = &node->slots[offset];
	}
	child = node_to_entry(slot);

	for (i = 0; i < n; i++) {
		if (!slot[i])
			continue;
		if (!replace)
			return -EEXIST;
		/* The root pointer has no count and keeps the root tags. */
		if (!node)
			continue;
		node->count--;
		for (tag = 0; tag < RADIX_TREE_MAX_TAGS; tag++)
			if (tag_get(node, tag, offset + i))
				tags |= 1u << tag;
	}

	for (i = 0; i < n; i++) {
		void *old = rcu_dereference_raw(slot[i]);

		if (i) {
			rcu_assign_pointer(slot[i], child);
			for (tag = 0; tag < RADIX_TREE_MAX_TAGS; tag++)
				if (tags & (1u << tag))
					tag_clear(node, tag, offset + i);
		} else {
			rcu_assign_pointer(slot[i], item);
			if (node)
				for (tag = 0; tag < RADIX_TREE_MAX_TAGS; tag++)
					if (tags & (1u << tag))
						tag_set(node, tag, offset);
		}
		if (node && radix_tree_is_internal_node(old) && !is_sibling_entry(node, old) &&
		    old != RADIX_TREE_RETRY)
			radix_tree_free_nodes(entry_to_node(old));
	}
	if (node) {
		node->count += n;
		if (replace) {
			/* Replaced ranges may have been part of a larger entry
			 * whose siblings stay: count exceptional slots afresh. */
			node->exceptional = (unsigned char)node_count_exceptional(node);
		} else if (radix_tree_exceptional_entry(item)) {
			node->exceptional += n;
		}
	}
	return (int)n;
}

extern "C" {

/* Inserts item for the 2^order indices around index.  Returns 0, -EEXIST
 * when any slot of the range is occupied, -ENOMEM, or -EINVAL for a NULL
 * item (NULL means "empty" and cannot be stored). */
int __radix_tree_insert(struct radix_tree_root *root, unsigned long index, unsigned int order,
			void *item)
{
	struct radix_tree_node *node;
	void **slot;
	int error;

	BUG_ON(radix_tree_is_internal_node(item));
	if (!item)
		return -EINVAL;

	error = __radix_tree_create(root, index, order, &node, &slot);
	if (error)
		return error;

	error = insert_entries(node, slot, item, order, false);
	if (error < 0)
		return error;

	if (node) {
		unsigned int offset = get_slot_offset(node, slot);

		if (error > 1)
			offset &= ~((unsigned int)error - 1);
		BUG_ON(tag_get(node, 0, offset));
		BUG_ON(tag_get(node, 1, offset));
		BUG_ON(tag_get(node, 2, offset));
	} else {
		BUG_ON(root_tags_get(root));
	}
	return 0;
}
EXPORT_SYMBOL(__radix_tree_insert);

/* The entry of index (NULL when absent), with its node (NULL for the root
 * pointer) and slot; both are NULL when the index lies beyond the tree.
 * Safe under rcu_read_lock alone. */
void *__radix_tree_lookup(const struct radix_tree_root *root, unsigned long index,
			  struct radix_tree_node **nodep, void ***slotp)
{
	struct radix_tree_node *node, *parent;
	unsigned long maxindex;
	void **slot;

restart:
	parent = NULL;
	slot = (void **)&root->rnode;
	radix_tree_load_root(root, &node, &maxindex);
	if (index > maxindex) {
		if (nodep)
			*nodep = NULL;
		if (slotp)
			*slotp = NULL;
		return NULL;
	}

	while (radix_tree_is_internal_node(node)) {
		unsigned int offset;

		if (node == RADIX_TREE_RETRY)
			goto restart;
		parent = entry_to_node(node);
		offset = radix_tree_descend(parent, &node, index);
		slot = parent->slots + offset;
	}

	if (nodep)
		*nodep = parent;
	if (slotp)
		*slotp = slot;
	return node;
}

void **radix_tree_lookup_slot(const struct radix_tree_root *root, unsigned long index)
{
	void **slot;

	if (!__radix_tree_lookup(root, index, NULL, &slot))
		return NULL;
	return slot;
}
EXPORT_SYMBOL(radix_tree_lookup_slot);

void *radix_tree_lookup(const struct radix_tree_root *root, unsigned long index)
{
	return __radix_tree_lookup(root, index, NULL, NULL);
}
EXPORT_SYMBOL(radix_tree_lookup);

} /* extern "C" */

/* --- Tags --- */

/* Sets a tag on a slot and on every ancestor up to the root tag, stopping
 * at the first level that already had it. */
static void node_tag_set(struct radix_tree_root *root, struct radix_tree_node *node,
			 unsigned int tag, unsigned int offset)
{
	while (node) {
		if (tag_get(node, tag, offset))
			return;
		tag_set(node, tag, offset);
		offset = node->offset;
		node = node->parent;
	}

	if (!root_tag_get(root, tag))
		root_tag_set(root, tag);
}

/* Clears a tag on a slot, and upwards while the node is left with no slot
 * carrying it. */
static void node_tag_clear(struct radix_tree_root *root, struct radix_tree_node *node,
			   unsigned int tag, unsigned int offset)
{
	while (node) {
		if (!tag_get(node, tag, offset))
			return;
		tag_clear(node, tag, offset);
		if (any_tag_set(node, tag))
			return;

		offset = node->offset;
		node = node->parent;
	}

	if (root_tag_get(root, tag))
		root_tag_clear(root, tag);
}

extern "C" {

int radix_tree_tagged(const struct radix_tree_root *root, unsigned int tag)
{
	if (tag >= RADIX_TREE_MAX_TAGS)
		return 0;
	return root_tag_get(root, tag);
}
EXPORT_SYMBOL(radix_tree_tagged);

/* Tags the entry of index and returns it.  The entry must be present:
 * tagging an absent one is a fatal error of the caller. */
void *radix_tree_tag_set(struct radix_tree_root *root, unsigned long index, unsigned int tag)
{
	struct radix_tree_node *node, *parent;
	unsigned long maxindex;

	if (WARN_ON_ONCE(tag >= RADIX_TREE_MAX_TAGS))
		return NULL;

	radix_tree_load_root(root, &node, &maxindex);
	BUG_ON(index > maxindex);

	while (radix_tree_is_internal_node(node)) {
		unsigned int offset;

		parent = entry_to_node(node);
		offset = radix_tree_descend(parent, &node, index);
		BUG_ON(!node);

		if (!tag_get(parent, tag, offset))
			tag_set(parent, tag, offset);
	}
	BUG_ON(!node);

	if (!root_tag_get(root, tag))
		root_tag_set(root, tag);

	return node;
}
EXPORT_SYMBOL(radix_tree_tag_set);

/* Clears the tag of index; returns the entry, or NULL when there is none. */
void *radix_tree_tag_clear(struct radix_tree_root *root, unsigned long index, unsigned int tag)
{
	struct radix_tree_node *node, *parent;
	unsigned long maxindex;
	unsigned int offset = 0;

	if (WARN_ON_ONCE(tag >= RADIX_TREE_MAX_TAGS))
		return NULL;

	radix_tree_load_root(root, &node, &maxindex);
	if (index > maxindex)
		return NULL;

	parent = NULL;
	while (radix_tree_is_internal_node(node)) {
		parent = entry_to_node(node);
		offset = radix_tree_descend(parent, &node, index);
	}

	if (node)
		node_tag_clear(root, parent, tag, offset);

	return node;
}
EXPORT_SYMBOL(radix_tree_tag_clear);

/* 1 when the entry of index carries the tag.  Safe under RCU: a retry
 * entry met on the way answers 1 for the path seen so far. */
int radix_tree_tag_get(const struct radix_tree_root *root, unsigned long index,
		       unsigned int tag)
{
	struct radix_tree_node *node, *parent;
	unsigned long maxindex;

	if (tag >= RADIX_TREE_MAX_TAGS || !root_tag_get(root, tag))
		return 0;

	radix_tree_load_root(root, &node, &maxindex);
	if (index > maxindex)
		return 0;

	while (radix_tree_is_internal_node(node)) {
		unsigned int offset;

		parent = entry_to_node(node);
		offset = radix_tree_descend(parent, &node, index);

		if (!tag_get(parent, tag, offset))
			return 0;
		if (node == RADIX_TREE_RETRY)
			break;
	}

	return 1;
}
EXPORT_SYMBOL(radix_tree_tag_get);

void radix_tree_iter_tag_set(struct radix_tree_root *root, const struct radix_tree_iter *iter,
			     unsigned int tag)
{
	node_tag_set(root, iter->node, tag, iter_offset(iter));
}

void radix_tree_iter_tag_clear(struct radix_tree_root *root, const struct radix_tree_iter *iter,
			       unsigned int tag)
{
	node_tag_clear(root, iter->node, tag, iter_offset(iter));
}

/* Clears all three tags of one slot (all root tags for the root pointer). */
void radix_tree_clear_tags(struct radix_tree_root *root, struct radix_tree_node *node,
			   void **slot)
{
	if (node) {
		unsigned int tag, offset = get_slot_offset(node, slot);

		for (tag = 0; tag < RADIX_TREE_MAX_TAGS; tag++)
			node_tag_clear(root, node, tag, offset);
	} else {
		root_tag_clear_all(root);
	}
}

} /* extern "C" */

/* --- Freeing subtrees, removing and shrinking nodes --- */

/* Frees node and every node below it, after a grace period each; the
 * user's entries are not touched. */
static void radix_tree_free_nodes(struct radix_tree_node *node)
{
	unsigned int offset = 0;
	struct radix_tree_node *child = node;

	for (;;) {
		void *entry = rcu_dereference_raw(child->slots[offset]);

		if (radix_tree_is_internal_node(entry) && entry != RADIX_TREE_RETRY &&
		    !is_sibling_entry(child, entry)) {
			child = entry_to_node(entry);
			offset = 0;
			continue;
		}
		offset++;
		while (offset == RADIX_TREE_MAP_SIZE) {
			struct radix_tree_node *old = child;

			offset = child->offset + 1;
			child = child->parent;
			WARN_ON_ONCE(!list_empty(&old->private_list));
			radix_tree_node_free(old);
			if (old == node)
				return;
		}
	}
}

/* Removes top levels whose only entry is in slot 0.  Returns whether a
 * node was freed. */
static bool radix_tree_shrink(struct radix_tree_root *root, radix_tree_update_node_t update_node)
{
	bool shrunk = false;

	for (;;) {
		struct radix_tree_node *node =
			(struct radix_tree_node *)rcu_dereference_raw(root->rnode);
		void *child;

		if (!radix_tree_is_internal_node(node))
			break;
		node = entry_to_node(node);

		/* More than one entry, or one not in slot 0, or a multi-order
		 * entry above the bottom level: the top level is needed. */
		if (node->count != 1)
			break;
		child = rcu_dereference_raw(node->slots[0]);
		if (!child)
			break;
		if (!radix_tree_is_internal_node(child) && node->shift)
			break;

		if (radix_tree_is_internal_node(child))
			entry_to_node(child)->parent = NULL;

		/* The child was reachable through slots[0]; moving it to the
		 * root needs no barrier for dependent loads. */
		WRITE_ONCE(root->rnode, child);
		if (is_idr(root) && !tag_get(node, IDR_FREE, 0))
			root_tag_clear(root, IDR_FREE);

		/* A reader may still hold the old slot of a plain entry and
		 * expect it to empty when the entry is deleted: the retry
		 * entry sends it back to the root instead. */
		node->count = 0;
		if (!radix_tree_is_internal_node(child)) {
			WRITE_ONCE(node->slots[0], RADIX_TREE_RETRY);
			if (update_node)
				update_node(node);
		}

		WARN_ON_ONCE(!list_empty(&node->private_list));
		radix_tree_node_free(node);
		shrunk = true;
	}

	return shrunk;
}

/* Frees node and its ancestors as they become empty; shrinks the tree
 * when the top is reached with entries left.  Returns whether a node was
 * freed. */
static bool delete_node(struct radix_tree_root *root, struct radix_tree_node *node,
			radix_tree_update_node_t update_node)
{
	bool deleted = false;

	do {
		struct radix_tree_node *parent;

		if (node->count) {
			if (node_to_entry(node) == rcu_dereference_raw(root->rnode))
				deleted |= radix_tree_shrink(root, update_node);
			return deleted;
		}

		parent = node->parent;
		if (parent) {
			WRITE_ONCE(parent->slots[node->offset], NULL);
			parent->count--;
		} else {
			/* An ID allocator's root keeps its "free" tag. */
			if (!is_idr(root))
				root_tag_clear_all(root);
			WRITE_ONCE(root->rnode, NULL);
		}

		WARN_ON_ONCE(!list_empty(&node->private_list));
		radix_tree_node_free(node);
		deleted = true;

		node = parent;
	} while (node);

	return deleted;
}

/* --- Replacement --- */

/* Applies a change of count to the sibling slots that follow slot: when
 * the entry goes, they go too. */
static void replace_sibling_entries(struct radix_tree_node *node, void **slot, int count,
				    int exceptional)
{
	void *ptr = node_to_entry(slot);
	unsigned int offset = get_slot_offset(node, slot) + 1;

	while (offset < RADIX_TREE_MAP_SIZE) {
		if (rcu_dereference_raw(node->slots[offset]) != ptr)
			break;
		if (count < 0) {
			WRITE_ONCE(node->slots[offset], NULL);
			node->count--;
		}
		node->exceptional += exceptional;
		offset++;
	}
}

static void replace_slot(void **slot, void *item, struct radix_tree_node *node, int count,
			 int exceptional)
{
	if (WARN_ON_ONCE(radix_tree_is_internal_node(item)))
		return;

	if (node && (count || exceptional)) {
		node->count += count;
		node->exceptional += exceptional;
		replace_sibling_entries(node, slot, count, exceptional);
	}

	rcu_assign_pointer(*slot, item);
}

/* Change of the node's count when old becomes item.  An ID allocator may
 * store NULL for an allocated ID, so there a slot counts while its ID is
 * allocated (tag 0 clear), whatever it holds. */
static int calculate_count(const struct radix_tree_root *root, const struct radix_tree_node *node,
			   void **slot, void *item, void *old)
{
	if (is_idr(root)) {
		unsigned int offset = node ? get_slot_offset(node, slot) : 0;
		bool free = node_tag_get(root, node, IDR_FREE, offset);

		if (!free)
			return 0;
		if (!old)
			return 1;
	}
	return !!item - !!old;
}

extern "C" {

/* Replaces the entry in slot (of node; NULL for a root-level slot) with
 * item, keeping counts, then calls update_node on the node and removes it
 * if that left it empty. */
void __radix_tree_replace(struct radix_tree_root *root, struct radix_tree_node *node, void **slot,
			  void *item, radix_tree_update_node_t update_node)
{
	void *old = rcu_dereference_raw(*slot);
	int exceptional = !!radix_tree_exceptional_entry(item) - !!radix_tree_exceptional_entry(old);
	int count = calculate_count(root, node, slot, item, old);

	/* Without a node only the root pointer itself may change counts. */
	WARN_ON_ONCE(!node && slot != &root->rnode && (count || exceptional));
	replace_slot(slot, item, node, count, exceptional);

	if (!node)
		return;

	if (update_node)
		update_node(node);

	delete_node(root, node, update_node);
}

void radix_tree_replace_slot(struct radix_tree_root *root, void **slot, void *item)
{
	__radix_tree_replace(root, NULL, slot, item, NULL);
}
EXPORT_SYMBOL(radix_tree_replace_slot);

void radix_tree_iter_replace(struct radix_tree_root *root, const struct radix_tree_iter *iter,
			     void **slot, void *item)
{
	__radix_tree_replace(root, iter->node, slot, item, NULL);
}

/* --- Deletion --- */

/* Runs node removal on a node whose entries the user emptied itself. */
void __radix_tree_delete_node(struct radix_tree_root *root, struct radix_tree_node *node,
			      radix_tree_update_node_t update_node)
{
	delete_node(root, node, update_node);
}

} /* extern "C" */

static bool __radix_tree_delete(struct radix_tree_root *root, struct radix_tree_node *node,
				void **slot)
{
	void *old = rcu_dereference_raw(*slot);
	int exceptional = radix_tree_exceptional_entry(old) ? -1 : 0;
	unsigned int offset = node ? get_slot_offset(node, slot) : 0;

	if (is_idr(root)) {
		node_tag_set(root, node, IDR_FREE, offset);
	} else {
		for (unsigned int tag = 0; tag < RADIX_TREE_MAX_TAGS; tag++)
			node_tag_clear(root, node, tag, offset);
	}

	replace_slot(slot, NULL, node, -1, exceptional);
	return node && delete_node(root, node, NULL);
}

extern "C" {

/* Deletes the entry of index when it is item (any entry when item is NULL)
 * and returns it; NULL when nothing was deleted.  In an ID allocator an
 * allocated index holding NULL is deleted too (freeing the ID). */
void *radix_tree_delete_item(struct radix_tree_root *root, unsigned long index, void *item)
{
	struct radix_tree_node *node = NULL;
	void **slot = NULL;
	void *entry;

	entry = __radix_tree_lookup(root, index, &node, &slot);
	if (!slot)
		return NULL;
	if (!entry && (!is_idr(root) ||
		       node_tag_get(root, node, IDR_FREE, node ? get_slot_offset(node, slot) : 0)))
		return NULL;

	if (item && entry != item)
		return NULL;

	__radix_tree_delete(root, node, slot);

	return entry;
}
EXPORT_SYMBOL(radix_tree_delete_item);

void *radix_tree_delete(struct radix_tree_root *root, unsigned long index)
{
	return radix_tree_delete_item(root, index, NULL);
}
EXPORT_SYMBOL(radix_tree_delete);

/* Deletes the entry at the walk's current slot.  When that freed the
 * walk's node, the walk continues with the next chunk. */
void radix_tree_iter_delete(struct radix_tree_root *root, struct radix_tree_iter *iter,
			    void **slot)
{
	if (__radix_tree_delete(root, iter->node, slot))
		iter->index = iter->next_index;
}
EXPORT_SYMBOL(radix_tree_iter_delete);

} /* extern "C" */

/* --- Walks --- */

static void set_iter_tags(struct radix_tree_iter *iter, const struct radix_tree_node *node,
			  unsigned int offset, unsigned int tag)
{
	if (!node) {
		iter->tags = 1;
		return;
	}
	iter->tags = node->tags[tag][0] >> offset;
}

static inline void __set_iter_shift(struct radix_tree_iter *iter, unsigned int shift)
{
	iter->shift = shift;
}

/* Steps over the sibling slots of the entry before slot, within the chunk.
 * Returns the first slot holding something else (its entry in *nodep), or
 * NULL when the chunk ends. */
static void **skip_siblings(struct radix_tree_node **nodep, void **slot,
			    struct radix_tree_iter *iter)
{
	void *sib = node_to_entry(slot - 1);

	/* The chunk ends at next_index, which is 0 for the chunk holding the
	 * last possible index: compare for equality, not order. */
	while (iter->index != iter->next_index) {
		*nodep = (struct radix_tree_node *)rcu_dereference_raw(*slot);
		if (*nodep && *nodep != sib)
			return slot;
		slot++;
		iter->index = __radix_tree_iter_add(iter, 1);
		iter->tags >>= 1;
	}

	*nodep = NULL;
	return NULL;
}

extern "C" {

/* The slow part of radix_tree_next_slot: the slot found holds an internal
 * entry.  Steps over siblings, then descends into nodes published after
 * the chunk was read.  A retry entry goes back to the caller as it is. */
void **__radix_tree_next_slot(void **slot, struct radix_tree_iter *iter, unsigned int flags)
{
	unsigned int tag = flags & RADIX_TREE_ITER_TAG_MASK;
	struct radix_tree_node *node;

	if (iter->node)
		slot = skip_siblings(&node, slot, iter);
	else
		node = (struct radix_tree_node *)rcu_dereference_raw(*slot);

	while (radix_tree_is_internal_node(node)) {
		unsigned int offset;
		unsigned long next_index;

		if (node == RADIX_TREE_RETRY)
			return slot;
		node = entry_to_node(node);
		iter->node = node;
		__set_iter_shift(iter, node->shift);

		if (flags & RADIX_TREE_ITER_TAGGED) {
			offset = radix_tree_find_next_bit(node, tag, 0);
			if (offset == RADIX_TREE_MAP_SIZE)
				return NULL;
			slot = &node->slots[offset];
			iter->index = __radix_tree_iter_add(iter, offset);
			set_iter_tags(iter, node, offset, tag);
			node = (struct radix_tree_node *)rcu_dereference_raw(*slot);
		} else {
			offset = 0;
			slot = &node->slots[0];
			for (;;) {
				node = (struct radix_tree_node *)rcu_dereference_raw(*slot);
				if (node)
					break;
				slot++;
				offset++;
				if (offset == RADIX_TREE_MAP_SIZE)
					return NULL;
			}
			iter->index = __radix_tree_iter_add(iter, offset);
		}
		if ((flags & RADIX_TREE_ITER_CONTIG) && offset > 0)
			goto none;
		/* The chunk shrinks to the child's slots; 0 stands for 2^64
		 * on both sides. */
		next_index = (iter->index | shift_maxindex(iter->shift)) + 1;
		if (next_index - 1 < iter->next_index - 1)
			iter->next_index = next_index;
	}

	return slot;

none:
	iter->next_index = 0;
	return NULL;
}
EXPORT_SYMBOL(__radix_tree_next_slot);

/* Prepares the walk to continue after the current entry in a new chunk
 * (for walks that drop their lock).  Returns NULL for the loop. */
void **radix_tree_iter_resume(void **slot, struct radix_tree_iter *iter)
{
	struct radix_tree_node *node;
	unsigned long index = __radix_tree_iter_add(iter, 1);

	if (!index) {
		/* The current entry was the last possible one. */
		iter->next_index = 0;
		iter->tags = 0;
		return NULL;
	}
	iter->index = index;
	if (iter->node)
		skip_siblings(&node, slot + 1, iter);
	iter->next_index = iter->index;
	iter->tags = 0;
	return NULL;
}
EXPORT_SYMBOL(radix_tree_iter_resume);

/* Finds the next chunk of the walk: the slots of one node from the first
 * present (or tagged) entry at or after iter->next_index.  Returns its
 * first slot, or NULL when the walk is over. */
void **radix_tree_next_chunk(const struct radix_tree_root *root, struct radix_tree_iter *iter,
			     unsigned int flags)
{
	unsigned int tag = flags & RADIX_TREE_ITER_TAG_MASK;
	struct radix_tree_node *node, *child;
	unsigned long index, offset, maxindex;

	if ((flags & RADIX_TREE_ITER_TAGGED) &&
	    (tag >= RADIX_TREE_MAX_TAGS || !root_tag_get(root, tag)))
		return NULL;

	/* next_index is 0 after the last possible index (or after a hole in
	 * a contiguous walk); index is 0 only before the first chunk. */
	index = iter->next_index;
	if (!index && iter->index)
		return NULL;

restart:
	radix_tree_load_root(root, &child, &maxindex);
	if (index > maxindex)
		return NULL;
	if (!child)
		return NULL;

	if (!radix_tree_is_internal_node(child)) {
		/* The tree is the root pointer: index 0 alone. */
		iter->index = index;
		iter->next_index = maxindex + 1;
		iter->tags = 1;
		iter->node = NULL;
		__set_iter_shift(iter, 0);
		return (void **)&root->rnode;
	}

	do {
		node = entry_to_node(child);
		offset = radix_tree_descend(node, &child, index);

		if ((flags & RADIX_TREE_ITER_TAGGED) ? !tag_get(node, tag, (unsigned int)offset)
						     : !child) {
			/* A hole. */
			if (flags & RADIX_TREE_ITER_CONTIG)
				return NULL;

			if (flags & RADIX_TREE_ITER_TAGGED) {
				offset = radix_tree_find_next_bit(node, tag, offset + 1);
			} else {
				while (++offset < RADIX_TREE_MAP_SIZE) {
					void *slot = rcu_dereference_raw(node->slots[offset]);

					if (is_sibling_entry(node, slot))
						continue;
					if (slot)
						break;
				}
			}
			index &= ~node_maxindex(node);
			index += offset << node->shift;
			/* Past the last possible index. */
			if (!index)
				return NULL;
			if (offset == RADIX_TREE_MAP_SIZE)
				goto restart;
			child = (struct radix_tree_node *)rcu_dereference_raw(node->slots[offset]);
		}

		if (!child)
			goto restart;
		if (child == RADIX_TREE_RETRY)
			break;
	} while (radix_tree_is_internal_node(child));

	iter->index = (index & ~node_maxindex(node)) | (offset << node->shift);
	iter->next_index = (index | node_maxindex(node)) + 1;
	iter->node = node;
	__set_iter_shift(iter, node->shift);

	if (flags & RADIX_TREE_ITER_TAGGED)
		set_iter_tags(iter, node, (unsigned int)offset, tag);

	return node->slots + offset;
}
EXPORT_SYMBOL(radix_tree_next_chunk);

/* Up to max_items entries from first_index on, in index order.  Safe
 * under RCU: entries changing under the walk are read again. */
unsigned int radix_tree_gang_lookup(const struct radix_tree_root *root, void **results,
				    unsigned long first_index, unsigned int max_items)
{
	struct radix_tree_iter iter;
	void **slot;
	unsigned int ret = 0;

	if (unlikely(!max_items))
		return 0;

	radix_tree_for_each_slot(slot, root, &iter, first_index) {
		results[ret] = rcu_dereference_raw(*slot);
		if (!results[ret])
			continue;
		if (radix_tree_is_internal_node(results[ret])) {
			slot = radix_tree_iter_retry(&iter);
			continue;
		}
		if (++ret == max_items)
			break;
	}

	return ret;
}
EXPORT_SYMBOL(radix_tree_gang_lookup);

/* Up to max_items slots from first_index on, with their indices when
 * indices is not NULL.  For writers (or readers that check the slots). */
unsigned int radix_tree_gang_lookup_slot(const struct radix_tree_root *root, void ***results,
					 unsigned long *indices, unsigned long first_index,
					 unsigned int max_items)
{
	struct radix_tree_iter iter;
	void **slot;
	unsigned int ret = 0;

	if (unlikely(!max_items))
		return 0;

	radix_tree_for_each_slot(slot, root, &iter, first_index) {
		results[ret] = slot;
		if (indices)
			indices[ret] = iter.index;
		if (++ret == max_items)
			break;
	}

	return ret;
}
EXPORT_SYMBOL(radix_tree_gang_lookup_slot);

unsigned int radix_tree_gang_lookup_tag(const struct radix_tree_root *root, void **results,
					unsigned long first_index, unsigned int max_items,
					unsigned int tag)
{
	struct radix_tree_iter iter;
	void **slot;
	unsigned int ret = 0;

	if (unlikely(!max_items))
		return 0;

	radix_tree_for_each_tagged(slot, root, &iter, first_index, tag) {
		results[ret] = rcu_dereference_raw(*slot);
		if (!results[ret])
			continue;
		if (radix_tree_is_internal_node(results[ret])) {
			slot = radix_tree_iter_retry(&iter);
			continue;
		}
		if (++ret == max_items)
			break;
	}

	return ret;
}
EXPORT_SYMBOL(radix_tree_gang_lookup_tag);

unsigned int radix_tree_gang_lookup_tag_slot(const struct radix_tree_root *root,
					     void ***results, unsigned long first_index,
					     unsigned int max_items, unsigned int tag)
{
	struct radix_tree_iter iter;
	void **slot;
	unsigned int ret = 0;

	if (unlikely(!max_items))
		return 0;

	radix_tree_for_each_tagged(slot, root, &iter, first_index, tag) {
		results[ret] = slot;
		if (++ret == max_items)
			break;
	}

	return ret;
}
EXPORT_SYMBOL(radix_tree_gang_lookup_tag_slot);

/* --- Multi-order join and split --- */

/* Replaces every entry of the 2^order range around index with item, which
 * keeps the union of their tags.  Returns 0, -ENOMEM or -EINVAL. */
int radix_tree_join(struct radix_tree_root *root, unsigned long index, unsigned int order,
		    void *item)
{
	struct radix_tree_node *node;
	void **slot;
	int error;

	BUG_ON(radix_tree_is_internal_node(item));

	error = __radix_tree_create(root, index, order, &node, &slot);
	if (!error)
		error = insert_entries(node, slot, item, order, true);
	if (error > 0)
		error = 0;

	return error;
}

/* Reserves the nodes that splitting an entry of old_order into entries of
 * new_order needs.  Returns 0 holding the preload lock, or -ENOMEM. */
int radix_tree_split_preload(unsigned int old_order, unsigned int new_order, gfp_t gfp_mask)
{
	unsigned int top = 1u << (old_order % RADIX_TREE_MAP_SHIFT);
	unsigned int layers = (old_order / RADIX_TREE_MAP_SHIFT) - (new_order / RADIX_TREE_MAP_SHIFT);
	unsigned long nr = 0;

	WARN_ON_ONCE(!gfpflags_allow_blocking(gfp_mask));
	BUG_ON(new_order >= old_order);

	while (layers--)
		nr = nr * RADIX_TREE_MAP_SIZE + 1;
	return __radix_tree_preload(gfp_mask, top * nr);
}

} /* extern "C" */

/* Undoes a split that ran out of nodes: frees whatever subtrees were
 * built below the range and puts the old entry back over it. */
static void split_restore(struct radix_tree_node *parent, unsigned int offset, unsigned int end,
			  void *old, unsigned int tags, bool exceptional)
{
	void *sibling = node_to_entry(&parent->slots[offset]);

	for (unsigned int i = offset; i < end; i++) {
		void *entry = rcu_dereference_raw(parent->slots[i]);

		if (i > offset) {
			for (unsigned int tag = 0; tag < RADIX_TREE_MAX_TAGS; tag++)
				if (tags & (1u << tag))
					tag_clear(parent, tag, i);
		}
		rcu_assign_pointer(parent->slots[i], i == offset ? old : sibling);
		if (radix_tree_is_internal_node(entry) && entry != RADIX_TREE_RETRY &&
		    !is_sibling_entry(parent, entry))
			radix_tree_free_nodes(entry_to_node(entry));
	}
	if (exceptional)
		parent->exceptional += end - offset;
}

extern "C" {

/* Splits the multi-order entry at index into entries of the given order:
 * every new slot holds the retry entry with the old entry's tags, and the
 * user then replaces the retry entries one by one (readers meeting one
 * start again meanwhile).  Returns 0, -ENOENT when index holds nothing or
 * lies in the root slot, -EINVAL when the order does not fit inside the
 * old entry, or -ENOMEM (with a warning; the old entry is then left in
 * place). */
int radix_tree_split(struct radix_tree_root *root, unsigned long index, unsigned int order)
{
	struct radix_tree_node *parent, *node, *child;
	void **slot;
	void *old;
	unsigned int offset, first, end, n, tag, tags = 0;
	bool exceptional;
	gfp_t gfp = root_gfp_mask(root);

	old = __radix_tree_lookup(root, index, &parent, &slot);
	if (!old)
		return -ENOENT;
	if (!parent)
		return -ENOENT;

	first = offset = get_slot_offset(parent, slot);
	exceptional = radix_tree_exceptional_entry(old);

	for (end = offset + 1; end < RADIX_TREE_MAP_SIZE; end++)
		if (!is_sibling_entry(parent, rcu_dereference_raw(parent->slots[end])))
			break;
	/* The new entries must fit inside the old one: 2^(order - shift)
	 * slots at most (a larger order would clobber the neighbours). */
	if (order > parent->shift && (order - parent->shift >= RADIX_TREE_MAP_SHIFT ||
				      (1u << (order - parent->shift)) > end - first))
		return -EINVAL;

	for (tag = 0; tag < RADIX_TREE_MAX_TAGS; tag++)
		if (tag_get(parent, tag, offset))
			tags |= 1u << tag;

	for (end = offset + 1; end < RADIX_TREE_MAP_SIZE; end++) {
		if (!is_sibling_entry(parent, rcu_dereference_raw(parent->slots[end])))
			break;
		for (tag = 0; tag < RADIX_TREE_MAX_TAGS; tag++)
			if (tags & (1u << tag))
				tag_set(parent, tag, end);
		/* The tags are visible before the retry entry. */
		rcu_assign_pointer(parent->slots[end], RADIX_TREE_RETRY);
	}
	rcu_assign_pointer(parent->slots[offset], RADIX_TREE_RETRY);
	/* The old entry's slots stop counting as exceptional; each retry
	 * entry replaced by an exceptional one later counts again. */
	if (exceptional)
		parent->exceptional -= end - offset;

	if (order == parent->shift)
		return 0;
	if (order > parent->shift) {
		while (offset < end)
			offset += insert_entries(parent, &parent->slots[offset], RADIX_TREE_RETRY,
						 order, true);
		return 0;
	}

	node = parent;

	for (;;) {
		if (node->shift > order) {
			child = radix_tree_node_alloc(gfp, node, root,
						      node->shift - RADIX_TREE_MAP_SHIFT, offset, 0, 0);
			if (!child)
				goto nomem;
			/* Below the first new level a node is linked at once;
			 * a first-level node only once its subtree is complete
			 * (readers keep meeting the retry entry until then). */
			if (node != parent) {
				node->count++;
				rcu_assign_pointer(node->slots[offset], node_to_entry(child));
				for (tag = 0; tag < RADIX_TREE_MAX_TAGS; tag++)
					if (tags & (1u << tag))
						tag_set(node, tag, offset);
			}

			node = child;
			offset = 0;
			continue;
		}

		n = (unsigned int)insert_entries(node, &node->slots[offset], RADIX_TREE_RETRY, order,
						 false);
		BUG_ON(n > RADIX_TREE_MAP_SIZE);

		for (tag = 0; tag < RADIX_TREE_MAX_TAGS; tag++)
			if (tags & (1u << tag))
				tag_set(node, tag, offset);
		offset += n;

		while (offset == RADIX_TREE_MAP_SIZE) {
			if (node == parent)
				break;
			offset = node->offset;
			child = node;
			node = node->parent;
			rcu_assign_pointer(node->slots[offset], node_to_entry(child));
			offset++;
		}
		if (node == parent && offset == end)
			return 0;
	}

nomem:
	/* The caller should have preloaded.  The first-level node under
	 * construction is not linked yet: free it with its subtree, then put
	 * the old entry back. */
	WARN_ON(1);
	if (node != parent) {
		while (node->parent != parent)
			node = node->parent;
		radix_tree_free_nodes(node);
	}
	split_restore(parent, first, end, old, tags, exceptional);
	return -ENOMEM;
}

} /* extern "C" */

/* --- The tree side of the ID allocators --- */

extern "C" {

void **idr_get_free(struct radix_tree_root *root, struct radix_tree_iter *iter, gfp_t gfp,
		    unsigned long max)
{
	struct radix_tree_node *node = NULL, *child;
	void **slot = &root->rnode;
	unsigned long maxindex, start = iter->next_index;
	unsigned int shift, offset = 0;

grow:
	shift = radix_tree_load_root(root, &child, &maxindex);
	/* Everything up to the maximum is taken: look above it. */
	if (!radix_tree_tagged(root, IDR_FREE) && start <= maxindex)
		start = maxindex + 1;
	if (start > max)
		return (void **)ERR_PTR(-ENOSPC);

	if (start > maxindex) {
		int error = radix_tree_extend(root, gfp, start, shift);

		if (error < 0)
			return (void **)ERR_PTR(error);
		shift = (unsigned int)error;
		child = (struct radix_tree_node *)rcu_dereference_raw(root->rnode);
	}

	while (shift) {
		shift -= RADIX_TREE_MAP_SHIFT;
		if (child == NULL) {
			child = radix_tree_node_alloc(gfp, node, root, shift, offset, 0, 0);
			if (!child)
				return (void **)ERR_PTR(-ENOMEM);
			all_tag_set(child, IDR_FREE);
			rcu_assign_pointer(*slot, node_to_entry(child));
			if (node)
				node->count++;
		} else if (!radix_tree_is_internal_node(child)) {
			break;
		}

		node = entry_to_node(child);
		offset = radix_tree_descend(node, &child, start);
		if (!tag_get(node, IDR_FREE, offset)) {
			offset = radix_tree_find_next_bit(node, IDR_FREE, offset + 1);
			start = next_index(start, node, offset);
			/* start == 0: wrapped past the last index. */
			if (start > max || start == 0)
				return (void **)ERR_PTR(-ENOSPC);
			while (offset == RADIX_TREE_MAP_SIZE) {
				offset = node->offset + 1;
				node = node->parent;
				if (!node)
					goto grow;
				shift = node->shift;
			}
			child = (struct radix_tree_node *)rcu_dereference_raw(node->slots[offset]);
		}
		slot = &node->slots[offset];
	}

	iter->index = start;
	if (node)
		iter->next_index = 1 + min(max, start | node_maxindex(node));
	else
		iter->next_index = 1;
	iter->node = node;
	__set_iter_shift(iter, shift);
	set_iter_tags(iter, node, offset, IDR_FREE);

	return slot;
}

/* Frees every node (not the user's objects) and leaves an empty IDR. */
void idr_destroy(struct idr *idr)
{
	void *node = rcu_dereference_raw(idr->idr_rt.rnode);

	if (radix_tree_is_internal_node(node))
		radix_tree_free_nodes(entry_to_node(node));
	WRITE_ONCE(idr->idr_rt.rnode, NULL);
	root_tag_set(&idr->idr_rt, IDR_FREE);
}
EXPORT_SYMBOL(idr_destroy);

/* Reserves nodes for one IDR allocation before the caller takes a lock
 * that forbids sleeping.  Always ends holding the preload lock (even when
 * the reserve could not be filled): pair it with idr_preload_end(). */
void idr_preload(gfp_t gfp_mask)
{
	if (__radix_tree_preload(gfp_mask, IDR_PRELOAD_SIZE))
		local_lock(radix_tree_preloads_lock);
}
EXPORT_SYMBOL(idr_preload);

void idr_preload_end(void)
{
	local_unlock(radix_tree_preloads_lock);
}
EXPORT_SYMBOL(idr_preload_end);

/* Refills the node reserve and this processor's spare bitmap for an IDA
 * allocation.  Returns 1, or 0 when memory ran out (the allocation then
 * fails with -ENOMEM rather than retrying for ever).  May sleep. */
int ida_pre_get(struct ida *ida, gfp_t gfp)
{
	/* The nodes stay in the reserve; the allocation takes them without
	 * the preload lock. */
	if (__radix_tree_preload(gfp, IDA_PRELOAD_SIZE))
		return 0;
	local_unlock(radix_tree_preloads_lock);

	if (!this_cpu_read(ida_bitmap)) {
		struct ida_bitmap *bitmap = (struct ida_bitmap *)kzalloc(sizeof(*bitmap), gfp);

		if (!bitmap)
			return 0;
		if (cmpxchg(this_cpu_ptr(&ida_bitmap), (struct ida_bitmap *)NULL, bitmap))
			kfree(bitmap);
	}

	return 1;
}

/* --- Start-up and processor removal --- */

static void radix_tree_node_ctor(void *arg)
{
	struct radix_tree_node *node = (struct radix_tree_node *)arg;

	node->shift = node->offset = node->count = node->exceptional = 0;
	node->parent = NULL;
	node->root = NULL;
	radix_tree_node_clear(node);
}

/* Returns a dead processor's reserve and spare bitmap.  CPU hot-plug calls
 * this at its radix-tree teardown state once it exists. */
int radix_tree_cpu_dead(unsigned int cpu)
{
	struct radix_tree_preload *rtp = &per_cpu(radix_tree_preloads, cpu);
	struct radix_tree_node *node;

	while (rtp->nr) {
		node = rtp->nodes;
		rtp->nodes = node->parent;
		kmem_cache_free(radix_tree_node_cachep, node);
		rtp->nr--;
	}
	kfree(per_cpu(ida_bitmap, cpu));
	per_cpu(ida_bitmap, cpu) = NULL;
	return 0;
}

void __init radix_tree_init(void)
{
	static_assert(RADIX_TREE_MAX_TAGS + __GFP_BITS_SHIFT <= 32,
		      "root tags must fit above the allocation flags");
	radix_tree_node_cachep = kmem_cache_create("radix_tree_node", sizeof(struct radix_tree_node),
						   0, SLAB_PANIC | SLAB_RECLAIM_ACCOUNT,
						   radix_tree_node_ctor);
	/* The teardown state "lib/radix:dead" (radix_tree_cpu_dead) is
	 * registered by CPU hot-plug when it lands; until then no processor
	 * ever goes away. */
}

} /* extern "C" */
