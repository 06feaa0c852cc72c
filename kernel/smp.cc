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

#include <tarel/bug.h>
#include <tarel/irqflags.h>
#include <tarel/preempt.h>
#include <tarel/smp.h>

/*
 * Temporary: cross-CPU calls come with SMP bring-up.  Only the boot
 * processor runs, so "every other online processor" is nobody; a mask
 * naming another online processor cannot be served yet and is reported.
 */
extern "C" void smp_call_function_many(const struct cpumask *mask, smp_call_func_t func,
				       void *info, bool wait)
{
	int this_cpu = smp_processor_id();
	unsigned int cpu;

	(void)func;
	(void)info;
	(void)wait;

	for_each_cpu_and(cpu, mask, cpu_online_mask) {
		if ((int)cpu == this_cpu)
			continue;
		WARN_ONCE(1, "cross-CPU call to CPU %u before SMP bring-up\n", cpu);
		return;
	}
}

/* Temporary: see smp_call_function_many. */
extern "C" int smp_call_function(smp_call_func_t func, void *info, int wait)
{
	preempt_disable();
	smp_call_function_many(cpu_online_mask, func, info, wait);
	preempt_enable();
	return 0;
}

/* Temporary: the remote half is smp_call_function's stand-in; the local
 * call is the final form. */
extern "C" int on_each_cpu(smp_call_func_t func, void *info, int wait)
{
	unsigned long flags;

	preempt_disable();
	smp_call_function_many(cpu_online_mask, func, info, wait);
	local_irq_save(flags);
	func(info);
	local_irq_restore(flags);
	preempt_enable();
	return 0;
}
