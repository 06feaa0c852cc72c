/* The page cache. */

#include <linux/errno.h>
#include <linux/start_kernel.h>

/* Temporary: The page cache comes with its subsystem. */
extern "C" void pagecache_init(void)
{
}
