/* Kernel virtual areas. */

#include <linux/errno.h>
#include <linux/start_kernel.h>

/* Temporary: vmalloc comes with kernel virtual areas. */
extern "C" void vmalloc_init(void)
{
}
