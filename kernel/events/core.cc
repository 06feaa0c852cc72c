/* Performance events. */

#include <linux/errno.h>
#include <linux/start_kernel.h>

/* Temporary: Performance events come with their subsystem. */
extern "C" void perf_event_init(void)
{
}
