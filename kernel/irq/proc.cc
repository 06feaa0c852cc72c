/* Interrupt files in proc. */

#include <tarel/errno.h>
#include <tarel/start_kernel.h>

/* Temporary: Interrupt proc files come with the interrupt core and proc. */
extern "C" void init_irq_proc(void)
{
}
