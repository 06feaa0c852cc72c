/* The device model. */

#include <linux/errno.h>
#include <linux/start_kernel.h>

/* Temporary: The device model comes with its subsystem. */
extern "C" void driver_init(void)
{
}
