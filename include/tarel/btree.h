/* A simple in-memory B+tree from multi-word keys to non-NULL pointers.
 *
 * Nodes are 128 bytes from a memory pool, so a user can guarantee
 * progress under memory pressure: the keys of all pairs first, then one
 * value per pair; pairs are sorted by descending key and packed at the
 * front (a zero value ends them).  In an inner node a pair's key is a
 * lower bound of its child's keys.  Users serialise all access. */
#ifndef _TAREL_BTREE_H
#define _TAREL_BTREE_H

#include <tarel/gfp.h>
#include <tarel/mempool.h>
#include <tarel/types.h>

struct btree_head {
	unsigned long *node;
	mempool_t *mempool;
	int height; /* 0 empty, 1 when the root is a leaf */
};

struct btree_geo {
	int keylen;   /* longs per key */
	int no_pairs; /* pairs per node */
	int no_longs; /* longs taken by the keys */
};

extern "C" {
extern struct btree_geo btree_geo32;
extern struct btree_geo btree_geo64;
extern struct btree_geo btree_geo128;

void *btree_alloc(gfp_t gfp_mask, void *pool_data);
void btree_free(void *element, void *pool_data);
void btree_init_mempool(struct btree_head *head, mempool_t *mempool);
[[nodiscard]] int btree_init(struct btree_head *head);
void btree_destroy(struct btree_head *head);

void *btree_lookup(struct btree_head *head, struct btree_geo *geo, unsigned long *key);
[[nodiscard]] int btree_insert(struct btree_head *head, struct btree_geo *geo, unsigned long *key,
			       void *val, gfp_t gfp);
int btree_update(struct btree_head *head, struct btree_geo *geo, unsigned long *key, void *val);
void *btree_remove(struct btree_head *head, struct btree_geo *geo, unsigned long *key);
[[nodiscard]] int btree_merge(struct btree_head *target, struct btree_head *victim,
			      struct btree_geo *geo, gfp_t gfp);
void *btree_last(struct btree_head *head, struct btree_geo *geo, unsigned long *key);
void *btree_get_prev(struct btree_head *head, struct btree_geo *geo, unsigned long *key);

/* func(elem, opaque, key, index, func2) for every entry, largest keys
 * first; the grim visitor also frees every node and empties the tree. */
size_t btree_visitor(struct btree_head *head, struct btree_geo *geo, unsigned long opaque,
		     void (*func)(void *elem, unsigned long opaque, unsigned long *key,
				  size_t index, void *func2),
		     void *func2);
size_t btree_grim_visitor(struct btree_head *head, struct btree_geo *geo, unsigned long opaque,
			  void (*func)(void *elem, unsigned long opaque, unsigned long *key,
				       size_t index, void *func2),
			  void *func2);

/* Adapters used as func with the user's typed callback as func2. */
void visitorl(void *elem, unsigned long opaque, unsigned long *key, size_t index, void *__func);
void visitor32(void *elem, unsigned long opaque, unsigned long *__key, size_t index, void *__func);
void visitor64(void *elem, unsigned long opaque, unsigned long *__key, size_t index, void *__func);
void visitor128(void *elem, unsigned long opaque, unsigned long *__key, size_t index,
		void *__func);
}

typedef void (*visitorl_t)(void *elem, unsigned long opaque, unsigned long key, size_t index);
typedef void (*visitor32_t)(void *elem, unsigned long opaque, u32 key, size_t index);
typedef void (*visitor64_t)(void *elem, unsigned long opaque, u64 key, size_t index);
typedef void (*visitor128_t)(void *elem, unsigned long opaque, u64 key1, u64 key2, size_t index);

#endif
