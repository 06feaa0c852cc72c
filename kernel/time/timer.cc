/* The timer wheel. */

#include <tarel/errno.h>
#include <tarel/start_kernel.h>

/* Temporary: The timer wheel comes with time keeping. */
extern "C" void init_timers(void)
{
}
