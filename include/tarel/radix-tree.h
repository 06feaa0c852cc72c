/* Radix tree: a sparse map from unsigned long indices to pointer-sized
 * entries, made of 64-way nodes (6 index bits per level, at most 11
 * levels), with three tags per entry aggregated up the tree.
 *
 * Entry encoding, by the two low bits of a slot (and of the root pointer):
 *   00  NULL (empty) or a pointer to the user's item (items are at least
 *       4-byte aligned);
 *   1x  an exceptional entry: a value stored instead of a pointer;
 *   01  an internal entry: a child node (node address + 1), a sibling
 *       entry (the address of another slot of the same node + 1, standing
 *       for that slot's entry in a multi-order range), or the retry entry
 *       (exactly 1), which tells a lock-free reader to start again.
 *
 * Writers are serialised by the user (normally with the root's xa_lock,
 * which nothing here takes); lookups and walks may run under
 * rcu_read_lock() alone, concurrently with one writer.
 *
 * A root in IDR mode (ROOT_IS_IDR in gfp_mask) is an ID allocator: there
 * tag 0 of a slot, node and root means "a free index lies here" (idr.h). */
#ifndef _TAREL_RADIX_TREE_H
#define _TAREL_RADIX_TREE_H

#include <tarel/bug.h>
#include <tarel/gfp.h>
#include <tarel/kernel.h>
#include <tarel/list.h>
#include <tarel/rcupdate.h>
#include <tarel/spinlock.h>
#include <tarel/types.h>

/* --- Entry encoding --- */

#define RADIX_TREE_ENTRY_MASK 3UL
#define RADIX_TREE_INTERNAL_NODE 1UL
#define RADIX_TREE_EXCEPTIONAL_ENTRY 2UL
/* An exceptional value keeps its payload above these two bits. */
#define RADIX_TREE_EXCEPTIONAL_SHIFT 2

static inline bool radix_tree_is_internal_node(const void *ptr)
{
	return ((unsigned long)ptr & RADIX_TREE_ENTRY_MASK) == RADIX_TREE_INTERNAL_NODE;
}

/* Bit 1 set: an exceptional entry (low bits 10 or 11). */
static inline int radix_tree_exceptional_entry(const void *arg)
{
	return (int)((unsigned long)arg & RADIX_TREE_EXCEPTIONAL_ENTRY);
}

/* Anything that is not a plain item: exceptional or internal. */
static inline int radix_tree_exception(const void *arg)
{
	return unlikely((unsigned long)arg & RADIX_TREE_ENTRY_MASK);
}

/* --- Geometry --- */

#define RADIX_TREE_MAP_SHIFT 6
#define RADIX_TREE_MAP_SIZE (1UL << RADIX_TREE_MAP_SHIFT)
#define RADIX_TREE_MAP_MASK (RADIX_TREE_MAP_SIZE - 1)
#define RADIX_TREE_MAX_TAGS 3
#define RADIX_TREE_TAG_LONGS ((RADIX_TREE_MAP_SIZE + BITS_PER_LONG - 1) / BITS_PER_LONG)
#define RADIX_TREE_INDEX_BITS (8 * sizeof(unsigned long))
#define RADIX_TREE_MAX_PATH DIV_ROUND_UP(RADIX_TREE_INDEX_BITS, RADIX_TREE_MAP_SHIFT)

/* The retry entry: a NULL node marked internal. */
#define RADIX_TREE_RETRY ((void *)RADIX_TREE_INTERNAL_NODE)

struct radix_tree_root;

struct radix_tree_node {
	unsigned char shift;       /* index bits below this node: 0, 6, ... 60 */
	unsigned char offset;      /* slot number in the parent */
	unsigned char count;       /* occupied slots, siblings included */
	unsigned char exceptional; /* exceptional slots, siblings included */
	struct radix_tree_node *parent;
	struct radix_tree_root *root;
	union {
		struct list_head private_list; /* lent to the user */
		struct rcu_head rcu_head;      /* freeing after a grace period */
	};
	void *slots[RADIX_TREE_MAP_SIZE];
	unsigned long tags[RADIX_TREE_MAX_TAGS][RADIX_TREE_TAG_LONGS];
};

static_assert(RADIX_TREE_TAG_LONGS == 1, "one tag word per tag and node");
static_assert(RADIX_TREE_MAX_PATH == 11);

/* gfp_mask: bits 4-22 are the node-allocation flags, bit 2 the IDR marker,
 * bits 23-25 the root tags (see gfp.h). */
struct radix_tree_root {
	spinlock_t xa_lock;
	gfp_t gfp_mask;
	void *rnode;
};

#define RADIX_TREE_INIT(name, mask) { __SPIN_LOCK_INITIALIZER(name.xa_lock), (mask), NULL }
#define RADIX_TREE(name, mask) struct radix_tree_root name = RADIX_TREE_INIT(name, mask)

static inline void INIT_RADIX_TREE(struct radix_tree_root *root, gfp_t mask)
{
	spin_lock_init(&root->xa_lock);
	root->gfp_mask = mask;
	root->rnode = NULL;
}

static inline bool radix_tree_empty(const struct radix_tree_root *root)
{
	return root->rnode == NULL;
}

/* The walking cursor (see radix_tree_next_chunk). */
struct radix_tree_iter {
	unsigned long index;      /* index of the current slot */
	unsigned long next_index; /* one past the current chunk; 0 ends the walk */
	unsigned long tags;       /* tagged walk: bit 0 is the current slot */
	struct radix_tree_node *node; /* node of the chunk, NULL for the root slot */
	unsigned int shift;       /* indices advance by 1 << shift per slot */
};

/* Walk flags: the tag number in bits 0-3, and two modifiers. */
#define RADIX_TREE_ITER_TAG_MASK 0x0fu
#define RADIX_TREE_ITER_TAGGED 0x10u /* only entries with that tag */
#define RADIX_TREE_ITER_CONTIG 0x20u /* stop at the first hole */

/* The user's accounting callback for nodes whose slots changed. */
typedef void (*radix_tree_update_node_t)(struct radix_tree_node *node);

/* --- Reading slots under RCU --- */

static inline void *radix_tree_deref_slot(void **slot)
{
	return rcu_dereference(*slot);
}
static inline void *radix_tree_deref_slot_protected(void **slot, spinlock_t *treelock)
{
	return rcu_dereference_protected(*slot, spin_is_locked(treelock));
}
/* A retry entry: the lookup must be repeated. */
static inline int radix_tree_deref_retry(void *arg)
{
	return unlikely(radix_tree_is_internal_node(arg));
}

extern "C" {

[[nodiscard]] int __radix_tree_create(struct radix_tree_root *root, unsigned long index,
				      unsigned int order, struct radix_tree_node **nodep,
				      void ***slotp);
[[nodiscard]] int __radix_tree_insert(struct radix_tree_root *root, unsigned long index,
				      unsigned int order, void *item);
void *__radix_tree_lookup(const struct radix_tree_root *root, unsigned long index,
			  struct radix_tree_node **nodep, void ***slotp);
void *radix_tree_lookup(const struct radix_tree_root *root, unsigned long index);
void **radix_tree_lookup_slot(const struct radix_tree_root *root, unsigned long index);

void __radix_tree_replace(struct radix_tree_root *root, struct radix_tree_node *node,
			  void **slot, void *item, radix_tree_update_node_t update_node);
void radix_tree_replace_slot(struct radix_tree_root *root, void **slot, void *item);
void radix_tree_iter_replace(struct radix_tree_root *root, const struct radix_tree_iter *iter,
			     void **slot, void *item);

void __radix_tree_delete_node(struct radix_tree_root *root, struct radix_tree_node *node,
			      radix_tree_update_node_t update_node);
void *radix_tree_delete_item(struct radix_tree_root *root, unsigned long index, void *item);
void *radix_tree_delete(struct radix_tree_root *root, unsigned long index);
void radix_tree_iter_delete(struct radix_tree_root *root, struct radix_tree_iter *iter,
			    void **slot);

int radix_tree_tagged(const struct radix_tree_root *root, unsigned int tag);
void *radix_tree_tag_set(struct radix_tree_root *root, unsigned long index, unsigned int tag);
void *radix_tree_tag_clear(struct radix_tree_root *root, unsigned long index, unsigned int tag);
int radix_tree_tag_get(const struct radix_tree_root *root, unsigned long index,
		       unsigned int tag);
void radix_tree_iter_tag_set(struct radix_tree_root *root, const struct radix_tree_iter *iter,
			     unsigned int tag);
void radix_tree_iter_tag_clear(struct radix_tree_root *root, const struct radix_tree_iter *iter,
			       unsigned int tag);
void radix_tree_clear_tags(struct radix_tree_root *root, struct radix_tree_node *node,
			   void **slot);

[[nodiscard]] int radix_tree_preload(gfp_t gfp_mask);
[[nodiscard]] int radix_tree_maybe_preload(gfp_t gfp_mask);
[[nodiscard]] int radix_tree_maybe_preload_order(gfp_t gfp_mask, int order);
[[nodiscard]] int radix_tree_split_preload(unsigned int old_order, unsigned int new_order,
					   gfp_t gfp_mask);
void radix_tree_preload_end(void);

unsigned int radix_tree_gang_lookup(const struct radix_tree_root *root, void **results,
				    unsigned long first_index, unsigned int max_items);
unsigned int radix_tree_gang_lookup_slot(const struct radix_tree_root *root, void ***results,
					 unsigned long *indices, unsigned long first_index,
					 unsigned int max_items);
unsigned int radix_tree_gang_lookup_tag(const struct radix_tree_root *root, void **results,
					unsigned long first_index, unsigned int max_items,
					unsigned int tag);
unsigned int radix_tree_gang_lookup_tag_slot(const struct radix_tree_root *root,
					     void ***results, unsigned long first_index,
					     unsigned int max_items, unsigned int tag);

[[nodiscard]] int radix_tree_join(struct radix_tree_root *root, unsigned long index,
				  unsigned int order, void *item);
[[nodiscard]] int radix_tree_split(struct radix_tree_root *root, unsigned long index,
				   unsigned int order);

void **radix_tree_next_chunk(const struct radix_tree_root *root, struct radix_tree_iter *iter,
			     unsigned int flags);
void **__radix_tree_next_slot(void **slot, struct radix_tree_iter *iter, unsigned int flags);
void **radix_tree_iter_resume(void **slot, struct radix_tree_iter *iter);

void radix_tree_init(void);
int radix_tree_cpu_dead(unsigned int cpu);

} /* extern "C" */

static inline int radix_tree_insert(struct radix_tree_root *root, unsigned long index,
				    void *entry)
{
	return __radix_tree_insert(root, index, 0, entry);
}

/* --- Walking: the steps users expand inline in their loops --- */

static inline void **radix_tree_iter_init(struct radix_tree_iter *iter, unsigned long start)
{
	/* The first chunk is looked up from next_index.  Only a walk that has
	 * passed the last index has next_index 0 with index nonzero. */
	iter->index = start;
	iter->next_index = start;
	return NULL;
}

/* Makes the next step re-read the chunk from the current index. */
static inline void **radix_tree_iter_retry(struct radix_tree_iter *iter)
{
	iter->next_index = iter->index;
	iter->tags = 0;
	return NULL;
}

static inline unsigned long __radix_tree_iter_add(struct radix_tree_iter *iter,
						  unsigned long slots)
{
	return iter->index + (slots << iter->shift);
}

static inline long radix_tree_chunk_size(const struct radix_tree_iter *iter)
{
	return (long)((iter->next_index - iter->index) >> iter->shift);
}

static inline unsigned int iter_offset(const struct radix_tree_iter *iter)
{
	return (unsigned int)((iter->index >> iter->shift) & RADIX_TREE_MAP_MASK);
}

/* The next slot of the current chunk, or NULL when the chunk is done (the
 * caller then asks radix_tree_next_chunk for the next one).  A slot holding
 * an internal entry is handed to __radix_tree_next_slot, which steps over
 * sibling entries and descends into nodes published after the chunk was
 * read. */
static __always_inline void **radix_tree_next_slot(void **slot, struct radix_tree_iter *iter,
						   unsigned int flags)
{
	if (flags & RADIX_TREE_ITER_TAGGED) {
		iter->tags >>= 1;
		if (unlikely(!iter->tags))
			return NULL;
		if (likely(iter->tags & 1UL)) {
			iter->index = __radix_tree_iter_add(iter, 1);
			slot++;
			goto found;
		}
		if (!(flags & RADIX_TREE_ITER_CONTIG)) {
			unsigned int offset = (unsigned int)__builtin_ctzl(iter->tags);

			iter->tags >>= offset++;
			iter->index = __radix_tree_iter_add(iter, offset);
			slot += offset;
			goto found;
		}
	} else {
		long count = radix_tree_chunk_size(iter);

		while (--count > 0) {
			slot++;
			iter->index = __radix_tree_iter_add(iter, 1);

			if (likely(*slot))
				goto found;
			if (flags & RADIX_TREE_ITER_CONTIG) {
				/* A hole ends a contiguous walk. */
				iter->next_index = 0;
				break;
			}
		}
	}
	return NULL;

found:
	if (unlikely(radix_tree_is_internal_node(rcu_dereference_raw(*slot))))
		return __radix_tree_next_slot(slot, iter, flags);
	return slot;
}

/* Walks every present slot from start, in index order. */
#define radix_tree_for_each_slot(slot, root, iter, start)                        \
	for (slot = radix_tree_iter_init(iter, start);                           \
	     slot || (slot = radix_tree_next_chunk(root, iter, 0));              \
	     slot = radix_tree_next_slot(slot, iter, 0))

/* Walks present slots from start until the first hole. */
#define radix_tree_for_each_contig(slot, root, iter, start)                      \
	for (slot = radix_tree_iter_init(iter, start);                           \
	     slot || (slot = radix_tree_next_chunk(root, iter, RADIX_TREE_ITER_CONTIG)); \
	     slot = radix_tree_next_slot(slot, iter, RADIX_TREE_ITER_CONTIG))

/* Walks the slots that carry tag, from start. */
#define radix_tree_for_each_tagged(slot, root, iter, start, tag)                 \
	for (slot = radix_tree_iter_init(iter, start);                           \
	     slot || (slot = radix_tree_next_chunk(root, iter,                   \
						   RADIX_TREE_ITER_TAGGED | (tag))); \
	     slot = radix_tree_next_slot(slot, iter, RADIX_TREE_ITER_TAGGED | (tag)))

#endif
