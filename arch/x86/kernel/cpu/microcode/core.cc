/* Microcode loading. */

#include <asm/setup.h>

/* Early microcode for the boot processor.  Temporary: the loader comes
 * with the microcode support; until then there is nothing to load. */
extern "C" void load_ucode_bsp(void)
{
}
