/* Buffer heads. */

#include <tarel/errno.h>
#include <tarel/start_kernel.h>

/* Temporary: Buffer heads come with the page cache. */
extern "C" void buffer_init(void)
{
}

#include <tarel/fs.h>

/* Temporary: no buffer is ever attached to a page until buffer heads land. */
extern "C" int inode_has_buffers(struct inode *inode)
{
	return 0;
}

extern "C" int remove_inode_buffers(struct inode *inode)
{
	return 1;
}

/* Temporary: no inode has associated buffers until buffer heads land. */
extern "C" int sync_mapping_buffers(struct address_space *mapping)
{
	return 0;
}

#include <tarel/pagemap.h>

/* Temporary: no page carries buffer heads until they land; releasing a
 * page's buffers always succeeds, and there are none to invalidate. */
extern "C" int try_to_free_buffers(struct page *page)
{
	return 1;
}

extern "C" void block_invalidatepage(struct page *page, unsigned int offset, unsigned int length)
{
}
