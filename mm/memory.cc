/* Page-table pages and memory access. */

#include <tarel/errno.h>
#include <tarel/start_kernel.h>

/* Temporary: Split page-table locks come with the address-space code. */
extern "C" void ptlock_cache_init(void)
{
}
