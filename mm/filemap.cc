/* The page cache. */

#include <tarel/errno.h>
#include <tarel/start_kernel.h>

/* Temporary: The page cache comes with its subsystem. */
extern "C" void pagecache_init(void)
{
}

#include <tarel/fs.h>

/* Temporary: without page-cache pages there is nothing to write back or
 * wait for, and no write-back error can be recorded; the page cache
 * replaces these bodies. */
extern "C" int file_write_and_wait_range(struct file *file, loff_t start, loff_t end)
{
	return 0;
}

extern "C" int file_check_and_advance_wb_err(struct file *file)
{
	return 0;
}

#include <tarel/pagemap.h>

/* Temporary: no mapping holds pages until the page cache lands, and none
 * can be added; these bodies say so. */
extern "C" struct page *grab_cache_page_write_begin(struct address_space *mapping,
						    pgoff_t index, unsigned flags)
{
	return nullptr;
}

extern "C" struct page *find_get_page(struct address_space *mapping, pgoff_t offset)
{
	return nullptr;
}

extern "C" struct page *read_cache_page(struct address_space *mapping, pgoff_t index,
					int (*filler)(void *, struct page *), void *data)
{
	return (struct page *)ERR_PTR(-ENOMEM);
}

/* Temporary: nobody can wait on a page lock before the page cache, so
 * unlocking only clears the bit. */
extern "C" void unlock_page(struct page *page)
{
	clear_bit_unlock(PG_locked, &page->flags);
}

extern "C" int pagecache_write_begin(struct file *file, struct address_space *mapping,
				     loff_t pos, unsigned len, unsigned flags,
				     struct page **pagep, void **fsdata)
{
	const struct address_space_operations *aops = mapping->a_ops;

	return aops->write_begin(file, mapping, pos, len, flags, pagep, fsdata);
}

extern "C" int pagecache_write_end(struct file *file, struct address_space *mapping, loff_t pos,
				   unsigned len, unsigned copied, struct page *page, void *fsdata)
{
	const struct address_space_operations *aops = mapping->a_ops;

	return aops->write_end(file, mapping, pos, len, copied, page, fsdata);
}

/* Temporary: dirty pages are only marked until writeback lands. */
extern "C" int set_page_dirty(struct page *page)
{
	struct address_space *mapping = page->mapping;

	if (likely(mapping)) {
		int (*spd)(struct page *) = mapping->a_ops->set_page_dirty;

		if (spd)
			return spd(page);
	}
	if (!PageDirty(page))
		return !TestSetPageDirty(page);
	return 0;
}

extern "C" int __set_page_dirty_no_writeback(struct page *page)
{
	if (!PageDirty(page))
		return !TestSetPageDirty(page);
	return 0;
}
