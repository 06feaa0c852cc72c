/* Shrinkers: callbacks that give memory back under pressure.
 *
 * Temporary: a plain registry walked by drop_slab; the reclaim code
 * replaces this header and mm/vmscan.cc under the same names. */
#ifndef _TAREL_SHRINKER_H
#define _TAREL_SHRINKER_H

#include <tarel/gfp.h>
#include <tarel/list.h>
#include <tarel/types.h>

struct mem_cgroup;

struct shrink_control {
	gfp_t gfp_mask;
	int nid;
	unsigned long nr_to_scan;
	unsigned long nr_scanned;
	struct mem_cgroup *memcg;
};

/* scan_objects: nothing more can be done now. */
#define SHRINK_STOP (~0UL)
/* count_objects: nothing to give back. */
#define SHRINK_EMPTY (~0UL - 1)

struct shrinker {
	unsigned long (*count_objects)(struct shrinker *, struct shrink_control *sc);
	unsigned long (*scan_objects)(struct shrinker *, struct shrink_control *sc);
	long batch;
	int seeks;
	unsigned flags;
	struct list_head list;
	int id;
	atomic_long_t *nr_deferred;
};

#define DEFAULT_SEEKS 2
#define SHRINKER_NUMA_AWARE (1 << 0)
#define SHRINKER_MEMCG_AWARE (1 << 1)

extern "C" {
extern int sysctl_vfs_cache_pressure;
[[nodiscard]] int prealloc_shrinker(struct shrinker *shrinker);
void register_shrinker_prepared(struct shrinker *shrinker);
[[nodiscard]] int register_shrinker(struct shrinker *shrinker);
void unregister_shrinker(struct shrinker *shrinker);
void free_prealloced_shrinker(struct shrinker *shrinker);
void drop_slab(void);
}

#endif
