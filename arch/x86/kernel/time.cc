/* x86 time set-up. */

#include <tarel/errno.h>
#include <tarel/start_kernel.h>

/* Temporary: The x86 clocks come with time keeping. */
extern "C" void time_init(void)
{
}
