/* Message-signalled interrupts: the bus-independent layer that gives a
 * device's MSI descriptors interrupt numbers in an MSI domain, composes
 * their messages through the domain hierarchy and writes them to the
 * device through the domain's chip.  Every call may sleep unless said
 * otherwise. */
#ifndef _TAREL_MSI_H
#define _TAREL_MSI_H

#include <asm/msi.h>
#include <tarel/device.h>
#include <tarel/irq.h>
#include <tarel/list.h>
#include <tarel/types.h>

struct irq_domain;
struct fwnode_handle;
struct cpumask;

/* What the device writes: an address and a data word. */
struct msi_msg {
	u32 address_lo;
	u32 address_hi;
	u32 data;
};

/* One MSI or MSI-X entry of a device, on the device's msi_list. */
struct msi_desc {
	struct list_head list;
	unsigned int irq;       /* first virq; 0 while unallocated */
	unsigned int nvec_used; /* consecutive vectors */
	struct device *dev;
	struct msi_msg msg;       /* the last message written */
	struct cpumask *affinity; /* nvec_used masks, owned; or NULL */
	/* The PCI part. */
	u32 masked;
	struct {
		u8 is_msix : 1;
		u8 multiple : 3;
		u8 multi_cap : 3;
		u8 maskbit : 1;
		u8 is_64 : 1;
		u16 entry_nr;
		unsigned int default_irq;
	} msi_attrib;
	union {
		u8 mask_pos;
		void __iomem *mask_base;
	};
};

#define dev_to_msi_list(dev) (&(dev)->msi_list)
#define first_msi_entry(dev) list_first_entry(dev_to_msi_list((dev)), struct msi_desc, list)
#define for_each_msi_entry(desc, dev) list_for_each_entry((desc), dev_to_msi_list((dev)), list)

static inline struct msi_desc *irq_data_get_msi_desc(struct irq_data *d)
{
	return d->common->msi_desc;
}

struct msi_domain_info;

/* The bus's callbacks of an MSI domain; empty slots are skipped. */
struct msi_domain_ops {
	unsigned long (*get_hwirq)(struct msi_domain_info *info, msi_alloc_info_t *arg);
	int (*msi_init)(struct irq_domain *domain, struct msi_domain_info *info, unsigned int virq,
			unsigned long hwirq, msi_alloc_info_t *arg);
	void (*msi_free)(struct irq_domain *domain, struct msi_domain_info *info, unsigned int virq);
	int (*msi_check)(struct irq_domain *domain, struct msi_domain_info *info,
			 struct device *dev);
	int (*msi_prepare)(struct irq_domain *domain, struct device *dev, int nvec,
			   msi_alloc_info_t *arg);
	void (*msi_finish)(msi_alloc_info_t *arg, int retval);
	void (*set_desc)(msi_alloc_info_t *arg, struct msi_desc *desc);
	int (*handle_error)(struct irq_domain *domain, struct msi_desc *desc, int error);
};

/* An MSI domain's host data. */
struct msi_domain_info {
	u32 flags;
	struct msi_domain_ops *ops;
	struct irq_chip *chip;
	void *chip_data;
	irq_flow_handler_t handler;
	void *handler_data;
	const char *handler_name;
	void *data;
};

enum {
	MSI_FLAG_USE_DEF_DOM_OPS = (1 << 0),
	MSI_FLAG_USE_DEF_CHIP_OPS = (1 << 1),
	MSI_FLAG_MULTI_PCI_MSI = (1 << 2),
	MSI_FLAG_PCI_MSIX = (1 << 3),
	/* Activate each vector right after allocation. */
	MSI_FLAG_ACTIVATE_EARLY = (1 << 4),
	/* Reactivate at start-up: the vector is only reserved until then. */
	MSI_FLAG_MUST_REACTIVATE = (1 << 5),
	MSI_FLAG_LEVEL_CAPABLE = (1 << 6),
};

extern "C" {
/* Whether the PCI layer leaves the devices' mask bits alone. */
extern int pci_msi_ignore_mask;

/* The PCI layer's side of a PCI MSI domain: the functions' mask bits,
 * the message write, the hardware number of a descriptor and the domain
 * itself (bus token PCI MSI). */
void pci_msi_mask_irq(struct irq_data *data);
void pci_msi_unmask_irq(struct irq_data *data);
void pci_msi_domain_write_msg(struct irq_data *irq_data, struct msi_msg *msg);
unsigned long pci_msi_domain_calc_hwirq(struct msi_desc *desc);
struct irq_domain *pci_msi_create_irq_domain(struct fwnode_handle *fwnode,
					     struct msi_domain_info *info,
					     struct irq_domain *parent);
/* The architecture's allocation record of a PCI device's vectors. */
int pci_msi_prepare(struct irq_domain *domain, struct device *dev, int nvec,
		    msi_alloc_info_t *arg);
void pci_msi_set_desc(msi_alloc_info_t *arg, struct msi_desc *desc);

/* x86: the message of an interrupt's vector and destination. */
void __irq_msi_compose_msg(struct irq_cfg *cfg, struct msi_msg *msg);
void irq_msi_compose_msg(struct irq_data *data, struct msi_msg *msg);
int msi_set_affinity(struct irq_data *irqd, const struct cpumask *mask, bool force);
extern struct irq_domain *msi_default_domain;
struct irq_domain *arch_create_remap_msi_irq_domain(struct irq_domain *parent, const char *name,
						    int id);

struct msi_desc *alloc_msi_entry(struct device *dev, int nvec, const struct cpumask *affinity);
void free_msi_entry(struct msi_desc *entry);
void __get_cached_msi_msg(struct msi_desc *entry, struct msi_msg *msg);
void get_cached_msi_msg(unsigned int irq, struct msi_msg *msg);

struct irq_domain *msi_create_irq_domain(struct fwnode_handle *fwnode,
					 struct msi_domain_info *info, struct irq_domain *parent);
[[nodiscard]] int msi_domain_prepare_irqs(struct irq_domain *domain, struct device *dev, int nvec,
					  msi_alloc_info_t *arg);
[[nodiscard]] int msi_domain_populate_irqs(struct irq_domain *domain, struct device *dev,
					   int virq, int nvec, msi_alloc_info_t *arg);
[[nodiscard]] int msi_domain_alloc_irqs(struct irq_domain *domain, struct device *dev, int nvec);
void msi_domain_free_irqs(struct irq_domain *domain, struct device *dev);
struct msi_domain_info *msi_get_domain_info(const struct irq_domain *domain);
/* Interrupts off, descriptor lock held. */
int msi_domain_set_affinity(struct irq_data *data, const struct cpumask *mask, bool force);
int msi_domain_ops_init(struct irq_domain *domain, struct msi_domain_info *info,
			unsigned int virq, unsigned long hwirq, msi_alloc_info_t *arg);
int msi_domain_ops_check(struct irq_domain *domain, struct msi_domain_info *info,
			 struct device *dev);
}

#endif
