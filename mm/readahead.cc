/* Readahead: a window per open file, moved by cache misses and by a
 * marker page inside the previous window, grown geometrically up to the
 * device's maximum, and read as one batch; and the readahead and
 * fadvise64 calls that share the advice code. */

#include <tarel/backing-dev.h>
#include <tarel/errno.h>
#include <tarel/export.h>
#include <tarel/file.h>
#include <tarel/fs.h>
#include <tarel/gfp.h>
#include <tarel/kernel.h>
#include <tarel/list.h>
#include <tarel/mm.h>
#include <tarel/pagemap.h>
#include <tarel/rcupdate.h>
#include <tarel/sched.h>
#include <tarel/swap.h>
#include <tarel/syscalls.h>
#include <tarel/writeback.h>

#include "internal.h"
#include "readahead_window.h"

extern "C" void file_ra_state_init(struct file_ra_state *ra, struct address_space *mapping)
{
	ra->ra_pages = inode_to_bdi(mapping->host)->ra_pages;
	ra->prev_pos = -1;
}
EXPORT_SYMBOL(file_ra_state_init);

/* Invalidates a page the filler path could not put in the cache. */
static void read_cache_pages_invalidate_page(struct address_space *mapping, struct page *page)
{
	if (page_has_private(page)) {
		if (!trylock_page(page))
			BUG();
		page->mapping = mapping;
		do_invalidatepage(page, 0, PAGE_SIZE);
		page->mapping = NULL;
		unlock_page(page);
	}
	put_page(page);
}

static void read_cache_pages_invalidate_pages(struct address_space *mapping,
					      struct list_head *pages)
{
	struct page *victim;

	while (!list_empty(pages)) {
		victim = list_entry(pages->prev, struct page, lru);
		list_del(&victim->lru);
		read_cache_pages_invalidate_page(mapping, victim);
	}
}

extern "C" int read_cache_pages(struct address_space *mapping, struct list_head *pages,
				int (*filler)(void *, struct page *), void *data)
{
	struct page *page;
	int ret = 0;

	while (!list_empty(pages)) {
		page = list_entry(pages->prev, struct page, lru);
		list_del(&page->lru);
		if (add_to_page_cache_lru(page, mapping, page->index,
					  mapping_gfp_mask(mapping) | __GFP_NORETRY | __GFP_NOWARN)) {
			read_cache_pages_invalidate_page(mapping, page);
			continue;
		}
		put_page(page);

		ret = filler(data, page);
		if (unlikely(ret)) {
			read_cache_pages_invalidate_pages(mapping, pages);
			break;
		}
		/* Temporary: per-task I/O accounting comes with task
		 * statistics. */
	}
	return ret;
}
EXPORT_SYMBOL(read_cache_pages);

/* Reads the pages of a list (each at its index) through readpages, or one
 * by one through readpage.  Temporary: block plugging comes with the
 * block layer. */
extern "C" int read_pages(struct address_space *mapping, struct file *filp,
			  struct list_head *pages, unsigned int nr_pages, gfp_t gfp)
{
	int ret;

	if (mapping->a_ops->readpages) {
		ret = mapping->a_ops->readpages(filp, mapping, pages, nr_pages);
		/* Clean up the remaining pages */
		put_pages_list(pages);
		return ret;
	}

	for (unsigned page_idx = 0; page_idx < nr_pages; page_idx++) {
		struct page *page = list_entry(pages->prev, struct page, lru);

		list_del(&page->lru);
		if (!add_to_page_cache_lru(page, mapping, page->index, gfp))
			(void)mapping->a_ops->readpage(filp, page);
		put_page(page);
	}
	return 0;
}

extern "C" unsigned int __do_page_cache_readahead(struct address_space *mapping,
						  struct file *filp, pgoff_t offset,
						  unsigned long nr_to_read,
						  unsigned long lookahead_size)
{
	struct inode *inode = mapping->host;
	struct page *page;
	unsigned long end_index; /* The last page we want to read */
	LIST_HEAD(page_pool);
	unsigned long page_idx;
	unsigned int nr_pages = 0;
	loff_t isize = i_size_read(inode);
	gfp_t gfp_mask = mapping_gfp_mask(mapping) | __GFP_NORETRY | __GFP_NOWARN;

	if (isize == 0)
		goto out;

	end_index = ((isize - 1) >> PAGE_SHIFT);

	/* Allocate the pages first, then submit them as one batch; a cached
	 * page in the middle splits the batch. */
	for (page_idx = 0; page_idx < nr_to_read; page_idx++) {
		pgoff_t page_offset = offset + page_idx;

		if (page_offset > end_index)
			break;

		rcu_read_lock();
		page = (struct page *)radix_tree_lookup(&mapping->i_pages, page_offset);
		rcu_read_unlock();
		if (page && !radix_tree_exceptional_entry(page)) {
			/* Page already present?  Kick off the current batch of
			 * contiguous pages before continuing with the next
			 * batch. */
			if (nr_pages)
				(void)read_pages(mapping, filp, &page_pool, nr_pages, gfp_mask);
			nr_pages = 0;
			continue;
		}

		page = __page_cache_alloc(gfp_mask);
		if (!page)
			break;
		page->index = page_offset;
		list_add(&page->lru, &page_pool);
		if (page_idx == nr_to_read - lookahead_size)
			SetPageReadahead(page);
		nr_pages++;
	}

	/* I/O errors are not reported here: a page whose read fails stays not
	 * up to date, and the reader sees that. */
	if (nr_pages)
		(void)read_pages(mapping, filp, &page_pool, nr_pages, gfp_mask);
	BUG_ON(!list_empty(&page_pool));
out:
	return nr_pages;
}

extern "C" int force_page_cache_readahead(struct address_space *mapping, struct file *filp,
					  pgoff_t offset, unsigned long nr_to_read)
{
	struct backing_dev_info *bdi = inode_to_bdi(mapping->host);
	struct file_ra_state *ra = &filp->f_ra;
	unsigned long max_pages;

	if (unlikely(!mapping->a_ops->readpage && !mapping->a_ops->readpages))
		return -EINVAL;

	/* Limit to the larger of the device's I/O size and the file's
	 * window. */
	max_pages = max_t(unsigned long, bdi->io_pages, ra->ra_pages);
	nr_to_read = min(nr_to_read, max_pages);
	while (nr_to_read) {
		unsigned long this_chunk = (2 * 1024 * 1024) / PAGE_SIZE;

		if (this_chunk > nr_to_read)
			this_chunk = nr_to_read;
		(void)__do_page_cache_readahead(mapping, filp, offset, this_chunk, 0);

		offset += this_chunk;
		nr_to_read -= this_chunk;
	}
	return 0;
}

static unsigned long ra_submit(struct file_ra_state *ra, struct address_space *mapping,
			       struct file *filp)
{
	return __do_page_cache_readahead(mapping, filp, ra->start, ra->size, ra->async_size);
}

/* The window logic's probes of the tree, made only when it asks. */
static pgoff_t ra_probe_next_hole(void *arg, pgoff_t index, unsigned long max)
{
	struct address_space *mapping = (struct address_space *)arg;
	pgoff_t hole;

	rcu_read_lock();
	hole = page_cache_next_hole(mapping, index, max);
	rcu_read_unlock();
	return hole;
}

static pgoff_t ra_probe_prev_hole(void *arg, pgoff_t index, unsigned long max)
{
	struct address_space *mapping = (struct address_space *)arg;
	pgoff_t hole;

	rcu_read_lock();
	hole = page_cache_prev_hole(mapping, index, max);
	rcu_read_unlock();
	return hole;
}

static unsigned long ondemand_readahead(struct address_space *mapping, struct file_ra_state *ra,
				       struct file *filp, bool hit_readahead_marker,
				       pgoff_t offset, unsigned long req_size)
{
	struct backing_dev_info *bdi = inode_to_bdi(mapping->host);
	const struct ra_probes probes = { mapping, ra_probe_next_hole, ra_probe_prev_hole };
	struct ra_window win = { ra->start, ra->size, ra->async_size, ra->prev_pos };
	enum ra_action action;

	action = ra_window_step(&win, &probes, ra->ra_pages, bdi->io_pages, hit_readahead_marker,
				offset, req_size);
	switch (action) {
	case RA_NONE:
		return 0;
	case RA_EXACT:
		/* A random read: just the request, the window stays. */
		return __do_page_cache_readahead(mapping, filp, offset, req_size, 0);
	case RA_WINDOW:
		break;
	}
	ra->start = win.start;
	ra->size = win.size;
	ra->async_size = win.async_size;
	return ra_submit(ra, mapping, filp);
}

extern "C" void page_cache_sync_readahead(struct address_space *mapping,
					  struct file_ra_state *ra, struct file *filp,
					  pgoff_t offset, unsigned long req_size)
{
	/* no read-ahead */
	if (!ra->ra_pages)
		return;

	/* Temporary: I/O control groups come with control groups; none
	 * reports congestion. */

	/* be dumb */
	if (filp && (filp->f_mode & FILE_MODE_RANDOM_ACCESS)) {
		(void)force_page_cache_readahead(mapping, filp, offset, req_size);
		return;
	}

	/* do read-ahead */
	(void)ondemand_readahead(mapping, ra, filp, false, offset, req_size);
}
EXPORT_SYMBOL(page_cache_sync_readahead);

extern "C" void page_cache_async_readahead(struct address_space *mapping,
					   struct file_ra_state *ra, struct file *filp,
					   struct page *page, pgoff_t offset,
					   unsigned long req_size)
{
	/* no read-ahead */
	if (!ra->ra_pages)
		return;

	/* Same bit is used for PG_readahead and PG_reclaim. */
	if (PageWriteback(page))
		return;

	ClearPageReadahead(page);

	/* Defer asynchronous read-ahead on IO congestion. */
	if (inode_read_congested(mapping->host))
		return;

	/* do read-ahead */
	(void)ondemand_readahead(mapping, ra, filp, true, offset, req_size);
}
EXPORT_SYMBOL(page_cache_async_readahead);

/* ----- advice ----- */

#define POSIX_FADV_NORMAL 0
#define POSIX_FADV_RANDOM 1
#define POSIX_FADV_SEQUENTIAL 2
#define POSIX_FADV_WILLNEED 3
#define POSIX_FADV_DONTNEED 4
#define POSIX_FADV_NOREUSE 5

extern "C" int vfs_fadvise(struct file *file, loff_t offset, loff_t len, int advice)
{
	struct inode *inode;
	struct address_space *mapping;
	struct backing_dev_info *bdi;
	loff_t endbyte; /* inclusive */
	pgoff_t start_index;
	pgoff_t end_index;
	unsigned long nrpages;

	if (file->f_op->fadvise)
		return file->f_op->fadvise(file, offset, len, advice);

	inode = file_inode(file);
	if (S_ISFIFO(inode->i_mode))
		return -ESPIPE;

	mapping = file->f_mapping;
	if (!mapping || len < 0)
		return -EINVAL;

	bdi = inode_to_bdi(mapping->host);

	if (IS_DAX(inode) || (bdi == &noop_backing_dev_info)) {
		switch (advice) {
		case POSIX_FADV_NORMAL:
		case POSIX_FADV_RANDOM:
		case POSIX_FADV_SEQUENTIAL:
		case POSIX_FADV_WILLNEED:
		case POSIX_FADV_NOREUSE:
		case POSIX_FADV_DONTNEED:
			/* no bad return value, but ignore advice */
			return 0;
		default:
			return -EINVAL;
		}
	}

	/* Careful about overflows: len 0 or a sum past the largest position
	 * means up to the end. */
	endbyte = (loff_t)((u64)offset + (u64)len);
	if (!len || endbyte < len)
		endbyte = -1;
	else
		endbyte--; /* inclusive */

	switch (advice) {
	case POSIX_FADV_NORMAL:
		file->f_ra.ra_pages = bdi->ra_pages;
		spin_lock(&file->f_lock);
		file->f_mode &= ~FILE_MODE_RANDOM_ACCESS;
		spin_unlock(&file->f_lock);
		break;
	case POSIX_FADV_RANDOM:
		spin_lock(&file->f_lock);
		file->f_mode |= FILE_MODE_RANDOM_ACCESS;
		spin_unlock(&file->f_lock);
		break;
	case POSIX_FADV_SEQUENTIAL:
		file->f_ra.ra_pages = bdi->ra_pages * 2;
		spin_lock(&file->f_lock);
		file->f_mode &= ~FILE_MODE_RANDOM_ACCESS;
		spin_unlock(&file->f_lock);
		break;
	case POSIX_FADV_WILLNEED:
		/* First and last PARTIAL page! */
		start_index = offset >> PAGE_SHIFT;
		end_index = endbyte >> PAGE_SHIFT;

		/* Careful about overflow on the "+1" */
		nrpages = end_index - start_index + 1;
		if (!nrpages)
			nrpages = ~0UL;

		(void)force_page_cache_readahead(mapping, file, start_index, nrpages);
		break;
	case POSIX_FADV_NOREUSE:
		break;
	case POSIX_FADV_DONTNEED:
		if (!inode_write_congested(mapping->host))
			(void)__filemap_fdatawrite_range(mapping, offset, endbyte, WB_SYNC_NONE);

		/* Only whole pages go: a partial last page is kept unless the
		 * range ends at the file's last byte. */
		start_index = (offset + (PAGE_SIZE - 1)) >> PAGE_SHIFT;
		end_index = (endbyte >> PAGE_SHIFT);
		if ((endbyte & ~PAGE_MASK) != ~PAGE_MASK && endbyte != inode->i_size - 1) {
			/* First page is tricky as 0 - 1 = -1, but pgoff_t is
			 * unsigned, so the end_index >= start_index check below
			 * would be true and we'll discard the whole file cache
			 * which is not what was asked. */
			if (end_index == 0)
				break;
			end_index--;
		}

		if (end_index >= start_index) {
			unsigned long count;

			lru_add_drain();
			count = invalidate_mapping_pages(mapping, start_index, end_index);

			/* Pages still in other processors' pending LRU
			 * additions could not go: drain them all and retry. */
			if (count < (end_index - start_index + 1)) {
				lru_add_drain_all();
				(void)invalidate_mapping_pages(mapping, start_index, end_index);
			}
		}
		break;
	default:
		return -EINVAL;
	}
	return 0;
}
EXPORT_SYMBOL(vfs_fadvise);

/* A descriptor for the advice calls: open, and not for path use only.
 * Temporary: the descriptor table's light lookup for them (__fdget)
 * comes with open files; this is the raw lookup without path-only
 * descriptors. */
static struct fd fadvise_fdget(int fd)
{
	struct fd f = fdget_raw(fd);

	if (f.file && (f.file->f_mode & FILE_MODE_PATH_ONLY)) {
		fdput(f);
		return (struct fd){ NULL, 0 };
	}
	return f;
}

extern "C" int ksys_fadvise64_64(int fd, loff_t offset, loff_t len, int advice)
{
	struct fd f = fadvise_fdget(fd);
	int ret;

	if (!f.file)
		return -EBADF;
	ret = vfs_fadvise(f.file, offset, len, advice);
	fdput(f);
	return ret;
}

SYSCALL_DEFINE4(fadvise64_64, int, fd, loff_t, offset, loff_t, len, int, advice)
{
	return ksys_fadvise64_64(fd, offset, len, advice);
}

SYSCALL_DEFINE4(fadvise64, int, fd, loff_t, offset, size_t, len, int, advice)
{
	return ksys_fadvise64_64(fd, offset, len, advice);
}

extern "C" ssize_t ksys_readahead(int fd, loff_t offset, size_t count)
{
	ssize_t ret;
	struct fd f;

	ret = -EBADF;
	f = fadvise_fdget(fd);
	if (!f.file || !(f.file->f_mode & FILE_MODE_READ))
		goto out;

	/* The rest of the checks are done by vfs_fadvise; but only regular
	 * files with a mapping and its operations read ahead. */
	ret = -EINVAL;
	if (!f.file->f_mapping || !f.file->f_mapping->a_ops ||
	    !S_ISREG(file_inode(f.file)->i_mode))
		goto out;

	ret = vfs_fadvise(f.file, offset, count, POSIX_FADV_WILLNEED);
out:
	if (f.file)
		fdput(f);
	return ret;
}

SYSCALL_DEFINE3(readahead, int, fd, loff_t, offset, size_t, count)
{
	return ksys_readahead(fd, offset, count);
}
