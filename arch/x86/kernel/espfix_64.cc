/* Returning to 16-bit stack segments. */

#include <linux/errno.h>
#include <linux/start_kernel.h>

/* Temporary: The boot processor's espfix stack comes with the entry code. */
extern "C" void init_espfix_bsp(void)
{
}
