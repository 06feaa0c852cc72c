/* Host stand-ins of the x86 interrupt layer (vector domain, dispatch and
 * start-up, which need the local APIC and are tested in the kernel): the
 * per-processor vector table, no legacy lines to
 * preallocate, no vector domain, no gates, and stray events that are only
 * reported. */
#include <asm/desc.h>
#include <asm/hardirq.h>
#include <asm/hw_irq.h>
#include <tarel/atomic.h>
#include <tarel/bitmap.h>
#include <tarel/percpu.h>
#include <tarel/printk.h>

DEFINE_PER_CPU(vector_irq_t, vector_irq);
DEFINE_PER_CPU(struct pt_regs *, irq_regs);

extern "C" {
DECLARE_BITMAP(system_vectors, NR_VECTORS);
atomic_t irq_err_count;
atomic_t irq_mis_count;

int arch_probe_nr_irqs(void)
{
	return 0;
}

int arch_early_irq_init(void)
{
	return 0;
}

void ack_bad_irq(unsigned int irq)
{
	pr_err("unexpected IRQ trap at vector %02x\n", irq);
}

void lapic_assign_system_vectors(void)
{
}

void lapic_assign_legacy_vector(unsigned int isairq, bool replace)
{
}

void lapic_update_legacy_vectors(void)
{
}

void init_ISA_irqs(void)
{
}

void native_init_IRQ(void)
{
}
}
