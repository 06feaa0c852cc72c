/* The ACPI bus. */

#include <tarel/errno.h>
#include <tarel/start_kernel.h>

/* Temporary: ACPI comes with its subsystem. */
extern "C" void acpi_early_init(void)
{
}

/* Temporary: ACPI comes with its subsystem. */
extern "C" void acpi_subsystem_init(void)
{
}
