/* The memory controller: what a page, an address space or a kernel object
 * is charged to, and the LRU vector a page of a group lives on.
 *
 * Temporary: the controller comes with memory control groups.  Until then
 * it is disabled, and every entry takes the branch it takes for a disabled
 * controller: nothing is charged, page->mem_cgroup stays NULL, and a page
 * lives on its node's own LRU vector. */
#ifndef _TAREL_MEMCONTROL_H
#define _TAREL_MEMCONTROL_H

#include <tarel/gfp.h>
#include <tarel/mmzone.h>
#include <tarel/types.h>

struct mem_cgroup;
struct mem_cgroup_reclaim_cookie;
struct mm_struct;
struct page;

static inline bool mem_cgroup_disabled(void)
{
	return true;
}

extern "C" {
/* The root group; NULL while the controller is disabled. */
extern struct mem_cgroup *root_mem_cgroup;
/* Kernel-memory IDs handed to groups: the number of per-group slots of
 * the group-aware object lists. */
extern int memcg_nr_cache_ids;

/* Charging a new page: try (0 or -ENOMEM; *memcgp is the group to commit
 * or cancel, NULL when nothing was charged), then commit once the page is
 * in use, or cancel. */
int mem_cgroup_try_charge(struct page *page, struct mm_struct *mm, gfp_t gfp_mask, struct mem_cgroup **memcgp,
			  bool compound);
int mem_cgroup_try_charge_delay(struct page *page, struct mm_struct *mm, gfp_t gfp_mask,
				struct mem_cgroup **memcgp, bool compound);
void mem_cgroup_commit_charge(struct page *page, struct mem_cgroup *memcg, bool lrucare, bool compound);
void mem_cgroup_cancel_charge(struct page *page, struct mem_cgroup *memcg, bool compound);
/* Uncharging pages being freed: one, or a list linked through lru. */
void mem_cgroup_uncharge(struct page *page);
void mem_cgroup_uncharge_list(struct list_head *page_list);
/* Charges newpage to oldpage's group. */
void mem_cgroup_migrate(struct page *oldpage, struct page *newpage);

/* The LRU vector of page on its node. */
struct lruvec *mem_cgroup_page_lruvec(struct page *page, struct pglist_data *pgdat);
void mem_cgroup_update_lru_size(struct lruvec *lruvec, enum lru_list lru, int zid, int nr_pages);
/* Changes a node counter of an LRU vector's node, and of its group. */
void __mod_lruvec_state(struct lruvec *lruvec, enum node_stat_item idx, int val);

/* The group after prev below root (the root first), or NULL at the end. */
struct mem_cgroup *mem_cgroup_iter(struct mem_cgroup *root, struct mem_cgroup *prev,
				   struct mem_cgroup_reclaim_cookie *reclaim);
void mem_cgroup_iter_break(struct mem_cgroup *root, struct mem_cgroup *prev);
bool mem_cgroup_is_root(struct mem_cgroup *memcg);
bool mem_cgroup_online(struct mem_cgroup *memcg);
/* The group the page holding a kernel object is charged to, or NULL. */
struct mem_cgroup *mem_cgroup_from_kmem(void *ptr);
/* A group's kernel-memory ID, or -1 without one. */
int memcg_cache_id(struct mem_cgroup *memcg);
/* Hold the kernel-memory ID space at its size. */
void memcg_get_cache_ids(void);
void memcg_put_cache_ids(void);
bool memcg_kmem_enabled(void);
/* Marks shrinker_id as having work for memcg on node nid. */
void memcg_set_shrinker_bit(struct mem_cgroup *memcg, int nid, int shrinker_id);
/* Grows every group's shrinker map to new_id + 1 bits; 0 or -ENOMEM. */
int memcg_expand_shrinker_maps(int new_id);
}

#endif
