/* Reverse mapping. */

#include <linux/errno.h>
#include <linux/start_kernel.h>

/* Temporary: Reverse mapping comes with the address-space code. */
extern "C" void anon_vma_init(void)
{
}
