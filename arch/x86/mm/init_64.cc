/* Kernel page-table set-up of the 64-bit kernel. */

#include <asm/page.h>
#include <asm/setup.h>

extern "C" {
/* Page-table bits the processor supports; the no-execute bit is removed
 * when the processor lacks it. */
u64 __supported_pte_mask = ~0ULL;
}

#include <linux/start_kernel.h>

/* Temporary: Releasing start-up memory to the page allocator comes with it. */
extern "C" void mem_init(void)
{
}

/* Temporary: Write-protecting read-only data comes with page attributes. */
extern "C" void mark_rodata_ro(void)
{
}
