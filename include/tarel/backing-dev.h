/* Backing devices.
 *
 * Temporary: only the record the super blocks point at; the writeback code
 * replaces this header and mm/backing-dev.cc. */
#ifndef _TAREL_BACKING_DEV_H
#define _TAREL_BACKING_DEV_H

struct backing_dev_info {
	const char *name;
};

extern "C" {
extern struct backing_dev_info noop_backing_dev_info;
void bdi_put(struct backing_dev_info *bdi);
}

#endif
