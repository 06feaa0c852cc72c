/* The current processor's number. */
#ifndef _ASM_X86_SMP_H
#define _ASM_X86_SMP_H

#include <tarel/percpu-defs.h>

#ifdef TAREL_HOSTED

/* The main thread of a test process is processor 0; every other thread
 * becomes the next free processor, with its own per-CPU copy and task, when
 * it first asks (tests/host/support/smp.cc). */
extern "C" {
extern __thread int tarel_host_cpu;
int tarel_host_assign_cpu(void);
}

static inline int raw_smp_processor_id(void)
{
	int cpu = tarel_host_cpu;

	if (__builtin_expect(cpu < 0, 0))
		cpu = tarel_host_assign_cpu();
	return cpu;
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
