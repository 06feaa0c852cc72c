/* Writeback requests and the calls that make pages dirty, start their
 * writeback and end it. */
#ifndef _TAREL_WRITEBACK_H
#define _TAREL_WRITEBACK_H

#include <tarel/fs.h>
#include <tarel/types.h>

struct bdi_writeback;
struct page;

enum writeback_sync_modes {
	WB_SYNC_NONE = 0, /* start I/O, do not wait for pages already under it */
	WB_SYNC_ALL = 1,  /* data integrity: wait for and write every dirty page */
};

enum wb_reason {
	WB_REASON_BACKGROUND,
	WB_REASON_VMSCAN,
	WB_REASON_SYNC,
	WB_REASON_PERIODIC,
	WB_REASON_LAPTOP_TIMER,
	WB_REASON_FREE_MORE_MEM,
	WB_REASON_FS_FREE_SPACE,
	WB_REASON_FORKER_THREAD,
	WB_REASON_MAX,
};

/* One writeback request. */
struct writeback_control {
	long nr_to_write;
	long pages_skipped;
	loff_t range_start;
	loff_t range_end; /* inclusive */
	enum writeback_sync_modes sync_mode;
	unsigned for_kupdate : 1;
	unsigned for_background : 1;
	unsigned tagged_writepages : 1;
	unsigned for_reclaim : 1;
	unsigned range_cyclic : 1;
	unsigned for_sync : 1;
	struct bdi_writeback *wb;
	struct inode *inode;
	int wb_id;
	int wb_lcand_id;
	int wb_tcand_id;
	size_t wb_bytes;
	size_t wb_lcand_bytes;
	size_t wb_tcand_bytes;
};

extern "C" {
int do_writepages(struct address_space *mapping, struct writeback_control *wbc);
void balance_dirty_pages_ratelimited(struct address_space *mapping);
void page_writeback_init(void);
void account_page_dirtied(struct page *page, struct address_space *mapping);
void account_page_cleaned(struct page *page, struct address_space *mapping,
			  struct bdi_writeback *wb);
int __set_page_dirty_nobuffers(struct page *page);
void __cancel_dirty_page(struct page *page);
int clear_page_dirty_for_io(struct page *page);
int __test_set_page_writeback(struct page *page, bool keep_write);
int test_clear_page_writeback(struct page *page);
int set_page_dirty_lock(struct page *page);
void wait_for_stable_page(struct page *page);
void wakeup_flusher_threads(enum wb_reason reason);
void sync_inodes_sb(struct super_block *sb);
void writeback_inodes_sb(struct super_block *sb, enum wb_reason reason);
}


#endif
