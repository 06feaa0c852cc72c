/* The PC defaults of the platform operation tables. */
#include <asm/e820/api.h>
#include <asm/io.h>
#include <asm/time.h>
#include <asm/tsc.h>
#include <asm/x86_init.h>
#include <tarel/compiler.h>
#include <tarel/errno.h>
#include <tarel/init.h>

extern "C" {

void x86_init_noop(void)
{
}

void x86_init_uint_noop(unsigned int unused)
{
}

bool bool_x86_init_noop(void)
{
	return false;
}

void x86_op_int_noop(int cpu)
{
}

int iommu_init_noop(void)
{
	return 0;
}

void iommu_shutdown_noop(void)
{
}

void default_nmi_init(void)
{
}

/* The legacy system-control port B: its high bits tell the NMI source. */
unsigned char default_get_nmi_reason(void)
{
	return inb(0x61);
}

/* The legacy video and BIOS area, 640 KiB to 1 MiB. */
bool is_ISA_range(u64 start, u64 end)
{
	return start >= ISA_START_ADDRESS && end <= ISA_END_ADDRESS;
}

/*
 * The defaults of other subsystems.  Temporary weak stand-ins stand for
 * those whose subsystems have not landed (interrupt and APIC set-up, the
 * timers and wall clock, PCI, MSI, ACPI, MP tables); each does what the
 * machine needs while the subsystem is absent, and the real definition
 * replaces it at link time.
 */
void probe_roms(void);
void reserve_standard_io_resources(void);
void default_banner(void);
void paging_init(void);

__weak void reserve_standard_io_resources(void)
{
}

int default_mpc_apic_id(struct mpc_cpu *m);
__weak void default_smp_read_mpc_oem(struct mpc_table *mpc)
{
}
void default_mpc_oem_bus_info(struct mpc_bus *m, char *name);
__weak void default_find_smp_config(void)
{
}
__weak void default_get_smp_config(unsigned int early)
{
}

void init_ISA_irqs(void);
void native_init_IRQ(void);
void apic_intr_mode_init(void);
void setup_boot_APIC_clock(void);
void setup_secondary_APIC_clock(void);

__weak int pci_acpi_init(void)
{
	return -ENODEV;
}
__weak void pcibios_irq_init(void)
{
}
__weak void pcibios_fixup_irqs(void)
{
}

u64 x86_default_get_root_pointer(void);
void acpi_generic_reduced_hw_init(void);

__weak void mach_get_cmos_time(struct timespec64 *ts)
{
}
__weak int mach_set_rtc_mmss(const struct timespec64 *ts)
{
	return -ENODEV;
}

__weak int native_setup_msi_irqs(struct pci_dev *dev, int nvec, int type)
{
	return -ENOSYS;
}
__weak void native_teardown_msi_irq(unsigned int irq)
{
}
__weak void default_teardown_msi_irqs(struct pci_dev *dev)
{
}
__weak void default_restore_msi_irqs(struct pci_dev *dev)
{
}

__weak unsigned int native_io_apic_read(unsigned int apic, unsigned int reg)
{
	return ~0U;
}
void native_restore_boot_irq_mode(void);

/* The tables.  A slot left empty is optional: its callers test it first;
 * every other slot is always callable. */
struct x86_init_ops x86_init __initdata = {
	.resources = {
		.probe_roms = probe_roms,
		.reserve_resources = reserve_standard_io_resources,
		.memory_setup = e820__memory_setup_default,
	},
	.mpparse = {
		.mpc_record = x86_init_uint_noop,
		.setup_ioapic_ids = x86_init_noop,
		.mpc_apic_id = default_mpc_apic_id,
		.smp_read_mpc_oem = default_smp_read_mpc_oem,
		.mpc_oem_pci_bus = nullptr,
		.mpc_oem_bus_info = default_mpc_oem_bus_info,
		.find_smp_config = default_find_smp_config,
		.get_smp_config = default_get_smp_config,
	},
	.irqs = {
		.pre_vector_init = init_ISA_irqs,
		.intr_init = native_init_IRQ,
		.trap_init = x86_init_noop,
		.intr_mode_init = apic_intr_mode_init,
	},
	.oem = {
		.arch_setup = x86_init_noop,
		.banner = default_banner,
	},
	.paging = {
		.pagetable_init = paging_init,
	},
	.timers = {
		.setup_percpu_clockev = setup_boot_APIC_clock,
		.timer_init = hpet_time_init,
		.wallclock_init = x86_init_noop,
	},
	.iommu = {
		.iommu_init = iommu_init_noop,
	},
	.pci = {
		.arch_init = nullptr,
		.init = pci_acpi_init,
		.init_irq = pcibios_irq_init,
		.fixup_irqs = pcibios_fixup_irqs,
	},
	.hyper = {
		.init_platform = x86_init_noop,
		.guest_late_init = x86_init_noop,
		.x2apic_available = bool_x86_init_noop,
		.init_mem_mapping = x86_init_noop,
		.init_after_bootmem = x86_init_noop,
	},
	.acpi = {
		.get_root_pointer = x86_default_get_root_pointer,
		.reduced_hw_early_init = acpi_generic_reduced_hw_init,
	},
};

struct x86_cpuinit_ops x86_cpuinit = {
	.setup_percpu_clockev = setup_secondary_APIC_clock,
	.early_percpu_clock_init = x86_init_noop,
	.fixup_cpu_id = nullptr,
};

struct x86_platform_ops x86_platform __read_mostly = {
	.calibrate_cpu = native_calibrate_cpu_early,
	.calibrate_tsc = native_calibrate_tsc,
	.get_wallclock = mach_get_cmos_time,
	.set_wallclock = mach_set_rtc_mmss,
	.iommu_shutdown = iommu_shutdown_noop,
	.is_untracked_pat_range = is_ISA_range,
	.nmi_init = default_nmi_init,
	.get_nmi_reason = default_get_nmi_reason,
	.save_sched_clock_state = tsc_save_sched_clock_state,
	.restore_sched_clock_state = tsc_restore_sched_clock_state,
	.apic_post_init = nullptr,
	.legacy = {},
	.set_legacy_features = nullptr,
	.hyper = {
		.pin_vcpu = x86_op_int_noop,
	},
};

struct x86_msi_ops x86_msi __read_mostly = {
	.setup_msi_irqs = native_setup_msi_irqs,
	.teardown_msi_irq = native_teardown_msi_irq,
	.teardown_msi_irqs = default_teardown_msi_irqs,
	.restore_msi_irqs = default_restore_msi_irqs,
};

struct x86_apic_ops x86_apic_ops __read_mostly = {
	.io_apic_read = native_io_apic_read,
	.restore = native_restore_boot_irq_mode,
};

/* MSI set-up goes through the table, so that a platform (Xen) can take it
 * over. */
int arch_setup_msi_irqs(struct pci_dev *dev, int nvec, int type)
{
	return x86_msi.setup_msi_irqs(dev, nvec, type);
}

void arch_teardown_msi_irq(unsigned int irq)
{
	x86_msi.teardown_msi_irq(irq);
}

void arch_teardown_msi_irqs(struct pci_dev *dev)
{
	x86_msi.teardown_msi_irqs(dev);
}

void arch_restore_msi_irqs(struct pci_dev *dev)
{
	x86_msi.restore_msi_irqs(dev);
}

} /* extern "C" */
