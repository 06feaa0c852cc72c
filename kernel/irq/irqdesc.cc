/* Interrupt descriptors: the number space, descriptor creation and
 * RCU-deferred destruction, the event counters, lock-and-look-up, and the
 * dispatch entry.
 *
 * sparse_irq_lock (a sleeping mutex) serialises allocation and freeing of
 * numbers and every walker that must not see descriptors vanish.  Lookups
 * take no lock: a descriptor leaves the tree before an RCU callback frees
 * it, so a reader inside an RCU read section sees the old descriptor or
 * none, never freed memory.  The descriptor's own raw lock is taken with
 * interrupts off by every path that changes it. */

#include <asm/hw_irq.h>
#include <asm/topology.h>
#include <tarel/bitmap.h>
#include <tarel/errno.h>
#include <tarel/export.h>
#include <tarel/init.h>
#include <tarel/irqdesc.h>
#include <tarel/kernel.h>
#include <tarel/mutex.h>
#include <tarel/nodemask.h>
#include <tarel/percpu.h>
#include <tarel/printk.h>
#include <tarel/radix-tree.h>
#include <tarel/rcupdate.h>
#include <tarel/slab.h>
#include <tarel/smp.h>
#include <tarel/sprintf.h>
#include <tarel/start_kernel.h>
#include <tarel/string.h>

#include "internals.h"
#include "proc.h"

extern "C" {

int nr_irqs = NR_IRQS;
EXPORT_SYMBOL(nr_irqs);

struct cpumask irq_default_affinity;

static DEFINE_MUTEX(sparse_irq_lock);
static unsigned long allocated_irqs[BITS_TO_LONGS(IRQ_BITMAP_BITS)];
static RADIX_TREE(irq_desc_tree, GFP_KERNEL);

/* "irqaffinity=<cpu list>": the processors new lines start on.  The boot
 * processor is always added, so the mask is never empty. */
static int __init irq_affinity_setup(char *str)
{
	if (cpulist_parse(str, &irq_default_affinity))
		cpumask_clear(&irq_default_affinity);
	cpumask_set_cpu(smp_processor_id(), &irq_default_affinity);
	return 1;
}
__setup("irqaffinity=", irq_affinity_setup);

static void init_irq_default_affinity(void)
{
	if (cpumask_empty(&irq_default_affinity))
		cpumask_setall(&irq_default_affinity);
}

static void desc_smp_init(struct irq_desc *desc, int node, const struct cpumask *affinity)
{
	if (!affinity)
		affinity = &irq_default_affinity;
	cpumask_copy(desc->irq_common_data.affinity, affinity);
	cpumask_clear(desc->pending_mask);
	desc->irq_common_data.node = (unsigned int)node;
}

/* A new line: no chip, no handler, disabled and masked with depth 1. */
static void desc_set_defaults(unsigned int irq, struct irq_desc *desc, int node,
			      const struct cpumask *affinity, struct module *owner)
{
	int cpu;

	desc->irq_common_data.handler_data = nullptr;
	desc->irq_common_data.msi_desc = nullptr;
	desc->irq_data.common = &desc->irq_common_data;
	desc->irq_data.irq = irq;
	desc->irq_data.chip = &no_irq_chip;
	desc->irq_data.chip_data = nullptr;
	irq_settings_clr(desc, _IRQF_MODIFY_MASK);
	irqd_set(&desc->irq_data, IRQD_IRQ_DISABLED | IRQD_IRQ_MASKED);
	desc->handle_irq = handle_bad_irq;
	desc->depth = 1;
	desc->irq_count = 0;
	desc->irqs_unhandled = 0;
	desc->tot_count = 0;
	desc->name = nullptr;
	desc->owner = owner;
	for_each_possible_cpu(cpu)
		*per_cpu_ptr(desc->kstat_irqs, cpu) = 0;
	desc_smp_init(desc, node, affinity);
}

static struct irq_desc *alloc_desc(unsigned int irq, int node, unsigned int flags,
				   const struct cpumask *affinity, struct module *owner)
{
	struct irq_desc *desc = (struct irq_desc *)kzalloc_node(sizeof(*desc), GFP_KERNEL, node);

	if (!desc)
		return nullptr;
	desc->kstat_irqs = alloc_percpu(unsigned int);
	if (!desc->kstat_irqs) {
		kfree(desc);
		return nullptr;
	}
	raw_spin_lock_init(&desc->lock);
	mutex_init(&desc->request_mutex);
	init_waitqueue_head(&desc->wait_for_threads);
	desc_set_defaults(irq, desc, node, affinity, owner);
	irqd_set(&desc->irq_data, flags);
	return desc;
}

/* Without kobjects the RCU callback releases the memory itself; the sysfs
 * directory's reference comes with them. */
static void irq_kobj_release(struct irq_desc *desc)
{
	free_percpu(desc->kstat_irqs);
	kfree(desc);
}

static void delayed_free_desc(struct rcu_head *rhp)
{
	irq_kobj_release(container_of(rhp, struct irq_desc, rcu));
}

static void free_desc(unsigned int irq)
{
	struct irq_desc *desc = irq_to_desc(irq);

	unregister_irq_proc(irq, desc);
	radix_tree_delete(&irq_desc_tree, irq);
	call_rcu(&desc->rcu, delayed_free_desc);
}

static int alloc_descs(unsigned int start, unsigned int cnt, int node,
		       const struct cpumask *affinity, struct module *owner)
{
	const struct cpumask *mask = nullptr;
	unsigned int flags = 0;

	if (affinity) {
		for (unsigned int i = 0; i < cnt; i++)
			if (cpumask_empty(&affinity[i]))
				return -EINVAL;
		flags = IRQD_AFFINITY_MANAGED | IRQD_MANAGED_SHUTDOWN;
	}

	for (unsigned int i = 0; i < cnt; i++) {
		if (affinity) {
			mask = &affinity[i];
			node = cpu_to_node((int)cpumask_first(mask));
		}
		struct irq_desc *desc = alloc_desc(start + i, node, flags, mask, owner);
		if (!desc || radix_tree_insert(&irq_desc_tree, start + i, desc)) {
			if (desc)
				irq_kobj_release(desc);
			while (i--)
				free_desc(start + i);
			return -ENOMEM;
		}
	}
	bitmap_set(allocated_irqs, start, cnt);
	return (int)start;
}

int __irq_alloc_descs(int irq, unsigned int from, unsigned int cnt, int node,
		      struct module *owner, const struct cpumask *affinity)
{
	unsigned long start;
	int ret;

	if (!cnt)
		return -EINVAL;
	if (irq >= 0) {
		if (from > (unsigned int)irq)
			return -EINVAL;
		from = (unsigned int)irq;
	} else {
		from = arch_dynirq_lower_bound(from);
	}

	mutex_lock(&sparse_irq_lock);
	start = bitmap_find_next_zero_area(allocated_irqs, IRQ_BITMAP_BITS, from, cnt, 0);
	ret = -EEXIST;
	if (irq >= 0 && start != (unsigned long)irq)
		goto unlock;
	if (start + cnt > (unsigned long)nr_irqs) {
		ret = -ENOMEM;
		if (start + cnt > IRQ_BITMAP_BITS)
			goto unlock;
		nr_irqs = (int)(start + cnt);
	}
	ret = alloc_descs((unsigned int)start, cnt, node, affinity, owner);
unlock:
	mutex_unlock(&sparse_irq_lock);
	return ret;
}
EXPORT_SYMBOL_GPL(__irq_alloc_descs);

void irq_free_descs(unsigned int from, unsigned int cnt)
{
	if (from >= (unsigned int)nr_irqs || from + cnt > (unsigned int)nr_irqs ||
	    from + cnt < from)
		return;

	mutex_lock(&sparse_irq_lock);
	for (unsigned int i = 0; i < cnt; i++)
		free_desc(from + i);
	bitmap_clear(allocated_irqs, from, cnt);
	mutex_unlock(&sparse_irq_lock);
}
EXPORT_SYMBOL_GPL(irq_free_descs);

struct irq_desc *irq_to_desc(unsigned int irq)
{
	return (struct irq_desc *)radix_tree_lookup(&irq_desc_tree, irq);
}
EXPORT_SYMBOL(irq_to_desc);

unsigned int irq_get_next_irq(unsigned int offset)
{
	return (unsigned int)find_next_bit(allocated_irqs, (unsigned long)nr_irqs, offset);
}

void irq_lock_sparse(void)
{
	mutex_lock(&sparse_irq_lock);
}

void irq_unlock_sparse(void)
{
	mutex_unlock(&sparse_irq_lock);
}

struct irq_desc *__irq_get_desc_lock(unsigned int irq, unsigned long *flags, bool bus,
				     unsigned int check)
{
	struct irq_desc *desc = irq_to_desc(irq);

	if (!desc)
		return nullptr;
	if (check & 1) {
		bool want_percpu = check & 2;

		if (want_percpu != irq_settings_is_per_cpu_devid(desc))
			return nullptr;
	}
	if (bus)
		chip_bus_lock(desc);
	raw_spin_lock_irqsave(&desc->lock, *flags);
	return desc;
}

void __irq_put_desc_unlock(struct irq_desc *desc, unsigned long flags, bool bus)
{
	raw_spin_unlock_irqrestore(&desc->lock, flags);
	if (bus)
		chip_bus_sync_unlock(desc);
}

int generic_handle_irq(unsigned int irq)
{
	struct irq_desc *desc = irq_to_desc(irq);

	if (!desc)
		return -EINVAL;
	generic_handle_irq_desc(desc);
	return 0;
}
EXPORT_SYMBOL_GPL(generic_handle_irq);

int irq_set_percpu_devid_partition(unsigned int irq, const struct cpumask *affinity)
{
	struct irq_desc *desc = irq_to_desc(irq);

	if (!desc || desc->percpu_enabled)
		return -EINVAL;
	desc->percpu_enabled = (struct cpumask *)kzalloc(sizeof(struct cpumask), GFP_KERNEL);
	if (!desc->percpu_enabled)
		return -ENOMEM;
	desc->percpu_affinity = affinity ? affinity : cpu_possible_mask;
	irq_modify_status(irq, 0,
			  IRQ_NOAUTOEN | IRQ_PER_CPU | IRQ_NOTHREAD | IRQ_NOPROBE |
				  IRQ_PER_CPU_DEVID);
	return 0;
}

int irq_set_percpu_devid(unsigned int irq)
{
	return irq_set_percpu_devid_partition(irq, nullptr);
}

int irq_get_percpu_devid_partition(unsigned int irq, struct cpumask *affinity)
{
	struct irq_desc *desc = irq_to_desc(irq);

	if (!desc || !desc->percpu_enabled)
		return -EINVAL;
	if (affinity)
		cpumask_copy(affinity, desc->percpu_affinity);
	return 0;
}

void kstat_incr_irq_this_cpu(unsigned int irq)
{
	kstat_incr_irqs_this_cpu(irq_to_desc(irq));
}

unsigned int kstat_irqs_cpu(unsigned int irq, int cpu)
{
	struct irq_desc *desc = irq_to_desc(irq);

	return desc && desc->kstat_irqs ? *per_cpu_ptr(desc->kstat_irqs, cpu) : 0;
}

unsigned int kstat_irqs(unsigned int irq)
{
	struct irq_desc *desc = irq_to_desc(irq);
	unsigned int sum = 0;
	int cpu;

	if (!desc || !desc->kstat_irqs)
		return 0;
	if (!irq_settings_has(desc, IRQ_PER_CPU | IRQ_PER_CPU_DEVID))
		return desc->tot_count;
	for_each_possible_cpu(cpu)
		sum += *per_cpu_ptr(desc->kstat_irqs, cpu);
	return sum;
}

unsigned int kstat_irqs_usr(unsigned int irq)
{
	unsigned int sum;

	rcu_read_lock();
	sum = kstat_irqs(irq);
	rcu_read_unlock();
	return sum;
}

/* ---- The files of /sys/kernel/irq/<n> ---- */

static ssize_t per_cpu_count_show(struct irq_desc *desc, char *buf)
{
	ssize_t ret = 0;
	const char *p = "";
	int cpu;

	for_each_possible_cpu(cpu) {
		unsigned int c = *per_cpu_ptr(desc->kstat_irqs, cpu);

		ret += scnprintf(buf + ret, PAGE_SIZE - ret, "%s%u", p, c);
		p = ",";
	}
	ret += scnprintf(buf + ret, PAGE_SIZE - ret, "\n");
	return ret;
}

static ssize_t chip_name_show(struct irq_desc *desc, char *buf)
{
	struct irq_chip *chip = desc->irq_data.chip;

	return chip && chip->name ? scnprintf(buf, PAGE_SIZE, "%s\n", chip->name) : 0;
}

static ssize_t hwirq_show(struct irq_desc *desc, char *buf)
{
	return desc->irq_data.domain ? scnprintf(buf, PAGE_SIZE, "%d\n", (int)desc->irq_data.hwirq)
				     : 0;
}

static ssize_t type_show(struct irq_desc *desc, char *buf)
{
	return scnprintf(buf, PAGE_SIZE, "%s\n",
			 irqd_is_level_type(&desc->irq_data) ? "level" : "edge");
}

static ssize_t wakeup_show(struct irq_desc *desc, char *buf)
{
	return scnprintf(buf, PAGE_SIZE, "%s\n",
			 irqd_is_wakeup_set(&desc->irq_data) ? "enabled" : "disabled");
}

static ssize_t name_show(struct irq_desc *desc, char *buf)
{
	return desc->name ? scnprintf(buf, PAGE_SIZE, "%s\n", desc->name) : 0;
}

static ssize_t actions_show(struct irq_desc *desc, char *buf)
{
	ssize_t ret = 0;
	const char *p = "";

	for (struct irqaction *action = desc->action; action; action = action->next) {
		ret += scnprintf(buf + ret, PAGE_SIZE - ret, "%s%s", p, action->name);
		p = ",";
	}
	if (ret)
		ret += scnprintf(buf + ret, PAGE_SIZE - ret, "\n");
	return ret;
}

/* The read-only files of a line's directory, in their order. */
static constexpr struct {
	const char *name;
	ssize_t (*show)(struct irq_desc *desc, char *buf);
	bool locked; /* produced under the descriptor lock */
} irq_attrs[] = {
	{ "per_cpu_count", per_cpu_count_show, false },
	{ "chip_name", chip_name_show, true },
	{ "hwirq", hwirq_show, true },
	{ "type", type_show, true },
	{ "wakeup", wakeup_show, true },
	{ "name", name_show, true },
	{ "actions", actions_show, true },
};

ssize_t irq_sysfs_show(struct irq_desc *desc, const char *file, char *buf)
{
	for (const auto &attr : irq_attrs) {
		if (strcmp(attr.name, file))
			continue;
		if (!attr.locked)
			return attr.show(desc, buf);
		unsigned long flags;
		raw_spin_lock_irqsave(&desc->lock, flags);
		ssize_t ret = attr.show(desc, buf);
		raw_spin_unlock_irqrestore(&desc->lock, flags);
		return ret;
	}
	return -ENOENT;
}

/* Temporary: the directories /sys/kernel/irq/<n> wait for kobjects and
 * sysfs; the file texts above are what they will show. */
static int __init irq_sysfs_init(void)
{
	return 0;
}
postcore_initcall(irq_sysfs_init);

int __init early_irq_init(void)
{
	int i, initcnt, node = first_online_node;

	if (node >= MAX_NUMNODES)
		node = 64;
	init_irq_default_affinity();

	initcnt = arch_probe_nr_irqs();
	pr_info("NR_IRQS: %d, nr_irqs: %d, preallocated irqs: %d\n", NR_IRQS, nr_irqs, initcnt);

	if (WARN_ON(nr_irqs > IRQ_BITMAP_BITS))
		nr_irqs = IRQ_BITMAP_BITS;
	if (WARN_ON(initcnt > IRQ_BITMAP_BITS))
		initcnt = IRQ_BITMAP_BITS;
	if (initcnt > nr_irqs)
		nr_irqs = initcnt;

	for (i = 0; i < initcnt; i++) {
		struct irq_desc *desc = alloc_desc((unsigned int)i, node, 0, nullptr, nullptr);

		if (!desc || radix_tree_insert(&irq_desc_tree, (unsigned long)i, desc))
			panic("Failed to allocate interrupt descriptor %d", i);
		set_bit((unsigned long)i, allocated_irqs);
	}
	return arch_early_irq_init();
}

} /* extern "C" */
