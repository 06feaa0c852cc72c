/* A page's place on the LRU lists, and the size bookkeeping of every add
 * to and removal from them.  Callers hold the node's lru_lock. */
#ifndef _TAREL_MM_INLINE_H
#define _TAREL_MM_INLINE_H

#include <tarel/list.h>
#include <tarel/memcontrol.h>
#include <tarel/mm.h>
#include <tarel/vmstat.h>

/* File cache is every page that is not swap-backed: 1, else 0 (anonymous). */
static inline int page_is_file_cache(struct page *page)
{
	return !PageSwapBacked(page);
}

/* The inactive list of the page's kind. */
static inline enum lru_list page_lru_base_type(struct page *page)
{
	return page_is_file_cache(page) ? LRU_INACTIVE_FILE : LRU_INACTIVE_ANON;
}

/* The list the page's flags put it on. */
static inline enum lru_list page_lru(struct page *page)
{
	if (PageUnevictable(page))
		return LRU_UNEVICTABLE;
	int lru = page_lru_base_type(page);
	if (PageActive(page))
		lru++;
	return (enum lru_list)lru;
}

/* The list a page leaves when it comes off for good: its active and
 * unevictable marks go with it. */
static inline enum lru_list page_off_lru(struct page *page)
{
	if (PageUnevictable(page)) {
		__ClearPageUnevictable(page);
		return LRU_UNEVICTABLE;
	}
	int lru = page_lru_base_type(page);
	if (PageActive(page)) {
		__ClearPageActive(page);
		lru++;
	}
	return (enum lru_list)lru;
}

/* Node counter, zone counter, then the group's per-zone size. */
static inline void update_lru_size(struct lruvec *lruvec, enum lru_list lru, enum zone_type zid, int nr_pages)
{
	__mod_node_page_state(lruvec->pgdat, (enum node_stat_item)((int)NR_INACTIVE_ANON + lru), nr_pages);
	__mod_zone_page_state(&lruvec->pgdat->node_zones[zid], (enum zone_stat_item)((int)NR_ZONE_INACTIVE_ANON + lru),
			      nr_pages);
	mem_cgroup_update_lru_size(lruvec, lru, zid, nr_pages);
}

static inline void add_page_to_lru_list(struct page *page, struct lruvec *lruvec, enum lru_list lru)
{
	update_lru_size(lruvec, lru, page_zonenum(page), 1);
	list_add(&page->lru, &lruvec->lists[lru]);
}

static inline void add_page_to_lru_list_tail(struct page *page, struct lruvec *lruvec, enum lru_list lru)
{
	update_lru_size(lruvec, lru, page_zonenum(page), 1);
	list_add_tail(&page->lru, &lruvec->lists[lru]);
}

static inline void del_page_from_lru_list(struct page *page, struct lruvec *lruvec, enum lru_list lru)
{
	list_del(&page->lru);
	update_lru_size(lruvec, lru, page_zonenum(page), -1);
}

#endif
