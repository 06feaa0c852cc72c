/* The driver of a machine without a usable local APIC: reads give 0,
 * writes go nowhere, and both warn where an APIC should have been
 * used. */

#include <asm/apic.h>
#include <asm/cpufeature.h>
#include <tarel/bug.h>

static bool apic_expected(void)
{
	return boot_cpu_has(X86_FEATURE_APIC) && !disable_apic;
}

static void noop_apic_write(u32 reg, u32 v)
{
	WARN_ON_ONCE(apic_expected());
}

static u32 noop_apic_read(u32 reg)
{
	WARN_ON_ONCE(apic_expected());
	return 0;
}

static void noop_send_IPI(int cpu, int vector) {}
static void noop_send_IPI_mask(const struct cpumask *mask, int vector) {}
static void noop_send_IPI_allbutself(int vector) {}
static void noop_send_IPI_all(int vector) {}
static void noop_send_IPI_self(int vector) {}
static void noop_apic_wait_icr_idle(void) {}
static u32 noop_safe_apic_wait_icr_idle(void) { return 0; }
static u64 noop_apic_icr_read(void) { return 0; }
static void noop_apic_icr_write(u32 low, u32 id) {}
static int noop_wakeup_secondary_cpu(int apicid, unsigned long start_eip) { return -1; }
static u32 noop_get_apic_id(unsigned long x) { return 0; }
static int noop_probe(void) { return 0; }
static int noop_phys_pkg_id(int cpuid_apic, int index_msb) { return 0; }
static void noop_init_apic_ldr(void) {}

static int noop_apic_id_registered(void)
{
	return physid_isset(0, &phys_cpu_present_map);
}

extern "C" {
struct apic apic_noop = {
	.eoi_write = noop_apic_write,
	.native_eoi_write = nullptr,
	.write = noop_apic_write,
	.read = noop_apic_read,
	.wait_icr_idle = noop_apic_wait_icr_idle,
	.safe_wait_icr_idle = noop_safe_apic_wait_icr_idle,
	.send_IPI = noop_send_IPI,
	.send_IPI_mask = noop_send_IPI_mask,
	.send_IPI_mask_allbutself = noop_send_IPI_mask,
	.send_IPI_allbutself = noop_send_IPI_allbutself,
	.send_IPI_all = noop_send_IPI_all,
	.send_IPI_self = noop_send_IPI_self,
	.dest_logical = APIC_DEST_LOGICAL,
	.disable_esr = 0,
	.irq_delivery_mode = 0,
	.irq_dest_mode = 1,
	.calc_dest_apicid = apic_flat_calc_apicid,
	.icr_read = noop_apic_icr_read,
	.icr_write = noop_apic_icr_write,
	.probe = noop_probe,
	.acpi_madt_oem_check = nullptr,
	.apic_id_valid = default_apic_id_valid,
	.apic_id_registered = noop_apic_id_registered,
	.check_apicid_used = default_check_apicid_used,
	.init_apic_ldr = noop_init_apic_ldr,
	.ioapic_phys_id_map = default_ioapic_phys_id_map,
	.setup_apic_routing = nullptr,
	.cpu_present_to_apicid = default_cpu_present_to_apicid,
	.apicid_to_cpu_present = physid_set_mask_of_physid,
	.check_phys_apicid_present = default_check_phys_apicid_present,
	.phys_pkg_id = noop_phys_pkg_id,
	.get_apic_id = noop_get_apic_id,
	.set_apic_id = nullptr,
	.wakeup_secondary_cpu = noop_wakeup_secondary_cpu,
	.inquire_remote_apic = nullptr,
	.name = "noop",
};
}
