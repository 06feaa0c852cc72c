/* The local APIC: where it lives, the boot processor's id, and the
 * registration of the processors the firmware tables list.
 *
 * Temporary: the local APIC driver comes with the APIC work and processor
 * registration with SMP bring-up.  Until then this file holds what the
 * firmware-table parsers need of them: the APIC address is only recorded
 * (the registers are not mapped), the MADT's OEM fields select no driver,
 * ids below 255 are the ones a driver can address, and a listed processor
 * only gets its logical number and its place in the possible and present
 * masks. */

#include <asm/apic.h>
#include <asm/percpu_early.h>
#include <tarel/cpumask.h>
#include <tarel/errno.h>
#include <tarel/threads.h>

extern "C" {
unsigned long mp_lapic_addr;
unsigned int boot_cpu_physical_apicid = -1U;
u8 boot_cpu_apic_version;
unsigned int num_processors;
unsigned int disabled_cpus;
}

/* The boot processor's initial APIC id, from CPUID: the registers that
 * hold it are not mapped yet. */
static unsigned int cpuid_initial_apicid(void)
{
	unsigned int eax = 1, ebx, ecx = 0, edx;

	__asm__ __volatile__("cpuid" : "+a"(eax), "=b"(ebx), "+c"(ecx), "=d"(edx));
	return ebx >> 24;
}

extern "C" void register_lapic_address(unsigned long address)
{
	mp_lapic_addr = address;
	if (boot_cpu_physical_apicid == -1U)
		boot_cpu_physical_apicid = cpuid_initial_apicid();
}

extern "C" int default_acpi_madt_oem_check(char *oem_id, char *oem_table_id)
{
	return 0;
}

extern "C" int default_apic_id_valid(u32 apicid)
{
	return apicid < 255;
}

/* Logical numbers given so far: 0 is the boot processor's. */
struct apicid_table {
	int id[NR_CPUS];
	constexpr apicid_table() : id()
	{
		for (int &x : id)
			x = -1;
	}
};
static constinit apicid_table logical_ids;
static int nr_logical_cpuids = 1;

static int allocate_logical_cpuid(int apicid)
{
	if (apicid == (int)boot_cpu_physical_apicid) {
		logical_ids.id[0] = apicid;
		return 0;
	}
	for (int i = 0; i < nr_logical_cpuids; i++)
		if (logical_ids.id[i] == apicid)
			return i;
	if (nr_logical_cpuids >= NR_CPUS)
		return -EINVAL;
	logical_ids.id[nr_logical_cpuids] = apicid;
	return nr_logical_cpuids++;
}

extern "C" int generic_processor_info(int apicid, int version)
{
	int cpu = allocate_logical_cpuid(apicid);

	if (cpu < 0) {
		disabled_cpus++;
		return cpu;
	}
	early_per_cpu(x86_cpu_to_apicid, cpu) = (u16)apicid;
	early_per_cpu(x86_bios_cpu_apicid, cpu) = (u16)apicid;
	cpumask_set_cpu(cpu, &__cpu_possible_mask);
	cpumask_set_cpu(cpu, &__cpu_present_mask);
	num_processors++;
	return cpu;
}

extern "C" {
unsigned int lapic_timer_frequency;

/* Temporary: the TSC-deadline timer comes with the local APIC timer
 * (APIC and vector work); until then no rate follows tsc_khz. */
void lapic_update_tsc_freq(void)
{
}
}
