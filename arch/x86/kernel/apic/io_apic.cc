/* The I/O APICs: registration, interrupt sources and GSI mapping.
 *
 * Temporary: the I/O APIC code comes with the I/O APIC work.  Until then
 * registration records nothing, so every look-up answers that no I/O APIC
 * serves a GSI, and no interrupt source is kept. */

#include <asm/hw_irq.h>
#include <asm/io_apic.h>
#include <tarel/errno.h>
#include <tarel/irqdomain.h>
#include <tarel/string.h>

extern "C" {
int skip_ioapic_setup;
u32 gsi_top;
const struct irq_domain_ops mp_ioapic_irqdomain_ops = {};
struct mpc_intsrc mp_irqs[MAX_IRQ_SOURCES];
int mp_irq_entries;

int mp_register_ioapic(int id, u32 address, u32 gsi_base, struct ioapic_domain_cfg *cfg)
{
	return 0;
}

int mp_unregister_ioapic(u32 gsi_base)
{
	return -ENODEV;
}

int mp_ioapic_registered(u32 gsi_base)
{
	return 0;
}

int mp_find_ioapic(u32 gsi)
{
	return -1;
}

int mp_find_ioapic_pin(int ioapic, u32 gsi)
{
	return -1;
}

int mpc_ioapic_id(int ioapic)
{
	return -1;
}

void mp_save_irq(struct mpc_intsrc *m)
{
}

int mp_map_gsi_to_irq(u32 gsi, unsigned int flags, struct irq_alloc_info *info)
{
	return -ENODEV;
}

void mp_unmap_irq(int irq)
{
}

int acpi_get_override_irq(u32 gsi, int *trigger, int *polarity)
{
	return -1;
}

void ioapic_set_alloc_attr(struct irq_alloc_info *info, int node, int trigger, int polarity)
{
	memset(info, 0, sizeof(*info));
	info->type = X86_IRQ_ALLOC_TYPE_IOAPIC;
	info->ioapic_node = node;
	info->ioapic_trigger = trigger;
	info->ioapic_polarity = polarity;
	info->ioapic_valid = 1;
}
}

/* Temporary: the I/O APIC set-up comes with the I/O APIC work (I/O APIC
 * and MSI issue).  Until then no I/O APIC exists: there is nothing to
 * create early, enable or set up, every legacy line stays with the 8259,
 * and "noapic" only records the switch. */
extern "C" {
int nr_ioapics;
unsigned long io_apic_irqs;

int arch_early_ioapic_init(void)
{
	return 0;
}

void enable_IO_APIC(void)
{
}

void setup_IO_APIC(void)
{
}

void disable_ioapic_support(void)
{
	skip_ioapic_setup = 1;
}
}

/* Temporary: dynamic interrupt numbers start at the caller's bound until
 * the I/O APIC layer (I/O APIC and MSI issue) places them above its pins. */
extern "C" unsigned int arch_dynirq_lower_bound(unsigned int from)
{
	return from;
}
