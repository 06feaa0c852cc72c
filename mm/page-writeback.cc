/* Dirty pages and their writeback state: marking pages dirty with the
 * tree tags and the counters, cleaning them for I/O, and starting and
 * ending a page's writeback.
 *
 * Temporary: the dirty limits, the throttle and the writeback contexts
 * come with writeback.  Every device there is today (the no-op device and
 * the test devices) neither accounts dirty pages nor writes back, for
 * which the bodies here are exact. */

#include <tarel/backing-dev.h>
#include <tarel/bug.h>
#include <tarel/export.h>
#include <tarel/fs.h>
#include <tarel/mm.h>
#include <tarel/pagemap.h>
#include <tarel/printk.h>
#include <tarel/radix-tree.h>
#include <tarel/vmstat.h>
#include <tarel/writeback.h>

/* Temporary: nothing to set up until the dirty limits exist. */
extern "C" void page_writeback_init(void)
{
}

/* Temporary: the writepages walk comes with writeback; no mapping of a
 * device that writes back exists yet. */
extern "C" int do_writepages(struct address_space *mapping, struct writeback_control *wbc)
{
	return 0;
}

extern "C" void balance_dirty_pages_ratelimited(struct address_space *mapping)
{
	struct backing_dev_info *bdi = inode_to_bdi(mapping->host);

	if (!bdi_cap_account_dirty(bdi))
		return;
	/* Temporary: the throttle comes with the dirty limits. */
	WARN_ONCE(1, "dirty pages of a device that accounts them are not throttled\n");
}
EXPORT_SYMBOL(balance_dirty_pages_ratelimited);

extern "C" void account_page_dirtied(struct page *page, struct address_space *mapping)
{
	struct inode *inode = mapping->host;

	if (!mapping_cap_account_dirty(mapping))
		return;
	(void)inode;
	__inc_node_page_state(page, NR_FILE_DIRTY);
	__inc_zone_page_state(page, NR_ZONE_WRITE_PENDING);
	__inc_node_page_state(page, NR_DIRTIED);
}

extern "C" void account_page_cleaned(struct page *page, struct address_space *mapping,
				     struct bdi_writeback *wb)
{
	if (!mapping_cap_account_dirty(mapping))
		return;
	dec_node_page_state(page, NR_FILE_DIRTY);
	dec_zone_page_state(page, NR_ZONE_WRITE_PENDING);
}

extern "C" int __set_page_dirty_no_writeback(struct page *page)
{
	if (!PageDirty(page))
		return !TestSetPageDirty(page);
	return 0;
}
EXPORT_SYMBOL(__set_page_dirty_no_writeback);

extern "C" int __set_page_dirty_nobuffers(struct page *page)
{
	struct address_space *mapping;
	unsigned long flags;

	if (TestSetPageDirty(page))
		return 0;
	mapping = page_mapping(page);
	if (!mapping)
		return 1;

	spin_lock_irqsave(&mapping->i_pages.xa_lock, flags);
	BUG_ON(page_mapping(page) != mapping);
	WARN_ON_ONCE(!PagePrivate(page) && !PageUptodate(page));
	account_page_dirtied(page, mapping);
	(void)radix_tree_tag_set(&mapping->i_pages, page_index(page), PAGECACHE_TAG_DIRTY);
	spin_unlock_irqrestore(&mapping->i_pages.xa_lock, flags);

	if (mapping->host)
		__mark_inode_dirty(mapping->host, I_DIRTY_PAGES);
	return 1;
}
EXPORT_SYMBOL(__set_page_dirty_nobuffers);

extern "C" int set_page_dirty(struct page *page)
{
	struct address_space *mapping = page_mapping(page);

	page = compound_head(page);
	if (likely(mapping)) {
		int (*spd)(struct page *) = mapping->a_ops->set_page_dirty;

		/* A leftover readahead marker or reclaim hint would make
		 * reclaim rotate a page that is about to be written. */
		if (PageReclaim(page))
			ClearPageReclaim(page);
		if (!spd)
			spd = __set_page_dirty_nobuffers; /* Temporary: buffer heads */
		return spd(page);
	}
	if (!PageDirty(page))
		return !TestSetPageDirty(page);
	return 0;
}
EXPORT_SYMBOL(set_page_dirty);

extern "C" int set_page_dirty_lock(struct page *page)
{
	int ret;

	lock_page(page);
	ret = set_page_dirty(page);
	unlock_page(page);
	return ret;
}
EXPORT_SYMBOL(set_page_dirty_lock);

extern "C" void __cancel_dirty_page(struct page *page)
{
	struct address_space *mapping = page_mapping(page);

	if (mapping && mapping_cap_account_dirty(mapping)) {
		if (TestClearPageDirty(page))
			account_page_cleaned(page, mapping, NULL);
	} else {
		ClearPageDirty(page);
	}
}
EXPORT_SYMBOL(__cancel_dirty_page);

extern "C" int clear_page_dirty_for_io(struct page *page)
{
	struct address_space *mapping = page_mapping(page);

	BUG_ON(!PageLocked(page));
	if (mapping && mapping_cap_account_dirty(mapping)) {
		/* Temporary: moving the page tables' dirty bits into the page
		 * (page_mkclean) comes with reverse mapping. */
		if (TestClearPageDirty(page)) {
			dec_node_page_state(page, NR_FILE_DIRTY);
			dec_zone_page_state(page, NR_ZONE_WRITE_PENDING);
			return 1;
		}
		return 0;
	}
	return TestClearPageDirty(page);
}
EXPORT_SYMBOL(clear_page_dirty_for_io);

extern "C" int test_clear_page_writeback(struct page *page)
{
	struct address_space *mapping = page_mapping(page);
	int ret;

	if (mapping && mapping_use_writeback_tags(mapping)) {
		unsigned long flags;

		spin_lock_irqsave(&mapping->i_pages.xa_lock, flags);
		ret = TestClearPageWriteback(page);
		if (ret)
			(void)radix_tree_tag_clear(&mapping->i_pages, page_index(page),
						   PAGECACHE_TAG_WRITEBACK);
		/* Temporary: the per-context counters and the super block's
		 * list of inodes under writeback come with writeback. */
		spin_unlock_irqrestore(&mapping->i_pages.xa_lock, flags);
	} else {
		ret = TestClearPageWriteback(page);
	}
	/* From here the page may be freed: only its node and zone count. */
	if (ret) {
		dec_node_page_state(page, NR_WRITEBACK);
		dec_zone_page_state(page, NR_ZONE_WRITE_PENDING);
		inc_node_page_state(page, NR_WRITTEN);
	}
	return ret;
}

extern "C" int __test_set_page_writeback(struct page *page, bool keep_write)
{
	struct address_space *mapping = page_mapping(page);
	int ret;

	if (mapping && mapping_use_writeback_tags(mapping)) {
		unsigned long flags;

		spin_lock_irqsave(&mapping->i_pages.xa_lock, flags);
		ret = TestSetPageWriteback(page);
		if (!ret)
			(void)radix_tree_tag_set(&mapping->i_pages, page_index(page),
						 PAGECACHE_TAG_WRITEBACK);
		if (!PageDirty(page))
			(void)radix_tree_tag_clear(&mapping->i_pages, page_index(page),
						   PAGECACHE_TAG_DIRTY);
		if (!keep_write)
			(void)radix_tree_tag_clear(&mapping->i_pages, page_index(page),
						   PAGECACHE_TAG_TOWRITE);
		spin_unlock_irqrestore(&mapping->i_pages.xa_lock, flags);
	} else {
		ret = TestSetPageWriteback(page);
	}
	if (!ret) {
		inc_node_page_state(page, NR_WRITEBACK);
		inc_zone_page_state(page, NR_ZONE_WRITE_PENDING);
	}
	return ret;
}
EXPORT_SYMBOL(__test_set_page_writeback);

extern "C" void wait_for_stable_page(struct page *page)
{
	struct address_space *mapping = page_mapping(page);

	if (mapping && bdi_cap_stable_pages_required(inode_to_bdi(mapping->host)))
		wait_on_page_writeback(page);
}
EXPORT_SYMBOL(wait_for_stable_page);
