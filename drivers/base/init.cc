/* The device model. */

#include <tarel/errno.h>
#include <tarel/start_kernel.h>

/* Temporary: The device model comes with its subsystem. */
extern "C" void driver_init(void)
{
}
