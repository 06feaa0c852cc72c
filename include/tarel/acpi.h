/* ACPI services that other subsystems call. */
#ifndef _TAREL_ACPI_H
#define _TAREL_ACPI_H

#include <tarel/types.h>

extern "C" {
/* Records an ACPI non-volatile-storage range, saved and restored across
 * sleep states; 0 or a negative errno. */
int acpi_nvs_register(u64 start, u64 size);
}

#endif
