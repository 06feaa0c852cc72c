/* Shrinkers: caches of rebuildable kernel objects that reclaim asks to
 * give memory back, in proportion to how hard it scans the page lists. */
#ifndef _TAREL_SHRINKER_H
#define _TAREL_SHRINKER_H

#include <tarel/atomic.h>
#include <tarel/types.h>

struct mem_cgroup;

/* One request to a shrinker, built by its caller. */
struct shrink_control {
	gfp_t gfp_mask;
	int nid;
	/* Objects to scan in this call; the callback may lower nr_scanned
	 * to what it really looked at. */
	unsigned long nr_to_scan;
	unsigned long nr_scanned;
	/* The group, or NULL for the global pass. */
	struct mem_cgroup *memcg;
};

/* scan_objects: no progress is possible now.  count_objects: nothing. */
#define SHRINK_STOP (~0UL)
#define SHRINK_EMPTY (~0UL - 1)

struct shrinker {
	unsigned long (*count_objects)(struct shrinker *shrinker, struct shrink_control *sc);
	unsigned long (*scan_objects)(struct shrinker *shrinker, struct shrink_control *sc);
	/* Objects per scan_objects call; 0 means 128. */
	long batch;
	/* The cost of re-creating an object; never 0. */
	int seeks;
	unsigned int flags;
	struct list_head list;
	/* The index among group-aware shrinkers, or -1. */
	int id;
	/* Scan work carried over: one slot per node when node-aware, else one. */
	atomic_long_t *nr_deferred;
};

#define DEFAULT_SEEKS 2
#define SHRINKER_NUMA_AWARE (1 << 0)
#define SHRINKER_MEMCG_AWARE (1 << 1)

extern "C" {
/* How hard the file-system caches are pressed, in percent of the
 * ordinary (the "vfs_cache_pressure" setting). */
extern int sysctl_vfs_cache_pressure;

/* Registration may sleep.  prealloc_shrinker and register_shrinker:
 * 0 or -ENOMEM, leaving nothing half-registered. */
[[nodiscard]] int prealloc_shrinker(struct shrinker *shrinker);
void register_shrinker_prepared(struct shrinker *shrinker);
[[nodiscard]] int register_shrinker(struct shrinker *shrinker);
/* Undoes prealloc_shrinker for a shrinker never registered. */
void free_prealloced_shrinker(struct shrinker *shrinker);
/* Once it returns no callback of the shrinker runs; one never set up is
 * ignored. */
void unregister_shrinker(struct shrinker *shrinker);

/* One reclaim pass over the shrinkers at priority (0 asks the most);
 * the objects freed.  Never waits for a registration. */
unsigned long shrink_slab(gfp_t gfp_mask, int nid, struct mem_cgroup *memcg, int priority);
/* Asks one shrinker; the objects freed, or SHRINK_EMPTY. */
unsigned long do_shrink_slab(struct shrink_control *shrinkctl, struct shrinker *shrinker, int priority);
/* Shrink everything on a node, or on every online node. */
void drop_slab_node(int nid);
void drop_slab(void);
}

#endif
