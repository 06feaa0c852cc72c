/* Backing devices.
 *
 * Temporary: only the backing device of file systems without a device;
 * the writeback code replaces this file. */

#include <tarel/backing-dev.h>

extern "C" {
struct backing_dev_info noop_backing_dev_info = { .name = "noop" };

void bdi_put(struct backing_dev_info *bdi)
{
}
}
