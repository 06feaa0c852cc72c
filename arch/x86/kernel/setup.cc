/* Architecture set-up of the boot processor.
 *
 * setup_arch brings the x86 side far enough for the generic allocators,
 * interrupts and timers: it reserves the memory in use, takes what the boot
 * loader passed, runs the early option pass, builds the memory map, moves
 * the initial archive where the direct mapping reaches it, installs the
 * final page tables, and prepares the memory model.  The order of its steps
 * matters throughout: each one relies on the ones before it. */
#define pr_fmt(fmt) fmt

#include <asm/setup.h>

extern "C" {
/* The kernel's copy of the zero page, filled by copy_bootdata. */
struct boot_params boot_params;
}

#include "setup_internal.h"

#include <asm/cpufeature.h>
#include <asm/e820/api.h>
#include <asm/fixmap.h>
#include <asm/io.h>
#include <asm/page.h>
#include <asm/pgtable.h>
#include <asm/processor.h>
#include <asm/sections.h>
#include <asm/special_insns.h>
#include <asm/tlbflush.h>
#include <tarel/bug.h>
#include <tarel/errno.h>
#include <tarel/init.h>
#include <tarel/ioport.h>
#include <tarel/kernel.h>
#include <tarel/memblock.h>
#include <tarel/mm.h>
#include <tarel/panic.h>
#include <tarel/printk.h>
#include <tarel/start_kernel.h>
#include <tarel/string.h>

extern "C" {
/* The start-up allocation area, between the uninitialised data and _end;
 * _brk_start becomes 0 once the area is closed. */
unsigned long _brk_start = (unsigned long)__brk_base;
unsigned long _brk_end = (unsigned long)__brk_base;

/* Control register 4 as the other processors should start with it. */
unsigned long mmu_cr4_features;

/* Copies of the boot loader's data for other subsystems. */
struct edid_info edid_info;
struct edd edd;
unsigned long saved_video_mode;
int bootloader_type;
int bootloader_version;
unsigned long relocated_ramdisk;

/* Low memory kept away from the allocators ("reservelow"). */
unsigned int reserve_low = 64 * 1024;
}

/* The line handed back to start_kernel. */
static char __initdata command_line[COMMAND_LINE_SIZE];

static struct resource code_resource = {
	.start = 0,
	.end = 0,
	.name = "Kernel code",
	.flags = IORESOURCE_BUSY | IORESOURCE_SYSTEM_RAM,
};
static struct resource data_resource = {
	.start = 0,
	.end = 0,
	.name = "Kernel data",
	.flags = IORESOURCE_BUSY | IORESOURCE_SYSTEM_RAM,
};
static struct resource bss_resource = {
	.start = 0,
	.end = 0,
	.name = "Kernel bss",
	.flags = IORESOURCE_BUSY | IORESOURCE_SYSTEM_RAM,
};

extern "C" void *__init extend_brk(size_t size, size_t align)
{
	size_t mask = align - 1;

	BUG_ON(_brk_start == 0);
	BUG_ON(align & mask);

	_brk_end = (_brk_end + mask) & ~mask;
	BUG_ON((char *)(_brk_end + size) > __brk_limit);

	void *ret = (void *)_brk_end;
	_brk_end += size;
	memset(ret, 0, size);
	return ret;
}

static void __init reserve_brk(void)
{
	if (_brk_end > _brk_start)
		memblock_reserve(__pa_symbol(_brk_start), _brk_end - _brk_start);

	/* Closed: later extend_brk calls stop the system. */
	_brk_start = 0;
}

static u64 __init get_ramdisk_image(void)
{
	u64 ramdisk_image = boot_params.hdr.ramdisk_image;

	ramdisk_image |= (u64)boot_params.ext_ramdisk_image << 32;
	return ramdisk_image;
}

static u64 __init get_ramdisk_size(void)
{
	u64 ramdisk_size = boot_params.hdr.ramdisk_size;

	ramdisk_size |= (u64)boot_params.ext_ramdisk_size << 32;
	return ramdisk_size;
}

static bool __init have_ramdisk(void)
{
	return boot_params.hdr.type_of_loader && get_ramdisk_image() && get_ramdisk_size();
}

static void __init early_reserve_initrd(void)
{
	if (!have_ramdisk())
		return;

	u64 ramdisk_image = get_ramdisk_image();
	u64 ramdisk_end = PAGE_ALIGN(ramdisk_image + get_ramdisk_size());
	memblock_reserve(ramdisk_image, ramdisk_end - ramdisk_image);
}

/* Moves the archive below the end of the direct mapping. */
static void __init relocate_initrd(void)
{
	u64 ramdisk_image = get_ramdisk_image();
	u64 ramdisk_size = get_ramdisk_size();
	u64 area_size = PAGE_ALIGN(ramdisk_size);

	relocated_ramdisk = memblock_find_in_range(0, PFN_PHYS(max_pfn_mapped), area_size, PAGE_SIZE);
	if (!relocated_ramdisk)
		panic("Cannot find place for new RAMDISK of size %lld\n", (long long)ramdisk_size);

	memblock_reserve(relocated_ramdisk, area_size);
	initrd_start = relocated_ramdisk + PAGE_OFFSET;
	initrd_end = initrd_start + ramdisk_size;
	pr_info("Allocated new RAMDISK: [mem %#010llx-%#010llx]\n", (unsigned long long)relocated_ramdisk,
		(unsigned long long)(relocated_ramdisk + ramdisk_size - 1));

	copy_from_early_mem((void *)initrd_start, ramdisk_image, ramdisk_size);

	pr_info("Move RAMDISK from [mem %#010llx-%#010llx] to [mem %#010llx-%#010llx]\n",
		(unsigned long long)ramdisk_image, (unsigned long long)(ramdisk_image + ramdisk_size - 1),
		(unsigned long long)relocated_ramdisk, (unsigned long long)(relocated_ramdisk + ramdisk_size - 1));
}

static void __init reserve_initrd(void)
{
	if (!have_ramdisk())
		return;

	u64 ramdisk_image = get_ramdisk_image();
	u64 ramdisk_size = get_ramdisk_size();
	u64 ramdisk_end = PAGE_ALIGN(ramdisk_image + ramdisk_size);

	initrd_start = 0;

	/* The archive is unpacked into memory too: it may take at most half
	 * of what the direct mapping reaches. */
	u64 mapped_size = memblock_mem_size(max_pfn_mapped);
	if (ramdisk_size >= (mapped_size >> 1))
		panic("initrd too large to handle, disabling initrd (%lld needed, %lld available)\n",
		      (long long)ramdisk_size, (long long)(mapped_size >> 1));

	pr_info("RAMDISK: [mem %#010llx-%#010llx]\n", (unsigned long long)ramdisk_image,
		(unsigned long long)(ramdisk_end - 1));

	if (pfn_range_is_mapped(PFN_DOWN(ramdisk_image), PFN_DOWN(ramdisk_end))) {
		initrd_start = ramdisk_image + PAGE_OFFSET;
		initrd_end = initrd_start + ramdisk_size;
		return;
	}

	relocate_initrd();
	memblock_free(ramdisk_image, ramdisk_end - ramdisk_image);
}

/* The boot loader's linked list of extra data, by physical address: each
 * header is mapped only long enough to read it. */
static void __init parse_setup_data(void)
{
	u64 pa_data = boot_params.hdr.setup_data;

	while (pa_data) {
		auto *data = (struct setup_data *)early_memremap(pa_data, sizeof(struct setup_data));
		if (!data)
			break;
		u32 data_len = data->len + sizeof(struct setup_data);
		u32 data_type = data->type;
		u64 pa_next = data->next;
		early_memunmap(data, sizeof(struct setup_data));

		switch (data_type) {
		case SETUP_E820_EXT:
			e820__memory_setup_extended(pa_data, data_len);
			break;
		case SETUP_EFI:
			parse_efi_setup(pa_data, data_len);
			break;
		default:
			break;
		}
		pa_data = pa_next;
	}
}

static void __init memblock_x86_reserve_range_setup_data(void)
{
	u64 pa_data = boot_params.hdr.setup_data;

	while (pa_data) {
		auto *data = (struct setup_data *)early_memremap(pa_data, sizeof(struct setup_data));
		if (!data)
			break;
		memblock_reserve(pa_data, sizeof(struct setup_data) + data->len);
		pa_data = data->next;
		early_memunmap(data, sizeof(struct setup_data));
	}
}

static void __init copy_edd(void)
{
	memcpy(edd.mbr_signature, boot_params.edd_mbr_sig_buffer, sizeof(edd.mbr_signature));
	memcpy(edd.edd_info, boot_params.eddbuf, sizeof(edd.edd_info));
	edd.mbr_signature_nr = boot_params.edd_mbr_sig_buf_entries;
	edd.edd_info_nr = boot_params.eddbuf_entries;
}

static int __init parse_reservelow(char *p)
{
	if (!p)
		return -EINVAL;

	unsigned long long size = memparse(p, &p);
	if (size < 4096)
		size = 4096;
	if (size > 640 * 1024)
		size = 640 * 1024;
	reserve_low = (unsigned int)size;
	return 0;
}
early_param("reservelow", parse_reservelow);

static void __init trim_low_memory_range(void)
{
	memblock_reserve(0, ALIGN(reserve_low, PAGE_SIZE));
}

/* The legacy BIOS and video area and the first page are not RAM for the
 * kernel, whatever the map said. */
static void __init trim_bios_range(void)
{
	e820__range_update(0, PAGE_SIZE, E820_TYPE_RAM, E820_TYPE_RESERVED);
	e820__range_remove(BIOS_BEGIN, BIOS_END - BIOS_BEGIN, E820_TYPE_RAM, true);
	e820__update_table(e820_table);
}

/* The image must lie in RAM as the map describes it; a loader that placed
 * it elsewhere gets the range added as RAM. */
static void __init e820_add_kernel_range(void)
{
	u64 start = __pa_symbol(_text);
	u64 size = __pa_symbol(_end) - start;

	if (e820__mapped_all(start, start + size, E820_TYPE_RAM))
		return;

	pr_warn(".text .data .bss are not marked as E820_TYPE_RAM!\n");
	e820__range_remove(start, size, E820_TYPE_RAM, false);
	e820__range_add(start, size, E820_TYPE_RAM);
}

/* Sandy Bridge graphics cannot use some pages; they are kept away from
 * everything else. */
static const u16 snb_gfx_devices[] = { 0x0102, 0x0112, 0x0122, 0x0106, 0x0116, 0x0126, 0x010a };
static const unsigned long snb_bad_pages[] = { 0x20050000, 0x20110000, 0x20130000, 0x20138000, 0x40004000 };

static void __init trim_snb_memory(void)
{
	if (!early_pci_allowed())
		return;

	u16 vendor = read_pci_config_16(0, 2, 0, 0x00);
	if (vendor != 0x8086)
		return;
	u16 devid = read_pci_config_16(0, 2, 0, 0x02);
	bool match = false;
	for (u16 id : snb_gfx_devices)
		if (devid == id)
			match = true;
	if (!match)
		return;

	pr_debug("reserving inaccessible SNB gfx pages\n");
	memblock_reserve(0, 1 << 20);
	for (unsigned long page : snb_bad_pages)
		if (memblock_reserve(page, PAGE_SIZE))
			pr_warn("failed to reserve 0x%08lx\n", page);
}

/* The crash kernel's memory, from "crashkernel=". */
#define CRASH_ALIGN (16UL << 20)
#define CRASH_ADDR_LOW_MAX (896UL << 20)
#define CRASH_ADDR_HIGH_MAX (64UL << 40)

extern "C" {
struct resource crashk_res = { .start = 0, .end = 0, .name = "Crash kernel",
			       .flags = IORESOURCE_BUSY | IORESOURCE_SYSTEM_RAM };
struct resource crashk_low_res = { .start = 0, .end = 0, .name = "Crash kernel",
				   .flags = IORESOURCE_BUSY | IORESOURCE_SYSTEM_RAM };
}

static int __init reserve_crashkernel_low(void)
{
	unsigned long long base, low_base = 0, low_size = 0;
	unsigned long total_low_mem = memblock_mem_size(1UL << (32 - PAGE_SHIFT));

	int ret = parse_crashkernel_low(boot_command_line, total_low_mem, &low_size, &base);
	if (ret) {
		/* Room for the bounce buffers and the kernel's own DMA. */
		low_size = max(swiotlb_size_or_default() + (8UL << 20), 256UL << 20);
	} else if (!low_size) {
		return 0;
	}

	low_base = memblock_find_in_range(0, 1ULL << 32, low_size, CRASH_ALIGN);
	if (!low_base) {
		pr_err("Cannot reserve %ldMB crashkernel low memory, please try smaller size.\n",
		       (unsigned long)(low_size >> 20));
		return -ENOMEM;
	}

	ret = memblock_reserve(low_base, low_size);
	if (ret) {
		pr_err("%s: Error reserving crashkernel low memblock.\n", "reserve_crashkernel_low");
		return ret;
	}

	pr_info("Reserving %ldMB of low memory at %ldMB for crashkernel (System low RAM: %ldMB)\n",
		(unsigned long)(low_size >> 20), (unsigned long)(low_base >> 20), total_low_mem >> 20);

	crashk_low_res.start = low_base;
	crashk_low_res.end = low_base + low_size - 1;
	insert_resource(&iomem_resource, &crashk_low_res);
	return 0;
}

static void __init reserve_crashkernel(void)
{
	unsigned long long crash_size, crash_base, total_mem;
	bool high = false;

	total_mem = memblock_phys_mem_size();

	int ret = parse_crashkernel(boot_command_line, total_mem, &crash_size, &crash_base);
	if (ret != 0 || crash_size <= 0) {
		ret = parse_crashkernel_high(boot_command_line, total_mem, &crash_size, &crash_base);
		if (ret != 0 || crash_size <= 0)
			return;
		high = true;
	}

	if (xen_pv_domain()) {
		pr_info("Ignoring crashkernel for a Xen PV domain\n");
		return;
	}

	if (!crash_base) {
		crash_base = memblock_find_in_range(CRASH_ALIGN, high ? CRASH_ADDR_HIGH_MAX : CRASH_ADDR_LOW_MAX,
						    crash_size, CRASH_ALIGN);
		if (!crash_base) {
			pr_info("crashkernel reservation failed - No suitable area found.\n");
			return;
		}
	} else {
		unsigned long long start = memblock_find_in_range(crash_base, crash_base + crash_size, crash_size,
								   1 << 20);
		if (start != crash_base) {
			pr_info("crashkernel reservation failed - memory is in use.\n");
			return;
		}
	}

	ret = memblock_reserve(crash_base, crash_size);
	if (ret) {
		pr_err("%s: Error reserving crashkernel memblock.\n", "reserve_crashkernel");
		return;
	}

	if (crash_base >= (1ULL << 32) && reserve_crashkernel_low()) {
		memblock_free(crash_base, crash_size);
		return;
	}

	pr_info("Reserving %ldMB of memory at %ldMB for crashkernel (System RAM: %ldMB)\n",
		(unsigned long)(crash_size >> 20), (unsigned long)(crash_base >> 20),
		(unsigned long)(total_mem >> 20));

	crashk_res.start = crash_base;
	crashk_res.end = crash_base + crash_size - 1;
	insert_resource(&iomem_resource, &crashk_res);
}

extern "C" void __init setup_arch(char **cmdline_p)
{
	/* The image and the first page are in use before anything else. */
	memblock_reserve(__pa_symbol(_text), (unsigned long)__bss_stop - (unsigned long)_text);
	memblock_reserve(0, PAGE_SIZE);

	early_reserve_initrd();

	pr_info("Command line: %s\n", boot_command_line);

	boot_cpu_data.x86_phys_bits = MAX_PHYSMEM_BITS;

	idt_setup_early_traps();
	early_cpu_init();
	arch_init_ideal_nops();
	jump_label_init();
	early_ioremap_init();

	ROOT_DEV = old_decode_dev(boot_params.hdr.root_dev);
	screen_info = boot_params.screen_info;
	edid_info = boot_params.edid_info;
	saved_video_mode = boot_params.hdr.vid_mode;
	bootloader_type = boot_params.hdr.type_of_loader;
	if ((bootloader_type >> 4) == 0xe) {
		bootloader_type &= 0xf;
		bootloader_type |= (boot_params.hdr.ext_loader_type + 0x10) << 4;
	}
	bootloader_version = bootloader_type & 0xf;
	bootloader_version |= boot_params.hdr.ext_loader_ver << 4;

	efi_setup_firmware_type(boot_params.efi_info.efi_loader_signature);

	x86_init_oem_arch_setup();

	iomem_resource.end = (1ULL << boot_cpu_data.x86_phys_bits) - 1;
	e820__memory_setup();
	parse_setup_data();

	copy_edd();

	if (!boot_params.hdr.root_flags)
		root_mountflags &= ~MS_RDONLY;

	code_resource.start = __pa_symbol(_text);
	code_resource.end = __pa_symbol(_etext) - 1;
	data_resource.start = __pa_symbol(_etext);
	data_resource.end = __pa_symbol(_edata) - 1;
	bss_resource.start = __pa_symbol(__bss_start);
	bss_resource.end = __pa_symbol(__bss_stop) - 1;

	strlcpy(command_line, boot_command_line, COMMAND_LINE_SIZE);
	*cmdline_p = command_line;

	/* The early options see the final NX choice, and all of them take
	 * effect from here on. */
	x86_configure_nx();
	parse_early_param();

	if (efi_boot())
		efi_memblock_x86_reserve_range();
	if (movable_node_is_enabled())
		memblock_set_bottom_up(true);
	x86_report_nx();

	memblock_x86_reserve_range_setup_data();

	if (acpi_mps_check()) {
		disable_apic = 1;
		setup_clear_cpu_cap(X86_FEATURE_APIC);
	}

	e820__reserve_setup_data();
	e820__finish_early_params();

	if (efi_boot())
		efi_init();
	efi_set_secure_boot(boot_params.secure_boot);
	dmi_scan_machine();
	dmi_memdev_walk();
	dmi_set_dump_stack_arch_desc();
	init_hypervisor_platform();
	tsc_early_init();

	x86_init_resources_probe_roms();

	insert_resource(&iomem_resource, &code_resource);
	insert_resource(&iomem_resource, &data_resource);
	insert_resource(&iomem_resource, &bss_resource);

	e820_add_kernel_range();
	trim_bios_range();

	early_gart_iommu_check();

	max_pfn = e820__end_of_ram_pfn();

	mtrr_bp_init();
	if (mtrr_trim_uncached_memory(max_pfn))
		max_pfn = e820__end_of_ram_pfn();

	max_possible_pfn = max_pfn;

	init_cache_modes();
	kernel_randomize_memory();
	check_x2apic();

	if (max_pfn > (1UL << (32 - PAGE_SHIFT)))
		max_low_pfn = e820__end_of_low_ram_pfn();
	else
		max_low_pfn = max_pfn;
	high_memory = (void *)__va(max_pfn * PAGE_SIZE - 1) + 1;

	x86_init_mpparse_find_smp_config();

	find_ibft_region_and_reserve();

	early_alloc_pgt_buf();
	reserve_brk();

	cleanup_highmap();

	memblock_set_current_limit(ISA_END_ADDRESS);
	e820__memblock_setup();

	reserve_bios_regions();

	if (efi_boot()) {
		efi_find_mirror();
		efi_esrt_init();
		efi_reserve_boot_services();
	}

	e820__memblock_alloc_reserved_mpc_new();
	reserve_real_mode();

	trim_snb_memory();
	trim_low_memory_range();

	init_mem_mapping();
	idt_setup_early_pf();

	/* The processor-context-identifier bit is per processor: the others
	 * set it for themselves. */
	mmu_cr4_features = __read_cr4() & ~X86_CR4_PCIDE;

	memblock_set_current_limit(PFN_PHYS(max_pfn_mapped));

	setup_log_buf(1);

	reserve_initrd();

	acpi_table_upgrade();
	acpi_boot_table_init();
	vsmp_init();
	io_delay_init();
	early_platform_quirks();
	early_acpi_boot_init();

	initmem_init();

	reserve_crashkernel();

	memblock_find_dma_reserve();

	x86_init_paging_pagetable_init();

	map_vsyscall();
	early_quirks();
	acpi_boot_init();
	sfi_init();

	x86_init_mpparse_get_smp_config();
	init_apic_mappings();
	prefill_possible_map();
	init_cpu_to_node();
	io_apic_init_mappings();
	x86_init_hyper_guest_late_init();

	e820__reserve_resources();
	e820__register_nosave_regions(max_pfn);
	x86_init_resources_reserve_resources();
	e820__setup_pci_gap();

	if (!efi_boot() || efi_mem_type(0xa0000) != EFI_CONVENTIONAL_MEMORY)
		select_vga_console();

	x86_init_oem_banner();
	x86_init_timers_wallclock_init();
	mcheck_init();
	register_refined_jiffies(CLOCK_TICK_RATE);

	if (efi_boot())
		efi_apply_memmap_quirks();
	unwind_init();
}

/* The ten legacy I/O-port ranges every PC has. */
static struct resource standard_io_resources[] = {
	{ .start = 0x00, .end = 0x1f, .name = "dma1", .flags = IORESOURCE_BUSY | IORESOURCE_IO },
	{ .start = 0x20, .end = 0x21, .name = "pic1", .flags = IORESOURCE_BUSY | IORESOURCE_IO },
	{ .start = 0x40, .end = 0x43, .name = "timer0", .flags = IORESOURCE_BUSY | IORESOURCE_IO },
	{ .start = 0x50, .end = 0x53, .name = "timer1", .flags = IORESOURCE_BUSY | IORESOURCE_IO },
	{ .start = 0x60, .end = 0x60, .name = "keyboard", .flags = IORESOURCE_BUSY | IORESOURCE_IO },
	{ .start = 0x64, .end = 0x64, .name = "keyboard", .flags = IORESOURCE_BUSY | IORESOURCE_IO },
	{ .start = 0x80, .end = 0x8f, .name = "dma page reg", .flags = IORESOURCE_BUSY | IORESOURCE_IO },
	{ .start = 0xa0, .end = 0xa1, .name = "pic2", .flags = IORESOURCE_BUSY | IORESOURCE_IO },
	{ .start = 0xc0, .end = 0xdf, .name = "dma2", .flags = IORESOURCE_BUSY | IORESOURCE_IO },
	{ .start = 0xf0, .end = 0xff, .name = "fpu", .flags = IORESOURCE_BUSY | IORESOURCE_IO },
};

extern "C" void __init reserve_standard_io_resources(void)
{
	for (auto &res : standard_io_resources)
		(void)request_resource(&ioport_resource, &res);
}

/* The boot loader's randomisation flag in loadflags. */
#define KASLR_FLAG (1 << 1)
#define __KERNEL_LINK_ADDR (__START_KERNEL_map + __PHYSICAL_START)

static int dump_kernel_offset(struct notifier_block *self, unsigned long v, void *p)
{
	if (boot_params.hdr.loadflags & KASLR_FLAG) {
		pr_emerg("Kernel Offset: 0x%lx from 0x%lx (relocation range: 0x%lx-0x%lx)\n",
			 (unsigned long)_text - __KERNEL_LINK_ADDR, __KERNEL_LINK_ADDR, __START_KERNEL_map,
			 __START_KERNEL_map + KERNEL_IMAGE_SIZE - 1);
	} else {
		pr_emerg("Kernel Offset: disabled\n");
	}
	return 0;
}

static struct notifier_block kernel_offset_notifier = {
	.notifier_call = dump_kernel_offset,
};

static int __init register_kernel_offset_dumper(void)
{
	atomic_notifier_chain_register(&panic_notifier_list, &kernel_offset_notifier);
	return 0;
}
__initcall(register_kernel_offset_dumper);

#include <asm/stackprotector.h>
#include <tarel/random.h>
#include <tarel/sched.h>

static inline u64 rdtsc_value(void)
{
	unsigned int lo, hi;

	__asm__ __volatile__("rdtsc" : "=a"(lo), "=d"(hi));
	return ((u64)hi << 32) | lo;
}

/* The boot task's canary: random bits from a source that never sleeps,
 * mixed with the time-stamp counter (the counter alone would be
 * predictable); the lowest byte is 0 so that a string overrun cannot copy
 * the canary. */
extern "C" void boot_init_stack_canary(void)
{
	unsigned long canary = 0;
	u64 tsc = rdtsc_value();

	/* Without the random instruction the counter alone remains. */
	get_random_bytes_arch(&canary, sizeof(canary));
	canary = stack_canary_mix(canary, tsc);
	current->stack_canary = canary;
	this_cpu_write(stack_canary, canary);
}
