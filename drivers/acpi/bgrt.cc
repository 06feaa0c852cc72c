/* The boot graphics record table.
 *
 * Temporary: the table's consumer comes with EFI; until then the table is
 * left alone. */

#include <tarel/acpi.h>

extern "C" int acpi_parse_bgrt(struct acpi_table_header *table)
{
	return 0;
}
