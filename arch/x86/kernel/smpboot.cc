/* Bringing up the processors. */

#include <asm/cpumask.h>
#include <asm/processor.h>
#include <asm/topology.h>
#include <tarel/cpumask.h>
#include <tarel/init.h>
#include <tarel/smp.h>
#include <tarel/start_kernel.h>

DEFINE_PER_CPU(cpumask_t, cpu_sibling_map);
DEFINE_PER_CPU(cpumask_t, cpu_core_map);
DEFINE_PER_CPU(cpumask_t, cpu_llc_shared_map);

/* Temporary: until SMP bring-up reads the package, core and cache
 * identifiers from CPUID, a CPU is its own only sibling, package and
 * cache sharer. */
extern "C" void set_cpu_sibling_map(int cpu)
{
	cpumask_set_cpu((unsigned int)cpu, topology_sibling_cpumask(cpu));
	cpumask_set_cpu((unsigned int)cpu, topology_core_cpumask(cpu));
	cpumask_set_cpu((unsigned int)cpu, cpu_llc_shared_mask(cpu));
}

/* Temporary: the mappings never change until SMP bring-up and CPU
 * hot-plug can change them. */
extern "C" int arch_update_cpu_topology(void)
{
	return 0;
}

/* The boot processor: its own GDT and per-CPU segment, and the callout
 * mark that lets its cpu_init proceed.  (It is already online from
 * boot_cpu_init; its hot-plug state joins with the CPU hot-plug code.) */
extern "C" void __init native_smp_prepare_boot_cpu(void)
{
	int me = smp_processor_id();

	switch_to_new_gdt(me);
	cpumask_set_cpu(me, cpu_callout_mask);
	set_cpu_sibling_map(me);
}

#include <asm/apic.h>
#include <asm/x86_init.h>
#include <tarel/errno.h>
#include <tarel/preempt.h>

/* Temporary: bringing the other processors up comes with SMP bring-up.
 * Until then only the boot processor's share is done: its APIC id is
 * made known, and it gets its tick device in the interrupt modes that
 * have one (without tables, or in PIC mode, SMP stays off and there is
 * no local APIC timer). */
extern "C" void native_smp_prepare_cpus(unsigned int max_cpus)
{
	if (!disable_apic) {
		unsigned int id = read_apic_id();

		preempt_disable();
		if (!physid_isset((int)id, &phys_cpu_present_map)) {
			pr_warn("smpboot: weird, boot CPU (#%d) not listed by the BIOS\n", id);
			physid_set((int)id, &phys_cpu_present_map);
		}
		preempt_enable();
	}

	switch (apic_intr_mode) {
	case APIC_PIC:
	case APIC_VIRTUAL_WIRE_NO_CONFIG:
		return;
	default:
		x86_init.timers.setup_percpu_clockev();
		break;
	}
}

#include <asm/apic.h>
#include <asm/cpufeature.h>
#include <asm/percpu_early.h>
#include <tarel/errno.h>
#include <tarel/kernel.h>
#include <tarel/printk.h>
#include <tarel/threads.h>

extern "C" {
/* Processors the machine may ever have: possible or listed. */
int total_cpus;
extern unsigned int setup_max_cpus;
}

/* The boot processor's initial APIC id, from CPUID (the APIC itself is
 * not mapped yet). */
static int boot_cpu_hw_apicid(void)
{
	unsigned int eax = 1, ebx, ecx = 0, edx;

	__asm__ __volatile__("cpuid" : "+a"(eax), "=b"(ebx), "+c"(ecx), "=d"(edx));
	return (int)(ebx >> 24);
}

/* "possible_cpus=": the number of possible processors, hot-pluggable ones
 * included; -1 when not given.  The boot processor is always possible, so
 * a value below 1 (a text without digits reads as 0) counts as 1. */
static int setup_possible_cpus __initdata = -1;

static int __init _setup_possible_cpus(char *str)
{
	const char *val = str;
	int n = 0;

	if (!str)
		return -EINVAL;
	get_option(&str, &n);
	if (n < 1) {
		pr_warn("smpboot: possible_cpus=%s allows no processor: the boot CPU stays possible\n", val);
		n = 1;
	}
	setup_possible_cpus = n;
	return 0;
}
early_param("possible_cpus", _setup_possible_cpus);

/* The possible processors: those enumerated, plus the hot-pluggable ones
 * the tables list as disabled, or exactly "possible_cpus=" of them.  The
 * possible mask and nr_cpu_ids are final from here on. */
extern "C" void __init prefill_possible_map(void)
{
	int i, possible;

	/* No table listed any processor: the boot processor is one. */
	if (!num_processors) {
		if (boot_cpu_has(X86_FEATURE_APIC)) {
			int apicid = boot_cpu_hw_apicid();

			pr_warn("smpboot: Boot CPU (id %d) not listed by BIOS\n", apicid);
			/* Registered as processor 0 unless a table named one. */
			if (early_per_cpu(x86_cpu_to_apicid, 0) == BAD_APICID && apicid < 255) {
				early_per_cpu(x86_cpu_to_apicid, 0) = (u16)apicid;
				early_per_cpu(x86_bios_cpu_apicid, 0) = (u16)apicid;
			}
		}
		num_processors = 1;
	}

	i = setup_max_cpus ?: 1;
	if (setup_possible_cpus == -1) {
		possible = num_processors;
		if (setup_max_cpus)
			possible += disabled_cpus;
	} else {
		possible = setup_possible_cpus;
	}

	total_cpus = max_t(int, possible, num_processors + disabled_cpus);

	if (possible > nr_cpu_ids) {
		pr_warn("smpboot: %d Processors exceeds NR_CPUS limit of %u\n", possible, nr_cpu_ids);
		possible = nr_cpu_ids;
	}

	if (!setup_max_cpus && possible > i) {
		pr_warn("smpboot: %d Processors exceeds max_cpus limit of %u\n", possible, setup_max_cpus);
		possible = i;
	}

	nr_cpu_ids = possible;

	pr_info("smpboot: Allowing %d CPUs, %d hotplug CPUs\n", possible,
		max_t(int, possible - (int)num_processors, 0));

	cpumask_clear(&__cpu_possible_mask);
	for (i = 0; i < possible; i++)
		cpumask_set_cpu(i, &__cpu_possible_mask);
}

#include <asm/io_apic.h>
#include <tarel/log2.h>

extern "C" {
/* Threads per core as the processor identification found them. */
extern int smp_num_siblings;
/* The largest number of threads seen in one core.  Temporary: the sibling
 * maps that keep it come with SMP bring-up; until then it is the boot
 * processor's count. */
unsigned int __max_smt_threads = 1;
}

/* Temporary: the quirk and re-routing flags of disable_ioapic_support come
 * with the I/O APIC driver; until then the I/O APIC set-up is skipped. */
extern "C" void __init arch_disable_smp_support(void)
{
	skip_ioapic_setup = 1;
}

/* The primary thread of a core has none of the sibling bits of its APIC
 * id set. */
static bool apic_id_is_primary_thread(unsigned int apicid)
{
	unsigned int mask;

	if (smp_num_siblings == 1)
		return true;
	mask = (1U << (fls(smp_num_siblings) - 1)) - 1;
	return !(apicid & mask);
}

extern "C" bool topology_is_primary_thread(unsigned int cpu)
{
	return apic_id_is_primary_thread(early_per_cpu(x86_cpu_to_apicid, cpu));
}

extern "C" bool topology_smt_supported(void)
{
	return smp_num_siblings > 1;
}

/* Temporary: deferring the memory-type set-up of the secondary processors
 * around a bulk bring-up comes with MTRR support. */
extern "C" void arch_enable_nonboot_cpus_begin(void)
{
}

extern "C" void arch_enable_nonboot_cpus_end(void)
{
}
