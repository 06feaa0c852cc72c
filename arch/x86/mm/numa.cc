/* Memory-node topology.
 *
 * Only the per-node processor masks exist so far, empty until the NUMA
 * set-up (initmem_init, init_cpu_to_node, setup_node_to_cpumask_map)
 * finds the nodes and fills them. */
#include <asm/topology.h>

extern "C" {
struct cpumask node_to_cpumask_map[MAX_NUMNODES];
}
