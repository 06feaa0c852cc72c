/* Spreading a device's vectors over the nodes and CPUs.
 *
 * Each spread vector gets a CPU mask: the vectors are shared out over the
 * nodes that have CPUs in the set being spread, each node getting a share
 * in proportion to what is left, and within a node the CPUs are handed out
 * lowest first, hardware-thread siblings kept together.  The present CPUs
 * are spread first, then the possible but absent ones over the same
 * vectors, so a CPU that comes later already has a vector.  The CPU
 * hot-plug read lock keeps the present and possible sets still meanwhile. */

#include <asm/topology.h>
#include <tarel/cpu.h>
#include <tarel/cpumask.h>
#include <tarel/interrupt.h>
#include <tarel/irqdesc.h>
#include <tarel/kernel.h>
#include <tarel/nodemask.h>
#include <tarel/slab.h>

#ifndef topology_sibling_cpumask
/* Temporary: until SMP bring-up records hardware-thread siblings each CPU
 * is its own only sibling. */
#define topology_sibling_cpumask(cpu) cpumask_of(cpu)
#endif

/* Moves cpus_per_vec CPUs of nmsk into irqmsk: the lowest remaining CPU,
 * then its remaining siblings, again until enough are taken. */
static void irq_spread_init_one(struct cpumask *irqmsk, struct cpumask *nmsk, int cpus_per_vec)
{
	while (cpus_per_vec > 0) {
		unsigned int cpu = cpumask_first(nmsk);

		if (cpu >= nr_cpu_ids)
			return;
		cpumask_clear_cpu(cpu, nmsk);
		cpumask_set_cpu(cpu, irqmsk);
		cpus_per_vec--;

		const struct cpumask *siblmsk = topology_sibling_cpumask(cpu);
		for (unsigned int sibl = cpu; cpus_per_vec > 0;) {
			sibl = cpumask_next((int)sibl, siblmsk);
			if (sibl >= nr_cpu_ids)
				break;
			if (!cpumask_test_and_clear_cpu((int)sibl, nmsk))
				continue;
			cpumask_set_cpu(sibl, irqmsk);
			cpus_per_vec--;
		}
	}
}

/* One mask per possible node, or NULL. */
static struct cpumask *alloc_node_to_cpumask(void)
{
	return (struct cpumask *)kcalloc(nr_node_ids, sizeof(struct cpumask), GFP_KERNEL);
}

static void build_node_to_cpumask(struct cpumask *masks)
{
	unsigned int cpu;

	for_each_possible_cpu(cpu)
		cpumask_set_cpu(cpu, &masks[cpu_to_node((int)cpu)]);
}

/* Nodes with CPUs in mask, and their number. */
static int get_nodes_in_cpumask(const struct cpumask *node_to_cpumask, const struct cpumask *mask,
				nodemask_t &nodemsk)
{
	int n, nodes = 0;

	for_each_node(n) {
		if (cpumask_intersects(mask, &node_to_cpumask[n])) {
			node_set(n, nodemsk);
			nodes++;
		}
	}
	return nodes;
}

/* Fills vectors from startvec on (wrapping from the last spread vector
 * back to the first) with the CPUs of cpu_mask; returns how many vectors
 * it gave CPUs to. */
static int irq_build_affinity_masks(const struct irq_affinity *affd, int startvec, int numvecs,
				    const struct cpumask *node_to_cpumask,
				    const struct cpumask *cpu_mask, struct cpumask *nmsk,
				    struct cpumask *masks)
{
	int last_affv = affd->pre_vectors + numvecs;
	int curvec = startvec;
	int done = 0;
	nodemask_t nodemsk = {};
	int n;

	if (cpumask_empty(cpu_mask))
		return 0;

	int nodes = get_nodes_in_cpumask(node_to_cpumask, cpu_mask, nodemsk);

	/* No more vectors than nodes: each vector takes whole nodes. */
	if (numvecs <= nodes) {
		for_each_node_mask(n, nodemsk) {
			cpumask_or(&masks[curvec], &masks[curvec], &node_to_cpumask[n]);
			if (++curvec == last_affv)
				curvec = affd->pre_vectors;
		}
		return numvecs;
	}

	for_each_node_mask(n, nodemsk) {
		int vecs_per_node = (numvecs - (curvec - affd->pre_vectors)) / nodes;

		nodes--;
		/* Few vectors left (the pass over absent CPUs): this node gets
		 * none rather than a division by zero below. */
		if (vecs_per_node <= 0)
			continue;

		cpumask_and(nmsk, cpu_mask, &node_to_cpumask[n]);
		int ncpus = (int)cpumask_weight(nmsk);
		int vecs = min(vecs_per_node, ncpus);
		int extra_vecs = ncpus % vecs;

		for (int v = vecs; v > 0 && curvec < last_affv; v--, curvec++) {
			int cpus_per_vec = ncpus / vecs;

			if (extra_vecs > 0) {
				cpus_per_vec++;
				extra_vecs--;
			}
			irq_spread_init_one(&masks[curvec], nmsk, cpus_per_vec);
		}

		done += vecs;
		if (done >= numvecs)
			break;
		if (curvec >= last_affv)
			curvec = affd->pre_vectors;
	}
	return done;
}

extern "C" struct cpumask *irq_create_affinity_masks(int nvecs, const struct irq_affinity *affd)
{
	int affvecs = nvecs - affd->pre_vectors - affd->post_vectors;

	if (affvecs <= 0)
		return NULL;

	cpumask_var_t nmsk, npresmsk;
	if (!zalloc_cpumask_var(&nmsk, GFP_KERNEL))
		return NULL;
	struct cpumask *masks = NULL;
	struct cpumask *node_to_cpumask = NULL;
	if (!zalloc_cpumask_var(&npresmsk, GFP_KERNEL))
		goto out_nmsk;
	node_to_cpumask = alloc_node_to_cpumask();
	if (!node_to_cpumask)
		goto out_npresmsk;
	masks = (struct cpumask *)kcalloc((size_t)nvecs, sizeof(*masks), GFP_KERNEL);
	if (!masks)
		goto out_node;

	int curvec;
	for (curvec = 0; curvec < affd->pre_vectors; curvec++)
		cpumask_copy(&masks[curvec], &irq_default_affinity);

	{
		cpus_read_lock();
		build_node_to_cpumask(node_to_cpumask);

		int usedvecs = irq_build_affinity_masks(affd, curvec, affvecs, node_to_cpumask,
							cpu_present_mask, nmsk, masks);

		/* The absent CPUs go to the vectors after those just used, or
		 * again from the first when all were used. */
		if (usedvecs >= affvecs)
			curvec = affd->pre_vectors;
		else
			curvec = affd->pre_vectors + usedvecs;
		cpumask_andnot(npresmsk, cpu_possible_mask, cpu_present_mask);
		usedvecs += irq_build_affinity_masks(affd, curvec, affvecs, node_to_cpumask, npresmsk,
						     nmsk, masks);
		cpus_read_unlock();

		if (usedvecs >= affvecs)
			curvec = affd->pre_vectors + affvecs;
		else
			curvec = affd->pre_vectors + usedvecs;
	}
	for (; curvec < nvecs; curvec++)
		cpumask_copy(&masks[curvec], &irq_default_affinity);

out_node:
	kfree(node_to_cpumask);
out_npresmsk:
	free_cpumask_var(npresmsk);
out_nmsk:
	free_cpumask_var(nmsk);
	return masks;
}

extern "C" int irq_calc_affinity_vectors(int minvec, int maxvec, const struct irq_affinity *affd)
{
	int resv = affd->pre_vectors + affd->post_vectors;

	if (resv > minvec)
		return 0;

	cpus_read_lock();
	int vecs = min((int)num_possible_cpus(), maxvec - resv);
	cpus_read_unlock();
	return vecs + resv;
}
