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
#include <asm/irq_regs.h>
#include <asm/ptrace.h>
#include <asm/irq_vectors.h>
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

/* ---- Vector moves and their clean-up ----
 *
 * A moved interrupt keeps its old vector (prev_vector on prev_cpu) until
 * it has arrived once on the new one: until then a message already on
 * its way may still land on the old vector.  The first arrival on the new
 * vector queues the chip data on the old processor's cleanup_list and
 * sends it the clean-up vector, whose handler releases the old vector.
 * Everything here runs under vector_lock. */

/* Per processor: chip data whose prev_vector there waits for release. */
static DEFINE_PER_CPU(struct list_head, cleanup_list);

/* Gives the old vector back.  Managed interrupts never move (they only
 * shut down), so one here is a bug; its accounting is still done. */
static void free_moved_vector(struct apic_chip_data *apicd)
{
	unsigned int vector = apicd->prev_vector;
	unsigned int cpu = apicd->prev_cpu;
	bool managed = apicd->is_managed;

	WARN_ON_ONCE(managed);
	irq_matrix_free(vector_matrix, cpu, vector, managed);
	per_cpu(vector_irq, cpu)[vector] = VECTOR_UNUSED;
	list_del_init(&apicd->clist);
	apicd->prev_vector = 0;
	apicd->move_in_progress = 0;
}

extern "C" void smp_irq_move_cleanup_interrupt(struct pt_regs *regs)
{
	struct list_head *clist = this_cpu_ptr(&cleanup_list);
	struct pt_regs *old_regs = entering_ack_irq(regs);
	struct apic_chip_data *apicd, *tmp;

	raw_spin_lock(&vector_lock);
	list_for_each_entry_safe(apicd, tmp, clist, clist) {
		unsigned int vector = apicd->prev_vector;
		u32 irr = apic_read(APIC_IRR + (vector / 32 * 0x10));

		/* The device's interrupt is still pending on the old vector:
		 * ask again.  The clean-up vector has the lowest priority, so
		 * the pending one is taken first. */
		if (irr & (1U << (vector % 32))) {
			apic->send_IPI_self(IRQ_MOVE_CLEANUP_VECTOR);
			continue;
		}
		free_moved_vector(apicd);
	}
	raw_spin_unlock(&vector_lock);
	exiting_irq(old_regs);
}

static void __send_cleanup_vector(struct apic_chip_data *apicd)
{
	unsigned int cpu;
	vector_guard g(&vector_lock);

	apicd->move_in_progress = 0;
	cpu = apicd->prev_cpu;
	if (cpu_online(cpu)) {
		list_add(&apicd->clist, per_cpu_ptr(&cleanup_list, cpu));
		apic->send_IPI((int)cpu, IRQ_MOVE_CLEANUP_VECTOR);
	} else {
		/* Its vectors went back to the matrix when it went offline. */
		apicd->prev_vector = 0;
	}
}

static struct apic_chip_data *cfg_chip_data(struct irq_cfg *cfg)
{
	return container_of(cfg, struct apic_chip_data, hw_irq_cfg);
}

extern "C" void send_cleanup_vector(struct irq_cfg *cfg)
{
	struct apic_chip_data *apicd = cfg_chip_data(cfg);

	if (apicd->move_in_progress)
		__send_cleanup_vector(apicd);
}

/* The interrupt arrived on vector: if that is the new one, on the new
 * processor, the old one can go.  An arrival on the old vector changes
 * nothing. */
static void __irq_complete_move(struct irq_cfg *cfg, unsigned int vector)
{
	struct apic_chip_data *apicd = cfg_chip_data(cfg);

	if (likely(!apicd->move_in_progress))
		return;
	if (vector == apicd->vector && apicd->cpu == (unsigned int)smp_processor_id())
		__send_cleanup_vector(apicd);
}

extern "C" void irq_complete_move(struct irq_cfg *cfg)
{
	/* The entry stub stored the complement of the vector. */
	__irq_complete_move(cfg, (unsigned int)~get_irq_regs()->orig_ax & 0xff);
}

extern "C" void irq_force_complete_move(struct irq_desc *desc)
{
	struct apic_chip_data *apicd;
	struct irq_data *irqd;
	unsigned int vector;

	irqd = irq_domain_get_irq_data(x86_vector_domain, irq_desc_get_irq(desc));
	if (!irqd)
		return;

	vector_guard g(&vector_lock);
	apicd = (struct apic_chip_data *)irqd->chip_data;
	if (!apicd)
		return;
	vector = apicd->prev_vector;
	if (!vector)
		return;
	/* No interrupt came on the new vector yet.  Every processor sits in
	 * stop-machine, so none can be on its way: only report it. */
	if (apicd->move_in_progress)
		pr_warn("IRQ fixup: irq %d move in progress, old vector %d\n", irqd->irq, vector);
	free_moved_vector(apicd);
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
	unsigned int cpu;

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

	for_each_possible_cpu(cpu)
		INIT_LIST_HEAD(per_cpu_ptr(&cleanup_list, cpu));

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

/* ---- Processors coming and going ---- */

extern "C" void lapic_online(void)
{
	unsigned int vector;

	irq_matrix_online(vector_matrix);

	/* The 8259 delivers to any processor: the vectors of the lines it
	 * still serves are valid everywhere.  Everything else waits for an
	 * assignment. */
	for (vector = 0; vector < NR_VECTORS; vector++) {
		int n = (int)vector - (int)ISA_IRQ_VECTOR(0);

		if (n >= 0 && n < nr_legacy_irqs() && !(io_apic_irqs & (1UL << n)))
			this_cpu_write(vector_irq[vector], irq_to_desc((unsigned int)n));
		else
			this_cpu_write(vector_irq[vector], VECTOR_UNUSED);
	}
}

extern "C" void lapic_offline(void)
{
	vector_guard g(&vector_lock);

	irq_matrix_offline(vector_matrix);
}

extern "C" int lapic_can_unplug_cpu(void)
{
	unsigned int rsvd, avl, tomove, cpu = smp_processor_id();
	vector_guard g(&vector_lock);

	tomove = irq_matrix_allocated(vector_matrix);
	avl = irq_matrix_available(vector_matrix, true);
	if (avl < tomove) {
		pr_warn("CPU %u has %u vectors, %u available. Cannot disable CPU\n", cpu, tomove, avl);
		return -ENOSPC;
	}
	rsvd = irq_matrix_reserved(vector_matrix);
	if (avl < rsvd)
		pr_warn("Reserved vectors %u > available %u. IRQ request may fail\n", rsvd, avl);
	return 0;
}
