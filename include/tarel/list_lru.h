/* Object LRU lists: least-recently-used lists of kernel objects, one per
 * memory node (and per memory control group within a node), that a
 * shrinker walks to free the oldest. */
#ifndef _TAREL_LIST_LRU_H
#define _TAREL_LIST_LRU_H

#include <tarel/list.h>
#include <tarel/nodemask.h>
#include <tarel/shrinker.h>
#include <tarel/spinlock_types.h>
#include <tarel/types.h>

struct lock_class_key;
struct mem_cgroup;

/* What a walk callback did with an item. */
enum lru_status {
	LRU_REMOVED,       /* took it off the list */
	LRU_REMOVED_RETRY, /* took it off, and dropped the list lock meanwhile */
	LRU_ROTATE,        /* move it to the tail */
	LRU_SKIP,          /* leave it */
	LRU_RETRY,         /* dropped the list lock; nothing removed */
};

struct list_lru_one {
	struct list_head list;
	long nr_items;
};

/* A node's per-group lists, indexed by a group's kernel-memory ID;
 * replaced under the node lock and freed after a grace period. */
struct list_lru_memcg {
	struct callback_head rcu;
	struct list_lru_one *lru[];
};

struct list_lru_node {
	spinlock_t lock;
	/* Objects charged to no group. */
	struct list_lru_one lru;
	struct list_lru_memcg *memcg_lrus;
	/* Every object of the node, on every list. */
	long nr_items;
} __attribute__((aligned(64)));

struct list_lru {
	struct list_lru_node *node;
	struct list_head list;
	int shrinker_id;
	bool memcg_aware;
};

/* Called with the list's node lock held; may drop and retake it when it
 * says so. */
typedef enum lru_status (*list_lru_walk_cb)(struct list_head *item, struct list_lru_one *list,
					    spinlock_t *lock, void *cb_arg);

extern "C" {
/* 0 or -ENOMEM; may sleep. */
[[nodiscard]] int __list_lru_init(struct list_lru *lru, bool memcg_aware, struct lock_class_key *key,
				  struct shrinker *shrinker);
void list_lru_destroy(struct list_lru *lru);

/* The item's node (and group) come from the memory that holds it: items
 * live in the direct mapping (slab objects).  Whether it was added
 * (false: already on a list) or removed (false: on none). */
bool list_lru_add(struct list_lru *lru, struct list_head *item);
bool list_lru_del(struct list_lru *lru, struct list_head *item);

unsigned long list_lru_count_one(struct list_lru *lru, int nid, struct mem_cgroup *memcg);
unsigned long list_lru_count_node(struct list_lru *lru, int nid);

/* Inside a walk callback: unlink an item and count it off, or move it to
 * the callback's private list. */
void list_lru_isolate(struct list_lru_one *list, struct list_head *item);
void list_lru_isolate_move(struct list_lru_one *list, struct list_head *item, struct list_head *head);

/* Walks from the oldest item; every visit, retries included, uses up one
 * of *nr_to_walk.  The objects removed. */
unsigned long list_lru_walk_one(struct list_lru *lru, int nid, struct mem_cgroup *memcg,
				list_lru_walk_cb isolate, void *cb_arg, unsigned long *nr_to_walk);
unsigned long list_lru_walk_one_irq(struct list_lru *lru, int nid, struct mem_cgroup *memcg,
				    list_lru_walk_cb isolate, void *cb_arg, unsigned long *nr_to_walk);
/* The node's own list, then every group's. */
unsigned long list_lru_walk_node(struct list_lru *lru, int nid, list_lru_walk_cb isolate, void *cb_arg,
				 unsigned long *nr_to_walk);
}

/* Every node's objects together. */
static inline unsigned long list_lru_count(struct list_lru *lru)
{
	unsigned long count = 0;
	int nid;

	for_each_node_state(nid, N_NORMAL_MEMORY)
		count += list_lru_count_node(lru, nid);
	return count;
}

/* Walks node after node until nr_to_walk visits are spent. */
static inline unsigned long list_lru_walk(struct list_lru *lru, list_lru_walk_cb isolate, void *cb_arg,
					  unsigned long nr_to_walk)
{
	unsigned long isolated = 0;
	int nid;

	for_each_node_state(nid, N_NORMAL_MEMORY) {
		isolated += list_lru_walk_node(lru, nid, isolate, cb_arg, &nr_to_walk);
		if (nr_to_walk <= 0)
			break;
	}
	return isolated;
}

#define list_lru_init(lru) __list_lru_init((lru), false, nullptr, nullptr)
#define list_lru_init_key(lru, key) __list_lru_init((lru), false, (key), nullptr)
#define list_lru_init_memcg(lru, shrinker) __list_lru_init((lru), true, nullptr, (shrinker))

/* A shrinker's count and scan over its list: the node and group its
 * shrink control names, at most nr_to_scan items. */
static inline unsigned long list_lru_shrink_count(struct list_lru *lru, struct shrink_control *sc)
{
	return list_lru_count_one(lru, sc->nid, sc->memcg);
}

static inline unsigned long list_lru_shrink_walk(struct list_lru *lru, struct shrink_control *sc,
						 list_lru_walk_cb isolate, void *cb_arg)
{
	return list_lru_walk_one(lru, sc->nid, sc->memcg, isolate, cb_arg, &sc->nr_to_scan);
}

#endif
