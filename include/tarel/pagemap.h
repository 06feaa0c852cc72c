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

extern "C" {
struct page *grab_cache_page_write_begin(struct address_space *mapping, pgoff_t index,
					 unsigned flags);
int pagecache_write_begin(struct file *file, struct address_space *mapping, loff_t pos,
			  unsigned len, unsigned flags, struct page **pagep, void **fsdata);
int pagecache_write_end(struct file *file, struct address_space *mapping, loff_t pos,
			unsigned len, unsigned copied, struct page *page, void *fsdata);
struct page *find_get_page(struct address_space *mapping, pgoff_t offset);
struct page *read_cache_page(struct address_space *mapping, pgoff_t index,
			     int (*filler)(void *, struct page *), void *data);
void unlock_page(struct page *page);

static inline struct page *read_mapping_page(struct address_space *mapping, pgoff_t index,
					     void *data)
{
	return read_cache_page(mapping, index, (int (*)(void *, struct page *))mapping->a_ops->readpage,
			       data);
}
int set_page_dirty(struct page *page);
int __set_page_dirty_no_writeback(struct page *page);
}

#endif
