/* The ACPI bus. */

#include <linux/errno.h>
#include <linux/start_kernel.h>

/* Temporary: ACPI comes with its subsystem. */
extern "C" void acpi_early_init(void)
{
}

/* Temporary: ACPI comes with its subsystem. */
extern "C" void acpi_subsystem_init(void)
{
}
