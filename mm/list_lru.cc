/* Lists of reclaimable objects.
 *
 * Temporary: one list per lru under a sleeping lock, without memory nodes
 * or memory groups; the reclaim code replaces this file with its per-node
 * lists behind the same calls. */

#include <tarel/bug.h>
#include <tarel/errno.h>
#include <tarel/export.h>
#include <tarel/list_lru.h>

extern "C" {

int __list_lru_init(struct list_lru *lru, bool memcg_aware, struct shrinker *shrinker)
{
	spin_lock_init(&lru->lock);
	INIT_LIST_HEAD(&lru->one.list);
	lru->one.nr_items = 0;
	lru->initialized = true;
	return 0;
}
EXPORT_SYMBOL_GPL(__list_lru_init);

void list_lru_destroy(struct list_lru *lru)
{
	lru->initialized = false;
}
EXPORT_SYMBOL_GPL(list_lru_destroy);

bool list_lru_add(struct list_lru *lru, struct list_head *item)
{
	bool added = false;

	spin_lock(&lru->lock);
	if (list_empty(item)) {
		list_add_tail(item, &lru->one.list);
		lru->one.nr_items++;
		added = true;
	}
	spin_unlock(&lru->lock);
	return added;
}
EXPORT_SYMBOL_GPL(list_lru_add);

bool list_lru_del(struct list_lru *lru, struct list_head *item)
{
	bool removed = false;

	spin_lock(&lru->lock);
	if (!list_empty(item)) {
		list_del_init(item);
		lru->one.nr_items--;
		removed = true;
	}
	spin_unlock(&lru->lock);
	return removed;
}
EXPORT_SYMBOL_GPL(list_lru_del);

unsigned long list_lru_count_one(struct list_lru *lru, int nid, struct mem_cgroup *memcg)
{
	return list_lru_count_node(lru, nid);
}
EXPORT_SYMBOL_GPL(list_lru_count_one);

unsigned long list_lru_count_node(struct list_lru *lru, int nid)
{
	long n = READ_ONCE(lru->one.nr_items);

	return n > 0 ? n : 0;
}
EXPORT_SYMBOL_GPL(list_lru_count_node);

void list_lru_isolate(struct list_lru_one *list, struct list_head *item)
{
	list_del_init(item);
	list->nr_items--;
}
EXPORT_SYMBOL_GPL(list_lru_isolate);

void list_lru_isolate_move(struct list_lru_one *list, struct list_head *item,
			   struct list_head *head)
{
	list_move(item, head);
	list->nr_items--;
}
EXPORT_SYMBOL_GPL(list_lru_isolate_move);

unsigned long list_lru_walk_one(struct list_lru *lru, int nid, struct mem_cgroup *memcg,
				list_lru_walk_cb isolate, void *cb_arg, unsigned long *nr_to_walk)
{
	struct list_lru_one *l = &lru->one;
	struct list_head *item, *n;
	unsigned long isolated = 0;

	spin_lock(&lru->lock);
restart:
	list_for_each_safe(item, n, &l->list) {
		if (!*nr_to_walk)
			break;
		--*nr_to_walk;

		switch (isolate(item, l, &lru->lock, cb_arg)) {
		case LRU_REMOVED_RETRY:
			isolated++;
			goto restart;
		case LRU_REMOVED:
			isolated++;
			break;
		case LRU_ROTATE:
			list_move_tail(item, &l->list);
			break;
		case LRU_SKIP:
			break;
		case LRU_RETRY:
			goto restart;
		}
	}
	spin_unlock(&lru->lock);
	return isolated;
}
EXPORT_SYMBOL_GPL(list_lru_walk_one);

unsigned long list_lru_walk_node(struct list_lru *lru, int nid, list_lru_walk_cb isolate,
				 void *cb_arg, unsigned long *nr_to_walk)
{
	return list_lru_walk_one(lru, nid, nullptr, isolate, cb_arg, nr_to_walk);
}
EXPORT_SYMBOL_GPL(list_lru_walk_node);

} /* extern "C" */
