/* x86 processes and idle. */

#include <linux/errno.h>
#include <linux/start_kernel.h>

/* Temporary: The AMD C1E idle check comes with ACPI and the idle code. */
extern "C" void arch_post_acpi_subsys_init(void)
{
}
