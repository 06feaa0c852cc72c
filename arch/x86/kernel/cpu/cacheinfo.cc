/* Cache descriptors of each processor.
 *
 * Temporary: the cache leaves (CPUID 4 and 0x8000001D, the descriptor
 * table of leaf 2) and the last-level-cache ids are read here once the
 * cache-information code lands; until then identification goes on without
 * cache descriptors and the last-level-cache id from the package. */
#include <asm/processor.h>

#include "cpu.h"

extern "C" void init_intel_cacheinfo(struct cpuinfo_x86 *c)
{
}

extern "C" void init_amd_cacheinfo(struct cpuinfo_x86 *c)
{
}

extern "C" void cacheinfo_amd_init_llc_id(struct cpuinfo_x86 *c, int cpu, u8 node_id)
{
}
