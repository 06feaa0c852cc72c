/* Backing devices.
 *
 * Temporary: only the device of file systems without one; device
 * registration, the writeback contexts and the "writeback" workqueue
 * come with writeback. */

#include <tarel/backing-dev.h>

extern "C" {
/* Zeroed like a fresh record: ra_pages 0, so files on it never read
 * ahead; it neither accounts dirty pages nor writes back. */
struct backing_dev_info noop_backing_dev_info = {
	.name = "noop",
	.capabilities = BDI_CAP_NO_ACCT_AND_WRITEBACK,
};

void bdi_put(struct backing_dev_info *bdi)
{
}
}
