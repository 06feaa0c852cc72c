/* High-resolution timers. */

#include <linux/errno.h>
#include <linux/start_kernel.h>

/* Temporary: High-resolution timers come with time keeping. */
extern "C" void hrtimers_init(void)
{
}
