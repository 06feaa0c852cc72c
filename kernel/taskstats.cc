/* Task statistics. */

#include <linux/errno.h>
#include <linux/start_kernel.h>

/* Temporary: Task statistics come with accounting. */
extern "C" void taskstats_init_early(void)
{
}
