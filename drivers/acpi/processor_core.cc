/* Processor and I/O APIC identities from namespace objects (_MAT, _PDC).
 *
 * Temporary: there is no namespace until the interpreter exists, so no
 * object can be evaluated and every question fails. */

#include <tarel/acpi.h>
#include <tarel/errno.h>

extern "C" int acpi_processor_set_pdc(acpi_handle handle)
{
	return -ENODEV;
}

extern "C" int acpi_get_ioapic_id(acpi_handle handle, u32 gsi_base, u64 *phys_addr)
{
	return -1;
}
