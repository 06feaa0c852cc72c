/* Backing devices: what the page cache reads ahead from and writes back
 * to.  A file system without a device of its own uses
 * noop_backing_dev_info, which neither accounts dirty pages nor writes
 * back. */
#ifndef _TAREL_BACKING_DEV_H
#define _TAREL_BACKING_DEV_H

#include <tarel/fs.h>
#include <tarel/kref.h>
#include <tarel/list.h>

/* Capability bits. */
#define BDI_CAP_NO_ACCT_DIRTY 0x00000001
#define BDI_CAP_NO_WRITEBACK 0x00000002
#define BDI_CAP_NO_ACCT_WB 0x00000004
#define BDI_CAP_STABLE_WRITES 0x00000008
#define BDI_CAP_STRICTLIMIT 0x00000010
#define BDI_CAP_CGROUP_WRITEBACK 0x00000020
#define BDI_CAP_NO_ACCT_AND_WRITEBACK \
	(BDI_CAP_NO_WRITEBACK | BDI_CAP_NO_ACCT_DIRTY | BDI_CAP_NO_ACCT_WB)

/* Congestion bits of congested_fn's mask. */
enum wb_congested_state {
	WB_async_congested = 0,
	WB_sync_congested = 1,
};

/* Temporary: the writeback contexts, the device registration and the
 * flusher fields come with writeback; the record has the fields the
 * page cache reads. */
struct backing_dev_info {
	struct list_head bdi_list;
	unsigned long ra_pages; /* readahead window maximum, pages */
	unsigned long io_pages; /* largest preferred I/O, pages */
	int (*congested_fn)(void *, int);
	void *congested_data;
	const char *name;
	struct kref refcnt;
	unsigned int capabilities;
	unsigned int min_ratio;
	unsigned int max_ratio;
	unsigned int max_prop_frac;
};

extern "C" {
extern struct backing_dev_info noop_backing_dev_info;
void bdi_put(struct backing_dev_info *bdi);
}

/* The device an inode's pages go to: its super block's; a mapping with
 * no inode uses the no-op device. */
static inline struct backing_dev_info *inode_to_bdi(struct inode *inode)
{
	if (!inode)
		return &noop_backing_dev_info;
	return inode->i_sb->s_bdi;
}

static inline bool bdi_cap_stable_pages_required(struct backing_dev_info *bdi)
{
	return bdi->capabilities & BDI_CAP_STABLE_WRITES;
}

static inline bool bdi_cap_writeback_dirty(struct backing_dev_info *bdi)
{
	return !(bdi->capabilities & BDI_CAP_NO_WRITEBACK);
}

static inline bool bdi_cap_account_dirty(struct backing_dev_info *bdi)
{
	return !(bdi->capabilities & BDI_CAP_NO_ACCT_DIRTY);
}

static inline bool bdi_cap_account_writeback(struct backing_dev_info *bdi)
{
	return !(bdi->capabilities & (BDI_CAP_NO_ACCT_WB | BDI_CAP_NO_WRITEBACK));
}

static inline bool mapping_cap_writeback_dirty(struct address_space *mapping)
{
	return bdi_cap_writeback_dirty(inode_to_bdi(mapping->host));
}

static inline bool mapping_cap_account_dirty(struct address_space *mapping)
{
	return bdi_cap_account_dirty(inode_to_bdi(mapping->host));
}

/* Temporary: no device reports congestion until the block layer's
 * request queues do; with no congested_fn a device is never congested. */
static inline int bdi_congested(struct backing_dev_info *bdi, int cong_bits)
{
	if (bdi->congested_fn)
		return bdi->congested_fn(bdi->congested_data, cong_bits);
	return 0;
}

static inline int bdi_read_congested(struct backing_dev_info *bdi)
{
	return bdi_congested(bdi, 1 << WB_sync_congested);
}

static inline int bdi_write_congested(struct backing_dev_info *bdi)
{
	return bdi_congested(bdi, 1 << WB_async_congested);
}

static inline int inode_read_congested(struct inode *inode)
{
	return bdi_read_congested(inode_to_bdi(inode));
}

static inline int inode_write_congested(struct inode *inode)
{
	return bdi_write_congested(inode_to_bdi(inode));
}

#endif
