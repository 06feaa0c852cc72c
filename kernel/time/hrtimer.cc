/* High-resolution timers. */

#include <tarel/errno.h>
#include <tarel/start_kernel.h>

/* Temporary: High-resolution timers come with time keeping. */
extern "C" void hrtimers_init(void)
{
}
