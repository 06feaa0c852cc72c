/* The irq_work self-interrupt. */

#include <asm/apic.h>
#include <asm/cpufeature.h>
#include <asm/hw_irq.h>
#include <asm/irq_regs.h>
#include <tarel/irq_work.h>

extern "C" void smp_irq_work_interrupt(struct pt_regs *regs)
{
	struct pt_regs *old_regs = entering_ack_irq(regs);

	inc_irq_stat(apic_irq_work_irqs);
	irq_work_run();
	exiting_irq(old_regs);
}

extern "C" void arch_irq_work_raise(void)
{
	/* Without a local APIC the next tick runs the work. */
	if (!boot_cpu_has(X86_FEATURE_APIC))
		return;
	apic->send_IPI_self(IRQ_WORK_VECTOR);
	apic->wait_icr_idle();
}

extern "C" bool arch_irq_work_has_interrupt(void)
{
	return boot_cpu_has(X86_FEATURE_APIC);
}
