/* Bringing up the processors. */

#include <linux/start_kernel.h>

/* The boot processor's SMP preparation (per-CPU state, the callout mask)
 * comes with the SMP bring-up; nothing to prepare until then. */
extern "C" void native_smp_prepare_boot_cpu(void)
{
}

#include <linux/errno.h>
#include <linux/start_kernel.h>

/* Temporary: Other processors come with SMP bring-up. */
extern "C" void native_smp_prepare_cpus(unsigned int max_cpus)
{
}
