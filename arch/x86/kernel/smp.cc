/* Cross-processor interrupts, stopping the other processors, and the SMP
 * operations.
 *
 * The interrupts go out through the local APIC's driver.  A stop first
 * asks politely with the reboot vector, then forces the stragglers with
 * an NMI; stopping_cpu (claimed once per boot) tells the stop NMI which
 * processor sent it. */
#include <asm/apic.h>
#include <asm/cpumask.h>
#include <asm/hardirq.h>
#include <asm/irq_regs.h>
#include <asm/irq_vectors.h>
#include <asm/nmi.h>
#include <asm/processor.h>
#include <asm/reboot.h>
#include <asm/smp.h>
#include <tarel/atomic.h>
#include <tarel/bug.h>
#include <tarel/cpumask.h>
#include <tarel/delay.h>
#include <tarel/errno.h>
#include <tarel/init.h>
#include <tarel/irqflags.h>
#include <tarel/printk.h>
#include <tarel/reboot.h>
#include <tarel/sched.h>
#include <tarel/smp.h>
#include <tarel/start_kernel.h>

extern "C" {
/* "nonmi_ipi": the stop never uses the NMI. */
bool smp_no_nmi_ipi;
void mcheck_cpu_clear(struct cpuinfo_x86 *c);
}

/* The processor that stops the others; -1 until one does. */
static atomic_t stopping_cpu = ATOMIC_INIT(-1);

/* The forced stop, for a processor that ignored the reboot vector. */
static int smp_stop_nmi_callback(unsigned int val, struct pt_regs *regs)
{
	/* The stopping processor takes its own NMI too. */
	if (raw_smp_processor_id() == atomic_read(&stopping_cpu))
		return NMI_HANDLED;

	cpu_emergency_disable_virtualization();
	stop_this_cpu(nullptr);
	return NMI_HANDLED;
}

/*
 * Stops every other processor for a restart, halt or panic: the reboot
 * vector, up to a second for them to leave, then (unless "nonmi_ipi") an
 * NMI and up to 10 ms more, or for ever when wait is set.  Only one stop
 * happens per boot: a processor that loses the claim returns at once and
 * is stopped by the winner.
 */
extern "C" void native_stop_other_cpus(int wait)
{
	unsigned long flags;
	unsigned long timeout;

	if (reboot_force)
		return;

	if (num_online_cpus() > 1) {
		int old_cpu = -1, this_cpu = raw_smp_processor_id();

		if (atomic_cmpxchg(&stopping_cpu, old_cpu, this_cpu) != old_cpu)
			return;

		/* The claim before the interrupts. */
		wmb();
		apic->send_IPI_allbutself(REBOOT_VECTOR);

		/* A second, whatever wait says: a processor may be busy. */
		timeout = USEC_PER_SEC;
		while (num_online_cpus() > 1 && timeout--)
			udelay(1);
	}

	if (num_online_cpus() > 1) {
		if (!smp_no_nmi_ipi &&
		    !register_nmi_handler(NMI_LOCAL, smp_stop_nmi_callback, NMI_ACTION_AT_HEAD, "smp_stop")) {
			/* The handler before the NMIs. */
			wmb();
			pr_emerg("Shutting down cpus with NMI\n");
			apic->send_IPI_allbutself(NMI_VECTOR);
		}
		/* 10 ms, or until they are gone when told to wait. */
		timeout = USEC_PER_MSEC * 10;
		while (num_online_cpus() > 1 && (wait || timeout--))
			udelay(1);
	}

	local_irq_save(flags);
	disable_local_APIC();
	mcheck_cpu_clear(this_cpu_ptr(&cpu_info));
	local_irq_restore(flags);
}

static int __init nonmi_ipi_setup(char *str)
{
	smp_no_nmi_ipi = true;
	return 1;
}
__setup("nonmi_ipi", nonmi_ipi_setup);

#ifdef TAREL_HOSTED
/* Host tests start each stop from an unclaimed state. */
extern "C" void native_stop_other_cpus_reset(void)
{
	atomic_set(&stopping_cpu, -1);
}
#endif

#ifndef TAREL_HOSTED

static void native_smp_send_reschedule(int cpu)
{
	if (unlikely(!cpu_online(cpu))) {
		/* While the processors are being stopped (a panic, a
		 * restart), those already stopped are offline and the
		 * others' schedulers may still pick them: expected. */
		WARN(atomic_read(&stopping_cpu) == -1,
		     "sched: Unexpected reschedule of offline CPU#%d!\n", cpu);
		return;
	}
	apic->send_IPI(cpu, RESCHEDULE_VECTOR);
}

/* The scheduler's way to make another processor look at its queue. */
extern "C" void smp_send_reschedule(int cpu)
{
	smp_ops.smp_send_reschedule(cpu);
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

/* Temporary: taking a processor offline (leaving the sibling maps and
 * the vector space, the controller's death wait, parking in MWAIT or HLT)
 * comes with processor offlining; until then a processor refuses to go
 * and the rest is never reached.  Weak, so the real ones replace them. */
extern "C" __weak int native_cpu_disable(void)
{
	return -ENODEV;
}

extern "C" __weak void native_cpu_die(unsigned int cpu)
{
}

extern "C" __weak void native_play_dead(void)
{
	for (;;)
		__asm__ __volatile__("cli; hlt" : : : "memory");
}

/*
 * The handlers.
 */

/* Reschedule: no interrupt context is entered; the scheduler's hook does
 * all that is needed. */
extern "C" void smp_reschedule_interrupt(struct pt_regs *regs)
{
	ack_APIC_irq();
	inc_irq_stat(irq_resched_count);
	__this_cpu_write(irq_stat.qhv_cpu_l1tf_flush_l1d, 1);
	scheduler_ipi();
}

extern "C" void smp_call_function_interrupt(struct pt_regs *regs)
{
	struct pt_regs *old_regs = entering_ack_irq(regs);

	inc_irq_stat(irq_call_count);
	generic_smp_call_function_interrupt();
	exiting_irq(old_regs);
}

extern "C" void smp_call_function_single_interrupt(struct pt_regs *regs)
{
	struct pt_regs *old_regs = entering_ack_irq(regs);

	inc_irq_stat(irq_call_count);
	generic_smp_call_function_single_interrupt();
	exiting_irq(old_regs);
}

/* The polite stop: this processor leaves for good. */
extern "C" void smp_reboot_interrupt(struct pt_regs *regs)
{
	(void)entering_ack_irq(regs);
	cpu_emergency_disable_virtualization();
	stop_this_cpu(nullptr);
}


extern "C" {
void native_smp_prepare_boot_cpu(void);
int native_cpu_up(unsigned int cpu, struct task_struct *tidle);
void native_smp_cpus_done(unsigned int max_cpus);
}

struct smp_ops smp_ops = {
	.smp_prepare_boot_cpu = native_smp_prepare_boot_cpu,
	.smp_prepare_cpus = native_smp_prepare_cpus,
	.smp_cpus_done = native_smp_cpus_done,
	.stop_other_cpus = native_stop_other_cpus,
	.crash_stop_other_cpus = nullptr,
	.smp_send_reschedule = native_smp_send_reschedule,
	.cpu_up = native_cpu_up,
	.cpu_disable = native_cpu_disable,
	.cpu_die = native_cpu_die,
	.play_dead = native_play_dead,
	.send_call_func_ipi = native_send_call_func_ipi,
	.send_call_func_single_ipi = native_send_call_func_single_ipi,
};

#endif /* !TAREL_HOSTED */
