/* The MSI domains above the vector domain. */

#include <asm/io_apic.h>

/* Temporary: the PCI MSI domain comes with the MSI work (I/O APIC and
 * MSI issue); until then nothing stacks on the vector domain at
 * start-up. */
extern "C" void arch_init_msi_domain(struct irq_domain *parent)
{
}
