/* Interrupt delivery: a self-IPI on a vector of the vector domain, through
 * do_IRQ, the edge flow handler, a hard-interrupt handler and the APIC's
 * end of interrupt; and the irq_work system vector. */

#include <asm/apic.h>
#include <asm/hw_irq.h>
#include <tarel/interrupt.h>
#include <tarel/irq.h>
#include <tarel/irqdomain.h>
#include <tarel/kbench.h>

static unsigned int bench_virq, bench_vector;
static struct irq_alloc_info bench_info;
static volatile unsigned long bench_events;

static irqreturn_t bench_handler(int irq, void *dev)
{
	bench_events = bench_events + 1;
	return IRQ_HANDLED;
}

static int self_ipi_setup(struct kbench *b)
{
	int virq;

	init_irq_alloc_info(&bench_info, nullptr);
	virq = irq_domain_alloc_irqs(x86_vector_domain, 1, NUMA_NO_NODE, &bench_info);
	if (virq <= 0)
		return -1;
	bench_virq = (unsigned int)virq;
	irq_set_handler(bench_virq, handle_edge_irq);
	if (request_irq(bench_virq, bench_handler, IRQR_NO_THREAD, "bench", &bench_info)) {
		irq_domain_free_irqs(bench_virq, 1);
		return -1;
	}
	bench_vector = irq_cfg(bench_virq)->vector;
	return 0;
}

static void self_ipi_teardown(struct kbench *b)
{
	free_irq(bench_virq, &bench_info);
	irq_domain_free_irqs(bench_virq, 1);
}

/* The interrupt is taken as soon as the ICR write completes. */
static void self_ipi(struct kbench *b)
{
	apic->send_IPI_self((int)bench_vector);
}
KBENCH(self_ipi_dispatch, .op = self_ipi, .iters = 1000, .setup = self_ipi_setup,
       .teardown = self_ipi_teardown);

/* The irq_work vector with nothing queued: the system-vector path. */
static void irq_work_vector(struct kbench *b)
{
	apic->send_IPI_self(IRQ_WORK_VECTOR);
}
KBENCH(irq_work_vector_ipi, .op = irq_work_vector, .iters = 1000);
