/* Host stand-ins for the SMP operations: each cross-processor interrupt
 * is recorded as pending for its target processor (a test thread), which
 * takes it when it calls tarel_host_take_ipi.  Tests count the interrupts
 * sent to each processor. */
#include <tarel/errno.h>
#include <tarel/irqflags.h>
#include <asm/smp.h>
#include <tarel/cpuhotplug.h>
#include <tarel/cpumask.h>
#include <tarel/smp.h>
#include <tarel/start_kernel.h>

#include "host_smp.h"

extern "C" {
static int ipi_pending[NR_CPUS];
static int ipi_sent[NR_CPUS];

static void host_send_ipi(int cpu)
{
	__atomic_fetch_add(&ipi_sent[cpu], 1, __ATOMIC_RELAXED);
	__atomic_store_n(&ipi_pending[cpu], 1, __ATOMIC_RELEASE);
}

static void host_send_call_func_ipi(const struct cpumask *mask)
{
	unsigned int cpu;

	for_each_cpu(cpu, mask)
		host_send_ipi((int)cpu);
}

static int host_cpu_up(unsigned int cpu, struct task_struct *tidle)
{
	return -ENODEV;
}

/* Test threads are not stopped: a panic in a test goes on alone. */
static void host_stop_other_cpus(int wait)
{
}

struct smp_ops smp_ops = {
	.stop_other_cpus = host_stop_other_cpus,
	.cpu_up = host_cpu_up,
	.send_call_func_ipi = host_send_call_func_ipi,
	.send_call_func_single_ipi = host_send_ipi,
};

static int smp_disabled;

void arch_disable_smp_support(void)
{
	smp_disabled++;
}

int tarel_host_smp_disabled(void)
{
	return smp_disabled;
}

bool tarel_host_take_ipi(void)
{
	unsigned long flags;

	/* A thread that never asked for its number is no processor yet. */
	if (tarel_host_cpu < 0)
		return false;
	if (!__atomic_exchange_n(&ipi_pending[tarel_host_cpu], 0, __ATOMIC_ACQUIRE))
		return false;
	local_irq_save(flags);
	generic_smp_call_function_single_interrupt();
	local_irq_restore(flags);
	return true;
}

int tarel_host_ipis_sent(int cpu)
{
	return __atomic_load_n(&ipi_sent[cpu], __ATOMIC_RELAXED);
}

void wake_up_if_idle(int cpu)
{
}
}

/* A test process runs under no hypervisor. */
extern "C" void hypervisor_pin_vcpu(int cpu)
{
}

/* The hot-plug state machine is linked only into the tests that use it
 * (kernel/cpuhp.cmake): elsewhere no processor is brought up. */
extern "C" {
__weak int cpu_up(unsigned int cpu)
{
	return -ENODEV;
}

__weak void idle_threads_init(void)
{
}

__weak void cpuhp_threads_init(void)
{
}

__weak int __cpuhp_setup_state(enum cpuhp_state state, const char *name, bool invoke,
			       int (*startup)(unsigned int cpu),
			       int (*teardown)(unsigned int cpu), bool multi_instance)
{
	return 0;
}

__weak void __cpuhp_remove_state(enum cpuhp_state state, bool invoke)
{
}
}
