/* Page-table isolation. */

#include <tarel/errno.h>
#include <tarel/start_kernel.h>

/* Temporary: Page-table isolation comes with the kernel page tables. */
extern "C" void pti_init(void)
{
}

/* Temporary: Page-table isolation comes with the kernel page tables. */
extern "C" void pti_finalize(void)
{
}
