/* UEFI: the firmware's runtime services, as the rest of the kernel asks
 * about them. */
#ifndef _TAREL_EFI_H
#define _TAREL_EFI_H

extern "C" {
/* Whether the runtime services can be called. */
bool efi_runtime_usable(void);
/* Whether the firmware wants machine restarts to go through its reset
 * service (hardware-reduced ACPI platforms). */
bool efi_reboot_required(void);
}

#endif
