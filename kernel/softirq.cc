/* Soft interrupts. */

#include <tarel/errno.h>
#include <tarel/start_kernel.h>

/* Temporary: Early soft-interrupt state comes with soft interrupts. */
extern "C" void softirq_early_init(void)
{
}

/* Temporary: Soft-interrupt set-up comes with soft interrupts. */
extern "C" void softirq_init(void)
{
}
