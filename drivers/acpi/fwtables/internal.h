/* Private declarations of the table layer. */
#ifndef _DRIVERS_ACPI_FWTABLES_INTERNAL_H
#define _DRIVERS_ACPI_FWTABLES_INTERNAL_H

#include <acpi/fwtables.h>

/* Copies the FADT (zero past `length`) into acpi_gbl_FADT and fills the
 * empty generic-address blocks from the 32-bit ones. */
void acpi_fadt_load(const struct acpi_table_header *table, u32 length);
/* Where the loaded FADT puts the DSDT and the FACS (0 when nowhere). */
acpi_physical_address acpi_fadt_dsdt_address(void);
acpi_physical_address acpi_fadt_facs_address(void);

#endif
