/* Temporary weak stand-ins for the services setup_arch calls whose
 * subsystems are not built yet (EFI, APIC, MTRR, PAT, TSC,
 * early PCI, crash dumps, the root mount, consoles): each does what the
 * machine needs when the subsystem is absent, and the real definition
 * replaces it at link time.  This file goes away once they have landed. */

#include "setup_internal.h"

#include <tarel/compiler.h>
#include <tarel/errno.h>
#include <tarel/notifier.h>
#include <uapi/asm/bootparam.h>

extern "C" {

/* Data of other subsystems that setup_arch fills in. */
__weak unsigned int ROOT_DEV;
__weak int root_mountflags = MS_RDONLY;
__weak struct screen_info screen_info;
__weak struct atomic_notifier_head panic_notifier_list;

/* Hypervisor detection: bare hardware. */
__weak void init_hypervisor_platform(void) {}
__weak bool xen_pv_domain(void) { return false; }

/* The I/O APICs are mapped when their code lands; x2APIC mode with the
 * x2APIC drivers (the emulated processors have no x2APIC). */
__weak void check_x2apic(void) {}
__weak void io_apic_init_mappings(void) {}

/* Machine-specific set-up that none of the emulated machines needs. */
__weak void early_gart_iommu_check(void) {}
__weak void vsmp_init(void) {}
__weak void early_platform_quirks(void) {}
__weak void early_quirks(void) {}
__weak void map_vsyscall(void) {}
__weak void mcheck_init(void) {}
__weak void select_vga_console(void) {}

/* MP tables. */
__weak void e820__memblock_alloc_reserved_mpc_new(void) {}

/* Early PCI configuration access: not allowed until it exists. */
__weak int early_pci_allowed(void) { return 0; }
__weak u16 read_pci_config_16(u8 bus, u8 slot, u8 func, u8 offset) { return 0xffff; }

/* Old 16-bit device numbers: major in the high byte, minor in the low. */
__weak unsigned int old_decode_dev(u16 val)
{
	return ((unsigned int)(val >> 8) << 20) | (val & 0xff);
}

/* SFI and the iSCSI boot table. */
__weak int sfi_init(void) { return 0; }
__weak void find_ibft_region_and_reserve(void) {}

/* EFI: a legacy BIOS boot unless the loader's signature says otherwise. */
static bool efi_booted;

__weak void efi_setup_firmware_type(u32 loader_signature)
{
	/* "EL32" and "EL64" as little-endian words. */
	efi_booted = loader_signature == 0x32334c45 || loader_signature == 0x34364c45;
}
__weak bool efi_boot(void) { return efi_booted; }
__weak void efi_memblock_x86_reserve_range(void) {}
__weak void efi_init(void) {}
__weak void efi_set_secure_boot(int mode) {}
__weak void efi_find_mirror(void) {}
__weak void efi_esrt_init(void) {}
__weak void efi_reserve_boot_services(void) {}
__weak void efi_apply_memmap_quirks(void) {}
__weak int efi_mem_type(unsigned long phys_addr) { return -EINVAL; }
__weak void parse_efi_setup(u64 phys_addr, u32 data_len) {}

/* The processor masks of CPU identification (callin, callout,
 * initialized, sibling setup) are static until it sizes them. */
__weak void setup_cpu_local_masks(void) {}

/* Memory hot-plug's "movable_node". */
__weak bool movable_node_is_enabled(void) { return false; }

/* Crash dumps: without the option parser no crash kernel is reserved. */
__weak int parse_crashkernel(char *cmdline, unsigned long long system_ram, unsigned long long *crash_size,
			     unsigned long long *crash_base)
{
	return -EINVAL;
}
__weak int parse_crashkernel_high(char *cmdline, unsigned long long system_ram,
				  unsigned long long *crash_size, unsigned long long *crash_base)
{
	return -EINVAL;
}
__weak int parse_crashkernel_low(char *cmdline, unsigned long long system_ram,
				 unsigned long long *crash_size, unsigned long long *crash_base)
{
	return -EINVAL;
}
__weak unsigned long swiotlb_size_or_default(void) { return 64UL << 20; }

}
