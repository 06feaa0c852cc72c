/* The x86 side of the ACPI boot tables: locating them early, the passes
 * over the BOOT, FADT, MADT and HPET tables that tell the kernel its
 * processors, interrupt controllers, interrupt routing and timers, the
 * translation between GSIs, ISA interrupts and interrupt numbers, the
 * registration of processors and I/O APICs the firmware announces, the
 * FACS global lock, the boot options of ACPI and its DMI quirks.
 *
 * The start-up passes run on the boot processor alone.  acpi_ioapic_lock
 * serialises I/O APIC parsing and registration with later I/O APIC and
 * GSI registration at run time; it is a sleeping mutex, so those callers
 * may sleep. */

#include <asm/apic.h>
#include <asm/cmpxchg.h>
#include <asm/cpufeature.h>
#include <asm/e820/api.h>
#include <asm/early_ioremap.h>
#include <asm/hw_irq.h>
#include <asm/i8259.h>
#include <asm/io.h>
#include <asm/io_apic.h>
#include <asm/mpspec.h>
#include <asm/percpu_early.h>
#include <asm/x86_init.h>
#include <tarel/acpi.h>
#include <tarel/bootmem.h>
#include <tarel/cpumask.h>
#include <tarel/dmi.h>
#include <tarel/errno.h>
#include <tarel/export.h>
#include <tarel/init.h>
#include <tarel/ioport.h>
#include <tarel/memblock.h>
#include <tarel/mutex.h>
#include <tarel/printk.h>
#include <tarel/sprintf.h>
#include <tarel/string.h>
#include <uapi/asm/bootparam.h>

extern "C" {
int acpi_lapic;
int acpi_ioapic;
int acpi_strict;
int acpi_disable_cmcff;
int acpi_force;
int acpi_disabled;
int acpi_pci_disabled;
int acpi_noirq;
enum acpi_irq_model_id acpi_irq_model = ACPI_IRQ_MODEL_PIC;
int (*__acpi_register_gsi)(struct device *dev, u32 gsi, int trigger, int polarity) = acpi_register_gsi_pic;
void (*__acpi_unregister_gsi)(u32 gsi);
u64 acpi_lapic_addr = APIC_DEFAULT_PHYS_BASE;
u8 acpi_sci_flags;
u32 acpi_sci_override_gsi = ~0u;
int acpi_skip_timer_override;
int acpi_use_timer_override;
int acpi_fix_pin2_polarity;
u32 isa_irq_to_gsi[NR_IRQS_LEGACY] = { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 };
/* The CMOS index of the Simple Boot Flag; -1 when no "BOOT" table names one. */
int sbf_port = -1;
u32 pmtmr_ioport;
unsigned long hpet_address;
u8 hpet_blockid;
struct resource *hpet_res;

extern struct boot_params boot_params;
void elcr_set_level_irq(unsigned int irq);
int pci_acpi_init(void);
}

#define INVALID_ACPI_IRQ (~0u)

static DEFINE_MUTEX(acpi_ioapic_lock);

/* --- The boot-time table mapper --- */

extern "C" void *__acpi_map_table(unsigned long phys, unsigned long size)
{
	if (!phys || !size)
		return nullptr;
	return early_memremap(phys, size);
}

extern "C" void __acpi_unmap_table(void *map, unsigned long size)
{
	if (!map || !size)
		return;
	early_memunmap(map, size);
}

/* The boot loader's root pointer, when it passed one. */
extern "C" u64 x86_default_get_root_pointer(void)
{
	return boot_params.acpi_rsdp_addr;
}

/* --- Table handlers --- */

extern "C" int __init acpi_parse_sbf(struct acpi_table_header *table)
{
	sbf_port = ((struct acpi_table_boot *)table)->cmos_index;
	return 0;
}

extern "C" int __init acpi_parse_fadt(struct acpi_table_header *table)
{
	const struct acpi_table_fadt *f = &acpi_gbl_FADT;

	if (!(f->boot_flags & ACPI_FADT_LEGACY_DEVICES)) {
		pr_debug("ACPI: no legacy devices present\n");
		x86_platform.legacy.devices.pnpbios = 0;
	}
	if (f->header.revision >= 3 && !(f->boot_flags & ACPI_FADT_8042) &&
	    x86_platform.legacy.i8042 != X86_LEGACY_I8042_PLATFORM_ABSENT) {
		pr_debug("ACPI: i8042 controller is absent\n");
		x86_platform.legacy.i8042 = X86_LEGACY_I8042_FIRMWARE_ABSENT;
	}
	if (f->boot_flags & ACPI_FADT_NO_CMOS_RTC) {
		pr_debug("ACPI: not registering RTC platform device\n");
		x86_platform.legacy.rtc = 0;
	}
	if (f->boot_flags & ACPI_FADT_NO_VGA) {
		pr_debug("ACPI: probing for VGA not safe\n");
		x86_platform.legacy.no_vga = 1;
	}

	if (f->header.revision >= 3) {
		if (f->xpm_timer_block.space_id != ACPI_ADR_SPACE_SYSTEM_IO)
			return 0;
		pmtmr_ioport = (u32)f->xpm_timer_block.address;
		if (!pmtmr_ioport)
			pmtmr_ioport = f->pm_timer_block;
	} else {
		pmtmr_ioport = f->pm_timer_block;
	}
	if (pmtmr_ioport)
		pr_info("ACPI: PM-Timer IO Port: %#x\n", pmtmr_ioport);
	return 0;
}

extern "C" int __init acpi_parse_madt(struct acpi_table_header *table)
{
	struct acpi_table_madt *madt = (struct acpi_table_madt *)table;

	if (!boot_cpu_has(X86_FEATURE_APIC))
		return -EINVAL;
	if (!madt) {
		pr_warn("ACPI: Unable to map MADT\n");
		return -ENODEV;
	}
	if (madt->address) {
		acpi_lapic_addr = madt->address;
		pr_debug("ACPI: Local APIC address 0x%08x\n", madt->address);
	}
	default_acpi_madt_oem_check(madt->header.oem_id, madt->header.oem_table_id);
	return 0;
}

extern "C" int __init acpi_parse_lapic(struct acpi_subtable_header *header, const unsigned long end)
{
	struct acpi_madt_local_apic *p = (struct acpi_madt_local_apic *)header;

	if (BAD_MADT_ENTRY(p, end))
		return -EINVAL;
	acpi_table_print_madt_entry(header);
	/* 0xff is no processor. */
	if (p->id == 0xff)
		return 0;
	acpi_register_lapic(p->id, p->processor_id, p->lapic_flags & ACPI_MADT_ENABLED);
	return 0;
}

/* Temporary: the APIC driver's own apic_id_valid once the APIC work has
 * the driver table; until then the default driver's rule. */
extern "C" int __init acpi_parse_x2apic(struct acpi_subtable_header *header, const unsigned long end)
{
	struct acpi_madt_local_x2apic *p = (struct acpi_madt_local_x2apic *)header;
	u8 enabled;

	if (BAD_MADT_ENTRY(p, end))
		return -EINVAL;
	acpi_table_print_madt_entry(header);
	enabled = p->lapic_flags & ACPI_MADT_ENABLED;
	if (p->local_apic_id == 0xffffffffu)
		return 0;
	if (!default_apic_id_valid(p->local_apic_id)) {
		if (enabled)
			pr_warn("ACPI: x2apic entry ignored\n");
		return 0;
	}
	acpi_register_lapic((int)p->local_apic_id, p->uid, enabled);
	return 0;
}

extern "C" int __init acpi_parse_sapic(struct acpi_subtable_header *header, const unsigned long end)
{
	struct acpi_madt_local_sapic *p = (struct acpi_madt_local_sapic *)header;

	if (BAD_MADT_ENTRY(p, end))
		return -EINVAL;
	acpi_table_print_madt_entry(header);
	acpi_register_lapic((p->id << 8) | p->eid, p->processor_id, p->lapic_flags & ACPI_MADT_ENABLED);
	return 0;
}

/* The local APIC and local x2APIC NMI entries differ only in layout. */
template <typename Entry>
static int parse_nmi_entry(struct acpi_subtable_header *header, const unsigned long end)
{
	Entry *p = (Entry *)header;

	if (BAD_MADT_ENTRY(p, end))
		return -EINVAL;
	acpi_table_print_madt_entry(header);
	if (p->lint != 1)
		pr_warn("ACPI: NMI not connected to LINT 1!\n");
	return 0;
}

extern "C" int __init acpi_parse_lapic_nmi(struct acpi_subtable_header *header, const unsigned long end)
{
	return parse_nmi_entry<struct acpi_madt_local_apic_nmi>(header, end);
}

extern "C" int __init acpi_parse_x2apic_nmi(struct acpi_subtable_header *header, const unsigned long end)
{
	return parse_nmi_entry<struct acpi_madt_local_x2apic_nmi>(header, end);
}

extern "C" int __init acpi_parse_lapic_addr_ovr(struct acpi_subtable_header *header, const unsigned long end)
{
	struct acpi_madt_local_apic_override *p = (struct acpi_madt_local_apic_override *)header;

	if (BAD_MADT_ENTRY(p, end))
		return -EINVAL;
	acpi_table_print_madt_entry(header);
	acpi_lapic_addr = p->address;
	return 0;
}

extern "C" int __init acpi_parse_ioapic(struct acpi_subtable_header *header, const unsigned long end)
{
	struct acpi_madt_io_apic *p = (struct acpi_madt_io_apic *)header;
	struct ioapic_domain_cfg cfg = {
		.type = IOAPIC_DOMAIN_DYNAMIC,
		.ops = &mp_ioapic_irqdomain_ops,
		.dev = nullptr,
	};

	if (BAD_MADT_ENTRY(p, end))
		return -EINVAL;
	acpi_table_print_madt_entry(header);
	if (p->global_irq_base < (u32)nr_legacy_irqs())
		cfg.type = IOAPIC_DOMAIN_LEGACY;
	(void)mp_register_ioapic(p->id, p->address, p->global_irq_base, &cfg);
	return 0;
}

extern "C" int __init acpi_parse_int_src_ovr(struct acpi_subtable_header *header, const unsigned long end)
{
	struct acpi_madt_interrupt_override *p = (struct acpi_madt_interrupt_override *)header;
	u16 flags;

	if (BAD_MADT_ENTRY(p, end))
		return -EINVAL;
	acpi_table_print_madt_entry(header);

	flags = p->inti_flags;
	if (p->source_irq == acpi_gbl_FADT.sci_interrupt) {
		acpi_sci_ioapic_setup(p->source_irq, flags & ACPI_MADT_POLARITY_MASK,
				      (flags & ACPI_MADT_TRIGGER_MASK) >> 2, p->global_irq);
		return 0;
	}
	if (p->source_irq == 0) {
		if (acpi_skip_timer_override) {
			printk(KERN_DEFAULT "ACPI: BIOS IRQ0 override ignored.\n");
			return 0;
		}
		if (p->global_irq == 2 && acpi_fix_pin2_polarity && (flags & ACPI_MADT_POLARITY_MASK)) {
			/* The firmware's table stays as it is: only the
			 * override applied changes. */
			flags &= ~ACPI_MADT_POLARITY_MASK;
			printk(KERN_DEFAULT "ACPI: BIOS IRQ0 pin2 override: forcing polarity to high active.\n");
		}
	}
	mp_override_legacy_irq(p->source_irq, flags & ACPI_MADT_POLARITY_MASK,
			       (flags & ACPI_MADT_TRIGGER_MASK) >> 2, p->global_irq);
	return 0;
}

extern "C" int __init acpi_parse_nmi_src(struct acpi_subtable_header *header, const unsigned long end)
{
	struct acpi_madt_nmi_source *p = (struct acpi_madt_nmi_source *)header;

	if (BAD_MADT_ENTRY(p, end))
		return -EINVAL;
	acpi_table_print_madt_entry(header);
	return 0;
}

#define HPET_RESOURCE_NAME_SIZE 9
#define HPET_BOGUS_ADDRESS 0xfed0000000000000ULL

extern "C" int __init acpi_parse_hpet(struct acpi_table_header *table)
{
	struct acpi_table_hpet *hpet_tbl = (struct acpi_table_hpet *)table;
	char *name;

	if (hpet_tbl->address.space_id != ACPI_ADR_SPACE_SYSTEM_MEMORY) {
		pr_warn("ACPI: HPET timers must be located in memory.\n");
		return -1;
	}
	hpet_address = hpet_tbl->address.address;
	hpet_blockid = hpet_tbl->sequence;

	if (!hpet_address) {
		pr_warn("ACPI: HPET id: %#x base: %#lx is invalid\n", hpet_tbl->id, hpet_address);
		return 0;
	}
	/* Some firmware wrote the 32-bit address into the upper half. */
	if (hpet_address == HPET_BOGUS_ADDRESS) {
		if (hpet_force_user) {
			pr_warn("ACPI: HPET id: %#x base: 0xfed0000000000000 fixed up to 0xfed00000.\n",
				hpet_tbl->id);
			hpet_address >>= 32;
		} else {
			pr_warn("ACPI: HPET id: %#x base: 0xfed0000000000000 is bogus\n"
				" try hpet=force on the kernel command line to fix it up to 0xfed00000.\n",
				hpet_tbl->id);
			hpet_address = 0;
			return 0;
		}
	}
	pr_info("ACPI: HPET id: %#x base: %#lx\n", hpet_tbl->id, hpet_address);

	hpet_res = (struct resource *)alloc_bootmem(sizeof(*hpet_res) + HPET_RESOURCE_NAME_SIZE);
	memset(hpet_res, 0, sizeof(*hpet_res) + HPET_RESOURCE_NAME_SIZE);
	name = (char *)(hpet_res + 1);
	snprintf(name, HPET_RESOURCE_NAME_SIZE, "HPET %u", hpet_tbl->sequence);
	hpet_res->name = name;
	hpet_res->flags = IORESOURCE_MEM;
	hpet_res->start = hpet_address;
	hpet_res->end = hpet_address + (1024 - 1);
	return 0;
}

/* The HPET's window joins the resource tree once the tree's other users
 * have claimed theirs. */
extern "C" int __init hpet_insert_resource(void)
{
	if (!hpet_res)
		return 1;
	return insert_resource(&iomem_resource, hpet_res);
}
late_initcall(hpet_insert_resource);

/* --- Interrupts: GSIs, ISA overrides and the SCI --- */

extern "C" int acpi_register_gsi(struct device *dev, u32 gsi, int trigger, int polarity)
{
	return __acpi_register_gsi(dev, gsi, trigger, polarity);
}
EXPORT_SYMBOL_GPL(acpi_register_gsi);

extern "C" void acpi_unregister_gsi(u32 gsi)
{
	if (__acpi_unregister_gsi)
		__acpi_unregister_gsi(gsi);
}
EXPORT_SYMBOL_GPL(acpi_unregister_gsi);

extern "C" int acpi_register_gsi_pic(struct device *dev, u32 gsi, int trigger, int polarity)
{
	/* The PIC needs a level-triggered line marked in its ELCR. */
	if (trigger == ACPI_LEVEL_SENSITIVE)
		elcr_set_level_irq(gsi);
	return (int)gsi;
}

/* The kernel's PCI devices, reached only for their bus and slot: PCI
 * comes with its own work, and until then no device is a PCI one.
 * Temporary: replaced by the PCI core's device test when it lands. */
static bool gsi_device_is_pci(struct device *dev, u8 *bus, u8 *devfn, u8 *pin)
{
	return false;
}

extern "C" int acpi_register_gsi_ioapic(struct device *dev, u32 gsi, int trigger, int polarity)
{
	struct irq_alloc_info info;
	/* Temporary: a device's NUMA node comes with the device model's
	 * node field; until then no node is asked for. */
	int node = -1;
	int irq;
	u8 bus, devfn, pin;

	ioapic_set_alloc_attr(&info, node, trigger != ACPI_EDGE_SENSITIVE, polarity != ACPI_ACTIVE_HIGH);
	mutex_lock(&acpi_ioapic_lock);
	irq = mp_map_gsi_to_irq(gsi, IOAPIC_MAP_ALLOC, &info);
	if (irq >= 0 && enable_update_mptable && gsi != acpi_gbl_FADT.sci_interrupt && acpi_ioapic && dev &&
	    gsi_device_is_pci(dev, &bus, &devfn, &pin)) {
		struct mpc_intsrc mp_irq = {};
		int ioapic = mp_find_ioapic(gsi);

		mp_irq.type = MP_INTSRC;
		mp_irq.irqtype = mp_INT;
		mp_irq.irqflag = (u16)((trigger == ACPI_EDGE_SENSITIVE ? MP_IRQTRIG_EDGE : MP_IRQTRIG_LEVEL) |
				       (polarity == ACPI_ACTIVE_HIGH ? MP_IRQPOL_ACTIVE_HIGH : MP_IRQPOL_ACTIVE_LOW));
		mp_irq.srcbus = bus;
		mp_irq.srcbusirq = (u8)(((devfn >> 3) << 2) | ((pin - 1) & 3));
		mp_irq.dstapic = (u8)mpc_ioapic_id(ioapic);
		mp_irq.dstirq = (u8)mp_find_ioapic_pin(ioapic, gsi);
		mp_save_irq(&mp_irq);
	}
	mutex_unlock(&acpi_ioapic_lock);
	return irq;
}

extern "C" void acpi_unregister_gsi_ioapic(u32 gsi)
{
	int irq;

	mutex_lock(&acpi_ioapic_lock);
	irq = mp_map_gsi_to_irq(gsi, 0, nullptr);
	if (irq > 0)
		mp_unmap_irq(irq);
	mutex_unlock(&acpi_ioapic_lock);
}

extern "C" int acpi_gsi_to_irq(u32 gsi, unsigned int *irqp)
{
	int rc, irq, trigger, polarity;

	if (acpi_irq_model == ACPI_IRQ_MODEL_PIC) {
		*irqp = gsi;
		return 0;
	}
	rc = acpi_get_override_irq(gsi, &trigger, &polarity);
	if (rc)
		return rc;
	trigger = trigger ? ACPI_LEVEL_SENSITIVE : ACPI_EDGE_SENSITIVE;
	polarity = polarity ? ACPI_ACTIVE_LOW : ACPI_ACTIVE_HIGH;
	irq = acpi_register_gsi(nullptr, gsi, trigger, polarity);
	if (irq < 0)
		return irq;
	*irqp = (unsigned int)irq;
	return 0;
}
EXPORT_SYMBOL_GPL(acpi_gsi_to_irq);

extern "C" int acpi_isa_irq_to_gsi(unsigned int isa_irq, u32 *gsi)
{
	if (isa_irq < (unsigned int)nr_legacy_irqs() && isa_irq_to_gsi[isa_irq] != INVALID_ACPI_IRQ) {
		*gsi = isa_irq_to_gsi[isa_irq];
		return 0;
	}
	return -1;
}

extern "C" int __init mp_register_ioapic_irq(u8 bus_irq, u8 polarity, u8 trigger, u32 gsi)
{
	struct mpc_intsrc mp_irq = {};
	int ioapic, pin;

	ioapic = mp_find_ioapic(gsi);
	if (ioapic < 0) {
		pr_warn("Failed to find ioapic for gsi : %u\n", gsi);
		return ioapic;
	}
	pin = mp_find_ioapic_pin(ioapic, gsi);

	mp_irq.type = MP_INTSRC;
	mp_irq.irqtype = mp_INT;
	mp_irq.irqflag = (u16)((trigger << 2) | polarity);
	mp_irq.srcbus = 0; /* the ISA bus */
	mp_irq.srcbusirq = bus_irq;
	mp_irq.dstapic = (u8)mpc_ioapic_id(ioapic);
	mp_irq.dstirq = (u8)pin;
	mp_save_irq(&mp_irq);
	return 0;
}

extern "C" int __init mp_override_legacy_irq(u8 bus_irq, u8 polarity, u8 trigger, u32 gsi)
{
	if (bus_irq >= NR_IRQS_LEGACY) {
		pr_warn("Invalid bus_irq %u for legacy override\n", bus_irq);
		return -EINVAL;
	}
	/* The timer interrupt is always edge-triggered. */
	if (bus_irq == 0 && trigger == 3)
		trigger = 1;
	if (mp_register_ioapic_irq(bus_irq, polarity, trigger, gsi) < 0)
		return -ENODEV;
	/* The GSI now belongs to the overriding ISA interrupt. */
	if (gsi < (u32)nr_legacy_irqs() && isa_irq_to_gsi[gsi] == gsi)
		isa_irq_to_gsi[gsi] = INVALID_ACPI_IRQ;
	isa_irq_to_gsi[bus_irq] = gsi;
	return 0;
}

extern "C" void __init acpi_sci_ioapic_setup(u8 bus_irq, u16 polarity, u16 trigger, u32 gsi)
{
	/* The SCI defaults to level-triggered, active low. */
	if (trigger == 0)
		trigger = 3;
	if (polarity == 0)
		polarity = 3;
	if (acpi_sci_flags & ACPI_MADT_TRIGGER_MASK)
		trigger = (acpi_sci_flags & ACPI_MADT_TRIGGER_MASK) >> 2;
	if (acpi_sci_flags & ACPI_MADT_POLARITY_MASK)
		polarity = acpi_sci_flags & ACPI_MADT_POLARITY_MASK;

	if (bus_irq < NR_IRQS_LEGACY)
		mp_override_legacy_irq(bus_irq, (u8)polarity, (u8)trigger, gsi);
	else
		mp_register_ioapic_irq(bus_irq, (u8)polarity, (u8)trigger, gsi);

	acpi_penalize_sci_irq(bus_irq, trigger << 2, polarity);
	acpi_sci_override_gsi = gsi;
}

#define ELCR_PORT_LOW 0x4d0
#define ELCR_PORT_HIGH 0x4d1

extern "C" void __init acpi_pic_sci_set_trigger(unsigned int irq, u16 trigger)
{
	unsigned int mask = 1u << irq;
	unsigned int old, neu;

	old = inb(ELCR_PORT_LOW) | ((unsigned int)inb(ELCR_PORT_HIGH) << 8);
	/* Unless ACPI routes no interrupt, it sets each PCI line's bit itself
	 * when it routes that line: start from none. */
	neu = acpi_noirq ? old : 0;
	switch (trigger) {
	case 1: /* edge */
		neu &= ~mask;
		break;
	case 3: /* level */
		neu |= mask;
		break;
	}
	if (old == neu)
		return;
	pr_warn("ACPI: setting ELCR to %04x (from %04x)\n", neu, old);
	outb((u8)neu, ELCR_PORT_LOW);
	outb((u8)(neu >> 8), ELCR_PORT_HIGH);
}

/* --- Processors and I/O APICs --- */

extern "C" int acpi_register_lapic(int id, u32 acpi_id, u8 enabled)
{
	unsigned int ver = 0;
	int cpu;

	if (id >= MAX_LOCAL_APIC) {
		pr_info("ACPI: skipped apicid that is too big\n");
		return -EINVAL;
	}
	if (!enabled) {
		++disabled_cpus;
		return -EINVAL;
	}
	if (boot_cpu_physical_apicid != -1U)
		ver = boot_cpu_apic_version;

	cpu = generic_processor_info(id, (int)ver);
	if (cpu >= 0)
		early_per_cpu(x86_cpu_to_acpiid, cpu) = acpi_id;
	return cpu;
}

extern "C" int acpi_map_cpu(acpi_handle handle, u64 physid, u32 acpi_id, int *pcpu)
{
	int cpu, nid;

	cpu = acpi_register_lapic((int)physid, acpi_id, ACPI_MADT_ENABLED);
	if (cpu < 0) {
		pr_info("ACPI: Unable to map lapic to logical cpu number\n");
		return cpu;
	}
	(void)acpi_processor_set_pdc(handle);
	nid = acpi_get_node(handle);
	if (nid != -1) {
		set_apicid_to_node((int)physid, (s16)nid);
		numa_set_node(cpu, nid);
	}
	*pcpu = cpu;
	return 0;
}
EXPORT_SYMBOL(acpi_map_cpu);

extern "C" int acpi_unmap_cpu(int cpu)
{
	set_apicid_to_node(early_per_cpu(x86_cpu_to_apicid, cpu), -1);
	early_per_cpu(x86_cpu_to_apicid, cpu) = BAD_APICID;
	cpumask_clear_cpu(cpu, &__cpu_present_mask);
	num_processors--;
	return 0;
}
EXPORT_SYMBOL(acpi_unmap_cpu);

extern "C" int acpi_register_ioapic(acpi_handle handle, u64 phys_addr, u32 gsi_base)
{
	struct ioapic_domain_cfg cfg = {
		.type = IOAPIC_DOMAIN_DYNAMIC,
		.ops = &mp_ioapic_irqdomain_ops,
		.dev = nullptr,
	};
	unsigned long long uid;
	int ioapic_id, ret;

	ioapic_id = acpi_get_ioapic_id(handle, gsi_base, &phys_addr);
	if (ioapic_id < 0) {
		if (ACPI_FAILURE(acpi_evaluate_integer(handle, "_UID", nullptr, &uid))) {
			pr_warn("ACPI: failed to get IOAPIC ID.\n");
			return -EINVAL;
		}
		ioapic_id = (int)uid;
	}

	mutex_lock(&acpi_ioapic_lock);
	ret = mp_register_ioapic(ioapic_id, (u32)phys_addr, gsi_base, &cfg);
	mutex_unlock(&acpi_ioapic_lock);
	return ret;
}
EXPORT_SYMBOL(acpi_register_ioapic);

extern "C" int acpi_unregister_ioapic(acpi_handle handle, u32 gsi_base)
{
	int ret;

	mutex_lock(&acpi_ioapic_lock);
	ret = mp_unregister_ioapic(gsi_base);
	mutex_unlock(&acpi_ioapic_lock);
	return ret;
}
EXPORT_SYMBOL(acpi_unregister_ioapic);

extern "C" int acpi_ioapic_registered(acpi_handle handle, u32 gsi_base)
{
	int ret;

	mutex_lock(&acpi_ioapic_lock);
	ret = mp_ioapic_registered(gsi_base);
	mutex_unlock(&acpi_ioapic_lock);
	return ret;
}

/* --- The FACS global lock: bit 0 pending, bit 1 owned --- */

extern "C" int __acpi_acquire_global_lock(unsigned int *lock)
{
	unsigned int old, neu;

	do {
		old = READ_ONCE(*lock);
		neu = ((old & ~3u) + 2) + ((old >> 1) & 1);
	} while (cmpxchg(lock, old, neu) != old);
	/* Pending set: the firmware owns it and will signal its release. */
	return (neu & 1) ? 0 : -1;
}

extern "C" int __acpi_release_global_lock(unsigned int *lock)
{
	unsigned int old, neu;

	do {
		old = READ_ONCE(*lock);
		neu = old & ~3u;
	} while (cmpxchg(lock, old, neu) != old);
	return old & 1;
}

/* --- The MADT passes --- */

/* The local APIC address, from the MADT or its override entries. */
static int __init early_acpi_parse_madt_lapic_addr_ovr(void)
{
	int count;

	if (!boot_cpu_has(X86_FEATURE_APIC))
		return -ENODEV;
	count = acpi_table_parse_madt(ACPI_MADT_TYPE_LOCAL_APIC_OVERRIDE, acpi_parse_lapic_addr_ovr, 0);
	if (count < 0) {
		pr_err("ACPI: Error parsing LAPIC address override entry\n");
		return count;
	}
	register_lapic_address((unsigned long)acpi_lapic_addr);
	return count;
}

static int __init acpi_parse_madt_lapic_entries(void)
{
	int count, x2count = 0;

	if (!boot_cpu_has(X86_FEATURE_APIC))
		return -ENODEV;

	count = acpi_table_parse_madt(ACPI_MADT_TYPE_LOCAL_SAPIC, acpi_parse_sapic, MAX_LOCAL_APIC);
	if (!count) {
		struct acpi_subtable_proc madt_proc[2] = {
			{ .id = ACPI_MADT_TYPE_LOCAL_APIC, .handler = acpi_parse_lapic, .count = 0 },
			{ .id = ACPI_MADT_TYPE_LOCAL_X2APIC, .handler = acpi_parse_x2apic, .count = 0 },
		};
		int ret = acpi_table_parse_entries_array(ACPI_SIG_MADT, sizeof(struct acpi_table_madt), madt_proc, 2,
							 MAX_LOCAL_APIC);
		if (ret < 0) {
			pr_err("ACPI: Error parsing LAPIC/X2APIC entries\n");
			return ret;
		}
		count = madt_proc[0].count;
		x2count = madt_proc[1].count;
	}
	if (!count && !x2count) {
		pr_err("ACPI: No LAPIC entries present\n");
		/* No processors: the MADT is not used for them. */
		return -ENODEV;
	} else if (count < 0 || x2count < 0) {
		pr_err("ACPI: Error parsing LAPIC entry\n");
		return count < 0 ? count : x2count;
	}

	x2count = acpi_table_parse_madt(ACPI_MADT_TYPE_LOCAL_X2APIC_NMI, acpi_parse_x2apic_nmi, 0);
	count = acpi_table_parse_madt(ACPI_MADT_TYPE_LOCAL_APIC_NMI, acpi_parse_lapic_nmi, 0);
	if (count < 0 || x2count < 0) {
		pr_err("ACPI: Error parsing LAPIC NMI entry\n");
		return count < 0 ? count : x2count;
	}
	return 0;
}

/* An interrupt source already routes this ISA interrupt, or already uses
 * its I/O APIC pin. */
static bool mp_irq_used_by_override(const struct mpc_intsrc *m)
{
	for (int i = 0; i < mp_irq_entries; i++) {
		if (mp_irqs[i].srcbus == 0 && mp_irqs[i].srcbusirq == m->srcbusirq)
			return true;
		if (mp_irqs[i].dstapic == m->dstapic && mp_irqs[i].dstirq == m->dstirq)
			return true;
	}
	return false;
}

/* The ISA interrupts no override routed get identity entries, flags
 * conforming, on the I/O APIC that serves their GSI. */
static void __init mp_config_acpi_legacy_irqs(void)
{
	struct mpc_intsrc mp_irq;

	/* Bus 0 is the ISA bus. */
	set_bit(0, mp_bus_not_pci);

	for (int i = 0; i < nr_legacy_irqs(); i++) {
		int ioapic, pin;
		u32 gsi;

		if (acpi_isa_irq_to_gsi(i, &gsi))
			continue;
		ioapic = mp_find_ioapic(gsi);
		if (ioapic < 0)
			continue;
		pin = mp_find_ioapic_pin(ioapic, gsi);

		memset(&mp_irq, 0, sizeof(mp_irq));
		mp_irq.type = MP_INTSRC;
		mp_irq.irqtype = mp_INT;
		mp_irq.irqflag = 0;
		mp_irq.srcbus = 0;
		mp_irq.srcbusirq = (u8)i;
		mp_irq.dstapic = (u8)mpc_ioapic_id(ioapic);
		mp_irq.dstirq = (u8)pin;
		if (mp_irq_used_by_override(&mp_irq)) {
			pr_debug("ACPI: IRQ%d used by override.\n", i);
			continue;
		}
		mp_save_irq(&mp_irq);
	}
}

static int __init acpi_parse_madt_ioapic_entries(void)
{
	int count;

	if (acpi_disabled || acpi_noirq)
		return -ENODEV;
	if (!boot_cpu_has(X86_FEATURE_APIC))
		return -ENODEV;
	if (skip_ioapic_setup) {
		pr_info("ACPI: Skipping IOAPIC probe due to 'noapic' option.\n");
		return -ENODEV;
	}

	count = acpi_table_parse_madt(ACPI_MADT_TYPE_IO_APIC, acpi_parse_ioapic, MAX_IO_APICS);
	if (!count) {
		pr_err("ACPI: No IOAPIC entries present\n");
		return -ENODEV;
	} else if (count < 0) {
		pr_err("ACPI: Error parsing IOAPIC entry\n");
		return count;
	}

	count = acpi_table_parse_madt(ACPI_MADT_TYPE_INTERRUPT_OVERRIDE, acpi_parse_int_src_ovr, NR_IRQS_LEGACY);
	if (count < 0) {
		pr_err("ACPI: Error parsing interrupt source overrides entry\n");
		return count;
	}

	/* No override gave the SCI a GSI: its FADT number, default flags. */
	if (acpi_sci_override_gsi == INVALID_ACPI_IRQ && !acpi_gbl_reduced_hardware)
		acpi_sci_ioapic_setup((u8)acpi_gbl_FADT.sci_interrupt, 0, 0, acpi_gbl_FADT.sci_interrupt);

	mp_config_acpi_legacy_irqs();

	count = acpi_table_parse_madt(ACPI_MADT_TYPE_NMI_SOURCE, acpi_parse_nmi_src, NR_IRQS_LEGACY);
	if (count < 0) {
		pr_err("ACPI: Error parsing NMI SRC entry\n");
		return count;
	}
	return 0;
}

static void __init acpi_process_madt(void)
{
	int error;

	if (acpi_table_parse(ACPI_SIG_MADT, acpi_parse_madt)) {
		if (smp_found_config) {
			pr_warn("ACPI: No APIC-table, disabling MPS\n");
			smp_found_config = 0;
		}
		return;
	}

	error = acpi_parse_madt_lapic_entries();
	if (!error) {
		acpi_lapic = 1;

		mutex_lock(&acpi_ioapic_lock);
		error = acpi_parse_madt_ioapic_entries();
		mutex_unlock(&acpi_ioapic_lock);
		if (!error) {
			acpi_irq_model = ACPI_IRQ_MODEL_IOAPIC;
			__acpi_register_gsi = acpi_register_gsi_ioapic;
			__acpi_unregister_gsi = acpi_unregister_gsi_ioapic;
			acpi_ioapic = 1;
			smp_found_config = 1;
		}
	}
	if (error == -EINVAL) {
		/* A bad entry makes the whole table suspect. */
		pr_err("ACPI: Invalid BIOS MADT, disabling ACPI\n");
		disable_acpi();
	}
}

/* --- DMI quirks --- */

extern "C" int __init dmi_disable_acpi(const struct dmi_system_id *d)
{
	if (!acpi_force) {
		pr_notice("%s detected: acpi off\n", d->ident);
		disable_acpi();
	} else {
		pr_notice("Warning: DMI blacklist says broken, but acpi forced\n");
	}
	return 0;
}

extern "C" int __init disable_acpi_irq(const struct dmi_system_id *d)
{
	if (!acpi_force) {
		pr_notice("%s detected: force use of acpi=noirq\n", d->ident);
		acpi_noirq = 1;
	}
	return 0;
}

extern "C" int __init disable_acpi_pci(const struct dmi_system_id *d)
{
	if (!acpi_force) {
		pr_notice("%s detected: force use of pci=noacpi\n", d->ident);
		acpi_pci_disabled = 1;
		acpi_noirq = 1;
	}
	return 0;
}

extern "C" int __init disable_acpi_xsdt(const struct dmi_system_id *d)
{
	if (!acpi_force) {
		pr_notice("%s detected: force use of acpi=rsdt\n", d->ident);
		acpi_gbl_do_not_use_xsdt = 1;
	} else {
		pr_notice("Warning: DMI blacklist says broken, but acpi XSDT forced\n");
	}
	return 0;
}

extern "C" int __init dmi_ignore_irq0_timer_override(const struct dmi_system_id *d)
{
	if (!acpi_skip_timer_override) {
		pr_notice("%s detected: Ignoring BIOS IRQ0 override\n", d->ident);
		acpi_skip_timer_override = 1;
	}
	return 0;
}

static const struct dmi_system_id acpi_dmi_table[] __initconst = {
	{ .callback = dmi_disable_acpi, .ident = "IBM Thinkpad",
	  .matches = { DMI_MATCH(DMI_BOARD_VENDOR, "IBM"), DMI_MATCH(DMI_BOARD_NAME, "2629H1G") } },
	{ .callback = disable_acpi_irq, .ident = "ASUS A7V",
	  .matches = { DMI_MATCH(DMI_BOARD_VENDOR, "ASUSTeK Computer INC"), DMI_MATCH(DMI_BOARD_NAME, "<A7V>"),
		       DMI_MATCH(DMI_BIOS_VERSION, "ASUS A7V ACPI BIOS Revision 1007") } },
	{ .callback = disable_acpi_irq, .ident = "IBM Thinkpad 600 Series 2645",
	  .matches = { DMI_MATCH(DMI_BOARD_VENDOR, "IBM"), DMI_MATCH(DMI_BOARD_NAME, "2645") } },
	{ .callback = disable_acpi_irq, .ident = "IBM Thinkpad 600 Series 2646",
	  .matches = { DMI_MATCH(DMI_BOARD_VENDOR, "IBM"), DMI_MATCH(DMI_BOARD_NAME, "2646") } },
	{ .callback = disable_acpi_pci, .ident = "ASUS PR-DLS",
	  .matches = { DMI_MATCH(DMI_BOARD_VENDOR, "ASUSTeK Computer INC."), DMI_MATCH(DMI_BOARD_NAME, "PR-DLS"),
		       DMI_MATCH(DMI_BIOS_VERSION, "ASUS PR-DLS ACPI BIOS Revision 1010"),
		       DMI_MATCH(DMI_BIOS_DATE, "03/21/2003") } },
	{ .callback = disable_acpi_pci, .ident = "Acer TravelMate 36x Laptop",
	  .matches = { DMI_MATCH(DMI_SYS_VENDOR, "Acer"), DMI_MATCH(DMI_PRODUCT_NAME, "TravelMate 360") } },
	{ .callback = disable_acpi_xsdt, .ident = "Advantech DAC-BJ01",
	  .matches = { DMI_MATCH(DMI_SYS_VENDOR, "NEC"), DMI_MATCH(DMI_PRODUCT_NAME, "Bearlake CRB Board"),
		       DMI_MATCH(DMI_BIOS_VERSION, "V1.12"), DMI_MATCH(DMI_BIOS_DATE, "02/01/2011") } },
	{},
};

static const struct dmi_system_id acpi_dmi_table_late[] __initconst = {
	{ .callback = dmi_ignore_irq0_timer_override, .ident = "HP nx6115 laptop",
	  .matches = { DMI_MATCH(DMI_SYS_VENDOR, "Hewlett-Packard"), DMI_MATCH(DMI_PRODUCT_NAME, "HP Compaq nx6115") } },
	{ .callback = dmi_ignore_irq0_timer_override, .ident = "HP NX6125 laptop",
	  .matches = { DMI_MATCH(DMI_SYS_VENDOR, "Hewlett-Packard"), DMI_MATCH(DMI_PRODUCT_NAME, "HP Compaq nx6125") } },
	{ .callback = dmi_ignore_irq0_timer_override, .ident = "HP NX6325 laptop",
	  .matches = { DMI_MATCH(DMI_SYS_VENDOR, "Hewlett-Packard"), DMI_MATCH(DMI_PRODUCT_NAME, "HP Compaq nx6325") } },
	{ .callback = dmi_ignore_irq0_timer_override, .ident = "HP 6715b laptop",
	  .matches = { DMI_MATCH(DMI_SYS_VENDOR, "Hewlett-Packard"), DMI_MATCH(DMI_PRODUCT_NAME, "HP Compaq 6715b") } },
	{ .callback = dmi_ignore_irq0_timer_override, .ident = "FUJITSU SIEMENS",
	  .matches = { DMI_MATCH(DMI_SYS_VENDOR, "FUJITSU SIEMENS"), DMI_MATCH(DMI_PRODUCT_NAME, "AMILO PRO V2030") } },
	{},
};

/* --- Start-up --- */

extern "C" void __init acpi_boot_table_init(void)
{
	dmi_check_system(acpi_dmi_table);
	if (acpi_disabled)
		return;
	if (acpi_locate_initial_tables())
		disable_acpi();
	else
		acpi_reserve_initial_tables();
}

extern "C" int __init early_acpi_boot_init(void)
{
	int count;

	if (acpi_disabled)
		return 1;

	acpi_table_init_complete();
	acpi_table_parse(ACPI_SIG_BOOT, acpi_parse_sbf);

	if (acpi_blacklisted()) {
		if (acpi_force) {
			pr_warn("ACPI: acpi=force override\n");
		} else {
			pr_warn("ACPI: Disabling ACPI support\n");
			disable_acpi();
			return 1;
		}
	}

	if (!acpi_table_parse(ACPI_SIG_MADT, acpi_parse_madt) && boot_cpu_has(X86_FEATURE_APIC)) {
		count = early_acpi_parse_madt_lapic_addr_ovr();
		if (count == -EINVAL) {
			pr_err("ACPI: Invalid BIOS MADT, disabling ACPI\n");
			disable_acpi();
			return 1;
		}
		if (!count) {
			acpi_lapic = 1;
			smp_found_config = 1;
		}
	}

	if (acpi_gbl_reduced_hardware)
		x86_init.acpi.reduced_hw_early_init();
	return 0;
}

extern "C" int __init acpi_boot_init(void)
{
	dmi_check_system(acpi_dmi_table_late);
	if (acpi_disabled)
		return 1;

	acpi_table_parse(ACPI_SIG_BOOT, acpi_parse_sbf);
	acpi_table_parse(ACPI_SIG_FADT, acpi_parse_fadt);

	acpi_process_madt();
	if (acpi_lapic && acpi_ioapic)
		pr_info("Using ACPI (MADT) for SMP configuration information\n");
	else if (acpi_lapic)
		pr_info("Using ACPI for processor (LAPIC) configuration information\n");

	acpi_table_parse(ACPI_SIG_HPET, acpi_parse_hpet);
	acpi_table_parse(ACPI_SIG_BGRT, acpi_parse_bgrt);

	if (!acpi_noirq)
		x86_init.pci.init = pci_acpi_init;

	/* Temporary: the early console option is the serial work's; until
	 * then the SPCR is parsed without early-console enabling. */
	acpi_parse_spcr(false, false);
	return 0;
}

/* MP tables are never refused here. */
extern "C" int __init acpi_mps_check(void)
{
	return 0;
}

/* Reduced hardware has no legacy timer and no 8259 PIC. */
extern "C" void __init acpi_generic_reduced_hw_init(void)
{
	x86_init.timers.timer_init = x86_init_noop;
	x86_init.irqs.pre_vector_init = x86_init_noop;
	legacy_pic = &null_legacy_pic;
}

/* Tables from the initial archive live in memory the BIOS map marks as
 * ACPI tables. */
extern "C" int __init arch_reserve_mem_area(u64 addr, u64 size)
{
	e820__range_add(addr, size, E820_TYPE_ACPI);
	e820__update_table_print();
	return 0;
}

/* --- Boot options --- */

static int __init parse_acpi(char *arg)
{
	if (!arg)
		return -EINVAL;
	if (!strcmp(arg, "off")) {
		disable_acpi();
	} else if (!strcmp(arg, "force")) {
		acpi_force = 1;
		acpi_disabled = 0;
	} else if (!strcmp(arg, "strict")) {
		acpi_strict = 1;
	} else if (!strcmp(arg, "rsdt")) {
		acpi_gbl_do_not_use_xsdt = 1;
	} else if (!strcmp(arg, "noirq")) {
		acpi_noirq = 1;
	} else if (!strcmp(arg, "copy_dsdt")) {
		acpi_gbl_copy_dsdt_locally = 1;
	} else if (!strcmp(arg, "nocmcff")) {
		acpi_disable_cmcff = 1;
	} else {
		return -EINVAL;
	}
	return 0;
}
early_param("acpi", parse_acpi);

static int __init parse_pci(char *arg)
{
	if (arg && !strcmp(arg, "noacpi")) {
		acpi_pci_disabled = 1;
		acpi_noirq = 1;
	}
	return 0;
}
early_param("pci", parse_pci);

static int __init parse_acpi_skip_timer_override(char *arg)
{
	acpi_skip_timer_override = 1;
	return 0;
}
early_param("acpi_skip_timer_override", parse_acpi_skip_timer_override);

static int __init parse_acpi_use_timer_override(char *arg)
{
	acpi_use_timer_override = 1;
	return 0;
}
early_param("acpi_use_timer_override", parse_acpi_use_timer_override);

static int __init setup_acpi_sci(char *s)
{
	if (!s)
		return -EINVAL;
	if (!strcmp(s, "edge"))
		acpi_sci_flags = (u8)((acpi_sci_flags & ~ACPI_MADT_TRIGGER_MASK) | ACPI_MADT_TRIGGER_EDGE);
	else if (!strcmp(s, "level"))
		acpi_sci_flags |= ACPI_MADT_TRIGGER_LEVEL;
	else if (!strcmp(s, "high"))
		acpi_sci_flags = (u8)((acpi_sci_flags & ~ACPI_MADT_POLARITY_MASK) | ACPI_MADT_POLARITY_ACTIVE_HIGH);
	else if (!strcmp(s, "low"))
		acpi_sci_flags |= ACPI_MADT_POLARITY_ACTIVE_LOW;
	else
		return -EINVAL;
	return 0;
}
early_param("acpi_sci", setup_acpi_sci);
