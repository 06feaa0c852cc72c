/* Bringing up the processors. */

#include <asm/cpumask.h>
#include <asm/processor.h>
#include <linux/cpumask.h>
#include <linux/init.h>
#include <linux/smp.h>
#include <linux/start_kernel.h>

/* The boot processor: its own GDT and per-CPU segment, and the callout
 * mark that lets its cpu_init proceed.  (It is already online from
 * boot_cpu_init; its hot-plug state joins with the CPU hot-plug code.) */
extern "C" void __init native_smp_prepare_boot_cpu(void)
{
	int me = smp_processor_id();

	switch_to_new_gdt(me);
	cpumask_set_cpu(me, cpu_callout_mask);
}

#include <linux/errno.h>

/* Temporary: Other processors come with SMP bring-up. */
extern "C" void native_smp_prepare_cpus(unsigned int max_cpus)
{
}
