/* The vector matrix allocator.
 *
 * Every processor has the same vector space; per processor the matrix
 * keeps the vectors allocated to interrupts (alloc_map) and those
 * reserved for managed interrupts (managed_map), and for all of them the
 * system vectors (system_map).  On every online processor
 *   available = alloc_size - systembits_inalloc - managed - ordinary allocated
 * and global_available is the sum over online processors: every
 * operation below keeps both.  Callers serialise (the vector lock, with
 * interrupts off), which also guards scratch_map. */

#include <tarel/bitmap.h>
#include <tarel/bitops.h>
#include <tarel/bug.h>
#include <tarel/errno.h>
#include <tarel/irq_matrix.h>
#include <tarel/printk.h>
#include <tarel/slab.h>
#include <tarel/smp.h>

static struct cpumap *matrix_map(struct irq_matrix *m, unsigned int cpu)
{
	return &m->maps[cpu];
}

extern "C" struct irq_matrix *irq_alloc_matrix(unsigned int matrix_bits, unsigned int alloc_start,
					       unsigned int alloc_end)
{
	struct irq_matrix *m;

	if (matrix_bits > IRQ_MATRIX_BITS || alloc_start > alloc_end || alloc_end > matrix_bits)
		return nullptr;
	m = (struct irq_matrix *)kzalloc(sizeof(*m), GFP_KERNEL);
	if (!m)
		return nullptr;
	m->maps = (struct cpumap *)kcalloc(nr_cpu_ids, sizeof(struct cpumap), GFP_KERNEL);
	if (!m->maps) {
		kfree(m);
		return nullptr;
	}
	m->matrix_bits = matrix_bits;
	m->alloc_start = alloc_start;
	m->alloc_end = alloc_end;
	m->alloc_size = alloc_end - alloc_start;
	return m;
}

extern "C" void irq_matrix_online(struct irq_matrix *m)
{
	struct cpumap *cm = matrix_map(m, smp_processor_id());

	BUG_ON(cm->online);
	if (!cm->initialized) {
		cm->available = m->alloc_size - m->systembits_inalloc - cm->managed;
		cm->initialized = true;
	}
	m->global_available += cm->available;
	cm->online = true;
	m->online_maps++;
}

extern "C" void irq_matrix_offline(struct irq_matrix *m)
{
	struct cpumap *cm = matrix_map(m, smp_processor_id());

	/* The maps stay as they are for the processor's return. */
	m->global_available -= cm->available;
	cm->online = false;
	m->online_maps--;
}

static bool in_alloc_range(struct irq_matrix *m, unsigned int bit)
{
	return bit >= m->alloc_start && bit < m->alloc_end;
}

/* The lowest vector of the allocation range that is neither a system
 * vector nor allocated nor reserved for managed use on this processor,
 * now marked in the managed or allocation map; alloc_end when full. */
static unsigned int matrix_alloc_area(struct irq_matrix *m, struct cpumap *cm, bool managed)
{
	unsigned int end = m->alloc_end, area;

	bitmap_or(m->scratch_map, cm->managed_map, m->system_map, end);
	bitmap_or(m->scratch_map, m->scratch_map, cm->alloc_map, end);
	area = (unsigned int)find_next_zero_bit(m->scratch_map, end, m->alloc_start);
	if (area >= end)
		return end;
	if (managed)
		__set_bit(area, cm->managed_map);
	else
		__set_bit(area, cm->alloc_map);
	return area;
}

extern "C" void irq_matrix_assign_system(struct irq_matrix *m, unsigned int bit, bool replace)
{
	struct cpumap *cm = matrix_map(m, smp_processor_id());

	/* Only while the boot processor runs alone. */
	BUG_ON(bit > m->matrix_bits);
	BUG_ON(m->online_maps > 1 || (m->online_maps && !replace));

	__set_bit(bit, m->system_map);
	if (replace) {
		BUG_ON(!test_and_clear_bit(bit, cm->alloc_map));
		cm->allocated--;
		m->total_allocated--;
	}
	if (in_alloc_range(m, bit))
		m->systembits_inalloc++;
}

/* Gives back one managed reservation of cpu that no interrupt holds. */
static void remove_managed_on(struct irq_matrix *m, unsigned int cpu)
{
	struct cpumap *cm = matrix_map(m, cpu);
	unsigned int bit, end = m->alloc_end;

	if (WARN_ON_ONCE(!cm->managed))
		return;
	/* A reservation not yet allocated: in managed_map, not in alloc_map. */
	bitmap_andnot(m->scratch_map, cm->managed_map, cm->alloc_map, end);
	bit = (unsigned int)find_first_bit(m->scratch_map, end);
	if (WARN_ON_ONCE(bit >= end))
		return;
	clear_bit(bit, cm->managed_map);
	cm->managed--;
	if (cm->online) {
		cm->available++;
		m->global_available++;
	}
}

extern "C" int irq_matrix_reserve_managed(struct irq_matrix *m, const struct cpumask *msk)
{
	unsigned int cpu, failed_cpu;

	for_each_cpu(cpu, msk) {
		struct cpumap *cm = matrix_map(m, cpu);
		unsigned int bit = matrix_alloc_area(m, cm, true);

		if (bit >= m->alloc_end)
			goto cleanup;
		cm->managed++;
		if (cm->online) {
			cm->available--;
			m->global_available--;
		}
	}
	return 0;

cleanup:
	failed_cpu = cpu;
	for_each_cpu(cpu, msk) {
		if (cpu == failed_cpu)
			break;
		remove_managed_on(m, cpu);
	}
	return -ENOSPC;
}

extern "C" void irq_matrix_remove_managed(struct irq_matrix *m, const struct cpumask *msk)
{
	unsigned int cpu;

	for_each_cpu(cpu, msk)
		remove_managed_on(m, cpu);
}

extern "C" int irq_matrix_alloc_managed(struct irq_matrix *m, const struct cpumask *msk,
					unsigned int *mapped_cpu)
{
	unsigned int cpu, best_cpu = -1U, best = -1U, bit, end = m->alloc_end;
	struct cpumap *cm;

	if (cpumask_empty(msk))
		return -EINVAL;
	/* Fewest managed vectors in use; among equals the last one wins. */
	for_each_cpu(cpu, msk) {
		cm = matrix_map(m, cpu);
		if (!cm->online || cm->managed_allocated > best)
			continue;
		best_cpu = cpu;
		best = cm->managed_allocated;
	}
	if (best_cpu == -1U)
		return -ENOSPC;

	cm = matrix_map(m, best_cpu);
	bitmap_andnot(m->scratch_map, cm->managed_map, cm->alloc_map, end);
	bit = (unsigned int)find_first_bit(m->scratch_map, end);
	if (bit >= end)
		return -ENOSPC;
	set_bit(bit, cm->alloc_map);
	cm->allocated++;
	cm->managed_allocated++;
	m->total_allocated++;
	*mapped_cpu = best_cpu;
	return (int)bit;
}

extern "C" void irq_matrix_assign(struct irq_matrix *m, unsigned int bit)
{
	struct cpumap *cm = matrix_map(m, smp_processor_id());

	if (WARN_ON_ONCE(!in_alloc_range(m, bit)))
		return;
	if (WARN_ON_ONCE(test_and_set_bit(bit, cm->alloc_map)))
		return;
	cm->allocated++;
	m->total_allocated++;
	cm->available--;
	m->global_available--;
}

extern "C" void irq_matrix_reserve(struct irq_matrix *m)
{
	if (m->global_reserved == m->global_available)
		pr_warn("Interrupt reservation exceeds available resources\n");
	m->global_reserved++;
}

extern "C" void irq_matrix_remove_reserved(struct irq_matrix *m)
{
	m->global_reserved--;
}

extern "C" int irq_matrix_alloc(struct irq_matrix *m, const struct cpumask *msk, bool reserved,
				unsigned int *mapped_cpu)
{
	unsigned int cpu, best_cpu = -1U, best = 0, bit;
	struct cpumap *cm;

	if (cpumask_empty(msk))
		return -EINVAL;
	/* Most vectors free; a strictly larger count wins, so among equals
	 * the first processor of the mask does. */
	for_each_cpu(cpu, msk) {
		cm = matrix_map(m, cpu);
		if (!cm->online || cm->available <= best)
			continue;
		best_cpu = cpu;
		best = cm->available;
	}
	if (best_cpu == -1U)
		return -ENOSPC;

	cm = matrix_map(m, best_cpu);
	bit = matrix_alloc_area(m, cm, false);
	if (bit >= m->alloc_end)
		return -ENOSPC;
	cm->allocated++;
	cm->available--;
	m->total_allocated++;
	m->global_available--;
	if (reserved)
		m->global_reserved--;
	*mapped_cpu = best_cpu;
	return (int)bit;
}

extern "C" void irq_matrix_free(struct irq_matrix *m, unsigned int cpu, unsigned int bit,
				bool managed)
{
	struct cpumap *cm = matrix_map(m, cpu);

	if (WARN_ON_ONCE(!in_alloc_range(m, bit)))
		return;
	if (WARN_ON_ONCE(!test_and_clear_bit(bit, cm->alloc_map)))
		return;
	cm->allocated--;
	if (managed)
		cm->managed_allocated--; /* the reservation stays */
	if (cm->online)
		m->total_allocated--;
	if (!managed) {
		cm->available++;
		if (cm->online)
			m->global_available++;
	}
}

extern "C" unsigned int irq_matrix_available(struct irq_matrix *m, bool cpudown)
{
	struct cpumap *cm = matrix_map(m, smp_processor_id());

	if (!cpudown)
		return m->global_available;
	return m->global_available - cm->available;
}

extern "C" unsigned int irq_matrix_reserved(struct irq_matrix *m)
{
	return m->global_reserved;
}

extern "C" unsigned int irq_matrix_allocated(struct irq_matrix *m)
{
	return matrix_map(m, smp_processor_id())->allocated;
}
