/* The current processor's number. */
#ifndef _ASM_X86_SMP_H
#define _ASM_X86_SMP_H

#include <tarel/percpu-defs.h>

#ifdef TAREL_HOSTED

/* A test process stands for the boot processor. */
static inline int raw_smp_processor_id(void)
{
	return 0;
}

#else

/* Each processor's copy holds its own number (setup_per_cpu_areas). */
DECLARE_PER_CPU_READ_MOSTLY(int, cpu_number);

static inline int raw_smp_processor_id(void)
{
	return this_cpu_read(cpu_number);
}

#endif

#endif
