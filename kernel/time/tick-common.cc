/* The tick. */

#include <tarel/errno.h>
#include <tarel/start_kernel.h>

/* Temporary: The tick comes with time keeping. */
extern "C" void tick_init(void)
{
}
