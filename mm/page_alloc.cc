/* The page allocator: buddy free lists per zone, order and migrate type,
 * per-CPU lists of single pages, watermarks, migrate-type fallback, zone
 * lists and the per-zone tuning numbers.
 *
 * Locking (real-time configuration): the per-CPU lists are guarded by the
 * per-CPU local lock pa_lock, the free lists by the zone lock; both are
 * sleeping locks and pa_lock is always taken first.  Pages leaving a
 * per-CPU list are moved to a private list under pa_lock and merged into
 * the buddy lists only after pa_lock is dropped, so no per-CPU lock is
 * held across a buddy merge.  Neither lock is ever taken with interrupts
 * off once start-up has enabled them. */

#include <asm/page.h>
#include <asm/page_64.h>
#include <asm/processor.h>
#include <tarel/atomic.h>
#include <tarel/bug.h>
#include <tarel/cpumask.h>
#include <tarel/errno.h>
#include <tarel/export.h>
#include <tarel/gfp.h>
#include <tarel/init.h>
#include <tarel/irqflags.h>
#include <tarel/jiffies.h>
#include <tarel/kstrtox.h>
#include <tarel/kernel.h>
#include <tarel/list.h>
#include <tarel/locallock.h>
#include <tarel/memblock.h>
#include <tarel/log2.h>
#include <tarel/math.h>
#include <tarel/mm.h>
#include <tarel/mmzone.h>
#include <tarel/mutex.h>
#include <tarel/nodemask.h>
#include <tarel/page-flags.h>
#include <tarel/pageblock-flags.h>
#include <tarel/panic.h>
#include <tarel/percpu.h>
#include <tarel/printk.h>
#include <tarel/sched.h>
#include <tarel/spinlock.h>
#include <tarel/start_kernel.h>
#include <tarel/string.h>
#include <tarel/vmstat.h>
#include <asm/topology.h>

#include "internal.h"

extern "C" {

/* Allocation flags allowed so far: reclaim, I/O and file-system flags are
 * masked while the system boots. */
gfp_t gfp_allowed_mask = 0x1fff3f;
static_assert(0x1fff3f == (__GFP_BITS_MASK & ~(__GFP_RECLAIM | __GFP_IO | __GFP_FS)));

int page_group_by_mobility_disabled __read_mostly;
unsigned long totalram_pages __read_mostly;
unsigned long totalreserve_pages __read_mostly;
int percpu_pagelist_fraction;
int min_free_kbytes = 1024;
int user_min_free_kbytes = -1;
int watermark_scale_factor = 10;
int sysctl_lowmem_reserve_ratio[MAX_NR_ZONES] = { 256, 256, 32, 0, 0 };
int sysctl_min_unmapped_ratio = 1;
int sysctl_min_slab_ratio = 5;
/* Node reclaim comes with page reclaim; until then it is off, so a zone
 * that fails its watermark is simply skipped. */
unsigned int node_reclaim_mode;

nodemask_t node_states[NR_NODE_STATES] = {
	[N_POSSIBLE] = { { 1UL } },
	[N_ONLINE] = { { 1UL } },
	[N_NORMAL_MEMORY] = { { 1UL } },
	[N_MEMORY] = { { 1UL } },
	[N_CPU] = { { 1UL } },
};
unsigned int nr_node_ids = MAX_NUMNODES;
unsigned int nr_online_nodes = 1;

const char *const zone_names[MAX_NR_ZONES] = { "DMA", "DMA32", "Normal", "Movable", "Device" };
const char *const migratetype_names[MIGRATE_TYPES] = { "Unmovable", "Movable", "Reclaimable",
						       "HighAtomic", "Isolate" };

/* The highest populated zone type other than ZONE_MOVABLE. */
enum zone_type policy_zone;
unsigned long vm_total_pages;
const char numa_zonelist_order[] = "Node";
}

/* The per-CPU allocator lock: guards every CPU's per-CPU lists and the
 * event counters touched with them. */
static DEFINE_LOCAL_IRQ_LOCK(pa_lock);

/* Every zone uses these until the per-CPU allocator can give zones their
 * own sets: high 0 and batch 1, so a freed page goes straight back. */
DEFINE_PER_CPU(struct per_cpu_pageset, boot_pageset);

static inline void pa_lock_cpu(unsigned int cpu)
{
	__local_lock(per_cpu_ptr(&pa_lock, cpu));
}

static inline void pa_unlock_cpu(unsigned int cpu)
{
	__local_unlock(per_cpu_ptr(&pa_lock, cpu));
}

/* ---------------------------------------------------------------------
 * Pageblock flags
 * --------------------------------------------------------------------- */

/* Pageblock k of a section uses the 4-bit group at bit index 4k of the
 * section's bitmap, counted from the most significant end of each word. */
static inline unsigned long *get_pageblock_bitmap(unsigned long pfn)
{
	return section_to_usemap(__pfn_to_section(pfn));
}

static inline unsigned long pfn_to_bitidx(unsigned long pfn)
{
	pfn &= (PAGES_PER_SECTION - 1);
	return (pfn >> pageblock_order) * NR_PAGEBLOCK_BITS;
}

extern "C" unsigned long get_pfnblock_flags_mask(struct page *page, unsigned long pfn,
						 unsigned long end_bitidx, unsigned long mask)
{
	(void)page;
	unsigned long *bitmap = get_pageblock_bitmap(pfn);
	unsigned long bitidx = pfn_to_bitidx(pfn);
	unsigned long word_bitidx = bitidx / BITS_PER_LONG;

	bitidx &= (BITS_PER_LONG - 1);
	unsigned long word = READ_ONCE(bitmap[word_bitidx]);
	bitidx += end_bitidx;
	return (word >> (BITS_PER_LONG - bitidx - 1)) & mask;
}

extern "C" void set_pfnblock_flags_mask(struct page *page, unsigned long flags, unsigned long pfn,
				       unsigned long end_bitidx, unsigned long mask)
{
	(void)page;
	unsigned long *bitmap = get_pageblock_bitmap(pfn);
	unsigned long bitidx = pfn_to_bitidx(pfn);
	unsigned long word_bitidx = bitidx / BITS_PER_LONG;

	bitidx &= (BITS_PER_LONG - 1);
	bitidx += end_bitidx;
	mask <<= (BITS_PER_LONG - bitidx - 1);
	flags <<= (BITS_PER_LONG - bitidx - 1);

	/* Sixteen pageblocks share a word: never lose a neighbour's update. */
	unsigned long word = READ_ONCE(bitmap[word_bitidx]);
	for (;;) {
		unsigned long desired = (word & ~mask) | flags;
		if (__atomic_compare_exchange_n(&bitmap[word_bitidx], &word, desired, false,
						__ATOMIC_SEQ_CST, __ATOMIC_RELAXED))
			break;
	}
}

extern "C" void set_pageblock_migratetype(struct page *page, int migratetype)
{
	if (unlikely(page_group_by_mobility_disabled && migratetype < MIGRATE_PCPTYPES))
		migratetype = MIGRATE_UNMOVABLE;
	set_pfnblock_flags_mask(page, (unsigned long)migratetype, page_to_pfn(page),
				PB_migrate_end, MIGRATETYPE_MASK);
}

/* The pageblock order is fixed at 9. */
extern "C" void set_pageblock_order(void)
{
}

/* ---------------------------------------------------------------------
 * Free blocks
 * --------------------------------------------------------------------- */

static inline void set_page_order(struct page *page, unsigned int order)
{
	set_page_private(page, order);
	__SetPageBuddy(page);
}

static inline void rmv_page_order(struct page *page)
{
	__ClearPageBuddy(page);
	set_page_private(page, 0);
}

/* The buddy is free, of this order, and in the same zone and node. */
static inline bool page_is_buddy(struct page *page, struct page *buddy, unsigned int order)
{
	if (!PageBuddy(buddy) || page_order(buddy) != order)
		return false;
	return page_zone_id(page) == page_zone_id(buddy);
}

static inline bool has_isolate_pageblock(struct zone *zone)
{
	return zone->nr_isolate_pageblock != 0;
}

/*
 * Merges a block of 2^order pages with its free buddies and puts the
 * result on its free list.  Zone lock held.  Merging stops at the
 * pageblock order when a merge across pageblocks would mix an isolated
 * pageblock with another type.
 */
extern "C" void __free_one_page(struct page *page, unsigned long pfn, struct zone *zone,
				unsigned int order, int migratetype)
{
	unsigned long combined_pfn, buddy_pfn = 0;
	struct page *buddy;
	unsigned int max_order = pageblock_order + 1;

	if (!is_migrate_isolate(migratetype))
		__mod_zone_freepage_state(zone, 1 << order, migratetype);

continue_merging:
	while (order < max_order - 1) {
		buddy_pfn = __find_buddy_pfn(pfn, order);
		buddy = page + (buddy_pfn - pfn);
		if (!page_is_buddy(page, buddy, order))
			goto done_merging;
		list_del(&buddy->lru);
		zone->free_area[order].nr_free--;
		rmv_page_order(buddy);
		combined_pfn = buddy_pfn & pfn;
		page = page + (combined_pfn - pfn);
		pfn = combined_pfn;
		order++;
	}
	if (max_order < MAX_ORDER) {
		/* Two pageblocks of different types may merge into the top
		 * order, except when one of them is isolated: isolation must
		 * not leak free pages into or out of an isolated pageblock. */
		if (unlikely(has_isolate_pageblock(zone))) {
			buddy_pfn = __find_buddy_pfn(pfn, order);
			buddy = page + (buddy_pfn - pfn);
			int buddy_mt = get_pageblock_migratetype(buddy);

			if (migratetype != buddy_mt &&
			    (is_migrate_isolate(migratetype) || is_migrate_isolate(buddy_mt)))
				goto done_merging;
		}
		max_order++;
		goto continue_merging;
	}

done_merging:
	set_page_order(page, order);

	/* A block whose buddy at the next order is free goes to the tail, so
	 * that allocation does not split it before it can merge. */
	if (order < MAX_ORDER - 2) {
		struct page *higher_page, *higher_buddy;

		combined_pfn = buddy_pfn & pfn;
		higher_page = page + (combined_pfn - pfn);
		buddy_pfn = __find_buddy_pfn(combined_pfn, order + 1);
		higher_buddy = higher_page + (buddy_pfn - combined_pfn);
		if (page_is_buddy(higher_page, higher_buddy, order + 1)) {
			list_add_tail(&page->lru, &zone->free_area[order].free_list[migratetype]);
			goto out;
		}
	}
	list_add(&page->lru, &zone->free_area[order].free_list[migratetype]);
out:
	zone->free_area[order].nr_free++;
}

/* Splits a block of order high down to order low, giving the upper halves
 * back to the free lists (ascending physical order on the way down). */
static inline void expand(struct zone *zone, struct page *page, unsigned int low,
			  unsigned int high, struct free_area *area, int migratetype)
{
	unsigned long size = 1UL << high;

	(void)zone;
	while (high > low) {
		area--;
		high--;
		size >>= 1;
		list_add(&page[size].lru, &area->free_list[migratetype]);
		area->nr_free++;
		set_page_order(&page[size], high);
	}
}

/* ---------------------------------------------------------------------
 * Page checks and bad-page reports
 * --------------------------------------------------------------------- */

static bool page_expected_state(struct page *page, unsigned long check_flags)
{
	if (unlikely(atomic_read(&page->_mapcount) != -1))
		return false;
	if (unlikely((unsigned long)page->mapping | (unsigned long)page_ref_count(page) |
		     (unsigned long)page->mem_cgroup | (page->flags & check_flags)))
		return false;
	return true;
}

/* Rate limit of the reports: a burst of 60, then quiet for the rest of the
 * minute.  Updated without a lock; a miscount is harmless. */
static unsigned long bad_page_resume;
static unsigned long bad_page_nr_shown;
static unsigned long bad_page_nr_unshown;

extern "C" void bad_page(struct page *page, const char *reason, unsigned long bad_flags)
{
	if (bad_page_nr_shown == 60) {
		if (time_before(jiffies, bad_page_resume)) {
			bad_page_nr_unshown++;
			goto out;
		}
		if (bad_page_nr_unshown) {
			pr_alert("BUG: Bad page state: %lu messages suppressed\n", bad_page_nr_unshown);
			bad_page_nr_unshown = 0;
		}
		bad_page_nr_shown = 0;
	}
	if (bad_page_nr_shown++ == 0)
		bad_page_resume = jiffies + 60 * HZ;

	pr_alert("BUG: Bad page state in process %s  pfn:%05lx\n", current->comm, page_to_pfn(page));
	__dump_page(page, reason);
	bad_flags &= page->flags;
	if (bad_flags)
		pr_alert("bad because of flags: %#lx(%pGp)\n", bad_flags, &bad_flags);
	dump_stack();
out:
	/* Leave the bad page out of every list for good. */
	page_mapcount_reset(page);
	add_taint(TAINT_BAD_PAGE, LOCKDEP_NOW_UNRELIABLE);
}

static void free_pages_check_bad(struct page *page)
{
	const char *bad_reason = NULL;
	unsigned long bad_flags = 0;

	if (unlikely(atomic_read(&page->_mapcount) != -1))
		bad_reason = "nonzero mapcount";
	if (unlikely(page->mapping != NULL))
		bad_reason = "non-NULL mapping";
	if (unlikely(page_ref_count(page) != 0))
		bad_reason = "nonzero _refcount";
	if (unlikely(page->flags & PAGE_FLAGS_CHECK_AT_FREE)) {
		bad_reason = "PAGE_FLAGS_CHECK_AT_FREE flag(s) set";
		bad_flags = PAGE_FLAGS_CHECK_AT_FREE;
	}
	if (unlikely(page->mem_cgroup))
		bad_reason = "page still charged to cgroup";
	bad_page(page, bad_reason, bad_flags);
}

/* True when the page may not be freed (it has been reported). */
static inline bool free_pages_check(struct page *page)
{
	if (likely(page_expected_state(page, PAGE_FLAGS_CHECK_AT_FREE)))
		return false;
	free_pages_check_bad(page);
	return true;
}

static void check_new_page_bad(struct page *page)
{
	const char *bad_reason = NULL;
	unsigned long bad_flags = 0;

	/* A poisoned page is withheld without a report. */
	if (unlikely(PageHWPoison(page))) {
		page_mapcount_reset(page);
		return;
	}
	if (unlikely(atomic_read(&page->_mapcount) != -1))
		bad_reason = "nonzero mapcount";
	if (unlikely(page->mapping != NULL))
		bad_reason = "non-NULL mapping";
	if (unlikely(page_ref_count(page) != 0))
		bad_reason = "nonzero _count";
	if (unlikely(page->flags & PAGE_FLAGS_CHECK_AT_PREP)) {
		bad_reason = "PAGE_FLAGS_CHECK_AT_PREP flag set";
		bad_flags = PAGE_FLAGS_CHECK_AT_PREP;
	}
	if (unlikely(page->mem_cgroup))
		bad_reason = "page still charged to cgroup";
	bad_page(page, bad_reason, bad_flags);
}

/* True when a free page about to be handed out is bad (and reported). */
static inline bool check_new_page(struct page *page)
{
	if (likely(page_expected_state(page, PAGE_FLAGS_CHECK_AT_PREP | (1UL << PG_hwpoison))))
		return false;
	check_new_page_bad(page);
	return true;
}

static bool check_new_pages(struct page *page, unsigned int order)
{
	bool bad = false;

	for (unsigned long i = 0; i < (1UL << order); i++)
		if (unlikely(check_new_page(page + i)))
			bad = true;
	return bad;
}

/* ---------------------------------------------------------------------
 * Freeing
 * --------------------------------------------------------------------- */

static void free_tail_pages_check(struct page *head, struct page *page)
{
	(void)head;
	page->mapping = NULL;
	clear_compound_head(page);
}

static bool free_pages_prepare(struct page *page, unsigned int order, bool check_free)
{
	int bad = 0;

	if (unlikely(order)) {
		bool compound = PageCompound(page);

		for (unsigned long i = 1; i < (1UL << order); i++) {
			if (compound)
				free_tail_pages_check(page, page + i);
			if (unlikely(free_pages_check(page + i))) {
				bad++;
				continue;
			}
			(page + i)->flags &= ~PAGE_FLAGS_CHECK_AT_PREP;
		}
	}
	if (PageMappingFlags(page))
		page->mapping = NULL;
	/* No memory control group charges kernel pages yet: dropping the
	 * type is the whole uncharge. */
	if (PageKmemcg(page))
		__ClearPageKmemcg(page);
	if (check_free && free_pages_check(page))
		bad++;
	if (bad)
		return false;

	page_cpupid_reset_last(page);
	/* When the check of the first page waits until the page leaves the
	 * per-CPU list, the flags it looks at stay: clearing them here would
	 * let a page freed in a bad state pass it.  A good page has none of
	 * them, so nothing is lost. */
	if (check_free)
		page->flags &= ~PAGE_FLAGS_CHECK_AT_PREP;
	else
		page->flags &= ~(PAGE_FLAGS_CHECK_AT_PREP & ~PAGE_FLAGS_CHECK_AT_FREE);
	kernel_poison_pages(page, 1 << order, 0);
	return true;
}

extern "C" void free_one_page(struct zone *zone, struct page *page, unsigned long pfn,
			      unsigned int order, int migratetype)
{
	spin_lock(&zone->lock);
	if (unlikely(has_isolate_pageblock(zone) || is_migrate_isolate(migratetype)))
		migratetype = get_pfnblock_migratetype(page, pfn);
	__free_one_page(page, pfn, zone, order, migratetype);
	spin_unlock(&zone->lock);
}

extern "C" void __free_pages_ok(struct page *page, unsigned int order)
{
	unsigned long pfn = page_to_pfn(page);

	if (!free_pages_prepare(page, order, true))
		return;
	int migratetype = get_pfnblock_migratetype(page, pfn);

	local_lock(pa_lock);
	__count_vm_events(PGFREE, 1 << order);
	free_one_page(page_zone(page), page, pfn, order, migratetype);
	local_unlock(pa_lock);
}

/* Merges a private list of order-0 pages, all of one zone, into the buddy
 * lists.  With zone_retry, pages of another zone stay on the list for a
 * later call. */
extern "C" void free_pcppages_bulk(struct zone *zone, struct list_head *list, bool zone_retry)
{
	struct page *page, *tmp;

	spin_lock(&zone->lock);
	bool isolated_pageblocks = has_isolate_pageblock(zone);

	list_for_each_entry_safe(page, tmp, list, lru) {
		if (unlikely(page_zone(page) != zone)) {
			/* A caller without retry promised one zone; merging into
			 * the wrong zone would corrupt both, so the page stays. */
			WARN_ON_ONCE(!zone_retry);
			continue;
		}
		int mt = get_pcppage_migratetype(page);
		if (unlikely(isolated_pageblocks))
			mt = get_pageblock_migratetype(page);
		list_del(&page->lru);
		__free_one_page(page, page_to_pfn(page), zone, 0, mt);
	}
	spin_unlock(&zone->lock);
}

/* Moves up to count pages of a per-CPU list set to dst, coldest first,
 * visiting the lists round robin so that fuller lists give more.  pa_lock
 * held.  Pages that fail the free check are reported and dropped. */
extern "C" void isolate_pcp_pages(int count, struct per_cpu_pages *src, struct list_head *dst)
{
	int migratetype = 0;
	int batch_free = 0;
	int prefetch_nr = 0;

	count = min(count, src->count);
	while (count > 0) {
		struct list_head *list;

		do {
			batch_free++;
			if (++migratetype == MIGRATE_PCPTYPES)
				migratetype = 0;
			list = &src->lists[migratetype];
		} while (list_empty(list));

		/* Only this list has pages: take all of them from it. */
		if (batch_free == MIGRATE_PCPTYPES)
			batch_free = count;

		do {
			struct page *page = list_last_entry(list, struct page, lru);

			list_del(&page->lru);
			src->count--;
			if (unlikely(free_pages_check(page)))
				continue;
			list_add_tail(&page->lru, dst);
			if (prefetch_nr++ < src->batch) {
				unsigned long pfn = page_to_pfn(page);
				prefetchw(page + (__find_buddy_pfn(pfn, 0) - pfn));
			}
		} while (--count && --batch_free && !list_empty(list));
	}
}

static bool free_unref_page_prepare(struct page *page, unsigned long pfn)
{
	if (!free_pages_prepare(page, 0, false))
		return false;
	set_pcppage_migratetype(page, get_pfnblock_migratetype(page, pfn));
	return true;
}

/* pa_lock held. */
static void free_unref_page_commit(struct page *page, unsigned long pfn, struct list_head *dst)
{
	struct zone *zone = page_zone(page);
	int migratetype = get_pcppage_migratetype(page);

	__count_vm_event(PGFREE);
	if (migratetype >= MIGRATE_PCPTYPES) {
		if (unlikely(is_migrate_isolate(migratetype))) {
			/* Straight to the buddy lists: the deferred check is due
			 * now. */
			if (!free_pages_check(page))
				free_one_page(zone, page, pfn, 0, migratetype);
			return;
		}
		/* Highatomic pages wait on the movable list but keep their
		 * type for the merge. */
		migratetype = MIGRATE_MOVABLE;
	}

	struct per_cpu_pages *pcp = &this_cpu_ptr(zone->pageset)->pcp;
	list_add(&page->lru, &pcp->lists[migratetype]);
	pcp->count++;
	if (pcp->count >= pcp->high)
		isolate_pcp_pages(READ_ONCE(pcp->batch), pcp, dst);
}

extern "C" void free_unref_page(struct page *page)
{
	unsigned long pfn = page_to_pfn(page);
	struct zone *zone = page_zone(page);
	LIST_HEAD(dst);

	if (!free_unref_page_prepare(page, pfn))
		return;
	local_lock(pa_lock);
	free_unref_page_commit(page, pfn, &dst);
	local_unlock(pa_lock);
	if (!list_empty(&dst))
		free_pcppages_bulk(zone, &dst, false);
}

extern "C" void free_unref_page_list(struct list_head *list)
{
	struct page *page, *next;
	struct list_head dsts[MAX_NR_ZONES];
	unsigned int batch_count = 0;

	for (int i = 0; i < MAX_NR_ZONES; i++)
		INIT_LIST_HEAD(&dsts[i]);

	list_for_each_entry_safe(page, next, list, lru) {
		unsigned long pfn = page_to_pfn(page);

		if (!free_unref_page_prepare(page, pfn))
			list_del(&page->lru);
		set_page_private(page, pfn);
	}

	local_lock(pa_lock);
	list_for_each_entry_safe(page, next, list, lru) {
		unsigned long pfn = page_private(page);

		set_page_private(page, 0);
		free_unref_page_commit(page, pfn, &dsts[page_zonenum(page)]);
		/* Never hold pa_lock for more than 32 pages. */
		if (++batch_count == 32) {
			local_unlock(pa_lock);
			batch_count = 0;
			local_lock(pa_lock);
		}
	}
	local_unlock(pa_lock);

	for (int i = 0; i < MAX_NR_ZONES; i++) {
		while (!list_empty(&dsts[i])) {
			struct page *first = list_first_entry(&dsts[i], struct page, lru);

			/* Pages of the same zone type on other nodes stay for
			 * the next round. */
			free_pcppages_bulk(page_zone(first), &dsts[i], true);
		}
	}
}

static inline void free_the_page(struct page *page, unsigned int order)
{
	if (order == 0)
		free_unref_page(page);
	else
		__free_pages_ok(page, order);
}

extern "C" void __free_pages(struct page *page, unsigned int order)
{
	if (put_page_testzero(page))
		free_the_page(page, order);
}
EXPORT_SYMBOL(__free_pages);

extern "C" void free_pages(unsigned long addr, unsigned int order)
{
	if (addr != 0)
		__free_pages(virt_to_page((void *)addr), order);
}
EXPORT_SYMBOL(free_pages);

extern "C" void free_compound_page(struct page *page)
{
	__free_pages_ok(page, compound_order(page));
}

extern "C" {
compound_page_dtor *compound_page_dtors[NR_COMPOUND_DTORS] = {
	NULL,
	free_compound_page,
	NULL, /* the huge-page pool registers its own */
};
}


extern "C" void put_page(struct page *page)
{
	page = compound_head(page);
	if (put_page_testzero(page))
		__put_page(page);
}

extern "C" void __page_frag_cache_drain(struct page *page, unsigned int count)
{
	if (page_ref_sub_and_test(page, (int)count))
		free_the_page(page, compound_order(page));
}

/* ---------------------------------------------------------------------
 * Draining per-CPU lists
 * --------------------------------------------------------------------- */

extern "C" void drain_zone_pages(struct zone *zone, struct per_cpu_pages *pcp)
{
	LIST_HEAD(dst);

	local_lock(pa_lock);
	int to_drain = min(pcp->count, READ_ONCE(pcp->batch));
	if (to_drain > 0)
		isolate_pcp_pages(to_drain, pcp, &dst);
	local_unlock(pa_lock);
	if (!list_empty(&dst))
		free_pcppages_bulk(zone, &dst, false);
}

/* Another CPU's lists are reached under that CPU's pa_lock: the owner's
 * own accesses are excluded by the same lock, so no cross-CPU call. */
extern "C" void drain_pages_zone(unsigned int cpu, struct zone *zone)
{
	LIST_HEAD(dst);

	pa_lock_cpu(cpu);
	struct per_cpu_pages *pcp = &per_cpu_ptr(zone->pageset, cpu)->pcp;
	if (pcp->count)
		isolate_pcp_pages(pcp->count, pcp, &dst);
	pa_unlock_cpu(cpu);
	if (!list_empty(&dst))
		free_pcppages_bulk(zone, &dst, false);
}

extern "C" void drain_pages(unsigned int cpu)
{
	struct zone *zone;

	for_each_populated_zone(zone)
		drain_pages_zone(cpu, zone);
}

extern "C" void drain_local_pages(struct zone *zone)
{
	migrate_disable();
	unsigned int cpu = raw_smp_processor_id();
	if (zone)
		drain_pages_zone(cpu, zone);
	else
		drain_pages(cpu);
	migrate_enable();
}

static struct cpumask cpus_with_pcps;
static DEFINE_MUTEX(pcpu_drain_mutex);

extern "C" void drain_all_pages(struct zone *zone)
{
	unsigned int cpu;

	/* A whole-system drain already running covers this one; a zone
	 * drain (hot-plug, isolation) must be complete when it returns. */
	if (!mutex_trylock(&pcpu_drain_mutex)) {
		if (!zone)
			return;
		mutex_lock(&pcpu_drain_mutex);
	}

	for_each_online_cpu(cpu) {
		bool has_pcps = false;

		if (zone) {
			has_pcps = per_cpu_ptr(zone->pageset, cpu)->pcp.count != 0;
		} else {
			struct zone *z;

			for_each_populated_zone(z) {
				if (per_cpu_ptr(z->pageset, cpu)->pcp.count) {
					has_pcps = true;
					break;
				}
			}
		}
		if (has_pcps)
			cpumask_set_cpu(cpu, &cpus_with_pcps);
		else
			cpumask_clear_cpu(cpu, &cpus_with_pcps);
	}

	for_each_cpu(cpu, &cpus_with_pcps) {
		if (zone)
			drain_pages_zone(cpu, zone);
		else
			drain_pages(cpu);
	}
	mutex_unlock(&pcpu_drain_mutex);
}

/* ---------------------------------------------------------------------
 * Taking pages from a zone
 * --------------------------------------------------------------------- */

static struct page *__rmqueue_smallest(struct zone *zone, unsigned int order, int migratetype)
{
	for (unsigned int current_order = order; current_order < MAX_ORDER; ++current_order) {
		struct free_area *area = &zone->free_area[current_order];
		struct page *page =
			list_first_entry_or_null(&area->free_list[migratetype], struct page, lru);

		if (!page)
			continue;
		list_del(&page->lru);
		rmv_page_order(page);
		area->nr_free--;
		expand(zone, page, order, current_order, area, migratetype);
		set_pcppage_migratetype(page, migratetype);
		return page;
	}
	return NULL;
}

/* Foreign lists to try, in order, when a type's own lists are empty. */
static constexpr int fallbacks[MIGRATE_TYPES][4] = {
	[MIGRATE_UNMOVABLE] = { MIGRATE_RECLAIMABLE, MIGRATE_MOVABLE, MIGRATE_TYPES },
	[MIGRATE_MOVABLE] = { MIGRATE_RECLAIMABLE, MIGRATE_UNMOVABLE, MIGRATE_TYPES },
	[MIGRATE_RECLAIMABLE] = { MIGRATE_UNMOVABLE, MIGRATE_MOVABLE, MIGRATE_TYPES },
	[MIGRATE_HIGHATOMIC] = {}, /* never a request type */
	[MIGRATE_ISOLATE] = { MIGRATE_TYPES },
};

/* Moves every free block between start_page and end_page (one pageblock)
 * to the lists of migratetype; counts in-use movable pages on request. */
static int move_freepages(struct zone *zone, struct page *start_page, struct page *end_page,
			  int migratetype, int *num_movable)
{
	int pages_moved = 0;

	if (num_movable)
		*num_movable = 0;
	for (struct page *page = start_page; page <= end_page;) {
		if (!PageBuddy(page)) {
			if (num_movable &&
			    (PageLRU(compound_head(page)) || __PageMovable(page)))
				(*num_movable)++;
			page++;
			continue;
		}
		unsigned int order = page_order(page);
		list_move(&page->lru, &zone->free_area[order].free_list[migratetype]);
		page += 1UL << order;
		pages_moved += 1 << order;
	}
	return pages_moved;
}

extern "C" int move_freepages_block(struct zone *zone, struct page *page, int migratetype,
				    int *num_movable)
{
	unsigned long start_pfn = page_to_pfn(page) & ~(pageblock_nr_pages - 1);
	unsigned long end_pfn = start_pfn + pageblock_nr_pages - 1;
	struct page *start_page = pfn_to_page(start_pfn);
	struct page *end_page = start_page + pageblock_nr_pages - 1;

	/* A pageblock straddling the zone start begins at the page itself;
	 * one reaching past the zone end is left alone. */
	if (!zone_spans_pfn(zone, start_pfn))
		start_page = page;
	if (!zone_spans_pfn(zone, end_pfn))
		return 0;
	return move_freepages(zone, start_page, end_page, migratetype, num_movable);
}

static void change_pageblock_range(struct page *pageblock_page, unsigned int start_order,
				   int migratetype)
{
	unsigned long nr_pageblocks = 1UL << (start_order - pageblock_order);

	while (nr_pageblocks--) {
		set_pageblock_migratetype(pageblock_page, migratetype);
		pageblock_page += pageblock_nr_pages;
	}
}

/* May a request of start_mt take the whole pageblock of a foreign block of
 * this order? */
static bool can_steal_fallback(unsigned int order, int start_mt)
{
	if (order >= pageblock_order / 2 || start_mt == MIGRATE_RECLAIMABLE ||
	    start_mt == MIGRATE_UNMOVABLE || page_group_by_mobility_disabled)
		return true;
	return false;
}

extern "C" void steal_suitable_fallback(struct zone *zone, struct page *page, int start_type,
				       bool whole_block)
{
	unsigned int current_order = page_order(page);
	int free_pages, movable_pages, alike_pages;
	int old_block_type = get_pageblock_migratetype(page);

	/* A highatomic reserve is never converted by stealing. */
	if (is_migrate_highatomic(old_block_type))
		goto single_page;
	if (current_order >= pageblock_order) {
		change_pageblock_range(page, current_order, start_type);
		goto single_page;
	}
	if (!whole_block)
		goto single_page;

	free_pages = move_freepages_block(zone, page, start_type, &movable_pages);
	if (start_type == MIGRATE_MOVABLE) {
		alike_pages = movable_pages;
	} else if (old_block_type == MIGRATE_MOVABLE) {
		/* In-use pages of a movable pageblock that are not movable are
		 * assumed to be of the requesting kind. */
		alike_pages = (int)pageblock_nr_pages - (free_pages + movable_pages);
	} else {
		alike_pages = 0;
	}
	if (!free_pages)
		goto single_page;
	if (free_pages + alike_pages >= (1 << (pageblock_order - 1)) ||
	    page_group_by_mobility_disabled)
		set_pageblock_migratetype(page, start_type);
	return;

single_page:
	list_move(&page->lru, &zone->free_area[current_order].free_list[start_type]);
}

extern "C" int find_suitable_fallback(struct free_area *area, unsigned int order, int migratetype,
				     bool only_stealable, bool *can_steal)
{
	if (area->nr_free == 0)
		return -1;
	*can_steal = false;
	for (int i = 0;; i++) {
		int fallback_mt = fallbacks[migratetype][i];

		if (fallback_mt == MIGRATE_TYPES)
			break;
		if (list_empty(&area->free_list[fallback_mt]))
			continue;
		if (can_steal_fallback(order, migratetype))
			*can_steal = true;
		if (!only_stealable)
			return fallback_mt;
		if (*can_steal)
			return fallback_mt;
	}
	return -1;
}

/* Takes free pages of another migrate type over to start_migratetype.
 * True when something moved (the caller then retries its own lists). */
static bool __rmqueue_fallback(struct zone *zone, int order, int start_migratetype)
{
	struct free_area *area;
	int current_order;
	int fallback_mt;
	bool can_steal;

	/* The largest foreign block first: one steal serves many requests
	 * and tends to convert the whole pageblock. */
	for (current_order = MAX_ORDER - 1; current_order >= order; --current_order) {
		area = &zone->free_area[current_order];
		fallback_mt = find_suitable_fallback(area, current_order, start_migratetype, false,
						     &can_steal);
		if (fallback_mt == -1)
			continue;
		/* A movable request that cannot take the pageblock splits the
		 * smallest foreign block instead, sparing the large ones. */
		if (!can_steal && start_migratetype == MIGRATE_MOVABLE && current_order > order)
			goto find_smallest;
		goto do_steal;
	}
	return false;

find_smallest:
	for (current_order = order; current_order < MAX_ORDER; current_order++) {
		area = &zone->free_area[current_order];
		fallback_mt = find_suitable_fallback(area, current_order, start_migratetype, false,
						     &can_steal);
		if (fallback_mt != -1)
			break;
	}
	if (WARN_ON_ONCE(current_order == MAX_ORDER))
		return false;

do_steal: {
	struct page *page = list_first_entry(&area->free_list[fallback_mt], struct page, lru);

	steal_suitable_fallback(zone, page, start_migratetype, can_steal);
	return true;
}
}

static struct page *__rmqueue(struct zone *zone, unsigned int order, int migratetype)
{
	struct page *page;

retry:
	page = __rmqueue_smallest(zone, order, migratetype);
	if (unlikely(!page) && __rmqueue_fallback(zone, (int)order, migratetype))
		goto retry;
	return page;
}

/* Refills a per-CPU list with up to count blocks, in ascending physical
 * order.  Returns the number added. */
static int rmqueue_bulk(struct zone *zone, unsigned int order, int count, struct list_head *list,
			int migratetype)
{
	int i, alloced = 0;

	spin_lock(&zone->lock);
	for (i = 0; i < count; ++i) {
		struct page *page = __rmqueue(zone, order, migratetype);

		if (unlikely(page == NULL))
			break;
		/* A bad page is dropped for good, yet counted as removed. */
		if (unlikely(check_new_page(page)))
			continue;
		list_add_tail(&page->lru, list);
		alloced++;
	}
	__mod_zone_page_state(zone, NR_FREE_PAGES, -((long)i << order));
	spin_unlock(&zone->lock);
	return alloced;
}

extern "C" void zone_statistics(struct zone *preferred_zone, struct zone *z)
{
	if (!READ_ONCE(sysctl_vm_numa_stat))
		return;
	enum numa_stat_item local_stat = NUMA_LOCAL;

	if (zone_to_nid(z) != numa_node_id())
		local_stat = NUMA_OTHER;
	if (zone_to_nid(z) == zone_to_nid(preferred_zone)) {
		__inc_numa_state(z, NUMA_HIT);
	} else {
		__inc_numa_state(z, NUMA_MISS);
		__inc_numa_state(preferred_zone, NUMA_FOREIGN);
	}
	__inc_numa_state(z, local_stat);
}

static struct page *rmqueue_pcplist(struct zone *preferred_zone, struct zone *zone,
				    int migratetype)
{
	struct page *page = NULL;

	local_lock(pa_lock);
	struct per_cpu_pages *pcp = &this_cpu_ptr(zone->pageset)->pcp;
	struct list_head *list = &pcp->lists[migratetype];

	if (list_empty(list)) {
		pcp->count += rmqueue_bulk(zone, 0, READ_ONCE(pcp->batch), list, migratetype);
		if (unlikely(list_empty(list)))
			goto out;
	}
	/* The most recently freed page: still warm in the cache. */
	page = list_first_entry(list, struct page, lru);
	list_del(&page->lru);
	pcp->count--;
	__count_zid_vm_events(PGALLOC, page_zonenum(page), 1);
	zone_statistics(preferred_zone, zone);
out:
	local_unlock(pa_lock);
	return page;
}

extern "C" struct page *rmqueue(struct zone *preferred_zone, struct zone *zone, unsigned int order,
				gfp_t gfp_flags, unsigned int alloc_flags, int migratetype)
{
	struct page *page;

	if (likely(order == 0))
		return rmqueue_pcplist(preferred_zone, zone, migratetype);

	WARN_ON_ONCE((gfp_flags & __GFP_NOFAIL) && (order > 1));

	local_lock(pa_lock);
	spin_lock(&zone->lock);
	for (;;) {
		page = NULL;
		if (alloc_flags & ALLOCF_HARD)
			page = __rmqueue_smallest(zone, order, MIGRATE_HIGHATOMIC);
		if (!page)
			page = __rmqueue(zone, order, migratetype);
		if (!page || !check_new_pages(page, order))
			break;
		/* The bad block stays out of the lists for good; it is no
		 * longer free, so the counter must not keep it either. */
		__mod_zone_freepage_state(zone, -(1 << order), get_pcppage_migratetype(page));
	}
	if (!page) {
		spin_unlock(&zone->lock);
		local_unlock(pa_lock);
		return NULL;
	}
	/* The counter moves with the free lists, under the zone lock, so the
	 * watermark readers see lists and count change together. */
	__mod_zone_freepage_state(zone, -(1 << order), get_pcppage_migratetype(page));
	spin_unlock(&zone->lock);
	__count_zid_vm_events(PGALLOC, page_zonenum(page), 1 << order);
	zone_statistics(preferred_zone, zone);
	local_unlock(pa_lock);
	return page;
}

/* Turns the pageblock of a high-order urgent allocation into a reserve
 * for later such requests, up to 1% of the zone plus one pageblock. */
extern "C" void reserve_highatomic_pageblock(struct page *page, struct zone *zone,
					    unsigned int order)
{
	(void)order;
	unsigned long max_managed = (zone->managed_pages / 100) + pageblock_nr_pages;

	if (zone->nr_reserved_highatomic >= max_managed)
		return;
	spin_lock(&zone->lock);
	if (zone->nr_reserved_highatomic >= max_managed)
		goto out_unlock;
	{
		int mt = get_pageblock_migratetype(page);

		if (!is_migrate_highatomic(mt) && !is_migrate_isolate(mt)) {
			zone->nr_reserved_highatomic += pageblock_nr_pages;
			set_pageblock_migratetype(page, MIGRATE_HIGHATOMIC);
			move_freepages_block(zone, page, MIGRATE_HIGHATOMIC, NULL);
		}
	}
out_unlock:
	spin_unlock(&zone->lock);
}

extern "C" bool unreserve_highatomic_pageblock(const struct alloc_context *ac, bool force)
{
	struct zonelist *zonelist = ac->zonelist;
	struct zoneref *z;
	struct zone *zone;

	for_each_zone_zonelist_nodemask(zone, z, zonelist, ac->high_zoneidx, ac->nodemask) {
		/* One pageblock stays reserved unless this is the last try. */
		if (!force && zone->nr_reserved_highatomic <= pageblock_nr_pages)
			continue;
		spin_lock(&zone->lock);
		for (unsigned int order = 0; order < MAX_ORDER; order++) {
			struct free_area *area = &zone->free_area[order];
			struct page *page = list_first_entry_or_null(
				&area->free_list[MIGRATE_HIGHATOMIC], struct page, lru);

			if (!page)
				continue;
			if (is_migrate_highatomic(get_pageblock_migratetype(page))) {
				zone->nr_reserved_highatomic -=
					min(pageblock_nr_pages, zone->nr_reserved_highatomic);
			}
			set_pageblock_migratetype(page, ac->migratetype);
			int ret = move_freepages_block(zone, page, ac->migratetype, NULL);
			if (ret) {
				spin_unlock(&zone->lock);
				return true;
			}
		}
		spin_unlock(&zone->lock);
	}
	return false;
}

/* ---------------------------------------------------------------------
 * Watermarks
 * --------------------------------------------------------------------- */

extern "C" bool __zone_watermark_ok(struct zone *z, unsigned int order, unsigned long mark,
				    int classzone_idx, unsigned int alloc_flags, long free_pages)
{
	long min = (long)mark;
	const bool alloc_harder = alloc_flags & (ALLOCF_HARD | ALLOCF_OOM_VICTIM);

	free_pages -= (1L << order) - 1;
	if (alloc_flags & ALLOCF_HIGH)
		min -= min / 2;
	if (likely(!alloc_harder)) {
		/* Highatomic reserves are not for ordinary requests. */
		free_pages -= (long)z->nr_reserved_highatomic;
	} else if (alloc_flags & ALLOCF_OOM_VICTIM) {
		min -= min / 2;
	} else {
		min -= min / 4;
	}
	if (free_pages <= min + z->lowmem_reserve[classzone_idx])
		return false;
	if (!order)
		return true;

	for (unsigned int o = order; o < MAX_ORDER; o++) {
		struct free_area *area = &z->free_area[o];

		if (!area->nr_free)
			continue;
		for (int mt = 0; mt < MIGRATE_PCPTYPES; mt++)
			if (!list_empty(&area->free_list[mt]))
				return true;
		if (alloc_harder && !list_empty(&area->free_list[MIGRATE_HIGHATOMIC]))
			return true;
	}
	return false;
}

extern "C" bool zone_watermark_ok(struct zone *z, unsigned int order, unsigned long mark,
				  int classzone_idx, unsigned int alloc_flags)
{
	return __zone_watermark_ok(z, order, mark, classzone_idx, alloc_flags,
				   (long)zone_page_state(z, NR_FREE_PAGES));
}

static inline bool zone_watermark_fast(struct zone *z, unsigned int order, unsigned long mark,
				       int classzone_idx, unsigned int alloc_flags)
{
	long free_pages = (long)zone_page_state(z, NR_FREE_PAGES);

	if (!order && free_pages > (long)mark + z->lowmem_reserve[classzone_idx])
		return true;
	return __zone_watermark_ok(z, order, mark, classzone_idx, alloc_flags, free_pages);
}

extern "C" bool zone_watermark_ok_safe(struct zone *z, unsigned int order, unsigned long mark,
				       int classzone_idx)
{
	long free_pages = (long)zone_page_state(z, NR_FREE_PAGES);

	if (z->percpu_drift_mark && free_pages < (long)z->percpu_drift_mark)
		free_pages = (long)zone_page_state_snapshot(z, NR_FREE_PAGES);
	return __zone_watermark_ok(z, order, mark, classzone_idx, 0, free_pages);
}

/* ---------------------------------------------------------------------
 * Allocation
 * --------------------------------------------------------------------- */

extern "C" void post_alloc_hook(struct page *page, unsigned int order, gfp_t gfp_flags)
{
	(void)gfp_flags;
	set_page_private(page, 0);
	set_page_count(page, 1);
	kernel_poison_pages(page, 1 << order, 1);
}

extern "C" void prep_compound_page(struct page *page, unsigned int order)
{
	unsigned int nr_pages = 1U << order;

	set_compound_page_dtor(page, COMPOUND_PAGE_DTOR);
	set_compound_order(page, order);
	__SetPageHead(page);
	for (unsigned int i = 1; i < nr_pages; i++) {
		struct page *p = page + i;

		set_page_count(p, 0);
		p->mapping = TAIL_MAPPING;
		set_compound_head(p, page);
	}
	/* The head link of page 1 was just written over its order and
	 * destructor: set them again. */
	set_compound_page_dtor(page, COMPOUND_PAGE_DTOR);
	set_compound_order(page, order);
	atomic_set(compound_mapcount_ptr(page), -1);
}

static void prep_new_page(struct page *page, unsigned int order, gfp_t gfp_flags,
			  unsigned int alloc_flags)
{
	post_alloc_hook(page, order, gfp_flags);
	if (gfp_flags & __GFP_ZERO) {
		for (unsigned long i = 0; i < (1UL << order); i++)
			clear_page(page_address(page + i));
	}
	if (order && (gfp_flags & __GFP_COMP))
		prep_compound_page(page, order);
	if (alloc_flags & ALLOCF_NO_WMARK)
		set_page_pfmemalloc(page);
	else
		clear_page_pfmemalloc(page);
}

/* Temporary: node dirty limits come with writeback; until then every node
 * is within its limit. */
static inline bool node_within_dirty_limit(pg_data_t *pgdat)
{
	(void)pgdat;
	return true;
}

extern "C" struct page *get_page_from_freelist(gfp_t gfp_mask, unsigned int order,
					       int alloc_flags, const struct alloc_context *ac)
{
	struct zoneref *z = ac->preferred_zoneref;
	struct zone *zone;
	pg_data_t *last_pgdat_dirty_limit = NULL;

	for (zone = zonelist_zone(z); zone;
	     z = next_zones_zonelist(++z, ac->high_zoneidx, ac->nodemask), zone = zonelist_zone(z)) {
		if (ac->spread_dirty_pages) {
			if (last_pgdat_dirty_limit == zone->zone_pgdat)
				continue;
			if (!node_within_dirty_limit(zone->zone_pgdat)) {
				last_pgdat_dirty_limit = zone->zone_pgdat;
				continue;
			}
		}

		unsigned long mark = zone->watermark[alloc_flags & ALLOCF_WMARK_MASK];
		if (!zone_watermark_fast(zone, order, mark, ac_classzone_idx(ac),
					 (unsigned int)alloc_flags)) {
			if (!(alloc_flags & ALLOCF_NO_WMARK)) {
				/* Node reclaim is off (see node_reclaim_mode). */
				if (node_reclaim_mode == 0 ||
				    node_distance(zone_to_nid(ac->preferred_zoneref->zone),
						  zone_to_nid(zone)) > 30)
					continue;
				if (!zone_watermark_ok(zone, order, mark, ac_classzone_idx(ac),
						       (unsigned int)alloc_flags))
					continue;
			}
		}

		struct page *page = rmqueue(ac->preferred_zoneref->zone, zone, order, gfp_mask,
					    (unsigned int)alloc_flags, ac->migratetype);
		if (page) {
			prep_new_page(page, order, gfp_mask, (unsigned int)alloc_flags);
			if (unlikely(order && (alloc_flags & ALLOCF_HARD)))
				reserve_highatomic_pageblock(page, zone, order);
			return page;
		}
	}
	return NULL;
}

extern "C" struct page *__alloc_pages_nodemask(gfp_t gfp_mask, unsigned int order,
					       int preferred_nid, nodemask_t *nodemask)
{
	struct page *page;
	struct alloc_context ac = {};

	if (unlikely(order >= MAX_ORDER)) {
		WARN_ON_ONCE(!(gfp_mask & __GFP_NOWARN));
		return NULL;
	}
	if (unlikely(preferred_nid < 0 || preferred_nid >= MAX_NUMNODES ||
		     !NODE_DATA(preferred_nid)))
		return NULL;

	gfp_mask &= gfp_allowed_mask;
	ac.high_zoneidx = gfp_zone(gfp_mask);
	ac.zonelist = node_zonelist(preferred_nid, gfp_mask);
	ac.nodemask = nodemask;
	ac.migratetype = gfpflags_to_migratetype(gfp_mask);
	ac.spread_dirty_pages = (gfp_mask & __GFP_WRITE);
	ac.preferred_zoneref = first_zones_zonelist(ac.zonelist, ac.high_zoneidx, ac.nodemask);
	if (!ac.preferred_zoneref->zone)
		return NULL;

	page = get_page_from_freelist(gfp_mask, order, ALLOCF_WMARK_LOW, &ac);
	/* Reclaim, compaction and the out-of-memory step come with the slow
	 * path; until then a request the fast path cannot serve fails. */
	return page;
}
EXPORT_SYMBOL(__alloc_pages_nodemask);

extern "C" unsigned long __get_free_pages(gfp_t gfp_mask, unsigned int order)
{
	struct page *page = alloc_pages(gfp_mask & ~__GFP_HIGHMEM, order);

	if (!page)
		return 0;
	return (unsigned long)page_address(page);
}
EXPORT_SYMBOL(__get_free_pages);

extern "C" unsigned long get_zeroed_page(gfp_t gfp_mask)
{
	return __get_free_pages(gfp_mask | __GFP_ZERO, 0);
}
EXPORT_SYMBOL(get_zeroed_page);

/* Gives pages 1 .. 2^order-1 of a non-compound block their own count. */
extern "C" void split_page(struct page *page, unsigned int order)
{
	for (unsigned long i = 1; i < (1UL << order); i++)
		set_page_count(page + i, 1);
}

extern "C" void *make_alloc_exact(unsigned long addr, unsigned int order, size_t size)
{
	if (addr) {
		unsigned long alloc_end = addr + (PAGE_SIZE << order);
		unsigned long used = addr + PAGE_ALIGN(size);

		split_page(virt_to_page((void *)addr), order);
		while (used < alloc_end) {
			free_page(used);
			used += PAGE_SIZE;
		}
	}
	return (void *)addr;
}

extern "C" void *alloc_pages_exact(size_t size, gfp_t gfp_mask)
{
	if (!size)
		return NULL;
	unsigned int order = (unsigned int)get_order(size);
	unsigned long addr = __get_free_pages(gfp_mask & ~__GFP_COMP, order);

	return make_alloc_exact(addr, order, size);
}
EXPORT_SYMBOL(alloc_pages_exact);

extern "C" void *alloc_pages_exact_nid(int nid, size_t size, gfp_t gfp_mask)
{
	if (!size)
		return NULL;
	if (nid == NUMA_NO_NODE)
		nid = numa_node_id();
	unsigned int order = (unsigned int)get_order(size);
	struct page *p = __alloc_pages_node(nid, gfp_mask & ~__GFP_COMP, order);

	if (!p)
		return NULL;
	return make_alloc_exact((unsigned long)page_address(p), order, size);
}

extern "C" void free_pages_exact(void *virt, size_t size)
{
	unsigned long addr = (unsigned long)virt;
	unsigned long end = addr + PAGE_ALIGN(size);

	while (addr < end) {
		free_page(addr);
		addr += PAGE_SIZE;
	}
}
EXPORT_SYMBOL(free_pages_exact);

extern "C" bool gfp_pfmemalloc_allowed(gfp_t gfp_mask)
{
	if (unlikely(gfp_mask & __GFP_NOMEMALLOC))
		return false;
	if (gfp_mask & __GFP_MEMALLOC)
		return true;
	/* Tasks that free memory (the memory-reserve task flag) and
	 * out-of-memory victims come with process management; until then
	 * only the explicit flag opens the reserves. */
	return false;
}

/* The head of the free buddy block that holds page, or NULL when the page
 * is not free.  Under zone->lock. */
static struct page *free_buddy_head(struct page *page)
{
	unsigned long pfn = page_to_pfn(page);

	for (unsigned int order = 0; order < MAX_ORDER; order++) {
		struct page *page_head = page - (pfn & ((1UL << order) - 1));

		if (PageBuddy(page_head) && page_order(page_head) >= order)
			return page_head;
	}
	return nullptr;
}

/* Is the page inside a free buddy block?  Hardware-poison handling asks. */
extern "C" bool is_free_buddy_page(struct page *page)
{
	struct zone *zone = page_zone(page);
	bool found;

	spin_lock(&zone->lock);
	found = free_buddy_head(page) != nullptr;
	spin_unlock(&zone->lock);
	return found;
}

/*
 * Marks a page inside a free buddy block as poisoned: the page itself, not
 * the block's head, so that the allocator's state checks refuse exactly
 * that page when its block is handed out.  True only when this call newly
 * set the mark; false for a page that is not free or already marked.
 */
/* Frames currently marked poisoned; whoever newly sets or clears a mark
 * counts it. */
extern "C" {
atomic_long_t num_poisoned_pages;
}

extern "C" bool set_hwpoison_free_buddy_page(struct page *page)
{
	struct zone *zone = page_zone(page);
	bool hwpoisoned = false;

	spin_lock(&zone->lock);
	if (free_buddy_head(page))
		hwpoisoned = !TestSetPageHWPoison(page);
	spin_unlock(&zone->lock);
	return hwpoisoned;
}

/* Pages above the high watermark in the zones a request of this zone
 * index could use, on the current node's list. */
extern "C" unsigned long nr_free_zone_pages(int offset)
{
	struct zoneref *z;
	struct zone *zone;
	unsigned long sum = 0;
	struct zonelist *zonelist = node_zonelist(numa_node_id(), GFP_KERNEL);

	for_each_zone_zonelist(zone, z, zonelist, (enum zone_type)offset) {
		unsigned long size = zone->managed_pages;
		unsigned long high = high_wmark_pages(zone);

		if (size > high)
			sum += size - high;
	}
	return sum;
}

extern "C" unsigned long nr_free_buffer_pages(void)
{
	return nr_free_zone_pages(ZONE_NORMAL);
}

extern "C" unsigned long nr_free_pagecache_pages(void)
{
	return nr_free_zone_pages(ZONE_MOVABLE);
}

/* ---------------------------------------------------------------------
 * Zone lists
 * --------------------------------------------------------------------- */

extern "C" struct zoneref *__next_zones_zonelist(struct zoneref *z,
						  enum zone_type highest_zoneidx,
						  const nodemask_t *nodes)
{
	if (unlikely(nodes == NULL)) {
		while (zonelist_zone_idx(z) > (int)highest_zoneidx)
			z++;
	} else {
		while (zonelist_zone_idx(z) > (int)highest_zoneidx ||
		       (z->zone && !node_isset(zonelist_node_idx(z), *nodes)))
			z++;
	}
	return z;
}

/* Rebuilds are bracketed by this count (odd while in progress); the slow
 * path re-reads it before it gives up. */
static struct zone_seqcount zonelist_update_seq;
static int node_load[MAX_NUMNODES];
static int node_order[MAX_NUMNODES];

static void zoneref_set_zone(struct zone *zone, struct zoneref *zoneref)
{
	zoneref->zone = zone;
	zoneref->zone_idx = zone_idx(zone);
}

static void check_highest_zone(enum zone_type k)
{
	if (k > policy_zone && k != ZONE_MOVABLE)
		policy_zone = k;
}

/* Appends a node's populated zones, highest type first. */
static int build_zonerefs_node(pg_data_t *pgdat, struct zoneref *zonerefs)
{
	int nr_zones = 0;
	int zone_type = MAX_NR_ZONES;

	do {
		zone_type--;
		struct zone *zone = pgdat->node_zones + zone_type;
		if (populated_zone(zone)) {
			zoneref_set_zone(zone, &zonerefs[nr_zones++]);
			check_highest_zone((enum zone_type)zone_type);
		}
	} while (zone_type);
	return nr_zones;
}

extern "C" int find_next_best_node(int node, nodemask_t *used_node_mask)
{
	int n, val;
	int min_val = INT_MAX;
	int best_node = NUMA_NO_NODE;

	if (!node_isset(node, *used_node_mask)) {
		node_set(node, *used_node_mask);
		return node;
	}
	for_each_node_state(n, N_MEMORY) {
		if (node_isset(n, *used_node_mask))
			continue;
		val = node_distance(node, n);
		/* Lower nodes first among equals; nodes without CPUs first. */
		val += (n < node);
		if (!cpumask_empty(cpumask_of_node(n)))
			val += 1;
		val *= (int)nr_online_nodes * MAX_NUMNODES;
		val += node_load[n];
		if (val < min_val) {
			min_val = val;
			best_node = n;
		}
	}
	if (best_node >= 0)
		node_set(best_node, *used_node_mask);
	return best_node;
}

extern "C" void build_zonelists(pg_data_t *pgdat)
{
	int node, load, nr_nodes = 0;
	int local_node = pgdat->node_id;
	int prev_node = local_node;
	nodemask_t used_mask;

	nodes_clear(used_mask);
	load = (int)nr_online_nodes;
	memset(node_order, 0, sizeof(node_order));
	while ((node = find_next_best_node(local_node, &used_mask)) >= 0) {
		/* The first node of each distance group carries a penalty, so
		 * that the lists of different nodes start with different
		 * members of an equal-distance group. */
		if (node_distance(local_node, node) != node_distance(local_node, prev_node))
			node_load[node] = load;
		node_order[nr_nodes++] = node;
		prev_node = node;
		load--;
	}

	struct zoneref *zonerefs = pgdat->node_zonelists[ZONELIST_FALLBACK]._zonerefs;
	for (int i = 0; i < nr_nodes; i++)
		zonerefs += build_zonerefs_node(NODE_DATA(node_order[i]), zonerefs);
	zonerefs->zone = NULL;
	zonerefs->zone_idx = 0;

	zonerefs = pgdat->node_zonelists[ZONELIST_NOFALLBACK]._zonerefs;
	zonerefs += build_zonerefs_node(pgdat, zonerefs);
	zonerefs->zone = NULL;
	zonerefs->zone_idx = 0;
}

static void __build_all_zonelists(pg_data_t *self)
{
	unsigned long flags;

	/* An interrupt or a console driver allocating on this CPU must not
	 * spin on the sequence count: interrupts off, output deferred. */
	local_irq_save(flags);
	WRITE_ONCE(zonelist_update_seq.sequence, zonelist_update_seq.sequence + 1);
	smp_wmb();
	memset(node_load, 0, sizeof(node_load));
	if (self && !node_online(self->node_id)) {
		build_zonelists(self);
	} else {
		int nid;

		for_each_online_node(nid)
			build_zonelists(NODE_DATA(nid));
	}
	smp_wmb();
	WRITE_ONCE(zonelist_update_seq.sequence, zonelist_update_seq.sequence + 1);
	local_irq_restore(flags);
}

static void pageset_update(struct per_cpu_pages *pcp, unsigned long high, unsigned long batch)
{
	/* A concurrent user must never see a batch above the new high. */
	WRITE_ONCE(pcp->batch, 1);
	smp_wmb();
	WRITE_ONCE(pcp->high, (int)high);
	smp_wmb();
	WRITE_ONCE(pcp->batch, (int)batch);
}

extern "C" void pageset_init(struct per_cpu_pageset *p)
{
	memset(p, 0, sizeof(*p));
	for (int mt = 0; mt < MIGRATE_PCPTYPES; mt++)
		INIT_LIST_HEAD(&p->pcp.lists[mt]);
}

static void setup_pageset(struct per_cpu_pageset *p, unsigned long batch)
{
	pageset_init(p);
	pageset_update(&p->pcp, 6 * batch, max(1UL, batch));
}

static void build_all_zonelists_init(void)
{
	unsigned int cpu;

	__build_all_zonelists(NULL);
	/* high 0, batch 1: pages freed before the real sets exist go
	 * straight back to the buddy lists. */
	for_each_possible_cpu(cpu)
		setup_pageset(&per_cpu(boot_pageset, cpu), 0);
	mminit_verify_zonelist();
}

extern "C" void build_all_zonelists(pg_data_t *pgdat)
{
	if (system_state == SYSTEM_BOOTING)
		build_all_zonelists_init();
	else
		__build_all_zonelists(pgdat);

	vm_total_pages = nr_free_pagecache_pages();
	/* Grouping by mobility needs at least one pageblock per type. */
	page_group_by_mobility_disabled = vm_total_pages < pageblock_nr_pages * MIGRATE_TYPES;

	pr_info("Built %i zonelists, mobility grouping %s.  Total pages: %ld\n", nr_online_nodes,
		page_group_by_mobility_disabled ? "off" : "on", (long)vm_total_pages);
	pr_info("Policy zone: %s\n", zone_names[policy_zone]);
}

/* ---------------------------------------------------------------------
 * Per-zone tuning: watermarks, reserves, per-CPU sets
 * --------------------------------------------------------------------- */

extern "C" int zone_batchsize(struct zone *zone)
{
	int batch = (int)(zone->managed_pages / 1024);

	/* At most 1 MiB worth of pages per batch. */
	if ((unsigned long)batch * PAGE_SIZE > 1024 * 1024)
		batch = (1024 * 1024) / PAGE_SIZE;
	batch /= 4;
	if (batch < 1)
		batch = 1;
	/* One less than a power of two, so that batches do not keep landing
	 * on the same cache colours. */
	return (int)rounddown_pow_of_two((unsigned long)(batch + batch / 2)) - 1;
}

extern "C" void pageset_set_high_and_batch(struct zone *zone, struct per_cpu_pageset *p)
{
	if (percpu_pagelist_fraction) {
		unsigned long high = zone->managed_pages / (unsigned long)percpu_pagelist_fraction;
		unsigned long batch = max(1UL, high / 4);

		if ((high / 4) > (PAGE_SHIFT * 8))
			batch = PAGE_SHIFT * 8;
		pageset_update(&p->pcp, high, batch);
	} else {
		unsigned long b = (unsigned long)zone_batchsize(zone);

		pageset_update(&p->pcp, 6 * b, max(1UL, b));
	}
}

static DEFINE_SPINLOCK(wmark_lock);

extern "C" void calculate_totalreserve_pages(void)
{
	struct pglist_data *pgdat;
	unsigned long reserve_pages = 0;

	for_each_online_pgdat(pgdat) {
		pgdat->totalreserve_pages = 0;
		for (int i = 0; i < MAX_NR_ZONES; i++) {
			struct zone *zone = pgdat->node_zones + i;
			long max = 0;

			for (int j = i; j < MAX_NR_ZONES; j++)
				if (zone->lowmem_reserve[j] > max)
					max = zone->lowmem_reserve[j];
			max += (long)high_wmark_pages(zone);
			if ((unsigned long)max > zone->managed_pages)
				max = (long)zone->managed_pages;
			pgdat->totalreserve_pages += (unsigned long)max;
			reserve_pages += (unsigned long)max;
		}
	}
	totalreserve_pages = reserve_pages;
}

static void __setup_per_zone_wmarks(void)
{
	unsigned long pages_min = (unsigned long)min_free_kbytes >> (PAGE_SHIFT - 10);
	unsigned long lowmem_pages = 0;
	struct zone *zone;

	for_each_zone(zone)
		lowmem_pages += zone->managed_pages;
	if (!lowmem_pages)
		return;

	for_each_zone(zone) {
		spin_lock(&zone->lock);
		u64 tmp = (u64)pages_min * zone->managed_pages / lowmem_pages;
		zone->watermark[WMARK_MIN] = (unsigned long)tmp;
		/* Split to keep managed * factor from overflowing. */
		unsigned long scaled = (zone->managed_pages / 10000) * (unsigned long)watermark_scale_factor +
				       ((zone->managed_pages % 10000) * (unsigned long)watermark_scale_factor) / 10000;
		tmp = max((unsigned long)tmp / 4, scaled);
		zone->watermark[WMARK_LOW] = min_wmark_pages(zone) + (unsigned long)tmp;
		zone->watermark[WMARK_HIGH] = min_wmark_pages(zone) + (unsigned long)tmp * 2;
		spin_unlock(&zone->lock);
	}
	calculate_totalreserve_pages();
}

extern "C" void setup_per_zone_wmarks(void)
{
	spin_lock(&wmark_lock);
	__setup_per_zone_wmarks();
	spin_unlock(&wmark_lock);
}

extern "C" void setup_per_zone_lowmem_reserve(void)
{
	struct pglist_data *pgdat;

	for_each_online_pgdat(pgdat) {
		for (int j = 0; j < MAX_NR_ZONES; j++) {
			struct zone *zone = pgdat->node_zones + j;
			unsigned long managed_pages = zone->managed_pages;

			zone->lowmem_reserve[j] = 0;
			for (int idx = j - 1; idx >= 0; idx--) {
				struct zone *lower_zone = pgdat->node_zones + idx;

				if (sysctl_lowmem_reserve_ratio[idx] < 1) {
					sysctl_lowmem_reserve_ratio[idx] = 0;
					lower_zone->lowmem_reserve[j] = 0;
				} else {
					lower_zone->lowmem_reserve[j] =
						(long)(managed_pages /
						       (unsigned long)sysctl_lowmem_reserve_ratio[idx]);
				}
				managed_pages += lower_zone->managed_pages;
			}
		}
	}
	calculate_totalreserve_pages();
}

static void setup_min_unmapped_ratio(void)
{
	pg_data_t *pgdat;
	struct zone *zone;

	for_each_online_pgdat(pgdat)
		pgdat->min_unmapped_pages = 0;
	for_each_zone(zone)
		zone->zone_pgdat->min_unmapped_pages +=
			(zone->managed_pages * (unsigned long)sysctl_min_unmapped_ratio) / 100;
}

static void setup_min_slab_ratio(void)
{
	pg_data_t *pgdat;
	struct zone *zone;

	for_each_online_pgdat(pgdat)
		pgdat->min_slab_pages = 0;
	for_each_zone(zone)
		zone->zone_pgdat->min_slab_pages +=
			(zone->managed_pages * (unsigned long)sysctl_min_slab_ratio) / 100;
}

/* min_free_kbytes grows with the square root of low memory:
 * sqrt(lowmem_kbytes * 16), kept within 128 KiB .. 64 MiB. */
extern "C" int __init init_per_zone_wmark_min(void)
{
	unsigned long lowmem_kbytes = nr_free_buffer_pages() * (PAGE_SIZE >> 10);
	int new_min_free_kbytes = (int)int_sqrt(lowmem_kbytes * 16);

	if (new_min_free_kbytes > user_min_free_kbytes) {
		min_free_kbytes = new_min_free_kbytes;
		if (min_free_kbytes < 128)
			min_free_kbytes = 128;
		if (min_free_kbytes > 65536)
			min_free_kbytes = 65536;
	} else {
		pr_warn("min_free_kbytes is not updated to %d because user defined value %d is preferred\n",
			new_min_free_kbytes, user_min_free_kbytes);
	}
	setup_per_zone_wmarks();
	refresh_zone_stat_thresholds();
	setup_per_zone_lowmem_reserve();
	setup_min_unmapped_ratio();
	setup_min_slab_ratio();
	return 0;
}
postcore_initcall(init_per_zone_wmark_min);

/* Until here zones use boot_pageset (high 0, batch 1: every freed page
 * goes straight back to the buddy lists, and nothing waits on its lists
 * when a zone moves to its own sets).  Now that the per-CPU allocator
 * works, every populated zone gets per-CPU sets sized by
 * pageset_set_high_and_batch, and every online node its per-CPU
 * statistics.  A zone or node whose allocation fails keeps the boot sets,
 * which stay correct, only slower. */
static void __init setup_zone_pageset(struct zone *zone)
{
	struct per_cpu_pageset *sets = alloc_percpu(struct per_cpu_pageset);
	unsigned int cpu;

	if (!sets) {
		pr_warn("Zone %s: no per-CPU page lists, keeping the boot lists\n", zone->name);
		return;
	}
	for_each_possible_cpu(cpu) {
		struct per_cpu_pageset *p = per_cpu_ptr(sets, cpu);

		pageset_init(p);
		pageset_set_high_and_batch(zone, p);
	}
	zone->pageset = sets;
}

extern "C" void __init setup_per_cpu_pageset(void)
{
	struct pglist_data *pgdat;
	struct zone *zone;

	for_each_populated_zone(zone)
		setup_zone_pageset(zone);

	for_each_online_pgdat(pgdat) {
		struct per_cpu_nodestat *stats = alloc_percpu(struct per_cpu_nodestat);

		if (stats)
			pgdat->per_cpu_nodestats = stats;
	}
}

/* Empties a dead CPU's lists and folds its counters into this CPU's.
 * The CPU hot-plug state machine calls it as the teardown of
 * "mm/page_alloc:dead". */
static int page_alloc_cpu_dead(unsigned int cpu)
{
	drain_pages(cpu);
	vm_events_fold_cpu((int)cpu);
	cpu_vm_stats_fold((int)cpu);
	return 0;
}

/* Registering page_alloc_cpu_dead waits for the CPU hot-plug state
 * machine; until then no CPU goes down. */
extern "C" void __init page_alloc_init(void)
{
	(void)page_alloc_cpu_dead;
}

extern "C" void adjust_managed_page_count(struct page *page, long count)
{
	static DEFINE_SPINLOCK(managed_page_count_lock);

	spin_lock(&managed_page_count_lock);
	page_zone(page)->managed_pages += (unsigned long)count;
	totalram_pages += (unsigned long)count;
	spin_unlock(&managed_page_count_lock);
}

/* ---------------------------------------------------------------------
 * Suspend and hibernation
 * --------------------------------------------------------------------- */

static gfp_t saved_gfp_mask;

extern "C" void pm_restrict_gfp_mask(void)
{
	WARN_ON(saved_gfp_mask);
	saved_gfp_mask = gfp_allowed_mask;
	gfp_allowed_mask &= ~(__GFP_IO | __GFP_FS);
}

extern "C" void pm_restore_gfp_mask(void)
{
	if (saved_gfp_mask) {
		gfp_allowed_mask = saved_gfp_mask;
		saved_gfp_mask = 0;
	}
}

extern "C" bool pm_suspended_storage(void)
{
	return (gfp_allowed_mask & (__GFP_IO | __GFP_FS)) != (__GFP_IO | __GFP_FS);
}

/* ---------------------------------------------------------------------
 * Page dumps and poisoning
 * --------------------------------------------------------------------- */

extern "C" {
bool want_page_poisoning;
unsigned long highest_memmap_pfn;
}

extern "C" bool page_poisoning_enabled(void)
{
	return want_page_poisoning;
}

static int __init early_page_poison_param(char *buf)
{
	if (!buf)
		return -EINVAL;
	return kstrtobool(buf, &want_page_poisoning);
}
early_param("page_poison", early_page_poison_param);

#define PAGE_POISON 0xaa

extern "C" void kernel_poison_pages(struct page *page, int numpages, int enable)
{
	if (!page_poisoning_enabled())
		return;
	/* Allocation: the poison is not verified in this configuration. */
	if (enable)
		return;
	for (int i = 0; i < numpages; i++)
		memset(page_address(page + i), PAGE_POISON, PAGE_SIZE);
}

extern "C" void __dump_page(struct page *page, const char *reason)
{
	bool page_poisoned = page->flags == ~0UL;

	if (page_poisoned) {
		pr_emerg("page:%px is uninitialized and poisoned", page);
		goto hex_only;
	}
	{
		int mapcount = PageSlab(page) ? 0 : page_mapcount(page);

		if (PageCompound(page))
			mapcount += atomic_read(compound_mapcount_ptr(compound_head(page))) + 1;
		pr_emerg("page:%px count:%d mapcount:%d mapping:%px index:%#lx", page,
			 page_ref_count(page), mapcount, page->mapping, page->index);
		if (PageCompound(page))
			pr_cont(" compound_mapcount: %d",
				atomic_read(compound_mapcount_ptr(compound_head(page))));
		pr_cont("\n");
		pr_emerg("flags: %#lx(%pGp)\n", page->flags, &page->flags);
	}
hex_only: {
	const unsigned long *raw = (const unsigned long *)page;

	for (unsigned int i = 0; i < sizeof(*page) / sizeof(unsigned long); i += 4)
		pr_alert("raw: %016lx %016lx %016lx %016lx\n", raw[i], raw[i + 1], raw[i + 2],
			 raw[i + 3]);
}
	if (reason)
		pr_alert("page dumped because: %s\n", reason);
	if (!page_poisoned && page->mem_cgroup)
		pr_alert("page->mem_cgroup:%px\n", page->mem_cgroup);
}

extern "C" void dump_page(struct page *page, const char *reason)
{
	__dump_page(page, reason);
}

/* ---------------------------------------------------------------------
 * Page-fragment caches
 * --------------------------------------------------------------------- */

extern "C" struct page *alloc_pages_node(int nid, gfp_t gfp_mask, unsigned int order)
{
	if (nid == NUMA_NO_NODE)
		nid = numa_mem_id();
	return __alloc_pages_node(nid, gfp_mask, order);
}

/* An order-3 block if one comes cheaply, else a single page. */
static struct page *__page_frag_cache_refill(struct page_frag_cache *nc, gfp_t gfp_mask)
{
	gfp_t gfp = gfp_mask;
	struct page *page;

	gfp_mask |= __GFP_COMP | __GFP_NOWARN | __GFP_NORETRY | __GFP_NOMEMALLOC;
	page = alloc_pages_node(NUMA_NO_NODE, gfp_mask, PAGE_FRAG_CACHE_MAX_ORDER);
	nc->size = page ? PAGE_FRAG_CACHE_MAX_SIZE : PAGE_SIZE;
	if (unlikely(!page))
		page = alloc_pages_node(NUMA_NO_NODE, gfp, 0);
	nc->va = page ? page_address(page) : NULL;
	return page;
}

extern "C" void *page_frag_alloc(struct page_frag_cache *nc, unsigned int fragsz, gfp_t gfp_mask)
{
	struct page *page;
	int offset;

	if (unlikely(!nc->va)) {
refill:
		page = __page_frag_cache_refill(nc, gfp_mask);
		if (!page)
			return NULL;
		/* One large bias instead of a reference per fragment. */
		page_ref_add(page, PAGE_FRAG_CACHE_MAX_SIZE);
		nc->pfmemalloc = page_is_pfmemalloc(page);
		nc->pagecnt_bias = PAGE_FRAG_CACHE_MAX_SIZE + 1;
		nc->offset = nc->size;
	}

	offset = (int)nc->offset - (int)fragsz;
	if (unlikely(offset < 0)) {
		page = virt_to_page(nc->va);
		/* Fragments still out: leave the block to their holders. */
		if (!page_ref_sub_and_test(page, (int)nc->pagecnt_bias))
			goto refill;
		/* A block from the reserves is not kept for reuse. */
		if (unlikely(nc->pfmemalloc)) {
			free_the_page(page, compound_order(page));
			goto refill;
		}
		set_page_count(page, PAGE_FRAG_CACHE_MAX_SIZE + 1);
		nc->pagecnt_bias = PAGE_FRAG_CACHE_MAX_SIZE + 1;
		offset = (int)nc->size - (int)fragsz;
		if (unlikely(offset < 0))
			return NULL;
	}
	nc->pagecnt_bias--;
	nc->offset = (u16)offset;
	return (char *)nc->va + offset;
}
EXPORT_SYMBOL(page_frag_alloc);

extern "C" void page_frag_free(void *addr)
{
	struct page *page = virt_to_head_page(addr);

	if (unlikely(put_page_testzero(page)))
		free_the_page(page, compound_order(page));
}
EXPORT_SYMBOL(page_frag_free);

/* ---------------------------------------------------------------------
 * Large boot-time hash tables
 * --------------------------------------------------------------------- */

/* One more step of scale for every factor of 4 above 64 GiB of memory. */
#define ADAPT_SCALE_BASE (64ULL << 30)
#define ADAPT_SCALE_SHIFT 2
#define ADAPT_SCALE_NPAGES (ADAPT_SCALE_BASE >> PAGE_SHIFT)

extern "C" void *__init alloc_large_system_hash(const char *tablename, unsigned long bucketsize,
						unsigned long numentries, int scale, int flags,
						unsigned int *_hash_shift, unsigned int *_hash_mask,
						unsigned long low_limit, unsigned long high_limit)
{
	unsigned long long max = high_limit;
	unsigned long log2qty, size;
	void *table = NULL;

	if (!numentries) {
		/* Size from kernel memory, in whole megabytes. */
		numentries = roundup(nr_kernel_pages, (1UL << 20) / PAGE_SIZE);
		if (!high_limit) {
			for (unsigned long long adapt = ADAPT_SCALE_NPAGES; adapt < numentries;
			     adapt <<= ADAPT_SCALE_SHIFT)
				scale++;
		}
		if (scale > PAGE_SHIFT)
			numentries >>= (scale - PAGE_SHIFT);
		else
			numentries <<= (PAGE_SHIFT - scale);

		if (unlikely(flags & HASHF_SMALL)) {
			WARN_ON(!(flags & HASHF_EARLY));
			if (!(numentries >> *_hash_shift))
				numentries = 1UL << *_hash_shift;
		} else if (unlikely(numentries * bucketsize < PAGE_SIZE)) {
			numentries = PAGE_SIZE / bucketsize;
		}
	}
	numentries = roundup_pow_of_two(numentries);

	/* At most 1/16 of memory, and at most 2^31 entries. */
	if (max == 0)
		max = (((unsigned long long)nr_all_pages << PAGE_SHIFT) >> 4) / bucketsize;
	max = min(max, 0x80000000ULL);
	if (numentries < low_limit)
		numentries = low_limit;
	if (numentries > max)
		numentries = (unsigned long)max;
	log2qty = (unsigned long)ilog2(numentries);

	gfp_t gfp_flags = (flags & HASHF_ZERO) ? GFP_ATOMIC | __GFP_ZERO : GFP_ATOMIC;
	do {
		size = bucketsize << log2qty;
		if (flags & HASHF_EARLY) {
			if (flags & HASHF_ZERO)
				table = memblock_virt_alloc_try_nid_nopanic(size, 0, 0, MEMBLOCK_ALLOC_ACCESSIBLE,
									    NUMA_NO_NODE);
			else
				table = memblock_virt_alloc_try_nid_raw(size, 0, 0, MEMBLOCK_ALLOC_ACCESSIBLE,
									NUMA_NO_NODE);
		} else if (get_order(size) < MAX_ORDER) {
			/* Temporary: with hashdist the table comes from vmalloc
			 * space, spread over the nodes, once vmalloc exists;
			 * until then both forms take contiguous pages. */
			table = alloc_pages_exact(size, gfp_flags);
		}
	} while (!table && size > PAGE_SIZE && --log2qty);

	if (!table)
		panic("Failed to allocate %s hash table\n", tablename);

	pr_info("%s hash table entries: %ld (order: %d, %lu bytes)\n", tablename, 1L << log2qty,
		ilog2(size) - PAGE_SHIFT, size);
	if (_hash_shift)
		*_hash_shift = (unsigned int)log2qty;
	if (_hash_mask)
		*_hash_mask = (1U << log2qty) - 1;
	return table;
}

/* Temporary: the per-zone free-list and counter dump comes with the
 * allocator's memory reports (warn_alloc, si_meminfo); until then the
 * memory summary prints only its page totals. */
extern "C" void show_free_areas(unsigned int filter, nodemask_t *nodemask)
{
}

#include <tarel/sysinfo.h>

/* The memory figures of sysinfo, in pages.  Temporary: buffer pages are
 * counted with block devices; until then there are none. */
extern "C" void si_meminfo(struct sysinfo *val)
{
	val->totalram = totalram_pages;
	val->sharedram = global_node_page_state(NR_SHMEM);
	val->freeram = global_zone_page_state(NR_FREE_PAGES);
	val->bufferram = 0;
	val->totalhigh = 0;
	val->freehigh = 0;
	val->mem_unit = PAGE_SIZE;
}
