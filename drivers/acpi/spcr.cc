/* The serial port console redirection table.
 *
 * Temporary: the table's consoles come with the serial and console work;
 * until then the table is left alone. */

#include <tarel/acpi.h>

extern "C" int acpi_parse_spcr(bool enable_earlycon, bool enable_console)
{
	return 0;
}
