/* Housekeeping processors. */

#include <linux/errno.h>
#include <linux/start_kernel.h>

/* Temporary: Housekeeping masks come with the scheduler. */
extern "C" void housekeeping_init(void)
{
}
