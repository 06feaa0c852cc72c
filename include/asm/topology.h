/* Processor and memory-node topology. */
#ifndef _ASM_X86_TOPOLOGY_H
#define _ASM_X86_TOPOLOGY_H

#include <tarel/cpumask.h>
#include <tarel/nodemask.h>
#include <tarel/percpu-defs.h>
#include <tarel/types.h>

extern "C" {
/* The CPUs of each memory node, kept by the NUMA set-up. */
extern struct cpumask node_to_cpumask_map[MAX_NUMNODES];
}

static inline const struct cpumask *cpumask_of_node(int node)
{
	return &node_to_cpumask_map[node];
}


/* The node of each CPU, kept by the NUMA set-up; 0 until it runs. */
DECLARE_PER_CPU(int, numa_node);

static inline int numa_node_id(void)
{
	return this_cpu_read(numa_node);
}

static inline int cpu_to_node(int cpu)
{
	return per_cpu(numa_node, cpu);
}

/* The nearest node with memory: every node with CPUs has memory or is
 * given a node that has. */
static inline int numa_mem_id(void)
{
	return numa_node_id();
}

/* Each CPU's hardware-thread siblings, the CPUs of its package, and
 * those sharing its last-level cache, kept by SMP bring-up. */
DECLARE_PER_CPU(cpumask_t, cpu_sibling_map);
DECLARE_PER_CPU(cpumask_t, cpu_core_map);
DECLARE_PER_CPU(cpumask_t, cpu_llc_shared_map);

#define topology_sibling_cpumask(cpu) (&per_cpu(cpu_sibling_map, cpu))
#define topology_core_cpumask(cpu) (&per_cpu(cpu_core_map, cpu))

static inline struct cpumask *cpu_llc_shared_mask(int cpu)
{
	return &per_cpu(cpu_llc_shared_map, cpu);
}

/* The id of each CPU's last-level cache: CPUs with equal ids share it;
 * 0xffff until the cache descriptors are read. */
DECLARE_PER_CPU(u16, cpu_llc_id);

#define topology_physical_package_id(cpu) (cpu_data(cpu).phys_proc_id)
#define topology_logical_package_id(cpu) (cpu_data(cpu).logical_proc_id)
#define topology_core_id(cpu) (cpu_data(cpu).cpu_core_id)

struct sched_domain_topology_level;

extern "C" {
/* Records cpu's siblings in the maps of every CPU it shares them with. */
void set_cpu_sibling_map(int cpu);
/* Whether the CPU-to-core mappings changed since the last call (the
 * scheduler then rebuilds every domain). */
int arch_update_cpu_topology(void);

/* Dense package numbers: gives cpu the number of package pkg (a new one
 * for a package not seen yet).  The dense number of a physical package,
 * or -1 when no initialised CPU is in it. */
void topology_update_package_map(unsigned int pkg, unsigned int cpu);
int topology_phys_to_logical_pkg(unsigned int pkg);
/* Packages numbered so far. */
extern unsigned int logical_packages;
/* Some package spans more than one NUMA node. */
extern bool x86_has_numa_in_package;

/* The scheduler's levels: SMT, cache (MC) and node (DIE); without the
 * node level where packages span nodes. */
extern struct sched_domain_topology_level x86_topology[];
extern struct sched_domain_topology_level x86_numa_in_package_topology[];
int x86_smt_flags(void);
int x86_core_flags(void);

/* Favoured cores: ITMT in use, and each CPU's packing priority. */
extern int sysctl_sched_itmt_enabled;
void sched_set_itmt_core_prio(int prio, int core_cpu);

/* Taking a CPU offline, on the dying CPU: 0 or the vector layer's
 * refusal (-ENOSPC); the removal from maps, masks and interrupts. */
int native_cpu_disable(void);
void cpu_disable_common(void);
/* On the controlling CPU: waits (up to 5 s) for the death report; 0 or
 * -1.  native_cpu_die is the SMP operation around it. */
int common_cpu_die(unsigned int cpu);
void native_cpu_die(unsigned int cpu);
/* On the dying CPU, never returning: reports the death and parks in
 * MWAIT or HLT. */
void play_dead_common(void);
void native_play_dead(void);
__noreturn void hlt_play_dead(void);
/* The MWAIT hint that parks in the deepest C-state CPUID leaf 5 (ECX,
 * EDX) lists; 0 without sub-states. */
u32 mwait_play_dead_hint(u32 ecx, u32 edx);
}

extern "C" int __node_distance(int from, int to);
#define node_distance(a, b) __node_distance((a), (b))
#define LOCAL_DISTANCE 10
#define REMOTE_DISTANCE 20

#endif
