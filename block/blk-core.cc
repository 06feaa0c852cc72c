/* The block layer's core. */
#include <tarel/blkdev.h>

/* Temporary: nothing can be plugged before the block layer's request
 * queues exist; it submits the plugged requests when it lands. */
extern "C" void blk_flush_plug_list(struct blk_plug *plug, bool from_schedule)
{
}
