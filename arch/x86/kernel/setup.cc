/* Architecture set-up of the boot processor. */

#include <asm/setup.h>

extern "C" {
/* The kernel's copy of the zero page, filled by copy_bootdata. */
struct boot_params boot_params;
}
