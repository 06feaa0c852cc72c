/* The timer wheel. */

#include <linux/errno.h>
#include <linux/start_kernel.h>

/* Temporary: The timer wheel comes with time keeping. */
extern "C" void init_timers(void)
{
}
