/* The vector domain: the root of the interrupt-domain hierarchy, which
 * gives every interrupt one target processor and one vector on it from
 * the vector matrix, keeps the per-processor vector_irq tables in step,
 * and offers the chip "APIC" that acknowledges, re-targets and
 * re-triggers.
 *
 * vector_lock (raw, interrupts off) guards every change of chip data,
 * of the matrix and of other processors' vector_irq entries; it also
 * holds the online mask still against assignment (hot-plug takes it
 * around marking a processor online or offline).  vector_searchmask is
 * scratch space valid only under it. */

#include <asm/apic.h>
#include <asm/hw_irq.h>
#include <asm/i8259.h>
#include <asm/io_apic.h>
#include <asm/topology.h>
#include <tarel/bitops.h>
#include <tarel/bug.h>
#include <tarel/cpumask.h>
#include <tarel/err.h>
#include <tarel/errno.h>
#include <tarel/init.h>
#include <tarel/irq.h>
#include <tarel/irq_matrix.h>
#include <tarel/irqdesc.h>
#include <tarel/irqdomain.h>
#include <tarel/list.h>
#include <tarel/percpu.h>
#include <tarel/printk.h>
#include <tarel/slab.h>
#include <tarel/spinlock.h>
#include <tarel/string.h>

/* One interrupt's place in the vector space. */
struct apic_chip_data {
	struct irq_cfg hw_irq_cfg;
	unsigned int vector;
	unsigned int prev_vector;
	unsigned int cpu;
	unsigned int prev_cpu;
	unsigned int irq;
	struct list_head clist;
	unsigned int move_in_progress : 1, is_managed : 1, can_reserve : 1, has_reserved : 1;
};

extern "C" {
struct irq_domain *x86_vector_domain;
}
static struct irq_matrix *vector_matrix;
static struct cpumask vector_searchmask;
static DEFINE_RAW_SPINLOCK(vector_lock);

using vector_guard = scoped_guard<raw_spinlock_t, irqsave>;

extern "C" void lock_vector_lock(void)
{
	raw_spin_lock(&vector_lock);
}

extern "C" void unlock_vector_lock(void)
{
	raw_spin_unlock(&vector_lock);
}

extern "C" void init_irq_alloc_info(struct irq_alloc_info *info, const struct cpumask *mask)
{
	memset(info, 0, sizeof(*info));
	info->mask = mask;
}

extern "C" void copy_irq_alloc_info(struct irq_alloc_info *dst, struct irq_alloc_info *src)
{
	if (src)
		*dst = *src;
	else
		memset(dst, 0, sizeof(*dst));
}

/* The vector domain's level is the lowest of every hierarchy. */
static struct apic_chip_data *apic_chip_data(struct irq_data *irqd)
{
	if (!irqd)
		return nullptr;
	while (irqd->parent_data)
		irqd = irqd->parent_data;
	return (struct apic_chip_data *)irqd->chip_data;
}

extern "C" struct irq_cfg *irqd_cfg(struct irq_data *irqd)
{
	struct apic_chip_data *apicd = apic_chip_data(irqd);

	return apicd ? &apicd->hw_irq_cfg : nullptr;
}

extern "C" struct irq_cfg *irq_cfg(unsigned int irq)
{
	return irqd_cfg(irq_get_irq_data(irq));
}

static struct apic_chip_data *alloc_apic_chip_data(int node)
{
	struct apic_chip_data *apicd =
		(struct apic_chip_data *)kzalloc_node(sizeof(*apicd), GFP_KERNEL, node);

	if (apicd)
		INIT_LIST_HEAD(&apicd->clist);
	return apicd;
}

static struct irq_desc *irq_data_to_desc(struct irq_data *irqd)
{
	return irq_to_desc(irqd->irq);
}

static void apic_update_irq_cfg(struct irq_data *irqd, unsigned int vector, unsigned int cpu)
{
	struct apic_chip_data *apicd = apic_chip_data(irqd);

	irqd_set(irqd, IRQD_SINGLE_TARGET);
	apicd->hw_irq_cfg.vector = vector;
	apicd->hw_irq_cfg.dest_apicid = apic->calc_dest_apicid(cpu);
	cpumask_copy(irq_data_get_effective_affinity_mask(irqd), cpumask_of(cpu));
}

static void apic_update_vector(struct irq_data *irqd, unsigned int newvec, unsigned int newcpu)
{
	struct apic_chip_data *apicd = apic_chip_data(irqd);
	struct irq_desc *desc = irq_data_to_desc(irqd);
	bool managed = irqd_affinity_is_managed(irqd);

	apicd->prev_vector = 0;
	if (apicd->vector && apicd->vector != MANAGED_IRQ_SHUTDOWN_VECTOR) {
		if (cpu_online(apicd->cpu)) {
			/* The old vector stays until the first interrupt
			 * arrives on the new one. */
			apicd->move_in_progress = true;
			apicd->prev_vector = apicd->vector;
			apicd->prev_cpu = apicd->cpu;
			WARN_ON_ONCE(apicd->cpu == newcpu);
		} else {
			irq_matrix_free(vector_matrix, apicd->cpu, apicd->vector, managed);
		}
	}

	apicd->vector = newvec;
	apicd->cpu = newcpu;
	BUG_ON(!IS_ERR_OR_NULL(per_cpu(vector_irq, newcpu)[newvec]));
	per_cpu(vector_irq, newcpu)[newvec] = desc;
}

/* The interrupt holds no vector: a device that fires anyway lands on
 * the shut-down vector of the first online processor. */
static void vector_assign_managed_shutdown(struct irq_data *irqd)
{
	unsigned int cpu = cpumask_first(cpu_online_mask);

	apic_update_irq_cfg(irqd, MANAGED_IRQ_SHUTDOWN_VECTOR, cpu);
}

static int reserve_managed_vector(struct irq_data *irqd)
{
	const struct cpumask *affmsk = irq_data_get_affinity_mask(irqd);
	struct apic_chip_data *apicd = apic_chip_data(irqd);
	vector_guard g(&vector_lock);

	apicd->is_managed = true;
	return irq_matrix_reserve_managed(vector_matrix, affmsk);
}

static void reserve_irq_vector_locked(struct irq_data *irqd)
{
	struct apic_chip_data *apicd = apic_chip_data(irqd);

	irq_matrix_reserve(vector_matrix);
	apicd->can_reserve = true;
	apicd->has_reserved = true;
	irqd_set(irqd, IRQD_CAN_RESERVE);
	vector_assign_managed_shutdown(irqd);
}

static int reserve_irq_vector(struct irq_data *irqd)
{
	vector_guard g(&vector_lock);

	reserve_irq_vector_locked(irqd);
	return 0;
}

static int assign_vector_locked(struct irq_data *irqd, const struct cpumask *dest)
{
	struct apic_chip_data *apicd = apic_chip_data(irqd);
	bool resvd = apicd->has_reserved;
	unsigned int cpu = apicd->cpu;
	int vector = (int)apicd->vector;

	/* Already on a processor of the request. */
	if (vector && cpu_online(cpu) && cpumask_test_cpu(cpu, dest))
		return 0;
	/* One move at a time. */
	if (apicd->move_in_progress || !list_empty(&apicd->clist))
		return -EBUSY;

	vector = irq_matrix_alloc(vector_matrix, dest, resvd, &cpu);
	if (vector < 0)
		return vector;
	apic_update_vector(irqd, (unsigned int)vector, cpu);
	apic_update_irq_cfg(irqd, (unsigned int)vector, cpu);
	return 0;
}

static int assign_irq_vector(struct irq_data *irqd, const struct cpumask *dest)
{
	vector_guard g(&vector_lock);

	cpumask_and(&vector_searchmask, dest, cpu_online_mask);
	return assign_vector_locked(irqd, &vector_searchmask);
}

/* Anywhere, preferring the interrupt's node and its affinity. */
static int assign_irq_vector_any_locked(struct irq_data *irqd)
{
	const struct cpumask *affmsk = irq_data_get_affinity_mask(irqd);
	int node = (int)irqd->common->node;

	if (node != NUMA_NO_NODE) {
		cpumask_and(&vector_searchmask, cpumask_of_node(node), affmsk);
		if (!assign_vector_locked(irqd, &vector_searchmask))
			return 0;
		if (!assign_vector_locked(irqd, cpumask_of_node(node)))
			return 0;
	}
	cpumask_and(&vector_searchmask, affmsk, cpu_online_mask);
	if (!assign_vector_locked(irqd, &vector_searchmask))
		return 0;
	return assign_vector_locked(irqd, cpu_online_mask);
}

static int assign_irq_vector_policy(struct irq_data *irqd, struct irq_alloc_info *info)
{
	if (irqd_affinity_is_managed(irqd))
		return reserve_managed_vector(irqd);
	if (info->mask)
		return assign_irq_vector(irqd, info->mask);
	/* Only a promise until the interrupt is started. */
	return reserve_irq_vector(irqd);
}

static int assign_managed_vector(struct irq_data *irqd, const struct cpumask *dest)
{
	const struct cpumask *affmsk = irq_data_get_affinity_mask(irqd);
	struct apic_chip_data *apicd = apic_chip_data(irqd);
	unsigned int cpu;
	int vector;

	cpumask_and(&vector_searchmask, dest, affmsk);
	if (apicd->vector && cpumask_test_cpu(apicd->cpu, &vector_searchmask))
		return 0;
	vector = irq_matrix_alloc_managed(vector_matrix, &vector_searchmask, &cpu);
	if (vector < 0)
		return vector;
	apic_update_vector(irqd, (unsigned int)vector, cpu);
	apic_update_irq_cfg(irqd, (unsigned int)vector, cpu);
	return 0;
}

static void clear_irq_vector(struct irq_data *irqd)
{
	struct apic_chip_data *apicd = apic_chip_data(irqd);
	bool managed = irqd_affinity_is_managed(irqd);
	unsigned int vector = apicd->vector;

	if (!vector)
		return;
	/* It may still be in flight: do_IRQ drops it silently. */
	per_cpu(vector_irq, apicd->cpu)[vector] = VECTOR_SHUTDOWN;
	irq_matrix_free(vector_matrix, apicd->cpu, vector, managed);
	apicd->vector = 0;

	vector = apicd->prev_vector;
	if (!vector)
		return;
	per_cpu(vector_irq, apicd->prev_cpu)[vector] = VECTOR_SHUTDOWN;
	irq_matrix_free(vector_matrix, apicd->prev_cpu, vector, managed);
	apicd->prev_vector = 0;
	apicd->move_in_progress = 0;
	list_del_init(&apicd->clist);
}

static void x86_vector_deactivate(struct irq_domain *dom, struct irq_data *irqd)
{
	struct apic_chip_data *apicd = apic_chip_data(irqd);

	/* A fixed vector, or only a reservation: nothing to give back. */
	if (!apicd->is_managed && !apicd->can_reserve)
		return;
	if (apicd->has_reserved)
		return;

	vector_guard g(&vector_lock);
	clear_irq_vector(irqd);
	if (apicd->can_reserve)
		reserve_irq_vector_locked(irqd);
	else
		vector_assign_managed_shutdown(irqd);
}

static int activate_reserved(struct irq_data *irqd)
{
	struct apic_chip_data *apicd = apic_chip_data(irqd);
	int ret = assign_irq_vector_any_locked(irqd);

	if (!ret) {
		apicd->has_reserved = false;
		/* The core may have given up reservation mode meanwhile. */
		if (!irqd_is_set(irqd, IRQD_CAN_RESERVE))
			apicd->can_reserve = false;
	}
	if (!cpumask_subset(irq_data_get_effective_affinity_mask(irqd),
			    irq_data_get_affinity_mask(irqd)))
		pr_warn("irq %u: Affinity broken due to vector space exhaustion.\n", irqd->irq);
	return ret;
}

static int activate_managed(struct irq_data *irqd)
{
	const struct cpumask *dest = irq_data_get_affinity_mask(irqd);
	int ret;

	cpumask_and(&vector_searchmask, dest, cpu_online_mask);
	if (WARN_ON_ONCE(cpumask_empty(&vector_searchmask))) {
		pr_err("Managed startup for irq %u, but no CPU\n", irqd->irq);
		return -EINVAL;
	}
	ret = assign_managed_vector(irqd, &vector_searchmask);
	if (WARN_ON_ONCE(ret < 0))
		pr_err("Managed startup irq %u, no vector available\n", irqd->irq);
	return ret;
}

static int x86_vector_activate(struct irq_domain *dom, struct irq_data *irqd, bool reserve)
{
	struct apic_chip_data *apicd = apic_chip_data(irqd);
	int ret = 0;

	if (!apicd->can_reserve && !apicd->is_managed)
		return 0;

	vector_guard g(&vector_lock);
	if (reserve || irqd_is_set(irqd, IRQD_MANAGED_SHUTDOWN))
		vector_assign_managed_shutdown(irqd);
	else if (apicd->is_managed)
		ret = activate_managed(irqd);
	else if (apicd->has_reserved)
		ret = activate_reserved(irqd);
	return ret;
}

static void x86_vector_free_irqs(struct irq_domain *domain, unsigned int virq, unsigned int nr_irqs)
{
	for (unsigned int i = 0; i < nr_irqs; i++) {
		struct irq_data *irqd = irq_domain_get_irq_data(x86_vector_domain, virq + i);
		struct apic_chip_data *apicd;

		if (!irqd || !irqd->chip_data)
			continue;
		{
			vector_guard g(&vector_lock);

			clear_irq_vector(irqd);
			apicd = (struct apic_chip_data *)irqd->chip_data;
			if (apicd->has_reserved)
				irq_matrix_remove_reserved(vector_matrix);
			if (apicd->is_managed)
				irq_matrix_remove_managed(vector_matrix,
							  irq_data_get_affinity_mask(irqd));
			irq_domain_reset_irq_data(irqd);
		}
		kfree(apicd);
	}
}

/* A legacy interrupt keeps its ISA vector on processor 0.  True when it
 * was not active yet and needs a vector of its own now. */
static bool vector_configure_legacy(unsigned int virq, struct irq_data *irqd,
				    struct apic_chip_data *apicd)
{
	vector_guard g(&vector_lock);

	apicd->vector = ISA_IRQ_VECTOR(virq);
	apicd->cpu = 0;
	if (irqd_is_activated(irqd)) {
		apic_update_irq_cfg(irqd, apicd->vector, apicd->cpu);
		return false;
	}
	apicd->can_reserve = true;
	irqd_set(irqd, IRQD_CAN_RESERVE);
	clear_irq_vector(irqd);
	return true;
}

/* ---- The chip ---- */

static int apic_set_affinity(struct irq_data *irqd, const struct cpumask *dest, bool force)
{
	int err;

	if (WARN_ON_ONCE(!irqd_is_activated(irqd)))
		return -EIO;

	vector_guard g(&vector_lock);
	cpumask_and(&vector_searchmask, dest, cpu_online_mask);
	if (irqd_affinity_is_managed(irqd))
		err = assign_managed_vector(irqd, &vector_searchmask);
	else
		err = assign_vector_locked(irqd, &vector_searchmask);
	return err ? err : IRQ_SET_MASK_OK;
}

extern "C" void apic_ack_irq(struct irq_data *irqd)
{
	irq_move_irq(irqd);
	apic_eoi();
}

/* Temporary: completing a vector move comes with vector moves and their
 * clean-up (SMP bring-up); with one processor nothing moves. */
extern "C" void irq_complete_move(struct irq_cfg *cfg)
{
}

extern "C" void apic_ack_edge(struct irq_data *irqd)
{
	irq_complete_move(irqd_cfg(irqd));
	apic_ack_irq(irqd);
}

static int apic_retrigger_irq(struct irq_data *irqd)
{
	struct apic_chip_data *apicd = apic_chip_data(irqd);
	vector_guard g(&vector_lock);

	apic->send_IPI((int)apicd->cpu, (int)apicd->vector);
	return 1;
}

static struct irq_chip lapic_controller = {
	.name = "APIC",
	.irq_ack = apic_ack_edge,
	.irq_set_affinity = apic_set_affinity,
	.irq_retrigger = apic_retrigger_irq,
};

static int x86_vector_alloc_irqs(struct irq_domain *domain, unsigned int virq,
				 unsigned int nr_irqs, void *arg)
{
	struct irq_alloc_info *info = (struct irq_alloc_info *)arg;
	struct apic_chip_data *apicd;
	struct irq_data *irqd;
	unsigned int i;
	int err;

	if (disable_apic)
		return -ENXIO;
	/* Blocks of vectors are not handed out. */
	if ((info->flags & X86_IRQ_ALLOC_CONTIGUOUS_VECTORS) && nr_irqs > 1)
		return -ENOSYS;

	for (i = 0; i < nr_irqs; i++) {
		irqd = irq_domain_get_irq_data(domain, virq + i);
		BUG_ON(!irqd);
		WARN_ON_ONCE(irqd->chip_data);
		apicd = alloc_apic_chip_data((int)irqd->common->node);
		if (!apicd) {
			err = -ENOMEM;
			goto error;
		}
		apicd->irq = virq + i;
		irqd->chip = &lapic_controller;
		irqd->chip_data = apicd;
		irqd->hwirq = virq + i;
		irqd_set(irqd, IRQD_SINGLE_TARGET);
		/* Affinity requests wait for activation. */
		irqd_set(irqd, IRQD_AFFINITY_ON_ACTIVATE);

		if ((info->flags & X86_IRQ_ALLOC_LEGACY) &&
		    !vector_configure_legacy(virq + i, irqd, apicd))
			continue;

		err = assign_irq_vector_policy(irqd, info);
		if (err) {
			irqd->chip_data = nullptr;
			kfree(apicd);
			goto error;
		}
	}
	return 0;

error:
	x86_vector_free_irqs(domain, virq, i);
	return err;
}

static const struct irq_domain_ops x86_vector_domain_ops = {
	.alloc = x86_vector_alloc_irqs,
	.free = x86_vector_free_irqs,
	.activate = x86_vector_activate,
	.deactivate = x86_vector_deactivate,
};

/* ---- Start-up ---- */

extern "C" int __init arch_probe_nr_irqs(void)
{
	unsigned int nr;

	if ((unsigned int)nr_irqs > NR_VECTORS * nr_cpu_ids)
		nr_irqs = (int)(NR_VECTORS * nr_cpu_ids);

	nr = (gsi_top + nr_legacy_irqs()) + 8 * nr_cpu_ids;
	if (gsi_top <= NR_IRQS_LEGACY)
		nr += 8 * nr_cpu_ids;
	else
		nr += gsi_top * 16;
	if (nr < (unsigned int)nr_irqs)
		nr_irqs = (int)nr;

	/* The legacy descriptors to preallocate. */
	return legacy_pic->probe();
}

extern "C" int __init arch_early_irq_init(void)
{
	struct fwnode_handle *fn = irq_domain_alloc_named_fwnode("VECTOR");

	BUG_ON(!fn);
	x86_vector_domain = irq_domain_create_tree(fn, &x86_vector_domain_ops, nullptr);
	BUG_ON(x86_vector_domain == nullptr);
	/* The domain keeps its own copy of the name. */
	irq_domain_free_fwnode(fn);
	x86_vector_domain->fwnode = nullptr;
	irq_set_default_host(x86_vector_domain);

	arch_init_msi_domain(x86_vector_domain);

	vector_matrix = irq_alloc_matrix(NR_VECTORS, FIRST_EXTERNAL_VECTOR, FIRST_SYSTEM_VECTOR);
	BUG_ON(!vector_matrix);

	return arch_early_ioapic_init();
}

extern "C" void lapic_assign_legacy_vector(unsigned int irq, bool replace)
{
	/* A system vector: not counted at offline, skipped by managed
	 * reservations. */
	irq_matrix_assign_system(vector_matrix, ISA_IRQ_VECTOR(irq), replace);
}

extern "C" void __init lapic_assign_system_vectors(void)
{
	unsigned int i, vector;

	for_each_set_bit(vector, system_vectors, NR_VECTORS)
		irq_matrix_assign_system(vector_matrix, vector, false);

	if (nr_legacy_irqs() > 1)
		lapic_assign_legacy_vector(PIC_CASCADE_IR, false);

	/* The boot processor takes part from now on. */
	irq_matrix_online(vector_matrix);

	/* The 8259's lines keep their ISA vectors until an I/O APIC takes
	 * them over. */
	for (i = 0; i < (unsigned int)nr_legacy_irqs(); i++)
		if (i != PIC_CASCADE_IR)
			irq_matrix_assign(vector_matrix, ISA_IRQ_VECTOR(i));
}

extern "C" void __init lapic_update_legacy_vectors(void)
{
	/* Without I/O APIC every legacy line stays with the 8259. */
	if (nr_ioapics > 0)
		return;
	for (unsigned int i = 0; i < (unsigned int)nr_legacy_irqs(); i++)
		if (i != PIC_CASCADE_IR)
			lapic_assign_legacy_vector(i, true);
}
