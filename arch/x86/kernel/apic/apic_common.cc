/* Helpers the APIC drivers share: destination encodings and the APIC-id
 * bookkeeping of the firmware tables. */

#include <asm/apic.h>
#include <asm/percpu_early.h>
#include <tarel/cpumask.h>
#include <tarel/compiler.h>
#include <tarel/export.h>
#include <tarel/percpu.h>

extern "C" {

u32 apic_default_calc_apicid(unsigned int cpu)
{
	return per_cpu(x86_cpu_to_apicid, cpu);
}

u32 apic_flat_calc_apicid(unsigned int cpu)
{
	return 1U << cpu;
}

bool default_check_apicid_used(physid_mask_t *map, int apicid)
{
	return physid_isset(apicid, map);
}

void default_ioapic_phys_id_map(physid_mask_t *phys_map, physid_mask_t *retmap)
{
	*retmap = *phys_map;
}

int default_cpu_present_to_apicid(int mps_cpu)
{
	if (mps_cpu >= 0 && (unsigned int)mps_cpu < nr_cpu_ids && cpu_present(mps_cpu))
		return (int)per_cpu(x86_bios_cpu_apicid, mps_cpu);
	return BAD_APICID;
}
EXPORT_SYMBOL_GPL(default_cpu_present_to_apicid);

int default_check_phys_apicid_present(int phys_apicid)
{
	return physid_isset(phys_apicid, &phys_cpu_present_map);
}

/* Temporary: the remote-APIC dump belongs to processor bring-up (SMP
 * bring-up issue); until it exists there is nothing to print. */
__weak void __inquire_remote_apic(int apicid)
{
}

void default_inquire_remote_apic(int apicid)
{
	if (apic_verbosity >= APIC_DEBUG)
		__inquire_remote_apic(apicid);
}

int default_apic_id_valid(u32 apicid)
{
	return apicid < 255;
}

void physid_set_mask_of_physid(int physid, physid_mask_t *map)
{
	physids_clear(map);
	physid_set(physid, map);
}

} /* extern "C" */
