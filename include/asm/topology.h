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

extern "C" int __node_distance(int from, int to);
#define node_distance(a, b) __node_distance((a), (b))
#define LOCAL_DISTANCE 10
#define REMOTE_DISTANCE 20

#endif
