/* The processors' topology maps, dense package numbers, and taking a
 * processor offline.
 *
 * Every processor that comes up links itself into the sibling (same
 * core), LLC (same last-level cache) and core (same package) maps of the
 * processors already set up, and counts the cores of its package that are
 * up (booted_cores); when it goes down it unlinks itself again.  The
 * scheduler's topology levels are built from these maps.
 *
 * The maps change with atomic bit operations, only on the processor that
 * comes up or goes down; hot-plug is serialised, so two processors never
 * change them at once.  Readers may see a processor half linked.  Removing
 * a processor from the online and hand-shake masks happens under the
 * vector lock, so interrupt set-up never sees a half-valid vector space. */
#include <asm/apic.h>
#include <asm/cpu_device_id.h>
#include <asm/cpufeature.h>
#include <asm/cpumask.h>
#include <asm/hw_irq.h>
#include <asm/irqflags.h>
#include <asm/nospec-branch.h>
#include <asm/processor.h>
#include <asm/smp.h>
#include <asm/special_insns.h>
#include <asm/topology.h>
#include <tarel/cpu.h>
#include <tarel/cpuidle.h>
#include <tarel/cpumask.h>
#include <tarel/errno.h>
#include <tarel/percpu.h>
#include <tarel/printk.h>
#include <tarel/sched.h>
#include <tarel/sched/hotplug.h>
#include <tarel/sched/topology.h>
#include <tarel/smp.h>
#include <tarel/start_kernel.h>

extern "C" {
/* Threads per core (identification). */
extern int smp_num_siblings;
/* The largest number of threads seen in one core. */
extern unsigned int __max_smt_threads;
/* Set while CPU 0 may be restarted by NMI. */
extern int enable_start_cpu0;
/* Re-enters the boot path of CPU 0 (head_64.S). */
void start_cpu0(void);
/* The NUMA node's CPU map loses the processor (NUMA set-up). */
void numa_remove_cpu(int cpu);

/* The next dense package number. */
unsigned int logical_packages;
/* Some package spans more than one NUMA node. */
bool x86_has_numa_in_package;
}

/* Set when the scheduler's domains must be rebuilt with new flags (the
 * favoured-core packing switched on or off). */
static bool x86_topology_update;

extern "C" int arch_update_cpu_topology(void)
{
	int retval = x86_topology_update;

	x86_topology_update = false;
	return retval;
}

/* ---- Sibling maps ---- */

/* Processors whose last-level cache spans two NUMA nodes of one package:
 * there the cache is not a scheduling level of its own. */
static const struct x86_cpu_id snc_cpu[] = {
	X86_MATCH_INTEL_FAM6_MODEL(SKYLAKE_X, 0),
	{},
};

static bool topology_same_node(const struct cpuinfo_x86 *c, const struct cpuinfo_x86 *o)
{
	return cpu_to_node(c->cpu_index) == cpu_to_node(o->cpu_index);
}

/* CPUs of different nodes are never siblings; the first pair the
 * firmware claims to be warns once. */
static bool topology_sane(const struct cpuinfo_x86 *c, const struct cpuinfo_x86 *o,
			  const char *name)
{
	static bool warned;
	int cpu1 = c->cpu_index, cpu2 = o->cpu_index;

	if (topology_same_node(c, o))
		return true;
	if (!warned) {
		warned = true;
		pr_warn("sched: CPU #%d's %s-sibling CPU #%d is not on the same node! [node: %d != %d]. Ignoring dependency.\n",
			cpu1, name, cpu2, cpu_to_node(cpu1), cpu_to_node(cpu2));
	}
	return false;
}

static bool match_smt(const struct cpuinfo_x86 *c, const struct cpuinfo_x86 *o)
{
	int cpu1 = c->cpu_index, cpu2 = o->cpu_index;

	if (boot_cpu_has(X86_FEATURE_TOPOEXT)) {
		if (c->phys_proc_id == o->phys_proc_id &&
		    per_cpu(cpu_llc_id, cpu1) == per_cpu(cpu_llc_id, cpu2)) {
			if (c->cpu_core_id == o->cpu_core_id)
				return topology_sane(c, o, "smt");
			/* Threads of one compute unit. */
			if (c->cu_id == o->cu_id && c->cu_id != 0xff)
				return topology_sane(c, o, "smt");
		}
	} else if (c->phys_proc_id == o->phys_proc_id && c->cpu_core_id == o->cpu_core_id) {
		return topology_sane(c, o, "smt");
	}
	return false;
}

static bool match_llc(const struct cpuinfo_x86 *c, const struct cpuinfo_x86 *o)
{
	int cpu1 = c->cpu_index, cpu2 = o->cpu_index;

	if (per_cpu(cpu_llc_id, cpu1) == BAD_APICID ||
	    per_cpu(cpu_llc_id, cpu1) != per_cpu(cpu_llc_id, cpu2))
		return false;
	/* A cache split between nodes is not shared, and that is no
	 * firmware error. */
	if (!topology_same_node(c, o) && x86_match_cpu(snc_cpu))
		return false;
	return topology_sane(c, o, "llc");
}

static bool match_die(const struct cpuinfo_x86 *c, const struct cpuinfo_x86 *o)
{
	return c->phys_proc_id == o->phys_proc_id;
}

/* Each of the two CPUs in the other's map. */
static void link_mask(struct cpumask *(*mfunc)(int), int c1, int c2)
{
	cpumask_set_cpu((unsigned int)c1, mfunc(c2));
	cpumask_set_cpu((unsigned int)c2, mfunc(c1));
}

static struct cpumask *sibling_mask(int cpu)
{
	return topology_sibling_cpumask(cpu);
}

static struct cpumask *core_mask(int cpu)
{
	return topology_core_cpumask(cpu);
}

extern "C" void set_cpu_sibling_map(int cpu)
{
	bool has_smt = smp_num_siblings > 1;
	bool has_mp = has_smt || boot_cpu_data.x86_max_cores > 1;
	struct cpuinfo_x86 *c = &cpu_data(cpu);
	unsigned int threads, i;

	cpumask_set_cpu((unsigned int)cpu, cpu_sibling_setup_mask);

	if (!has_mp) {
		cpumask_set_cpu((unsigned int)cpu, topology_sibling_cpumask(cpu));
		cpumask_set_cpu((unsigned int)cpu, cpu_llc_shared_mask(cpu));
		cpumask_set_cpu((unsigned int)cpu, topology_core_cpumask(cpu));
		c->booted_cores = 1;
		return;
	}

	for_each_cpu(i, cpu_sibling_setup_mask) {
		struct cpuinfo_x86 *o = &cpu_data((int)i);

		if ((int)i == cpu || (has_smt && match_smt(c, o)))
			link_mask(sibling_mask, cpu, (int)i);
		if ((int)i == cpu || (has_mp && match_llc(c, o)))
			link_mask(cpu_llc_shared_mask, cpu, (int)i);
	}

	/* Every sibling link is in place: count the cores. */
	threads = cpumask_weight(topology_sibling_cpumask(cpu));
	for_each_cpu(i, cpu_sibling_setup_mask) {
		struct cpuinfo_x86 *o = &cpu_data((int)i);

		if ((int)i == cpu || (has_mp && match_die(c, o))) {
			link_mask(core_mask, cpu, (int)i);

			if (threads == 1) {
				/* The first thread of a new core: one more
				 * core in the package for everybody. */
				if (cpumask_first(topology_sibling_cpumask((int)i)) == i)
					c->booted_cores++;
				if ((int)i != cpu)
					o->booted_cores++;
			} else if ((int)i != cpu && !c->booted_cores) {
				c->booted_cores = o->booted_cores;
			}
		}
		if (match_die(c, o) && !topology_same_node(c, o))
			x86_has_numa_in_package = true;
	}

	threads = cpumask_weight(topology_sibling_cpumask(cpu));
	if (threads > __max_smt_threads)
		__max_smt_threads = threads;
}

/* The sibling map of a CPU that goes away: the largest core of the rest. */
static void recompute_smt_state(void)
{
	unsigned int max_threads = 1, cpu;

	for_each_online_cpu(cpu) {
		unsigned int threads = cpumask_weight(topology_sibling_cpumask((int)cpu));

		if (threads > max_threads)
			max_threads = threads;
	}
	__max_smt_threads = max_threads;
}

static void remove_siblinginfo(int cpu)
{
	struct cpuinfo_x86 *c = &cpu_data(cpu);
	unsigned int sibling;

	for_each_cpu(sibling, topology_core_cpumask(cpu)) {
		cpumask_clear_cpu((unsigned int)cpu, topology_core_cpumask((int)sibling));
		/* The last thread of its core: the package has one core
		 * less. */
		if (cpumask_weight(topology_sibling_cpumask(cpu)) == 1)
			cpu_data((int)sibling).booted_cores--;
	}

	for_each_cpu(sibling, topology_sibling_cpumask(cpu))
		cpumask_clear_cpu((unsigned int)cpu, topology_sibling_cpumask((int)sibling));
	for_each_cpu(sibling, cpu_llc_shared_mask(cpu))
		cpumask_clear_cpu((unsigned int)cpu, cpu_llc_shared_mask((int)sibling));
	cpumask_clear(cpu_llc_shared_mask(cpu));
	cpumask_clear(topology_sibling_cpumask(cpu));
	cpumask_clear(topology_core_cpumask(cpu));
	c->cpu_core_id = 0;
	c->booted_cores = 0;
	cpumask_clear_cpu((unsigned int)cpu, cpu_sibling_setup_mask);
	recompute_smt_state();
}

/* ---- Package numbers ---- */

extern "C" void topology_update_package_map(unsigned int pkg, unsigned int cpu)
{
	unsigned int i, new_pkg = 0;
	bool found = false;

	for_each_possible_cpu(i) {
		const struct cpuinfo_x86 *c = &cpu_data((int)i);

		if (c->initialized && c->phys_proc_id == pkg) {
			new_pkg = c->logical_proc_id;
			found = true;
			break;
		}
	}
	if (!found) {
		new_pkg = logical_packages++;
		if (new_pkg != pkg)
			pr_info("smpboot: CPU %u Converting physical %u to logical package %u\n", cpu,
				pkg, new_pkg);
	}
	cpu_data((int)cpu).logical_proc_id = (u16)new_pkg;
}

extern "C" int topology_phys_to_logical_pkg(unsigned int phys_pkg)
{
	unsigned int cpu;

	for_each_possible_cpu(cpu) {
		const struct cpuinfo_x86 *c = &cpu_data((int)cpu);

		if (c->initialized && c->phys_proc_id == phys_pkg)
			return c->logical_proc_id;
	}
	return -1;
}

/* ---- The scheduler's topology levels ---- */

/* Favoured cores pack first on the SMT and cache levels. */
static int x86_sched_itmt_flags(void)
{
	return READ_ONCE(sysctl_sched_itmt_enabled) ? SD_ASYM_PACKING : 0;
}

extern "C" int x86_smt_flags(void)
{
	return cpu_smt_flags() | x86_sched_itmt_flags();
}

extern "C" int x86_core_flags(void)
{
	return cpu_core_flags() | x86_sched_itmt_flags();
}

static const struct cpumask *x86_smt_mask(int cpu)
{
	return topology_sibling_cpumask(cpu);
}

extern "C" {
struct sched_domain_topology_level x86_numa_in_package_topology[] = {
	{ .mask = x86_smt_mask, .sd_flags = x86_smt_flags, .name = "SMT" },
	{ .mask = cpu_coregroup_mask, .sd_flags = x86_core_flags, .name = "MC" },
	{},
};

struct sched_domain_topology_level x86_topology[] = {
	{ .mask = x86_smt_mask, .sd_flags = x86_smt_flags, .name = "SMT" },
	{ .mask = cpu_coregroup_mask, .sd_flags = x86_core_flags, .name = "MC" },
	{ .mask = cpu_cpu_mask, .name = "DIE" },
	{},
};
}

/* ---- Offlining ---- */

extern "C" void cpu_disable_common(void)
{
	int cpu = smp_processor_id();

	remove_siblinginfo(cpu);

	/* Interrupt set-up must not see the processor half gone. */
	lock_vector_lock();
	set_cpu_online((unsigned int)cpu, false);
	cpumask_clear_cpu((unsigned int)cpu, cpu_callout_mask);
	cpumask_clear_cpu((unsigned int)cpu, cpu_callin_mask);
	cpumask_clear_cpu((unsigned int)cpu, cpu_initialized_mask);
	numa_remove_cpu(cpu);
	unlock_vector_lock();

	fixup_irqs();
	lapic_offline();
}

extern "C" int native_cpu_disable(void)
{
	int ret = lapic_can_unplug_cpu();

	if (ret)
		return ret;
	clear_local_APIC();
	cpu_disable_common();
	return 0;
}

/* The hot-plug core's wait for the death report, in seconds. */
#define CPU_DEATH_WAIT_SECONDS 5

extern "C" int common_cpu_die(unsigned int cpu)
{
	if (cpu_wait_death(cpu, CPU_DEATH_WAIT_SECONDS)) {
		if (system_state == SYSTEM_RUNNING)
			pr_info("smpboot: CPU %u is now offline\n", cpu);
		return 0;
	}
	pr_err("smpboot: CPU %u didn't die...\n", cpu);
	return -1;
}

extern "C" void native_cpu_die(unsigned int cpu)
{
	(void)common_cpu_die(cpu);
}

extern "C" void play_dead_common(void)
{
	idle_task_exit();
	/* The controlling processor stops waiting. */
	(void)cpu_report_death();
	local_irq_disable();
}

/* CPUID leaf 5: ECX bit 0 says EDX enumerates the C-states, four bits of
 * sub-state count per state from bit 0 (C0) up. */
#define CPUID_MWAIT_LEAF 5
#define CPUID5_ECX_EXTENSIONS_SUPPORTED 0x1
#define MWAIT_SUBSTATE_SIZE 4
#define MWAIT_SUBSTATE_MASK 0xf
#define MWAIT_MAX_CSTATES 7

/* The MWAIT hint of the deepest C-state with sub-states, at its deepest
 * sub-state.  Without the extensions, or when no state above C0 has a
 * sub-state, hint 0 (C1). */
extern "C" u32 mwait_play_dead_hint(u32 ecx, u32 edx)
{
	unsigned int highest_cstate = 0, highest_subcstate = 0;

	if (!(ecx & CPUID5_ECX_EXTENSIONS_SUPPORTED))
		return 0;

	edx >>= MWAIT_SUBSTATE_SIZE;
	for (unsigned int i = 0; i < MWAIT_MAX_CSTATES && edx; i++, edx >>= MWAIT_SUBSTATE_SIZE) {
		if (edx & MWAIT_SUBSTATE_MASK) {
			highest_cstate = i;
			highest_subcstate = edx & MWAIT_SUBSTATE_MASK;
		}
	}
	if (!highest_subcstate)
		return 0;
	return (highest_cstate << MWAIT_SUBSTATE_SIZE) | (highest_subcstate - 1);
}

#ifndef TAREL_HOSTED
static inline void clflush(volatile void *p)
{
	__asm__ __volatile__("clflush %0" : "+m"(*(volatile char *)p));
}

static inline void __monitor(const void *eax, unsigned long ecx, unsigned long edx)
{
	__asm__ __volatile__("monitor" : : "a"(eax), "c"(ecx), "d"(edx));
}

static inline void __mwait(unsigned long eax, unsigned long ecx)
{
	__asm__ __volatile__("mwait" : : "a"(eax), "c"(ecx));
}

/* Woken on CPU 0 while it may be restarted: back into its boot path. */
static void maybe_start_cpu0(void)
{
	if (smp_processor_id() == 0 && READ_ONCE(enable_start_cpu0))
		start_cpu0();
}

/* Parks the processor in its deepest C-state.  Returns only when MWAIT
 * is not to be used. */
static void mwait_play_dead(void)
{
	const struct cpuinfo_x86 *c = this_cpu_ptr(&cpu_info);
	unsigned int eax, ebx, ecx, edx;
	void *mwait_ptr;
	u32 hint;

	/* AMD parks deeper with HLT. */
	if (boot_cpu_data.x86_vendor == X86_VENDOR_AMD)
		return;
	if (!cpu_has(c, X86_FEATURE_MONITOR) || !cpu_has(c, X86_FEATURE_CLFLUSH))
		return;
	if (c->cpuid_level < CPUID_MWAIT_LEAF)
		return;

	eax = CPUID_MWAIT_LEAF;
	ecx = 0;
	native_cpuid(&eax, &ebx, &ecx, &edx);
	hint = mwait_play_dead_hint(ecx, edx);

	/* Any line: the current task's first one, which nobody writes while
	 * this processor is dead; a stray write only wakes it. */
	mwait_ptr = current;
	native_wbinvd();

	for (;;) {
		/* The flush makes sure the monitored line is not in a
		 * modified state, which would wake MWAIT at once. */
		mb();
		clflush(mwait_ptr);
		mb();
		__monitor(mwait_ptr, 0, 0);
		mb();
		mds_idle_clear_cpu_buffers();
		__mwait(hint, 0);
		maybe_start_cpu0();
	}
}

extern "C" void __noreturn hlt_play_dead(void)
{
	if (__this_cpu_read(cpu_info.x86) >= 4)
		native_wbinvd();

	for (;;) {
		native_halt();
		maybe_start_cpu0();
	}
}

extern "C" void native_play_dead(void)
{
	play_dead_common();
	mwait_play_dead();
	/* The idle driver's deepest state returns only when it has none. */
	(void)cpuidle_play_dead();
	hlt_play_dead();
}
#endif
