/* Asynchronous function calls. */

#include <tarel/errno.h>
#include <tarel/start_kernel.h>

/* Temporary: Asynchronous calls come with their subsystem; none are pending. */
extern "C" void async_synchronize_full(void)
{
}
