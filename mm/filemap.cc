/* The page cache. */

#include <tarel/errno.h>
#include <tarel/start_kernel.h>

/* Temporary: The page cache comes with its subsystem. */
extern "C" void pagecache_init(void)
{
}
