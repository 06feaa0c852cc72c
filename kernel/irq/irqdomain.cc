/* Interrupt domains: the registry, the reverse maps, one-level mappings
 * and the hierarchy calls.
 *
 * irq_domain_mutex (sleeping) guards the domain list, associations and
 * every change of a hierarchy; revmap_tree_mutex nests inside it for
 * tree updates.  irq_find_mapping takes no sleeping lock: the linear map
 * is read directly and the tree under RCU, so lookups work from any
 * context.  Activation runs under the descriptor's raw lock and so takes
 * neither mutex: it only walks the levels of one interrupt. */

#define pr_fmt(fmt) "irq: " fmt

#include <tarel/atomic.h>
#include <tarel/bug.h>
#include <tarel/errno.h>
#include <tarel/export.h>
#include <tarel/interrupt.h>
#include <tarel/irqdesc.h>
#include <tarel/irqdomain.h>
#include <tarel/list.h>
#include <tarel/mutex.h>
#include <tarel/printk.h>
#include <tarel/rcupdate.h>
#include <tarel/slab.h>
#include <tarel/sprintf.h>
#include <tarel/string.h>

static LIST_HEAD(irq_domain_list);
static DEFINE_MUTEX(irq_domain_mutex);
static atomic_t unknown_domains = ATOMIC_INIT(0);

extern "C" {
struct irq_domain *irq_default_domain;
const struct fwnode_operations irqchip_fwnode_ops = {};
}

using domain_guard = mutex_guard;

/* ---- Firmware nodes made up for controllers ---- */

extern "C" struct fwnode_handle *__irq_domain_alloc_fwnode(unsigned int type, int id,
							    const char *name, void *data)
{
	struct irqchip_fwid *fwid;
	char *n;

	fwid = (struct irqchip_fwid *)kzalloc(sizeof(*fwid), GFP_KERNEL);
	switch (type) {
	case IRQCHIP_FWNODE_NAMED:
		n = kasprintf(GFP_KERNEL, "%s", name);
		break;
	case IRQCHIP_FWNODE_NAMED_ID:
		n = kasprintf(GFP_KERNEL, "%s-%d", name, id);
		break;
	default:
		n = kasprintf(GFP_KERNEL, "irqchip@%p", data);
		break;
	}
	if (!fwid || !n) {
		kfree(n);
		kfree(fwid);
		return nullptr;
	}
	fwid->type = type;
	fwid->name = n;
	fwid->data = data;
	fwid->fwnode.ops = &irqchip_fwnode_ops;
	return &fwid->fwnode;
}
EXPORT_SYMBOL_GPL(__irq_domain_alloc_fwnode);

extern "C" void irq_domain_free_fwnode(struct fwnode_handle *fwnode)
{
	struct irqchip_fwid *fwid;

	if (WARN_ON(!is_fwnode_irqchip(fwnode)))
		return;
	fwid = container_of(fwnode, struct irqchip_fwid, fwnode);
	kfree(fwid->name);
	kfree(fwid);
}
EXPORT_SYMBOL_GPL(irq_domain_free_fwnode);

/* ---- Registration ---- */

extern "C" struct irq_domain *__irq_domain_add(struct fwnode_handle *fwnode, int size,
					       unsigned long hwirq_max, int direct_max,
					       const struct irq_domain_ops *ops, void *host_data)
{
	struct irq_domain *domain;

	domain = (struct irq_domain *)kzalloc(sizeof(*domain) + sizeof(unsigned int) * (size_t)size,
					      GFP_KERNEL);
	if (WARN_ON(!domain))
		return nullptr;

	if (is_fwnode_irqchip(fwnode)) {
		struct irqchip_fwid *fwid = container_of(fwnode, struct irqchip_fwid, fwnode);

		switch (fwid->type) {
		case IRQCHIP_FWNODE_NAMED:
		case IRQCHIP_FWNODE_NAMED_ID:
			domain->name = kasprintf(GFP_KERNEL, "%s", fwid->name);
			if (!domain->name) {
				kfree(domain);
				return nullptr;
			}
			domain->flags |= IRQ_DOMAIN_NAME_ALLOCATED;
			break;
		default:
			domain->name = fwid->name;
			break;
		}
	}
	/* Firmware nodes of devices have no path to name a domain by yet. */
	domain->fwnode = fwnode;

	if (!domain->name) {
		if (fwnode)
			pr_err("Invalid fwnode type for irqdomain\n");
		domain->name = kasprintf(GFP_KERNEL, "unknown-%d", atomic_inc_return(&unknown_domains));
		if (!domain->name) {
			kfree(domain);
			return nullptr;
		}
		domain->flags |= IRQ_DOMAIN_NAME_ALLOCATED;
	}

	INIT_RADIX_TREE(&domain->revmap_tree, GFP_KERNEL);
	mutex_init(&domain->revmap_tree_mutex);
	domain->ops = ops;
	domain->host_data = host_data;
	domain->hwirq_max = hwirq_max;
	domain->revmap_size = (unsigned int)size;
	domain->revmap_direct_max_irq = (unsigned int)direct_max;
	if (ops && ops->alloc)
		domain->flags |= IRQ_DOMAIN_FLAG_HIERARCHY;

	{
		domain_guard g(&irq_domain_mutex);
		list_add(&domain->link, &irq_domain_list);
	}
	pr_debug("Added domain %s\n", domain->name);
	return domain;
}
EXPORT_SYMBOL_GPL(__irq_domain_add);

/* A domain that still has mappings is kept (neither unlinked nor freed):
 * live interrupts point to it through their irq_data. */
extern "C" void irq_domain_remove(struct irq_domain *domain)
{
	{
		domain_guard g(&irq_domain_mutex);

		if (WARN(domain->mapcount || !radix_tree_empty(&domain->revmap_tree),
			 "irq: domain %s removed with %u mappings left: kept\n", domain->name,
			 domain->mapcount))
			return;
		list_del(&domain->link);
		if (irq_default_domain == domain)
			irq_default_domain = nullptr;
	}
	pr_debug("Removed domain %s\n", domain->name);
	if (domain->flags & IRQ_DOMAIN_NAME_ALLOCATED)
		kfree(domain->name);
	kfree(domain);
}
EXPORT_SYMBOL_GPL(irq_domain_remove);

extern "C" void irq_domain_update_bus_token(struct irq_domain *domain,
					    enum irq_domain_bus_token bus_token)
{
	char *name;

	if (domain->bus_token == bus_token)
		return;

	domain_guard g(&irq_domain_mutex);
	domain->bus_token = bus_token;
	name = kasprintf(GFP_KERNEL, "%s-%d", domain->name, bus_token);
	if (!name)
		return;
	if (domain->flags & IRQ_DOMAIN_NAME_ALLOCATED)
		kfree(domain->name);
	else
		domain->flags |= IRQ_DOMAIN_NAME_ALLOCATED;
	domain->name = name;
}

extern "C" void irq_set_default_host(struct irq_domain *domain)
{
	pr_debug("Default domain set to @0x%p\n", domain);
	irq_default_domain = domain;
}
EXPORT_SYMBOL_GPL(irq_set_default_host);

/* ---- Reverse maps ---- */

static void irq_domain_set_mapping(struct irq_domain *domain, unsigned long hwirq,
				   struct irq_data *irq_data)
{
	if (hwirq < domain->revmap_size) {
		domain->linear_revmap[hwirq] = irq_data->irq;
		return;
	}
	mutex_guard g(&domain->revmap_tree_mutex);
	/* Without memory the lookup of this hwirq fails; nothing else does. */
	WARN_ON(__radix_tree_insert(&domain->revmap_tree, hwirq, 0, irq_data));
}

static void irq_domain_clear_mapping(struct irq_domain *domain, unsigned long hwirq)
{
	if (hwirq < domain->revmap_size) {
		domain->linear_revmap[hwirq] = 0;
		return;
	}
	mutex_guard g(&domain->revmap_tree_mutex);
	radix_tree_delete(&domain->revmap_tree, hwirq);
}

extern "C" struct irq_data *irq_domain_get_irq_data(struct irq_domain *domain, unsigned int virq)
{
	struct irq_data *irq_data;

	for (irq_data = irq_get_irq_data(virq); irq_data; irq_data = irq_data->parent_data)
		if (irq_data->domain == domain)
			return irq_data;
	return nullptr;
}
EXPORT_SYMBOL_GPL(irq_domain_get_irq_data);

extern "C" unsigned int irq_find_mapping(struct irq_domain *domain, unsigned long hwirq)
{
	struct irq_data *data;
	unsigned int virq = 0;

	if (!domain)
		domain = irq_default_domain;
	if (!domain)
		return 0;

	if (hwirq < domain->revmap_direct_max_irq) {
		data = irq_domain_get_irq_data(domain, (unsigned int)hwirq);
		if (data && data->hwirq == hwirq)
			return (unsigned int)hwirq;
	}
	if (hwirq < domain->revmap_size)
		return domain->linear_revmap[hwirq];

	rcu_read_lock();
	data = (struct irq_data *)radix_tree_lookup(&domain->revmap_tree, hwirq);
	if (data)
		virq = data->irq;
	rcu_read_unlock();
	return virq;
}
EXPORT_SYMBOL_GPL(irq_find_mapping);

/* ---- One-level mappings ---- */

static int irq_domain_associate_locked(struct irq_domain *domain, unsigned int virq,
				       unsigned long hwirq)
{
	struct irq_data *irq_data = irq_get_irq_data(virq);
	int ret;

	if (WARN(hwirq >= domain->hwirq_max, "error: hwirq 0x%x is too large for %s\n",
		 (int)hwirq, domain->name))
		return -EINVAL;
	if (WARN(!irq_data, "error: virq%i is not allocated", virq))
		return -EINVAL;
	if (WARN(irq_data->domain, "error: virq%i is already associated", virq))
		return -EINVAL;

	irq_data->hwirq = hwirq;
	irq_data->domain = domain;
	if (domain->ops->map) {
		ret = domain->ops->map(domain, virq, hwirq);
		if (ret) {
			/* A line the firmware keeps for itself is refused
			 * quietly. */
			if (ret != -EPERM)
				pr_info("%s didn't like hwirq-0x%lx to VIRQ%i mapping (rc=%d)\n",
					domain->name, hwirq, virq, ret);
			irq_data->domain = nullptr;
			irq_data->hwirq = 0;
			return ret;
		}
		if (!domain->name && irq_data->chip)
			domain->name = irq_data->chip->name;
	}

	domain->mapcount++;
	irq_domain_set_mapping(domain, hwirq, irq_data);
	irq_clear_status_flags(virq, IRQ_NOREQUEST);
	return 0;
}

extern "C" int irq_domain_associate(struct irq_domain *domain, unsigned int virq,
				    unsigned long hwirq)
{
	domain_guard g(&irq_domain_mutex);
	return irq_domain_associate_locked(domain, virq, hwirq);
}
EXPORT_SYMBOL_GPL(irq_domain_associate);

extern "C" void irq_domain_associate_many(struct irq_domain *domain, unsigned int irq_base,
					  unsigned long hwirq_base, int count)
{
	pr_debug("%s(%s, irqbase=%i, hwbase=%i, count=%i)\n", __func__, domain->name, irq_base,
		 (int)hwirq_base, count);
	for (int i = 0; i < count; i++)
		(void)irq_domain_associate(domain, irq_base + i, hwirq_base + i);
}
EXPORT_SYMBOL_GPL(irq_domain_associate_many);

extern "C" void irq_domain_disassociate(struct irq_domain *domain, unsigned int irq)
{
	struct irq_data *irq_data = irq_get_irq_data(irq);
	unsigned long hwirq;

	if (WARN(!irq_data || irq_data->domain != domain,
		 "virq%i doesn't exist; cannot disassociate\n", irq))
		return;

	domain_guard g(&irq_domain_mutex);
	hwirq = irq_data->hwirq;
	irq_set_status_flags(irq, IRQ_NOREQUEST);
	irq_set_chip_and_handler(irq, nullptr, nullptr);
	synchronize_irq(irq);
	if (domain->ops->unmap)
		domain->ops->unmap(domain, irq);
	smp_mb();
	irq_data->domain = nullptr;
	irq_data->hwirq = 0;
	domain->mapcount--;
	irq_domain_clear_mapping(domain, hwirq);
}

extern "C" int irq_domain_alloc_descs(int virq, unsigned int cnt, unsigned long hwirq, int node,
				      const struct cpumask *affinity)
{
	unsigned int hint;

	if (virq >= 0)
		return __irq_alloc_descs(virq, (unsigned int)virq, cnt, node, nullptr, affinity);
	/* Keep virq equal to hwirq where that number is free. */
	hint = (unsigned int)(hwirq % (unsigned int)nr_irqs);
	if (hint == 0)
		hint++;
	virq = __irq_alloc_descs(-1, hint, cnt, node, nullptr, affinity);
	if (virq <= 0 && hint > 1)
		virq = __irq_alloc_descs(-1, 1, cnt, node, nullptr, affinity);
	return virq;
}

extern "C" unsigned int irq_create_mapping(struct irq_domain *domain, unsigned long hwirq)
{
	int virq;

	pr_debug("irq_create_mapping(0x%p, 0x%lx)\n", domain, hwirq);
	if (!domain)
		domain = irq_default_domain;
	if (!domain) {
		WARN(1, "%s(, %lx) called with NULL domain\n", "irq_create_mapping", hwirq);
		return 0;
	}
	pr_debug("-> using domain @%p\n", domain);

	virq = (int)irq_find_mapping(domain, hwirq);
	if (virq) {
		pr_debug("-> existing mapping on virq %d\n", virq);
		return (unsigned int)virq;
	}

	virq = irq_domain_alloc_descs(-1, 1, hwirq, NUMA_NO_NODE, nullptr);
	if (virq <= 0) {
		pr_debug("-> virq allocation failed\n");
		return 0;
	}
	if (irq_domain_associate(domain, (unsigned int)virq, hwirq)) {
		irq_free_desc((unsigned int)virq);
		return 0;
	}
	pr_debug("irq %lu on domain %s mapped to virtual irq %u\n", hwirq, domain->name, virq);
	return (unsigned int)virq;
}
EXPORT_SYMBOL_GPL(irq_create_mapping);

extern "C" unsigned int irq_create_direct_mapping(struct irq_domain *domain)
{
	int virq;

	if (!domain)
		domain = irq_default_domain;
	if (!domain)
		return 0;

	virq = irq_alloc_desc_from(1, NUMA_NO_NODE);
	if (virq <= 0) {
		pr_debug("create_direct virq allocation failed\n");
		pr_err("ERROR: no free irqs available below %i maximum\n",
		       domain->revmap_direct_max_irq);
		return 0;
	}
	if ((unsigned int)virq >= domain->revmap_direct_max_irq) {
		pr_err("ERROR: no free irqs available below %i maximum\n",
		       domain->revmap_direct_max_irq);
		irq_free_desc((unsigned int)virq);
		return 0;
	}
	pr_debug("create_direct obtained virq %d\n", virq);
	if (irq_domain_associate(domain, (unsigned int)virq, (unsigned long)virq)) {
		irq_free_desc((unsigned int)virq);
		return 0;
	}
	return (unsigned int)virq;
}
EXPORT_SYMBOL_GPL(irq_create_direct_mapping);

extern "C" int irq_create_strict_mappings(struct irq_domain *domain, unsigned int irq_base,
					  unsigned long hwirq_base, int count)
{
	int ret = irq_alloc_descs((int)irq_base, irq_base, (unsigned int)count, NUMA_NO_NODE);

	if (ret < 0)
		return ret;
	irq_domain_associate_many(domain, irq_base, hwirq_base, count);
	return 0;
}
EXPORT_SYMBOL_GPL(irq_create_strict_mappings);

extern "C" struct irq_domain *irq_domain_add_simple(struct device_node *of_node, unsigned int size,
						    unsigned int first_irq,
						    const struct irq_domain_ops *ops,
						    void *host_data)
{
	struct irq_domain *domain = __irq_domain_add(nullptr, (int)size, size, 0, ops, host_data);

	if (!domain)
		return nullptr;
	if (first_irq > 0) {
		if (irq_alloc_descs((int)first_irq, first_irq, size, NUMA_NO_NODE) < 0)
			pr_info("Cannot allocate irq_descs @ IRQ%d, assuming pre-allocated\n",
				first_irq);
		irq_domain_associate_many(domain, first_irq, 0, (int)size);
	}
	return domain;
}
EXPORT_SYMBOL_GPL(irq_domain_add_simple);

extern "C" struct irq_domain *irq_domain_add_legacy(struct device_node *of_node, unsigned int size,
						    unsigned int first_irq,
						    unsigned long first_hwirq,
						    const struct irq_domain_ops *ops,
						    void *host_data)
{
	struct irq_domain *domain = __irq_domain_add(nullptr, (int)(first_hwirq + size),
						     first_hwirq + size, 0, ops, host_data);

	if (domain)
		irq_domain_associate_many(domain, first_irq, first_hwirq, (int)size);
	return domain;
}
EXPORT_SYMBOL_GPL(irq_domain_add_legacy);

extern "C" struct irq_domain *irq_domain_create_hierarchy(struct irq_domain *parent,
							  unsigned int flags, unsigned int size,
							  struct fwnode_handle *fwnode,
							  const struct irq_domain_ops *ops,
							  void *host_data)
{
	struct irq_domain *domain;

	if (size)
		domain = irq_domain_create_linear(fwnode, size, ops, host_data);
	else
		domain = irq_domain_create_tree(fwnode, ops, host_data);
	if (domain) {
		domain->parent = parent;
		domain->flags |= flags;
	}
	return domain;
}
EXPORT_SYMBOL_GPL(irq_domain_create_hierarchy);

/* ---- Firmware descriptions ---- */

extern "C" struct irq_domain *irq_find_matching_fwspec(struct irq_fwspec *fwspec,
						       enum irq_domain_bus_token bus_token)
{
	struct fwnode_handle *fwnode = fwspec->fwnode;
	struct irq_domain *h;

	domain_guard g(&irq_domain_mutex);
	list_for_each_entry(h, &irq_domain_list, link) {
		int rc;

		if (h->ops->select && fwspec->param_count)
			rc = h->ops->select(h, fwspec, bus_token);
		else if (h->ops->match)
			rc = h->ops->match(h, nullptr, bus_token);
		else
			rc = fwnode != nullptr && h->fwnode == fwnode &&
			     (bus_token == DOMAIN_BUS_ANY || h->bus_token == bus_token);
		if (rc)
			return h;
	}
	return nullptr;
}
EXPORT_SYMBOL_GPL(irq_find_matching_fwspec);

static int irq_domain_translate(struct irq_domain *d, struct irq_fwspec *fwspec,
				unsigned long *hwirq, unsigned int *type)
{
	if (d->ops->translate)
		return d->ops->translate(d, fwspec, hwirq, type);
	if (d->ops->xlate)
		return d->ops->xlate(d, nullptr, fwspec->param, (unsigned int)fwspec->param_count,
				     hwirq, type);
	*hwirq = fwspec->param[0];
	return 0;
}

extern "C" unsigned int irq_create_fwspec_mapping(struct irq_fwspec *fwspec)
{
	struct irq_domain *domain;
	struct irq_data *irq_data;
	unsigned long hwirq;
	unsigned int type = IRQ_TYPE_NONE;
	int virq;

	if (fwspec->fwnode) {
		domain = irq_find_matching_fwspec(fwspec, DOMAIN_BUS_WIRED);
		if (!domain)
			domain = irq_find_matching_fwspec(fwspec, DOMAIN_BUS_ANY);
	} else {
		domain = irq_default_domain;
	}
	if (!domain) {
		pr_warn("no irq domain found for %s !\n", "<no-node>");
		return 0;
	}

	if (irq_domain_translate(domain, fwspec, &hwirq, &type))
		return 0;
	if (WARN_ON(type & ~IRQ_TYPE_SENSE_MASK))
		type &= IRQ_TYPE_SENSE_MASK;

	virq = (int)irq_find_mapping(domain, hwirq);
	if (virq) {
		unsigned int have;

		if (type == IRQ_TYPE_NONE || type == irqd_get_trigger_type(irq_get_irq_data((unsigned int)virq)))
			return (unsigned int)virq;
		have = irqd_get_trigger_type(irq_get_irq_data((unsigned int)virq));
		if (have == IRQ_TYPE_NONE) {
			irq_data = irq_get_irq_data((unsigned int)virq);
			if (!irq_data)
				return 0;
			irqd_set_trigger_type(irq_data, type);
			return (unsigned int)virq;
		}
		pr_warn("type mismatch, failed to map hwirq-%lu for %s!\n", hwirq,
			domain->name ? domain->name : "<no-node>");
		return 0;
	}

	if (irq_domain_is_hierarchy(domain)) {
		virq = irq_domain_alloc_irqs(domain, 1, NUMA_NO_NODE, fwspec);
		if (virq <= 0)
			return 0;
	} else {
		virq = (int)irq_create_mapping(domain, hwirq);
		if (!virq)
			return 0;
	}

	irq_data = irq_get_irq_data((unsigned int)virq);
	if (WARN_ON(!irq_data))
		return 0;
	irqd_set_trigger_type(irq_data, type);
	return (unsigned int)virq;
}
EXPORT_SYMBOL_GPL(irq_create_fwspec_mapping);

extern "C" unsigned int irq_create_of_mapping(struct of_phandle_args *irq_data)
{
	struct irq_fwspec fwspec = {};

	/* No device tree: a node has no firmware handle. */
	fwspec.fwnode = nullptr;
	fwspec.param_count = irq_data->args_count;
	for (int i = 0; i < irq_data->args_count && i < IRQ_DOMAIN_IRQ_SPEC_PARAMS; i++)
		fwspec.param[i] = irq_data->args[i];
	return irq_create_fwspec_mapping(&fwspec);
}
EXPORT_SYMBOL_GPL(irq_create_of_mapping);

extern "C" void irq_dispose_mapping(unsigned int virq)
{
	struct irq_data *irq_data = irq_get_irq_data(virq);
	struct irq_domain *domain;

	if (!virq || !irq_data)
		return;
	domain = irq_data->domain;
	if (WARN_ON(domain == nullptr))
		return;
	if (irq_domain_is_hierarchy(domain)) {
		irq_domain_free_irqs(virq, 1);
	} else {
		irq_domain_disassociate(domain, virq);
		irq_free_desc(virq);
	}
}
EXPORT_SYMBOL_GPL(irq_dispose_mapping);

/* ---- Cell translation ---- */

extern "C" int irq_domain_xlate_onecell(struct irq_domain *d, struct device_node *ctrlr,
					const u32 *intspec, unsigned int intsize,
					unsigned long *out_hwirq, unsigned int *out_type)
{
	if (WARN_ON(intsize < 1))
		return -EINVAL;
	*out_hwirq = intspec[0];
	*out_type = IRQ_TYPE_NONE;
	return 0;
}
EXPORT_SYMBOL_GPL(irq_domain_xlate_onecell);

extern "C" int irq_domain_xlate_twocell(struct irq_domain *d, struct device_node *ctrlr,
					const u32 *intspec, unsigned int intsize,
					unsigned long *out_hwirq, unsigned int *out_type)
{
	if (WARN_ON(intsize < 2))
		return -EINVAL;
	*out_hwirq = intspec[0];
	*out_type = intspec[1] & IRQ_TYPE_SENSE_MASK;
	return 0;
}
EXPORT_SYMBOL_GPL(irq_domain_xlate_twocell);

extern "C" int irq_domain_xlate_onetwocell(struct irq_domain *d, struct device_node *ctrlr,
					   const u32 *intspec, unsigned int intsize,
					   unsigned long *out_hwirq, unsigned int *out_type)
{
	if (WARN_ON(intsize < 1))
		return -EINVAL;
	*out_hwirq = intspec[0];
	*out_type = intsize > 1 ? (intspec[1] & IRQ_TYPE_SENSE_MASK) : (u32)IRQ_TYPE_NONE;
	return 0;
}
EXPORT_SYMBOL_GPL(irq_domain_xlate_onetwocell);

extern "C" const struct irq_domain_ops irq_domain_simple_ops = {
	.xlate = irq_domain_xlate_onetwocell,
};
EXPORT_SYMBOL_GPL(irq_domain_simple_ops);

/* ---- Hierarchies ---- */

extern "C" void irq_domain_reset_irq_data(struct irq_data *irq_data)
{
	irq_data->hwirq = 0;
	irq_data->chip = &no_irq_chip;
	irq_data->chip_data = nullptr;
}
EXPORT_SYMBOL_GPL(irq_domain_reset_irq_data);

/* Frees every level below the top of nr_irqs interrupts and unlinks the
 * top levels from their domain. */
static void irq_domain_free_irq_data(unsigned int virq, unsigned int nr_irqs)
{
	for (unsigned int i = 0; i < nr_irqs; i++) {
		struct irq_data *irq_data = irq_get_irq_data(virq + i);
		struct irq_data *tmp;

		if (!irq_data)
			continue;
		tmp = irq_data->parent_data;
		irq_data->parent_data = nullptr;
		irq_data->domain = nullptr;
		while (tmp) {
			struct irq_data *next = tmp->parent_data;

			kfree(tmp);
			tmp = next;
		}
	}
}

static int irq_domain_alloc_irq_data(struct irq_domain *domain, unsigned int virq,
				     unsigned int nr_irqs)
{
	for (unsigned int i = 0; i < nr_irqs; i++) {
		struct irq_data *irq_data = irq_get_irq_data(virq + i);
		struct irq_domain *parent;

		irq_data->domain = domain;
		for (parent = domain->parent; parent; parent = parent->parent) {
			struct irq_data *p = (struct irq_data *)kzalloc_node(
				sizeof(*p), GFP_KERNEL, (int)irq_data->common->node);

			if (!p) {
				irq_domain_free_irq_data(virq, i + 1);
				return -ENOMEM;
			}
			p->irq = irq_data->irq;
			p->common = irq_data->common;
			p->domain = parent;
			irq_data->parent_data = p;
			irq_data = p;
		}
	}
	return 0;
}

static void irq_domain_insert_irq(unsigned int virq)
{
	for (struct irq_data *data = irq_get_irq_data(virq); data; data = data->parent_data) {
		struct irq_domain *domain = data->domain;

		domain->mapcount++;
		irq_domain_set_mapping(domain, data->hwirq, data);
		if (!domain->name && data->chip)
			domain->name = data->chip->name;
	}
	irq_clear_status_flags(virq, IRQ_NOREQUEST);
}

static void irq_domain_remove_irq(unsigned int virq)
{
	irq_set_status_flags(virq, IRQ_NOREQUEST);
	irq_set_chip_and_handler(virq, nullptr, nullptr);
	synchronize_irq(virq);
	smp_mb();
	for (struct irq_data *data = irq_get_irq_data(virq); data; data = data->parent_data) {
		struct irq_domain *domain = data->domain;

		domain->mapcount--;
		irq_domain_clear_mapping(domain, data->hwirq);
	}
}

extern "C" int irq_domain_alloc_irqs_hierarchy(struct irq_domain *domain, unsigned int irq_base,
					       unsigned int nr_irqs, void *arg)
{
	if (!domain->ops->alloc) {
		pr_debug("domain->ops->alloc() is NULL\n");
		return -ENOSYS;
	}
	return domain->ops->alloc(domain, irq_base, nr_irqs, arg);
}

static void irq_domain_free_irqs_hierarchy(struct irq_domain *domain, unsigned int irq_base,
					   unsigned int nr_irqs)
{
	if (!domain->ops->free)
		return;
	for (unsigned int i = 0; i < nr_irqs; i++)
		if (irq_domain_get_irq_data(domain, irq_base + i))
			domain->ops->free(domain, irq_base + i, 1);
}

extern "C" int __irq_domain_alloc_irqs(struct irq_domain *domain, int irq_base,
				       unsigned int nr_irqs, int node, void *arg, bool realloc,
				       const struct cpumask *affinity)
{
	int i, ret, virq;

	if (!domain)
		domain = irq_default_domain;
	if (WARN(!domain, "domain is NULL; cannot allocate IRQ\n"))
		return -EINVAL;

	if (realloc && irq_base >= 0) {
		virq = irq_base;
	} else {
		virq = irq_domain_alloc_descs(irq_base, nr_irqs, 0, node, affinity);
		if (virq < 0) {
			pr_debug("cannot allocate IRQ(base %d, count %d)\n", irq_base, nr_irqs);
			return virq;
		}
	}

	if (irq_domain_alloc_irq_data(domain, (unsigned int)virq, nr_irqs)) {
		pr_debug("cannot allocate memory for IRQ%d\n", virq);
		ret = -ENOMEM;
		goto out_free_desc;
	}

	mutex_lock(&irq_domain_mutex);
	ret = irq_domain_alloc_irqs_hierarchy(domain, (unsigned int)virq, nr_irqs, arg);
	if (ret < 0) {
		mutex_unlock(&irq_domain_mutex);
		goto out_free_irq_data;
	}
	for (i = 0; i < (int)nr_irqs; i++)
		irq_domain_insert_irq((unsigned int)(virq + i));
	mutex_unlock(&irq_domain_mutex);
	return virq;

out_free_irq_data:
	irq_domain_free_irq_data((unsigned int)virq, nr_irqs);
out_free_desc:
	if (!(realloc && irq_base >= 0))
		irq_free_descs((unsigned int)virq, nr_irqs);
	return ret;
}
EXPORT_SYMBOL_GPL(__irq_domain_alloc_irqs);

extern "C" void irq_domain_free_irqs(unsigned int virq, unsigned int nr_irqs)
{
	struct irq_data *data = irq_get_irq_data(virq);

	if (WARN(!data || !data->domain || !data->domain->ops->free,
		 "NULL pointer, cannot free irq\n"))
		return;

	mutex_lock(&irq_domain_mutex);
	for (unsigned int i = 0; i < nr_irqs; i++)
		irq_domain_remove_irq(virq + i);
	irq_domain_free_irqs_hierarchy(data->domain, virq, nr_irqs);
	mutex_unlock(&irq_domain_mutex);

	irq_domain_free_irq_data(virq, nr_irqs);
	irq_free_descs(virq, nr_irqs);
}

extern "C" int irq_domain_alloc_irqs_parent(struct irq_domain *domain, unsigned int irq_base,
					    unsigned int nr_irqs, void *arg)
{
	if (!domain->parent)
		return -ENOSYS;
	return irq_domain_alloc_irqs_hierarchy(domain->parent, irq_base, nr_irqs, arg);
}
EXPORT_SYMBOL_GPL(irq_domain_alloc_irqs_parent);

extern "C" void irq_domain_free_irqs_parent(struct irq_domain *domain, unsigned int irq_base,
					    unsigned int nr_irqs)
{
	if (domain->parent)
		irq_domain_free_irqs_hierarchy(domain->parent, irq_base, nr_irqs);
}
EXPORT_SYMBOL_GPL(irq_domain_free_irqs_parent);

extern "C" void irq_domain_free_irqs_common(struct irq_domain *domain, unsigned int virq,
					    unsigned int nr_irqs)
{
	for (unsigned int i = 0; i < nr_irqs; i++) {
		struct irq_data *irq_data = irq_domain_get_irq_data(domain, virq + i);

		if (irq_data)
			irq_domain_reset_irq_data(irq_data);
	}
	irq_domain_free_irqs_parent(domain, virq, nr_irqs);
}

extern "C" void irq_domain_free_irqs_top(struct irq_domain *domain, unsigned int virq,
					 unsigned int nr_irqs)
{
	for (unsigned int i = 0; i < nr_irqs; i++) {
		irq_set_handler_data(virq + i, nullptr);
		irq_set_handler(virq + i, nullptr);
	}
	irq_domain_free_irqs_common(domain, virq, nr_irqs);
}

extern "C" int irq_domain_set_hwirq_and_chip(struct irq_domain *domain, unsigned int virq,
					     unsigned long hwirq, struct irq_chip *chip,
					     void *chip_data)
{
	struct irq_data *irq_data = irq_domain_get_irq_data(domain, virq);

	if (!irq_data)
		return -ENOENT;
	irq_data->hwirq = hwirq;
	irq_data->chip = chip ? chip : &no_irq_chip;
	irq_data->chip_data = chip_data;
	return 0;
}
EXPORT_SYMBOL_GPL(irq_domain_set_hwirq_and_chip);

extern "C" void irq_domain_set_info(struct irq_domain *domain, unsigned int virq,
				    unsigned long hwirq, struct irq_chip *chip, void *chip_data,
				    irq_flow_handler_t handler, void *handler_data,
				    const char *handler_name)
{
	(void)irq_domain_set_hwirq_and_chip(domain, virq, hwirq, chip, chip_data);
	__irq_set_handler(virq, handler, 0, handler_name);
	irq_set_handler_data(virq, handler_data);
}
EXPORT_SYMBOL(irq_domain_set_info);

/* Repoints the tree entry of a level that moved to another record. */
static void irq_domain_fix_revmap(struct irq_data *d)
{
	void **slot;

	if (d->hwirq < d->domain->revmap_size)
		return;
	mutex_guard g(&d->domain->revmap_tree_mutex);
	slot = radix_tree_lookup_slot(&d->domain->revmap_tree, d->hwirq);
	if (slot)
		radix_tree_replace_slot(&d->domain->revmap_tree, slot, d);
}

extern "C" int irq_domain_push_irq(struct irq_domain *domain, int virq, void *arg)
{
	struct irq_data *child_irq_data, *root_irq_data = irq_get_irq_data((unsigned int)virq);
	struct irq_desc *desc = irq_to_desc((unsigned int)virq);
	int rv;

	if (!desc || !domain || !root_irq_data)
		return -EINVAL;
	if (WARN_ON(desc->action))
		return -EBUSY;
	if (WARN_ON(!irq_domain_is_hierarchy(domain)))
		return -EINVAL;
	if (domain->parent != root_irq_data->domain)
		return -EINVAL;

	child_irq_data = (struct irq_data *)kzalloc_node(sizeof(*child_irq_data), GFP_KERNEL,
							 (int)root_irq_data->common->node);
	if (!child_irq_data)
		return -ENOMEM;

	domain_guard g(&irq_domain_mutex);
	/* The old top level moves down into the new record. */
	*child_irq_data = *root_irq_data;
	root_irq_data->parent_data = child_irq_data;
	root_irq_data->domain = domain;
	root_irq_data->mask = 0;
	root_irq_data->hwirq = 0;
	root_irq_data->chip = nullptr;
	root_irq_data->chip_data = nullptr;

	rv = irq_domain_alloc_irqs_hierarchy(domain, (unsigned int)virq, 1, arg);
	if (rv) {
		*root_irq_data = *child_irq_data;
		kfree(child_irq_data);
		return rv;
	}
	irq_domain_fix_revmap(child_irq_data);
	irq_domain_set_mapping(domain, root_irq_data->hwirq, root_irq_data);
	return 0;
}
EXPORT_SYMBOL_GPL(irq_domain_push_irq);

extern "C" int irq_domain_pop_irq(struct irq_domain *domain, int virq)
{
	struct irq_data *root_irq_data = irq_get_irq_data((unsigned int)virq);
	struct irq_desc *desc = irq_to_desc((unsigned int)virq);
	struct irq_data *child_irq_data, *tmp_irq_data;

	if (!desc || !domain || !root_irq_data)
		return -EINVAL;
	if (WARN_ON(desc->action))
		return -EBUSY;
	tmp_irq_data = irq_domain_get_irq_data(domain, (unsigned int)virq);
	if (WARN_ON(tmp_irq_data != root_irq_data))
		return -EINVAL;
	if (WARN_ON(root_irq_data->domain != domain))
		return -EINVAL;
	child_irq_data = root_irq_data->parent_data;
	if (WARN_ON(!child_irq_data))
		return -EINVAL;

	{
		domain_guard g(&irq_domain_mutex);
		root_irq_data->parent_data = nullptr;
		irq_domain_clear_mapping(domain, root_irq_data->hwirq);
		irq_domain_free_irqs_hierarchy(domain, (unsigned int)virq, 1);
		*root_irq_data = *child_irq_data;
		irq_domain_fix_revmap(root_irq_data);
	}
	kfree(child_irq_data);
	return 0;
}
EXPORT_SYMBOL_GPL(irq_domain_pop_irq);

extern "C" bool irq_domain_hierarchical_is_msi_remap(struct irq_domain *domain)
{
	for (; domain; domain = domain->parent)
		if (domain->flags & IRQ_DOMAIN_FLAG_MSI_REMAP)
			return true;
	return false;
}

extern "C" bool irq_domain_check_msi_remap(void)
{
	struct irq_domain *h;

	domain_guard g(&irq_domain_mutex);
	list_for_each_entry(h, &irq_domain_list, link)
		if ((h->flags & IRQ_DOMAIN_FLAG_MSI) && !irq_domain_hierarchical_is_msi_remap(h))
			return false;
	return true;
}
EXPORT_SYMBOL_GPL(irq_domain_check_msi_remap);

/* ---- Activation ---- */

static void __irq_domain_deactivate_irq(struct irq_data *irq_data)
{
	if (irq_data && irq_data->domain) {
		struct irq_domain *domain = irq_data->domain;

		if (domain->ops->deactivate)
			domain->ops->deactivate(domain, irq_data);
		if (irq_data->parent_data)
			__irq_domain_deactivate_irq(irq_data->parent_data);
	}
}

static int __irq_domain_activate_irq(struct irq_data *irqd, bool reserve)
{
	int ret = 0;

	if (irqd && irqd->domain) {
		struct irq_domain *domain = irqd->domain;

		if (irqd->parent_data)
			ret = __irq_domain_activate_irq(irqd->parent_data, reserve);
		if (!ret && domain->ops->activate) {
			ret = domain->ops->activate(domain, irqd, reserve);
			/* Undo the levels below this one. */
			if (ret && irqd->parent_data)
				__irq_domain_deactivate_irq(irqd->parent_data);
		}
	}
	return ret;
}

/* Activates the levels from the bottom up; called with the descriptor
 * lock held. */
extern "C" int irq_domain_activate_irq(struct irq_data *irq_data, bool reserve)
{
	int ret = 0;

	if (!irqd_is_activated(irq_data))
		ret = __irq_domain_activate_irq(irq_data, reserve);
	if (!ret)
		irqd_set(irq_data, IRQD_ACTIVATED);
	return ret;
}

extern "C" void irq_domain_deactivate_irq(struct irq_data *irq_data)
{
	if (irqd_is_activated(irq_data)) {
		__irq_domain_deactivate_irq(irq_data);
		irqd_clear(irq_data, IRQD_ACTIVATED);
	}
}
