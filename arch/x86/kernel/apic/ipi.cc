/* Inter-processor interrupts through the xAPIC's interrupt command
 * register, and its raw access.
 *
 * The ICR2 and ICR writes of one IPI are made with interrupts off: an
 * interrupt handler that sends its own IPI in between would otherwise
 * send ours to its destination. */

#include <asm/apic.h>
#include <asm/fixmap.h>
#include <asm/hardirq.h>
#include <tarel/cpumask.h>
#include <tarel/delay.h>
#include <tarel/irqflags.h>
#include <tarel/percpu.h>
#include <tarel/smp.h>
#include <tarel/spinlock.h>

#include "local.h"

extern "C" {

void native_apic_mem_write(u32 reg, u32 v)
{
	*(volatile u32 *)(fix_to_virt(FIX_APIC_BASE) + reg) = v;
}

u32 native_apic_mem_read(u32 reg)
{
	return *(volatile u32 *)(fix_to_virt(FIX_APIC_BASE) + reg);
}

void native_apic_wait_icr_idle(void)
{
	while (apic_read(APIC_ICR) & APIC_ICR_BUSY)
		cpu_relax();
}

/* Gives up after 1001 reads (about 100 ms); every busy read counts as a
 * retry.  The busy bit that remains (0 when idle). */
u32 native_safe_apic_wait_icr_idle(void)
{
	u32 send_status;
	int timeout = 0;

	do {
		send_status = apic_read(APIC_ICR) & APIC_ICR_BUSY;
		if (!send_status)
			break;
		inc_irq_stat(icr_read_retry_count);
		udelay(100);
	} while (timeout++ < 1000);
	return send_status;
}

void native_apic_icr_write(u32 low, u32 id)
{
	unsigned long flags;

	local_irq_save(flags);
	apic_write(APIC_ICR2, id << 24);
	apic_write(APIC_ICR, low);
	local_irq_restore(flags);
}

u64 native_apic_icr_read(void)
{
	u32 icr1 = apic_read(APIC_ICR), icr2 = apic_read(APIC_ICR2);

	return icr1 | ((u64)icr2 << 32);
}

/* Waits until the previous IPI left: an NMI with the bounded wait (it
 * may be sent from a crash path with the APIC stuck). */
static void wait_before_ipi(int vector)
{
	if (vector == NMI_VECTOR)
		(void)safe_apic_wait_icr_idle();
	else
		apic->wait_icr_idle();
}

void __default_send_IPI_shortcut(unsigned int shortcut, int vector, unsigned int dest)
{
	wait_before_ipi(vector);
	apic_write(APIC_ICR, __prepare_ICR(shortcut, vector, dest));
}

void __default_send_IPI_dest_field(unsigned int mask, int vector, unsigned int dest)
{
	wait_before_ipi(vector);
	apic_write(APIC_ICR2, mask << 24);
	apic_write(APIC_ICR, __prepare_ICR(0, vector, dest));
}

void default_send_IPI_single_phys(int cpu, int vector)
{
	unsigned long flags;

	local_irq_save(flags);
	__default_send_IPI_dest_field(per_cpu(x86_cpu_to_apicid, cpu), vector, APIC_DEST_PHYSICAL);
	local_irq_restore(flags);
}

void default_send_IPI_mask_sequence_phys(const struct cpumask *mask, int vector)
{
	unsigned long flags;
	unsigned int cpu;

	local_irq_save(flags);
	for_each_cpu(cpu, mask)
		__default_send_IPI_dest_field(per_cpu(x86_cpu_to_apicid, cpu), vector,
					      APIC_DEST_PHYSICAL);
	local_irq_restore(flags);
}

void default_send_IPI_mask_allbutself_phys(const struct cpumask *mask, int vector)
{
	unsigned int cpu, this_cpu = smp_processor_id();
	unsigned long flags;

	local_irq_save(flags);
	for_each_cpu(cpu, mask) {
		if (cpu == this_cpu)
			continue;
		__default_send_IPI_dest_field(per_cpu(x86_cpu_to_apicid, cpu), vector,
					      APIC_DEST_PHYSICAL);
	}
	local_irq_restore(flags);
}

void default_send_IPI_single(int cpu, int vector)
{
	apic->send_IPI_mask(cpumask_of(cpu), vector);
}

void apic_send_IPI_self(int vector)
{
	__default_send_IPI_shortcut(APIC_DEST_SELF, vector, APIC_DEST_PHYSICAL);
}

} /* extern "C" */
