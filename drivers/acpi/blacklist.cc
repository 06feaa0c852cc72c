/* Firmware known to break ACPI, by table OEM data or BIOS date.
 *
 * Temporary: the blacklist comes with the small table consumers of the
 * ACPI work; until then no firmware is on it. */

#include <tarel/acpi.h>

extern "C" int acpi_blacklisted(void)
{
	return 0;
}
