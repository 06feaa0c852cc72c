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

/* A redirection entry as the hardware holds it (registers 0x10 + 2n and
 * 0x11 + 2n). */
struct IO_APIC_route_entry {
	u32 vector : 8, delivery_mode : 3, dest_mode : 1, delivery_status : 1, polarity : 1,
		irr : 1, trigger : 1, mask : 1, __reserved_2 : 15;
	u32 __reserved_3 : 24, dest : 8;
} __attribute__((packed));
static_assert(sizeof(struct IO_APIC_route_entry) == 8);

/* Field values of a redirection entry. */
enum {
	IOAPIC_UNMASKED = 0,
	IOAPIC_MASKED = 1,
	IOAPIC_EDGE = 0,
	IOAPIC_LEVEL = 1,
	IOAPIC_POL_HIGH = 0,
	IOAPIC_POL_LOW = 1,
};

/* Delivery modes. */
enum ioapic_delivery_mode {
	dest_Fixed = 0,
	dest_SMI = 2,
	dest_NMI = 4,
	dest_INIT = 5,
	dest_ExtINT = 7,
};

extern "C" {
/* Set once the pins are set up: later registrations are hot-plug ones. */
extern int ioapic_initialized;
unsigned int mpc_ioapic_addr(int ioapic);
/* The pin, or the I/O APIC index, of the first source entry of an ISA
 * line with that interrupt type; -1 if none. */
int find_isa_irq_pin(int irq, int type);
int find_isa_irq_apic(int irq, int type);
/* Register access of I/O APIC index apic (select, then data). */
unsigned int native_io_apic_read(unsigned int apic, unsigned int reg);
void io_apic_write(unsigned int apic, unsigned int reg, unsigned int value);
/* Redirection entry pin of I/O APIC index apic, read under ioapic_lock. */
struct IO_APIC_route_entry ioapic_read_entry(int apic, int pin);
/* Writes vector to the EOI register (version 0x20 and later). */
void io_apic_eoi(unsigned int apic, unsigned int vector);
/* EOI of one pin; ioapic_lock held. */
void __eoi_ioapic_pin(int apic, int pin, int vector);
/* Masks and empties a pin's entry, clearing a stale remote IRR first. */
void clear_IO_APIC_pin(unsigned int apic, unsigned int pin);
void clear_IO_APIC(void);
/* All entries around suspend and mode switches: save gives -ENOMEM when
 * an I/O APIC has no saved array (the others are saved). */
int save_ioapic_entries(void);
void mask_ioapic_entries(void);
int restore_ioapic_entries(void);
void ioapic_resume(void);
void ioapic_zap_locks(void);
}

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

/* A PCI device's pin (INTA-INTD = 0-3) by bus and slot: its interrupt,
 * or -1. */
int IO_APIC_get_PCI_irq_vector(int bus, int devfn, int pin);
/* "no_timer_check": IRQ 0 is taken as working through the I/O APIC;
 * "disable_timer_pin_1": its pin is cleared once it works. */
extern int no_timer_check;
extern int disable_timer_pin_1;
extern int noioapicquirk;
extern int noioapicreroute;
/* Whether IRQ 0 ticks (jiffies moves by more than four). */
int timer_irq_works(void);

/* The boot interrupt mode again, before a restart. */
void restore_boot_irq_mode(void);
void native_restore_boot_irq_mode(void);
/* Every I/O APIC's registers and the pins of each line ("apic=debug"). */
void print_IO_APICs(void);

/* Start-up steps the local APIC code calls. */
int arch_early_ioapic_init(void);
void arch_init_msi_domain(struct irq_domain *parent);
void enable_IO_APIC(void);
void setup_IO_APIC(void);
void disable_ioapic_support(void);
}

#endif
