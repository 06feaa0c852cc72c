/* FPU start-up. */
#include <asm/processor.h>

/* Temporary: the FPU and XSAVE set-up (and its "clearcpuid=" handling)
 * comes with the FPU code; until then the boot processor's FPU state is
 * the one the entry code left. */
extern "C" void fpu__init_system(struct cpuinfo_x86 *c)
{
}
