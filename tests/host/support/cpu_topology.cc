/* The processors' sibling, package and cache maps for host tests: empty
 * until a test fills them (SMP bring-up keeps them in the kernel). */
#include <asm/topology.h>

DEFINE_PER_CPU(cpumask_t, cpu_sibling_map);
DEFINE_PER_CPU(cpumask_t, cpu_core_map);
DEFINE_PER_CPU(cpumask_t, cpu_llc_shared_map);

extern "C" int arch_update_cpu_topology(void)
{
	return 0;
}
