/* Kernel page-table set-up of the 64-bit kernel. */

#include <asm/page.h>
#include <asm/setup.h>

extern "C" {
/* Page-table bits the processor supports; the no-execute bit is removed
 * when the processor lacks it. */
u64 __supported_pte_mask = ~0ULL;
}
