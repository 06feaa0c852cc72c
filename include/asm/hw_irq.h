/* Hardware interrupt vectors: what an interrupt allocation is asked for,
 * each interrupt's vector and destination, the per-processor table from
 * vector to descriptor, and the vector domain's start-up calls. */
#ifndef _ASM_X86_HW_IRQ_H
#define _ASM_X86_HW_IRQ_H

#include <asm/irq_vectors.h>
#include <tarel/atomic.h>
#include <tarel/cpumask.h>
#include <tarel/percpu-defs.h>
#include <tarel/types.h>

struct IO_APIC_route_entry;
struct irq_data;
struct irq_desc;
struct pci_dev;
struct irq_domain;
struct pt_regs;
struct seq_file;

enum irq_alloc_type {
	X86_IRQ_ALLOC_TYPE_IOAPIC = 1,
	X86_IRQ_ALLOC_TYPE_HPET,
	X86_IRQ_ALLOC_TYPE_MSI,
	X86_IRQ_ALLOC_TYPE_MSIX,
	X86_IRQ_ALLOC_TYPE_DMAR,
};

/* Flags of an allocation. */
#define X86_IRQ_ALLOC_CONTIGUOUS_VECTORS 0x1
#define X86_IRQ_ALLOC_LEGACY 0x2

/* The argument every domain passes down to the vector domain.  Only the
 * fields of the allocation's type mean anything. */
struct irq_alloc_info {
	enum irq_alloc_type type;
	u32 flags;
	const struct cpumask *mask; /* where to place it now, or null */
	/* An I/O APIC pin: trigger (1 level), polarity (1 low) and node only
	 * when valid; the vector domain's answer is composed into *entry. */
	int ioapic_node;
	u32 ioapic_trigger : 1;
	u32 ioapic_polarity : 1;
	u32 ioapic_valid : 1;
	int ioapic_id;
	int ioapic_pin;
	struct IO_APIC_route_entry *ioapic_entry;
	/* PCI MSI and MSI-X. */
	struct pci_dev *msi_dev;
	unsigned long msi_hwirq;
	/* An HPET channel. */
	int hpet_id;
	int hpet_index;
	void *hpet_data;
	/* The fault and event interrupts of a remapping unit. */
	int dmar_id;
	void *dmar_data;
};

/* What the hardware above the vector domain is programmed with. */
struct irq_cfg {
	unsigned int dest_apicid;
	unsigned int vector;
};

/* vector_irq entries besides descriptors: released while possibly still
 * in flight, and re-sent elsewhere at processor offline.  Both are error
 * pointers, so IS_ERR_OR_NULL tells them from descriptors. */
#define VECTOR_UNUSED nullptr
#define VECTOR_SHUTDOWN ((struct irq_desc *)-1L)
#define VECTOR_RETRIGGERED ((struct irq_desc *)-2L)

typedef struct irq_desc *vector_irq_t[NR_VECTORS];
DECLARE_PER_CPU(vector_irq_t, vector_irq);

extern "C" {
extern struct irq_domain *x86_vector_domain;
/* APIC errors and spurious 8259 interrupts; I/O APIC misrouted ones. */
extern atomic_t irq_err_count;
extern atomic_t irq_mis_count;
/* Set by platform code to receive the platform IPI. */
extern void (*x86_platform_ipi_callback)(void);

/* Clears info and fills it for an I/O APIC pin. */
void ioapic_set_alloc_attr(struct irq_alloc_info *info, int node, int trigger, int polarity);
void init_irq_alloc_info(struct irq_alloc_info *info, const struct cpumask *mask);
void copy_irq_alloc_info(struct irq_alloc_info *dst, struct irq_alloc_info *src);

/* An interrupt's vector and destination (null outside the vector
 * domain). */
struct irq_cfg *irq_cfg(unsigned int irq);
struct irq_cfg *irqd_cfg(struct irq_data *irq_data);
void apic_ack_irq(struct irq_data *data);
void apic_ack_edge(struct irq_data *data);
void lock_vector_lock(void);
void unlock_vector_lock(void);

/* Vector moves: the interrupt of cfg arrived (its acknowledgement, in
 * interrupt context); a parent re-programmed outside interrupt context
 * starts the clean-up itself; the forced completion when a processor
 * goes offline (descriptor locked, interrupts off). */
void irq_complete_move(struct irq_cfg *cfg);
void send_cleanup_vector(struct irq_cfg *cfg);
void irq_force_complete_move(struct irq_desc *desc);
/* Processors coming and going: whether this one may go (0 or -ENOSPC
 * when the others cannot take its vectors); its vector space online
 * (vector_lock held) and offline. */
int lapic_can_unplug_cpu(void);
void lapic_online(void);
void lapic_offline(void);

/* Start-up reservations of the system and legacy vectors. */
void lapic_assign_system_vectors(void);
void lapic_assign_legacy_vector(unsigned int isairq, bool replace);
void lapic_update_legacy_vectors(void);

/* What the interrupt core asks of the architecture: how many legacy
 * descriptors to preallocate (may also set nr_irqs), its own start-up
 * after the descriptors exist, the lowest number handed out dynamically,
 * and the report of an event on a line nobody set up. */
int arch_probe_nr_irqs(void);
int arch_early_irq_init(void);
unsigned int arch_dynirq_lower_bound(unsigned int from);
void ack_bad_irq(unsigned int irq);
/* Raises the irq_work self-interrupt on this processor. */
void arch_irq_work_raise(void);
/* Whether that self-interrupt exists (a local APIC): without it the tick
 * runs the hard-interrupt items. */
bool arch_irq_work_has_interrupt(void);

/* Dispatch. */
bool handle_irq(struct irq_desc *desc, struct pt_regs *regs);
unsigned int do_IRQ(struct pt_regs *regs);
void fixup_irqs(void);
int arch_show_interrupts(struct seq_file *p, int prec);
u64 arch_irq_stat_cpu(unsigned int cpu);
u64 arch_irq_stat(void);

/* Start-up of the interrupt layer. */
void init_IRQ(void);
void native_init_IRQ(void);
void init_ISA_irqs(void);
}

#endif
