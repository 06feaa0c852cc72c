/* Lists of reclaimable objects, walked by shrinkers.
 *
 * Temporary: one list per lru (no memory nodes or memory groups), with a
 * sleeping lock; the reclaim code replaces this header and mm/list_lru.cc
 * with its per-node lists under the same names. */
#ifndef _TAREL_LIST_LRU_H
#define _TAREL_LIST_LRU_H

#include <tarel/list.h>
#include <tarel/spinlock.h>
#include <tarel/types.h>

struct mem_cgroup;
struct shrinker;

enum lru_status {
	LRU_REMOVED,		/* the item was taken off the list */
	LRU_REMOVED_RETRY,	/* taken off, and the list lock was dropped */
	LRU_ROTATE,		/* moved to the tail */
	LRU_SKIP,		/* left where it is */
	LRU_RETRY,		/* the list lock was dropped: start again */
};

struct list_lru_one {
	struct list_head list;
	long nr_items;
};

struct list_lru {
	spinlock_t lock;
	struct list_lru_one one;
	bool initialized;
};

typedef enum lru_status (*list_lru_walk_cb)(struct list_head *item, struct list_lru_one *list,
					    spinlock_t *lock, void *cb_arg);

extern "C" {
[[nodiscard]] int __list_lru_init(struct list_lru *lru, bool memcg_aware, struct shrinker *shrinker);
void list_lru_destroy(struct list_lru *lru);
bool list_lru_add(struct list_lru *lru, struct list_head *item);
bool list_lru_del(struct list_lru *lru, struct list_head *item);
unsigned long list_lru_count_one(struct list_lru *lru, int nid, struct mem_cgroup *memcg);
unsigned long list_lru_count_node(struct list_lru *lru, int nid);
void list_lru_isolate(struct list_lru_one *list, struct list_head *item);
void list_lru_isolate_move(struct list_lru_one *list, struct list_head *item,
			   struct list_head *head);
unsigned long list_lru_walk_one(struct list_lru *lru, int nid, struct mem_cgroup *memcg,
				list_lru_walk_cb isolate, void *cb_arg, unsigned long *nr_to_walk);
unsigned long list_lru_walk_node(struct list_lru *lru, int nid, list_lru_walk_cb isolate,
				 void *cb_arg, unsigned long *nr_to_walk);
}

static inline unsigned long list_lru_count(struct list_lru *lru)
{
	return list_lru_count_node(lru, 0);
}

static inline unsigned long list_lru_walk(struct list_lru *lru, list_lru_walk_cb isolate,
					  void *cb_arg, unsigned long nr_to_walk)
{
	return list_lru_walk_node(lru, 0, isolate, cb_arg, &nr_to_walk);
}

#define list_lru_init_memcg(lru, shrinker) __list_lru_init((lru), true, (shrinker))

#endif
