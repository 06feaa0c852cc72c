/* The memory controller.
 *
 * Temporary: charging, groups and their statistics come with memory
 * control groups.  Until then the controller is disabled (the header's
 * mem_cgroup_disabled() is true) and each entry here is what the
 * controller does when disabled: no page is charged, no group exists,
 * page->mem_cgroup stays NULL, and the node's own LRU vector holds every
 * page of the node. */

#include <tarel/export.h>
#include <tarel/memcontrol.h>
#include <tarel/mm.h>
#include <tarel/vmstat.h>

extern "C" {

struct mem_cgroup *root_mem_cgroup;
int memcg_nr_cache_ids;

int mem_cgroup_try_charge(struct page *page, struct mm_struct *mm, gfp_t gfp_mask, struct mem_cgroup **memcgp,
			  bool compound)
{
	*memcgp = nullptr;
	return 0;
}
EXPORT_SYMBOL(mem_cgroup_try_charge);

int mem_cgroup_try_charge_delay(struct page *page, struct mm_struct *mm, gfp_t gfp_mask,
				struct mem_cgroup **memcgp, bool compound)
{
	return mem_cgroup_try_charge(page, mm, gfp_mask, memcgp, compound);
}

void mem_cgroup_commit_charge(struct page *page, struct mem_cgroup *memcg, bool lrucare, bool compound)
{
}
EXPORT_SYMBOL(mem_cgroup_commit_charge);

void mem_cgroup_cancel_charge(struct page *page, struct mem_cgroup *memcg, bool compound)
{
}
EXPORT_SYMBOL(mem_cgroup_cancel_charge);

void mem_cgroup_uncharge(struct page *page)
{
}

void mem_cgroup_uncharge_list(struct list_head *page_list)
{
}

void mem_cgroup_migrate(struct page *oldpage, struct page *newpage)
{
}

struct lruvec *mem_cgroup_page_lruvec(struct page *page, struct pglist_data *pgdat)
{
	return &pgdat->lruvec;
}

void mem_cgroup_update_lru_size(struct lruvec *lruvec, enum lru_list lru, int zid, int nr_pages)
{
}

void __mod_lruvec_state(struct lruvec *lruvec, enum node_stat_item idx, int val)
{
	__mod_node_page_state(lruvec->pgdat, idx, val);
}

struct mem_cgroup *mem_cgroup_iter(struct mem_cgroup *root, struct mem_cgroup *prev,
				   struct mem_cgroup_reclaim_cookie *reclaim)
{
	return nullptr;
}

void mem_cgroup_iter_break(struct mem_cgroup *root, struct mem_cgroup *prev)
{
}

bool mem_cgroup_is_root(struct mem_cgroup *memcg)
{
	return memcg == root_mem_cgroup;
}

bool mem_cgroup_online(struct mem_cgroup *memcg)
{
	return false;
}

struct mem_cgroup *mem_cgroup_from_kmem(void *ptr)
{
	return nullptr;
}

int memcg_cache_id(struct mem_cgroup *memcg)
{
	return -1;
}

void memcg_get_cache_ids(void)
{
}

void memcg_put_cache_ids(void)
{
}

bool memcg_kmem_enabled(void)
{
	return false;
}

void memcg_set_shrinker_bit(struct mem_cgroup *memcg, int nid, int shrinker_id)
{
}

int memcg_expand_shrinker_maps(int new_id)
{
	return 0;
}

/* The return to user mode of a task over its group's high limit: no
 * group has one while the controller is disabled. */
void mem_cgroup_handle_over_high(void)
{
}

} /* extern "C" */
