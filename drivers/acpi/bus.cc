/* The ACPI bus: start-up of the ACPI subsystem. */

#include <tarel/acpi.h>
#include <tarel/errno.h>
#include <tarel/printk.h>
#include <tarel/start_kernel.h>

/* The first start-up step.  From here on the permanent mappings work, so
 * ACPI mappings go through the shared cache, and the table list leaves
 * the static boot array.  Temporary: the interpreter and its start-up
 * (the core revision line, interpreter slack, the interpreter's quirk
 * table and initialisation, the SCI trigger) come with the interpreter;
 * until then only these two steps are taken. */
extern "C" void acpi_early_init(void)
{
	if (acpi_disabled)
		return;

	acpi_permanent_mmap = true;

	if (ACPI_FAILURE(acpi_reallocate_root_table())) {
		pr_err("ACPI: Unable to reallocate ACPI tables\n");
		disable_acpi();
	}
}

/* Temporary: ACPI mode is entered by the interpreter, which comes with
 * the ACPI namespace work. */
extern "C" void acpi_subsystem_init(void)
{
}
