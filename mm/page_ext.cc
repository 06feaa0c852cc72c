/* Extended page data. */

#include <linux/errno.h>
#include <linux/start_kernel.h>

/* Temporary: Extended page data comes with the page allocator. */
extern "C" void page_ext_init(void)
{
}
