/* The tick. */

#include <linux/errno.h>
#include <linux/start_kernel.h>

/* Temporary: The tick comes with time keeping. */
extern "C" void tick_init(void)
{
}
