/* The I/O APICs: their registration, the interrupt-source table and the
 * mapping of global system interrupts (GSIs) to interrupt numbers. */
#ifndef _ASM_X86_IO_APIC_H
#define _ASM_X86_IO_APIC_H

#include <asm/mpspec.h>
#include <tarel/types.h>

#define MAX_IO_APICS 128

struct irq_domain_ops;
struct device_node;
struct irq_alloc_info;

/* How an I/O APIC's interrupt numbers are given out. */
enum ioapic_domain_type {
	IOAPIC_DOMAIN_INVALID,
	IOAPIC_DOMAIN_LEGACY,
	IOAPIC_DOMAIN_STRICT,
	IOAPIC_DOMAIN_DYNAMIC,
};

struct ioapic_domain_cfg {
	enum ioapic_domain_type type;
	const struct irq_domain_ops *ops;
	struct device_node *dev;
};

/* Flags of mp_map_gsi_to_irq. */
#define IOAPIC_MAP_ALLOC 0x1
#define IOAPIC_MAP_CHECK 0x2

struct irq_domain;

extern "C" {
/* The "noapic" switch: no I/O APIC is set up. */
extern int skip_ioapic_setup;
/* I/O APICs registered, and the legacy lines they took from the 8259
 * (one bit per line). */
extern int nr_ioapics;
extern unsigned long io_apic_irqs;
/* One more than the highest GSI of any registered I/O APIC. */
extern u32 gsi_top;
extern const struct irq_domain_ops mp_ioapic_irqdomain_ops;
/* The interrupt sources the firmware reported, in the MP table's form. */
extern struct mpc_intsrc mp_irqs[MAX_IRQ_SOURCES];
extern int mp_irq_entries;

int mp_register_ioapic(int id, u32 address, u32 gsi_base, struct ioapic_domain_cfg *cfg);
int mp_unregister_ioapic(u32 gsi_base);
int mp_ioapic_registered(u32 gsi_base);
int mp_find_ioapic(u32 gsi);
int mp_find_ioapic_pin(int ioapic, u32 gsi);
int mpc_ioapic_id(int ioapic);
void mp_save_irq(struct mpc_intsrc *m);
int mp_map_gsi_to_irq(u32 gsi, unsigned int flags, struct irq_alloc_info *info);
void mp_unmap_irq(int irq);
int acpi_get_override_irq(u32 gsi, int *trigger, int *polarity);

/* Start-up steps the local APIC code calls. */
int arch_early_ioapic_init(void);
void arch_init_msi_domain(struct irq_domain *parent);
void enable_IO_APIC(void);
void setup_IO_APIC(void);
void disable_ioapic_support(void);
}

#endif
