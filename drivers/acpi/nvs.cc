/* ACPI non-volatile storage kept across sleep states. */

#include <tarel/acpi.h>

/* Temporary: sleep states come with ACPI; until then nothing is saved. */
extern "C" int acpi_nvs_register(u64 start, u64 size)
{
	return 0;
}
