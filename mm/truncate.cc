/* Truncation of the page cache.
 *
 * Temporary: no inode holds page-cache pages until the page cache lands,
 * so there is nothing to drop; it replaces these bodies. */

#include <tarel/fs.h>

extern "C" void truncate_inode_pages_final(struct address_space *mapping)
{
}

extern "C" unsigned long invalidate_mapping_pages(struct address_space *mapping,
						  unsigned long start, unsigned long end)
{
	return 0;
}

/* Temporary: without page-cache pages a new size is only the size. */
extern "C" void truncate_setsize(struct inode *inode, loff_t newsize)
{
	i_size_write(inode, newsize);
}
