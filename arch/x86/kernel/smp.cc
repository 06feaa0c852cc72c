/* Cross-processor interrupts and the SMP operations.
 *
 * The interrupts go out through the local APIC's driver.  Temporary: the
 * handlers of the reschedule and call-function vectors, and starting,
 * disabling and parking processors, come with cross-CPU calls and SMP
 * bring-up; until then only the boot processor runs, so no interrupt
 * sent from here has a target. */
#include <asm/apic.h>
#include <asm/cpumask.h>
#include <asm/irq_vectors.h>
#include <asm/smp.h>
#include <tarel/bug.h>
#include <tarel/cpumask.h>
#include <tarel/errno.h>
#include <tarel/smp.h>
#include <tarel/start_kernel.h>

extern "C" void smp_send_reschedule(int cpu)
{
	if (unlikely(!cpu_online(cpu))) {
		WARN(1, "sched: Unexpected reschedule of offline CPU#%d!\n", cpu);
		return;
	}
	apic->send_IPI(cpu, RESCHEDULE_VECTOR);
}

static void native_send_call_func_ipi(const struct cpumask *mask)
{
	struct cpumask allbutself;

	cpumask_copy(&allbutself, cpu_online_mask);
	cpumask_clear_cpu(smp_processor_id(), &allbutself);

	/* The shortcut only while no processor is half-way up: it would
	 * reach that one too. */
	if (cpumask_equal(mask, &allbutself) && cpumask_equal(cpu_online_mask, cpu_callout_mask))
		apic->send_IPI_allbutself(CALL_FUNCTION_VECTOR);
	else
		apic->send_IPI_mask(mask, CALL_FUNCTION_VECTOR);
}

static void native_send_call_func_single_ipi(int cpu)
{
	apic->send_IPI(cpu, CALL_FUNCTION_SINGLE_VECTOR);
}

/* No processor but the boot one is ever present yet. */
static int native_cpu_up(unsigned int cpu, struct task_struct *tidle)
{
	return -ENODEV;
}

static int native_cpu_disable(void)
{
	return -ENODEV;
}

static void native_cpu_die(unsigned int cpu)
{
}

static void native_smp_cpus_done(unsigned int max_cpus)
{
}

extern "C" void native_smp_prepare_boot_cpu(void);

struct smp_ops smp_ops = {
	.smp_prepare_boot_cpu = native_smp_prepare_boot_cpu,
	.smp_prepare_cpus = native_smp_prepare_cpus,
	.smp_cpus_done = native_smp_cpus_done,
	.stop_other_cpus = nullptr,
	.crash_stop_other_cpus = nullptr,
	.smp_send_reschedule = smp_send_reschedule,
	.cpu_up = native_cpu_up,
	.cpu_disable = native_cpu_disable,
	.cpu_die = native_cpu_die,
	.play_dead = nullptr,
	.send_call_func_ipi = native_send_call_func_ipi,
	.send_call_func_single_ipi = native_send_call_func_single_ipi,
};
