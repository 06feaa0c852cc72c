/* Platform quirks decided from the boot parameters before start_kernel. */

#include <asm/setup.h>

/* Filled in with the platform defaults; nothing to adjust yet. */
extern "C" void x86_early_init_platform_quirks(void)
{
}
