/* x86 interrupt set-up. */

#include <linux/errno.h>
#include <linux/start_kernel.h>

/* Temporary: The legacy interrupt controllers and vectors come with the APIC code. */
extern "C" void init_IRQ(void)
{
}
