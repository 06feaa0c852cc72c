/* Shrinkers: the registry of object caches that reclaim asks to shrink,
 * and the arithmetic that spreads reclaim pressure over them.
 *
 * shrinker_rwsem guards the list and the ID table of group-aware
 * shrinkers.  Registration takes it for writing; a reclaim pass only ever
 * tries it for reading and skips the pass when a registration holds it,
 * and gives it up after any shrinker once a writer waits.  Because every
 * callback runs under the read side, no callback of a shrinker runs once
 * unregister_shrinker has returned. */
#define pr_fmt(fmt) "vmscan: " fmt

#include <tarel/errno.h>
#include <tarel/export.h>
#include <tarel/idr.h>
#include <tarel/init.h>
#include <tarel/kernel.h>
#include <tarel/list.h>
#include <tarel/memcontrol.h>
#include <tarel/nodemask.h>
#include <tarel/printk.h>
#include <tarel/rwsem.h>
#include <tarel/sched.h>
#include <tarel/shrinker.h>
#include <tarel/slab.h>
#include <tarel/swap.h>
#include <tarel/vmstat.h>

#include <trace/events/vmscan.h>

DEFINE_TRACE(mm_shrink_slab_start);
DEFINE_TRACE(mm_shrink_slab_end);

/* Objects per scan_objects call unless the shrinker says otherwise. */
#define SHRINK_BATCH 128

/* The placeholder a group-aware shrinker's ID holds until it is visible. */
#define SHRINKER_REGISTERING ((struct shrinker *)~0UL)

static LIST_HEAD(shrinker_list);
static DECLARE_RWSEM(shrinker_rwsem);
static DEFINE_IDR(shrinker_idr);
/* One more than the highest group-aware shrinker ID ever used: the size
 * of the groups' shrinker maps. */
static int shrinker_nr_max;

/* A group-aware shrinker's ID, reserved under the placeholder; the
 * groups' shrinker maps grow to cover it. */
static int prealloc_memcg_shrinker(struct shrinker *shrinker)
{
	int ret = -ENOMEM;

	down_write(&shrinker_rwsem);
	int id = idr_alloc(&shrinker_idr, SHRINKER_REGISTERING, 0, 0, GFP_KERNEL);
	if (id < 0)
		goto unlock;
	if (id >= shrinker_nr_max) {
		if (memcg_expand_shrinker_maps(id)) {
			idr_remove(&shrinker_idr, (unsigned long)id);
			goto unlock;
		}
		shrinker_nr_max = id + 1;
	}
	shrinker->id = id;
	ret = 0;
unlock:
	up_write(&shrinker_rwsem);
	return ret;
}

static void unregister_memcg_shrinker(struct shrinker *shrinker)
{
	int id = shrinker->id;

	BUG_ON(id < 0);
	down_write(&shrinker_rwsem);
	idr_remove(&shrinker_idr, (unsigned long)id);
	up_write(&shrinker_rwsem);
}

/* Only while the memory controller is on does a group-aware shrinker get
 * an ID: with it off no group exists to call it for. */
static bool shrinker_has_memcg_id(const struct shrinker *shrinker)
{
	return (shrinker->flags & SHRINKER_MEMCG_AWARE) && !mem_cgroup_disabled();
}

extern "C" {

int sysctl_vfs_cache_pressure = 100;

int prealloc_shrinker(struct shrinker *shrinker)
{
	unsigned int size = sizeof(*shrinker->nr_deferred);

	if (shrinker->flags & SHRINKER_NUMA_AWARE)
		size *= nr_node_ids;
	shrinker->nr_deferred = (atomic_long_t *)kzalloc(size, GFP_KERNEL);
	if (!shrinker->nr_deferred)
		return -ENOMEM;

	shrinker->id = -1;
	if (shrinker_has_memcg_id(shrinker) && prealloc_memcg_shrinker(shrinker)) {
		kfree(shrinker->nr_deferred);
		shrinker->nr_deferred = nullptr;
		return -ENOMEM;
	}
	return 0;
}

void free_prealloced_shrinker(struct shrinker *shrinker)
{
	if (!shrinker->nr_deferred)
		return;
	if (shrinker_has_memcg_id(shrinker))
		unregister_memcg_shrinker(shrinker);
	kfree(shrinker->nr_deferred);
	shrinker->nr_deferred = nullptr;
}

void register_shrinker_prepared(struct shrinker *shrinker)
{
	down_write(&shrinker_rwsem);
	list_add_tail(&shrinker->list, &shrinker_list);
	if (shrinker_has_memcg_id(shrinker))
		idr_replace(&shrinker_idr, shrinker, (unsigned long)shrinker->id);
	up_write(&shrinker_rwsem);
}

int register_shrinker(struct shrinker *shrinker)
{
	int err = prealloc_shrinker(shrinker);

	if (err)
		return err;
	register_shrinker_prepared(shrinker);
	return 0;
}
EXPORT_SYMBOL(register_shrinker);

void unregister_shrinker(struct shrinker *shrinker)
{
	if (!shrinker->nr_deferred)
		return;
	if (shrinker_has_memcg_id(shrinker))
		unregister_memcg_shrinker(shrinker);
	down_write(&shrinker_rwsem);
	list_del(&shrinker->list);
	up_write(&shrinker_rwsem);
	kfree(shrinker->nr_deferred);
	shrinker->nr_deferred = nullptr;
}
EXPORT_SYMBOL(unregister_shrinker);

/*
 * Pressure on a shrinker is its freeable count scaled down by the priority
 * and by the cost of re-creating an object, plus what earlier calls
 * deferred.  Small pressure is deferred rather than spent on tiny calls; a
 * large deferred count alone may not empty the cache.
 */
unsigned long do_shrink_slab(struct shrink_control *shrinkctl, struct shrinker *shrinker, int priority)
{
	long batch_size = shrinker->batch ? shrinker->batch : SHRINK_BATCH;
	int nid = (shrinker->flags & SHRINKER_NUMA_AWARE) ? shrinkctl->nid : 0;
	unsigned long freed = 0;
	long scanned = 0;

	unsigned long count = shrinker->count_objects(shrinker, shrinkctl);
	if (count == 0 || count == SHRINK_EMPTY)
		return count;
	long freeable = (long)count;

	long nr = atomic_long_xchg(&shrinker->nr_deferred[nid], 0);
	unsigned long long delta = (unsigned long long)(freeable >> priority) * 4 / (unsigned int)shrinker->seeks;
	/* The deferred count may be anything: the sum wraps, it never traps. */
	long total_scan = (long)((unsigned long)nr + (unsigned long)delta);
	long next_deferred;
	if (total_scan < 0) {
		pr_err("shrink_slab: %pF negative objects to delete nr=%ld\n", shrinker->scan_objects, total_scan);
		total_scan = freeable;
		next_deferred = nr;
	} else {
		next_deferred = total_scan;
	}

	if (delta < (unsigned long long)(freeable / 4))
		total_scan = min(total_scan, freeable / 2);
	if (total_scan > freeable * 2)
		total_scan = freeable * 2;

	trace_mm_shrink_slab_start(shrinker, shrinkctl, nr, count, delta, (unsigned long)total_scan, priority);

	/* A cache smaller than one batch is still scanned once the total
	 * reaches its size. */
	while (total_scan >= batch_size || total_scan >= freeable) {
		unsigned long nr_to_scan = (unsigned long)min(batch_size, total_scan);

		shrinkctl->nr_to_scan = nr_to_scan;
		shrinkctl->nr_scanned = nr_to_scan;
		unsigned long ret = shrinker->scan_objects(shrinker, shrinkctl);
		if (ret == SHRINK_STOP)
			break;
		freed += ret;

		count_vm_events(SLABS_SCANNED, (long)shrinkctl->nr_scanned);
		total_scan -= (long)shrinkctl->nr_scanned;
		scanned += (long)shrinkctl->nr_scanned;
		cond_resched();
	}

	next_deferred = next_deferred >= scanned ? next_deferred - scanned : 0;
	long new_nr;
	if (next_deferred > 0)
		new_nr = atomic_long_add_return(next_deferred, &shrinker->nr_deferred[nid]);
	else
		new_nr = atomic_long_read(&shrinker->nr_deferred[nid]);

	trace_mm_shrink_slab_end(shrinker, nid, (int)freed, nr, new_nr, total_scan);
	return freed;
}

/* Shrinking for one memory control group: only the shrinkers whose bit is
 * set in the group's shrinker map of the node.
 *
 * Temporary: groups' shrinker maps come with kernel-memory accounting of
 * groups; until then no group passes the first test. */
static unsigned long shrink_slab_memcg(gfp_t gfp_mask, int nid, struct mem_cgroup *memcg, int priority)
{
	if (!memcg_kmem_enabled() || !mem_cgroup_online(memcg))
		return 0;
	return 0;
}

unsigned long shrink_slab(gfp_t gfp_mask, int nid, struct mem_cgroup *memcg, int priority)
{
	unsigned long freed = 0;
	struct shrinker *shrinker;

	if (!mem_cgroup_disabled() && !mem_cgroup_is_root(memcg))
		return shrink_slab_memcg(gfp_mask, nid, memcg, priority);

	if (!down_read_trylock(&shrinker_rwsem))
		goto out;

	list_for_each_entry(shrinker, &shrinker_list, list) {
		struct shrink_control sc = { .gfp_mask = gfp_mask, .nid = nid, .memcg = memcg };
		unsigned long ret = do_shrink_slab(&sc, shrinker, priority);

		if (ret == SHRINK_EMPTY)
			ret = 0;
		freed += ret;
		/* A registration waits: let it in, and report progress so
		 * that the caller tries again rather than giving up. */
		if (rwsem_is_contended(&shrinker_rwsem)) {
			freed = freed ? freed : 1;
			break;
		}
	}
	up_read(&shrinker_rwsem);
out:
	cond_resched();
	return freed;
}

/* Every group (the root first), until a whole pass frees 10 objects or
 * fewer. */
void drop_slab_node(int nid)
{
	unsigned long freed;

	do {
		struct mem_cgroup *memcg = nullptr;

		freed = 0;
		do {
			freed += shrink_slab(GFP_KERNEL, nid, memcg, 0);
		} while ((memcg = mem_cgroup_iter(nullptr, memcg, nullptr)) != nullptr);
	} while (freed > 10);
}

void drop_slab(void)
{
	int nid;

	for_each_online_node(nid)
		drop_slab_node(nid);
}

} /* extern "C" */

/* Temporary: kswapd comes with reclaim; today its start-up only sets the
 * swap read-ahead size. */
static int __init kswapd_init(void)
{
	swap_setup();
	return 0;
}
device_initcall(kswapd_init);

/* ----- detaching an unused page from its mapping ----- */

#include <tarel/mm_inline.h>
#include <tarel/pagemap.h>

extern "C" bool page_evictable(struct page *page)
{
	bool ret;

	rcu_read_lock();
	ret = !mapping_unevictable(page_mapping(page)) && !PageMlocked(compound_head(page));
	rcu_read_unlock();
	return ret;
}

extern "C" int __remove_mapping(struct address_space *mapping, struct page *page, bool reclaimed)
{
	unsigned long flags;

	BUG_ON(!PageLocked(page));
	BUG_ON(mapping != page_mapping(page));

	spin_lock_irqsave(&mapping->i_pages.xa_lock, flags);
	/* Exactly the cache's reference and the caller's: freeze it at 0, so
	 * no speculative lookup can take the page meanwhile. */
	if (atomic_cmpxchg(&page->_refcount, 2, 0) != 2)
		goto cannot_free;
	if (unlikely(PageDirty(page))) {
		atomic_set(&page->_refcount, 2);
		goto cannot_free;
	}

	/* Temporary: swap-cache pages come with swap; none exists. */
	{
		void (*freepage)(struct page *) = mapping->a_ops->freepage;
		void *shadow = NULL;

		if (reclaimed && page_is_file_cache(page) && !mapping_exiting(mapping) &&
		    !IS_DAX(mapping->host))
			shadow = workingset_eviction(mapping, page);
		__delete_from_page_cache(page, shadow);
		spin_unlock_irqrestore(&mapping->i_pages.xa_lock, flags);

		if (freepage != NULL)
			freepage(page);
	}
	return 1;

cannot_free:
	spin_unlock_irqrestore(&mapping->i_pages.xa_lock, flags);
	return 0;
}

extern "C" int remove_mapping(struct address_space *mapping, struct page *page)
{
	if (__remove_mapping(mapping, page, false)) {
		/* The count was frozen at 0: hand the caller back its one
		 * reference. */
		atomic_set(&page->_refcount, 1);
		return 1;
	}
	return 0;
}
