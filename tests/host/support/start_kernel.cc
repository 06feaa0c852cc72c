/* Host stand-ins for what the start-up sequence and the linker script
 * provide in the image: the system state and the bounds of the start-up
 * sections (an empty range: both bounds name the same byte).  Weak, so a
 * test may bring its own. */
#include <tarel/compiler.h>
#include <tarel/start_kernel.h>

extern "C" {
__weak enum system_states system_state = SYSTEM_BOOTING;
__weak bool early_boot_irqs_disabled;
__weak char __init_begin[1];
extern char __init_end[1] __attribute__((weak, alias("__init_begin")));
}
