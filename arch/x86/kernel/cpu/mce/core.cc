/* Machine-check handling. */
#include <asm/processor.h>

/* Temporary: machine checks are set up per processor with the
 * machine-check code; until then the banks stay as firmware left them. */
extern "C" void mcheck_cpu_init(struct cpuinfo_x86 *c)
{
}
