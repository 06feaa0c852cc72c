/* Buffer heads. */

#include <linux/errno.h>
#include <linux/start_kernel.h>

/* Temporary: Buffer heads come with the page cache. */
extern "C" void buffer_init(void)
{
}
