/* Reverse mapping. */

#include <tarel/errno.h>
#include <tarel/start_kernel.h>

/* Temporary: Reverse mapping comes with the address-space code. */
extern "C" void anon_vma_init(void)
{
}
