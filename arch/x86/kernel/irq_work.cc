/* The irq_work self-interrupt. */

#include <asm/cpufeature.h>
#include <asm/hw_irq.h>

/* Temporary: there is no self-interrupt until the local APIC lands (local
 * APIC and vectors issue); queued hard-interrupt works wait for the next
 * irq_work_run. */
extern "C" void arch_irq_work_raise(void)
{
}

extern "C" bool arch_irq_work_has_interrupt(void)
{
	return boot_cpu_has(X86_FEATURE_APIC);
}
