/* The bus-independent MSI layer.
 *
 * An MSI domain is a tree-only hierarchy domain (IRQ_DOMAIN_FLAG_MSI)
 * whose host data is the bus's msi_domain_info.  A device's descriptors
 * get their virqs here, one allocation per descriptor; activation composes
 * the message from the levels below and writes it through the MSI level's
 * chip.  Allocation and free serialise on the domain layer's mutex; the
 * affinity path runs under the descriptor's lock and only calls chips. */

#include <tarel/bug.h>
#include <tarel/cpumask.h>
#include <tarel/errno.h>
#include <tarel/export.h>
#include <tarel/irq.h>
#include <tarel/irqdesc.h>
#include <tarel/irqdomain.h>
#include <tarel/msi.h>
#include <tarel/printk.h>
#include <tarel/slab.h>
#include <tarel/string.h>

extern "C" {

struct msi_desc *alloc_msi_entry(struct device *dev, int nvec, const struct cpumask *affinity)
{
	if (nvec <= 0)
		return NULL;
	struct msi_desc *desc = (struct msi_desc *)kzalloc(sizeof(*desc), GFP_KERNEL);
	if (!desc)
		return NULL;

	INIT_LIST_HEAD(&desc->list);
	desc->dev = dev;
	desc->nvec_used = (unsigned int)nvec;
	if (affinity) {
		desc->affinity = (struct cpumask *)kmalloc_array((size_t)nvec, sizeof(*affinity),
								 GFP_KERNEL);
		if (!desc->affinity) {
			kfree(desc);
			return NULL;
		}
		memcpy(desc->affinity, affinity, (size_t)nvec * sizeof(*affinity));
	}
	return desc;
}

void free_msi_entry(struct msi_desc *entry)
{
	kfree(entry->affinity);
	kfree(entry);
}

void __get_cached_msi_msg(struct msi_desc *entry, struct msi_msg *msg)
{
	*msg = entry->msg;
}

void get_cached_msi_msg(unsigned int irq, struct msi_msg *msg)
{
	struct irq_data *d = irq_get_irq_data(irq);
	struct msi_desc *entry = d ? irq_data_get_msi_desc(d) : NULL;

	BUG_ON(!entry);
	__get_cached_msi_msg(entry, msg);
}
EXPORT_SYMBOL_GPL(get_cached_msi_msg);

} /* extern "C" */

/* The second message of a pair is only for level-triggered MSI. */
static void msi_check_level(struct irq_domain *domain, struct msi_msg *msg)
{
	struct msi_domain_info *info = (struct msi_domain_info *)domain->host_data;

	WARN_ON((msg[1].address_lo || msg[1].address_hi || msg[1].data) &&
		!((info->flags & MSI_FLAG_LEVEL_CAPABLE) &&
		  (info->chip->flags & IRQCHIP_SUPPORTS_LEVEL_MSI)));
}

/* Composes the message of data's hierarchy and writes it to the device. */
static void msi_compose_and_write(struct irq_domain *domain, struct irq_data *data)
{
	struct msi_msg msg[2] = {};

	BUG_ON(irq_chip_compose_msi_msg(data, msg));
	msi_check_level(domain, msg);
	data->chip->irq_write_msi_msg(data, msg);
}

extern "C" int msi_domain_set_affinity(struct irq_data *irq_data, const struct cpumask *mask,
				       bool force)
{
	struct irq_data *parent = irq_data->parent_data;
	int ret = parent->chip->irq_set_affinity(parent, mask, force);

	if (ret >= 0 && ret != IRQ_SET_MASK_OK_DONE)
		msi_compose_and_write(irq_data->domain, irq_data);
	return ret;
}

static int msi_domain_activate(struct irq_domain *domain, struct irq_data *irq_data, bool early)
{
	msi_compose_and_write(domain, irq_data);
	return 0;
}

static void msi_domain_deactivate(struct irq_domain *domain, struct irq_data *irq_data)
{
	struct msi_msg msg[2] = {};

	irq_data->chip->irq_write_msi_msg(irq_data, msg);
}

static int msi_domain_alloc(struct irq_domain *domain, unsigned int virq, unsigned int nr_irqs,
			    void *arg)
{
	struct msi_domain_info *info = (struct msi_domain_info *)domain->host_data;
	struct msi_domain_ops *ops = info->ops;
	msi_alloc_info_t *ainfo = (msi_alloc_info_t *)arg;
	unsigned long hwirq = ops->get_hwirq(info, ainfo);
	int ret;

	if (irq_find_mapping(domain, hwirq) > 0)
		return -EEXIST;

	if (domain->parent) {
		ret = irq_domain_alloc_irqs_parent(domain, virq, nr_irqs, arg);
		if (ret < 0)
			return ret;
	}

	for (unsigned int i = 0; i < nr_irqs; i++) {
		ret = ops->msi_init(domain, info, virq + i, hwirq + i, ainfo);
		if (ret < 0) {
			if (ops->msi_free) {
				for (unsigned int j = i; j-- > 0;)
					ops->msi_free(domain, info, virq + j);
			}
			irq_domain_free_irqs_top(domain, virq, nr_irqs);
			return ret;
		}
	}
	return 0;
}

static void msi_domain_free(struct irq_domain *domain, unsigned int virq, unsigned int nr_irqs)
{
	struct msi_domain_info *info = (struct msi_domain_info *)domain->host_data;

	if (info->ops->msi_free) {
		for (unsigned int i = 0; i < nr_irqs; i++)
			info->ops->msi_free(domain, info, virq + i);
	}
	irq_domain_free_irqs_top(domain, virq, nr_irqs);
}

static const struct irq_domain_ops msi_domain_ops = {
	.alloc = msi_domain_alloc,
	.free = msi_domain_free,
	.activate = msi_domain_activate,
	.deactivate = msi_domain_deactivate,
};

extern "C" {

int msi_domain_ops_init(struct irq_domain *domain, struct msi_domain_info *info,
			unsigned int virq, unsigned long hwirq, msi_alloc_info_t *arg)
{
	int ret = irq_domain_set_hwirq_and_chip(domain, virq, hwirq, info->chip, info->chip_data);

	if (ret)
		return ret;
	if (info->handler && info->handler_name) {
		__irq_set_handler(virq, info->handler, 0, info->handler_name);
		if (info->handler_data)
			irq_set_handler_data(virq, info->handler_data);
	}
	return 0;
}

int msi_domain_ops_check(struct irq_domain *domain, struct msi_domain_info *info,
			 struct device *dev)
{
	return 0;
}

} /* extern "C" */

static struct msi_domain_ops msi_domain_ops_default = {
	.msi_init = msi_domain_ops_init,
	.msi_check = msi_domain_ops_check,
};

static void msi_domain_update_dom_ops(struct msi_domain_info *info)
{
	struct msi_domain_ops *ops = info->ops;

	if (!ops) {
		info->ops = &msi_domain_ops_default;
		return;
	}
	if (!ops->get_hwirq)
		ops->get_hwirq = msi_domain_ops_default.get_hwirq;
	if (!ops->msi_init)
		ops->msi_init = msi_domain_ops_default.msi_init;
	if (!ops->msi_check)
		ops->msi_check = msi_domain_ops_default.msi_check;
	if (!ops->msi_prepare)
		ops->msi_prepare = msi_domain_ops_default.msi_prepare;
	if (!ops->set_desc)
		ops->set_desc = msi_domain_ops_default.set_desc;
}

static void msi_domain_update_chip_ops(struct msi_domain_info *info)
{
	struct irq_chip *chip = info->chip;

	BUG_ON(!chip || !chip->irq_mask || !chip->irq_unmask);
	if (!chip->irq_set_affinity)
		chip->irq_set_affinity = msi_domain_set_affinity;
}

extern "C" {

struct irq_domain *msi_create_irq_domain(struct fwnode_handle *fwnode,
					 struct msi_domain_info *info, struct irq_domain *parent)
{
	if (info->flags & MSI_FLAG_USE_DEF_DOM_OPS)
		msi_domain_update_dom_ops(info);
	if (info->flags & MSI_FLAG_USE_DEF_CHIP_OPS)
		msi_domain_update_chip_ops(info);

	struct irq_domain *domain = irq_domain_create_hierarchy(parent, IRQ_DOMAIN_FLAG_MSI, 0,
								fwnode, &msi_domain_ops, info);
	if (domain && !fwnode && info->chip && info->chip->name) {
		/* An unnamed domain goes by its chip's name. */
		if (domain->flags & IRQ_DOMAIN_NAME_ALLOCATED)
			kfree((void *)domain->name);
		domain->flags &= ~IRQ_DOMAIN_NAME_ALLOCATED;
		domain->name = info->chip->name;
	}
	return domain;
}

int msi_domain_prepare_irqs(struct irq_domain *domain, struct device *dev, int nvec,
			    msi_alloc_info_t *arg)
{
	struct msi_domain_info *info = (struct msi_domain_info *)domain->host_data;
	struct msi_domain_ops *ops = info->ops;
	int ret = ops->msi_check ? ops->msi_check(domain, info, dev) : 0;

	if (ret == 0 && ops->msi_prepare)
		ret = ops->msi_prepare(domain, dev, nvec, arg);
	return ret;
}

int msi_domain_populate_irqs(struct irq_domain *domain, struct device *dev, int virq, int nvec,
			     msi_alloc_info_t *arg)
{
	struct msi_domain_info *info = (struct msi_domain_info *)domain->host_data;
	struct msi_domain_ops *ops = info->ops;
	struct msi_desc *desc;
	int ret = 0;

	for_each_msi_entry(desc, dev) {
		/* Only single-vector descriptors whose virq exists. */
		if (WARN_ON(!desc->irq || desc->nvec_used != 1))
			return -EINVAL;
		if (!(desc->irq >= (unsigned int)virq && desc->irq < (unsigned int)(virq + nvec)))
			continue;
		if (ops->set_desc)
			ops->set_desc(arg, desc);
		ret = irq_domain_alloc_irqs_hierarchy(domain, desc->irq, 1, arg);
		if (ret)
			break;
		irq_set_msi_desc_off(desc->irq, 0, desc);
	}

	if (ret) {
		for_each_msi_entry(desc, dev) {
			if (desc->irq >= (unsigned int)virq && desc->irq < (unsigned int)(virq + nvec))
				irq_domain_free_irqs_common(domain, desc->irq, 1);
		}
	}
	return ret;
}

/* Reservation mode: the vector is only reserved at activation and
 * assigned when the interrupt is started, which needs a device that can
 * mask the vector meanwhile. */
static bool msi_check_reservation_mode(struct irq_domain *domain, struct msi_domain_info *info,
				       struct device *dev)
{
	if (domain->bus_token != DOMAIN_BUS_PCI_MSI)
		return false;
	if (!(info->flags & MSI_FLAG_MUST_REACTIVATE))
		return false;
	if (pci_msi_ignore_mask)
		return false;
	if (list_empty(dev_to_msi_list(dev)))
		return false;
	/* The first descriptor tells for all of the device's. */
	struct msi_desc *desc = first_msi_entry(dev);
	return desc->msi_attrib.is_msix || desc->msi_attrib.maskbit;
}

int msi_domain_alloc_irqs(struct irq_domain *domain, struct device *dev, int nvec)
{
	struct msi_domain_info *info = (struct msi_domain_info *)domain->host_data;
	struct msi_domain_ops *ops = info->ops;
	msi_alloc_info_t arg = {};
	struct msi_desc *desc;
	int ret;

	ret = msi_domain_prepare_irqs(domain, dev, nvec, &arg);
	if (ret)
		return ret;

	for_each_msi_entry(desc, dev) {
		if (ops->set_desc)
			ops->set_desc(&arg, desc);
		int virq = __irq_domain_alloc_irqs(domain, -1, desc->nvec_used, dev_to_node(dev), &arg,
						   false, desc->affinity);
		if (virq < 0) {
			ret = -ENOSPC;
			if (ops->handle_error)
				ret = ops->handle_error(domain, desc, ret);
			if (ops->msi_finish)
				ops->msi_finish(&arg, ret);
			return ret;
		}
		for (unsigned int i = 0; i < desc->nvec_used; i++)
			irq_set_msi_desc_off((unsigned int)virq, i, desc);
	}
	if (ops->msi_finish)
		ops->msi_finish(&arg, 0);

	bool can_reserve = msi_check_reservation_mode(domain, info, dev);

	if (info->flags & MSI_FLAG_ACTIVATE_EARLY) {
		for_each_msi_entry(desc, dev) {
			if (!desc->irq)
				continue;
			pr_debug("irq [%d-%d] for MSI\n", desc->irq, desc->irq + desc->nvec_used - 1);
			for (unsigned int i = 0; i < desc->nvec_used; i++) {
				struct irq_data *irq_data = irq_domain_get_irq_data(domain, desc->irq + i);

				if (!can_reserve) {
					irqd_clear(irq_data, IRQD_CAN_RESERVE);
					if (domain->flags & IRQ_DOMAIN_MSI_NOMASK_QUIRK)
						irqd_set(irq_data, IRQD_MSI_NOMASK_QUIRK);
				}
				ret = irq_domain_activate_irq(irq_data, can_reserve);
				if (ret) {
					msi_domain_free_irqs(domain, dev);
					return ret;
				}
			}
		}
	}

	/* Requesting the interrupt later activates it again and assigns its
	 * final vector. */
	if (can_reserve) {
		for_each_msi_entry(desc, dev) {
			if (!desc->irq)
				continue;
			for (unsigned int i = 0; i < desc->nvec_used; i++)
				irqd_clear(irq_domain_get_irq_data(domain, desc->irq + i), IRQD_ACTIVATED);
		}
	}
	return 0;
}

void msi_domain_free_irqs(struct irq_domain *domain, struct device *dev)
{
	struct msi_desc *desc;

	for_each_msi_entry(desc, dev) {
		if (!desc->irq)
			continue;
		for (unsigned int i = 0; i < desc->nvec_used; i++) {
			struct irq_data *irq_data = irq_domain_get_irq_data(domain, desc->irq + i);

			if (irq_data && irqd_is_activated(irq_data))
				irq_domain_deactivate_irq(irq_data);
		}
	}
	for_each_msi_entry(desc, dev) {
		if (desc->irq) {
			irq_domain_free_irqs(desc->irq, desc->nvec_used);
			desc->irq = 0;
		}
	}
}

struct msi_domain_info *msi_get_domain_info(const struct irq_domain *domain)
{
	return (struct msi_domain_info *)domain->host_data;
}

} /* extern "C" */
