/* The services setup_arch calls, as it calls them.  Those of subsystems
 * that are not built yet have weak stand-ins in setup_pending.cc, which
 * their real definitions replace at link time. */
#ifndef _ARCH_X86_KERNEL_SETUP_INTERNAL_H
#define _ARCH_X86_KERNEL_SETUP_INTERNAL_H

#include <asm/desc.h>
#include <asm/early_ioremap.h>
#include <asm/e820/api.h>
#include <asm/setup.h>
#include <asm/x86_init.h>
#include <tarel/acpi.h>
#include <tarel/dmi.h>
#include <tarel/notifier.h>
#include <tarel/types.h>
#include <uapi/asm/bootparam.h>

/* The legacy BIOS and video hole, and the end of the first megabyte. */
#define BIOS_BEGIN 0x000a0000
#define BIOS_END 0x00100000
#define ISA_END_ADDRESS 0x100000
/* The PIT's input clock. */
#define CLOCK_TICK_RATE 1193182
/* Root mount flag: read-only. */
#define MS_RDONLY 1
/* Firmware memory type of ordinary memory. */
#define EFI_CONVENTIONAL_MEMORY 7

/* The disk information the boot loader gathered. */
struct edd {
	unsigned int mbr_signature[EDD_MBR_SIG_MAX];
	struct edd_info edd_info[EDDMAXNR];
	unsigned char mbr_signature_nr;
	unsigned char edd_info_nr;
};

struct resource;

extern "C" {
extern unsigned long initrd_start, initrd_end;
extern unsigned int ROOT_DEV;
extern int root_mountflags;
extern struct screen_info screen_info;
extern int disable_apic;
extern struct atomic_notifier_head panic_notifier_list;

void *extend_brk(size_t size, size_t align);
void reserve_standard_io_resources(void);

/* The page tables and memory model (arch/x86/mm). */
void early_alloc_pgt_buf(void);
void init_mem_mapping(void);
void x86_configure_nx(void);
void x86_report_nx(void);
void kernel_randomize_memory(void);
void memblock_find_dma_reserve(void);
void paging_init(void);
void cleanup_highmap(void);
bool pfn_range_is_mapped(unsigned long start_pfn, unsigned long end_pfn);
void initmem_init(void);
void init_cpu_to_node(void);
void prefill_possible_map(void);

/* The boot-time memory map's neighbours (memory map, ROMs, real mode). */
void probe_roms(void);
void reserve_bios_regions(void);
void reserve_real_mode(void);
void e820__memblock_alloc_reserved_mpc_new(void);

/* Processor, APIC, timers and platform. */
void arch_init_ideal_nops(void);
void init_hypervisor_platform(void);
void tsc_early_init(void);
void mtrr_bp_init(void);
int mtrr_trim_uncached_memory(unsigned long end_pfn);
void init_cache_modes(void);
void check_x2apic(void);
void init_apic_mappings(void);
void io_apic_init_mappings(void);
void early_gart_iommu_check(void);
void vsmp_init(void);
void io_delay_init(void);
void early_platform_quirks(void);
void early_quirks(void);
void map_vsyscall(void);
void mcheck_init(void);
int register_refined_jiffies(long clock_tick_rate);
void unwind_init(void);
void default_find_smp_config(void);
void default_get_smp_config(unsigned int early);
void select_vga_console(void);
int early_pci_allowed(void);
u16 read_pci_config_16(u8 bus, u8 slot, u8 func, u8 offset);
unsigned int old_decode_dev(u16 val);

/* Firmware tables: SFI, iSCSI boot table, EFI (ACPI and DMI in their
 * own headers). */
int sfi_init(void);
void find_ibft_region_and_reserve(void);
void efi_setup_firmware_type(u32 loader_signature);
bool efi_boot(void);
void efi_memblock_x86_reserve_range(void);
void efi_init(void);
void efi_set_secure_boot(int mode);
void efi_find_mirror(void);
void efi_esrt_init(void);
void efi_reserve_boot_services(void);
void efi_apply_memmap_quirks(void);
int efi_mem_type(unsigned long phys_addr);
void parse_efi_setup(u64 phys_addr, u32 data_len);
bool movable_node_is_enabled(void);
bool xen_pv_domain(void);

/* Crash dumps. */
int parse_crashkernel(char *cmdline, unsigned long long system_ram, unsigned long long *crash_size,
		      unsigned long long *crash_base);
int parse_crashkernel_high(char *cmdline, unsigned long long system_ram, unsigned long long *crash_size,
			   unsigned long long *crash_base);
int parse_crashkernel_low(char *cmdline, unsigned long long system_ram, unsigned long long *crash_size,
			  unsigned long long *crash_base);
unsigned long swiotlb_size_or_default(void);
}

/* The platform hooks setup_arch runs, through x86_init. */
static inline void x86_init_oem_arch_setup(void) { x86_init.oem.arch_setup(); }
static inline void x86_init_resources_probe_roms(void) { x86_init.resources.probe_roms(); }
static inline void x86_init_mpparse_find_smp_config(void) { x86_init.mpparse.find_smp_config(); }
static inline void x86_init_paging_pagetable_init(void) { x86_init.paging.pagetable_init(); }
static inline void x86_init_mpparse_get_smp_config(void) { x86_init.mpparse.get_smp_config(0); }
static inline void x86_init_hyper_guest_late_init(void) { x86_init.hyper.guest_late_init(); }
static inline void x86_init_resources_reserve_resources(void) { x86_init.resources.reserve_resources(); }
static inline void x86_init_oem_banner(void) { x86_init.oem.banner(); }
static inline void x86_init_timers_wallclock_init(void) { x86_init.timers.wallclock_init(); }

#endif
