/* Block-layer pieces that the rest of the kernel reaches. */
#ifndef _TAREL_BLKDEV_H
#define _TAREL_BLKDEV_H

#include <tarel/list.h>
#include <tarel/sched.h>

/* Requests a task holds back while it issues a batch: submitted together
 * when the batch ends or the task sleeps. */
struct blk_plug {
	struct list_head list;
	struct list_head mq_list;
	struct list_head cb_list;
};

struct block_device;

extern "C" {
void blk_flush_plug_list(struct blk_plug *plug, bool from_schedule);
/* Flushes the device's volatile write cache: 0 or a negative error. */
int blkdev_issue_flush(struct block_device *bdev, gfp_t gfp_mask, sector_t *error_sector);
}

/* Whether tsk holds back any request or callback. */
static inline bool blk_needs_flush_plug(struct task_struct *tsk)
{
	struct blk_plug *plug = tsk->plug;

	return plug && (!list_empty(&plug->list) || !list_empty(&plug->mq_list) ||
			!list_empty(&plug->cb_list));
}

#endif
