/* Performance events. */

#include <tarel/errno.h>
#include <tarel/start_kernel.h>

/* Temporary: Performance events come with their subsystem. */
extern "C" void perf_event_init(void)
{
}
