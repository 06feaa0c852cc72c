/* The xAPIC drivers "flat" (logical destinations, one bit per processor:
 * at most 8 processors) and "physical flat" (physical APIC ids). */

#include <acpi/fwtables.h>
#include <asm/apic.h>
#include <tarel/acpi.h>
#include <tarel/cpumask.h>
#include <tarel/irqflags.h>
#include <tarel/printk.h>
#include <tarel/smp.h>
#include <tarel/string.h>

#include "local.h"

/* Flat logical model; this processor's bit in the logical id. */
static void flat_init_apic_ldr(void)
{
	unsigned long val;
	unsigned long num = smp_processor_id();

	apic_write(APIC_DFR, APIC_DFR_FLAT);
	val = apic_read(APIC_LDR) & ~APIC_LDR_MASK;
	val |= SET_APIC_LOGICAL_ID(1UL << num);
	apic_write(APIC_LDR, (u32)val);
}

static void _flat_send_IPI_mask(unsigned long mask, int vector)
{
	unsigned long flags;

	local_irq_save(flags);
	__default_send_IPI_dest_field((unsigned int)mask, vector, apic->dest_logical);
	local_irq_restore(flags);
}

static void flat_send_IPI_mask(const struct cpumask *cpumask, int vector)
{
	_flat_send_IPI_mask(cpumask_bits(cpumask)[0], vector);
}

static void flat_send_IPI_mask_allbutself(const struct cpumask *cpumask, int vector)
{
	unsigned long mask = cpumask_bits(cpumask)[0];
	unsigned int cpu = smp_processor_id();

	if (cpu < BITS_PER_LONG)
		mask &= ~(1UL << cpu);
	_flat_send_IPI_mask(mask, vector);
}

static void flat_send_IPI_allbutself(int vector)
{
	unsigned int cpu = smp_processor_id();

	if (!cpumask_equal(cpu_online_mask, cpumask_of(cpu))) {
		unsigned long mask = cpumask_bits(cpu_online_mask)[0];

		if (cpu < BITS_PER_LONG)
			mask &= ~(1UL << cpu);
		_flat_send_IPI_mask(mask, vector);
	}
}

static void flat_send_IPI_all(int vector)
{
	/* No shortcut for NMIs: offline processors must not get one. */
	if (vector == NMI_VECTOR)
		flat_send_IPI_mask(cpu_online_mask, vector);
	else
		__default_send_IPI_shortcut(APIC_DEST_ALLINC, vector, apic->dest_logical);
}

static u32 flat_get_apic_id(unsigned long x)
{
	return (x >> 24) & 0xFF;
}

static u32 set_apic_id(unsigned int id)
{
	return (id & 0xFF) << 24;
}

static int flat_apic_id_registered(void)
{
	return physid_isset((int)read_apic_id(), &phys_cpu_present_map);
}

static int flat_phys_pkg_id(int initial_apic_id, int index_msb)
{
	return initial_apic_id >> index_msb;
}

static int flat_probe(void)
{
	return 1;
}

static int flat_acpi_madt_oem_check(char *oem_id, char *oem_table_id)
{
	return 1;
}

extern "C" {
struct apic apic_flat = {
	.eoi_write = native_apic_mem_write,
	.native_eoi_write = nullptr,
	.write = native_apic_mem_write,
	.read = native_apic_mem_read,
	.wait_icr_idle = native_apic_wait_icr_idle,
	.safe_wait_icr_idle = native_safe_apic_wait_icr_idle,
	.send_IPI = default_send_IPI_single,
	.send_IPI_mask = flat_send_IPI_mask,
	.send_IPI_mask_allbutself = flat_send_IPI_mask_allbutself,
	.send_IPI_allbutself = flat_send_IPI_allbutself,
	.send_IPI_all = flat_send_IPI_all,
	.send_IPI_self = apic_send_IPI_self,
	.dest_logical = APIC_DEST_LOGICAL,
	.disable_esr = 0,
	.irq_delivery_mode = 0,
	.irq_dest_mode = 1,
	.calc_dest_apicid = apic_flat_calc_apicid,
	.icr_read = native_apic_icr_read,
	.icr_write = native_apic_icr_write,
	.probe = flat_probe,
	.acpi_madt_oem_check = flat_acpi_madt_oem_check,
	.apic_id_valid = default_apic_id_valid,
	.apic_id_registered = flat_apic_id_registered,
	.check_apicid_used = nullptr,
	.init_apic_ldr = flat_init_apic_ldr,
	.ioapic_phys_id_map = nullptr,
	.setup_apic_routing = nullptr,
	.cpu_present_to_apicid = default_cpu_present_to_apicid,
	.apicid_to_cpu_present = nullptr,
	.check_phys_apicid_present = default_check_phys_apicid_present,
	.phys_pkg_id = flat_phys_pkg_id,
	.get_apic_id = flat_get_apic_id,
	.set_apic_id = set_apic_id,
	.wakeup_secondary_cpu = nullptr,
	.inquire_remote_apic = default_inquire_remote_apic,
	.name = "flat",
};
}

/* The FADT's flag that only physical destinations work. */
#define FADT_APIC_PHYSICAL (1u << 19)

static int physflat_acpi_madt_oem_check(char *oem_id, char *oem_table_id)
{
	if (acpi_gbl_FADT.header.revision >= 3 && (acpi_gbl_FADT.flags & FADT_APIC_PHYSICAL)) {
		pr_debug("system APIC only can use physical flat");
		return 1;
	}
	if (!strncmp(oem_id, "IBM", 3) && !strncmp(oem_table_id, "EXA", 3)) {
		pr_debug("IBM Summit detected, will use apic physical");
		return 1;
	}
	return 0;
}

static void physflat_send_IPI_allbutself(int vector)
{
	default_send_IPI_mask_allbutself_phys(cpu_online_mask, vector);
}

static void physflat_send_IPI_all(int vector)
{
	default_send_IPI_mask_sequence_phys(cpu_online_mask, vector);
}

/* Physical destinations need no logical id. */
static void physflat_init_apic_ldr(void)
{
}

/* The logical model holds 8 processors. */
static int physflat_probe(void)
{
	return apic == &apic_physflat || num_possible_cpus() > 8;
}

extern "C" {
struct apic apic_physflat = {
	.eoi_write = native_apic_mem_write,
	.native_eoi_write = nullptr,
	.write = native_apic_mem_write,
	.read = native_apic_mem_read,
	.wait_icr_idle = native_apic_wait_icr_idle,
	.safe_wait_icr_idle = native_safe_apic_wait_icr_idle,
	.send_IPI = default_send_IPI_single_phys,
	.send_IPI_mask = default_send_IPI_mask_sequence_phys,
	.send_IPI_mask_allbutself = default_send_IPI_mask_allbutself_phys,
	.send_IPI_allbutself = physflat_send_IPI_allbutself,
	.send_IPI_all = physflat_send_IPI_all,
	.send_IPI_self = apic_send_IPI_self,
	.dest_logical = 0,
	.disable_esr = 0,
	.irq_delivery_mode = 0,
	.irq_dest_mode = 0,
	.calc_dest_apicid = apic_default_calc_apicid,
	.icr_read = native_apic_icr_read,
	.icr_write = native_apic_icr_write,
	.probe = physflat_probe,
	.acpi_madt_oem_check = physflat_acpi_madt_oem_check,
	.apic_id_valid = default_apic_id_valid,
	.apic_id_registered = flat_apic_id_registered,
	.check_apicid_used = nullptr,
	.init_apic_ldr = physflat_init_apic_ldr,
	.ioapic_phys_id_map = nullptr,
	.setup_apic_routing = nullptr,
	.cpu_present_to_apicid = default_cpu_present_to_apicid,
	.apicid_to_cpu_present = nullptr,
	.check_phys_apicid_present = default_check_phys_apicid_present,
	.phys_pkg_id = flat_phys_pkg_id,
	.get_apic_id = flat_get_apic_id,
	.set_apic_id = set_apic_id,
	.wakeup_secondary_cpu = nullptr,
	.inquire_remote_apic = default_inquire_remote_apic,
	.name = "physical flat",
};
}

/* Probe order: the first whose probe answers wins.  (The x2APIC and
 * paravirtual candidates come with their drivers.) */
struct apic *const apic_candidates[] = { &apic_physflat, &apic_flat };
const unsigned int nr_apic_candidates = sizeof(apic_candidates) / sizeof(apic_candidates[0]);

/* "flat" until a probe or the MADT decides. */
extern "C" {
struct apic *apic = &apic_flat;
}
