/* The local APIC: the interrupt mode the machine runs in, the mapping of
 * the registers, each processor's set-up into a known state, shut-down
 * on the way out, the boot options, and the error and spurious vectors.
 *
 * Every register access goes through the driver table (apic), so this
 * file does not know how registers are reached.  Set-up runs on the
 * processor concerned with interrupts off; the globals here are written
 * only during start-up. */

#include <asm/apic.h>
#include <asm/cpufeature.h>
#include <asm/fixmap.h>
#include <asm/hardirq.h>
#include <asm/hw_irq.h>
#include <asm/i8259.h>
#include <asm/io_apic.h>
#include <asm/irq_regs.h>
#include <asm/mpspec.h>
#include <asm/msr.h>
#include <asm/percpu_early.h>
#include <asm/processor.h>
#include <asm/ptrace.h>
#include <tarel/acpi.h>
#include <tarel/atomic.h>
#include <tarel/bitmap.h>
#include <tarel/bug.h>
#include <tarel/cpu.h>
#include <tarel/cpumask.h>
#include <tarel/log2.h>
#include <tarel/errno.h>
#include <tarel/init.h>
#include <tarel/interrupt.h>
#include <tarel/ioport.h>
#include <tarel/irqflags.h>
#include <tarel/kernel.h>
#include <tarel/panic.h>
#include <tarel/printk.h>
#include <tarel/smp.h>
#include <tarel/spinlock.h>
#include <tarel/string.h>
#include <tarel/threads.h>

#include "local.h"

extern "C" {
unsigned long mp_lapic_addr;
unsigned long apic_phys;
unsigned int boot_cpu_physical_apicid = -1U;
u8 boot_cpu_apic_version;
unsigned int num_processors;
unsigned int disabled_cpus;
physid_mask_t phys_cpu_present_map;

int disable_apic;
int apic_verbosity;
int apic_extnmi = APIC_EXTNMI_BSP;
int pic_mode;
enum apic_intr_mode_id apic_intr_mode;
extern unsigned int setup_max_cpus;
}

/* Saved across suspend; "active" once this kernel set the APIC up. */
static struct {
	int active;
} apic_pm_state;

static struct resource lapic_resource = {
	.name = "Local APIC",
	.flags = IORESOURCE_MEM | IORESOURCE_BUSY,
};

/* ---- Boot options ---- */

static int __init apic_set_verbosity(char *arg)
{
	if (!arg) {
		skip_ioapic_setup = 0;
		return 0;
	}
	if (strcmp("debug", arg) == 0) {
		apic_verbosity = APIC_DEBUG;
	} else if (strcmp("verbose", arg) == 0) {
		apic_verbosity = APIC_VERBOSE;
	} else {
		pr_warn("APIC Verbosity level %s not recognised use apic=verbose or apic=debug\n", arg);
		return -EINVAL;
	}
	return 0;
}
early_param("apic", apic_set_verbosity);

/* The value is compared by prefix: "allx" means all. */
extern "C" int apic_set_extnmi(char *arg)
{
	if (!arg)
		return -EINVAL;
	if (!strncmp("all", arg, 3))
		apic_extnmi = APIC_EXTNMI_ALL;
	else if (!strncmp("none", arg, 4))
		apic_extnmi = APIC_EXTNMI_NONE;
	else if (!strncmp("bsp", arg, 3))
		apic_extnmi = APIC_EXTNMI_BSP;
	else {
		pr_warn("Unknown external NMI delivery mode `%s' ignored\n", arg);
		return -EINVAL;
	}
	return 0;
}
early_param("apic_extnmi", apic_set_extnmi);

static int __init setup_disableapic(char *arg)
{
	disable_apic = 1;
	setup_clear_cpu_cap(X86_FEATURE_APIC);
	return 0;
}
early_param("disableapic", setup_disableapic);

static int __init setup_nolapic(char *arg)
{
	return setup_disableapic(arg);
}
early_param("nolapic", setup_nolapic);

static int __init parse_lapic(char *arg)
{
	if (arg && !strncmp(arg, "notscdeadline", 13))
		setup_clear_cpu_cap(X86_FEATURE_TSC_DEADLINE_TIMER);
	return 0;
}
early_param("lapic", parse_lapic);

/* ---- Registers ---- */

extern "C" bool x2apic_enabled(void)
{
	u64 msr;

	if (!boot_cpu_has(X86_FEATURE_APIC) || !boot_cpu_has(X86_FEATURE_X2APIC))
		return false;
	if (rdmsrl_safe(MSR_IA32_APICBASE, &msr))
		return false;
	return msr & X2APIC_ENABLE;
}

extern "C" int lapic_get_maxlvt(void)
{
	return (int)GET_APIC_MAXLVT(apic_read(APIC_LVR));
}

extern "C" void register_lapic_address(unsigned long address)
{
	mp_lapic_addr = address;
	set_fixmap_nocache(FIX_APIC_BASE, address);
	apic_printk(APIC_VERBOSE, "mapped APIC to %16lx (%16lx)\n", fix_to_virt(FIX_APIC_BASE),
		    address);
	if (boot_cpu_physical_apicid == -1U) {
		boot_cpu_physical_apicid = read_apic_id();
		boot_cpu_apic_version = (u8)GET_APIC_VERSION(apic_read(APIC_LVR));
	}
}

extern "C" void __init init_apic_mappings(void)
{
	unsigned int new_apicid;

	if (apic_validate_deadline_timer())
		pr_info("TSC deadline timer available\n");

	if (!smp_found_config && !boot_cpu_has(X86_FEATURE_APIC)) {
		pr_info("No local APIC present\n");
		pr_info("APIC: disable apic facility\n");
		pr_info("APIC: switched to apic NOOP\n");
		apic = &apic_noop;
	} else {
		if (!smp_found_config)
			mp_lapic_addr = APIC_DEFAULT_PHYS_BASE;
		apic_phys = mp_lapic_addr;
		/* Neither the MADT nor an MP table registered it. */
		if (!acpi_lapic && !smp_found_config)
			register_lapic_address(apic_phys);
	}

	new_apicid = read_apic_id();
	if (boot_cpu_physical_apicid != new_apicid) {
		boot_cpu_physical_apicid = new_apicid;
		boot_cpu_apic_version = (u8)GET_APIC_VERSION(apic_read(APIC_LVR));
	}
}

static int __init lapic_insert_resource(void)
{
	if (!apic_phys)
		return -1;
	lapic_resource.start = apic_phys;
	lapic_resource.end = lapic_resource.start + PAGE_SIZE - 1;
	insert_resource(&iomem_resource, &lapic_resource);
	return 0;
}
late_initcall(lapic_insert_resource);

/* ---- Processor registration ---- */

extern "C" {
/* An APIC id to ignore ("disable_cpu_apicid"); 0xFFFF: none. */
int disabled_cpu_apicid = 0xFFFF;
/* The largest accepted APIC id. */
int max_physical_apicid;
extern int smp_num_siblings;
}

/* Logical processor number to APIC id; entry 0 is the boot processor's.
 * Kept across hot-plug, so a processor added again gets its number
 * back. */
struct apicid_table {
	int id[NR_CPUS];
	constexpr apicid_table() : id()
	{
		for (int &x : id)
			x = -1;
	}
};
static constinit apicid_table cpuid_to_apicid;
static int nr_logical_cpuids = 1;

/* The logical number of apicid: 0 for the boot processor, the number it
 * had before, or the next free one; -EINVAL when all are taken. */
static int allocate_logical_cpuid(int apicid)
{
	int i;

	if (apicid == (int)boot_cpu_physical_apicid) {
		cpuid_to_apicid.id[0] = apicid;
		return 0;
	}

	for (i = 0; i < nr_logical_cpuids; i++) {
		if (cpuid_to_apicid.id[i] == apicid)
			return i;
	}

	if (nr_logical_cpuids >= (int)nr_cpu_ids) {
		WARN_ONCE(1, "APIC: NR_CPUS/possible_cpus limit of %u reached. "
			     "Processor %d/0x%x and the rest are ignored.\n",
			  nr_cpu_ids, nr_logical_cpuids, apicid);
		return -EINVAL;
	}

	cpuid_to_apicid.id[nr_logical_cpuids] = apicid;
	return nr_logical_cpuids++;
}

/*
 * Registers a processor the firmware tables list: its logical number, or
 * -ENODEV / -EINVAL when it is ignored (counted in disabled_cpus).  One
 * slot stays kept for the boot processor until it is seen, so that it
 * always gets number 0.  Start-up, and processor hot-add; no lock of its
 * own.
 */
extern "C" int generic_processor_info(int apicid, int version)
{
	int cpu, max = (int)nr_cpu_ids;
	bool boot_cpu_detected = physid_isset((int)boot_cpu_physical_apicid, &phys_cpu_present_map);

	/* "disable_cpu_apicid" never applies to the running processor. */
	if (disabled_cpu_apicid != 0xFFFF && disabled_cpu_apicid != (int)read_apic_id() &&
	    disabled_cpu_apicid == apicid) {
		int thiscpu = (int)(num_processors + disabled_cpus);

		pr_warn("APIC: Disabling requested cpu. Processor %d/0x%x ignored.\n", thiscpu, apicid);
		disabled_cpus++;
		return -ENODEV;
	}

	if (!boot_cpu_detected && (int)num_processors >= max - 1 &&
	    apicid != (int)boot_cpu_physical_apicid) {
		int thiscpu = max + (int)disabled_cpus - 1;

		pr_warn("APIC: NR_CPUS/possible_cpus limit of %i almost reached. Keeping one slot for boot cpu.  Processor %d/0x%x ignored.\n",
			max, thiscpu, apicid);
		disabled_cpus++;
		return -ENODEV;
	}

	if ((int)num_processors >= max) {
		int thiscpu = max + (int)disabled_cpus;

		pr_warn("APIC: NR_CPUS/possible_cpus limit of %i reached. Processor %d/0x%x ignored.\n",
			max, thiscpu, apicid);
		disabled_cpus++;
		return -EINVAL;
	}

	cpu = allocate_logical_cpuid(apicid);
	if (cpu < 0) {
		disabled_cpus++;
		return -EINVAL;
	}

	if (version == 0x0) {
		pr_warn("BIOS bug: APIC version is 0 for CPU %d/0x%x, fixing up to 0x10\n", cpu, apicid);
		version = 0x10;
	}
	if (version != boot_cpu_apic_version) {
		pr_warn("BIOS bug: APIC version mismatch, boot CPU: %x, CPU %d: version %x\n",
			boot_cpu_apic_version, cpu, version);
	}

	if (apicid > max_physical_apicid)
		max_physical_apicid = apicid;

	early_per_cpu(x86_cpu_to_apicid, cpu) = (u16)apicid;
	early_per_cpu(x86_bios_cpu_apicid, cpu) = (u16)apicid;

	set_cpu_possible((unsigned int)cpu, true);
	if (apicid >= 0 && apicid < MAX_LOCAL_APIC)
		physid_set(apicid, &phys_cpu_present_map);
	set_cpu_present((unsigned int)cpu, true);
	num_processors++;

	return cpu;
}

#ifdef TAREL_HOSTED
/* Host tests start each case from an empty mapping. */
extern "C" void generic_processor_info_reset(void)
{
	for (int &x : cpuid_to_apicid.id)
		x = -1;
	nr_logical_cpuids = 1;
}
#endif

/* "disable_cpu_apicid=": a processor the tables list that stays off. */
extern "C" int __init apic_set_disabled_cpu_apicid(char *arg)
{
	if (!arg || !get_option(&arg, &disabled_cpu_apicid))
		return -EINVAL;
	return 0;
}
early_param("disable_cpu_apicid", apic_set_disabled_cpu_apicid);

/* The primary thread of a core has none of the thread bits of its APIC
 * id set. */
extern "C" bool apic_id_is_primary_thread(unsigned int apicid)
{
	unsigned int mask;

	if (smp_num_siblings == 1)
		return true;
	/* Threads per core as a power of two: the low bits number them. */
	mask = (1U << (fls(smp_num_siblings) - 1)) - 1;
	return !(apicid & mask);
}

extern "C" bool arch_match_cpu_phys_id(int cpu, u64 phys_id)
{
	return phys_id == (u64)cpuid_to_apicid.id[cpu];
}

/* ---- Per-processor set-up ---- */

extern "C" void clear_local_APIC(void)
{
	int maxlvt;
	u32 v;

	/* Nothing is mapped yet. */
	if (!apic_phys)
		return;

	maxlvt = lapic_get_maxlvt();
	/* Masking the error vector first keeps the steps below from
	 * raising errors. */
	if (maxlvt >= 3)
		apic_write(APIC_LVTERR, ERROR_APIC_VECTOR | APIC_LVT_MASKED);
	v = apic_read(APIC_LVTT);
	apic_write(APIC_LVTT, v | APIC_LVT_MASKED);
	v = apic_read(APIC_LVT0);
	apic_write(APIC_LVT0, v | APIC_LVT_MASKED);
	v = apic_read(APIC_LVT1);
	apic_write(APIC_LVT1, v | APIC_LVT_MASKED);
	if (maxlvt >= 4) {
		v = apic_read(APIC_LVTPC);
		apic_write(APIC_LVTPC, v | APIC_LVT_MASKED);
	}
	if (maxlvt >= 5) {
		v = apic_read(APIC_LVTTHMR);
		apic_write(APIC_LVTTHMR, v | APIC_LVT_MASKED);
	}
	if (maxlvt >= 6) {
		v = apic_read(APIC_LVTCMCI);
		if (!(v & APIC_LVT_MASKED))
			apic_write(APIC_LVTCMCI, v | APIC_LVT_MASKED);
	}

	apic_write(APIC_LVTT, APIC_LVT_MASKED);
	apic_write(APIC_LVT0, APIC_LVT_MASKED);
	apic_write(APIC_LVT1, APIC_LVT_MASKED);
	if (maxlvt >= 3)
		apic_write(APIC_LVTERR, APIC_LVT_MASKED);
	if (maxlvt >= 4)
		apic_write(APIC_LVTPC, APIC_LVT_MASKED);
	if (maxlvt > 3)
		apic_write(APIC_ESR, 0);
	(void)apic_read(APIC_ESR);
}

extern "C" void disable_local_APIC(void)
{
	if (!apic_phys)
		return;
	clear_local_APIC();
	apic_write(APIC_SPIV, apic_read(APIC_SPIV) & ~APIC_SPIV_APIC_ENABLED);
}

extern "C" void lapic_shutdown(void)
{
	unsigned long flags;

	if (!boot_cpu_has(X86_FEATURE_APIC) && (!smp_found_config || disable_apic))
		return;
	local_irq_save(flags);
	disable_local_APIC();
	local_irq_restore(flags);
}

extern "C" void __init init_bsp_APIC(void)
{
	u32 value;

	/* Only the no-configuration case runs on the firmware's virtual
	 * wire until the interrupt mode is chosen. */
	if (smp_found_config || !boot_cpu_has(X86_FEATURE_APIC))
		return;

	clear_local_APIC();
	value = apic_read(APIC_SPIV);
	value &= ~APIC_VECTOR_MASK;
	value |= APIC_SPIV_APIC_ENABLED | APIC_SPIV_FOCUS_DISABLED | SPURIOUS_APIC_VECTOR;
	apic_write(APIC_SPIV, value);
	apic_write(APIC_LVT0, APIC_DM_EXTINT);
	value = APIC_DM_NMI;
	if (apic_extnmi == APIC_EXTNMI_NONE)
		value |= APIC_LVT_MASKED;
	apic_write(APIC_LVT1, value);
}

/* Acknowledges what is left in service and waits for requests to drain:
 * up to 512 rounds; returns the number of rounds it took. */
extern "C" int apic_pending_intr_clear(void)
{
	unsigned long irr[256 / BITS_PER_LONG], isr[256 / BITS_PER_LONG];
	int round;

	for (round = 0; round < 512; round++) {
		bool in_service = false, requested = false;

		bitmap_zero(irr, 256);
		bitmap_zero(isr, 256);
		for (int i = 0; i < 8; i++) {
			u32 r = apic_read(APIC_IRR + i * 0x10);
			u32 s = apic_read(APIC_ISR + i * 0x10);

			((u32 *)irr)[i] = r;
			((u32 *)isr)[i] = s;
			requested |= r != 0;
			in_service |= s != 0;
		}
		if (in_service) {
			unsigned int n = bitmap_weight(isr, 256);

			/* One end-of-interrupt per vector in service. */
			for (unsigned int k = 0; k < n; k++)
				apic_eoi();
			continue;
		}
		if (!requested)
			return round + 1;
	}
	pr_warn("APIC: Stale IRR: %256pb ISR: %256pb\n", irr, isr);
	return round;
}

/* Temporary: the performance-counter LVT is set up by the performance
 * events code, and the corrected machine-check LVT re-checked by its
 * code; neither exists yet. */
extern "C" __weak void perf_events_lapic_init(void)
{
}
extern "C" __weak void cmci_recheck(void)
{
}

extern "C" void setup_local_APIC(void)
{
	int cpu = smp_processor_id();
	u32 value;

	if (disable_apic) {
		disable_ioapic_support();
		return;
	}

	/* Set up with the APIC software-disabled. */
	value = apic_read(APIC_SPIV);
	apic_write(APIC_SPIV, value & ~APIC_SPIV_APIC_ENABLED);

	perf_events_lapic_init();

	/* A driver that does not know this processor cannot address it. */
	BUG_ON(!apic->apic_id_registered());

	apic->init_apic_ldr();

	/* Accept every priority. */
	value = apic_read(APIC_TASKPRI);
	apic_write(APIC_TASKPRI, value & ~APIC_TPRI_MASK);

	(void)apic_pending_intr_clear();

	value = apic_read(APIC_SPIV);
	value &= ~APIC_VECTOR_MASK;
	value |= APIC_SPIV_APIC_ENABLED | SPURIOUS_APIC_VECTOR;
	apic_write(APIC_SPIV, value);

	/* LINT0: the 8259's ExtINT stays on the boot processor when the
	 * firmware left it on, in PIC mode, or without I/O APIC. */
	value = apic_read(APIC_LVT0) & APIC_LVT_MASKED;
	if (!cpu && (pic_mode || !value || skip_ioapic_setup)) {
		value = APIC_DM_EXTINT;
		apic_printk(APIC_VERBOSE, KERN_DEBUG "enabled ExtINT on CPU#%d\n", cpu);
	} else {
		value = APIC_DM_EXTINT | APIC_LVT_MASKED;
		apic_printk(APIC_VERBOSE, KERN_DEBUG "masked ExtINT on CPU#%d\n", cpu);
	}
	apic_write(APIC_LVT0, value);

	/* LINT1: the external NMI. */
	if ((!cpu && apic_extnmi != APIC_EXTNMI_NONE) || apic_extnmi == APIC_EXTNMI_ALL)
		value = APIC_DM_NMI;
	else
		value = APIC_DM_NMI | APIC_LVT_MASKED;
	apic_write(APIC_LVT1, value);

	if (!cpu)
		cmci_recheck();
}

extern "C" void lapic_setup_esr(void)
{
	u32 oldvalue, value;
	int maxlvt;

	if (apic->disable_esr) {
		pr_info("Leaving ESR disabled.\n");
		return;
	}
	maxlvt = lapic_get_maxlvt();
	if (maxlvt > 3)
		apic_write(APIC_ESR, 0);
	oldvalue = apic_read(APIC_ESR);
	apic_write(APIC_LVTERR, ERROR_APIC_VECTOR);
	if (maxlvt > 3)
		apic_write(APIC_ESR, 0);
	value = apic_read(APIC_ESR);
	if (value != oldvalue)
		apic_printk(APIC_VERBOSE, "ESR value before enabling vector: 0x%08x  after: 0x%08x\n",
			    oldvalue, value);
}

/* Temporary: interrupt-remapping fault reporting comes with the IOMMU
 * code. */
extern "C" __weak void irq_remap_enable_fault_handling(void)
{
}

static void apic_bsp_setup(bool upmode)
{
	/* One processor and no tables: this id is the only one. */
	if (upmode) {
		apic_write(APIC_ID, apic->set_apic_id(boot_cpu_physical_apicid));
		physids_clear(&phys_cpu_present_map);
		physid_set((int)boot_cpu_physical_apicid, &phys_cpu_present_map);
	}
	setup_local_APIC();
	enable_IO_APIC();
	lapic_setup_esr();
	apic_pm_state.active = 1;

	irq_remap_enable_fault_handling();
	setup_IO_APIC();
	lapic_update_legacy_vectors();
}

static enum apic_intr_mode_id apic_intr_mode_select(void)
{
	if (disable_apic) {
		pr_info("APIC disabled via kernel command line\n");
		return APIC_PIC;
	}
	if (!boot_cpu_has(X86_FEATURE_APIC)) {
		disable_apic = 1;
		pr_info("APIC disabled by BIOS\n");
		return APIC_PIC;
	}
	if (!smp_found_config) {
		disable_ioapic_support();
		if (!acpi_lapic) {
			pr_info("APIC: ACPI MADT or MP tables are not detected\n");
			return APIC_VIRTUAL_WIRE_NO_CONFIG;
		}
		return APIC_VIRTUAL_WIRE;
	}
	if (!setup_max_cpus) {
		pr_info("APIC: SMP mode deactivated\n");
		return APIC_SYMMETRIC_IO_NO_ROUTING;
	}
	if (read_apic_id() != boot_cpu_physical_apicid)
		panic("Boot APIC ID in local APIC unexpected (%d vs %d)", read_apic_id(),
		      boot_cpu_physical_apicid);
	return APIC_SYMMETRIC_IO;
}

extern "C" void __init apic_intr_mode_init(void)
{
	bool upmode = false;

	apic_intr_mode = apic_intr_mode_select();
	switch (apic_intr_mode) {
	case APIC_PIC:
		pr_info("APIC: Keep in PIC mode(8259)\n");
		return;
	case APIC_VIRTUAL_WIRE:
		pr_info("APIC: Switch to virtual wire mode setup\n");
		default_setup_apic_routing();
		break;
	case APIC_VIRTUAL_WIRE_NO_CONFIG:
		pr_info("APIC: Switch to virtual wire mode setup with no configuration\n");
		upmode = true;
		default_setup_apic_routing();
		break;
	case APIC_SYMMETRIC_IO:
		pr_info("APIC: Switch to symmetric I/O mode setup\n");
		default_setup_apic_routing();
		break;
	case APIC_SYMMETRIC_IO_NO_ROUTING:
		pr_info("APIC: Switch to symmetric I/O mode setup in no SMP routine\n");
		break;
	}
	apic_bsp_setup(upmode);
}

extern "C" void apic_ap_setup(void)
{
	setup_local_APIC();
	lapic_setup_esr();
	apic_pm_state.active = 1;
}

/* ---- The way out ---- */

extern "C" void disconnect_bsp_APIC(int virt_wire_setup)
{
	u32 value;

	/* Enabled, spurious vector 0x0f: the compatibility set-up. */
	value = apic_read(APIC_SPIV);
	value &= ~APIC_VECTOR_MASK;
	value |= APIC_SPIV_APIC_ENABLED | 0xf;
	apic_write(APIC_SPIV, value);

	if (!virt_wire_setup) {
		value = apic_read(APIC_LVT0);
		value &= ~(APIC_MODE_MASK | APIC_SEND_PENDING | APIC_INPUT_POLARITY |
			   APIC_LVT_REMOTE_IRR | APIC_LVT_LEVEL_TRIGGER | APIC_LVT_MASKED);
		value |= APIC_LVT_REMOTE_IRR | APIC_SEND_PENDING | APIC_DM_EXTINT;
		apic_write(APIC_LVT0, value);
	} else {
		apic_write(APIC_LVT0, APIC_LVT_MASKED);
	}

	value = apic_read(APIC_LVT1);
	value &= ~(APIC_MODE_MASK | APIC_SEND_PENDING | APIC_INPUT_POLARITY | APIC_LVT_REMOTE_IRR |
		   APIC_LVT_LEVEL_TRIGGER | APIC_LVT_MASKED);
	value |= APIC_LVT_REMOTE_IRR | APIC_SEND_PENDING | APIC_DM_NMI;
	apic_write(APIC_LVT1, value);
}

extern "C" void sync_Arb_IDs(void)
{
	/* Modern APICs, and AMD's, arbitrate by id without help. */
	if (boot_cpu_data.x86_vendor == X86_VENDOR_AMD || GET_APIC_VERSION(apic_read(APIC_LVR)) >= 0x14)
		return;
	apic->wait_icr_idle();
	apic_printk(APIC_DEBUG, KERN_INFO "Synchronizing Arb IDs.\n");
	apic_write(APIC_ICR, APIC_DEST_ALLINC | APIC_INT_LEVELTRIG | APIC_DM_INIT);
}

/* ---- Error and spurious vectors ---- */

extern "C" void smp_spurious_interrupt(struct pt_regs *regs)
{
	u8 vector = (u8)~regs->orig_ax;
	struct pt_regs *old_regs = entering_irq(regs);
	u32 v;

	inc_irq_stat(irq_spurious_count);
	if (vector == SPURIOUS_APIC_VECTOR) {
		/* The APIC's own: no end-of-interrupt. */
		pr_info("Spurious APIC interrupt (vector 0xFF) on CPU#%d, should never happen.\n",
			smp_processor_id());
		goto out;
	}
	/* Another vector: acknowledge it only when it is in service. */
	v = apic_read(APIC_ISR + ((vector & ~0x1f) >> 1));
	if (v & (1U << (vector & 0x1f))) {
		pr_info("Spurious interrupt (vector 0x%02x) on CPU#%d. Acked\n", vector,
			smp_processor_id());
		apic_eoi();
	} else {
		pr_info("Spurious interrupt (vector 0x%02x) on CPU#%d. Not pending!\n", vector,
			smp_processor_id());
	}
out:
	exiting_irq(old_regs);
}

extern "C" void smp_error_interrupt(struct pt_regs *regs)
{
	static const char *const reason[] = {
		"Send CS error",	"Receive CS error",	   "Send accept error",
		"Receive accept error", "Redirectable IPI",	   "Send illegal vector",
		"Received illegal vector", "Illegal register address",
	};
	struct pt_regs *old_regs = entering_irq(regs);
	u32 v;

	if (lapic_get_maxlvt() > 3)
		apic_write(APIC_ESR, 0);
	v = apic_read(APIC_ESR);
	apic_eoi();
	atomic_inc(&irq_err_count);

	apic_printk(APIC_DEBUG, KERN_DEBUG "APIC error on CPU%d: %02x", smp_processor_id(), v);
	v &= 0xff;
	for (unsigned int i = 0; v; i++, v >>= 1)
		if (v & 1)
			apic_printk(APIC_DEBUG, KERN_CONT " : %s", reason[i]);
	apic_printk(APIC_DEBUG, KERN_CONT "\n");
	exiting_irq(old_regs);
}
