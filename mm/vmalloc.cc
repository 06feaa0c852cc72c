/* Kernel virtual areas. */

#include <tarel/errno.h>
#include <tarel/start_kernel.h>

/* Temporary: vmalloc comes with kernel virtual areas. */
extern "C" void vmalloc_init(void)
{
}
