/* PCI MSI and MSI-X. */

#include <tarel/msi.h>

extern "C" {
/* Set by platforms whose hypervisor owns the devices' mask bits: the
 * interrupt code must not rely on them. */
int pci_msi_ignore_mask;
}
