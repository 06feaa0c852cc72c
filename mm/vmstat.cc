/* VM statistics. */

#include <linux/errno.h>
#include <linux/start_kernel.h>

/* Temporary: VM statistics come with the page allocator. */
extern "C" void init_mm_internals(void)
{
}
