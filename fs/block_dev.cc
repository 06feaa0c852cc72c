/* Block devices.
 *
 * Temporary: block-device files come with the block layer; until then a
 * block device node cannot be opened. */

#include <tarel/errno.h>
#include <tarel/fs.h>

static int blkdev_open(struct inode *inode, struct file *filp)
{
	return -ENXIO;
}

extern "C" {
const struct file_operations def_blk_fops = {
	.open = blkdev_open,
};

void bd_forget(struct inode *inode)
{
	inode->i_bdev = nullptr;
}

void bdev_cache_init(void)
{
}
}
