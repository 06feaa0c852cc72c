/* Extended page data. */

#include <tarel/errno.h>
#include <tarel/start_kernel.h>

/* Temporary: Extended page data comes with the page allocator. */
extern "C" void page_ext_init(void)
{
}
