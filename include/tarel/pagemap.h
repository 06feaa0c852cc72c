/* The page cache as file systems reach it: mapping flags and allocation
 * masks, and the calls that find, create, write and release the pages of
 * a mapping. */
#ifndef _TAREL_PAGEMAP_H
#define _TAREL_PAGEMAP_H

#include <tarel/bitops.h>
#include <tarel/fs.h>
#include <tarel/gfp.h>
#include <tarel/mm.h>
#include <tarel/mm_types.h>
#include <tarel/page-flags.h>
#include <tarel/string.h>
#include <tarel/wait.h>
#include <tarel/writeback.h>

/* Bits of address_space.flags. */
enum mapping_flags {
	AS_EIO = 0,
	AS_ENOSPC = 1,
	AS_MM_ALL_LOCKS = 2,
	AS_UNEVICTABLE = 3,
	AS_EXITING = 4,
	AS_NO_WRITEBACK_TAGS = 5,
};

/* write_begin flag: do not recurse into the file system. */
#define AOP_FLAG_NOFS 0x2

static inline void mapping_set_unevictable(struct address_space *mapping)
{
	set_bit(AS_UNEVICTABLE, &mapping->flags);
}

static inline bool mapping_unevictable(struct address_space *mapping)
{
	return mapping && test_bit(AS_UNEVICTABLE, &mapping->flags);
}

static inline gfp_t mapping_gfp_mask(struct address_space *mapping)
{
	return mapping->gfp_mask;
}

static inline gfp_t mapping_gfp_constraint(struct address_space *mapping, gfp_t gfp_mask)
{
	return mapping_gfp_mask(mapping) & gfp_mask;
}

static inline void mapping_set_gfp_mask(struct address_space *m, gfp_t mask)
{
	m->gfp_mask = mask;
}

/* Zeroes [start1, end1) and [start2, end2) of a page. */
static inline void zero_user_segments(struct page *page, unsigned start1, unsigned end1,
				      unsigned start2, unsigned end2)
{
	char *kaddr = (char *)page_address(page);

	if (end1 > start1)
		memset(kaddr + start1, 0, end1 - start1);
	if (end2 > start2)
		memset(kaddr + start2, 0, end2 - start2);
}

static inline void zero_user(struct page *page, unsigned start, unsigned size)
{
	zero_user_segments(page, start, start + size, 0, 0);
}

/* Tags of i_pages. */
#define PAGECACHE_TAG_DIRTY 0
#define PAGECACHE_TAG_WRITEBACK 1
#define PAGECACHE_TAG_TOWRITE 2

/* Flags of pagecache_get_page. */
#define FGP_ACCESSED 0x00000001
#define FGP_LOCK 0x00000002
#define FGP_CREAT 0x00000004
#define FGP_WRITE 0x00000008
#define FGP_NOFS 0x00000010
#define FGP_NOWAIT 0x00000020

/* A readpage result: the page was truncated and unlocked meanwhile. */
#define AOP_TRUNCATED_PAGE 0x80001

/* The largest page index (page_cache_next_hole wraps to 0 past it). */
#define PAGECACHE_MAX_INDEX (~0UL)

/* One task sleeping on a bit of a page, and the key its waker builds. */
struct wait_page_key {
	struct page *page;
	int bit_nr;
	int page_match;
};

struct wait_page_queue {
	struct page *page;
	int bit_nr;
	wait_queue_entry_t wait;
};

static inline void mapping_set_error(struct address_space *mapping, int error);

static inline pgoff_t page_index(struct page *page)
{
	return page->index;
}

/* Byte position of a page-cache page in its file. */
static inline loff_t page_offset(struct page *page)
{
	return ((loff_t)page->index) << PAGE_SHIFT;
}

/* Index of a page-cache page in its file, in pages. */
static inline pgoff_t page_to_pgoff(struct page *page)
{
	return page->index;
}

/* Assertions about one page: its state is dumped before the stop. */
#define VM_BUG_ON_PAGE(cond, page)                                               \
	do {                                                                     \
		if (unlikely(cond)) {                                            \
			dump_page(page, "VM_BUG_ON_PAGE(" #cond ")");            \
			BUG();                                                   \
		}                                                                \
	} while (0)

static inline bool PageReadahead(const struct page *page)
{
	return PageReclaim(page);
}

static inline void SetPageReadahead(struct page *page)
{
	SetPageReclaim(page);
}

static inline void ClearPageReadahead(struct page *page)
{
	ClearPageReclaim(page);
}

static inline bool TestClearPageReadahead(struct page *page)
{
	return TestClearPageReclaim(page);
}

static inline bool page_has_private(const struct page *page)
{
	return page->flags & (1UL << PG_private | 1UL << PG_private_2);
}

/* Takes a reference only if the page is not being freed. */
static inline bool page_cache_get_speculative(struct page *page)
{
	return atomic_inc_not_zero(&page->_refcount);
}

extern "C" {
struct page *__page_cache_alloc(gfp_t gfp);
int add_to_page_cache_locked(struct page *page, struct address_space *mapping, pgoff_t index,
			     gfp_t gfp_mask);
int add_to_page_cache_lru(struct page *page, struct address_space *mapping, pgoff_t index,
			  gfp_t gfp_mask);
int __add_to_page_cache_locked(struct page *page, struct address_space *mapping, pgoff_t offset,
			       gfp_t gfp_mask, void **shadowp);
void __delete_from_page_cache(struct page *page, void *shadow);
void delete_from_page_cache(struct page *page);
struct pagevec;
void delete_from_page_cache_batch(struct address_space *mapping, struct pagevec *pvec);
int replace_page_cache_page(struct page *old, struct page *new_page, gfp_t gfp_mask);
int page_cache_tree_insert(struct address_space *mapping, struct page *page, void **shadowp);
void unaccount_page_cache_page(struct address_space *mapping, struct page *page);

struct page *find_get_entry(struct address_space *mapping, pgoff_t offset);
struct page *find_lock_entry(struct address_space *mapping, pgoff_t offset);
struct page *pagecache_get_page(struct address_space *mapping, pgoff_t offset, int fgp_flags,
				gfp_t gfp_mask);
unsigned find_get_entries(struct address_space *mapping, pgoff_t start, unsigned int nr_entries,
			  struct page **entries, pgoff_t *indices);
unsigned find_get_pages_range(struct address_space *mapping, pgoff_t *start, pgoff_t end,
			      unsigned int nr_pages, struct page **pages);
unsigned find_get_pages_contig(struct address_space *mapping, pgoff_t start,
			       unsigned int nr_pages, struct page **pages);
unsigned find_get_pages_range_tag(struct address_space *mapping, pgoff_t *index, pgoff_t end,
				  int tag, unsigned int nr_pages, struct page **pages);
unsigned find_get_entries_tag(struct address_space *mapping, pgoff_t start, int tag,
			      unsigned int nr_entries, struct page **entries, pgoff_t *indices);
pgoff_t page_cache_next_hole(struct address_space *mapping, pgoff_t index,
			     unsigned long max_scan);
pgoff_t page_cache_prev_hole(struct address_space *mapping, pgoff_t index,
			     unsigned long max_scan);

void __lock_page(struct page *page);
int __lock_page_killable(struct page *page);
struct mm_struct;
int __lock_page_or_retry(struct page *page, struct mm_struct *mm, unsigned int flags);
void unlock_page(struct page *page);
void end_page_writeback(struct page *page);
void page_endio(struct page *page, bool is_write, int err);
void wait_on_page_bit(struct page *page, int bit_nr);
int wait_on_page_bit_killable(struct page *page, int bit_nr);
int wait_on_page_bit_common(wait_queue_head_t *q, struct page *page, int bit_nr, int state,
			    bool lock);
int wake_page_function(wait_queue_entry_t *wait, unsigned mode, int sync, void *arg);
void wake_up_page_bit(struct page *page, int bit_nr);
void add_page_wait_queue(struct page *page, wait_queue_entry_t *waiter);
wait_queue_head_t *page_waitqueue(struct page *page);
int try_to_release_page(struct page *page, gfp_t gfp_mask);

struct page *grab_cache_page_write_begin(struct address_space *mapping, pgoff_t index,
					 unsigned flags);
int pagecache_write_begin(struct file *file, struct address_space *mapping, loff_t pos,
			  unsigned len, unsigned flags, struct page **pagep, void **fsdata);
int pagecache_write_end(struct file *file, struct address_space *mapping, loff_t pos,
			unsigned len, unsigned copied, struct page *page, void *fsdata);
struct page *do_read_cache_page(struct address_space *mapping, pgoff_t index,
				int (*filler)(void *, struct page *), void *data, gfp_t gfp);
struct page *read_cache_page(struct address_space *mapping, pgoff_t index,
			     int (*filler)(void *, struct page *), void *data);
struct page *read_cache_page_gfp(struct address_space *mapping, pgoff_t index, gfp_t gfp);
int set_page_dirty(struct page *page);
int __set_page_dirty_no_writeback(struct page *page);

/* Readahead. */
void page_cache_sync_readahead(struct address_space *mapping, struct file_ra_state *ra,
			       struct file *filp, pgoff_t offset, unsigned long req_size);
void page_cache_async_readahead(struct address_space *mapping, struct file_ra_state *ra,
				struct file *filp, struct page *page, pgoff_t offset,
				unsigned long req_size);
int force_page_cache_readahead(struct address_space *mapping, struct file *filp, pgoff_t offset,
			       unsigned long nr_to_read);
unsigned int __do_page_cache_readahead(struct address_space *mapping, struct file *filp,
				       pgoff_t offset, unsigned long nr_to_read,
				       unsigned long lookahead_size);
int read_cache_pages(struct address_space *mapping, struct list_head *pages,
		     int (*filler)(void *, struct page *), void *data);

/* Temporary: buffer heads come with the block layer; no page carries
 * them, so there is nothing to free. */
int try_to_free_buffers(struct page *page);
void block_invalidatepage(struct page *page, unsigned int offset, unsigned int length);
/* Whether the mapping is a shared-memory (tmpfs) file's. */
bool shmem_mapping(struct address_space *mapping);

/* Locked entries of direct-access mappings: the entry at index once it
 * is unlocked (xa_lock held on entry and return), unlocking one, and
 * waking its waiters. */
void *get_unlocked_mapping_entry(struct address_space *mapping, pgoff_t index, void ***slotp);
void unlock_mapping_entry(struct address_space *mapping, pgoff_t index);
void dax_wake_mapping_entry_waiter(struct address_space *mapping, pgoff_t index, void *entry,
				   bool wake_all);
int wake_exceptional_entry_func(wait_queue_entry_t *wait, unsigned int mode, int sync,
				void *keyp);

/* Truncation and invalidation.
 * (index ranges are inclusive) */
int truncate_inode_page(struct address_space *mapping, struct page *page);
void truncate_cleanup_page(struct address_space *mapping, struct page *page);
int generic_error_remove_page(struct address_space *mapping, struct page *page);
int invalidate_inode_page(struct page *page);
void do_invalidatepage(struct page *page, unsigned int offset, unsigned int length);
}

static inline struct page *find_get_page(struct address_space *mapping, pgoff_t offset)
{
	return pagecache_get_page(mapping, offset, 0, 0);
}

static inline struct page *find_lock_page(struct address_space *mapping, pgoff_t offset)
{
	return pagecache_get_page(mapping, offset, FGP_LOCK, 0);
}

static inline struct page *find_or_create_page(struct address_space *mapping, pgoff_t offset,
					       gfp_t gfp_mask)
{
	return pagecache_get_page(mapping, offset, FGP_LOCK | FGP_ACCESSED | FGP_CREAT, gfp_mask);
}

static inline struct page *grab_cache_page(struct address_space *mapping, pgoff_t index)
{
	return find_or_create_page(mapping, index, mapping_gfp_mask(mapping));
}

static inline struct page *page_cache_alloc(struct address_space *x)
{
	return __page_cache_alloc(mapping_gfp_mask(x));
}

static inline struct page *read_mapping_page(struct address_space *mapping, pgoff_t index,
					     void *data)
{
	return read_cache_page(mapping, index, (int (*)(void *, struct page *))mapping->a_ops->readpage,
			       data);
}

static inline bool trylock_page(struct page *page)
{
	page = compound_head(page);
	return !test_and_set_bit_lock(PG_locked, &page->flags);
}

/* Sleeps uninterruptibly until the page lock is ours. */
static inline void lock_page(struct page *page)
{
	if (!trylock_page(page))
		__lock_page(page);
}

/* As lock_page, but a fatal signal ends the wait with -EINTR. */
static inline int lock_page_killable(struct page *page)
{
	if (!trylock_page(page))
		return __lock_page_killable(page);
	return 0;
}

static inline void wait_on_page_locked(struct page *page)
{
	if (PageLocked(page))
		wait_on_page_bit(compound_head(page), PG_locked);
}

static inline int wait_on_page_locked_killable(struct page *page)
{
	if (!PageLocked(page))
		return 0;
	return wait_on_page_bit_killable(compound_head(page), PG_locked);
}

static inline void wait_on_page_writeback(struct page *page)
{
	if (PageWriteback(page))
		wait_on_page_bit(page, PG_writeback);
}

/* Records a writeback error on the mapping: the error sequence every
 * opener reads, and the flags the older callers check. */
static inline void mapping_set_error(struct address_space *mapping, int error)
{
	if (likely(!error))
		return;
	__filemap_set_wb_err(mapping, error);
	if (error == -ENOSPC)
		set_bit(AS_ENOSPC, &mapping->flags);
	else
		set_bit(AS_EIO, &mapping->flags);
}

static inline bool mapping_exiting(struct address_space *mapping)
{
	return test_bit(AS_EXITING, &mapping->flags);
}

static inline void mapping_set_exiting(struct address_space *mapping)
{
	set_bit(AS_EXITING, &mapping->flags);
}

static inline bool mapping_use_writeback_tags(struct address_space *mapping)
{
	return !test_bit(AS_NO_WRITEBACK_TAGS, &mapping->flags);
}

static inline bool mapping_needs_writeback(struct address_space *mapping)
{
	if (IS_DAX(mapping->host))
		return mapping->nrexceptional;
	return mapping->nrpages;
}

static inline void cancel_dirty_page(struct page *page)
{
	if (PageDirty(page))
		__cancel_dirty_page(page);
}

#endif
