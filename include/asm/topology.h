/* Processor and memory-node topology. */
#ifndef _ASM_X86_TOPOLOGY_H
#define _ASM_X86_TOPOLOGY_H

#include <linux/cpumask.h>
#include <linux/nodemask.h>

extern "C" {
/* The CPUs of each memory node, kept by the NUMA set-up. */
extern struct cpumask node_to_cpumask_map[MAX_NUMNODES];
}

static inline const struct cpumask *cpumask_of_node(int node)
{
	return &node_to_cpumask_map[node];
}

#endif
