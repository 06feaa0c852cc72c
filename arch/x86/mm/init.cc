/* x86 memory initialisation. */

#include <linux/errno.h>
#include <linux/start_kernel.h>

/* Temporary: Start-up memory is released once the page allocator exists; kept until then. */
extern "C" void free_initmem(void)
{
}
