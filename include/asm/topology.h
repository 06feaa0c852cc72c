/* Processor and memory-node topology. */
#ifndef _ASM_X86_TOPOLOGY_H
#define _ASM_X86_TOPOLOGY_H

#include <tarel/cpumask.h>
#include <tarel/nodemask.h>
#include <tarel/percpu-defs.h>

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

extern "C" {
/* Records cpu's siblings in the maps of every CPU it shares them with. */
void set_cpu_sibling_map(int cpu);
/* Whether the CPU-to-core mappings changed since the last call (the
 * scheduler then rebuilds every domain). */
int arch_update_cpu_topology(void);
}

extern "C" int __node_distance(int from, int to);
#define node_distance(a, b) __node_distance((a), (b))
#define LOCAL_DISTANCE 10
#define REMOTE_DISTANCE 20

#endif
