/* Services that identification and mitigation selection call in units
 * other areas are writing now (the idle routine, the direct-mapping
 * bookkeeping, the delay loop, scheduler topology).
 *
 * Temporary: each is a weak stand-in with the stated result, so that the
 * real definition replaces it as soon as its unit defines it; this file
 * goes away once all of them have landed. */
#include <asm/processor.h>
#include <tarel/compiler.h>
#include <tarel/types.h>

extern "C" {

/* Idle routine choice (process.cc): the default halt loop stays. */
__weak void select_idle_routine(const struct cpuinfo_x86 *c)
{
}

/* Direct-mapping coverage (mm/init.cc): nothing is known to be mapped, so
 * nothing is split. */
__weak bool pfn_range_is_mapped(unsigned long start_pfn, unsigned long end_pfn)
{
	return false;
}

/* 1 GB pages in the direct mapping (mm/init_64.cc): not in use. */
__weak int direct_gbpages;

/* MWAITX-based delays (lib/delay.cc): the TSC loop stays. */
__weak void use_mwaitx_delay(void)
{
}

/* Whether sibling threads run (scheduler topology): not while one
 * processor runs. */
__weak bool sched_smt_active(void)
{
	return false;
}

/* The processor's NUMA node mask (mm/numa.cc): filled by the NUMA set-up. */
__weak void numa_add_cpu(int cpu)
{
}
}
