/* Interrupt descriptors. */

#include <tarel/errno.h>
#include <tarel/start_kernel.h>

/* Temporary: Interrupt descriptors come with the interrupt core. */
extern "C" int early_irq_init(void)
{
	return 0;
}
