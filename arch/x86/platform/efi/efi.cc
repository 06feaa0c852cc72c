/* UEFI runtime services. */

#include <tarel/efi.h>
#include <tarel/errno.h>
#include <tarel/start_kernel.h>

/* Temporary: UEFI runtime services come with the firmware interfaces. */
extern "C" void efi_enter_virtual_mode(void)
{
}

/* Temporary: UEFI runtime services come with the firmware interfaces. */
extern "C" void efi_free_boot_services(void)
{
}

/* Temporary: No UEFI runtime services until the firmware interfaces land. */
extern "C" bool efi_runtime_usable(void)
{
	return false;
}

/* Temporary: without the runtime services nothing can demand EFI restarts;
 * the firmware interfaces bring the hardware-reduced ACPI rule. */
extern "C" bool efi_reboot_required(void)
{
	return false;
}
