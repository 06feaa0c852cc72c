/* Machine-check handling. */
#include <asm/processor.h>
#include <tarel/percpu.h>

/* Machine-check exceptions taken and bank polls made, per processor
 * (shown in /proc/interrupts). */
DEFINE_PER_CPU(unsigned int, mce_exception_count);
DEFINE_PER_CPU(unsigned int, mce_poll_count);

/* Temporary: machine checks are set up per processor with the
 * machine-check code; until then the banks stay as firmware left them. */
extern "C" void mcheck_cpu_init(struct cpuinfo_x86 *c)
{
}

/* Temporary: clearing this processor's machine-check state when it stops
 * comes with the machine-check code; no bank is set up until then. */
extern "C" void mcheck_cpu_clear(struct cpuinfo_x86 *c)
{
}
