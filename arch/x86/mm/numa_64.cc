/* Memory nodes of the 64-bit kernel: the processors' node maps, and the
 * single-node set-up that start-up uses until the NUMA initialisation
 * (firmware affinity tables, AMD northbridges, emulation) lands.
 *
 * Temporary: the weak functions below are that single-node path; the NUMA
 * initialisation's definitions replace them at link time. */
#define pr_fmt(fmt) "NUMA: " fmt

#include <asm/page.h>
#include <asm/percpu_early.h>
#include <asm/topology.h>
#include <tarel/cpumask.h>
#include <tarel/init.h>
#include <tarel/panic.h>
#include <tarel/kernel.h>
#include <tarel/memblock.h>
#include <tarel/mm.h>
#include <tarel/mmzone.h>
#include <tarel/nodemask.h>
#include <tarel/printk.h>
#include <tarel/string.h>

/* Every processor's node: NUMA_NO_NODE until the set-up assigns one
 * (numa_node, the generic code's copy, is kept equal to it). */
DEFINE_EARLY_PER_CPU(int, x86_cpu_to_node_map, NUMA_NO_NODE);

extern "C" int early_cpu_to_node(int cpu)
{
	return early_per_cpu(x86_cpu_to_node_map, cpu);
}

extern "C" __weak void numa_set_node(int cpu, int node)
{
	int *cpu_to_node_map = early_per_cpu_ptr(x86_cpu_to_node_map);

	/* Before the per-CPU areas exist only the early array is there. */
	if (cpu_to_node_map) {
		cpu_to_node_map[cpu] = node;
		return;
	}
	per_cpu(x86_cpu_to_node_map, cpu) = node;
	per_cpu(numa_node, cpu) = node;
}

extern "C" __weak void numa_clear_node(int cpu)
{
	numa_set_node(cpu, NUMA_NO_NODE);
}

/* Node 0's descriptor, from boot memory inside the node. */
static void __init single_node_data(u64 end)
{
	const size_t nd_size = ALIGN(sizeof(pg_data_t), SMP_CACHE_BYTES);
	void *nd = memblock_virt_alloc_try_nid_nopanic(nd_size, SMP_CACHE_BYTES, 0, end, 0);

	if (!nd)
		panic("Cannot allocate %zu bytes for node 0 data\n", nd_size);
	pr_info("NODE_DATA(%d) allocated [mem %#010llx-%#010llx]\n", 0, (unsigned long long)__pa(nd),
		(unsigned long long)(__pa(nd) + nd_size - 1));
	node_data[0] = (pg_data_t *)nd;
	memset(nd, 0, sizeof(pg_data_t));
	node_data[0]->node_id = 0;
	node_set_online(0);
}

/* One node 0 over all memory: every memory region and every processor
 * belong to it. */
extern "C" __weak void __init initmem_init(void)
{
	u64 end = PFN_PHYS(max_pfn);

	pr_info("No NUMA configuration found\n");
	pr_info("Faking a node at [mem %#018Lx-%#018Lx]\n", 0ULL, end - 1);

	memblock_set_node(0, PHYS_ADDR_MAX, &memblock.memory, 0);
	memblock_set_node(0, PHYS_ADDR_MAX, &memblock.reserved, 0);
	single_node_data(end);

	for (unsigned int cpu = 0; cpu < nr_cpu_ids; cpu++)
		numa_set_node(cpu, 0);
}

/* Every possible processor on node 0, the only one. */
extern "C" __weak void __init init_cpu_to_node(void)
{
	unsigned int cpu;

	for_each_possible_cpu(cpu)
		numa_set_node(cpu, 0);
}

extern "C" __weak void __init setup_node_to_cpumask_map(void)
{
	if (nr_node_ids == MAX_NUMNODES)
		setup_nr_node_ids();
	pr_debug("Node to cpumask map for %u nodes\n", nr_node_ids);
}
