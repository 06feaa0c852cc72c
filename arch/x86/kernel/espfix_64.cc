/* Returning to 16-bit stack segments. */

#include <tarel/errno.h>
#include <tarel/start_kernel.h>

/* Temporary: The boot processor's espfix stack comes with the entry code. */
extern "C" void init_espfix_bsp(void)
{
}

/* Temporary: each further processor's espfix stack comes with the entry
 * code's espfix support, like the boot processor's. */
extern "C" void init_espfix_ap(int cpu)
{
}
