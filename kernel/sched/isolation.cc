/* Housekeeping processors. */

#include <tarel/errno.h>
#include <tarel/start_kernel.h>

/* Temporary: Housekeeping masks come with the scheduler. */
extern "C" void housekeeping_init(void)
{
}
