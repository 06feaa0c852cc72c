/* What the rest of the kernel asks about nodes once they are set up: the
 * CPUs of each node, the node of each CPU and the distance between two
 * nodes.  Kept apart from the start-up code that fills them (numa.cc), so
 * that their readers do not depend on it. */
#include <asm/topology.h>
#include <tarel/percpu-defs.h>
#include <tarel/types.h>

extern "C" {
struct cpumask node_to_cpumask_map[MAX_NUMNODES];

/* Node distances, row-major from-node major; NULL (count 0) until a table
 * exists, the pointer value 1 (count 0) after a failed allocation. */
u8 *numa_distance;
int numa_distance_cnt;
}

DEFINE_PER_CPU(int, numa_node);

/* 10 within a node, 20 between nodes outside the table. */
extern "C" int __node_distance(int from, int to)
{
	if (from >= numa_distance_cnt || to >= numa_distance_cnt || from < 0 || to < 0)
		return from == to ? LOCAL_DISTANCE : REMOTE_DISTANCE;
	return numa_distance[from * numa_distance_cnt + to];
}
