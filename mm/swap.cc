/* Page release and the per-CPU page vectors of the LRU lists.
 *
 * The last reference of a page ends here: a page still on an LRU list
 * leaves it under its node's lru_lock, then goes back to the allocator
 * (one call per batch in release_pages).  A node's lru_lock is never held
 * across more than 32 pages of one release, and is given up before a
 * compound page's destructor or a device page's map is called.  On this
 * configuration lru_lock sleeps: release may sleep. */

#include <tarel/bug.h>
#include <tarel/export.h>
#include <tarel/gfp.h>
#include <tarel/list.h>
#include <tarel/memcontrol.h>
#include <tarel/memremap.h>
#include <tarel/mm.h>
#include <tarel/mm_inline.h>
#include <tarel/pagevec.h>
#include <tarel/spinlock.h>
#include <tarel/swap.h>
#include <tarel/uio.h>
#include <tarel/vmalloc.h>

/* Pages released under one hold of a node's lru_lock. */
#define SWAP_CLUSTER_MAX 32U

static inline bool is_zone_device_page(const struct page *page)
{
	return page_zonenum(page) == ZONE_DEVICE;
}

extern "C" {

int page_cluster;

/* Takes a page that is on an LRU list off it. */
void __page_cache_release(struct page *page)
{
	if (PageLRU(page)) {
		struct pglist_data *pgdat = page_pgdat(page);
		scoped_guard<spinlock_t> g(&pgdat->lru_lock);
		struct lruvec *lruvec = mem_cgroup_page_lruvec(page, pgdat);

		__ClearPageLRU(page);
		del_page_from_lru_list(page, lruvec, page_off_lru(page));
	}
	__ClearPageWaiters(page);
	mem_cgroup_uncharge(page);
}

static void __put_single_page(struct page *page)
{
	__page_cache_release(page);
	free_unref_page(page);
}

/* A huge-pool page is no LRU page; its pool's destructor takes it back. */
static void __put_compound_page(struct page *page)
{
	if (!PageHuge(page))
		__page_cache_release(page);
	compound_page_dtor *dtor = compound_page_dtors[page[1].compound_dtor];
	if (!WARN_ON_ONCE(!dtor))
		dtor(page);
}

/* Device memory never goes to the allocator: its page map holds it. */
void __put_page(struct page *page)
{
	if (is_zone_device_page(page)) {
		put_dev_pagemap(page->pgmap);
		return;
	}
	if (unlikely(PageCompound(page)))
		__put_compound_page(page);
	else
		__put_single_page(page);
}
EXPORT_SYMBOL(__put_page);

void put_pages_list(struct list_head *pages)
{
	while (!list_empty(pages)) {
		struct page *victim = list_last_entry(pages, struct page, lru);

		list_del(&victim->lru);
		put_page(victim);
	}
}
EXPORT_SYMBOL(put_pages_list);

/* The page behind a kernel address: direct-mapped or in the vmalloc area. */
static struct page *kernel_buffer_page(const void *addr)
{
	return is_vmalloc_addr(addr) ? vmalloc_to_page(addr) : virt_to_page(addr);
}

int get_kernel_pages(const struct kvec *kiov, int nr_segs, int write, struct page **pages)
{
	int seg;

	for (seg = 0; seg < nr_segs; seg++) {
		if (WARN_ON(kiov[seg].iov_len != PAGE_SIZE))
			return seg;
		pages[seg] = kernel_buffer_page(kiov[seg].iov_base);
		get_page(pages[seg]);
	}
	return seg;
}
EXPORT_SYMBOL_GPL(get_kernel_pages);

int get_kernel_page(unsigned long start, int write, struct page **pages)
{
	const struct kvec kiov = { .iov_base = (void *)start, .iov_len = PAGE_SIZE };

	return get_kernel_pages(&kiov, 1, write, pages);
}
EXPORT_SYMBOL_GPL(get_kernel_page);

/* The node whose lru_lock release_pages holds, with its batch count. */
struct lru_lock_hold {
	struct pglist_data *pgdat = nullptr;
	unsigned int batch = 0;

	void drop()
	{
		if (pgdat)
			spin_unlock(&pgdat->lru_lock);
		pgdat = nullptr;
	}
	void take(struct pglist_data *node)
	{
		if (node == pgdat)
			return;
		drop();
		batch = 0;
		pgdat = node;
		spin_lock(&pgdat->lru_lock);
	}
	~lru_lock_hold() { drop(); }
};

void release_pages(struct page **pages, int nr)
{
	LIST_HEAD(pages_to_free);
	lru_lock_hold held;

	for (int i = 0; i < nr; i++) {
		struct page *page = pages[i];

		if (held.pgdat && ++held.batch == SWAP_CLUSTER_MAX)
			held.drop();

		/* A device page's last reference goes to its map, never to
		 * the allocator; no lock is held across it. */
		if (is_zone_device_page(page)) {
			held.drop();
			if (put_page_testzero(page))
				__put_page(page);
			continue;
		}

		page = compound_head(page);
		if (!put_page_testzero(page))
			continue;

		if (PageCompound(page)) {
			held.drop();
			__put_compound_page(page);
			continue;
		}

		if (PageLRU(page)) {
			held.take(page_pgdat(page));
			struct lruvec *lruvec = mem_cgroup_page_lruvec(page, held.pgdat);

			__ClearPageLRU(page);
			del_page_from_lru_list(page, lruvec, page_off_lru(page));
		}
		__ClearPageActive(page);
		__ClearPageWaiters(page);
		list_add(&page->lru, &pages_to_free);
	}
	held.drop();

	mem_cgroup_uncharge_list(&pages_to_free);
	free_unref_page_list(&pages_to_free);
}
EXPORT_SYMBOL(release_pages);

void __pagevec_release(struct pagevec *pvec)
{
	if (!pvec->percpu_pvec_drained) {
		lru_add_drain();
		pvec->percpu_pvec_drained = true;
	}
	release_pages(pvec->pages, pagevec_count(pvec));
	pagevec_reinit(pvec);
}
EXPORT_SYMBOL(__pagevec_release);

/* Swap read-ahead reads 8 pages around a fault from 16 MiB of RAM up. */
void swap_setup(void)
{
	page_cluster = totalram_pages > 4095 ? 3 : 2;
}

/*
 * Temporary: the LRU lists themselves (the per-CPU vectors, their
 * draining, aging and rotation) come with reclaim.  Until then a page is
 * queued for no list: queueing takes no reference and sets no PG_lru, so
 * every page is freed straight to the allocator and /proc/meminfo's Active
 * and Inactive lines read 0 kB.
 */

void lru_cache_add(struct page *page)
{
}
EXPORT_SYMBOL(lru_cache_add);

void lru_cache_add_anon(struct page *page)
{
	if (PageActive(page))
		ClearPageActive(page);
	lru_cache_add(page);
}

void lru_cache_add_file(struct page *page)
{
	if (PageActive(page))
		ClearPageActive(page);
	lru_cache_add(page);
}
EXPORT_SYMBOL(lru_cache_add_file);

void lru_cache_add_active_or_unevictable(struct page *page, struct vm_area_struct *vma)
{
	lru_cache_add(page);
}

/* Ends as the real one does: the vector's references dropped, nr 0. */
void __pagevec_lru_add(struct pagevec *pvec)
{
	release_pages(pvec->pages, pagevec_count(pvec));
	pagevec_reinit(pvec);
}
EXPORT_SYMBOL(__pagevec_lru_add);

/* The first touch of the two-touch promotion; with no lists there is no
 * second one. */
void mark_page_accessed(struct page *page)
{
	page = compound_head(page);
	if (!PageReferenced(page))
		SetPageReferenced(page);
}
EXPORT_SYMBOL(mark_page_accessed);

void activate_page(struct page *page)
{
}

void deactivate_file_page(struct page *page)
{
}

void mark_page_lazyfree(struct page *page)
{
}

void rotate_reclaimable_page(struct page *page)
{
}

void lru_add_drain(void)
{
}

void lru_add_drain_cpu(int cpu)
{
}

void lru_add_drain_all(void)
{
}

} /* extern "C" */
