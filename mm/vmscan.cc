/* Page reclaim and the shrinker registry.
 *
 * Temporary: only the shrinker registry, walked by drop_slab; the reclaim
 * code replaces this file behind the same calls. */

#include <tarel/errno.h>
#include <tarel/export.h>
#include <tarel/gfp.h>
#include <tarel/rwsem.h>
#include <tarel/shrinker.h>

static LIST_HEAD(shrinker_list);
static DECLARE_RWSEM(shrinker_rwsem);

extern "C" {

int sysctl_vfs_cache_pressure = 100;

int prealloc_shrinker(struct shrinker *shrinker)
{
	INIT_LIST_HEAD(&shrinker->list);
	return 0;
}

void register_shrinker_prepared(struct shrinker *shrinker)
{
	down_write(&shrinker_rwsem);
	list_add_tail(&shrinker->list, &shrinker_list);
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

/* Returns once no scan of the shrinker runs: scans hold the lock shared. */
void unregister_shrinker(struct shrinker *shrinker)
{
	if (!shrinker->list.next)
		return;
	down_write(&shrinker_rwsem);
	list_del_init(&shrinker->list);
	up_write(&shrinker_rwsem);
}
EXPORT_SYMBOL(unregister_shrinker);

void free_prealloced_shrinker(struct shrinker *shrinker)
{
}

static unsigned long shrink_all_once(void)
{
	struct shrinker *s;
	unsigned long freed = 0;

	down_read(&shrinker_rwsem);
	list_for_each_entry(s, &shrinker_list, list) {
		struct shrink_control sc = { .gfp_mask = GFP_KERNEL, .nid = 0 };
		unsigned long count = s->count_objects(s, &sc);
		unsigned long ret;

		if (!count || count == SHRINK_EMPTY)
			continue;
		sc.nr_to_scan = count;
		sc.nr_scanned = count;
		ret = s->scan_objects(s, &sc);
		if (ret != SHRINK_STOP)
			freed += ret;
	}
	up_read(&shrinker_rwsem);
	return freed;
}

/* Shrinks every registered cache until a round frees little. */
void drop_slab(void)
{
	while (shrink_all_once() > 10)
		;
}

} /* extern "C" */
