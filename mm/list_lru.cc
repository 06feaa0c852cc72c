/* Object LRU lists.
 *
 * Each node's lists (its own, and one per group's kernel-memory ID) and
 * its nr_items are guarded by that node's lock, a sleeping lock on this
 * configuration.  A node's per-group array is read under RCU or the lock.
 * list_lrus_mutex orders creation and destruction of lists against each
 * other; the group-ID space is held at its size across both. */

#include <tarel/bug.h>
#include <tarel/errno.h>
#include <tarel/export.h>
#include <tarel/list_lru.h>
#include <tarel/memcontrol.h>
#include <tarel/mm.h>
#include <tarel/mutex.h>
#include <tarel/nodemask.h>
#include <tarel/rcupdate.h>
#include <tarel/slab.h>
#include <tarel/spinlock.h>

static LIST_HEAD(list_lrus);
static DEFINE_MUTEX(list_lrus_mutex);

static void list_lru_register(struct list_lru *lru)
{
	mutex_lock(&list_lrus_mutex);
	list_add(&lru->list, &list_lrus);
	mutex_unlock(&list_lrus_mutex);
}

static void list_lru_unregister(struct list_lru *lru)
{
	mutex_lock(&list_lrus_mutex);
	list_del(&lru->list);
	mutex_unlock(&list_lrus_mutex);
}

static int lru_shrinker_id(const struct list_lru *lru)
{
	return lru->shrinker_id;
}

/* The list of group ID idx on a node, or the node's own for none. */
static struct list_lru_one *list_lru_from_memcg_idx(struct list_lru_node *nlru, int idx)
{
	struct list_lru_memcg *memcg_lrus = rcu_dereference(nlru->memcg_lrus);

	if (memcg_lrus && idx >= 0)
		return memcg_lrus->lru[idx];
	return &nlru->lru;
}

/* The list for an object: its group's when the lists are per group and
 * the object is charged to a group with an ID, else the node's own. */
static struct list_lru_one *list_lru_from_kmem(struct list_lru_node *nlru, void *ptr,
					       struct mem_cgroup **memcg_ptr)
{
	struct mem_cgroup *memcg = nullptr;
	struct list_lru_one *l = &nlru->lru;

	if (nlru->memcg_lrus && memcg_kmem_enabled()) {
		memcg = mem_cgroup_from_kmem(ptr);
		if (memcg)
			l = list_lru_from_memcg_idx(nlru, memcg_cache_id(memcg));
	}
	if (memcg_ptr)
		*memcg_ptr = memcg;
	return l;
}

static int item_nid(const struct list_head *item)
{
	return page_to_nid(virt_to_page(item));
}

extern "C" {

bool list_lru_add(struct list_lru *lru, struct list_head *item)
{
	int nid = item_nid(item);
	struct list_lru_node *nlru = &lru->node[nid];
	scoped_guard<spinlock_t> g(&nlru->lock);

	if (!list_empty(item))
		return false;
	struct mem_cgroup *memcg;
	struct list_lru_one *l = list_lru_from_kmem(nlru, item, &memcg);
	list_add_tail(item, &l->list);
	/* The list's first object gives the group's shrinker work here. */
	if (!l->nr_items++)
		memcg_set_shrinker_bit(memcg, nid, lru_shrinker_id(lru));
	nlru->nr_items++;
	return true;
}
EXPORT_SYMBOL_GPL(list_lru_add);

bool list_lru_del(struct list_lru *lru, struct list_head *item)
{
	struct list_lru_node *nlru = &lru->node[item_nid(item)];
	scoped_guard<spinlock_t> g(&nlru->lock);

	if (list_empty(item))
		return false;
	struct list_lru_one *l = list_lru_from_kmem(nlru, item, nullptr);
	list_del_init(item);
	l->nr_items--;
	nlru->nr_items--;
	return true;
}
EXPORT_SYMBOL_GPL(list_lru_del);

void list_lru_isolate(struct list_lru_one *list, struct list_head *item)
{
	list_del_init(item);
	list->nr_items--;
}
EXPORT_SYMBOL_GPL(list_lru_isolate);

void list_lru_isolate_move(struct list_lru_one *list, struct list_head *item, struct list_head *head)
{
	list_move(item, head);
	list->nr_items--;
}
EXPORT_SYMBOL_GPL(list_lru_isolate_move);

unsigned long list_lru_count_one(struct list_lru *lru, int nid, struct mem_cgroup *memcg)
{
	struct list_lru_node *nlru = &lru->node[nid];

	rcu_read_lock();
	long count = list_lru_from_memcg_idx(nlru, memcg_cache_id(memcg))->nr_items;
	rcu_read_unlock();
	return (unsigned long)count;
}
EXPORT_SYMBOL_GPL(list_lru_count_one);

unsigned long list_lru_count_node(struct list_lru *lru, int nid)
{
	return (unsigned long)lru->node[nid].nr_items;
}
EXPORT_SYMBOL_GPL(list_lru_count_node);

} /* extern "C" */

/* One walk of one list with the node lock held.  A callback that dropped
 * the lock sends the walk back to the head: the list may have changed. */
static unsigned long __list_lru_walk_one(struct list_lru_node *nlru, int memcg_idx, list_lru_walk_cb isolate,
					 void *cb_arg, unsigned long *nr_to_walk)
{
	struct list_lru_one *l = list_lru_from_memcg_idx(nlru, memcg_idx);
	struct list_head *item, *n;
	unsigned long isolated = 0;

restart:
	list_for_each_safe(item, n, &l->list) {
		if (!*nr_to_walk)
			break;
		--*nr_to_walk;

		enum lru_status ret = isolate(item, l, &nlru->lock, cb_arg);
		switch (ret) {
		case LRU_REMOVED_RETRY:
			BUG_ON(!spin_is_locked(&nlru->lock));
			isolated++;
			nlru->nr_items--;
			goto restart;
		case LRU_REMOVED:
			isolated++;
			nlru->nr_items--;
			break;
		case LRU_ROTATE:
			list_move_tail(item, &l->list);
			break;
		case LRU_SKIP:
			break;
		case LRU_RETRY:
			BUG_ON(!spin_is_locked(&nlru->lock));
			goto restart;
		default:
			BUG();
		}
	}
	return isolated;
}

extern "C" {

unsigned long list_lru_walk_one(struct list_lru *lru, int nid, struct mem_cgroup *memcg,
				list_lru_walk_cb isolate, void *cb_arg, unsigned long *nr_to_walk)
{
	struct list_lru_node *nlru = &lru->node[nid];
	scoped_guard<spinlock_t> g(&nlru->lock);

	return __list_lru_walk_one(nlru, memcg_cache_id(memcg), isolate, cb_arg, nr_to_walk);
}
EXPORT_SYMBOL_GPL(list_lru_walk_one);

/* No interrupt is masked on this configuration: the same walk. */
unsigned long list_lru_walk_one_irq(struct list_lru *lru, int nid, struct mem_cgroup *memcg,
				    list_lru_walk_cb isolate, void *cb_arg, unsigned long *nr_to_walk)
{
	return list_lru_walk_one(lru, nid, memcg, isolate, cb_arg, nr_to_walk);
}

unsigned long list_lru_walk_node(struct list_lru *lru, int nid, list_lru_walk_cb isolate, void *cb_arg,
				 unsigned long *nr_to_walk)
{
	unsigned long isolated = list_lru_walk_one(lru, nid, nullptr, isolate, cb_arg, nr_to_walk);

	if (!lru->memcg_aware)
		return isolated;
	for (int idx = 0; idx < memcg_nr_cache_ids && *nr_to_walk > 0; idx++) {
		struct list_lru_node *nlru = &lru->node[nid];
		scoped_guard<spinlock_t> g(&nlru->lock);

		isolated += __list_lru_walk_one(nlru, idx, isolate, cb_arg, nr_to_walk);
	}
	return isolated;
}
EXPORT_SYMBOL_GPL(list_lru_walk_node);

} /* extern "C" */

static void init_one_lru(struct list_lru_one *l)
{
	INIT_LIST_HEAD(&l->list);
	l->nr_items = 0;
}

/* Frees the lists of group IDs [begin, end). */
static void __memcg_destroy_list_lru_node(struct list_lru_memcg *memcg_lrus, int begin, int end)
{
	for (int i = begin; i < end; i++)
		kfree(memcg_lrus->lru[i]);
}

static int __memcg_init_list_lru_node(struct list_lru_memcg *memcg_lrus, int begin, int end)
{
	for (int i = begin; i < end; i++) {
		struct list_lru_one *l = (struct list_lru_one *)kmalloc(sizeof(*l), GFP_KERNEL);

		if (!l) {
			__memcg_destroy_list_lru_node(memcg_lrus, begin, i);
			return -ENOMEM;
		}
		init_one_lru(l);
		memcg_lrus->lru[i] = l;
	}
	return 0;
}

/* One list per current group ID on a node. */
static int memcg_init_list_lru_node(struct list_lru_node *nlru)
{
	int size = memcg_nr_cache_ids;
	auto *memcg_lrus = (struct list_lru_memcg *)kvmalloc(sizeof(struct list_lru_memcg) + (size_t)size * sizeof(void *),
							     GFP_KERNEL);
	if (!memcg_lrus)
		return -ENOMEM;
	if (__memcg_init_list_lru_node(memcg_lrus, 0, size)) {
		kvfree(memcg_lrus);
		return -ENOMEM;
	}
	RCU_INIT_POINTER(nlru->memcg_lrus, memcg_lrus);
	return 0;
}

static void memcg_destroy_list_lru_node(struct list_lru_node *nlru)
{
	struct list_lru_memcg *memcg_lrus = rcu_dereference_protected(nlru->memcg_lrus, true);

	__memcg_destroy_list_lru_node(memcg_lrus, 0, memcg_nr_cache_ids);
	kvfree(memcg_lrus);
	nlru->memcg_lrus = nullptr;
}

static int memcg_init_list_lru(struct list_lru *lru, bool memcg_aware)
{
	int i;

	lru->memcg_aware = memcg_aware;
	if (!memcg_aware)
		return 0;
	for_each_node(i) {
		if (memcg_init_list_lru_node(&lru->node[i]))
			goto fail;
	}
	return 0;
fail:
	for (i = i - 1; i >= 0; i--) {
		if (lru->node[i].memcg_lrus)
			memcg_destroy_list_lru_node(&lru->node[i]);
	}
	return -ENOMEM;
}

static void memcg_destroy_list_lru(struct list_lru *lru)
{
	int i;

	if (!lru->memcg_aware)
		return;
	for_each_node(i)
		memcg_destroy_list_lru_node(&lru->node[i]);
}

extern "C" {

int __list_lru_init(struct list_lru *lru, bool memcg_aware, struct lock_class_key *key,
		    struct shrinker *shrinker)
{
	int i, err = -ENOMEM;

	lru->shrinker_id = shrinker ? shrinker->id : -1;
	memcg_get_cache_ids();

	lru->node = (struct list_lru_node *)kcalloc(nr_node_ids, sizeof(*lru->node), GFP_KERNEL);
	if (!lru->node)
		goto out;
	for_each_node(i) {
		if (key)
			__rt_spin_lock_init(&lru->node[i].lock, "&lru->node[i].lock", key);
		else
			spin_lock_init(&lru->node[i].lock);
		init_one_lru(&lru->node[i].lru);
	}

	err = memcg_init_list_lru(lru, memcg_aware);
	if (err) {
		kfree(lru->node);
		lru->node = nullptr;
		goto out;
	}
	list_lru_register(lru);
out:
	memcg_put_cache_ids();
	return err;
}
EXPORT_SYMBOL_GPL(__list_lru_init);

void list_lru_destroy(struct list_lru *lru)
{
	if (!lru->node)
		return;
	memcg_get_cache_ids();
	list_lru_unregister(lru);
	memcg_destroy_list_lru(lru);
	kfree(lru->node);
	lru->node = nullptr;
	lru->shrinker_id = -1;
	memcg_put_cache_ids();
}
EXPORT_SYMBOL_GPL(list_lru_destroy);

} /* extern "C" */
