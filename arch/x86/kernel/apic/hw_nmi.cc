/* Back-traces of other processors by NMI, and the hard lock-up
 * detector's sampling period.
 *
 * The generic back-trace code marks the wanted processors; here they are
 * sent the NMI vector, and each answers from its local NMI handler chain
 * by printing its own registers and stack.  The handler runs in NMI
 * context: no locks, no sleeping. */
#include <asm/apic.h>
#include <asm/nmi.h>
#include <asm/tsc.h>
#include <tarel/cpumask.h>
#include <tarel/init.h>
#include <tarel/nmi.h>
#include <tarel/types.h>

extern "C" u64 hw_nmi_get_sample_period(int watchdog_thresh)
{
	return (u64)cpu_khz * 1000 * (u64)(s64)watchdog_thresh;
}

static void nmi_raise_cpu_backtrace(struct cpumask *mask)
{
	apic->send_IPI_mask(mask, NMI_VECTOR);
}

extern "C" void arch_trigger_cpumask_backtrace(const struct cpumask *mask, bool exclude_self)
{
	nmi_trigger_cpumask_backtrace(mask, exclude_self, nmi_raise_cpu_backtrace);
}

/* Handled only when this processor was asked for its trace; any other
 * NMI goes on to the remaining handlers. */
static int nmi_cpu_backtrace_handler(unsigned int cmd, struct pt_regs *regs)
{
	if (nmi_cpu_backtrace(regs))
		return NMI_HANDLED;
	return NMI_DONE;
}

static int __init register_nmi_cpu_backtrace_handler(void)
{
	/* A static action: only an empty handler fails, and this one is
	 * not. */
	(void)register_nmi_handler(NMI_LOCAL, nmi_cpu_backtrace_handler, 0, "arch_bt");
	return 0;
}
early_initcall(register_nmi_cpu_backtrace_handler);
