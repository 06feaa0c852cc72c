/* Processor numbering shared by the SMP code. */
#include <tarel/cpumask.h>

extern "C" {
/* One more than the highest possible CPU number.  Every CPU number counts
 * as valid until start-up (setup_nr_cpu_ids) narrows it to the possible
 * mask. */
unsigned int nr_cpu_ids = NR_CPUS;
}

#include <tarel/errno.h>
#include <tarel/start_kernel.h>

/* Temporary: nr_cpu_ids comes with SMP bring-up. */
extern "C" void setup_nr_cpu_ids(void)
{
}

/* Temporary: Cross-CPU calls come with SMP bring-up. */
extern "C" void call_function_init(void)
{
}

/* Temporary: Bringing the other processors up comes with SMP bring-up. */
extern "C" void smp_init(void)
{
}

/* The "maxcpus=" limit on the processors brought up. */
extern "C" unsigned int setup_max_cpus = NR_CPUS;
