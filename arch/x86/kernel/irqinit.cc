/* x86 interrupt set-up. */

#include <tarel/errno.h>
#include <tarel/start_kernel.h>

/* Temporary: The legacy interrupt controllers and vectors come with the APIC code. */
extern "C" void init_IRQ(void)
{
}
