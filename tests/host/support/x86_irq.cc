/* Host stand-ins of the x86 interrupt layer (dispatch and start-up,
 * which need the local APIC and are tested in the kernel): the
 * per-processor vector table, no gates, and stray events that are only
 * reported.  The vector domain's stand-ins are support/x86_vector.cc. */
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

void ack_bad_irq(unsigned int irq)
{
	pr_err("unexpected IRQ trap at vector %02x\n", irq);
}

void init_ISA_irqs(void)
{
}

void native_init_IRQ(void)
{
}
}
