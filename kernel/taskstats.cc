/* Task statistics. */

#include <tarel/errno.h>
#include <tarel/start_kernel.h>

/* Temporary: Task statistics come with accounting. */
extern "C" void taskstats_init_early(void)
{
}
