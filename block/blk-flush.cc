/* Cache flushes of block devices.
 *
 * Temporary: no block device exists before the block layer, so there is
 * no cache to flush. */
#include <tarel/blkdev.h>

extern "C" int blkdev_issue_flush(struct block_device *bdev, gfp_t gfp_mask, sector_t *error_sector)
{
	return 0;
}
