/* x86 processes and idle. */

#include <tarel/errno.h>
#include <tarel/start_kernel.h>

/* Temporary: The AMD C1E idle check comes with ACPI and the idle code. */
extern "C" void arch_post_acpi_subsys_init(void)
{
}
