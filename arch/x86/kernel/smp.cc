/* Cross-processor interrupts and the SMP operations.
 *
 * Temporary: the interrupts themselves (reschedule, call-function and
 * call-function-single vectors through the local APIC) and starting,
 * disabling and parking processors come with the local APIC's vectors and
 * SMP bring-up.  Until then only the boot processor runs: no operation
 * below can have a target, so reaching one is reported. */
#include <asm/smp.h>
#include <tarel/bug.h>
#include <tarel/errno.h>
#include <tarel/start_kernel.h>

extern "C" void smp_send_reschedule(int cpu)
{
	WARN_ONCE(1, "reschedule interrupt to processor %d cannot be sent yet\n", cpu);
}

static void native_send_call_func_ipi(const struct cpumask *mask)
{
	WARN_ONCE(1, "call-function interrupt cannot be sent yet\n");
}

static void native_send_call_func_single_ipi(int cpu)
{
	WARN_ONCE(1, "call-function interrupt to processor %d cannot be sent yet\n", cpu);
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
