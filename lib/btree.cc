/* The B+tree.
 *
 * A descent takes the first position whose key is not greater than the
 * search key.  Insertion splits a full node by moving its larger half to
 * a new node hung in the parent first, so a failed allocation leaves the
 * tree valid.  Removal merges a node that fell below half with a
 * neighbour when the two fit in one node, and never borrows: the
 * invariant is that no two neighbours could be merged. */
#include <tarel/btree.h>
#include <tarel/bug.h>
#include <tarel/errno.h>
#include <tarel/export.h>
#include <tarel/init.h>
#include <tarel/kernel.h>
#include <tarel/slab.h>
#include <tarel/string.h>

#define NODESIZE 128
#define NODELONGS (NODESIZE / sizeof(unsigned long))
#define MAX_KEYLEN 2

extern "C" {
struct btree_geo btree_geo32 = { 1, NODELONGS / 2, NODELONGS / 2 };
EXPORT_SYMBOL_GPL(btree_geo32);
struct btree_geo btree_geo64 = { 1, NODELONGS / 2, NODELONGS / 2 };
EXPORT_SYMBOL_GPL(btree_geo64);
struct btree_geo btree_geo128 = { 2, NODELONGS / 3, 2 * (NODELONGS / 3) };
EXPORT_SYMBOL_GPL(btree_geo128);
}

static struct kmem_cache *btree_cachep;

static unsigned long *bkey(struct btree_geo *geo, unsigned long *node, int n)
{
	return &node[n * geo->keylen];
}

static void *bval(struct btree_geo *geo, unsigned long *node, int n)
{
	return (void *)node[geo->no_longs + n];
}

static unsigned long *bchild(struct btree_geo *geo, unsigned long *node, int n)
{
	return static_cast<unsigned long *>(bval(geo, node, n));
}

static void longcpy(unsigned long *dest, const unsigned long *src, size_t n)
{
	for (size_t i = 0; i < n; i++)
		dest[i] = src[i];
}

static void setkey(struct btree_geo *geo, unsigned long *node, int n, const unsigned long *key)
{
	longcpy(bkey(geo, node, n), key, geo->keylen);
}

static void setval(struct btree_geo *geo, unsigned long *node, int n, void *val)
{
	node[geo->no_longs + n] = (unsigned long)val;
}

static void clearpair(struct btree_geo *geo, unsigned long *node, int n)
{
	for (int i = 0; i < geo->keylen; i++)
		bkey(geo, node, n)[i] = 0;
	node[geo->no_longs + n] = 0;
}

/* Keys compare long by long from the first, as unsigned numbers. */
static int longcmp(const unsigned long *l1, const unsigned long *l2, size_t n)
{
	for (size_t i = 0; i < n; i++) {
		if (l1[i] < l2[i])
			return -1;
		if (l1[i] > l2[i])
			return 1;
	}
	return 0;
}

static int keycmp(struct btree_geo *geo, unsigned long *node, int pos, const unsigned long *key)
{
	return longcmp(bkey(geo, node, pos), key, geo->keylen);
}

static bool keyzero(struct btree_geo *geo, const unsigned long *key)
{
	for (int i = 0; i < geo->keylen; i++)
		if (key[i])
			return false;
	return true;
}

/* The key one below, borrowing from the last long backwards. */
static void dec_key(struct btree_geo *geo, unsigned long *key)
{
	for (int i = geo->keylen - 1; i >= 0; i--) {
		unsigned long val = key[i];

		key[i] = val - 1;
		if (val)
			break;
	}
}

/* The first position whose key is not greater than key. */
static int getpos(struct btree_geo *geo, unsigned long *node, const unsigned long *key)
{
	int i;

	for (i = 0; i < geo->no_pairs; i++)
		if (keycmp(geo, node, i, key) <= 0)
			break;
	return i;
}

/* The number of used pairs, counting from start. */
static int getfill(struct btree_geo *geo, unsigned long *node, int start)
{
	int i;

	for (i = start; i < geo->no_pairs; i++)
		if (!bval(geo, node, i))
			break;
	return i;
}

static unsigned long *btree_node_alloc(struct btree_head *head, gfp_t gfp)
{
	unsigned long *node = static_cast<unsigned long *>(mempool_alloc(head->mempool, gfp));

	if (likely(node))
		memset(node, 0, NODESIZE);
	return node;
}

static void __btree_init(struct btree_head *head)
{
	head->node = nullptr;
	head->height = 0;
}

extern "C" {

void *btree_alloc(gfp_t gfp_mask, void *pool_data)
{
	return kmem_cache_alloc(btree_cachep, gfp_mask);
}
EXPORT_SYMBOL_GPL(btree_alloc);

void btree_free(void *element, void *pool_data)
{
	kmem_cache_free(btree_cachep, element);
}
EXPORT_SYMBOL_GPL(btree_free);

void btree_init_mempool(struct btree_head *head, mempool_t *mempool)
{
	__btree_init(head);
	head->mempool = mempool;
}
EXPORT_SYMBOL_GPL(btree_init_mempool);

int btree_init(struct btree_head *head)
{
	__btree_init(head);
	head->mempool = mempool_create(0, btree_alloc, btree_free, nullptr);
	if (!head->mempool)
		return -ENOMEM;
	return 0;
}
EXPORT_SYMBOL_GPL(btree_init);

/* Frees the root node only: the user empties the tree first. */
void btree_destroy(struct btree_head *head)
{
	if (head->node)
		mempool_free(head->node, head->mempool);
	mempool_destroy(head->mempool);
	head->mempool = nullptr;
}
EXPORT_SYMBOL_GPL(btree_destroy);

void *btree_last(struct btree_head *head, struct btree_geo *geo, unsigned long *key)
{
	int height = head->height;
	unsigned long *node = head->node;

	if (height == 0)
		return nullptr;
	for (; height > 1; height--)
		node = bchild(geo, node, 0);
	longcpy(key, bkey(geo, node, 0), geo->keylen);
	return bval(geo, node, 0);
}
EXPORT_SYMBOL_GPL(btree_last);

} /* extern "C" */

/* The leaf that would hold key, or NULL. */
static unsigned long *btree_lookup_node(struct btree_head *head, struct btree_geo *geo,
					unsigned long *key)
{
	int height = head->height;
	unsigned long *node = head->node;

	if (height == 0)
		return nullptr;
	for (; height > 1; height--) {
		int i = getpos(geo, node, key);

		if (i == geo->no_pairs)
			return nullptr;
		node = bchild(geo, node, i);
		if (!node)
			return nullptr;
	}
	return node;
}

extern "C" {

void *btree_lookup(struct btree_head *head, struct btree_geo *geo, unsigned long *key)
{
	unsigned long *node = btree_lookup_node(head, geo, key);

	if (!node)
		return nullptr;
	for (int i = 0; i < geo->no_pairs; i++)
		if (keycmp(geo, node, i, key) == 0)
			return bval(geo, node, i);
	return nullptr;
}
EXPORT_SYMBOL_GPL(btree_lookup);

int btree_update(struct btree_head *head, struct btree_geo *geo, unsigned long *key, void *val)
{
	unsigned long *node = btree_lookup_node(head, geo, key);

	if (!node)
		return -ENOENT;
	for (int i = 0; i < geo->no_pairs; i++) {
		if (keycmp(geo, node, i, key) == 0 && bval(geo, node, i)) {
			setval(geo, node, i, val);
			return 0;
		}
	}
	return -ENOENT;
}
EXPORT_SYMBOL_GPL(btree_update);

/* The largest key strictly below *__key, written back. */
void *btree_get_prev(struct btree_head *head, struct btree_geo *geo, unsigned long *__key)
{
	unsigned long key[MAX_KEYLEN], retry[MAX_KEYLEN];
	bool have_retry = false;

	if (keyzero(geo, __key))
		return nullptr;
	if (head->height == 0)
		return nullptr;
	longcpy(key, __key, geo->keylen);

	for (;;) {
		unsigned long *node = head->node;
		int i;

		dec_key(geo, key);
		have_retry = false;
		for (int height = head->height; height > 1; height--) {
			i = getpos(geo, node, key);
			if (i == geo->no_pairs)
				goto miss;
			unsigned long *oldnode = node;
			node = bchild(geo, node, i);
			if (!node)
				goto miss;
			longcpy(retry, bkey(geo, oldnode, i), geo->keylen);
			have_retry = true;
		}
		for (i = 0; i < geo->no_pairs; i++) {
			if (keycmp(geo, node, i, key) <= 0) {
				if (bval(geo, node, i)) {
					longcpy(__key, bkey(geo, node, i), geo->keylen);
					return bval(geo, node, i);
				}
				goto miss;
			}
		}
miss:
		/* Nothing below key under that child: retry from its lower
		 * bound.  A bound of 0 has nothing below it; decrementing
		 * it would wrap to the largest key. */
		if (!have_retry || keyzero(geo, retry))
			return nullptr;
		longcpy(key, retry, geo->keylen);
	}
}
EXPORT_SYMBOL_GPL(btree_get_prev);

} /* extern "C" */

/* The node at level on key's path; where key is below every key of a
 * node, the rightmost key of the path is lowered to it. */
static unsigned long *find_level(struct btree_head *head, struct btree_geo *geo,
				 unsigned long *key, int level)
{
	unsigned long *node = head->node;

	for (int height = head->height; height > level; height--) {
		int i = getpos(geo, node, key);

		if (i == geo->no_pairs || !bval(geo, node, i)) {
			i--;
			BUG_ON(i < 0);
			setkey(geo, node, i, key);
		}
		node = bchild(geo, node, i);
	}
	BUG_ON(!node);
	return node;
}

/* A new root above the old one, under the old root's smallest key. */
static int btree_grow(struct btree_head *head, struct btree_geo *geo, gfp_t gfp)
{
	unsigned long *node = btree_node_alloc(head, gfp);

	if (!node)
		return -ENOMEM;
	if (head->node) {
		int fill = getfill(geo, head->node, 0);

		setkey(geo, node, 0, bkey(geo, head->node, fill - 1));
		setval(geo, node, 0, head->node);
	}
	head->node = node;
	head->height++;
	return 0;
}

/* A root above the leaves with one child hands over to that child. */
static void btree_shrink(struct btree_head *head, struct btree_geo *geo)
{
	if (head->height <= 1)
		return;

	unsigned long *node = head->node;
	int fill = getfill(geo, node, 0);
	BUG_ON(fill > 1);
	head->node = bchild(geo, node, 0);
	head->height--;
	mempool_free(node, head->mempool);
}

static int btree_insert_level(struct btree_head *head, struct btree_geo *geo, unsigned long *key,
			      void *val, int level, gfp_t gfp)
{
	unsigned long *node;
	int i, pos, fill, err;

	BUG_ON(!val);
	if (head->height < level) {
		err = btree_grow(head, geo, gfp);
		if (err)
			return err;
	}

retry:
	node = find_level(head, geo, key, level);
	pos = getpos(geo, node, key);
	fill = getfill(geo, node, pos);
	/* Two equal keys are not allowed. */
	BUG_ON(pos < fill && keycmp(geo, node, pos, key) == 0);

	if (fill == geo->no_pairs) {
		/* Split: the larger half goes to a new node, hung in the
		 * parent under its smallest key before anything moves. */
		unsigned long *new_node = btree_node_alloc(head, gfp);
		unsigned long split_key[MAX_KEYLEN];

		if (!new_node)
			return -ENOMEM;
		longcpy(split_key, bkey(geo, node, fill / 2 - 1), geo->keylen);
		err = btree_insert_level(head, geo, split_key, new_node, level + 1, gfp);
		if (err) {
			mempool_free(new_node, head->mempool);
			return err;
		}
		for (i = 0; i < fill / 2; i++) {
			setkey(geo, new_node, i, bkey(geo, node, i));
			setval(geo, new_node, i, bval(geo, node, i));
			setkey(geo, node, i, bkey(geo, node, i + fill / 2));
			setval(geo, node, i, bval(geo, node, i + fill / 2));
			clearpair(geo, node, i + fill / 2);
		}
		if (fill & 1) {
			setkey(geo, node, i, bkey(geo, node, fill - 1));
			setval(geo, node, i, bval(geo, node, fill - 1));
			clearpair(geo, node, fill - 1);
		}
		goto retry;
	}
	BUG_ON(fill >= geo->no_pairs);

	/* Shift and insert. */
	for (i = fill; i > pos; i--) {
		setkey(geo, node, i, bkey(geo, node, i - 1));
		setval(geo, node, i, bval(geo, node, i - 1));
	}
	setkey(geo, node, pos, key);
	setval(geo, node, pos, val);
	return 0;
}

extern "C" int btree_insert(struct btree_head *head, struct btree_geo *geo, unsigned long *key,
			    void *val, gfp_t gfp)
{
	BUG_ON(!val);
	return btree_insert_level(head, geo, key, val, 1, gfp);
}
EXPORT_SYMBOL_GPL(btree_insert);

static void *btree_remove_level(struct btree_head *head, struct btree_geo *geo, unsigned long *key,
				int level);

/* Appends right's pairs to left; right leaves the parent. */
static void merge(struct btree_head *head, struct btree_geo *geo, int level, unsigned long *left,
		  int lfill, unsigned long *right, int rfill, unsigned long *parent, int lpos)
{
	unsigned long key[MAX_KEYLEN];

	for (int i = 0; i < rfill; i++) {
		setkey(geo, left, lfill + i, bkey(geo, right, i));
		setval(geo, left, lfill + i, bval(geo, right, i));
	}
	/* The pair with the smaller bound keeps the merged node. */
	setval(geo, parent, lpos, right);
	setval(geo, parent, lpos + 1, left);
	longcpy(key, bkey(geo, parent, lpos), geo->keylen);
	btree_remove_level(head, geo, key, level + 1);
	mempool_free(right, head->mempool);
}

static void rebalance(struct btree_head *head, struct btree_geo *geo, unsigned long *key, int level,
		      unsigned long *child, int fill)
{
	if (fill == 0) {
		/* Without borrowing this can happen: the node leaves its
		 * parent. */
		btree_remove_level(head, geo, key, level + 1);
		mempool_free(child, head->mempool);
		return;
	}

	unsigned long *parent = find_level(head, geo, key, level + 1);
	int i = getpos(geo, parent, key);
	BUG_ON(bchild(geo, parent, i) != child);

	if (i > 0) {
		unsigned long *left = bchild(geo, parent, i - 1);
		int no_left = getfill(geo, left, 0);

		if (fill + no_left <= geo->no_pairs) {
			merge(head, geo, level, left, no_left, child, fill, parent, i - 1);
			return;
		}
	}
	if (i + 1 < getfill(geo, parent, i)) {
		unsigned long *right = bchild(geo, parent, i + 1);
		int no_right = getfill(geo, right, 0);

		if (fill + no_right <= geo->no_pairs) {
			merge(head, geo, level, child, fill, right, no_right, parent, i);
			return;
		}
	}
	/* No neighbour fits: both stay as they are. */
}

static void *btree_remove_level(struct btree_head *head, struct btree_geo *geo, unsigned long *key,
				int level)
{
	if (level > head->height) {
		/* The tree emptied through the root. */
		head->height = 0;
		head->node = nullptr;
		return nullptr;
	}

	unsigned long *node = find_level(head, geo, key, level);
	int pos = getpos(geo, node, key);
	int fill = getfill(geo, node, pos);
	if (level == 1 && (pos >= fill || keycmp(geo, node, pos, key) != 0))
		return nullptr;
	void *ret = bval(geo, node, pos);

	/* Remove and shift. */
	for (int i = pos; i < fill - 1; i++) {
		setkey(geo, node, i, bkey(geo, node, i + 1));
		setval(geo, node, i, bval(geo, node, i + 1));
	}
	clearpair(geo, node, fill - 1);

	if (fill - 1 < geo->no_pairs / 2) {
		if (level < head->height)
			rebalance(head, geo, key, level, node, fill - 1);
		else if (fill - 1 == 1)
			btree_shrink(head, geo);
	}
	return ret;
}

extern "C" {

void *btree_remove(struct btree_head *head, struct btree_geo *geo, unsigned long *key)
{
	if (head->height == 0)
		return nullptr;
	return btree_remove_level(head, geo, key, 1);
}
EXPORT_SYMBOL_GPL(btree_remove);

/* Entries already moved when an insertion fails stay moved. */
int btree_merge(struct btree_head *target, struct btree_head *victim, struct btree_geo *geo,
		gfp_t gfp)
{
	unsigned long key[MAX_KEYLEN], dup[MAX_KEYLEN];

	BUG_ON(target == victim);

	if (!target->node) {
		/* Take over the victim's tree. */
		target->node = victim->node;
		target->height = victim->height;
		__btree_init(victim);
		return 0;
	}

	for (;;) {
		if (!btree_last(victim, geo, key))
			break;
		void *val = btree_lookup(victim, geo, key);
		int err = btree_insert(target, geo, key, val, gfp);
		if (err)
			return err;
		/* The removal may change the key it is given. */
		longcpy(dup, key, geo->keylen);
		btree_remove(victim, geo, dup);
	}
	return 0;
}
EXPORT_SYMBOL_GPL(btree_merge);

} /* extern "C" */

using btree_visit_fn = void (*)(void *elem, unsigned long opaque, unsigned long *key, size_t index,
				void *func2);

static size_t __btree_for_each(struct btree_head *head, struct btree_geo *geo, unsigned long *node,
			       unsigned long opaque, btree_visit_fn func, void *func2, bool reap,
			       int height, size_t count)
{
	for (int i = 0; i < geo->no_pairs; i++) {
		unsigned long *child = bchild(geo, node, i);

		if (!child)
			break;
		if (height > 1)
			count = __btree_for_each(head, geo, child, opaque, func, func2, reap, height - 1,
						 count);
		else
			func(child, opaque, bkey(geo, node, i), count++, func2);
	}
	if (reap)
		mempool_free(node, head->mempool);
	return count;
}

static void empty(void *elem, unsigned long opaque, unsigned long *key, size_t index, void *func2)
{
}

extern "C" {

void visitorl(void *elem, unsigned long opaque, unsigned long *key, size_t index, void *__func)
{
	reinterpret_cast<visitorl_t>(__func)(elem, opaque, *key, index);
}
EXPORT_SYMBOL_GPL(visitorl);

void visitor32(void *elem, unsigned long opaque, unsigned long *__key, size_t index, void *__func)
{
	reinterpret_cast<visitor32_t>(__func)(elem, opaque, (u32)*__key, index);
}
EXPORT_SYMBOL_GPL(visitor32);

void visitor64(void *elem, unsigned long opaque, unsigned long *__key, size_t index, void *__func)
{
	reinterpret_cast<visitor64_t>(__func)(elem, opaque, (u64)*__key, index);
}
EXPORT_SYMBOL_GPL(visitor64);

void visitor128(void *elem, unsigned long opaque, unsigned long *__key, size_t index, void *__func)
{
	reinterpret_cast<visitor128_t>(__func)(elem, opaque, __key[0], __key[1], index);
}
EXPORT_SYMBOL_GPL(visitor128);

size_t btree_visitor(struct btree_head *head, struct btree_geo *geo, unsigned long opaque,
		     btree_visit_fn func, void *func2)
{
	if (!func2)
		func = empty;
	if (!head->node)
		return 0;
	return __btree_for_each(head, geo, head->node, opaque, func, func2, false, head->height, 0);
}
EXPORT_SYMBOL_GPL(btree_visitor);

size_t btree_grim_visitor(struct btree_head *head, struct btree_geo *geo, unsigned long opaque,
			  btree_visit_fn func, void *func2)
{
	size_t count = 0;

	if (!func2)
		func = empty;
	if (head->node)
		count = __btree_for_each(head, geo, head->node, opaque, func, func2, true,
					 head->height, 0);
	__btree_init(head);
	return count;
}
EXPORT_SYMBOL_GPL(btree_grim_visitor);

} /* extern "C" */

/* The node cache; its exit never runs in the image. */
extern "C" int __init btree_module_init(void)
{
	btree_cachep = kmem_cache_create("btree_node", NODESIZE, 0, SLAB_HWCACHE_ALIGN, nullptr);
	return 0;
}
device_initcall(btree_module_init);
