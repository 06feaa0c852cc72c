/* Buffer heads. */

#include <tarel/errno.h>
#include <tarel/start_kernel.h>

/* Temporary: Buffer heads come with the page cache. */
extern "C" void buffer_init(void)
{
}
