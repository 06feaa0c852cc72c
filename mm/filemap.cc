/* The page cache: each inode's pages in the radix tree of its
 * address_space, found without locks, inserted locked, waited on through
 * one shared table of 256 wait queues, read by the buffered read path,
 * written through write_begin/write_end, and flushed and checked for
 * writeback errors.
 *
 * Lock order: the page lock (PG_locked) before i_pages.xa_lock; the wait
 * table's queue locks are innermost.  In this configuration xa_lock and
 * the queue locks sleep, so nothing here runs in hard-interrupt
 * context. */

#include <tarel/backing-dev.h>
#include <tarel/bug.h>
#include <tarel/errno.h>
#include <tarel/export.h>
#include <tarel/fcntl.h>
#include <tarel/fs.h>
#include <tarel/gfp.h>
#include <tarel/kernel.h>
#include <tarel/memcontrol.h>
#include <tarel/mm.h>
#include <tarel/pagemap.h>
#include <tarel/pagevec.h>
#include <tarel/panic.h>
#include <tarel/printk.h>
#include <tarel/rcupdate.h>
#include <tarel/sched.h>
#include <tarel/sched/signal.h>
#include <tarel/start_kernel.h>
#include <tarel/swap.h>
#include <tarel/uio.h>
#include <tarel/vmstat.h>
#include <tarel/writeback.h>

#include "internal.h"

/* The reclaim-behaviour bits of an allocation mask: what a tree preload
 * may use of the caller's flags. */
#define GFP_RECLAIM_MASK 0x693EE0u

/* ----- the page wait table ----- */

#define PAGE_WAIT_TABLE_BITS 8
#define PAGE_WAIT_TABLE_SIZE (1 << PAGE_WAIT_TABLE_BITS)
#define GOLDEN_RATIO_64 0x61C8864680B583EBull

static wait_queue_head_t page_wait_table[PAGE_WAIT_TABLE_SIZE];

/* Unrelated pages share queues; the waiters' keys tell them apart. */
extern "C" wait_queue_head_t *page_waitqueue(struct page *page)
{
	u64 hash = (u64)(unsigned long)page * GOLDEN_RATIO_64;

	return &page_wait_table[hash >> (64 - PAGE_WAIT_TABLE_BITS)];
}

extern "C" void pagecache_init(void)
{
	for (int i = 0; i < PAGE_WAIT_TABLE_SIZE; i++)
		__init_waitqueue_head(&page_wait_table[i], "&page_wait_table[i]", NULL);
	page_writeback_init();
}

extern "C" int wake_page_function(wait_queue_entry_t *wait, unsigned mode, int sync, void *arg)
{
	struct wait_page_key *key = (struct wait_page_key *)arg;
	struct wait_page_queue *wait_page = container_of(wait, struct wait_page_queue, wait);

	if (wait_page->page != key->page)
		return 0;
	key->page_match = 1;
	if (wait_page->bit_nr != key->bit_nr)
		return 0;
	/* Someone took the bit again first: stop the walk, wake nobody. */
	if (test_bit(key->bit_nr, &key->page->flags))
		return -1;
	return autoremove_wake_function(wait, mode, sync, key);
}
EXPORT_SYMBOL(wake_page_function);

extern "C" void wake_up_page_bit(struct page *page, int bit_nr)
{
	wait_queue_head_t *q = page_waitqueue(page);
	struct wait_page_key key = { .page = page, .bit_nr = bit_nr, .page_match = 0 };
	wait_queue_entry_t bookmark;
	unsigned long flags;

	bookmark.flags = 0;
	bookmark.private_ = NULL;
	bookmark.func = NULL;
	INIT_LIST_HEAD(&bookmark.entry);

	spin_lock_irqsave(&q->lock, flags);
	__wake_up_locked_key_bookmark(q, TASK_NORMAL, &key, &bookmark);
	while (bookmark.flags & WQ_FLAG_BOOKMARK) {
		/* A long queue: let others at the lock between passes. */
		spin_unlock_irqrestore(&q->lock, flags);
		cpu_relax();
		spin_lock_irqsave(&q->lock, flags);
		__wake_up_locked_key_bookmark(q, TASK_NORMAL, &key, &bookmark);
	}
	/* A matching waiter left in the queue keeps PG_waiters set. */
	if (list_empty(&q->head) || !key.page_match)
		ClearPageWaiters(page);
	spin_unlock_irqrestore(&q->lock, flags);
}
EXPORT_SYMBOL(wake_up_page_bit);

static void wake_up_page(struct page *page, int bit)
{
	if (!PageWaiters(page))
		return;
	wake_up_page_bit(page, bit);
}

extern "C" int wait_on_page_bit_common(wait_queue_head_t *q, struct page *page, int bit_nr,
				       int state, bool lock)
{
	struct wait_page_queue wait_page;
	wait_queue_entry_t *wait = &wait_page.wait;
	int ret = 0;

	init_wait_entry(wait, lock ? WQ_FLAG_EXCLUSIVE : 0);
	wait->func = wake_page_function;
	wait_page.page = page;
	wait_page.bit_nr = bit_nr;

	for (;;) {
		spin_lock_irq(&q->lock);
		if (likely(list_empty(&wait->entry))) {
			__add_wait_queue_entry_tail(q, wait);
			SetPageWaiters(page);
		}
		set_current_state(state);
		spin_unlock_irq(&q->lock);

		if (likely(test_bit(bit_nr, &page->flags)))
			io_schedule();

		if (lock) {
			if (!test_and_set_bit_lock(bit_nr, &page->flags))
				break;
		} else {
			if (!test_bit(bit_nr, &page->flags))
				break;
		}
		if (unlikely(signal_pending_state(state, current))) {
			ret = -EINTR;
			break;
		}
	}
	finish_wait(q, wait);
	return ret;
}
EXPORT_SYMBOL(wait_on_page_bit_common);

extern "C" void wait_on_page_bit(struct page *page, int bit_nr)
{
	(void)wait_on_page_bit_common(page_waitqueue(page), page, bit_nr, TASK_UNINTERRUPTIBLE,
				      false);
}
EXPORT_SYMBOL(wait_on_page_bit);

extern "C" int wait_on_page_bit_killable(struct page *page, int bit_nr)
{
	return wait_on_page_bit_common(page_waitqueue(page), page, bit_nr, TASK_KILLABLE, false);
}
EXPORT_SYMBOL(wait_on_page_bit_killable);

extern "C" void add_page_wait_queue(struct page *page, wait_queue_entry_t *waiter)
{
	wait_queue_head_t *q = page_waitqueue(page);
	unsigned long flags;

	spin_lock_irqsave(&q->lock, flags);
	__add_wait_queue_entry_tail(q, waiter);
	SetPageWaiters(page);
	spin_unlock_irqrestore(&q->lock, flags);
}
EXPORT_SYMBOL(add_page_wait_queue);

/* Clears PG_locked and reports PG_waiters in one atomic step (both lie in
 * the first byte): a waiter that set PG_waiters just before sleeping is
 * never missed. */
static inline bool clear_bit_unlock_is_negative_byte(long nr, volatile unsigned long *mem)
{
	unsigned long old = __atomic_fetch_and(mem, ~(1UL << nr), __ATOMIC_RELEASE);

	return old & (1UL << PG_waiters);
}

static_assert(PG_waiters == 7, "PG_waiters is the sign bit of the first byte");

extern "C" void unlock_page(struct page *page)
{
	page = compound_head(page);
	VM_BUG_ON_PAGE(!PageLocked(page), page);
	if (clear_bit_unlock_is_negative_byte(PG_locked, &page->flags))
		wake_up_page_bit(page, PG_locked);
}
EXPORT_SYMBOL(unlock_page);

extern "C" void end_page_writeback(struct page *page)
{
	/* Reclaim wanted this page freed once its writeback ended. */
	if (PageReclaim(page)) {
		ClearPageReclaim(page);
		rotate_reclaimable_page(page);
	}
	if (!test_clear_page_writeback(page))
		BUG();
	smp_mb__after_atomic();
	wake_up_page(page, PG_writeback);
}
EXPORT_SYMBOL(end_page_writeback);

extern "C" void page_endio(struct page *page, bool is_write, int err)
{
	if (!is_write) {
		if (!err) {
			smp_wmb();
			SetPageUptodate(page);
		} else {
			ClearPageUptodate(page);
			SetPageError(page);
		}
		unlock_page(page);
	} else {
		if (err) {
			struct address_space *mapping;

			SetPageError(page);
			mapping = page_mapping(page);
			if (mapping)
				mapping_set_error(mapping, err);
		}
		end_page_writeback(page);
	}
}
EXPORT_SYMBOL(page_endio);

extern "C" void __lock_page(struct page *__page)
{
	struct page *page = compound_head(__page);

	(void)wait_on_page_bit_common(page_waitqueue(page), page, PG_locked,
				      TASK_UNINTERRUPTIBLE, true);
}
EXPORT_SYMBOL(__lock_page);

extern "C" int __lock_page_killable(struct page *__page)
{
	struct page *page = compound_head(__page);

	return wait_on_page_bit_common(page_waitqueue(page), page, PG_locked, TASK_KILLABLE, true);
}
EXPORT_SYMBOL(__lock_page_killable);

/* ----- membership ----- */

extern "C" struct page *__page_cache_alloc(gfp_t gfp)
{
	/* Temporary: cpuset memory spreading comes with control groups; the
	 * page is placed by the current policy. */
	return alloc_pages(gfp, 0);
}
EXPORT_SYMBOL(__page_cache_alloc);

static bool mapping_updates_workingset(struct address_space *mapping)
{
	return !IS_DAX(mapping->host) && !shmem_mapping(mapping);
}

extern "C" int page_cache_tree_insert(struct address_space *mapping, struct page *page,
				      void **shadowp)
{
	struct radix_tree_node *node;
	void **slot;
	int error;

	error = __radix_tree_create(&mapping->i_pages, page->index, 0, &node, &slot);
	if (error)
		return error;
	if (*slot) {
		void *p = radix_tree_deref_slot_protected(slot, &mapping->i_pages.xa_lock);

		if (!radix_tree_exceptional_entry(p))
			return -EEXIST;
		mapping->nrexceptional--;
		if (shadowp)
			*shadowp = p;
	}
	__radix_tree_replace(&mapping->i_pages, node, slot, page,
			     mapping_updates_workingset(mapping) ? workingset_update_node : NULL);
	mapping->nrpages++;
	return 0;
}
EXPORT_SYMBOL(page_cache_tree_insert);

extern "C" int __add_to_page_cache_locked(struct page *page, struct address_space *mapping,
					  pgoff_t offset, gfp_t gfp_mask, void **shadowp)
{
	int huge = PageHuge(page);
	struct mem_cgroup *memcg = NULL;
	int error;

	VM_BUG_ON_PAGE(!PageLocked(page), page);
	VM_BUG_ON_PAGE(PageSwapBacked(page) && !shmem_mapping(mapping), page);

	if (!huge) {
		error = mem_cgroup_try_charge(page, current->mm, gfp_mask, &memcg, false);
		if (error)
			return error;
	}

	error = radix_tree_maybe_preload(gfp_mask & GFP_RECLAIM_MASK);
	if (error) {
		if (!huge)
			mem_cgroup_cancel_charge(page, memcg, false);
		return error;
	}

	get_page(page);
	page->mapping = mapping;
	page->index = offset;

	spin_lock_irq(&mapping->i_pages.xa_lock);
	error = page_cache_tree_insert(mapping, page, shadowp);
	radix_tree_preload_end();
	if (unlikely(error))
		goto err_insert;

	if (!huge)
		__inc_node_page_state(page, NR_FILE_PAGES);
	spin_unlock_irq(&mapping->i_pages.xa_lock);
	if (!huge)
		mem_cgroup_commit_charge(page, memcg, false, false);
	return 0;
err_insert:
	page->mapping = NULL;
	/* Leave page->index set: truncation relies on it. */
	spin_unlock_irq(&mapping->i_pages.xa_lock);
	if (!huge)
		mem_cgroup_cancel_charge(page, memcg, false);
	put_page(page);
	return error;
}

extern "C" int add_to_page_cache_locked(struct page *page, struct address_space *mapping,
					pgoff_t offset, gfp_t gfp_mask)
{
	return __add_to_page_cache_locked(page, mapping, offset, gfp_mask, NULL);
}
EXPORT_SYMBOL(add_to_page_cache_locked);

extern "C" int add_to_page_cache_lru(struct page *page, struct address_space *mapping,
				     pgoff_t offset, gfp_t gfp_mask)
{
	void *shadow = NULL;
	int ret;

	__SetPageLocked(page);
	ret = __add_to_page_cache_locked(page, mapping, offset, gfp_mask, &shadow);
	if (unlikely(ret)) {
		__ClearPageLocked(page);
	} else {
		/* A page allocated to be overwritten is never activated by a
		 * refault: its old contents are not being used again. */
		if (!(gfp_mask & __GFP_WRITE) && shadow && workingset_refault(page, shadow)) {
			SetPageActive(page);
			workingset_activation(page);
		} else {
			ClearPageActive(page);
		}
		lru_cache_add(page);
	}
	return ret;
}
EXPORT_SYMBOL(add_to_page_cache_lru);

extern "C" void unaccount_page_cache_page(struct address_space *mapping, struct page *page)
{
	if (unlikely(page_mapped(page))) {
		int mapcount;

		pr_alert("BUG: Bad page cache in process %s  pfn:%05lx\n", current->comm,
			 page_to_pfn(page));
		dump_page(page, "still mapped when deleted");
		dump_stack();
		add_taint(TAINT_BAD_PAGE, LOCKDEP_NOW_UNRELIABLE);

		mapcount = page_mapcount(page);
		if (mapping_exiting(mapping) && page_count(page) >= mapcount + 2) {
			/* The page can still be freed: drop what the stale
			 * mappings hold. */
			page_mapcount_reset(page);
			atomic_sub(mapcount, &page->_refcount);
		}
	}

	if (PageHuge(page))
		return;

	__dec_node_page_state(page, NR_FILE_PAGES);
	if (PageSwapBacked(page))
		__dec_node_page_state(page, NR_SHMEM);

	/* Unwritten data is being lost here. */
	if (WARN_ON_ONCE(PageDirty(page)))
		account_page_cleaned(page, mapping, NULL);
}
EXPORT_SYMBOL(unaccount_page_cache_page);

static void page_cache_tree_delete(struct address_space *mapping, struct page *page,
				   void *shadow)
{
	struct radix_tree_node *node;
	void **slot;

	__radix_tree_lookup(&mapping->i_pages, page->index, &node, &slot);
	VM_BUG_ON_PAGE(!node && (void *)mapping->i_pages.rnode != (void *)page, page);

	radix_tree_clear_tags(&mapping->i_pages, node, slot);
	__radix_tree_replace(&mapping->i_pages, node, slot, shadow,
			     mapping_updates_workingset(mapping) ? workingset_update_node : NULL);

	page->mapping = NULL;
	/* Leave page->index set: truncation lookup relies upon it. */
	if (shadow) {
		mapping->nrexceptional++;
		/* A reader that sees nrpages drop also sees the shadow
		 * counted. */
		smp_wmb();
	}
	mapping->nrpages--;
}

extern "C" void __delete_from_page_cache(struct page *page, void *shadow)
{
	struct address_space *mapping = page->mapping;

	unaccount_page_cache_page(mapping, page);
	page_cache_tree_delete(mapping, page, shadow);
}

static void page_cache_free_page(struct address_space *mapping, struct page *page)
{
	void (*freepage)(struct page *) = mapping->a_ops->freepage;

	if (freepage)
		freepage(page);
	put_page(page);
}

extern "C" void delete_from_page_cache(struct page *page)
{
	struct address_space *mapping = page_mapping(page);
	unsigned long flags;

	BUG_ON(!PageLocked(page));
	spin_lock_irqsave(&mapping->i_pages.xa_lock, flags);
	__delete_from_page_cache(page, NULL);
	spin_unlock_irqrestore(&mapping->i_pages.xa_lock, flags);

	page_cache_free_page(mapping, page);
}
EXPORT_SYMBOL(delete_from_page_cache);

/* Empties the slots of the vector's pages (sorted by index, all in
 * mapping) in one walk of the tree. */
static void page_cache_tree_delete_batch(struct address_space *mapping, struct pagevec *pvec)
{
	struct radix_tree_iter iter;
	void **slot;
	int total_pages = 0;
	int i = 0;
	pgoff_t start = pvec->pages[0]->index;

	radix_tree_for_each_slot(slot, &mapping->i_pages, &iter, start) {
		if (i >= pagevec_count(pvec))
			break;
		struct page *page =
			(struct page *)radix_tree_deref_slot_protected(slot, &mapping->i_pages.xa_lock);
		if (radix_tree_exceptional_entry(page))
			continue;
		/* A page inserted in the range meanwhile is not ours. */
		if (page != pvec->pages[i])
			continue;
		WARN_ON_ONCE(!PageLocked(page));
		page->mapping = NULL;
		i++;
		radix_tree_clear_tags(&mapping->i_pages, iter.node, slot);
		__radix_tree_replace(&mapping->i_pages, iter.node, slot, NULL,
				     mapping_updates_workingset(mapping) ? workingset_update_node
									  : NULL);
		total_pages++;
	}
	mapping->nrpages -= total_pages;
}

extern "C" void delete_from_page_cache_batch(struct address_space *mapping, struct pagevec *pvec)
{
	unsigned long flags;
	unsigned i;

	if (!pagevec_count(pvec))
		return;

	spin_lock_irqsave(&mapping->i_pages.xa_lock, flags);
	for (i = 0; i < pagevec_count(pvec); i++)
		unaccount_page_cache_page(mapping, pvec->pages[i]);
	page_cache_tree_delete_batch(mapping, pvec);
	spin_unlock_irqrestore(&mapping->i_pages.xa_lock, flags);

	for (i = 0; i < pagevec_count(pvec); i++)
		page_cache_free_page(mapping, pvec->pages[i]);
}

extern "C" int replace_page_cache_page(struct page *old, struct page *new_page, gfp_t gfp_mask)
{
	int error;

	VM_BUG_ON_PAGE(!PageLocked(old), old);
	VM_BUG_ON_PAGE(!PageLocked(new_page), new_page);
	VM_BUG_ON_PAGE(new_page->mapping, new_page);

	error = radix_tree_preload(gfp_mask & GFP_RECLAIM_MASK);
	if (error)
		return error;

	struct address_space *mapping = old->mapping;
	void (*freepage)(struct page *) = mapping->a_ops->freepage;
	unsigned long flags;

	get_page(new_page);
	new_page->mapping = mapping;
	new_page->index = old->index;

	spin_lock_irqsave(&mapping->i_pages.xa_lock, flags);
	__delete_from_page_cache(old, NULL);
	error = page_cache_tree_insert(mapping, new_page, NULL);
	BUG_ON(error);

	if (!PageHuge(new_page))
		__inc_node_page_state(new_page, NR_FILE_PAGES);
	if (PageSwapBacked(new_page))
		__inc_node_page_state(new_page, NR_SHMEM);
	spin_unlock_irqrestore(&mapping->i_pages.xa_lock, flags);
	mem_cgroup_migrate(old, new_page);
	radix_tree_preload_end();
	if (freepage)
		freepage(old);
	put_page(old);
	return 0;
}
EXPORT_SYMBOL(replace_page_cache_page);

extern "C" int try_to_release_page(struct page *page, gfp_t gfp_mask)
{
	struct address_space *const mapping = page->mapping;

	BUG_ON(!PageLocked(page));
	if (PageWriteback(page))
		return 0;
	if (mapping && mapping->a_ops->releasepage)
		return mapping->a_ops->releasepage(page, gfp_mask);
	return try_to_free_buffers(page);
}
EXPORT_SYMBOL(try_to_release_page);

/* ----- lookups ----- */

/* Takes a reference on the page of a slot read under RCU; false (and no
 * reference) when the lookup must be repeated. */
static bool page_cache_get_slot_page(void **slot, struct page *page)
{
	struct page *head = compound_head(page);

	if (!page_cache_get_speculative(head))
		return false;
	/* The compound page was split meanwhile. */
	if (unlikely(compound_head(page) != head)) {
		put_page(head);
		return false;
	}
	/* The slot changed meanwhile. */
	if (unlikely(page != *slot)) {
		put_page(head);
		return false;
	}
	return true;
}

extern "C" struct page *find_get_entry(struct address_space *mapping, pgoff_t offset)
{
	void **pagep;
	struct page *page;

	rcu_read_lock();
repeat:
	page = NULL;
	pagep = radix_tree_lookup_slot(&mapping->i_pages, offset);
	if (pagep) {
		page = (struct page *)radix_tree_deref_slot(pagep);
		if (unlikely(!page))
			goto out;
		if (radix_tree_exception(page)) {
			if (radix_tree_deref_retry(page))
				goto repeat;
			/* A shadow, swap or DAX entry: returned as it is. */
			goto out;
		}
		if (!page_cache_get_slot_page(pagep, page))
			goto repeat;
	}
out:
	rcu_read_unlock();
	return page;
}
EXPORT_SYMBOL(find_get_entry);

extern "C" struct page *find_lock_entry(struct address_space *mapping, pgoff_t offset)
{
	struct page *page;

repeat:
	page = find_get_entry(mapping, offset);
	if (page && !radix_tree_exception(page)) {
		lock_page(page);
		/* Truncated meanwhile. */
		if (unlikely(page_mapping(page) != mapping)) {
			unlock_page(page);
			put_page(page);
			goto repeat;
		}
		VM_BUG_ON_PAGE(page_to_pgoff(page) != offset, page);
	}
	return page;
}
EXPORT_SYMBOL(find_lock_entry);

extern "C" struct page *pagecache_get_page(struct address_space *mapping, pgoff_t offset,
					   int fgp_flags, gfp_t gfp_mask)
{
	struct page *page;

repeat:
	page = find_get_entry(mapping, offset);
	if (radix_tree_exceptional_entry(page))
		page = NULL;
	if (!page)
		goto no_page;

	if (fgp_flags & FGP_LOCK) {
		if (fgp_flags & FGP_NOWAIT) {
			if (!trylock_page(page)) {
				put_page(page);
				return NULL;
			}
		} else {
			lock_page(page);
		}

		/* Has the page been truncated? */
		if (unlikely(page->mapping != mapping)) {
			unlock_page(page);
			put_page(page);
			goto repeat;
		}
		VM_BUG_ON_PAGE(page->index != offset, page);
	}

	if (fgp_flags & FGP_ACCESSED)
		mark_page_accessed(page);

no_page:
	if (!page && (fgp_flags & FGP_CREAT)) {
		int err;

		if ((fgp_flags & FGP_WRITE) && mapping_cap_account_dirty(mapping))
			gfp_mask |= __GFP_WRITE;
		if (fgp_flags & FGP_NOFS)
			gfp_mask &= ~__GFP_FS;

		page = __page_cache_alloc(gfp_mask);
		if (!page)
			return NULL;

		/* Creation always returns the page locked. */
		if (WARN_ON_ONCE(!(fgp_flags & FGP_LOCK)))
			fgp_flags |= FGP_LOCK;

		if (fgp_flags & FGP_ACCESSED)
			__SetPageReferenced(page);

		err = add_to_page_cache_lru(page, mapping, offset, gfp_mask);
		if (unlikely(err)) {
			put_page(page);
			page = NULL;
			if (err == -EEXIST)
				goto repeat;
		}
	}

	return page;
}
EXPORT_SYMBOL(pagecache_get_page);

extern "C" unsigned find_get_entries(struct address_space *mapping, pgoff_t start,
				     unsigned int nr_entries, struct page **entries,
				     pgoff_t *indices)
{
	void **slot;
	unsigned int ret = 0;
	struct radix_tree_iter iter;

	if (!nr_entries)
		return 0;

	rcu_read_lock();
	radix_tree_for_each_slot(slot, &mapping->i_pages, &iter, start) {
		struct page *page;
	repeat:
		page = (struct page *)radix_tree_deref_slot(slot);
		if (unlikely(!page))
			continue;
		if (radix_tree_exception(page)) {
			if (radix_tree_deref_retry(page)) {
				slot = radix_tree_iter_retry(&iter);
				continue;
			}
			goto export_entry;
		}
		if (!page_cache_get_slot_page(slot, page))
			goto repeat;
	export_entry:
		indices[ret] = iter.index;
		entries[ret] = page;
		if (++ret == nr_entries)
			break;
	}
	rcu_read_unlock();
	return ret;
}

/* The range lookups' position after a walk: past the last page when the
 * batch filled, else past end, but never wrapped past the largest index. */
static void range_lookup_done(pgoff_t *start, pgoff_t end, struct page **pages, unsigned ret,
			      unsigned nr_pages)
{
	if (ret == nr_pages) {
		*start = pages[ret - 1]->index + 1;
		return;
	}
	if (end == (pgoff_t)-1)
		*start = (pgoff_t)-1;
	else
		*start = end + 1;
}

extern "C" unsigned find_get_pages_range(struct address_space *mapping, pgoff_t *start,
					 pgoff_t end, unsigned int nr_pages, struct page **pages)
{
	struct radix_tree_iter iter;
	void **slot;
	unsigned ret = 0;

	if (unlikely(!nr_pages))
		return 0;

	rcu_read_lock();
	radix_tree_for_each_slot(slot, &mapping->i_pages, &iter, *start) {
		struct page *page;

		if (iter.index > end)
			break;
	repeat:
		page = (struct page *)radix_tree_deref_slot(slot);
		if (unlikely(!page))
			continue;
		if (radix_tree_exception(page)) {
			if (radix_tree_deref_retry(page)) {
				slot = radix_tree_iter_retry(&iter);
				continue;
			}
			/* Shadow, swap or DAX entries are skipped. */
			continue;
		}
		if (!page_cache_get_slot_page(slot, page))
			goto repeat;
		pages[ret] = page;
		if (++ret == nr_pages) {
			*start = pages[ret - 1]->index + 1;
			goto out;
		}
	}
	range_lookup_done(start, end, pages, ret, nr_pages);
out:
	rcu_read_unlock();
	return ret;
}

extern "C" unsigned find_get_pages_contig(struct address_space *mapping, pgoff_t index,
					  unsigned int nr_pages, struct page **pages)
{
	struct radix_tree_iter iter;
	void **slot;
	unsigned int ret = 0;

	if (unlikely(!nr_pages))
		return 0;

	rcu_read_lock();
	radix_tree_for_each_contig(slot, &mapping->i_pages, &iter, index) {
		struct page *page;
	repeat:
		page = (struct page *)radix_tree_deref_slot(slot);
		/* The lookup must return a page at every index. */
		if (unlikely(!page))
			break;
		if (radix_tree_exception(page)) {
			if (radix_tree_deref_retry(page)) {
				slot = radix_tree_iter_retry(&iter);
				continue;
			}
			break;
		}
		if (!page_cache_get_slot_page(slot, page))
			goto repeat;
		/* Truncated, or the slot no longer holds this index's page. */
		if (page->mapping == NULL || page_to_pgoff(page) != iter.index) {
			put_page(page);
			break;
		}
		pages[ret] = page;
		if (++ret == nr_pages)
			break;
	}
	rcu_read_unlock();
	return ret;
}
EXPORT_SYMBOL(find_get_pages_contig);

extern "C" unsigned find_get_pages_range_tag(struct address_space *mapping, pgoff_t *index,
					     pgoff_t end, int tag, unsigned int nr_pages,
					     struct page **pages)
{
	struct radix_tree_iter iter;
	void **slot;
	unsigned ret = 0;

	if (unlikely(!nr_pages))
		return 0;

	rcu_read_lock();
	radix_tree_for_each_tagged(slot, &mapping->i_pages, &iter, *index, tag) {
		struct page *page;

		if (iter.index > end)
			break;
	repeat:
		page = (struct page *)radix_tree_deref_slot(slot);
		if (unlikely(!page))
			continue;
		if (radix_tree_exception(page)) {
			if (radix_tree_deref_retry(page)) {
				slot = radix_tree_iter_retry(&iter);
				continue;
			}
			continue;
		}
		if (!page_cache_get_slot_page(slot, page))
			goto repeat;
		pages[ret] = page;
		if (++ret == nr_pages) {
			*index = pages[ret - 1]->index + 1;
			goto out;
		}
	}
	range_lookup_done(index, end, pages, ret, nr_pages);
out:
	rcu_read_unlock();
	return ret;
}
EXPORT_SYMBOL(find_get_pages_range_tag);

extern "C" unsigned find_get_entries_tag(struct address_space *mapping, pgoff_t start, int tag,
					 unsigned int nr_entries, struct page **entries,
					 pgoff_t *indices)
{
	void **slot;
	unsigned int ret = 0;
	struct radix_tree_iter iter;

	if (!nr_entries)
		return 0;

	rcu_read_lock();
	radix_tree_for_each_tagged(slot, &mapping->i_pages, &iter, start, tag) {
		struct page *page;
	repeat:
		page = (struct page *)radix_tree_deref_slot(slot);
		if (unlikely(!page))
			continue;
		if (radix_tree_exception(page)) {
			if (radix_tree_deref_retry(page)) {
				slot = radix_tree_iter_retry(&iter);
				continue;
			}
			goto export_entry;
		}
		if (!page_cache_get_slot_page(slot, page))
			goto repeat;
	export_entry:
		indices[ret] = iter.index;
		entries[ret] = page;
		if (++ret == nr_entries)
			break;
	}
	rcu_read_unlock();
	return ret;
}
EXPORT_SYMBOL(find_get_entries_tag);

/* Empty or exceptional: no page there. */
static bool slot_is_hole(struct address_space *mapping, pgoff_t index)
{
	void *page = radix_tree_lookup(&mapping->i_pages, index);

	return !page || radix_tree_exceptional_entry(page);
}

extern "C" pgoff_t page_cache_next_hole(struct address_space *mapping, pgoff_t index,
					unsigned long max_scan)
{
	unsigned long i;

	for (i = 0; i < max_scan; i++) {
		if (slot_is_hole(mapping, index))
			break;
		index++;
		if (index == 0)
			break;
	}
	return index;
}
EXPORT_SYMBOL(page_cache_next_hole);

extern "C" pgoff_t page_cache_prev_hole(struct address_space *mapping, pgoff_t index,
					unsigned long max_scan)
{
	unsigned long i;

	for (i = 0; i < max_scan; i++) {
		if (slot_is_hole(mapping, index))
			break;
		index--;
		if (index == (pgoff_t)-1)
			break;
	}
	return index;
}
EXPORT_SYMBOL(page_cache_prev_hole);

extern "C" bool filemap_range_has_page(struct address_space *mapping, loff_t start_byte,
				       loff_t end_byte)
{
	pgoff_t index = start_byte >> PAGE_SHIFT;
	pgoff_t end = end_byte >> PAGE_SHIFT;
	struct page *page;

	if (end_byte < start_byte)
		return false;
	if (mapping->nrpages == 0)
		return false;
	if (!find_get_pages_range(mapping, &index, end, 1, &page))
		return false;
	put_page(page);
	return true;
}
EXPORT_SYMBOL(filemap_range_has_page);

/* ----- page-cache lookups into a vector ----- */

extern "C" unsigned pagevec_lookup_entries(struct pagevec *pvec, struct address_space *mapping,
					   pgoff_t start, unsigned nr_entries, pgoff_t *indices)
{
	pvec->nr = find_get_entries(mapping, start, min_t(unsigned, nr_entries, PAGEVEC_SIZE),
				    pvec->pages, indices);
	return pagevec_count(pvec);
}

/* Drops the exceptional entries a lookup of entries left in the vector;
 * they hold no reference. */
extern "C" void pagevec_remove_exceptionals(struct pagevec *pvec)
{
	int i, j;

	for (i = 0, j = 0; i < pagevec_count(pvec); i++) {
		struct page *page = pvec->pages[i];

		if (!radix_tree_exceptional_entry(page))
			pvec->pages[j++] = page;
	}
	pvec->nr = j;
}

extern "C" unsigned pagevec_lookup_range(struct pagevec *pvec, struct address_space *mapping,
					 pgoff_t *start, pgoff_t end)
{
	pvec->nr = find_get_pages_range(mapping, start, end, PAGEVEC_SIZE, pvec->pages);
	return pagevec_count(pvec);
}
EXPORT_SYMBOL(pagevec_lookup_range);

extern "C" unsigned pagevec_lookup_range_tag(struct pagevec *pvec, struct address_space *mapping,
					     pgoff_t *index, pgoff_t end, int tag)
{
	pvec->nr = find_get_pages_range_tag(mapping, index, end, tag, PAGEVEC_SIZE, pvec->pages);
	return pagevec_count(pvec);
}
EXPORT_SYMBOL(pagevec_lookup_range_tag);

extern "C" unsigned pagevec_lookup_range_nr_tag(struct pagevec *pvec,
						struct address_space *mapping, pgoff_t *index,
						pgoff_t end, int tag, unsigned max_pages)
{
	pvec->nr = find_get_pages_range_tag(mapping, index, end, tag,
					    min_t(unsigned int, max_pages, PAGEVEC_SIZE), pvec->pages);
	return pagevec_count(pvec);
}
EXPORT_SYMBOL(pagevec_lookup_range_nr_tag);

/* ----- flushing, waiting and errors ----- */

extern "C" int filemap_check_errors(struct address_space *mapping)
{
	int ret = 0;

	/* -EIO wins when both were set. */
	if (test_bit(AS_ENOSPC, &mapping->flags) && test_and_clear_bit(AS_ENOSPC, &mapping->flags))
		ret = -ENOSPC;
	if (test_bit(AS_EIO, &mapping->flags) && test_and_clear_bit(AS_EIO, &mapping->flags))
		ret = -EIO;
	return ret;
}
EXPORT_SYMBOL(filemap_check_errors);

static int filemap_check_and_keep_errors(struct address_space *mapping)
{
	if (test_bit(AS_EIO, &mapping->flags))
		return -EIO;
	if (test_bit(AS_ENOSPC, &mapping->flags))
		return -ENOSPC;
	return 0;
}

extern "C" int __filemap_fdatawrite_range(struct address_space *mapping, loff_t start,
					  loff_t end, int sync_mode)
{
	struct writeback_control wbc = {};

	wbc.nr_to_write = LONG_MAX;
	wbc.range_start = start;
	wbc.range_end = end;
	wbc.sync_mode = (enum writeback_sync_modes)sync_mode;

	if (!mapping_cap_writeback_dirty(mapping) ||
	    !radix_tree_tagged(&mapping->i_pages, PAGECACHE_TAG_DIRTY))
		return 0;

	/* Temporary: writeback contexts come with writeback; the inode is
	 * not attached to one. */
	return do_writepages(mapping, &wbc);
}

static inline int __filemap_fdatawrite(struct address_space *mapping, int sync_mode)
{
	return __filemap_fdatawrite_range(mapping, 0, LLONG_MAX, sync_mode);
}

extern "C" int filemap_fdatawrite(struct address_space *mapping)
{
	return __filemap_fdatawrite(mapping, WB_SYNC_ALL);
}
EXPORT_SYMBOL(filemap_fdatawrite);

extern "C" int filemap_fdatawrite_range(struct address_space *mapping, loff_t start, loff_t end)
{
	return __filemap_fdatawrite_range(mapping, start, end, WB_SYNC_ALL);
}
EXPORT_SYMBOL(filemap_fdatawrite_range);

extern "C" int filemap_flush(struct address_space *mapping)
{
	return __filemap_fdatawrite(mapping, WB_SYNC_NONE);
}
EXPORT_SYMBOL(filemap_flush);

extern "C" void __filemap_fdatawait_range(struct address_space *mapping, loff_t start_byte,
					  loff_t end_byte)
{
	pgoff_t index = start_byte >> PAGE_SHIFT;
	pgoff_t end = end_byte >> PAGE_SHIFT;
	struct pagevec pvec;
	unsigned nr_pages;

	if (end_byte < start_byte)
		return;

	pagevec_init(&pvec);
	while (index <= end) {
		unsigned i;

		nr_pages = pagevec_lookup_range_tag(&pvec, mapping, &index, end,
						    PAGECACHE_TAG_WRITEBACK);
		if (!nr_pages)
			break;
		for (i = 0; i < nr_pages; i++) {
			struct page *page = pvec.pages[i];

			wait_on_page_writeback(page);
			ClearPageError(page);
		}
		pagevec_release(&pvec);
		cond_resched();
		/* The lookup left index at the largest one: nothing follows. */
		if (nr_pages < PAGEVEC_SIZE && index == (pgoff_t)-1)
			break;
	}
}

extern "C" int filemap_fdatawait_range(struct address_space *mapping, loff_t start_byte,
				       loff_t end_byte)
{
	__filemap_fdatawait_range(mapping, start_byte, end_byte);
	return filemap_check_errors(mapping);
}
EXPORT_SYMBOL(filemap_fdatawait_range);

extern "C" int filemap_fdatawait_range_keep_errors(struct address_space *mapping,
						   loff_t start_byte, loff_t end_byte)
{
	__filemap_fdatawait_range(mapping, start_byte, end_byte);
	return filemap_check_and_keep_errors(mapping);
}

extern "C" int file_fdatawait_range(struct file *file, loff_t start_byte, loff_t end_byte)
{
	__filemap_fdatawait_range(file->f_mapping, start_byte, end_byte);
	return file_check_and_advance_wb_err(file);
}
EXPORT_SYMBOL(file_fdatawait_range);

extern "C" int filemap_fdatawait_keep_errors(struct address_space *mapping)
{
	__filemap_fdatawait_range(mapping, 0, LLONG_MAX);
	return filemap_check_and_keep_errors(mapping);
}
EXPORT_SYMBOL(filemap_fdatawait_keep_errors);

extern "C" int filemap_write_and_wait_range(struct address_space *mapping, loff_t lstart,
					    loff_t lend)
{
	int err = 0;

	if (mapping_needs_writeback(mapping)) {
		err = __filemap_fdatawrite_range(mapping, lstart, lend, WB_SYNC_ALL);
		/* Do not wait on pages a failing device will never write;
		 * clear the recorded flags all the same. */
		if (err != -EIO) {
			int err2;

			__filemap_fdatawait_range(mapping, lstart, lend);
			err2 = filemap_check_errors(mapping);
			if (!err)
				err = err2;
		} else {
			(void)filemap_check_errors(mapping);
		}
	} else {
		err = filemap_check_errors(mapping);
	}
	return err;
}
EXPORT_SYMBOL(filemap_write_and_wait_range);

extern "C" int filemap_write_and_wait(struct address_space *mapping)
{
	return filemap_write_and_wait_range(mapping, 0, LLONG_MAX);
}
EXPORT_SYMBOL(filemap_write_and_wait);

extern "C" void __filemap_set_wb_err(struct address_space *mapping, int err)
{
	(void)errseq_set(&mapping->wb_err, err);
}
EXPORT_SYMBOL(__filemap_set_wb_err);

extern "C" int file_check_and_advance_wb_err(struct file *file)
{
	int err = 0;
	errseq_t old = READ_ONCE(file->f_wb_err);
	struct address_space *mapping = file->f_mapping;

	/* Locklessly handle the common case where nothing has changed. */
	if (errseq_check(&mapping->wb_err, old)) {
		spin_lock(&file->f_lock);
		old = file->f_wb_err;
		err = errseq_check_and_advance(&mapping->wb_err, &file->f_wb_err);
		spin_unlock(&file->f_lock);
	}

	/* Code still checking the flags must not report it again. */
	clear_bit(AS_EIO, &mapping->flags);
	clear_bit(AS_ENOSPC, &mapping->flags);
	return err;
}
EXPORT_SYMBOL(file_check_and_advance_wb_err);

extern "C" int file_write_and_wait_range(struct file *file, loff_t lstart, loff_t lend)
{
	int err = 0, err2;
	struct address_space *mapping = file->f_mapping;

	if (mapping_needs_writeback(mapping)) {
		err = __filemap_fdatawrite_range(mapping, lstart, lend, WB_SYNC_ALL);
		if (err != -EIO)
			__filemap_fdatawait_range(mapping, lstart, lend);
	}
	err2 = file_check_and_advance_wb_err(file);
	if (!err)
		err = err2;
	return err;
}
EXPORT_SYMBOL(file_write_and_wait_range);

/* ----- reading one page for a file system ----- */

extern "C" struct page *do_read_cache_page(struct address_space *mapping, pgoff_t index,
					   int (*filler)(void *, struct page *), void *data,
					   gfp_t gfp)
{
	struct page *page;
	int err;
repeat:
	page = find_get_page(mapping, index);
	if (!page) {
		page = __page_cache_alloc(gfp);
		if (!page)
			return (struct page *)ERR_PTR(-ENOMEM);
		err = add_to_page_cache_lru(page, mapping, index, gfp);
		if (unlikely(err)) {
			put_page(page);
			if (err == -EEXIST)
				goto repeat;
			return (struct page *)ERR_PTR(err);
		}

	filler:
		err = filler(data, page);
		if (err < 0) {
			put_page(page);
			return (struct page *)ERR_PTR(err);
		}

		wait_on_page_locked(page);
		if (!PageUptodate(page)) {
			put_page(page);
			return (struct page *)ERR_PTR(-EIO);
		}
		goto out;
	}
	if (PageUptodate(page))
		goto out;

	/* Wait without the lock first, so readers of one page do not line up
	 * on it. */
	wait_on_page_locked(page);
	if (PageUptodate(page))
		goto out;

	lock_page(page);
	/* Left the cache meanwhile. */
	if (!page->mapping) {
		unlock_page(page);
		put_page(page);
		goto repeat;
	}
	if (PageUptodate(page)) {
		unlock_page(page);
		goto out;
	}
	ClearPageError(page);
	goto filler;

out:
	mark_page_accessed(page);
	return page;
}

extern "C" struct page *read_cache_page(struct address_space *mapping, pgoff_t index,
					int (*filler)(void *, struct page *), void *data)
{
	return do_read_cache_page(mapping, index, filler, data, mapping_gfp_mask(mapping));
}
EXPORT_SYMBOL(read_cache_page);

extern "C" struct page *read_cache_page_gfp(struct address_space *mapping, pgoff_t index,
					    gfp_t gfp)
{
	int (*filler)(void *, struct page *) =
		(int (*)(void *, struct page *))mapping->a_ops->readpage;

	return do_read_cache_page(mapping, index, filler, NULL, gfp);
}
EXPORT_SYMBOL(read_cache_page_gfp);

/* ----- the buffered read path ----- */

static void file_accessed(struct file *file)
{
	if (!(file->f_flags & O_NOATIME))
		touch_atime(&file->f_path);
}

/* Divides the file's readahead maximum by 4 after a read error. */
static void shrink_readahead_size_eio(struct file *filp, struct file_ra_state *ra)
{
	ra->ra_pages /= 4;
}

static ssize_t generic_file_buffered_read(struct kiocb *iocb, struct iov_iter *iter,
					  ssize_t written)
{
	struct file *filp = iocb->ki_filp;
	struct address_space *mapping = filp->f_mapping;
	struct inode *inode = mapping->host;
	struct file_ra_state *ra = &filp->f_ra;
	loff_t *ppos = &iocb->ki_pos;
	pgoff_t index;
	pgoff_t last_index;
	pgoff_t prev_index;
	unsigned long offset;
	unsigned int prev_offset;
	int error = 0;

	if (unlikely(*ppos >= inode->i_sb->s_maxbytes))
		return 0;
	iov_iter_truncate(iter, inode->i_sb->s_maxbytes - *ppos);

	index = *ppos >> PAGE_SHIFT;
	prev_index = ra->prev_pos >> PAGE_SHIFT;
	prev_offset = ra->prev_pos & (PAGE_SIZE - 1);
	last_index = (*ppos + iter->count + PAGE_SIZE - 1) >> PAGE_SHIFT;
	offset = *ppos & ~PAGE_MASK;

	for (;;) {
		struct page *page;
		pgoff_t end_index;
		loff_t isize;
		unsigned long nr, ret;

		cond_resched();
find_page:
		if (fatal_signal_pending(current)) {
			error = -EINTR;
			goto out;
		}

		page = find_get_page(mapping, index);
		if (!page) {
			if (iocb->ki_flags & KIOCB_NOWAIT)
				goto would_block;
			page_cache_sync_readahead(mapping, ra, filp, index, last_index - index);
			page = find_get_page(mapping, index);
			if (unlikely(page == NULL))
				goto no_cached_page;
		}
		if (PageReadahead(page))
			page_cache_async_readahead(mapping, ra, filp, page, index, last_index - index);
		if (!PageUptodate(page)) {
			if (iocb->ki_flags & KIOCB_NOWAIT) {
				put_page(page);
				goto would_block;
			}

			/* Wait without the lock: many readers of one page do
			 * not serialise on it. */
			error = wait_on_page_locked_killable(page);
			if (unlikely(error))
				goto readpage_error;
			if (PageUptodate(page))
				goto page_ok;

			if (inode->i_blkbits == PAGE_SHIFT || !mapping->a_ops->is_partially_uptodate)
				goto page_not_up_to_date;
			/* A pipe cannot take a partially up-to-date page. */
			if (unlikely(iov_iter_is_pipe(iter)))
				goto page_not_up_to_date;
			if (!trylock_page(page))
				goto page_not_up_to_date;
			/* Did it get truncated before we got the lock? */
			if (!page->mapping)
				goto page_not_up_to_date_locked;
			if (!mapping->a_ops->is_partially_uptodate(page, offset, iter->count))
				goto page_not_up_to_date_locked;
			unlock_page(page);
		}
page_ok:
		/* i_size must be checked after the page is known up to date:
		 * a truncation may have happened meanwhile. */
		isize = i_size_read(inode);
		end_index = (isize - 1) >> PAGE_SHIFT;
		if (unlikely(!isize || index > end_index)) {
			put_page(page);
			goto out;
		}

		nr = PAGE_SIZE;
		if (index == end_index) {
			nr = ((isize - 1) & ~PAGE_MASK) + 1;
			if (nr <= offset) {
				put_page(page);
				goto out;
			}
		}
		nr = nr - offset;

		/* A reader continuing exactly where it stopped inside one page
		 * marks the page accessed only once. */
		if (prev_index != index || offset != prev_offset)
			mark_page_accessed(page);
		prev_index = index;

		ret = copy_page_to_iter(page, offset, nr, iter);
		offset += ret;
		index += offset >> PAGE_SHIFT;
		offset &= ~PAGE_MASK;
		prev_offset = offset;

		put_page(page);
		written += ret;
		if (!iov_iter_count(iter))
			goto out;
		if (ret < nr) {
			error = -EFAULT;
			goto out;
		}
		continue;

page_not_up_to_date:
		error = lock_page_killable(page);
		if (unlikely(error))
			goto readpage_error;

page_not_up_to_date_locked:
		/* Truncated before we got the lock. */
		if (!page->mapping) {
			unlock_page(page);
			put_page(page);
			continue;
		}
		/* Someone else read it in meanwhile. */
		if (PageUptodate(page)) {
			unlock_page(page);
			goto page_ok;
		}

readpage:
		ClearPageError(page);
		error = mapping->a_ops->readpage(filp, page);
		if (unlikely(error)) {
			if (error == AOP_TRUNCATED_PAGE) {
				put_page(page);
				error = 0;
				goto find_page;
			}
			goto readpage_error;
		}

		if (!PageUptodate(page)) {
			error = lock_page_killable(page);
			if (unlikely(error))
				goto readpage_error;
			if (!PageUptodate(page)) {
				if (page->mapping == NULL) {
					/* Invalidated or truncated meanwhile. */
					unlock_page(page);
					put_page(page);
					goto find_page;
				}
				unlock_page(page);
				shrink_readahead_size_eio(filp, ra);
				error = -EIO;
				goto readpage_error;
			}
			unlock_page(page);
		}
		goto page_ok;

readpage_error:
		put_page(page);
		goto out;

no_cached_page:
		page = page_cache_alloc(mapping);
		if (!page) {
			error = -ENOMEM;
			goto out;
		}
		error = add_to_page_cache_lru(page, mapping, index,
					      mapping_gfp_constraint(mapping, GFP_KERNEL));
		if (error) {
			put_page(page);
			if (error == -EEXIST) {
				error = 0;
				goto find_page;
			}
			goto out;
		}
		goto readpage;
	}

would_block:
	error = -EAGAIN;
out:
	ra->prev_pos = prev_index;
	ra->prev_pos <<= PAGE_SHIFT;
	ra->prev_pos |= prev_offset;

	*ppos = ((loff_t)index << PAGE_SHIFT) + offset;
	file_accessed(filp);
	return written ? written : error;
}

extern "C" ssize_t generic_file_read_iter(struct kiocb *iocb, struct iov_iter *iter)
{
	size_t count = iov_iter_count(iter);
	ssize_t retval = 0;

	if (!count)
		goto out; /* skip atime */

	if (iocb->ki_flags & KIOCB_DIRECT) {
		struct file *file = iocb->ki_filp;
		struct address_space *mapping = file->f_mapping;
		struct inode *inode = mapping->host;
		loff_t size;

		size = i_size_read(inode);
		if (iocb->ki_flags & KIOCB_NOWAIT) {
			if (filemap_range_has_page(mapping, iocb->ki_pos, iocb->ki_pos + count - 1))
				return -EAGAIN;
		} else {
			retval = filemap_write_and_wait_range(mapping, iocb->ki_pos,
							      iocb->ki_pos + count - 1);
			if (retval < 0)
				goto out;
		}

		file_accessed(file);

		retval = mapping->a_ops->direct_IO(iocb, iter);
		if (retval >= 0) {
			iocb->ki_pos += retval;
			count -= retval;
		}
		/* Leave exactly the unread remainder in the iterator. */
		iov_iter_revert(iter, count - iov_iter_count(iter));

		/* A short direct read goes on through the cache, except at
		 * the end of the file, on an error, or for a DAX inode. */
		if (retval < 0 || !count || iocb->ki_pos >= size || IS_DAX(inode))
			goto out;
	}

	retval = generic_file_buffered_read(iocb, iter, retval);
out:
	return retval;
}
EXPORT_SYMBOL(generic_file_read_iter);

/* ----- the write path ----- */

extern "C" ssize_t generic_write_checks(struct kiocb *iocb, struct iov_iter *from)
{
	struct file *file = iocb->ki_filp;
	struct inode *inode = file->f_mapping->host;
	unsigned long limit = task_rlimit(current, RLIMIT_FSIZE);
	loff_t pos;

	if (!iov_iter_count(from))
		return 0;

	/* FIXME: this is for backwards compatibility with 2.4 */
	if (iocb->ki_flags & KIOCB_APPEND)
		iocb->ki_pos = i_size_read(inode);

	pos = iocb->ki_pos;

	if ((iocb->ki_flags & KIOCB_NOWAIT) && !(iocb->ki_flags & KIOCB_DIRECT))
		return -EINVAL;

	if (limit != RLIM_INFINITY) {
		if (pos < 0 || (unsigned long long)pos >= limit) {
			send_sig(SIGXFSZ, current, 0);
			return -EFBIG;
		}
		iov_iter_truncate(from, limit - (unsigned long)pos);
	}

	/* Without O_LARGEFILE a file may not grow past 2^31 - 1 bytes. */
	if (unlikely(pos + (loff_t)iov_iter_count(from) > MAX_NON_LFS &&
		     !(file->f_flags & O_LARGEFILE))) {
		if (pos >= MAX_NON_LFS)
			return -EFBIG;
		iov_iter_truncate(from, MAX_NON_LFS - (unsigned long)pos);
	}

	/* Are we about to exceed the file system's largest file? */
	if (unlikely(pos >= inode->i_sb->s_maxbytes))
		return -EFBIG;

	iov_iter_truncate(from, inode->i_sb->s_maxbytes - pos);
	return iov_iter_count(from);
}
EXPORT_SYMBOL(generic_write_checks);

extern "C" int pagecache_write_begin(struct file *file, struct address_space *mapping,
				     loff_t pos, unsigned len, unsigned flags,
				     struct page **pagep, void **fsdata)
{
	const struct address_space_operations *aops = mapping->a_ops;

	return aops->write_begin(file, mapping, pos, len, flags, pagep, fsdata);
}
EXPORT_SYMBOL(pagecache_write_begin);

extern "C" int pagecache_write_end(struct file *file, struct address_space *mapping, loff_t pos,
				   unsigned len, unsigned copied, struct page *page, void *fsdata)
{
	const struct address_space_operations *aops = mapping->a_ops;

	return aops->write_end(file, mapping, pos, len, copied, page, fsdata);
}
EXPORT_SYMBOL(pagecache_write_end);

extern "C" ssize_t generic_file_direct_write(struct kiocb *iocb, struct iov_iter *from)
{
	struct file *file = iocb->ki_filp;
	struct address_space *mapping = file->f_mapping;
	struct inode *inode = mapping->host;
	loff_t pos = iocb->ki_pos;
	ssize_t written;
	size_t write_len;
	pgoff_t end;

	write_len = iov_iter_count(from);
	end = (pos + write_len - 1) >> PAGE_SHIFT;

	if (iocb->ki_flags & KIOCB_NOWAIT) {
		/* If there are pages to writeback, return */
		if (filemap_range_has_page(inode->i_mapping, pos, pos + write_len - 1))
			return -EAGAIN;
	} else {
		written = filemap_write_and_wait_range(mapping, pos, pos + write_len - 1);
		if (written)
			goto out;
	}

	/* Later buffered reads must see the new data. */
	written = invalidate_inode_pages2_range(mapping, pos >> PAGE_SHIFT, end);
	if (written) {
		/* A page that could not go: fall back to a buffered write. */
		if (written == -EBUSY)
			return 0;
		goto out;
	}

	written = mapping->a_ops->direct_IO(iocb, from);

	/* Readahead or faults on the source buffer may have cached pages of
	 * the range meanwhile. */
	if (mapping->nrpages)
		(void)invalidate_inode_pages2_range(mapping, pos >> PAGE_SHIFT, end);

	if (written > 0) {
		pos += written;
		write_len -= written;
		if (pos > i_size_read(inode) && !S_ISBLK(inode->i_mode)) {
			i_size_write(inode, pos);
			mark_inode_dirty(inode);
		}
		iocb->ki_pos = pos;
	}
	iov_iter_revert(from, write_len - iov_iter_count(from));
out:
	return written;
}
EXPORT_SYMBOL(generic_file_direct_write);

extern "C" struct page *grab_cache_page_write_begin(struct address_space *mapping,
						    pgoff_t index, unsigned flags)
{
	struct page *page;
	int fgp_flags = FGP_LOCK | FGP_WRITE | FGP_CREAT;

	if (flags & AOP_FLAG_NOFS)
		fgp_flags |= FGP_NOFS;

	page = pagecache_get_page(mapping, index, fgp_flags, mapping_gfp_mask(mapping));
	if (page)
		wait_for_stable_page(page);
	return page;
}
EXPORT_SYMBOL(grab_cache_page_write_begin);

extern "C" ssize_t generic_perform_write(struct file *file, struct iov_iter *i, loff_t pos)
{
	struct address_space *mapping = file->f_mapping;
	const struct address_space_operations *a_ops = mapping->a_ops;
	long status = 0;
	ssize_t written = 0;
	unsigned int flags = 0;

	do {
		struct page *page;
		unsigned long offset; /* Offset into pagecache page */
		unsigned long bytes;  /* Bytes to write to page */
		size_t copied;	      /* Bytes copied from user */
		void *fsdata;

		offset = (pos & (PAGE_SIZE - 1));
		bytes = min_t(unsigned long, PAGE_SIZE - offset, iov_iter_count(i));

again:
		/* Fault the source in before any page is locked: a copy from a
		 * mapping of the very page being written cannot deadlock, and
		 * the atomic copy below finds the source present. */
		if (unlikely(iov_iter_fault_in_readable(i, bytes))) {
			status = -EFAULT;
			break;
		}

		if (fatal_signal_pending(current)) {
			status = -EINTR;
			break;
		}

		status = a_ops->write_begin(file, mapping, pos, bytes, flags, &page, &fsdata);
		if (unlikely(status < 0))
			break;

		copied = iov_iter_copy_from_user_atomic(page, i, offset, bytes);

		status = a_ops->write_end(file, mapping, pos, bytes, copied, page, fsdata);
		if (unlikely(status < 0))
			break;
		copied = status;

		cond_resched();

		iov_iter_advance(i, copied);
		if (unlikely(copied == 0)) {
			/* A copy spanning segments may fail for ever: retry with
			 * no more than the current segment. */
			bytes = min_t(unsigned long, PAGE_SIZE - offset, iov_iter_single_seg_count(i));
			goto again;
		}
		pos += copied;
		written += copied;

		balance_dirty_pages_ratelimited(mapping);
	} while (iov_iter_count(i));

	return written ? written : status;
}
EXPORT_SYMBOL(generic_perform_write);

extern "C" ssize_t __generic_file_write_iter(struct kiocb *iocb, struct iov_iter *from)
{
	struct file *file = iocb->ki_filp;
	struct address_space *mapping = file->f_mapping;
	struct inode *inode = mapping->host;
	ssize_t written = 0;
	ssize_t err;
	ssize_t status;

	/* Temporary: the task's backing-device field (which device a writer
	 * throttled for) comes with dirty throttling. */
	err = file_remove_privs(file);
	if (err)
		goto out;

	err = file_update_time(file);
	if (err)
		goto out;

	if (iocb->ki_flags & KIOCB_DIRECT) {
		loff_t pos, endbyte;

		written = generic_file_direct_write(iocb, from);
		/* Done on an error, a full transfer, or a DAX inode (no page
		 * cache to fall back to). */
		if (written < 0 || !iov_iter_count(from) || IS_DAX(inode))
			goto out;

		status = generic_perform_write(file, from, pos = iocb->ki_pos);
		if (unlikely(status < 0)) {
			err = status;
			goto out;
		}
		/* The buffered rest is flushed and dropped, so the file reads
		 * the same as after a direct write. */
		endbyte = pos + status - 1;
		err = filemap_write_and_wait_range(mapping, pos, endbyte);
		if (err == 0) {
			iocb->ki_pos = endbyte + 1;
			written += status;
			(void)invalidate_mapping_pages(mapping, pos >> PAGE_SHIFT,
						       endbyte >> PAGE_SHIFT);
		}
	} else {
		written = generic_perform_write(file, from, iocb->ki_pos);
		if (likely(written > 0))
			iocb->ki_pos += written;
	}
out:
	return written ? written : err;
}
EXPORT_SYMBOL(__generic_file_write_iter);

extern "C" ssize_t generic_file_write_iter(struct kiocb *iocb, struct iov_iter *from)
{
	struct file *file = iocb->ki_filp;
	struct inode *inode = file->f_mapping->host;
	ssize_t ret;

	inode_lock(inode);
	ret = generic_write_checks(iocb, from);
	if (ret > 0)
		ret = __generic_file_write_iter(iocb, from);
	inode_unlock(inode);

	if (ret > 0)
		ret = generic_write_sync(iocb, ret);
	return ret;
}
EXPORT_SYMBOL(generic_file_write_iter);

extern "C" int sb_init_dio_done_wq(struct super_block *sb)
{
	struct workqueue_struct *old;
	struct workqueue_struct *wq =
		alloc_workqueue("dio/%s", WQ_MEM_RECLAIM, 0, sb->s_id);

	if (!wq)
		return -ENOMEM;
	/* Several direct I/Os may race to create it. */
	old = cmpxchg(&sb->s_dio_done_wq, (struct workqueue_struct *)NULL, wq);
	if (old)
		destroy_workqueue(wq);
	return 0;
}
