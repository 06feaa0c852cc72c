/* Asynchronous function calls. */

#include <linux/errno.h>
#include <linux/start_kernel.h>

/* Temporary: Asynchronous calls come with their subsystem; none are pending. */
extern "C" void async_synchronize_full(void)
{
}
