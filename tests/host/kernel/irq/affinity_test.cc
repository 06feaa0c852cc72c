// Spreading a device's vectors over a fake topology: each case names the
// possible and present CPUs with their nodes, and the masks every vector
// must end up with.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "support/host_smp.h"

#include <asm/topology.h>
#include <tarel/cpumask.h>
#include <tarel/interrupt.h>
#include <tarel/irqdesc.h>
#include <tarel/nodemask.h>
#include <tarel/slab.h>

namespace {

struct FakeCpu {
	int node;
	bool present;
};

// Installs a topology of possible CPUs 0..n-1 (nodes as given), the
// default affinity {0..n-1}, and puts the previous state back afterwards.
struct FakeTopology {
	cpumask_t saved_possible, saved_present, saved_default;
	nodemask_t saved_nodes;
	unsigned int saved_nr_node_ids, saved_nr_cpu_ids;

	explicit FakeTopology(const std::vector<FakeCpu> &cpus)
	{
		cpumask_copy(&saved_possible, &__cpu_possible_mask);
		cpumask_copy(&saved_present, &__cpu_present_mask);
		cpumask_copy(&saved_default, &irq_default_affinity);
		saved_nodes = node_states[N_POSSIBLE];
		saved_nr_node_ids = nr_node_ids;
		saved_nr_cpu_ids = nr_cpu_ids;

		cpumask_clear(&__cpu_possible_mask);
		cpumask_clear(&__cpu_present_mask);
		cpumask_clear(&irq_default_affinity);
		node_states[N_POSSIBLE] = nodemask_t{};
		int max_node = 0;
		// Each processor's per-CPU copy is made by a thread becoming it.
		for (unsigned int cpu = 1; cpu < cpus.size(); cpu++)
			std::thread([cpu] { tarel_host_become_cpu((int)cpu, nullptr); }).join();
		for (unsigned int cpu = 0; cpu < cpus.size(); cpu++) {
			cpumask_set_cpu(cpu, &__cpu_possible_mask);
			if (cpus[cpu].present)
				cpumask_set_cpu(cpu, &__cpu_present_mask);
			cpumask_set_cpu(cpu, &irq_default_affinity);
			per_cpu(numa_node, cpu) = cpus[cpu].node;
			node_set(cpus[cpu].node, node_states[N_POSSIBLE]);
			max_node = std::max(max_node, cpus[cpu].node);
		}
		nr_node_ids = (unsigned int)max_node + 1;
		if (nr_cpu_ids < cpus.size())
			nr_cpu_ids = (unsigned int)cpus.size();
	}
	~FakeTopology()
	{
		for (unsigned int cpu = 0; cpu < nr_cpu_ids; cpu++)
			per_cpu(numa_node, cpu) = 0;
		cpumask_copy(&__cpu_possible_mask, &saved_possible);
		cpumask_copy(&__cpu_present_mask, &saved_present);
		cpumask_copy(&irq_default_affinity, &saved_default);
		node_states[N_POSSIBLE] = saved_nodes;
		nr_node_ids = saved_nr_node_ids;
		nr_cpu_ids = saved_nr_cpu_ids;
	}
};

std::string cpus_of(const struct cpumask *m)
{
	std::string s;
	unsigned int cpu;

	for_each_cpu(cpu, m) {
		if (!s.empty())
			s += ",";
		s += std::to_string(cpu);
	}
	return "{" + s + "}";
}

struct SpreadCase {
	const char *name;
	std::vector<FakeCpu> cpus;
	int nvecs, pre, post;
	std::vector<std::string> want; // one per vector; "default" = irq_default_affinity
};

TEST(AffinitySpread, MasksPerVector)
{
	const FakeCpu n0{0, true}, n1{1, true}, n2{2, true}, n3{3, true};
	const SpreadCase cases[] = {
		{"one node of four CPUs, one pre and one post vector",
		 {n0, n0, n0, n0}, 4, 1, 1, {"default", "{0,1}", "{2,3}", "default"}},
		{"more CPUs than vectors: the first vector takes the extra CPU",
		 {n0, n0, n0, n0, n0}, 2, 0, 0, {"{0,1,2}", "{3,4}"}},
		{"two nodes share the vectors in proportion",
		 {n0, n0, n1, n1}, 4, 0, 0, {"{0}", "{1}", "{2}", "{3}"}},
		{"more nodes than vectors: whole nodes in turn, wrapping to the first spread vector",
		 {n0, n1, n2, n3}, 3, 1, 0, {"default", "{0,2}", "{1,3}"}},
		{"absent CPUs follow the vectors the present ones used",
		 {n0, {0, false}}, 3, 0, 1, {"{0}", "{1}", "default"}},
		// The pass over the absent CPUs 2 (node 1) and 3 (node 2) has one
		// vector left for two nodes: node 1's share is 0 and it gets none.
		{"a node whose share is zero gets no vector",
		 {n0, n0, {1, false}, {2, false}}, 3, 0, 0, {"{0}", "{1}", "{3}"}},
		{"more vectors than CPUs: the rest get the default",
		 {n0, n0}, 4, 0, 0, {"{0}", "{1}", "default", "default"}},
	};

	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		FakeTopology topo(c.cpus);
		struct irq_affinity affd = {c.pre, c.post};
		struct cpumask *masks = irq_create_affinity_masks(c.nvecs, &affd);

		ASSERT_NE(masks, nullptr);
		for (int v = 0; v < c.nvecs; v++) {
			std::string want = c.want[v] == "default" ? cpus_of(&irq_default_affinity) : c.want[v];
			EXPECT_EQ(cpus_of(&masks[v]), want) << "vector " << v;
		}
		kfree(masks);
	}
}

#ifdef topology_sibling_cpumask
// Siblings 0/2 and 1/3: a vector of two CPUs takes a CPU and its sibling,
// not the next CPU number.
TEST(AffinitySpread, SiblingsStayTogether)
{
	FakeTopology topo({{0, true}, {0, true}, {0, true}, {0, true}});
	cpumask_t saved[4];
	for (int cpu = 0; cpu < 4; cpu++) {
		cpumask_copy(&saved[cpu], topology_sibling_cpumask(cpu));
		cpumask_clear(topology_sibling_cpumask(cpu));
		cpumask_set_cpu((unsigned)cpu, topology_sibling_cpumask(cpu));
		cpumask_set_cpu((unsigned)(cpu ^ 2), topology_sibling_cpumask(cpu));
	}
	struct irq_affinity affd = {1, 1};
	struct cpumask *masks = irq_create_affinity_masks(4, &affd);

	ASSERT_NE(masks, nullptr);
	EXPECT_EQ(cpus_of(&masks[1]), "{0,2}");
	EXPECT_EQ(cpus_of(&masks[2]), "{1,3}");
	kfree(masks);
	for (int cpu = 0; cpu < 4; cpu++)
		cpumask_copy(topology_sibling_cpumask(cpu), &saved[cpu]);
}
#endif

TEST(AffinitySpread, NothingToSpread)
{
	FakeTopology topo({{0, true}, {0, true}});
	struct irq_affinity affd = {1, 1};

	EXPECT_EQ(irq_create_affinity_masks(2, &affd), nullptr);
}

TEST(AffinitySpread, VectorsToAskFor)
{
	FakeTopology topo({{0, true}, {0, true}, {0, true}, {0, true}});
	const struct {
		int minvec, maxvec, pre, post, want;
	} cases[] = {
		{1, 8, 1, 1, 0},  // minvec below the reserved vectors
		{2, 10, 1, 1, 6}, // one per possible CPU plus the reserved
		{2, 3, 1, 1, 3},  // capped by maxvec
		{0, 5, 0, 0, 4},
	};
	for (const auto &c : cases) {
		struct irq_affinity affd = {c.pre, c.post};
		EXPECT_EQ(irq_calc_affinity_vectors(c.minvec, c.maxvec, &affd), c.want)
			<< c.minvec << " " << c.maxvec << " " << c.pre << " " << c.post;
	}
}

} // namespace
