/* Start-up of the interrupt layer: the legacy lines on the 8259 with
 * their ISA vectors, the interrupt gates, the system vectors' place in
 * the vector matrix and the cascade line. */

#include <asm/apic.h>
#include <asm/desc.h>
#include <asm/hw_irq.h>
#include <asm/i8259.h>
#include <asm/x86_init.h>
#include <tarel/acpi.h>
#include <tarel/init.h>
#include <tarel/interrupt.h>
#include <tarel/irq.h>
#include <tarel/irqdesc.h>
#include <tarel/percpu.h>
#include <tarel/start_kernel.h>

/* The 8259 cascade: the slave's line on the master. */
static struct irqaction irq2 = {
	.handler = no_action,
	.flags = IRQR_NO_THREAD,
	.name = "cascade",
};

extern "C" void __init init_ISA_irqs(void)
{
	struct irq_chip *chip = legacy_pic->chip;

	init_bsp_APIC();
	legacy_pic->init(0);
	for (int i = 0; i < nr_legacy_irqs(); i++)
		irq_set_chip_and_handler(i, chip, handle_level_irq);
	for (int i = 0; i < nr_legacy_irqs(); i++)
		irq_set_status_flags(i, IRQ_LEVEL);
}

extern "C" void __init native_init_IRQ(void)
{
	x86_init.irqs.pre_vector_init();
	idt_setup_apic_and_irq_gates();
	lapic_assign_system_vectors();
	if (!acpi_ioapic && nr_legacy_irqs())
		if (setup_irq(PIC_CASCADE_IR, &irq2))
			pr_err("Failed to register the 8259 cascade\n");
}

extern "C" void __init init_IRQ(void)
{
	/* The ISA vectors are static while the 8259 serves them. */
	for (int i = 0; i < nr_legacy_irqs(); i++)
		per_cpu(vector_irq, 0)[ISA_IRQ_VECTOR(i)] = irq_to_desc(i);

	x86_init.irqs.intr_init();
}
