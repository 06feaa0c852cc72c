/* The current processor's number. */
#ifndef _ASM_X86_SMP_H
#define _ASM_X86_SMP_H

#include <tarel/percpu-defs.h>
#include <tarel/types.h>

struct cpumask;
struct task_struct;

/* The SMP operations: the platform's way of starting, stopping and
 * signalling the other processors.  Paravirtual guests replace slots;
 * an empty slot is an operation not built yet. */
struct smp_ops {
	void (*smp_prepare_boot_cpu)(void);
	void (*smp_prepare_cpus)(unsigned int max_cpus);
	void (*smp_cpus_done)(unsigned int max_cpus);
	void (*stop_other_cpus)(int wait);
	void (*crash_stop_other_cpus)(void);
	void (*smp_send_reschedule)(int cpu);
	/* Starts cpu on its idle task: 0 or a negative errno. */
	int (*cpu_up)(unsigned int cpu, struct task_struct *tidle);
	/* On the dying processor: stop taking interrupts; 0 or errno. */
	int (*cpu_disable)(void);
	/* Waits for a dead processor to finish. */
	void (*cpu_die)(unsigned int cpu);
	void (*play_dead)(void);
	void (*send_call_func_ipi)(const struct cpumask *mask);
	void (*send_call_func_single_ipi)(int cpu);
};

extern "C" {
extern struct smp_ops smp_ops;
}

static inline void smp_prepare_boot_cpu(void)
{
	smp_ops.smp_prepare_boot_cpu();
}

static inline void smp_prepare_cpus(unsigned int max_cpus)
{
	smp_ops.smp_prepare_cpus(max_cpus);
}

/* Stops every other processor (restart, halt, panic). */
static inline void smp_send_stop(void)
{
	smp_ops.stop_other_cpus(0);
}

extern "C" {
/* No other processor is started (the APIC bring-up stays off). */
void arch_disable_smp_support(void);
/* Whether cpu is the first hardware thread of its core. */
bool topology_is_primary_thread(unsigned int cpu);
/* Whether the processor has more than one thread per core. */
bool topology_smt_supported(void);
/* Around bringing the frozen processors back after resume. */
void arch_enable_nonboot_cpus_begin(void);
void arch_enable_nonboot_cpus_end(void);
}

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
