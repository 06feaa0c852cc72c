/* Taking pages out of the page cache, in three strengths: truncation
 * (every page of the range goes, after its writeback; partial pages at
 * the edges are zeroed), soft invalidation (only clean, unmapped,
 * unlocked pages; a hint), and hard invalidation (every page, unmapped
 * and laundered first; failure is reported). */

#include <tarel/backing-dev.h>
#include <tarel/bug.h>
#include <tarel/export.h>
#include <tarel/fs.h>
#include <tarel/gfp.h>
#include <tarel/highmem.h>
#include <tarel/mm.h>
#include <tarel/pagemap.h>
#include <tarel/pagevec.h>
#include <tarel/sched.h>
#include <tarel/swap.h>
#include <tarel/writeback.h>

#include "internal.h"

/* Removes a shadow entry if its slot still holds it. */
static inline void __clear_shadow_entry(struct address_space *mapping, pgoff_t index, void *entry)
{
	struct radix_tree_node *node;
	void **slot;

	if (!__radix_tree_lookup(&mapping->i_pages, index, &node, &slot))
		return;
	if (*slot != entry)
		return;
	__radix_tree_replace(&mapping->i_pages, node, slot, NULL, workingset_update_node);
	mapping->nrexceptional--;
}

static void clear_shadow_entry(struct address_space *mapping, pgoff_t index, void *entry)
{
	spin_lock_irq(&mapping->i_pages.xa_lock);
	__clear_shadow_entry(mapping, index, entry);
	spin_unlock_irq(&mapping->i_pages.xa_lock);
}

/* Removes the vector's exceptional entries below end from the tree and
 * from the vector; pages stay.  Shared-memory swap entries are left to
 * shared memory. */
static void truncate_exceptional_pvec_entries(struct address_space *mapping,
					      struct pagevec *pvec, pgoff_t *indices, pgoff_t end)
{
	int i, j;
	bool dax, lock;

	if (shmem_mapping(mapping))
		return;

	for (j = 0; j < pagevec_count(pvec); j++)
		if (radix_tree_exceptional_entry(pvec->pages[j]))
			break;
	if (j == pagevec_count(pvec))
		return;

	dax = IS_DAX(mapping->host);
	lock = !dax && indices[j] < end;
	if (lock)
		spin_lock_irq(&mapping->i_pages.xa_lock);

	for (i = j; i < pagevec_count(pvec); i++) {
		struct page *page = pvec->pages[i];
		pgoff_t index = indices[i];

		if (!radix_tree_exceptional_entry(page)) {
			pvec->pages[j++] = page;
			continue;
		}
		if (index >= end)
			continue;
		/* Temporary: DAX entries are removed by the DAX code, which
		 * comes with persistent memory; no inode is DAX. */
		__clear_shadow_entry(mapping, index, page);
	}

	if (lock)
		spin_unlock_irq(&mapping->i_pages.xa_lock);
	pvec->nr = j;
}

/* Soft invalidation of an exceptional entry. */
static int invalidate_exceptional_entry(struct address_space *mapping, pgoff_t index, void *entry)
{
	/* Handled by shmem itself, or for DAX we do nothing. */
	if (shmem_mapping(mapping) || IS_DAX(mapping->host))
		return 1;
	clear_shadow_entry(mapping, index, entry);
	return 1;
}

/* Hard invalidation of an exceptional entry. */
static int invalidate_exceptional_entry2(struct address_space *mapping, pgoff_t index,
					 void *entry)
{
	if (shmem_mapping(mapping))
		return 1;
	clear_shadow_entry(mapping, index, entry);
	return 1;
}

extern "C" void do_invalidatepage(struct page *page, unsigned int offset, unsigned int length)
{
	void (*invalidatepage)(struct page *, unsigned int, unsigned int);

	invalidatepage = page->mapping->a_ops->invalidatepage;
	if (!invalidatepage)
		invalidatepage = block_invalidatepage;
	invalidatepage(page, offset, length);
}

extern "C" void truncate_cleanup_page(struct address_space *mapping, struct page *page)
{
	if (page_mapped(page))
		unmap_mapping_pages(mapping, page->index, 1, false);

	if (page_has_private(page))
		do_invalidatepage(page, 0, PAGE_SIZE);

	/* Some file systems dirty a page again while invalidating it. */
	cancel_dirty_page(page);
	ClearPageMappedToDisk(page);
}

/* Soft invalidation of one locked page: only a clean, unmapped page that
 * nobody else holds goes. */
extern "C" int invalidate_inode_page(struct page *page)
{
	struct address_space *mapping = page_mapping(page);

	if (!mapping)
		return 0;
	if (PageDirty(page) || PageWriteback(page))
		return 0;
	if (page_mapped(page))
		return 0;
	if (page->mapping != mapping)
		return 0;
	if (page_has_private(page) && !try_to_release_page(page, 0))
		return 0;
	return remove_mapping(mapping, page);
}

extern "C" int truncate_inode_page(struct address_space *mapping, struct page *page)
{
	VM_BUG_ON_PAGE(PageTail(page), page);

	if (page->mapping != mapping)
		return -EIO;

	truncate_cleanup_page(mapping, page);
	delete_from_page_cache(page);
	return 0;
}

extern "C" int generic_error_remove_page(struct address_space *mapping, struct page *page)
{
	if (!mapping)
		return -EINVAL;
	/* Only regular files: a directory's pages may carry its structure. */
	if (!S_ISREG(mapping->host->i_mode))
		return -EIO;
	return truncate_inode_page(mapping, page);
}
EXPORT_SYMBOL(generic_error_remove_page);

/* Zeroes [from, to) of a locked page at the edge of a truncated range. */
static void truncate_partial_page(struct address_space *mapping, struct page *page,
				  unsigned from, unsigned to)
{
	wait_on_page_writeback(page);
	zero_user_segments(page, from, to, 0, 0);
	if (page_has_private(page))
		do_invalidatepage(page, from, to - from);
}

extern "C" void truncate_inode_pages_range(struct address_space *mapping, loff_t lstart,
					   loff_t lend)
{
	pgoff_t start; /* inclusive */
	pgoff_t end;   /* exclusive */
	unsigned int partial_start; /* inclusive */
	unsigned int partial_end;   /* exclusive */
	struct pagevec pvec;
	pgoff_t indices[PAGEVEC_SIZE];
	pgoff_t index;
	int i;

	if (mapping->nrpages == 0 && mapping->nrexceptional == 0)
		goto out;

	partial_start = lstart & (PAGE_SIZE - 1);
	partial_end = (lend + 1) & (PAGE_SIZE - 1);

	/* start is the first page wholly inside the range, end the first
	 * page after it; lend -1 means the end of the file. */
	start = (lstart + PAGE_SIZE - 1) >> PAGE_SHIFT;
	if (lend == -1)
		end = (pgoff_t)-1;
	else
		end = (lend + 1) >> PAGE_SHIFT;

	pagevec_init(&pvec);
	index = start;
	while (index < end &&
	       pagevec_lookup_entries(&pvec, mapping, index, min(end - index, (pgoff_t)PAGEVEC_SIZE),
				      indices)) {
		/* Pages locked here, deleted in one batch. */
		struct pagevec locked_pvec;

		pagevec_init(&locked_pvec);
		for (i = 0; i < pagevec_count(&pvec); i++) {
			struct page *page = pvec.pages[i];

			index = indices[i];
			if (index >= end)
				break;

			if (radix_tree_exceptional_entry(page))
				continue;

			if (!trylock_page(page))
				continue;
			WARN_ON(page_to_pgoff(page) != index);
			if (PageWriteback(page)) {
				unlock_page(page);
				continue;
			}
			if (page->mapping != mapping) {
				unlock_page(page);
				continue;
			}
			(void)pagevec_add(&locked_pvec, page);
		}
		for (i = 0; i < pagevec_count(&locked_pvec); i++)
			truncate_cleanup_page(mapping, locked_pvec.pages[i]);
		delete_from_page_cache_batch(mapping, &locked_pvec);
		for (i = 0; i < pagevec_count(&locked_pvec); i++)
			unlock_page(locked_pvec.pages[i]);
		truncate_exceptional_pvec_entries(mapping, &pvec, indices, end);
		pagevec_release(&pvec);
		cond_resched();
		index++;
	}
	if (partial_start) {
		struct page *page = find_lock_page(mapping, start - 1);

		if (page) {
			unsigned int top = PAGE_SIZE;

			if (start > end) {
				/* The whole range lies inside this page. */
				top = partial_end;
				partial_end = 0;
			}
			truncate_partial_page(mapping, page, partial_start, top);
			unlock_page(page);
			put_page(page);
		}
	}
	if (partial_end) {
		struct page *page = find_lock_page(mapping, end);

		if (page) {
			truncate_partial_page(mapping, page, 0, partial_end);
			unlock_page(page);
			put_page(page);
		}
	}
	/* Nothing whole to remove. */
	if (start >= end)
		goto out;

	index = start;
	for (;;) {
		cond_resched();
		if (!pagevec_lookup_entries(&pvec, mapping, index,
					    min(end - index, (pgoff_t)PAGEVEC_SIZE), indices)) {
			/* If all gone from start onwards, we're done */
			if (index == start)
				break;
			/* Otherwise restart to make sure all gone */
			index = start;
			continue;
		}
		if (index == start && indices[0] >= end) {
			/* All gone out of hole to be punched, we're done */
			pagevec_remove_exceptionals(&pvec);
			pagevec_release(&pvec);
			break;
		}

		for (i = 0; i < pagevec_count(&pvec); i++) {
			struct page *page = pvec.pages[i];

			index = indices[i];
			if (index >= end) {
				/* Restart punch to make sure all gone */
				index = start - 1;
				break;
			}

			if (radix_tree_exceptional_entry(page))
				continue;

			lock_page(page);
			WARN_ON(page_to_pgoff(page) != index);
			wait_on_page_writeback(page);
			(void)truncate_inode_page(mapping, page);
			unlock_page(page);
		}
		truncate_exceptional_pvec_entries(mapping, &pvec, indices, end);
		pagevec_release(&pvec);
		index++;
	}

out:
	return;
}
EXPORT_SYMBOL(truncate_inode_pages_range);

extern "C" void truncate_inode_pages(struct address_space *mapping, loff_t lstart)
{
	truncate_inode_pages_range(mapping, lstart, (loff_t)-1);
}
EXPORT_SYMBOL(truncate_inode_pages);

extern "C" void truncate_inode_pages_final(struct address_space *mapping)
{
	unsigned long nrexceptional;
	unsigned long nrpages;

	/* From now on reclaim stores no shadow entries here. */
	mapping_set_exiting(mapping);

	/* The page count first, then the shadows: a page replaced by a
	 * shadow is counted in one of them. */
	nrpages = mapping->nrpages;
	smp_rmb();
	nrexceptional = mapping->nrexceptional;

	if (nrpages || nrexceptional) {
		/* A tree change begun before AS_EXITING was visible has
		 * finished once we held the lock. */
		spin_lock_irq(&mapping->i_pages.xa_lock);
		spin_unlock_irq(&mapping->i_pages.xa_lock);

		truncate_inode_pages(mapping, 0);
	}
}
EXPORT_SYMBOL(truncate_inode_pages_final);

extern "C" unsigned long invalidate_mapping_pages(struct address_space *mapping,
						  pgoff_t start, pgoff_t end)
{
	pgoff_t indices[PAGEVEC_SIZE];
	struct pagevec pvec;
	pgoff_t index = start;
	unsigned long ret;
	unsigned long count = 0;
	int i;

	pagevec_init(&pvec);
	while (index <= end &&
	       pagevec_lookup_entries(&pvec, mapping, index,
				      min(end - index, (pgoff_t)PAGEVEC_SIZE - 1) + 1, indices)) {
		for (i = 0; i < pagevec_count(&pvec); i++) {
			struct page *page = pvec.pages[i];

			index = indices[i];
			if (index > end)
				break;

			if (radix_tree_exceptional_entry(page)) {
				(void)invalidate_exceptional_entry(mapping, index, page);
				continue;
			}

			if (!trylock_page(page))
				continue;
			WARN_ON(page_to_pgoff(page) != index);
			ret = invalidate_inode_page(page);
			unlock_page(page);
			/* A page that could not go is a hint for reclaim. */
			if (!ret)
				deactivate_file_page(page);
			count += ret;
		}
		pagevec_remove_exceptionals(&pvec);
		pagevec_release(&pvec);
		cond_resched();
		/* The last index: nothing follows it. */
		if (index == (pgoff_t)-1)
			break;
		index++;
	}
	return count;
}
EXPORT_SYMBOL(invalidate_mapping_pages);

/* Hard removal of one locked, unmapped page: fails (0) if it is dirty or
 * its private data cannot be released. */
static int invalidate_complete_page2(struct address_space *mapping, struct page *page)
{
	unsigned long flags;

	if (page->mapping != mapping)
		return 0;

	if (page_has_private(page) && !try_to_release_page(page, GFP_KERNEL))
		return 0;

	spin_lock_irqsave(&mapping->i_pages.xa_lock, flags);
	if (PageDirty(page))
		goto failed;

	BUG_ON(page_has_private(page));
	__delete_from_page_cache(page, NULL);
	spin_unlock_irqrestore(&mapping->i_pages.xa_lock, flags);

	if (mapping->a_ops->freepage)
		mapping->a_ops->freepage(page);

	put_page(page); /* pagecache ref */
	return 1;
failed:
	spin_unlock_irqrestore(&mapping->i_pages.xa_lock, flags);
	return 0;
}

static int do_launder_page(struct address_space *mapping, struct page *page)
{
	if (!PageDirty(page))
		return 0;
	if (page->mapping != mapping || mapping->a_ops->launder_page == NULL)
		return 0;
	return mapping->a_ops->launder_page(page);
}

extern "C" int invalidate_inode_pages2_range(struct address_space *mapping, pgoff_t start,
					     pgoff_t end)
{
	pgoff_t indices[PAGEVEC_SIZE];
	struct pagevec pvec;
	pgoff_t index;
	int i;
	int ret = 0;
	int ret2 = 0;
	int did_range_unmap = 0;

	if (mapping->nrpages == 0 && mapping->nrexceptional == 0)
		goto out;

	pagevec_init(&pvec);
	index = start;
	while (index <= end &&
	       pagevec_lookup_entries(&pvec, mapping, index,
				      min(end - index, (pgoff_t)PAGEVEC_SIZE - 1) + 1, indices)) {
		for (i = 0; i < pagevec_count(&pvec); i++) {
			struct page *page = pvec.pages[i];

			index = indices[i];
			if (index > end)
				break;

			if (radix_tree_exceptional_entry(page)) {
				if (!invalidate_exceptional_entry2(mapping, index, page))
					ret = -EBUSY;
				continue;
			}

			lock_page(page);
			WARN_ON(page_to_pgoff(page) != index);
			if (page->mapping != mapping) {
				unlock_page(page);
				continue;
			}
			wait_on_page_writeback(page);
			if (page_mapped(page)) {
				if (!did_range_unmap) {
					/* Zap the rest of the file in one hit. */
					unmap_mapping_pages(mapping, index, (1 + end - index), false);
					did_range_unmap = 1;
				} else {
					/* Just zap this page */
					unmap_mapping_pages(mapping, index, 1, false);
				}
			}
			BUG_ON(page_mapped(page));
			ret2 = do_launder_page(mapping, page);
			if (ret2 == 0) {
				if (!invalidate_complete_page2(mapping, page))
					ret2 = -EBUSY;
			}
			if (ret2 < 0)
				ret = ret2;
			unlock_page(page);
		}
		pagevec_remove_exceptionals(&pvec);
		pagevec_release(&pvec);
		cond_resched();
		if (index == (pgoff_t)-1)
			break;
		index++;
	}
out:
	return ret;
}
EXPORT_SYMBOL(invalidate_inode_pages2_range);

extern "C" int invalidate_inode_pages2(struct address_space *mapping)
{
	return invalidate_inode_pages2_range(mapping, 0, (pgoff_t)-1);
}
EXPORT_SYMBOL(invalidate_inode_pages2);

extern "C" void truncate_pagecache(struct inode *inode, loff_t newsize)
{
	struct address_space *mapping = inode->i_mapping;
	loff_t holebegin = roundup(newsize, PAGE_SIZE);

	/* Private copies made between the two unmaps must go too. */
	unmap_mapping_range(mapping, holebegin, 0, 1);
	truncate_inode_pages(mapping, newsize);
	unmap_mapping_range(mapping, holebegin, 0, 1);
}
EXPORT_SYMBOL(truncate_pagecache);

extern "C" void truncate_setsize(struct inode *inode, loff_t newsize)
{
	loff_t oldsize = inode->i_size;

	i_size_write(inode, newsize);
	if (newsize > oldsize)
		pagecache_isize_extended(inode, oldsize, newsize);
	truncate_pagecache(inode, newsize);
}
EXPORT_SYMBOL(truncate_setsize);

extern "C" void pagecache_isize_extended(struct inode *inode, loff_t from, loff_t to)
{
	int bsize = i_blocksize(inode);
	loff_t rounded_from;
	struct page *page;
	pgoff_t index;

	WARN_ON(to > inode->i_size);

	if (from >= to || bsize == PAGE_SIZE)
		return;
	/* Page straddling `from' is wholly inside the file or a block of it
	 * did not become part of the file? */
	rounded_from = roundup(from, bsize);
	if (to <= rounded_from || !(rounded_from & (PAGE_SIZE - 1)))
		return;

	index = from >> PAGE_SHIFT;
	page = find_lock_page(inode->i_mapping, index);
	if (!page)
		return;
	/* The next write through a mapping must fault so the file system
	 * can allocate the new blocks. */
	if (page_mkclean(page))
		(void)set_page_dirty(page);
	unlock_page(page);
	put_page(page);
}
EXPORT_SYMBOL(pagecache_isize_extended);

extern "C" void truncate_pagecache_range(struct inode *inode, loff_t lstart, loff_t lend)
{
	struct address_space *mapping = inode->i_mapping;
	loff_t unmap_start = roundup(lstart, PAGE_SIZE);
	loff_t unmap_end = rounddown(1 + lend, PAGE_SIZE) - 1;

	/* Only whole pages are unmapped; partial ones stay mapped with their
	 * zeroed bytes. */
	if ((u64)unmap_end > (u64)unmap_start)
		unmap_mapping_range(mapping, unmap_start, 1 + unmap_end - unmap_start, 0);
	truncate_inode_pages_range(mapping, lstart, lend);
}
EXPORT_SYMBOL(truncate_pagecache_range);
