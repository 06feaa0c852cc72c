/* Message-signalled interrupts on x86: the message a device writes to
 * reach a vector on a processor, and the MSI domains above the vector
 * domain (or above a remapping unit's domain): "PCI-MSI" for PCI
 * functions, one per HPET block for HPET channels delivering over the
 * front-side bus, and "DMAR-MSI" for the remapping units' own fault and
 * event interrupts. */

#include <asm/apic.h>
#include <asm/hpet.h>
#include <asm/hw_irq.h>
#include <asm/io_apic.h>
#include <asm/irq_remapping.h>
#include <tarel/bug.h>
#include <tarel/cpumask.h>
#include <tarel/dmar.h>
#include <tarel/err.h>
#include <tarel/errno.h>
#include <tarel/export.h>
#include <tarel/irq.h>
#include <tarel/irqdesc.h>
#include <tarel/irqdomain.h>
#include <tarel/msi.h>
#include <tarel/mutex.h>
#include <tarel/percpu.h>
#include <tarel/printk.h>
#include <tarel/slab.h>
#include <tarel/smp.h>
#include <tarel/string.h>

/* ---- Messages ---- */

#define MSI_ADDR_BASE_LO 0xfee00000u
#define MSI_ADDR_DEST_MODE_LOGICAL 0x4u
#define MSI_ADDR_DEST_ID_SHIFT 12
#define MSI_DATA_LEVEL_ASSERT 0x4000u

extern "C" void __irq_msi_compose_msg(struct irq_cfg *cfg, struct msi_msg *msg)
{
	msg->address_hi = 0;
	/* x2APIC ids are 32 bits wide: the upper 24 go to the high word. */
	if (x2apic_enabled())
		msg->address_hi = cfg->dest_apicid & 0xffffff00u;

	/* Redirection hint 0: exactly the destination given. */
	msg->address_lo = MSI_ADDR_BASE_LO | ((cfg->dest_apicid & 0xffu) << MSI_ADDR_DEST_ID_SHIFT);
	if (apic->irq_dest_mode)
		msg->address_lo |= MSI_ADDR_DEST_MODE_LOGICAL;

	/* Edge trigger, fixed delivery. */
	msg->data = MSI_DATA_LEVEL_ASSERT | (cfg->vector & 0xffu);
}

extern "C" void irq_msi_compose_msg(struct irq_data *data, struct msi_msg *msg)
{
	__irq_msi_compose_msg(irqd_cfg(data), msg);
}

static void irq_msi_update_msg(struct irq_data *irqd, struct irq_cfg *cfg)
{
	struct msi_msg msg[2] = {};

	__irq_msi_compose_msg(cfg, msg);
	irqd->chip->irq_write_msi_msg(irqd, msg);
}

/* An affinity change of a PCI MSI interrupt.  A function that cannot mask
 * its MSI may fire while its address and data are rewritten one after the
 * other, and would then send the new vector to the old processor or the
 * old vector to the new one.  So the change runs on the old target: the
 * vector is switched first while the destination stays, and an interrupt
 * landing in between is caught there and re-sent. */
extern "C" int msi_set_affinity(struct irq_data *irqd, const struct cpumask *mask, bool force)
{
	struct irq_data *parent = irqd->parent_data;
	struct irq_cfg old_cfg, *cfg = irqd_cfg(irqd);
	unsigned int cpu = cpumask_first(irq_data_get_effective_affinity_mask(irqd));
	int ret;

	old_cfg = *cfg;
	ret = parent->chip->irq_set_affinity(parent, mask, force);
	if (ret < 0 || ret == IRQ_SET_MASK_OK_DONE)
		return ret;

	if (!irqd_is_set(irqd, IRQD_MSI_NOMASK_QUIRK) || cfg->vector == old_cfg.vector ||
	    old_cfg.vector == MANAGED_IRQ_SHUTDOWN_VECTOR || !irqd_is_started(irqd) ||
	    cfg->dest_apicid == old_cfg.dest_apicid) {
		irq_msi_update_msg(irqd, cfg);
		return ret;
	}

	/* Only the old target can catch an interrupt sent in between. */
	if (WARN_ON_ONCE(cpu != smp_processor_id())) {
		irq_msi_update_msg(irqd, cfg);
		return ret;
	}

	lock_vector_lock();
	/* An interrupt arriving on the new vector here is acknowledged and
	 * dropped; the IRR check below re-sends it. */
	if (IS_ERR_OR_NULL(per_cpu(vector_irq, cpu)[cfg->vector]))
		per_cpu(vector_irq, cpu)[cfg->vector] = VECTOR_RETRIGGERED;

	old_cfg.vector = cfg->vector;
	irq_msi_update_msg(irqd, &old_cfg);
	irq_msi_update_msg(irqd, cfg);
	unlock_vector_lock();

	if (apic_read(APIC_IRR + (cfg->vector / 32) * 0x10) & (1u << (cfg->vector % 32)))
		irqd->chip->irq_retrigger(irqd);
	return ret;
}

/* ---- PCI MSI ---- */

extern "C" int pci_msi_prepare(struct irq_domain *domain, struct device *dev, int nvec,
			       msi_alloc_info_t *arg)
{
	struct msi_desc *desc = first_msi_entry(dev);

	init_irq_alloc_info(arg, nullptr);
	/* Temporary: the PCI device itself comes with the PCI core; until
	 * then the record names none. */
	arg->msi_dev = nullptr;
	if (desc->msi_attrib.is_msix) {
		arg->type = X86_IRQ_ALLOC_TYPE_MSIX;
	} else {
		arg->type = X86_IRQ_ALLOC_TYPE_MSI;
		arg->flags |= X86_IRQ_ALLOC_CONTIGUOUS_VECTORS;
	}
	return 0;
}
EXPORT_SYMBOL_GPL(pci_msi_prepare);

extern "C" void pci_msi_set_desc(msi_alloc_info_t *arg, struct msi_desc *desc)
{
	arg->msi_hwirq = pci_msi_domain_calc_hwirq(desc);
}
EXPORT_SYMBOL_GPL(pci_msi_set_desc);

static struct irq_chip pci_msi_controller = {
	.name = "PCI-MSI",
	.irq_ack = irq_chip_ack_parent,
	.irq_mask = pci_msi_mask_irq,
	.irq_unmask = pci_msi_unmask_irq,
	.irq_set_affinity = msi_set_affinity,
	.irq_retrigger = irq_chip_retrigger_hierarchy,
	.irq_compose_msi_msg = irq_msi_compose_msg,
	.irq_write_msi_msg = pci_msi_domain_write_msg,
	.flags = IRQCHIP_SKIP_SET_WAKE | IRQCHIP_AFFINITY_PRE_STARTUP,
};

static unsigned long pci_msi_get_hwirq(struct msi_domain_info *info, msi_alloc_info_t *arg)
{
	return arg->msi_hwirq;
}

static struct msi_domain_ops pci_msi_domain_ops = {
	.get_hwirq = pci_msi_get_hwirq,
	.msi_prepare = pci_msi_prepare,
	.set_desc = pci_msi_set_desc,
};

static struct msi_domain_info pci_msi_domain_info = {
	.flags = MSI_FLAG_USE_DEF_DOM_OPS | MSI_FLAG_USE_DEF_CHIP_OPS | MSI_FLAG_PCI_MSIX,
	.ops = &pci_msi_domain_ops,
	.chip = &pci_msi_controller,
	.handler = handle_edge_irq,
	.handler_name = "edge",
};

static struct irq_chip pci_msi_ir_controller = {
	.name = "IR-PCI-MSI",
	.irq_ack = irq_chip_ack_parent,
	.irq_mask = pci_msi_mask_irq,
	.irq_unmask = pci_msi_unmask_irq,
	.irq_retrigger = irq_chip_retrigger_hierarchy,
	.irq_write_msi_msg = pci_msi_domain_write_msg,
	.irq_set_vcpu_affinity = irq_chip_set_vcpu_affinity_parent,
	.flags = IRQCHIP_SKIP_SET_WAKE | IRQCHIP_AFFINITY_PRE_STARTUP,
};

static struct msi_domain_info pci_msi_ir_domain_info = {
	.flags = MSI_FLAG_USE_DEF_DOM_OPS | MSI_FLAG_USE_DEF_CHIP_OPS | MSI_FLAG_MULTI_PCI_MSI |
		 MSI_FLAG_PCI_MSIX,
	.ops = &pci_msi_domain_ops,
	.chip = &pci_msi_ir_controller,
	.handler = handle_edge_irq,
	.handler_name = "edge",
};

extern "C" {

struct irq_domain *msi_default_domain;

void arch_init_msi_domain(struct irq_domain *parent)
{
	struct fwnode_handle *fn;

	if (disable_apic)
		return;

	fn = irq_domain_alloc_named_fwnode("PCI-MSI");
	if (fn)
		msi_default_domain = pci_msi_create_irq_domain(fn, &pci_msi_domain_info, parent);
	if (!msi_default_domain) {
		irq_domain_free_fwnode(fn);
		pr_warn("failed to initialize irqdomain for MSI/MSI-x.\n");
	} else {
		msi_default_domain->flags |= IRQ_DOMAIN_MSI_NOMASK_QUIRK;
	}
}

struct irq_domain *arch_create_remap_msi_irq_domain(struct irq_domain *parent, const char *name,
						    int id)
{
	struct fwnode_handle *fn;
	struct irq_domain *d;

	fn = irq_domain_alloc_named_id_fwnode(name, id);
	if (!fn)
		return nullptr;
	d = pci_msi_create_irq_domain(fn, &pci_msi_ir_domain_info, parent);
	if (!d)
		irq_domain_free_fwnode(fn);
	return d;
}

} /* extern "C" */

extern "C" void native_teardown_msi_irq(unsigned int irq)
{
	irq_domain_free_irqs(irq, 1);
}

/* ---- DMAR ---- */

static struct irq_chip dmar_msi_controller = {
	.name = "DMAR-MSI",
	.irq_ack = irq_chip_ack_parent,
	.irq_mask = dmar_msi_mask,
	.irq_unmask = dmar_msi_unmask,
	.irq_set_affinity = msi_domain_set_affinity,
	.irq_retrigger = irq_chip_retrigger_hierarchy,
	.irq_compose_msi_msg = irq_msi_compose_msg,
	.irq_write_msi_msg = dmar_msi_write_msg,
	.flags = IRQCHIP_SKIP_SET_WAKE | IRQCHIP_AFFINITY_PRE_STARTUP,
};

static unsigned long dmar_msi_get_hwirq(struct msi_domain_info *info, msi_alloc_info_t *arg)
{
	return (unsigned long)arg->dmar_id;
}

static int dmar_msi_init(struct irq_domain *domain, struct msi_domain_info *info,
			 unsigned int virq, unsigned long hwirq, msi_alloc_info_t *arg)
{
	irq_domain_set_info(domain, virq, (unsigned long)arg->dmar_id, info->chip, nullptr,
			    handle_edge_irq, arg->dmar_data, "edge");
	return 0;
}

static struct msi_domain_ops dmar_msi_domain_ops = {
	.get_hwirq = dmar_msi_get_hwirq,
	.msi_init = dmar_msi_init,
};

static struct msi_domain_info dmar_msi_domain_info = {
	.ops = &dmar_msi_domain_ops,
	.chip = &dmar_msi_controller,
};

static struct irq_domain *dmar_domain;
static DEFINE_MUTEX(dmar_domain_lock);

static struct irq_domain *dmar_get_irq_domain(void)
{
	struct fwnode_handle *fn;

	mutex_guard g(&dmar_domain_lock);
	if (dmar_domain)
		return dmar_domain;
	fn = irq_domain_alloc_named_fwnode("DMAR-MSI");
	if (fn) {
		dmar_domain = msi_create_irq_domain(fn, &dmar_msi_domain_info, x86_vector_domain);
		if (!dmar_domain)
			irq_domain_free_fwnode(fn);
	}
	return dmar_domain;
}

extern "C" int dmar_alloc_hwirq(int id, int node, void *arg)
{
	struct irq_domain *domain = dmar_get_irq_domain();
	struct irq_alloc_info info;

	if (!domain)
		return -1;
	init_irq_alloc_info(&info, nullptr);
	info.type = X86_IRQ_ALLOC_TYPE_DMAR;
	info.dmar_id = id;
	info.dmar_data = arg;
	return irq_domain_alloc_irqs(domain, 1, node, &info);
}

extern "C" void dmar_free_hwirq(int irq)
{
	irq_domain_free_irqs((unsigned int)irq, 1);
}

/* ---- HPET ---- */

static void hpet_msi_write_msg(struct irq_data *data, struct msi_msg *msg)
{
	hpet_msi_write((struct hpet_dev *)data->common->handler_data, msg);
}

/* Shared by every HPET block: the first block behind a remapping unit
 * renames it. */
static struct irq_chip hpet_msi_controller = {
	.name = "HPET-MSI",
	.irq_ack = irq_chip_ack_parent,
	.irq_mask = hpet_msi_mask,
	.irq_unmask = hpet_msi_unmask,
	.irq_set_affinity = msi_domain_set_affinity,
	.irq_retrigger = irq_chip_retrigger_hierarchy,
	.irq_compose_msi_msg = irq_msi_compose_msg,
	.irq_write_msi_msg = hpet_msi_write_msg,
	.flags = IRQCHIP_SKIP_SET_WAKE | IRQCHIP_AFFINITY_PRE_STARTUP,
};

static unsigned long hpet_msi_get_hwirq(struct msi_domain_info *info, msi_alloc_info_t *arg)
{
	return (unsigned long)arg->hpet_index;
}

static int hpet_msi_init(struct irq_domain *domain, struct msi_domain_info *info,
			 unsigned int virq, unsigned long hwirq, msi_alloc_info_t *arg)
{
	/* Re-targeted by the channel's owner outside interrupt context. */
	irq_set_status_flags(virq, IRQ_MOVE_PCNTXT);
	irq_domain_set_info(domain, virq, (unsigned long)arg->hpet_index, info->chip, nullptr,
			    handle_edge_irq, arg->hpet_data, "edge");
	return 0;
}

static void hpet_msi_free(struct irq_domain *domain, struct msi_domain_info *info,
			  unsigned int virq)
{
	irq_clear_status_flags(virq, IRQ_MOVE_PCNTXT);
}

static struct msi_domain_ops hpet_msi_domain_ops = {
	.get_hwirq = hpet_msi_get_hwirq,
	.msi_init = hpet_msi_init,
	.msi_free = hpet_msi_free,
};

static struct msi_domain_info hpet_msi_domain_info = {
	.ops = &hpet_msi_domain_ops,
	.chip = &hpet_msi_controller,
};

extern "C" struct irq_domain *hpet_create_irq_domain(int hpet_id)
{
	struct msi_domain_info *domain_info;
	struct irq_domain *parent, *d;
	struct irq_alloc_info info;
	struct fwnode_handle *fn;

	if (x86_vector_domain == nullptr)
		return nullptr;

	domain_info = (struct msi_domain_info *)kzalloc(sizeof(*domain_info), GFP_KERNEL);
	if (!domain_info)
		return nullptr;
	*domain_info = hpet_msi_domain_info;
	domain_info->data = (void *)(long)hpet_id;

	init_irq_alloc_info(&info, nullptr);
	info.type = X86_IRQ_ALLOC_TYPE_HPET;
	info.hpet_id = hpet_id;
	parent = irq_remapping_get_ir_irq_domain(&info);
	if (parent == nullptr)
		parent = x86_vector_domain;
	else
		hpet_msi_controller.name = "IR-HPET-MSI";

	fn = irq_domain_alloc_named_id_fwnode(hpet_msi_controller.name, hpet_id);
	if (!fn) {
		kfree(domain_info);
		return nullptr;
	}
	d = msi_create_irq_domain(fn, domain_info, parent);
	if (!d) {
		irq_domain_free_fwnode(fn);
		kfree(domain_info);
	}
	return d;
}

extern "C" int hpet_assign_irq(struct irq_domain *domain, struct hpet_dev *dev, int dev_num)
{
	struct irq_alloc_info info;

	init_irq_alloc_info(&info, nullptr);
	info.type = X86_IRQ_ALLOC_TYPE_HPET;
	info.hpet_data = dev;
	info.hpet_id = (int)(long)msi_get_domain_info(domain)->data;
	info.hpet_index = dev_num;
	return irq_domain_alloc_irqs(domain, 1, NUMA_NO_NODE, &info);
}
