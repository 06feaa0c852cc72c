/* Extended topology from CPUID leaf 0xB.
 *
 * Temporary: the leaf is decoded here once the topology code lands; until
 * then it reports "not usable" (-1), so identification falls back to the
 * sibling count of CPUID leaf 1. */
#include <asm/processor.h>

#include "cpu.h"

extern "C" int detect_extended_topology_early(struct cpuinfo_x86 *c)
{
	return -1;
}

extern "C" int detect_extended_topology(struct cpuinfo_x86 *c)
{
	return -1;
}
