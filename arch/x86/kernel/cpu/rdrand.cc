/* The RDRAND self-test of each processor.
 *
 * Temporary: the self-test lands with the random-number support; until
 * then the rdrand flag is kept as CPUID reports it. */
#include <asm/processor.h>

#include "cpu.h"

extern "C" void x86_init_rdrand(struct cpuinfo_x86 *c)
{
}
